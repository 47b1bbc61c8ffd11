#pragma once
// Run-time errors: the one printf-style entry every failure goes through, the completed report, the error dialog,
// and the script exception machinery (try records, throw, dispatch, the unhandled-exception report).
#include <cstdint>

struct RValue;
struct ScriptString;
class CInstance;

constexpr int kErrorMessageSize = 1024;

// Error state (main thread only).
extern bool g_ErrorSuppress;          // while set, Error_Raise only sets g_ErrorWhileSuppressed
extern bool g_ErrorWhileSuppressed;
extern bool g_ErrorGameEnding;        // an error ends the game; Error_Show does nothing from then on
extern bool g_ErrorOccurred;          // script variable error_occurred
extern ScriptString* g_ErrorLast;     // script variable error_last (reference counted)
extern bool g_ErrorDisplay;           // error dialog switch ("-noerrors" clears it, reading the game data sets it)
extern bool g_ErrorHeadless;          // "-headless": never show the dialog
extern bool g_ErrorAbortOnAny;        // option flag 21: every error ends the game

// Saves both suppression flags, suppresses errors, and restores both flags when it goes out of scope.
struct ErrorSuppressScope {
    bool savedSuppress, savedWhile;
    ErrorSuppressScope() : savedSuppress(g_ErrorSuppress), savedWhile(g_ErrorWhileSuppressed) {
        g_ErrorSuppress = true;
        g_ErrorWhileSuppressed = false;
    }
    // True when an error was raised inside the scope.
    bool Raised() const { return g_ErrorWhileSuppressed; }
    ~ErrorSuppressScope() {
        g_ErrorSuppress = savedSuppress;
        g_ErrorWhileSuppressed = savedWhile;
    }
};

// Formats into a 1,024-byte message and reports it; throws ZQBVLException once the game's code is bound.
void Error_Raise(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Completes the text with event context, error point and call stack; throws or shows the error and returns.
void Error_Report(const char* text);
void Error_Show(const char* text, bool abort);
// True when the game is to end.
bool ErrorDialog_Show(const char* text, bool canContinue);
// Writes to the debug console (first entry of the extension service table).
void Debug_ExtensionPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Script exceptions.
[[noreturn]] void Exception_ReportUnhandled(const RValue& exception);
bool Exception_HasActiveHandler();
void Exception_ThrowValue(RValue* value);
void Exception_Dispatch();
void Error_CreateObject(const char* className, RValue* result, RValue* args);
void Error_ThrowReferenceError(const char* message);

// Internal built-ins of compiled code and exception_unhandled_handler (registered with the internal built-ins).
void F_TryHook(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TryUnhook(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FinishCatch(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FinishFinally(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Throw(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExceptionUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
