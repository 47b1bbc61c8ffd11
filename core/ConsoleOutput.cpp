/*
 * Formats diagnostic text and passes it to a hook, the debugger, log files and standard output, or
 * collects it in memory. Console lines meet in ConsoleOutput::OutputV, which reads the
 * process-wide settings that the Console_Set functions write. Core_RaiseError prefers an installed
 * sink and falls back to the debug console; Error_MessageBox opens a window or, when quiet, writes
 * to standard error.
 */
#include "core/ConsoleOutput.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/MemoryManager.h"
#include "os/debugapi/OutputDebugString.h"
#include "os/kernel32/OS_Output.h"
#include "os/user32/MessageBoxW.h"
#include "os/user32/Utf16.h"

ConsoleOutput g_OutputConsole(kConsoleKind_Output);
ConsoleOutput g_DebugConsole(kConsoleKind_Debug);

namespace {

NullOutput s_startupNull;
// What the start-up log channel prints through once "-debugoutput" has been given.
ConsoleOutput s_startupConsole(kConsoleKind_Debug);

// Settings are written while the command line is parsed and read by every line, possibly on
// worker threads; the log paths sit behind a mutex, the switches are atomics.
std::mutex s_settingsMutex;
std::string s_logPath[2];  // indexed by console kind
bool s_logSet[2];
std::atomic<bool> s_debuggerCopy{false};
std::atomic<ConsoleOutputHook> s_hook{nullptr};

void SetLogFile(uint8_t kind, const char* path) {
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    s_logSet[kind] = path && *path;
    // A null path must not reach std::string, so a log that is switched off stores the empty text.
    s_logPath[kind] = s_logSet[kind] ? path : "";
}

void AppendToLog(uint8_t kind, const char* line) {
    // The log arrays have two entries, so a channel of another kind has no log file.
    if (kind > 1) return;
    // Working on a copy lets the mutex go before the slow file work; a path changed meanwhile
    // applies from the next line.
    std::string path;
    {
        std::lock_guard<std::mutex> lock(s_settingsMutex);
        if (!s_logSet[kind]) return;
        path = s_logPath[kind];
    }
    FILE* f = std::fopen(path.c_str(), "a+");
    if (!f) return;
    // The line is already formatted, so it is passed as an argument: a percent sign in it must not
    // be read as a format.
    std::fprintf(f, "%s", line);
    std::fclose(f);
}

// Copies src to dst turning each "\r\n" and each "\n\r" pair into one '\n'. dst holds at least
// strlen(src) + 1 bytes.
void FoldLineBreaks(char* dst, const char* src) {
    while (*src) {
        if ((src[0] == '\r' && src[1] == '\n') || (src[0] == '\n' && src[1] == '\r')) {
            *dst++ = '\n';
            src += 2;
        } else {
            *dst++ = *src++;
        }
    }
    *dst = '\0';
}

}  // namespace

OutputChannel* g_StartupLog = &s_startupNull;

void NullOutput::Output(const char*, ...) {}

void ConsoleOutput::OutputV(const char* format, va_list args) {
    if (!format) return;
    // Both line buffers live on the stack, so threads printing at the same time do not share them.
    char line[kLineSize];
    int n = std::vsnprintf(line, sizeof line, format, args);
    // The buffer cannot be relied on after a formatting error, so the line becomes empty and still
    // goes to each destination.
    if (n < 0) line[0] = '\0';

    // The acquire load pairs with the release store in Console_SetOutputHook: what the installing
    // thread wrote before is visible to the hook.
    if (ConsoleOutputHook hook = s_hook.load(std::memory_order_acquire)) hook(line);
    if (s_debuggerCopy.load(std::memory_order_relaxed)) OutputDebugStringA(line);
    AppendToLog(m_kind, line);

    // The hook, debugger and log have received the line with its original breaks; only standard
    // output gets the folded copy.
    char folded[kLineSize];
    FoldLineBreaks(folded, line);
    OS_Output_Write(folded, std::strlen(folded));
}

void ConsoleOutput::Output(const char* format, ...) {
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

void Console_Output(ConsoleOutput* channel, const char* format, ...) {
    if (!channel) return;
    va_list args;
    va_start(args, format);
    channel->OutputV(format, args);
    va_end(args);
}

void Console_SetOutputLogFile(const char* path) { SetLogFile(kConsoleKind_Output, path); }
void Console_SetDebugLogFile(const char* path) { SetLogFile(kConsoleKind_Debug, path); }
void Console_SetBuffered(bool on) { OS_Output_SetBuffered(on); }
void Console_Flush() { OS_Output_Flush(); }
void Console_EnableStartupLog() { g_StartupLog = &s_startupConsole; }
void Console_SetDebuggerCopy(bool on) { s_debuggerCopy.store(on, std::memory_order_relaxed); }
bool Console_GetDebuggerCopy() { return s_debuggerCopy.load(std::memory_order_relaxed); }
void Console_SetOutputHook(ConsoleOutputHook hook) { s_hook.store(hook, std::memory_order_release); }

// ---- BufferedOutput ----

namespace {
char s_scratch[BufferedOutput::kScratchSize];
}

BufferedOutput::BufferedOutput() : m_capacity(kInitialCapacity), m_length(0) {
    m_text = static_cast<char*>(MemoryManager::AllocChecked(m_capacity, __FILE__, __LINE__, false));
    m_text[0] = '\0';
}

BufferedOutput::~BufferedOutput() { MemoryManager::Free(m_text); }

void BufferedOutput::Output(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(s_scratch, sizeof s_scratch, format, args);
    va_end(args);
    if (n < 0) return;
    // n counts the text before cutting, so the stored length is measured again: for a text of
    // 20000 bytes n is 20000 but added is 16383.
    size_t added = std::strlen(s_scratch);
    if (m_length + 2 + added >= m_capacity) {
        // Leaves 1024 spare bytes beyond the new text. At capacity 102400 and length 102000,
        // adding 500 bytes gives 103924.
        uint32_t capacity = m_capacity + 1024 + static_cast<uint32_t>(added);
        char* text = static_cast<char*>(MemoryManager::AllocChecked(capacity, __FILE__, __LINE__, false));
        // The extra byte carries the terminator along with the old text.
        std::memcpy(text, m_text, m_length + 1);
        MemoryManager::Free(m_text);
        m_text = text;
        m_capacity = capacity;
    }
    std::memcpy(m_text + m_length, s_scratch, added + 1);
    m_length += added;
}

// ---- message box ----

namespace {
std::atomic<bool> s_messageBoxesQuiet{false};

const char* MessageBoxCaption() {
    const char* caption = g_ConsoleHooks.messageBoxCaption ? g_ConsoleHooks.messageBoxCaption() : nullptr;
    return caption ? caption : "";
}
}  // namespace

ConsoleHooks g_ConsoleHooks = {};
CoreErrorSink g_CoreErrorSink = nullptr;

void Core_RaiseError(const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The argument list is already closed here, because a sink that throws leaves this function at
    // once.
    if (g_CoreErrorSink) {
        g_CoreErrorSink(message);
        return;
    }
    g_DebugConsole.Output("%s", message);
}

void Error_SetMessageBoxesQuiet(bool quiet) { s_messageBoxesQuiet.store(quiet, std::memory_order_relaxed); }

void Error_MessageBox(const char* text) {
    if (s_messageBoxesQuiet.load(std::memory_order_relaxed)) {
        const char* caption = MessageBoxCaption();
        // The separator appears only with a caption: "Game" and "Stop" give "Game: Stop", an empty
        // caption gives just "Stop".
        OS_Output_Error("%s%s%s\n", caption, *caption ? ": " : "", text ? text : "");
        return;
    }
    std::u16string wtext = Utf16_FromUtf8(text);
    std::u16string wcaption = Utf16_FromUtf8(MessageBoxCaption());
    MessageBoxW(nullptr, wtext.c_str(), wcaption.c_str(), MB_OK | MB_TOPMOST);
}

// ---- formatting and locking helpers ----

int String_Format(char* buffer, size_t size, const char* format, ...) {
    if (!buffer || size == 0 || !format) return -1;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs, so n equal to size means the terminator
    // did not fit: with size 4, "abc" passes and "abcd" fails.
    if (n < 0 || static_cast<size_t>(n) >= size) {
        buffer[0] = '\0';
        return -1;
    }
    return n;
}

int String_FormatN(char* buffer, const char* format, va_list args) {
    if (!buffer || !format) return -1;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return std::vsprintf(buffer, format, args);
#pragma GCC diagnostic pop
}

std::recursive_mutex& GlobalLock_Mutex() {
    // Built on first use, so code that runs during static initialisation can already take the
    // lock.
    static std::recursive_mutex lock;
    return lock;
}

void GlobalLock_Leave() { GlobalLock_Mutex().unlock(); }

void ScopedLock_Leave(ScopedLock* holder) {
    if (holder && holder->lock) {
        holder->lock->unlock();
        // Clearing the pointer makes a second call on the same holder do nothing, so one hold is
        // released once.
        holder->lock = nullptr;
    }
}
