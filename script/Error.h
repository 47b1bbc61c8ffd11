#pragma once
// Run-time errors: the one printf-style entry every failure goes through, the completed report, the error dialog,
// and the script exception machinery (try records, throw, dispatch, the unhandled-exception report).
#include <cstdint>
#include <string>
#include <vector>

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
extern bool g_ErrorAbortOnAny;        // option flag 21: every error ends the game

// From the moment the game's code is bound (the variable-name map exists) errors are thrown as ZQBVLException;
// before that they are shown at once. Set by the code that makes the variable-name map.
extern bool g_ErrorThrows;

// Shader whose compilation failed on first use (event type -1 of the error text).
extern const char* g_ErrorShaderName;
extern bool g_ErrorShaderPixelStage;  // set: the pixel stage failed; clear: the vertex stage

// Where an error happened: the error point in the running code and the script call stack (Error_GetTrace).
struct ErrorTrace {
    bool hasFrame = false;           // a script is running
    bool hasLines = false;           // its code has line information
    std::string frameName;           // the code's name
    std::string sourceName;          // the error point's source script, or empty
    int32_t line = 0;
    std::string lineText;            // the text of that source line
    std::vector<std::string> callStack;    // "%s (line %d)", then the callers, innermost first
    std::vector<std::string> scriptNames;  // source names met walking outward (action numbers of "bvl_Object...")
};

// What the error text and the end of the game need from the layers above. The room flow and the timeline
// reader install the names (a null entry, or a null answer, prints "<undefined>"); the start-up installs what
// must be tidied when an unhandled exception ends the process (the temporary directory) and the end itself.
struct ErrorHooks {
    const char* (*currentRoomName)();             // the current room's name
    const char* (*timelineName)(int32_t index);   // a timeline's name
    void (*processEnding)();                      // the unhandled report is about to end the process
    // An exception that no script caught ends the game: the report (null when exception_unhandled_handler took
    // it) is shown as an error that ends the game, and the process ends with the exit code. Never returns.
    // Without it, Exception_ReportUnhandled shows the report and ends the process itself.
    void (*uncaught)(const char* report, int32_t exitCode);
    // The error dialog of a shown error (Error_Show, while the dialog switch is on): true when the game is to end
    // (abort in, or the player's choice). Without it no dialog is shown.
    bool (*dialog)(const char* text, bool abort);
    // After an error was shown: clears the input and, when the game is to end, stops it after this tick.
    void (*shown)(bool abort);
};
extern ErrorHooks g_ErrorHooks;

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

// Formats into a 1,024-byte message and reports it; throws ZQBVLException once the game's code is bound. Off
// the main thread it never throws: the message goes to the debug console and waits for the main thread.
void Error_Raise(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Raises a load error of the game data through the error path (shown, never thrown into scripts: no script runs
// while the game data is read), and fails the load with the same text (GameData_Fail).
void GameData_RaiseLoadError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Main thread: raises the oldest error handed over by another thread, if any (the main tick calls it; each
// call raises at most one, since the raise may throw).
void Error_RaiseDeferred();
int32_t Error_DeferredCount();
// Completes the text with event context, error point and call stack; throws or shows the error and returns.
void Error_Report(const char* text);
void Error_Show(const char* text, bool abort);
// Walks the interpreter's frames from the current one outward.
void Error_GetTrace(ErrorTrace* out);
// The action number of an error point's script name: the trailing digits of a "bvl_Object..." name, else -1.
int32_t Error_ActionNumberOf(const char* scriptName);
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
