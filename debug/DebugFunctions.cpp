#include "debug/DebugFunctions.h"

#include <string>

#include "core/ConsoleOutput.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/RValue.h"

// show_debug_message (value, ...): the value's text on the debug console, each "{n}" replaced by the text of
// argument n + 1 (a placeholder without such an argument stays as it is).
void F_ShowDebugMessage(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) {
        Error_Raise("show_debug_message() - wrong number of arguments");
        return;
    }
    const std::string format = RValue_ToTextString(&args[0]);
    std::string text;
    for (size_t i = 0; i < format.size(); ++i) {
        const size_t close = format[i] == '{' ? format.find('}', i) : std::string::npos;
        if (close != std::string::npos && close > i + 1 && close - i <= 4 &&
            format.find_first_not_of("0123456789", i + 1) == close) {
            const int n = std::stoi(format.substr(i + 1, close - i - 1));
            if (n + 1 < argc) {
                text += RValue_ToTextString(&args[n + 1]);
                i = close;
                continue;
            }
        }
        text += format[i];
    }
    g_DebugConsole.Output("%s\n", text.c_str());
    result = RValue_Undefined();
}

// The other debug output built-ins are not built yet: each does nothing and gives no result.
void F_ShowDebugMessageExt(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_IsDebugOverlayOpen(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_ShowDebugLog(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DebugEvent(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DebugGetCallstack(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
