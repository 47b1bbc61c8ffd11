#include "game/CrashHandler.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/kernel32/OS_Output.h"
#include "game/CommandLine.h"
#include "os/debugapi/OutputDebugString.h"
#include "os/user32/MessageBoxW.h"
#include "os/user32/Utf16.h"
#include "script/CodeBlock.h"
#include "script/vm/VMFrame.h"

namespace {

// Everything the signal path reads is prepared here beforehand: no allocation happens during a crash.
std::atomic<bool> g_installed{false};
std::atomic<bool> g_dumps{false};
std::atomic<bool> g_fullDumps{false};
char g_dumpDir[kCrashDumpPathSize];
char g_saveDir[kCrashDumpPathSize];

void CopyBounded(char* dst, const char* src) {
    size_t n = src ? strlen(src) : 0;
    // A directory that does not fit is dropped rather than cut: a cut path could name another folder.
    if (n >= kCrashDumpPathSize) n = 0;
    if (n) memcpy(dst, src, n);
    dst[n] = '\0';
}

void Append(char* out, size_t size, size_t& len, const char* text, bool& ok) {
    size_t n = strlen(text);
    if (len + n >= size) {
        ok = false;
        return;
    }
    memcpy(out + len, text, n);
    len += n;
    out[len] = '\0';
}

const char* FrameName(const VMFrame* f) {
    const CodeBlock* code = VMFrame_Code(f);
    return VMFrame_Name(f) ? VMFrame_Name(f) : (code ? code->name : nullptr);
}

// Calls visit with the caller's name of each script call inside the frame, innermost first, while it returns true.
// Only reads memory, and stops at anything that does not look like a call record.
template <typename Visit>
void ForEachCaller(const VMFrame* f, Visit visit) {
    const VMCallRecord* rec = f->callRecord;
    while (rec != nullptr && rec->marker == 0xaabbccddu) {
        if (const char* caller = VMCallRecord_Name(rec))
            if (!visit(caller)) return;
        // The caller's record lies above this one (at rising addresses towards the top of the stack) and inside
        // the block.
        const uintptr_t at = reinterpret_cast<uintptr_t>(rec);
        const uintptr_t base = reinterpret_cast<uintptr_t>(f->stack), top = base + f->stackSize;
        if (rec->callerRecord <= 0 || at < base || at >= top ||
            static_cast<uintptr_t>(rec->callerRecord) + kVMCallRecordSize > top - at)
            return;
        rec = VMCallRecord_Caller(rec);
    }
}

// The interpreter's frames, innermost first: the function running in each frame and the script calls that led to
// it inside that frame.
void WriteScriptStack(int fd) {
    int lines = 0;
    for (const VMFrame* f = g_VMCurrentFrame; f != nullptr && lines < 64; f = f->previous) {
        const char* name = FrameName(f);
        OS_Crash_Write(fd, name ? name : "<unknown>");
        OS_Crash_Write(fd, "\n");
        ++lines;
        ForEachCaller(f, [&](const char* caller) {
            OS_Crash_Write(fd, "  called from ");
            OS_Crash_Write(fd, caller);
            OS_Crash_Write(fd, "\n");
            return ++lines < 64;
        });
    }
    if (lines == 0) OS_Crash_Write(fd, "(no script running)\n");
}

// The innermost interpreter activation ran out of native stack: the message, the name of the code the activation
// was entered with (the caller of the frame's outermost script call, else the running code) in a message box or,
// headless, as the error, then status 1. The error is written directly: the error path's report would allocate,
// and the overflow may have come inside the allocator with its lock held.
[[noreturn]] void StackOverflowExit(const VMFrame* frame) {
    const char* name = FrameName(frame);
    ForEachCaller(frame, [&](const char* caller) {
        name = caller;
        return true;
    });
    if (name == nullptr) name = "<unknown>";
    static const char kMessage[] = "Stack Overflow detected!!! exiting...\n";
    OS_Crash_Write(kOS_CrashStdout, kMessage);
    OutputDebugStringA(kMessage);
    if (g_CommandLine.headless) {
        OS_Crash_Write(kOS_CrashStdout, "ERROR!!! :: Stack overflow detected - ");
        OS_Crash_Write(kOS_CrashStdout, name);
        OS_Crash_Write(kOS_CrashStdout, "\n");
    } else {
        MessageBoxW(nullptr, Utf16_FromUtf8(name).c_str(), u"Stack overflow...", MB_OK | MB_ICONERROR);
    }
    OS_Crash_Exit(1);
}

void WriteReport(int fd, const OS_CrashInfo* info) {
    OS_Crash_Write(fd, "Tavell crash report\n");
    if (info) {
        OS_Crash_Write(fd, "signal ");
        OS_Crash_Write(fd, info->name);
        OS_Crash_Write(fd, " (");
        OS_Crash_WriteDecimal(fd, info->signal);
        OS_Crash_Write(fd, ") code ");
        OS_Crash_WriteDecimal(fd, info->code);
        OS_Crash_Write(fd, " address 0x");
        OS_Crash_WriteHex(fd, reinterpret_cast<uintptr_t>(info->address), 16);
        OS_Crash_Write(fd, "\n");
    } else {
        OS_Crash_Write(fd, "no signal (requested dump)\n");
    }
    OS_Crash_Write(fd, "\nnative call stack:\n");
    OS_Crash_WriteBacktrace(fd);
    OS_Crash_Write(fd, "\nscript call stack:\n");
    WriteScriptStack(fd);
}

}  // namespace

void CrashHandler_Install() {
    if (g_installed.exchange(true)) return;
    if (!OS_Crash_Install(&OnUnhandledException)) g_installed.store(false);
}

void CrashHandler_Configure(bool dumps, bool full, const char* dumpDir) {
    CopyBounded(g_dumpDir, dumpDir);
    g_fullDumps.store(full);
    g_dumps.store(dumps);
}

void CrashHandler_SetSaveDirectory(const char* saveDir) { CopyBounded(g_saveDir, saveDir); }

bool CrashHandler_DumpPath(const char* dir, const char* uuid, char* out, size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    size_t len = 0;
    bool ok = true;
    size_t n = dir ? strlen(dir) : 0;
    if (n > 0) {
        Append(out, size, len, dir, ok);
        if (dir[n - 1] != '/' && dir[n - 1] != '\\') Append(out, size, len, "/", ok);
    }
    Append(out, size, len, uuid, ok);
    Append(out, size, len, ".dmp", ok);
    return ok;
}

void CreateMiniDump(const OS_CrashInfo* info) {
    char uuid[37];
    OS_Crash_MakeUuid(uuid);
    OS_Crash_Write(kOS_CrashStdout, "CreateMiniDump called...\n");
    OS_Crash_Write(kOS_CrashStdout, "minidump - ");
    OS_Crash_Write(kOS_CrashStdout, uuid);
    OS_Crash_Write(kOS_CrashStdout, "\n");

    const char* dir = g_dumpDir[0] ? g_dumpDir : g_saveDir;
    char path[kCrashDumpPathSize + 48];
    if (!CrashHandler_DumpPath(dir, uuid, path, sizeof path)) {
        OS_Crash_Write(kOS_CrashStdout, "CreateFile failed. Error: path too long \n");
        return;
    }
    if (dir[0]) OS_Crash_MakeDirectory(dir);
    int error = 0;
    int fd = OS_Crash_CreateFile(path, &error);
    if (fd < 0) {
        OS_Crash_Write(kOS_CrashStdout, "CreateFile ");
        OS_Crash_Write(kOS_CrashStdout, path);
        OS_Crash_Write(kOS_CrashStdout, " failed. Error: ");
        OS_Crash_WriteDecimal(kOS_CrashStdout, error);
        OS_Crash_Write(kOS_CrashStdout, " \n");
        return;
    }
    WriteReport(fd, info);
    if (g_fullDumps.load()) OS_Crash_Write(fd, "\n(full dump requested: memory contents are not written)\n");
    OS_Crash_Close(fd);
    OS_Crash_Write(kOS_CrashStdout, "Minidump created.\n");
    OS_Crash_Write(kOS_CrashStdout, "Minidump filepath is ");
    OS_Crash_Write(kOS_CrashStdout, path);
    OS_Crash_Write(kOS_CrashStdout, ".\n");
}

void OnUnhandledException(const OS_CrashInfo& info) {
    // The interpreter's guard: its loops end the process themselves when they run out of native stack.
    if (info.stackOverflow && g_VMCurrentFrame != nullptr) StackOverflowExit(g_VMCurrentFrame);
    OS_Crash_Write(kOS_CrashStdout, "\nException detected during headless!\n");
    OS_Crash_Write(kOS_CrashStdout, "BVL stack frame is!\n");
    WriteScriptStack(kOS_CrashStdout);
    if (g_VMCurrentFrame != nullptr && VMFrame_Name(g_VMCurrentFrame) != nullptr) {
        OS_Crash_Write(kOS_CrashStdout, "Failing function is\n");
        OS_Crash_Write(kOS_CrashStdout, VMFrame_Name(g_VMCurrentFrame));
        OS_Crash_Write(kOS_CrashStdout, "\n");
    }
    if (g_dumps.load()) CreateMiniDump(&info);
    // The fault is reported with the signal in place of the exception code; the process then ends.
    OS_Crash_Write(kOS_CrashStdout, "Exception happened code=");
    OS_Crash_WriteHex(kOS_CrashStdout, static_cast<uint32_t>(info.signal), 8);
    OS_Crash_Write(kOS_CrashStdout, " address=0x");
    OS_Crash_WriteHex(kOS_CrashStdout, reinterpret_cast<uintptr_t>(info.address), 16);
    OS_Crash_Write(kOS_CrashStdout, " (");
    OS_Crash_Write(kOS_CrashStdout, info.name);
    OS_Crash_Write(kOS_CrashStdout, ")\n");
    OS_Crash_Exit(1);
}

void OnFatalError(int type, const char* file, int line, const char* text) {
    OS_Output_Print("Error type %d at %s line %d in %s", type, file ? file : "", line, text ? text : "");
    OS_Output_Flush();  // _Exit runs no exit handler
    std::_Exit(1);
}
