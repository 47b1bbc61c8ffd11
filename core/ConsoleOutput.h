// Output channels: every diagnostic of the player is a printf-style text sent to one of them.
//
//   g_OutputConsole.Output("Run_Start\n");          // the output console ("-output" logs it)
//   g_DebugConsole.Output("Failed: %d\n", code);    // the debug console ("-debugoutput" logs it)
//   g_StartupLog->Output("Create Window\n");        // silent unless "-debugoutput" was given
//
// The consoles format each call into one 4,096-byte line (longer texts are cut), hand it to the
// output hook, to the debugger output when that copy is on, append it to the console's log file
// when one is set, and write it to standard output with "\r\n" and "\n\r" reduced to "\n".
// In the player standard output is buffered (os/kernel32/OS_Output.h): Console_Flush writes it out, as
// the end of every frame and the exit do. They may be printed on from any thread; each line is written whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdarg>
#include <mutex>

#define TAVELL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// Abstract channel. Slot order: deleting destructor, Query, Output.
class OutputChannel {
public:
    virtual ~OutputChannel() = default;
    // Every channel answers true.
    virtual bool Query() { return true; }
    // printf-style output of one text.
    virtual void Output(const char* format, ...) TAVELL_PRINTF(2, 3) = 0;
};

// Discards everything.
class NullOutput : public OutputChannel {
public:
    void Output(const char* format, ...) override TAVELL_PRINTF(2, 3);
};

enum : uint8_t {
    kConsoleKind_Output = 0,  // the output console
    kConsoleKind_Debug = 1,   // the debug console
};

class ConsoleOutput : public OutputChannel {
public:
    static constexpr size_t kLineSize = 4096;

    explicit ConsoleOutput(uint8_t kind) : m_kind(kind) {}
    void Output(const char* format, ...) override TAVELL_PRINTF(2, 3);
    // The same with an argument list (for wrappers that take "...").
    void OutputV(const char* format, va_list args);
    uint8_t Kind() const { return m_kind; }

private:
    uint8_t m_kind;
};

// Collects texts in a growable, NUL-terminated buffer. Main thread only (one shared scratch
// buffer formats every call; a text longer than 16,383 bytes is cut).
class BufferedOutput : public OutputChannel {
public:
    static constexpr uint32_t kInitialCapacity = 102400;
    static constexpr size_t kScratchSize = 16384;

    BufferedOutput();
    ~BufferedOutput() override;
    BufferedOutput(const BufferedOutput&) = delete;
    BufferedOutput& operator=(const BufferedOutput&) = delete;

    void Output(const char* format, ...) override TAVELL_PRINTF(2, 3);
    // The text collected so far (never null).
    const char* GetText() const { return m_text; }
    uint32_t Capacity() const { return m_capacity; }

private:
    uint32_t m_capacity;
    char* m_text;
    size_t m_length;  // strlen(m_text), kept to append without rescanning
};

// The global channels.
extern ConsoleOutput g_OutputConsole;
extern ConsoleOutput g_DebugConsole;
// The start-up log channel: a null channel until Console_EnableStartupLog makes it print like the
// debug console. Read the pointer at every use; do not keep a copy of it.
extern OutputChannel* g_StartupLog;

// slot 3 of ConsoleOutput, callable directly.
void Console_Output(ConsoleOutput* channel, const char* format, ...) TAVELL_PRINTF(2, 3);

// Process-wide output settings (set by the command line, read on every console line).
// A null or empty path switches the console's log file off. Each line opens the file for
// appending, writes and closes it; a file that cannot be opened is ignored.
void Console_SetOutputLogFile(const char* path);  // "-output" path
void Console_SetDebugLogFile(const char* path);   // "-debugoutput" path
// The player's entry buffers standard output (other programs write each line at once); Console_Flush
// writes out what is buffered: at the end of every frame, before the player waits on something, and
// before other text reaches standard output or standard error.
void Console_SetBuffered(bool on);
void Console_Flush();
// "-debugoutput": the start-up log channel prints like the debug console from now on.
void Console_EnableStartupLog();
// "-outputdebugstring" and debug_event "OutputDebugOn"/"OutputDebugOff".
void Console_SetDebuggerCopy(bool on);
bool Console_GetDebuggerCopy();
// The hook that receives every console line (the debug overlay's log); null switches it off.
typedef void (*ConsoleOutputHook)(const char* line);
void Console_SetOutputHook(ConsoleOutputHook hook);

// Shows a UTF-8 text in a topmost message box with no owner, the game caption as title and an
// OK button; returns when it is closed. While message boxes are quiet (a headless run) no box is opened: the
// caption and text go to standard error.
void Error_MessageBox(const char* text);
void Error_SetMessageBoxesQuiet(bool quiet);

// What the console needs from the layers above, filled at start-up. A null entry or answer is the empty text.
struct ConsoleHooks {
    const char* (*messageBoxCaption)();  // the game window's caption, the title of message boxes
};
extern ConsoleHooks g_ConsoleHooks;

// The error sink of the core services: a failure they report (a bad argument, a failed allocation) goes to the
// script runtime's error entry once it installs itself here; until then the text goes to the debug console.
typedef void (*CoreErrorSink)(const char* text);
extern CoreErrorSink g_CoreErrorSink;
// Formats into a 1,024-byte message and hands it to the sink; may throw when the sink throws.
void Core_RaiseError(const char* format, ...) TAVELL_PRINTF(1, 2);

// Bounds-checked formatting: the length, or -1 when the text does not fit into size bytes
// (the buffer then holds the empty text when size > 0) or cannot be formatted.
int String_Format(char* buffer, size_t size, const char* format, ...) TAVELL_PRINTF(3, 4);
// Formatting into a buffer the caller made large enough; the length or -1.
int String_FormatN(char* buffer, const char* format, va_list args);

// The global data-structure lock (recursive; guards the data-structure tables, shared with the
// networking and HTTP workers). GlobalLock_Enter enters it and returns its argument unchanged;
// the code that entered it leaves it with GlobalLock_Leave.
std::recursive_mutex& GlobalLock_Mutex();
template <typename T>
T GlobalLock_Enter(T value) {
    GlobalLock_Mutex().lock();
    return value;
}
void GlobalLock_Leave();

// A scoped lock holder: a pointer to the held lock, or null.
struct ScopedLock {
    std::recursive_mutex* lock;
};
// Leaves the lock when the holder holds one.
void ScopedLock_Leave(ScopedLock* holder);
