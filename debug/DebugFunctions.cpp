/*
 * Implements the script built-ins for debug messages, the overlay's settings, debug_event and the
 * call stack. Message text passes through FormatPlaceholders when values are given; WriteMessage
 * then prints it on the output console and hands it to QueueNotice. The overlay built-ins draw
 * nothing themselves: they change the shared masks, scale and alpha. F_DebugEvent compares its
 * command with a chain of prefixes and flips a switch, calls an entry of g_DebugEventHooks or puts
 * figures into the struct it returns.
 */
#include "debug/DebugFunctions.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "datafile/GEN8.h"
#include "debug/DebugCallStack.h"
#include "debug/DebugMessages.h"
#include "script/Function.h"
#include "debug/DebugOverlay.h"
#include "os/kernel32/OS_Process.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/ObjectModel.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/vm/VMHandlers.h"

namespace {

// The format with each "{n}" replaced by the text of value n (a placeholder without such a value stays).
std::string FormatPlaceholders(const std::string& format, const RValue* values, int32_t count) {
    // One pass from left to right builds a new string, so a value's text that itself holds "{0}"
    // is copied as it is and not replaced again. Indexes count from 0: with the values 7 and 9,
    // "{1}-{0}" gives "9-7".
    std::string text;
    for (size_t i = 0; i < format.size(); ++i) {
        const size_t close = format[i] == '{' ? format.find('}', i) : std::string::npos;
        // There must be at least one digit, so "{}" stays, and at most three: "{999}" has close -
        // i = 4 and passes, "{1000}" has 5 and is copied. The limit also keeps std::stoi within
        // range, and the digit test keeps it from throwing.
        if (close != std::string::npos && close > i + 1 && close - i <= 4 &&
            format.find_first_not_of("0123456789", i + 1) == close) {
            const int n = std::stoi(format.substr(i + 1, close - i - 1));
            if (n < count) {
                text += RValue_ToTextString(&values[n]);
                i = close;
                continue;
            }
        }
        text += format[i];
    }
    return text;
}

// A debug-message notice for the remote debugger, queued only when the game data allows debugging: otherwise no
// debugger ever empties the queue.
void QueueNotice(const char* text) {
    if (g_GeneralInfo.debugByte == 0)
        Debug_QueueMessage(1, text);
}

// The message on the output console in pieces that fit its line, ended by one line break, and to the debugger.
void WriteMessage(const std::string& text) {
    const size_t length = text.size();
    if (length <= 1024) {
        g_OutputConsole.Output("%s\n", text.c_str());
    } else {
        // Taking 1 from the length before dividing leaves at least one character for the last
        // piece, which carries the line break: 2,046 characters give one piece and a rest of
        // 1,023, and 2,047 give two pieces and a rest of 1.
        const size_t pieces = (length - 1) / 1023;
        for (size_t p = 0; p < pieces; ++p)
            g_OutputConsole.Output("%s", text.substr(p * 1023, 1023).c_str());
        g_OutputConsole.Output("%s\n", text.substr(pieces * 1023).c_str());
    }
    QueueNotice(text.c_str());
}

void SetInt64(ScriptObject* o, const char* name, int64_t value) {
    const RValue v = RValue_Int64(value);
    o->SetValue(name, &v, kRValueFlagsDefault);
}

} // namespace

// show_debug_message (value, ...): with a format string and values, "{n}" is replaced by value n's text.
void F_ShowDebugMessage(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) {
        Error_Raise("show_debug_message() - wrong number of arguments");
        return;
    }
    std::string text;
    // A string without values after it is not read as a format. The values start at args + 1, so
    // "{0}" names the second argument.
    if (argc >= 2 && RValue_GetKind(&args[0]) == RVK_String)
        text = FormatPlaceholders(Value_GetStringOrEmpty(&args[0]), args + 1, argc - 1);
    else
        text = RValue_ToTextString(&args[0]);
    WriteMessage(text);
    result = RValue_Undefined();
}

// show_debug_message_ext (format, values array).
void F_ShowDebugMessageExt(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1 || RValue_GetKind(&args[0]) != RVK_String) {
        Error_Raise("show_debug_message_ext :: argument 0 is not a string");
        return;
    }
    // A null array pointer is refused as well, because items and length are read through it below.
    // An empty array is accepted: its count of 0 leaves every placeholder in the text.
    if (argc < 2 || RValue_GetKind(&args[1]) != RVK_Array || !args[1].arr) {
        Error_Raise("show_debug_message_ext :: argument 1 is not an array");
        return;
    }
    ScriptArray* a = args[1].arr;
    WriteMessage(FormatPlaceholders(Value_GetStringOrEmpty(&args[0]), a->items, a->length));
}

namespace {
bool GivenArg(int32_t argc, RValue* args, int32_t i) {
    return i < argc && RValue_GetKind(&args[i]) != RVK_Undefined && !RValue_IsUnset(&args[i]);
}
} // namespace

// show_debug_overlay (enable, minimised, scale, alpha).
void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1)
        return;
    // Showing the overlay also opens the FPS window, collapsed unless the second argument says
    // otherwise below. Hiding clears just the Shown bit, so the windows that were open come back
    // when it is shown again.
    if (RValue_ToBool(&args[0])) {
        DebugOverlay_OpenMask |= kDebugOverlay_Shown | kDebugOverlay_FpsBit;
        DebugOverlay_CollapsedMask |= kDebugOverlay_FpsBit;
    } else {
        DebugOverlay_OpenMask &= ~kDebugOverlay_Shown;
    }
    if (GivenArg(argc, args, 1)) {
        if (RValue_ToBool(&args[1]))
            DebugOverlay_CollapsedMask |= kDebugOverlay_FpsBit;
        else
            DebugOverlay_CollapsedMask &= ~kDebugOverlay_FpsBit;
    }
    if (GivenArg(argc, args, 2))
        DebugOverlay_Scale = std::clamp(float(RValue_ToReal(&args[2])), 0.5f, 4.0f);
    if (GivenArg(argc, args, 3))
        DebugOverlay_Alpha = std::clamp(float(RValue_ToReal(&args[3])), 0.0f, 1.0f);
}

void F_IsDebugOverlayOpen(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Bool((DebugOverlay_OpenMask & kDebugOverlay_Shown) != 0);
}

void F_ShowDebugLog(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1)
        return;
    // The Shown bit goes off together with the log's, so turning the log off hides the whole
    // overlay, whatever other windows are open in it.
    if (RValue_ToBool(&args[0]))
        DebugOverlay_OpenMask |= kDebugOverlay_LogBit | kDebugOverlay_Shown;
    else
        DebugOverlay_OpenMask &= ~(kDebugOverlay_LogBit | kDebugOverlay_Shown);
}

// What debug_event's resource report reads of the subsystems, filled at start-up; a null entry counts nothing.
DebugEventHooks g_DebugEventHooks = {};

// debug_event (command, flag): a diagnostic switch; the result is a struct of the figures it reports.
void F_DebugEvent(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The struct is made before the command is looked at, so a command that matches nothing still
    // returns one, empty.
    ScriptObject* out = Object_InitStruct(&result);
    const std::string command = argc > 0 ? RValue_ToTextString(&args[0]) : "";
    const bool quietFlag = argc == 2 && RValue_ToBool(&args[1]);
    // Just the first n characters count, so a command may go on after them: n is 6 for DumpMemory,
    // and "DumpMem" is accepted too. MultithreadGCOn and MultithreadGCOff need all 15, as they
    // first differ in the last of those.
    auto is = [&](const char* name, size_t n) { return std::strncmp(command.c_str(), name, n) == 0; };
    if (is("DumpMemory", 6)) {
        MemoryManager::DumpMemory([](void* context, const char* name,
                                     int64_t value) { SetInt64(static_cast<ScriptObject*>(context), name, value); },
                                  out, quietFlag);
    } else if (is("CrashNow", 8)) {
        // A forced fault is not kept: the command is reported and nothing else happens.
        g_DebugConsole.Output("debug_event: CrashNow ignored\n");
    } else if (is("gg_callback", 11) || is("glDebug", 7) || is("VMTraceOn", 9) || is("VMTraceOff", 10)) {
    } else if (is("VMBadRefsIgnore", 15)) {
        g_VMBadRefsIgnore = true;
    } else if (is("VMBadRefsCrash", 14)) {
        g_VMBadRefsIgnore = false;
    } else if (is("MultithreadGCOn", 15)) {
        g_GC.backgroundFree = true;
    } else if (is("MultithreadGCOff", 15)) {
        g_GC.backgroundFree = false;
    } else if (is("OutputDebugOn", 13)) {
        Console_SetDebuggerCopy(true);
    } else if (is("OutputDebugOff", 14)) {
        Console_SetDebuggerCopy(false);
    } else if (is("BreakOnError", 12)) {
        if (g_DebugEventHooks.breakOnError)
            g_DebugEventHooks.breakOnError();
    } else if (is("ResourceCounts", 14)) {
        if (!quietFlag)
            g_DebugConsole.Output("Resource Counts\n");
        if (g_DebugEventHooks.resourceCounts)
            g_DebugEventHooks.resourceCounts(out, quietFlag);
    } else if (is("DumpInstances", 10)) {
        if (g_DebugEventHooks.dumpInstances)
            g_DebugEventHooks.dumpInstances();
    } else if (is("GetUsedMem", 10)) {
        const int64_t used = OS_Process_PrivateBytes();
        if (used >= 0)
            SetInt64(out, "usedMem", used);
        else {
            const RValue v = RValue_Real(-1);
            out->SetValue("usedMem", &v, kRValueFlagsDefault);
        }
    }
    QueueNotice(command.c_str());
}

void F_DebugGetCallstack(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Debug_GetCallStack(&result, argc > 0 ? Arg_GetInt32(args, 0) : -1);
}
