#pragma once
// The game speed and extension query built-ins, the option reader of the extension interface, and the registrar
// of the "Misc.." group.
#include <cstdint>

struct RValue;
class CInstance;

// Registers the "Misc.." group.
void InitMiscFunctions();

// event_perform_async(kind, map): the map is delivered as an asynchronous event of that kind.
void F_EventPerformAsync(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The option reader behind the extension interface's option services.
void ExtensionOptionValue_Get(RValue* result, const char* extensionName, const char* optionName);

void F_GameSetSpeed(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GameGetSpeed(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExtensionExists(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExtensionGetVersion(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExtensionGetOptions(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExtensionGetOptionCount(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExtensionGetOptionNames(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExtensionGetOptionValue(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_WindowPostMessage(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
