#pragma once
// The debug message, overlay, log, event and call-stack built-ins.
#include <cstdint>

struct RValue;
class CInstance;

void F_ShowDebugMessage(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShowDebugMessageExt(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShowDebugOverlay(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsDebugOverlayOpen(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShowDebugLog(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DebugEvent(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DebugGetCallstack(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

class ScriptObject;
// What debug_event reads of the other subsystems, filled by the game at start-up; a null entry does nothing.
struct DebugEventHooks {
    // Adds the pools' figures to the result struct and, unless quiet, logs them on the debug console.
    void (*resourceCounts)(ScriptObject* result, bool quiet);
    // Logs the current room's instances on the debug console.
    void (*dumpInstances)();
    // Showing the error dialog breaks into an attached native debugger from now on.
    void (*breakOnError)();
};
extern DebugEventHooks g_DebugEventHooks;
