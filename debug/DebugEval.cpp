// The debugger's code: reading a compiled blob (its code with the variable, function and string fix-ups
// applied) and running it in the current frame, for breakpoint conditions and watches.
#include <cstring>
#include <string>
#include <vector>

#include "debug/DebugPacket.h"
#include "debug/DebugServerInternal.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptString.h"
#include "script/Variable.h"
#include "script/ZQBVLException.h"
#include "script/vm/VM.h"
#include "script/vm/VMHandlers.h"

namespace {

void StoreWord(std::vector<uint8_t>& code, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) code[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t LoadWord(const std::vector<uint8_t>& code, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(code[at + i]) << (8 * i);
    return v;
}
// True when a 32-bit word at `at` lies inside the code.
bool Fits(const std::vector<uint8_t>& code, int64_t at) { return at >= 0 && at + 4 <= int64_t(code.size()); }

// The debugger's code runs while the game waits on it, so a loop in it must not run for ever: its branches are
// counted through the pump hook (called every 4,096 branches), and past the budget every further branch raises
// a script exception. A try in the code may catch one, but the branch that loops back to it raises the next.
int32_t s_codePumps = 0;
constexpr int32_t kCodePumpBudget = 256;  // 256 x 4,096 branches, about a million

void CodeBudgetPump() {
    if (++s_codePumps < kCodePumpBudget) return;
    g_VMBranchCount = 0xfff;
    throw ZQBVLException(nullptr, nullptr, "debugger code ran too long", "debugger code ran too long", "watch", 0,
                         nullptr, 0);
}

}  // namespace

bool Debug_ReadCodeBlob(DebugPacketReader& r, bool watch, DebugCodeBlob* blob) {
    r.Text();  // the name is not used
    uint32_t length = r.U32();
    const uint8_t* bytes = length ? r.Bytes(length) : nullptr;
    if (r.Overrun()) return false;
    blob->code.assign(bytes, bytes + length);
    // Fix-ups outside the code are refused: the blob is then unusable, as one that names a missing variable.
    for (uint32_t groups = r.U32(); groups > 0 && !r.Overrun(); --groups) {
        std::string name = r.Text();
        for (uint32_t k = r.U32(); k > 0 && !r.Overrun(); --k) {
            int32_t mode = r.S32();
            int64_t at = int64_t(r.U32()) + 4;
            int32_t id = Variable_FindIdMode(name.c_str(), mode);
            if (id < 0 || !Fits(blob->code, at)) {
                blob->resolved = false;
                continue;
            }
            StoreWord(blob->code, size_t(at), (LoadWord(blob->code, size_t(at)) & 0xF8000000u) | (uint32_t(id) & 0x07FFFFFFu));
        }
    }
    for (uint32_t groups = r.U32(); groups > 0 && !r.Overrun(); --groups) {
        std::string name = r.Text();
        int32_t id = -1;
        Function_Find(name.c_str(), &id);
        for (uint32_t k = r.U32(); k > 0 && !r.Overrun(); --k) {
            int64_t at = int64_t(r.U32()) + (watch ? 0 : 4);
            if (!Fits(blob->code, at)) {
                blob->resolved = false;
                continue;
            }
            StoreWord(blob->code, size_t(at), uint32_t(id));
        }
    }
    for (uint32_t n = r.U32(); n > 0 && !r.Overrun(); --n) blob->strings.push_back(r.Text());
    for (uint32_t n = r.U32(); n > 0 && !r.Overrun(); --n) {
        int64_t at = int64_t(r.U32()) - 4;
        if (!Fits(blob->code, at)) {
            blob->resolved = false;
            continue;
        }
        StoreWord(blob->code, size_t(at), 0xC0070000u);
    }
    if (blob->code.size() < 4) blob->resolved = false;
    return !r.Overrun();
}

bool Debug_RunCodeBlob(const DebugCodeBlob& blob, RValue* out) {
    *out = RValue_Undefined();
    if (!blob.resolved) return false;
    // The code runs from its own copy; the record is released (and dropped from the predecoded cache) after it.
    const uint32_t length = uint32_t(blob.code.size()) & ~3u;
    std::vector<uint8_t> bytes(blob.code.begin(), blob.code.begin() + length);
    CodeBlock* code = new CodeBlock();
    code->name = "watch";
    code->SetBytecode(new BytecodeRecord(length, 0, 0, bytes.data()));
    std::vector<const char*> strings;
    for (const std::string& s : blob.strings) strings.push_back(s.c_str());
    const char* const* savedStrings = g_VMEvalStrings;
    const uint32_t savedCount = g_VMEvalStringCount;
    g_VMEvalStrings = strings.data();
    g_VMEvalStringCount = uint32_t(strings.size());
    const int32_t savedStep = g_VMStep.kind;
    g_VMStep.kind = -1;
    const bool savedBadRefs = g_VMBadRefsIgnore;
    g_VMBadRefsIgnore = true;
    // Breakpoints are out of the code while the debugger's code runs, so that it never stops in itself; they go
    // back only when they were in it. Inside the pause loop of a breakpoint they are out, and the covered word
    // is read from the code once the game goes on.
    const bool breakpointsWereIn = g_VMBreakpointsInCode;
    Debug_RemoveBreakpoints();
    const VMPumpHook savedPump = g_VMPumpHook;
    const uint32_t savedBranches = g_VMBranchCount;
    // The debugger is not served from inside its own code: a request being served would be read again under it
    // (the half-second service of a long watch, or a break instruction of the blob's own), and the service puts
    // the breakpoints back into the code.
    const VMDebugHooks savedDebug = g_VMDebug;
    g_VMDebug.tick = nullptr;
    g_VMDebug.pauseLoop = nullptr;
    s_codePumps = 0;
    g_VMBranchCount = 0;
    g_VMPumpHook = CodeBudgetPump;
    bool failed = false;
    {
        ErrorSuppressScope silenced;
        VMFrame* top = g_VMCurrentFrame;
        try {
            if (top)
                VM_Execute(code, top->self, top->other, out, top->locals, VMFrame_ArgCount(top), VMFrame_Args(top));
            else
                VM_Execute(code, reinterpret_cast<CInstance*>(g_GlobalObject),
                           reinterpret_cast<CInstance*>(g_GlobalObject), out, nullptr, 0, nullptr);
        } catch (...) {
            failed = true;
        }
        g_VMCurrentFrame = top;
        failed = failed || silenced.Raised();
    }
    g_VMPumpHook = savedPump;
    g_VMBranchCount = savedBranches;
    g_VMDebug = savedDebug;
    // As they were, whatever the code did (a break instruction puts them back).
    if (breakpointsWereIn) Debug_InsertBreakpoints();
    else Debug_RemoveBreakpoints();
    g_VMBadRefsIgnore = savedBadRefs;
    g_VMStep.kind = savedStep;
    g_VMEvalStrings = savedStrings;
    g_VMEvalStringCount = savedCount;
    delete code;  // deletes the record; the bytes are this function's
    if (failed) {
        RValue_Free(out);
        *out = RValue_Undefined();
    }
    return !failed;
}

namespace {

// The breakpoint condition hook of the interpreter.
bool EvaluateCondition(const uint8_t* condition, uint32_t length, RValue* result) {
    DebugPacketReader r(condition, length);
    DebugCodeBlob blob;
    if (!Debug_ReadCodeBlob(r, false, &blob)) return false;
    return Debug_RunCodeBlob(blob, result);
}

}  // namespace

VMEvaluateHook Debug_ConditionEvaluator() { return EvaluateCondition; }

void Debug_ReadWatches(DebugPacketReader& r, DebugReplyWriter& w) {
    uint32_t n = r.U32();
    size_t at = w.Placeholder();
    uint32_t written = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t id = r.U32();
        DebugCodeBlob blob;
        if (!Debug_ReadCodeBlob(r, true, &blob)) break;
        RValue value = RValue_Undefined();
        w.U32(id);
        if (Debug_RunCodeBlob(blob, &value)) {
            Debug_WriteValue(w, &value);
        } else {
            ScriptString* text = ScriptString_CreateUnowned("Unable to evaluate");
            RValue t;
            t.str = text;
            t.flags = 0;
            t.kind = RVK_String;
            Debug_WriteValue(w, &t);
            ScriptString_Release(text);
        }
        RValue_Free(&value);
        ++written;
    }
    w.Patch(at, written);
}
