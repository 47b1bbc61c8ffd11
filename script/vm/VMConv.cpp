// The conversion instruction: the top value from type 1 to type 2.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "script/Error.h"
#include "script/ScriptString.h"
#include "script/TextParse.h"
#include "script/vm/VMHandlers.h"

namespace {

enum Src { S_D, S_F, S_I, S_L, S_B, S_S, S_W, S_BAD };

ScriptString* Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
ScriptString* Format(const char* fmt, ...)
{
    char buf[64];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) n = 0;
    if (n >= (int)sizeof buf) n = sizeof buf - 1;
    return ScriptString_Create(buf, (uint32_t)n);
}

} // namespace

VM_HANDLER(DoConv)
{
    (void)operand;
    uint32_t t1 = VMWord_Type1(word), t2 = VMWord_Type2(word);
    if (t1 > 6 || t2 > 6) {
        VM_Error(frame, "DoConv :: Execution Error");
        return sp;
    }
    Src src = S_BAD;
    double d = 0;
    int64_t l = 0;
    ScriptString* s = nullptr;
    uint64_t w = 0;
    uint32_t size = g_VMSlotSize[t1];
    switch (t1) {
    case VT_DOUBLE: src = S_D; d = VM_Read<double>(sp); break;
    case VT_FLOAT: src = S_F; d = VM_Read<float>(sp); break;
    case VT_INT32: src = S_I; l = VM_Read<int32_t>(sp); break;
    case VT_INT64: src = S_L; l = VM_Read<int64_t>(sp); break;
    case VT_BOOL: src = S_B; l = VM_Read<int32_t>(sp) != 0; break;
    case VT_STRING: src = S_S; s = VM_Read<ScriptString*>(sp); break;
    case VT_VAR: {
        const RValue* v = VM_Slot(sp);
        uint32_t kind = v->kind;
        if (kind > kRValueKindMask) {
            VM_Error(frame, "DoConv :1: Malformed variable");
            return sp;
        }
        switch (kind) {
        case RVK_Unset: VM_Error(frame, "DoConv :1: Could not find variable"); return sp;
        case RVK_Number: case RVK_Bool: src = S_D; d = v->real; break;
        case RVK_String: src = S_S; s = v->str; break;
        case RVK_Int32: case RVK_Ref: src = S_I; l = (int32_t)(uint32_t)v->bits; break;
        case RVK_Int64: src = S_L; l = v->i64; break;
        case RVK_Ptr: case RVK_Struct: src = S_W; w = v->bits; break;
        case RVK_Undefined: case RVK_Null:
            if (t2 != VT_BOOL) {
                VM_Error(frame, "DoConv :1: illegal undefined/null use");
                return sp;
            }
            src = S_B;
            l = (uint32_t)v->bits != 0;
            break;
        case RVK_Array: VM_Error(frame, "DoConv :1: illegal array use"); return sp;
        default: VM_Error(frame, "DoConv :1: Malformed variable"); return sp;
        }
        break;
    }
    default: break;
    }
    // A string source is read as the destination needs it, then released.
    if (src == S_S && t2 != VT_STRING && t2 != VT_VAR) {
        // The text is copied and the source released first, so a failed parse raises holding no reference.
        std::string copy = ScriptString_Text(s);
        const char* text = copy.c_str();
        if (s) ScriptString_Release(s);
        s = nullptr;
        if (t2 == VT_DOUBLE || t2 == VT_FLOAT) {
            if (!Text_ParseNumber(text, &d)) Error_Raise("unable to convert string \"%s\" to float", text);
            src = S_D;
            if (t2 == VT_FLOAT) d = (float)d;
        } else if (t2 == VT_INT32 || t2 == VT_INT64) {
            if (!Text_ParseInt64(text, &l)) Error_Raise("unable to convert string \"%s\" to int64", text);
            src = S_L;
        } else if (t2 == VT_BOOL) {
            bool failed;
            l = Text_ToBoolChecked(text, true, &failed) ? 1 : 0;
            src = S_B;
        }
    }
    uint8_t* out = sp + size - g_VMSlotSize[t2];
    switch (t2) {
    case VT_DOUBLE: {
        double r;
        switch (src) {
        case S_D: r = d; break;
        case S_F: r = (double)Double_Trunc32(d); break;
        case S_I: case S_L: case S_B: r = (double)l; break;
        case S_W: r = (double)w; break;
        default: VM_Error(frame, "DoConv :: Execution Error"); return out;
        }
        VM_Write<double>(out, r);
        return out;
    }
    case VT_FLOAT: {
        float r;
        switch (src) {
        case S_D: case S_F: r = (float)d; break;
        case S_I: case S_L: case S_B: r = (float)l; break;
        case S_W: r = (float)w; break;
        default: VM_Error(frame, "DoConv :: Execution Error"); return out;
        }
        VM_Write<float>(out, r);
        return out;
    }
    case VT_INT32: {
        int32_t r;
        switch (src) {
        case S_D: case S_F: r = Double_Trunc32(d); break;
        case S_I: case S_L: case S_B: r = (int32_t)(uint32_t)(uint64_t)l; break;
        case S_W: r = (int32_t)(uint32_t)w; break;
        default: VM_Error(frame, "DoConv :: Execution Error"); return out;
        }
        VM_Write<int32_t>(out, r);
        return out;
    }
    case VT_INT64: {
        int64_t r;
        switch (src) {
        case S_D: case S_F: r = Double_Trunc64(d); break;
        case S_I: case S_L: case S_B: r = l; break;
        default: VM_Error(frame, "DoConv :: Execution Error"); return out;
        }
        VM_Write<int64_t>(out, r);
        return out;
    }
    case VT_BOOL: {
        int32_t r;
        switch (src) {
        case S_D: case S_F: r = d > 0.5; break;
        case S_I: case S_L: r = l > 0; break;
        case S_B: r = l != 0; break;
        case S_W: r = w != 0; break;
        default: VM_Error(frame, "DoConv :: Execution Error"); return out;
        }
        VM_Write<int32_t>(out, r);
        return out;
    }
    case VT_VAR: {
        RValue* v = VM_Slot(out);
        switch (src) {
        case S_D: case S_F: v->real = d; v->kind = RVK_Number; break;
        case S_I: v->real = (double)l; v->kind = RVK_Number; break;
        case S_L: v->i64 = l; v->kind = RVK_Int64; break;
        case S_B: v->real = l ? 1.0 : 0.0; v->kind = RVK_Bool; break;
        case S_S: v->str = s; v->kind = RVK_String; break;
        case S_W: v->bits = w; v->kind = RVK_Int64; break;
        default: VM_Error(frame, "DoConv :: Execution Error"); return out;
        }
        return out;
    }
    case VT_STRING: {
        ScriptString* r;
        switch (src) {
        case S_D: case S_F: r = Format("%g", d); break;
        case S_I: r = Format("%d", (int32_t)l); break;
        case S_L: r = Format("%lld", (long long)l); break;
        case S_B: r = ScriptString_Create(l ? "true" : "false", l ? 4 : 5); break;
        case S_S: r = s; break;
        case S_W: r = Format("%lld", (long long)w); break;
        default: VM_Error(frame, "DoConv :: Execution Error"); return out;
        }
        VM_Write<ScriptString*>(out, r);
        return out;
    }
    default:
        VM_Error(frame, "DoConv :: Execution Error");
        return out;
    }
}

VM_HANDLER(DoConvIntToVar)
{
    (void)word, (void)operand, (void)frame;
    int32_t v = VM_Read<int32_t>(sp);
    sp -= 12;
    VM_Write<double>(sp, (double)v);
    VM_Write<uint32_t>(sp + 12, RVK_Number);
    return sp;
}
