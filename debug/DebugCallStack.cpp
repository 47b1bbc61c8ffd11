#include "debug/DebugCallStack.h"

#include "core/MemoryManager.h"
#include "script/CodeBlock.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/SourceLines.h"
#include "script/vm/VM.h"
#include "script/vm/VMOpcodes.h"

namespace {

struct Position {
    const char* name;
    int32_t line;  // -1 without line information
};

int32_t LineOf(const LineTableRecord* table, const char* source, uint32_t offset) {
    if (!table || !source || !*source) return -1;
    return CodeBlock_LineFromOffset(LineTable_FindEntry(table, offset), source, nullptr);
}

std::vector<Position> Positions(int32_t maximum) {
    std::vector<Position> out;
    for (VMFrame* f = g_VMCurrentFrame; f && int32_t(out.size()) < maximum; f = f->previous) {
        out.push_back({VMFrame_Name(f), LineOf(VMFrame_LineTable(f), VMFrame_Source(f), f->currentInstruction)});
        const VMCallRecord* r = f->callRecord;
        while (r && r->marker == VM_CALLRECORD_MARKER && VMCallRecord_OfScriptCall(r) &&
               int32_t(out.size()) < maximum) {
            out.push_back({VMCallRecord_Name(r), LineOf(VMCallRecord_LineTable(r), VMCallRecord_Source(r), r->callerPosition)});
            if (r->callerRecord < 0) break;
            r = VMCallRecord_Caller(r);
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> Debug_CallStackPositions(int32_t maximum) {
    std::vector<std::string> texts;
    for (const Position& p : Positions(maximum)) {
        std::string t = p.name ? p.name : "";
        if (p.line >= 0) t += ":" + std::to_string(p.line);
        texts.push_back(std::move(t));
    }
    return texts;
}

void Debug_GetCallStack(RValue* result, int32_t maximum) {
    if (maximum < 0) maximum = 100;
    std::vector<std::string> texts = Debug_CallStackPositions(maximum);
    std::vector<RealOrText> items;
    for (const std::string& t : texts) items.push_back({0.0, t.c_str()});
    items.push_back({0.0, nullptr});
    Array_CreateRealsV(result, static_cast<int32_t>(items.size()), items.data());
}

char* Script_GetCallStackText() {
    if (!g_VMCurrentFrame) return MemoryManager::StrDup("allocated_outside_vm:-1");
    std::string text;
    for (const Position& p : Positions(INT32_MAX))
        text += std::string(p.name ? p.name : "") + ":" + std::to_string(p.line) + "\n";
    return MemoryManager::StrDup(text.c_str());
}
