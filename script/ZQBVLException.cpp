#include "script/ZQBVLException.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "os/kernel32/OS_Process.h"
#include "script/ConversionScope.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/NumberFormat.h"
#include "script/ObjectModel.h"
#include "script/ObjectModelServices.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/Variable.h"
#include "script/VariableAccess.h"
#include "script/vm/VM.h"
#include "script/vm/VMCall.h"
#include "script/vm/VMFrame.h"

RValue g_PendingException = RValue_Undefined();
bool g_ExceptionPending = false;
ExceptionResumeState g_ExceptionResume = {};
RValue g_UnhandledExceptionHandler = RValue_Undefined();

namespace {

bool IsExceptionStruct(const RValue& v) {
    return RValue_GetKind(&v) == RVK_Struct && v.obj && v.obj->className &&
           strcmp(v.obj->className, "ZQBVLException") == 0;
}

}  // namespace

ZQBVLException::ZQBVLException(CInstance* /*self*/, CInstance* /*other*/, const char* message,
                               const char* longMessage, const char* script, int32_t line, char** callStack,
                               int32_t callStackCount) {
    ScriptObject* root = Object_CreatePrototype();
    ScriptObject* prototype = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Prototype);
    prototype->className = "[[ZQBVLException]]";
    prototype->prototype = nullptr;
    prototype->flags |= kObjectFlag_Extensible;
    // The prototype ends the chain, so it carries the root prototype's "toString" (the struct text form) itself:
    // a caught error prints and converts to text like any struct (string(e), e.toString()).
    const int32_t toStringId = Variable_GetId("toString");
    RValue* toString = toStringId >= 0 ? root->FindProperty("toString") : nullptr;
    if (toString && RValue_GetKind(toString) == RVK_Struct && toString->obj)
        prototype->SetObjectById(toStringId, toString->obj, kRValueFlagsReadOnlyName);

    ScriptObject* s = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct);
    s->className = "ZQBVLException";
    s->flags |= kObjectFlag_Extensible;
    s->prototype = prototype;
    GC_WriteBarrier(s, prototype);
    s->SetString("message", message ? message : "");
    s->SetString("longMessage", longMessage ? longMessage : "");
    s->SetString("script", script ? script : "");
    s->SetReal("line", (double)line);
    ScriptArray* stack = ScriptArray_CreateLength(callStackCount > 0 ? callStackCount : 0);
    // The array may hold fewer items than asked for (a length cap refuses the growth): only those are filled.
    for (int32_t i = 0; i < callStackCount && i < stack->length; ++i)
        RValue_SetString(&stack->items[i], callStack[i]);
    RValue stackValue = RValue_Undefined();
    RValue_SetArray(&stackValue, stack);
    s->SetValue("stacktrace", &stackValue, kRValueFlagsDefault);
    RValue_Free(&stackValue);
    for (int32_t i = 0; i < callStackCount; ++i) MemoryManager::Free(callStack[i]);
    MemoryManager::Free(callStack);

    m_value = RValue_Undefined();
    RValue_SetObject(&m_value, s);
}

ZQBVLException::ZQBVLException(const RValue& value) { RValue_Copy(&m_value, &value); }

ZQBVLException::ZQBVLException(const ZQBVLException& other) { RValue_Copy(&m_value, &other.m_value); }

ZQBVLException::ZQBVLException(ZQBVLException&& other) noexcept : m_value(other.m_value) {
    other.m_value = RValue_Undefined();
}

ZQBVLException& ZQBVLException::operator=(const ZQBVLException& other) {
    RValue_Assign(&m_value, &other.m_value);
    return *this;
}

ZQBVLException& ZQBVLException::operator=(ZQBVLException&& other) noexcept {
    if (this != &other) {
        RValue_Free(&m_value);
        m_value = other.m_value;
        other.m_value = RValue_Undefined();
    }
    return *this;
}

ZQBVLException::~ZQBVLException() { RValue_Free(&m_value); }

void ZQBVLException::Copy(RValue* out) const { RValue_Copy(out, &m_value); }

namespace {

// The end of the game goes to the layer above; without one (the runtime alone) it ends here.
[[noreturn]] void EndUncaught(const char* report, int32_t exitCode) {
    if (g_ErrorHooks.uncaught) g_ErrorHooks.uncaught(report, exitCode);
    if (report) Error_Show(report, true);
    if (g_ErrorHooks.processEnding) g_ErrorHooks.processEnding();
    fflush(nullptr);
    OS_Process_Exit(exitCode);
}

// Runs exception_unhandled_handler's function with the exception; false when it raised in turn (the original
// exception is then reported as though there were no handler).
bool RunUnhandledHandler(const RValue& value, int32_t* exitCode) {
    RValue result = RValue_Real(1);
    RValue argument;
    RValue_Copy(&argument, &value);
    RValue* args[1] = {&argument};
    CInstance* global = (CInstance*)g_GlobalObject;
    RValue handler;
    RValue_Copy(&handler, &g_UnhandledExceptionHandler);
    try {
        Method_CallValue(global, global, &result, 1, &handler, args);
    } catch (const ZQBVLException&) {
        return false;
    }
    g_ErrorSuppress = true;
    *exitCode = RValue_ToInt32(&result);
    return true;
}

}  // namespace

namespace {

[[noreturn]] void ReportUnhandled(const RValue& exception, int depth);

}  // namespace

void Exception_ReportUnhandled(const RValue& exception) {
    // Game code run by the handler or by the report may fail in turn and come back here: the handler runs once.
    static int depth = 0;
    struct Depth {
        Depth() { ++depth; }
        ~Depth() { --depth; }  // the end hook may leave by an exception (a harness that runs many games)
    } level;
    try {
        ReportUnhandled(exception, depth);
    } catch (const ZQBVLException&) {
    } catch (const std::bad_alloc&) {
    }
    // The report could not be made (memory ran out while making it): the game ends with a fixed text.
    Console_Flush();
    fputs("ERROR!!! :: an uncaught error ended the game; its report could not be made\n", stdout);
    fflush(nullptr);
    OS_Process_Exit(1);
}

namespace {

void ReportUnhandled(const RValue& exception, int depth) {
    RValue value;
    RValue_Copy(&value, &exception);
    int32_t exitCode = 1;
    if (depth == 1 && JS_IsCallable(&g_UnhandledExceptionHandler) && RunUnhandledHandler(value, &exitCode))
        EndUncaught(nullptr, exitCode);

    BufferedOutput report;
    if (IsExceptionStruct(value)) {
        const std::string row(92, '#');
        report.Output("%s\n", row.c_str());
        RValue* longMessage = value.obj->FindProperty("longMessage");
        report.Output("%s", longMessage && RValue_GetKind(longMessage) == RVK_String
                                ? ScriptString_Text(longMessage->str)
                                : "");
        report.Output("%s\n", row.c_str());
        RValue* stack = value.obj->FindProperty("stacktrace");
        if (stack && RValue_GetKind(stack) == RVK_Array && stack->arr)
            for (int32_t i = 0; i < stack->arr->length; ++i)
                report.Output("%s\n", Value_GetStringOrEmpty(&stack->arr->items[i]));
    } else {
        // A value's own toString may fail or throw: its report is then empty.
        RValue text = RValue_Unset();
        {
            ErrorSuppressScope quiet;
            try {
                JS_ToString(&text, &value);
            } catch (const ZQBVLException&) {
            }
        }
        report.Output("%s\n", RValue_GetKind(&text) == RVK_String ? ScriptString_Text(text.str) : "");
        RValue_Free(&text);
    }
    EndUncaught(report.GetText(), 1);
}

}  // namespace

namespace {

VMCallRecord* CallerRecord(const VMFrame* frame, const VMCallRecord* record) {
    if (record->callerRecord < 0) return nullptr;
    (void)frame;
    return VMCallRecord_Caller(record);
}

bool HasHandler(const TryRecord* t) { return t->catchPosition != -1 || t->finallyPosition != -1; }

// Drops the spent try records at the top of a call record (both blocks entered): the exception passes them to
// the try around them, whose code never returns into theirs.
TryRecord* DropSpentTries(VMFrame* f, VMCallRecord* r) {
    TryRecord* t = r->tryRecord;
    while (t && !HasHandler(t)) {
        f->self = t->self;
        f->other = t->other;
        r->tryRecord = t->previous;
        MemoryManager::Free(t);
        t = r->tryRecord;
    }
    return t;
}

}  // namespace

bool TryRecord_ChainHasHandler(const TryRecord* t) {
    for (; t; t = t->previous)
        if (HasHandler(t)) return true;
    return false;
}

void Exception_ForgetPending() {
    if (!g_ExceptionPending) return;
    g_ExceptionPending = false;
    RValue_Free(&g_PendingException);
    g_PendingException = RValue_Undefined();
}

bool Exception_HasActiveHandler() {
    for (VMFrame* f = g_VMCurrentFrame; f; f = f->previous) {
        for (VMCallRecord* r = f->callRecord; r; r = CallerRecord(f, r)) {
            if (!r->tryRecord) continue;
            if (TryRecord_ChainHasHandler(r->tryRecord)) return true;
            break;
        }
    }
    return false;
}

void Exception_Dispatch() {
    VMFrame* current = g_VMCurrentFrame;
    VMFrame saved = {};
    if (current) saved = *current;
    for (VMFrame* f = current; f; f = f->previous) {
        g_ExceptionResume.resume = true;
        // The level that threw releases what it holds when the loop resumes; the calling levels that end, and
        // the catching one above its try, release theirs as they are left.
        VM_NoteThrowingLevel(f);
        VMCallRecord* innermost = f->callRecord;
        // A try of a calling script in this frame catches: the script calls inside it end first.
        VM_UnwindToHandler(f);
        VMCallRecord* top = f->callRecord;
        const bool left = top != innermost;
        TryRecord* t = top ? DropSpentTries(f, top) : nullptr;
        g_ExceptionResume.throwingFrame = nullptr;
        if (!t) continue;
        int32_t position = t->catchPosition != -1 ? t->catchPosition : t->finallyPosition;
        if (position == -1) continue;
        // The catch position comes from a value of the code: the code there must read the stack as the resume
        // leaves it, else the try is no handler (now and for the handler test of later exceptions).
        BytecodeRecord* bc = f->facts ? VMFrame_Bytecode(f) : nullptr;
        if (bc && position >= 0 && !VM_CheckCatch(bc, (uint32_t)position)) {
            t->catchPosition = t->finallyPosition = -1;
            // The frame ends with the calls it left gone: its instruction is no longer the one its loop ran.
            if (left) f->currentInstruction = VMFrame_Length(f);
            continue;
        }
        g_ExceptionResume.throwingFrame = f;
        g_ExceptionResume.throwingLeft = left;
        // Each block of a try is entered once: an exception raised while the catch block runs goes to the finally
        // block, then outward, instead of entering the same block again (which would never end for a block that
        // fails before it unhooks the try).
        g_ExceptionResume.atFinally = t->catchPosition == -1;
        if (t->catchPosition != -1)
            t->catchPosition = -1;
        else
            t->finallyPosition = -1;
        f->position = (uint32_t)position;
        // The position comes from the game's code: only one inside it indexes the offset map.
        if (f->facts && VMFrame_OffsetMap(f) && position >= 0 && (uint32_t)position < VMFrame_Length(f)) {
            // A position inside an instruction has no handler: the resume then ends the activation.
            int32_t index = VMFrame_OffsetMap(f)[position / 4];
            f->handlerIndex = index < 0 ? 0 : (uint32_t)index;
        }
        g_ExceptionResume.catchingFrame = f;
        g_ExceptionResume.stackOffset = t->stackOffset;
        g_ExceptionResume.argCount = t->argCount;
        g_ExceptionResume.argOffset = t->argOffset;
        g_ExceptionResume.containerDepth = t->containerDepth;
        return;
    }
    if (current) *current = saved;
    g_ExceptionResume.resume = false;
    if (IsExceptionStruct(g_PendingException)) throw ZQBVLException(g_PendingException);

    // The text form of a struct may run its own toString: that is ordinary code, for which the throw in flight is
    // no pending exception (else every struct's conversion stops at once and gives no text), and whose own throws
    // and catches replace the pending value. The value converted is a copy; the throw is pending again after.
    HeldValue thrown(&g_PendingException);
    RValue text = RValue_Unset();
    {
        struct PendingScope {
            const HeldValue& value;
            ~PendingScope() {
                RValue_Assign(&g_PendingException, &value.v);
                g_ExceptionPending = true;
            }
        } pending{thrown};
        g_ExceptionPending = false;
        JS_ToString(&text, &thrown.v);
    }
    std::string message;
    if (RValue_GetKind(&text) == RVK_String) {
        message = ScriptString_Text(text.str);
    } else {
        // An error object of the runtime (a ReferenceError) has no prototype and so no text form: its message
        // stands for it, so that the error ends the game as any other unhandled one instead of being dropped.
        RValue* m = RValue_GetKind(&thrown.v) == RVK_Struct && thrown.v.obj ? thrown.v.obj->FindProperty("message")
                                                                            : nullptr;
        if (!m || RValue_GetKind(m) != RVK_String) {
            RValue_Free(&text);
            return;
        }
        message = ScriptString_Text(m->str);
    }
    RValue_Free(&text);
    RValue* callstack = nullptr;
    if (RValue_GetKind(&thrown.v) == RVK_Struct && thrown.v.obj) callstack = thrown.v.obj->FindProperty("callstack");
    if (callstack && !RValue_IsUnset(callstack))
        Error_Raise("Unable to find a handler for exception %s\n%s\n", message.c_str(),
                    RValue_ToTextString(callstack).c_str());
    else
        Error_Raise("Unable to find a handler for exception %s\n", message.c_str());
}

void Exception_ThrowValue(RValue* value) {
    // The failure flags of the interpreter's array and variable access belong to the access that threw.
    ScriptArray_IndexError.flag = false;
    g_InstanceNotFound = false;
    RValue_Assign(&g_PendingException, value);
    g_ExceptionPending = true;
    Exception_Dispatch();
}

void F_TryHook(RValue& /*result*/, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    VMFrame* f = g_VMCurrentFrame;
    if (!f || !f->callRecord || argc < 2) return;
    TryRecord* t = (TryRecord*)MemoryManager::AllocChecked(sizeof(TryRecord), __FILE__, __LINE__, true);
    if (!t) return;
    t->previous = f->callRecord->tryRecord;
    t->self = self;
    t->other = other;
    t->stackOffset = VMFrame_Distance(f, args) - 32;
    t->catchPosition = Arg_GetInt32(args, 0);
    t->finallyPosition = Arg_GetInt32(args, 1);
    t->argCount = (uint32_t)VMFrame_ArgCount(f);
    t->argOffset = VMFrame_Distance(f, VMFrame_Args(f));
    t->containerDepth = (uint32_t)(g_GCContainerDepth - 1);
    f->callRecord->tryRecord = t;
}

void F_TryUnhook(RValue& /*result*/, CInstance* /*self*/, CInstance* /*other*/, int32_t /*argc*/, RValue* /*args*/) {
    VMFrame* f = g_VMCurrentFrame;
    if (!f || !f->callRecord || !f->callRecord->tryRecord) return;
    TryRecord* t = f->callRecord->tryRecord;
    f->self = t->self;
    f->other = t->other;
    f->callRecord->tryRecord = t->previous;
    MemoryManager::Free(t);
}

void F_FinishCatch(RValue& /*result*/, CInstance* /*self*/, CInstance* /*other*/, int32_t /*argc*/,
                   RValue* /*args*/) {
    g_ExceptionPending = false;
    RValue_Free(&g_PendingException);
    g_PendingException = RValue_Undefined();
    g_ExceptionResume.catchingFrame = nullptr;
}

// A finally block entered by an exception ends: the exception, still pending, goes on to the next handler out.
void F_FinishFinally(RValue& /*result*/, CInstance* /*self*/, CInstance* /*other*/, int32_t /*argc*/,
                     RValue* /*args*/) {
    if (g_ExceptionPending) Exception_Dispatch();
}

void F_Throw(RValue& /*result*/, CInstance* /*self*/, CInstance* /*other*/, int32_t argc, RValue* args) {
    RValue undefined = RValue_Undefined();
    RValue_Assign(&g_PendingException, argc > 0 ? &args[0] : &undefined);
    g_ExceptionPending = true;
    Exception_Dispatch();
}

void F_ExceptionUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    RValue undefined = RValue_Undefined();
    RValue* handler = argc > 0 ? &args[0] : &undefined;
    RValue chosen;
    RValue_Copy(&chosen, handler);
    switch (RValue_GetKind(handler)) {
        case RVK_Number: case RVK_Int32: case RVK_Int64: case RVK_Bool: case RVK_Ref: {
            int64_t index = RValue_GetKind(handler) == RVK_Ref ? (int64_t)handler->i32 : RValue_ToInt64(handler);
            bool valid = (index >= 0 && index < BuiltinFunctionCount) ||
                         (index >= kFunctionIdScriptBase && index < INT32_MAX && Script_Exists((int32_t)index));
            if (!valid) {
                RValue_Free(&chosen);
                Error_Raise("attempting to call invalid function with script index %d", (int)index);
                return;
            }
            RValue number = RValue_Real((double)index);
            RValue* method = Arg_GetMethod(&number, 0, self, other);
            RValue_Free(&chosen);
            if (!method) return;
            RValue_Copy(&chosen, method);
            break;
        }
        case RVK_Undefined:
            break;
        default:
            if (!JS_IsCallable(handler)) {
                RValue_Free(&chosen);
                Error_Raise("argument needs to be callable");
                return;
            }
            break;
    }
    if (RValue_GetKind(&g_UnhandledExceptionHandler) == RVK_Struct && g_UnhandledExceptionHandler.obj)
        GCRoots_Remove(g_UnhandledExceptionHandler.obj);
    if (RValue_GetKind(&chosen) == RVK_Struct && chosen.obj) {
        GCRoots_Init();
        GCRoots_Add(chosen.obj);
    }
    RValue_Assign(&result, &g_UnhandledExceptionHandler);
    RValue_Assign(&g_UnhandledExceptionHandler, &chosen);
    RValue_Free(&chosen);
}

void Error_CreateObject(const char* className, RValue* result, RValue* args) {
    ScriptObject* error = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct);
    RValue_SetObject(result, error);
    Struct_Init(result);
    error->prototype = nullptr;
    if (!GC_OnMainThread())
        g_DebugConsole.Output("THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n",
                              "You are copying a struct/array to another struct/array or a data structure on a "
                              "thread");
    error->flags |= kObjectFlag_Extensible;
    error->className = "Error";
    std::string message = args ? RValue_ToTextString(&args[0]) : std::string();
    error->SetString("message", message.c_str());
    error->SetString("name", className ? className : "");
    ErrorTrace trace;
    Error_GetTrace(&trace);
    std::string callstack;
    for (const std::string& line : trace.callStack) callstack += line + "\n";
    error->SetString("callstack", callstack.c_str());

    ScriptObject* holder = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct);
    RValue holderValue = RValue_Undefined();
    RValue_SetObject(&holderValue, holder);
    Struct_Init(&holderValue);
    holder->SetObject("constructor", error, kRValueFlagsReadOnlyName);
    error->SetObjectById(0, holder, kRValueFlagsReadOnlyName);
}

void Error_ThrowReferenceError(const char* message) {
    RValue text = RValue_Undefined();
    RValue_SetString(&text, message);
    RValue error = RValue_Undefined();
    Error_CreateObject("ReferenceError", &error, &text);
    RValue_Free(&text);
    Exception_ThrowValue(&error);
    RValue_Free(&error);
}
