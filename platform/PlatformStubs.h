#pragma once
// Built-ins that only exist on other platforms: their names are registered so that a game written for those
// platforms finds every name, bound to stubs that ignore their arguments.
#include <cstdint>

#include "script/Function.h"

// Number -1; number 0; an empty string; 0 with a line on the debug console for the two shell families.
BuiltinFunction Stub_ReturnMinusOne, Stub_ReturnZero, extension_stubfunc_string, Win8_Unsupported, UWP_Unsupported;

enum PlatformStubKind : uint8_t { kStubZero, kStubMinusOne, kStubWin8, kStubUWP };

struct PlatformStubName {
    const char* name;
    int8_t argCount;  // -1: any count
    PlatformStubKind stub;
};

// The families in the groups the misc registrar interleaves with the real built-ins, and the shell names.
extern const PlatformStubName kPlatformStubsStep2[], kPlatformStubsStep4[], kPlatformStubsStep6[],
    kPlatformStubsStep8[], kPlatformStubsStep11[], kPlatformStubsStep13[], kPlatformStubsStep15[],
    kPlatformStubsWin8[];
extern const int32_t kPlatformStubsStep2Count, kPlatformStubsStep4Count, kPlatformStubsStep6Count,
    kPlatformStubsStep8Count, kPlatformStubsStep11Count, kPlatformStubsStep13Count, kPlatformStubsStep15Count,
    kPlatformStubsWin8Count;

// Registers a list of names with their stubs.
void PlatformStubs_Register(const PlatformStubName* names, int32_t count);
