#pragma once
// The native exception that carries a script-level error or a thrown value, and the state of a throw in flight.
#include <cstdint>

#include "script/RValue.h"

class CInstance;

// Holds one value (the exception struct, or any thrown value). Every copy holds its own reference.
class ZQBVLException {
public:
    // Builds the "ZQBVLException" struct {message, longMessage, script, line, stacktrace}; takes over (frees) the
    // call-stack texts, which come from MemoryManager::StrDup and an array from MemoryManager::Alloc.
    ZQBVLException(CInstance* self, CInstance* other, const char* message, const char* longMessage,
                   const char* script, int32_t line, char** callStack, int32_t callStackCount);
    // Wraps a value with a reference taken.
    explicit ZQBVLException(const RValue& value);
    ZQBVLException(const ZQBVLException& other);
    ZQBVLException(ZQBVLException&& other) noexcept;
    ZQBVLException& operator=(const ZQBVLException& other);
    ZQBVLException& operator=(ZQBVLException&& other) noexcept;
    ~ZQBVLException();

    // Copies the value into out (which holds nothing yet) with a reference taken.
    void Copy(RValue* out) const;
    const RValue& Value() const { return m_value; }

private:
    RValue m_value;
};

// The value being thrown and its flag.
extern RValue g_PendingException;
extern bool g_ExceptionPending;

// One try statement in progress, kept on the current call record (48 bytes, from the memory manager).
// Stack positions are distances from the top of the value-stack block, so that they survive the stack moving
// to a larger block.
struct TryRecord {
    TryRecord* previous;        // the enclosing try of the same call record
    CInstance* self;            // self and other at the time of the try
    CInstance* other;
    uint32_t stackOffset;       // top of the value stack before "@@try_hook@@"'s two arguments were pushed
    int32_t catchPosition;      // byte offset of the catch block, -1 when none
    int32_t finallyPosition;    // byte offset of the finally block, -1 when none
    uint32_t argCount;          // the frame's argument count at the time of the try
    uint32_t argOffset;         // the frame's argument array
    uint32_t containerDepth;    // the collector's container-stack depth less one
};
static_assert(sizeof(TryRecord) == 48, "a try record takes 48 bytes");

// Where Exception_Dispatch tells the interpreter to resume (consumed by the interpreter loops).
struct VMFrame;
struct ExceptionResumeState {
    bool resume;
    bool atFinally;             // the resume enters a finally block: the exception stays pending
    VMFrame* catchingFrame;
    uint32_t stackOffset;       // resume position: distance from the top of the frame's stack block
    uint32_t argCount;          // argument count to restore
    uint32_t argOffset;         // argument array to restore: distance from the top of the stack block
    uint32_t containerDepth;    // collector container-stack depth to restore
    // The innermost script level of the catching frame at the throw: its values are released when the loop
    // resumes, which knows its stack pointer (see VM_NoteThrowingLevel).
    VMFrame* throwingFrame;     // null when none is noted
    const uint8_t* throwingCode;
    uint32_t throwingLength;
    uint32_t throwingStart;     // where the level's code starts
    uint32_t throwingAt;        // the instruction that threw
    uint32_t throwingBase;      // the level's call record: distance from the top of the stack block
    bool throwingLeft;          // the level was left (the catch is in a calling script)
};
extern ExceptionResumeState g_ExceptionResume;

// Whether a try record or one of the records it encloses in the same call can still take an exception (a catch
// or finally position not yet entered).
bool TryRecord_ChainHasHandler(const TryRecord* t);

// Forgets an exception left pending by a finally block that never reached "@@finish_finally@@" (it returned
// early); called when the outermost script run ends.
void Exception_ForgetPending();

// Holder of exception_unhandled_handler's function (undefined by default).
extern RValue g_UnhandledExceptionHandler;

// Ends the process: runs exception_unhandled_handler's function (its result is the exit code), or prints and shows
// the report framed in rows of '#' and exits with code 1. (Also declared in script/Error.h.)
[[noreturn]] void Exception_ReportUnhandled(const RValue& exception);

// Runs fn and reports a script exception that escapes it through Exception_ReportUnhandled (which ends the game
// and the process) instead of letting it reach std::terminate: the one catcher of every path that runs game code
// outside the interpreter's own calls (event dispatch, room start and end, timelines, time sources, asynchronous
// events, dispose hooks, start-up and shut-down). Returns fn's result.
template <typename F>
auto Exception_Guard(F&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const ZQBVLException& e) {
        Exception_ReportUnhandled(e.Value());
    }
}
