/*
 * Turns a printf-style failure into a finished report, then either throws it into the running
 * script or shows it. Error_Raise formats the message and, on the main thread, passes it to
 * Error_Report, which adds the event context and the position found by Error_GetTrace and ends in
 * a ZQBVLException or in Error_Show. Other threads only queue their text, and Error_RaiseDeferred
 * later sends it down the same path from the main thread. The error flags are plain globals
 * without a lock, so they stay with the main thread; the queue has its own mutex.
 */
#include "script/Error.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "datafile/GameData.h"
#include "script/CodeBlock.h"
#include "script/GC.h"
#include "script/ScriptHost.h"
#include "script/ScriptString.h"
#include "script/SourceLines.h"
#include "script/vm/VM.h"
#include "script/vm/VMFrame.h"
#include "script/ZQBVLException.h"

bool g_ErrorSuppress = false;
bool g_ErrorWhileSuppressed = false;
bool g_ErrorGameEnding = false;
bool g_ErrorOccurred = false;
ScriptString* g_ErrorLast = nullptr;
bool g_ErrorDisplay = true;
bool g_ErrorAbortOnAny = false;
bool g_ErrorThrows = false;
const char* g_ErrorShaderName = nullptr;
bool g_ErrorShaderPixelStage = false;
ErrorHooks g_ErrorHooks = {};

namespace {
// The core services report their failures through the error entry: installed with the error machinery, so every
// program that links Error_Raise reports them the same way.
void RaiseCoreError(const char* text) { Error_Raise("%s", text); }
// The comma expression installs the sink while this file's globals are initialized and then yields
// true; the constant exists only to carry that assignment.
const bool s_coreSinkInstalled = (g_CoreErrorSink = RaiseCoreError, true);
}  // namespace

namespace {

// Larger than kErrorMessageSize because Error_Report accepts a text of any length; snprintf cuts
// what does not fit.
constexpr size_t kMainTextSize = 32768;

const char* OrUndefined(const char* name) { return name ? name : "<undefined>"; }

// A name shorter than ten characters compares unequal, so no length test is needed.
bool StartsWithObjectPrefix(const std::string& name) { return name.compare(0, 10, "bvl_Object") == 0; }

}  // namespace

// Walks back over the digits at the end of the name: "bvl_Object_A_12" gives 12, "bvl_Object_A"
// gives 0, and null or a name without the prefix gives -1.
int32_t Error_ActionNumberOf(const char* scriptName) {
    if (!scriptName || strncmp(scriptName, "bvl_Object", 10) != 0) return -1;
    size_t len = strlen(scriptName);
    size_t start = len;
    while (start > 0 && scriptName[start - 1] >= '0' && scriptName[start - 1] <= '9') --start;
    if (start == len) return 0;
    int64_t n = 0;  // saturates: a name may end in any number of digits
    // The loop stops as soon as n passes INT32_MAX, so the 64-bit n cannot overflow: for
    // "99999999999" it ends after ten digits at 9999999999, and the result is INT32_MAX.
    for (size_t i = start; i < len && n <= INT32_MAX; ++i) n = n * 10 + (scriptName[i] - '0');
    return n > INT32_MAX ? INT32_MAX : (int32_t)n;
}

namespace {

// Name, line and line text of a code position; hasLines is false without a line table.
struct CodePoint {
    std::string name;  // the source script a "#line" directive names, else the code's name
    std::string source;  // the directive's name alone, or empty
    int32_t line = -1;
    std::string lineText;
    bool hasLines = false;
};

// Without a line table the result carries just the code's name, line -1 and hasLines false, and
// callers test hasLines before they use the line or its text.
CodePoint LookUp(const LineTableRecord* table, const char* source, uint32_t position, const char* codeName) {
    CodePoint p;
    p.name = codeName ? codeName : "";
    if (!table) return p;
    p.hasLines = true;
    const uint32_t* entry = LineTable_FindEntry(table, position);
    char* file = nullptr;
    p.line = CodeBlock_LineFromOffset(entry, source, &file);
    if (file) {
        p.source = file;
        p.name = file;
        // The file name comes back as a block of the memory manager that is ours to free; both
        // strings have copied it by now.
        MemoryManager::Free(file);
    }
    p.lineText = CodeBlock_SourceLineText(entry, source);
    return p;
}

// Gives an empty string rather than null, since the result is assigned to a std::string.
const char* FrameName(const VMFrame* f) {
    if (const char* name = VMFrame_Name(f)) return name;
    const CodeBlock* code = VMFrame_Code(f);
    return code && code->name ? code->name : "";
}

}  // namespace

// Leaves the trace untouched when no script runs, so hasFrame keeps its initial false. Otherwise
// the current frame supplies the error point first, then the walk outward fills callStack and
// scriptNames.
void Error_GetTrace(ErrorTrace* out) {
    const VMFrame* f = g_VMCurrentFrame;
    if (!f) return;
    out->hasFrame = true;
    out->frameName = FrameName(f);
    CodePoint point = LookUp(VMFrame_LineTable(f), VMFrame_Source(f), f->currentInstruction, FrameName(f));
    out->hasLines = point.hasLines;
    if (point.hasLines) {
        out->sourceName = point.source;
        out->line = point.line;
        out->lineText = point.lineText;
    }
    out->scriptNames.push_back(point.name);
    char entry[kErrorMessageSize];
    for (; f; f = f->previous) {
        CodePoint here = LookUp(VMFrame_LineTable(f), VMFrame_Source(f), f->currentInstruction, FrameName(f));
        snprintf(entry, sizeof entry, "%s (line %d)", here.name.c_str(), here.line);
        out->callStack.push_back(entry);
        // The current frame's name was already added before the loop. Skipping it here keeps the
        // two lists parallel, with one script name for each call stack entry.
        if (f != g_VMCurrentFrame) out->scriptNames.push_back(here.name);
        // The callers of the frame's script-to-script calls, innermost first; a record without bytecode
        // belongs to no call and ends the walk.
        for (const VMCallRecord* r = f->callRecord; r && VMCallRecord_OfScriptCall(r);
             r = r->callerRecord < 0 ? nullptr : VMCallRecord_Caller(r)) {
            const CodeBlock* code = VMCallRecord_Code(r);
            const char* name = VMCallRecord_Name(r) ? VMCallRecord_Name(r) : (code && code->name ? code->name : "");
            CodePoint caller = LookUp(VMCallRecord_LineTable(r), VMCallRecord_Source(r), r->callerPosition, name);
            // A caller without line information is listed by name alone, as its line would read
            // -1.
            if (caller.hasLines)
                snprintf(entry, sizeof entry, "%s (line %d) - %s", caller.name.c_str(), caller.line,
                         caller.lineText.c_str());
            else
                snprintf(entry, sizeof entry, "%s", caller.name.c_str());
            out->callStack.push_back(entry);
            out->scriptNames.push_back(caller.name);
        }
    }
}

namespace {

// Errors raised off the main thread, waiting for the main thread (Error_RaiseDeferred).
std::mutex s_deferredLock;
std::vector<std::string> s_deferredErrors;

}  // namespace

void Error_Raise(const char* format, ...) {
    const bool mainThread = GC_OnMainThread();
    // The suppression flags belong to the main thread.
    if (mainThread && g_ErrorSuppress) {
        g_ErrorWhileSuppressed = true;
        return;
    }
    // vsnprintf cuts the text at 1,023 characters and terminates it.
    char message[kErrorMessageSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (!mainThread) {
        // Nothing on a worker can catch a script exception, and the error state is the main thread's: the
        // error is shown on the debug console and handed to the main thread, which raises it at its next tick.
        size_t length = strlen(message);
        g_DebugConsole.Output("%s%s", message, length > 0 && message[length - 1] == '\n' ? "" : "\n");
        std::lock_guard<std::mutex> guard(s_deferredLock);
        s_deferredErrors.emplace_back(message);
        return;
    }
    Error_Report(message);
}

// Works in a fixed order: the error is raised with throwing switched off, the switch is restored,
// and then the load is failed. If the raise threw, GameData_Fail would not be reached.
void GameData_RaiseLoadError(const char* format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    bool throws = g_ErrorThrows;
    g_ErrorThrows = false;
    // The text is already formatted, so it goes through "%s"; a percent sign in it would otherwise
    // be read as a conversion.
    Error_Raise("%s", text);
    g_ErrorThrows = throws;
    // The failure line repeats the text on one line.
    std::string line = text;
    // "Bad chunk\n\n" becomes "Bad chunk": line breaks turn into spaces, then the spaces at the
    // end are dropped.
    for (char& ch : line)
        if (ch == '\n') ch = ' ';
    while (!line.empty() && line.back() == ' ') line.pop_back();
    GameData_Fail("%s", line.c_str());
}

void Error_RaiseDeferred() {
    std::string message;
    {
        // The lock covers the removal only. Error_Raise may throw or wait on a dialog, and other
        // threads must be able to queue errors meanwhile. The entry leaves the queue before the
        // raise, so a throw does not bring the same error back on the next call.
        std::lock_guard<std::mutex> guard(s_deferredLock);
        if (s_deferredErrors.empty()) return;
        message = std::move(s_deferredErrors.front());
        s_deferredErrors.erase(s_deferredErrors.begin());
    }
    Error_Raise("%s", message.c_str());
}

int32_t Error_DeferredCount() {
    std::lock_guard<std::mutex> guard(s_deferredLock);
    return static_cast<int32_t>(s_deferredErrors.size());
}

void Error_Report(const char* text) {
    if (!text) text = "";
    ErrorTrace trace;
    Error_GetTrace(&trace);

    // The action number: 1, or the trailing digits of the last "bvl_Object..." script on the way out.
    int32_t action = 1;
    // The names run from the innermost outward and a later match overwrites an earlier one, so
    // "bvl_Object_A_2" followed by "bvl_Object_B_5" gives action 5. A matching name without digits
    // gives 0, not the default 1.
    for (const std::string& name : trace.scriptNames)
        if (StartsWithObjectPrefix(name)) action = Error_ActionNumberOf(name.c_str());

    int32_t eventType = 0, eventNumber = 0, eventObject = -1;
    if (g_ScriptHost.currentEvent) g_ScriptHost.currentEvent(&eventType, &eventNumber, &eventObject);

    std::string mainText(kMainTextSize, '\0');
    char* buf = mainText.data();
    // Event types -2, -1 and 100000 have their own wording; any other type, and the 0 that remains
    // without a currentEvent hook, takes the last form.
    if (eventType == -2) {
        const char* room = g_ErrorHooks.currentRoomName ? g_ErrorHooks.currentRoomName() : nullptr;
        snprintf(buf, kMainTextSize, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                 OrUndefined(room), text);
    } else if (eventType == -1) {
        const char* header = g_ErrorShaderPixelStage
                                 ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                 : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
        snprintf(buf, kMainTextSize, "%s%s\n\n\n%s\n", header, g_ErrorShaderName ? g_ErrorShaderName : "", text);
    } else if (eventType == 100000) {
        const char* timeline = g_ErrorHooks.timelineName ? g_ErrorHooks.timelineName(eventObject) : nullptr;
        snprintf(buf, kMainTextSize, "%sERROR in action number %d\nat time step%d of time line %s:\n%s", "", action,
                 eventNumber, OrUndefined(timeline), text);
    } else {
        snprintf(buf, kMainTextSize, "%sERROR in action number %d\nof %s for object %s:\n%s", "", action,
                 OrUndefined(g_ScriptHost.eventName ? g_ScriptHost.eventName() : nullptr),
                 OrUndefined(g_ScriptHost.objectName ? g_ScriptHost.objectName(eventObject) : nullptr), text);
    }
    // Drops the unused NULs of the fixed-size buffer, so that the string's length is that of the
    // text.
    mainText.resize(strlen(buf));

    BufferedOutput longText;
    longText.Output("%s\n", mainText.c_str());
    const std::string& pointName = trace.sourceName.empty() ? trace.frameName : trace.sourceName;
    if (trace.hasFrame && trace.hasLines)
        longText.Output(" at %s (line %d) - %s\n", pointName.c_str(), trace.line, trace.lineText.c_str());
    else if (trace.hasFrame)
        longText.Output("at %s\n", trace.frameName.c_str());

    if (g_ErrorThrows) {
        const char* script = !trace.sourceName.empty() ? trace.sourceName.c_str()
                             : !trace.frameName.empty() ? trace.frameName.c_str()
                                                        : "unknown";
        int32_t count = (int32_t)trace.callStack.size();
        // The call stack is copied into memory-manager strings because trace is destroyed when the
        // throw unwinds this function. If the array cannot be allocated, the exception gets a null
        // stack and a count of 0.
        char** stack = count ? (char**)MemoryManager::Alloc(sizeof(char*) * count, __FILE__, __LINE__, true)
                             : nullptr;
        for (int32_t i = 0; i < count && stack; ++i) stack[i] = MemoryManager::StrDup(trace.callStack[i].c_str());
        // The long text is used only when a script was running; a line that is unknown or not
        // positive is passed as 0.
        throw ZQBVLException(nullptr, nullptr, text, trace.hasFrame ? longText.GetText() : mainText.c_str(),
                             script, trace.hasLines && trace.line > 0 ? trace.line : 0, stack, stack ? count : 0);
    }
    Error_Show(longText.GetText(), true);
}

// Does nothing once the game is ending, so errors raised during the shutdown cannot open further
// dialogs.
void Error_Show(const char* text, bool abort) {
    if (g_ErrorGameEnding) return;
    if (!text) text = "";
    if (g_ErrorAbortOnAny) abort = true;
    // The dialog's answer replaces abort, including a value forced by g_ErrorAbortOnAny just
    // above.
    if (g_ErrorDisplay && g_ErrorHooks.dialog) abort = g_ErrorHooks.dialog(text, abort);
    // Created before the old string is released, so that a text pointing into the previous
    // error_last is still readable here.
    ScriptString* last = ScriptString_Create(text, (uint32_t)strlen(text));
    if (g_ErrorLast) ScriptString_Release(g_ErrorLast);
    g_ErrorLast = last;
    if (!g_ErrorSuppress) g_DebugConsole.Output("ERROR!!! :: %s\n", text);
    g_ErrorOccurred = true;
    if (abort) g_ErrorGameEnding = true;
    // Runs last, so the hook sees the error state already updated.
    if (g_ErrorHooks.shown) g_ErrorHooks.shown(abort);
}

void Debug_ExtensionPrintf(const char* format, ...) {
    char message[kErrorMessageSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    g_DebugConsole.Output("%s", message);
}
