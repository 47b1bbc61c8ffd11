#include "game/RValueBuffer.h"

#include "io/Buffer.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"

namespace {

// Nesting deeper than this is taken as malformed input rather than risking the stack.
constexpr int kMaxDepth = 64;

bool WriteValue(const RValue* v, Buffer* b, int depth) {
    if (depth > kMaxDepth) return false;
    const RValue kind = RValue_Int64(v->kind);
    if (b->Write(kBufferData_U32, &kind) != BufferStatus::Done) return false;
    if (v->kind >= 16) return true;
    switch (v->kind) {
        case RVK_Number:
        case RVK_Bool: {
            const RValue d = RValue_Real(v->real);
            return b->Write(kBufferData_F64, &d) == BufferStatus::Done;
        }
        case RVK_String: return b->Write(kBufferData_String, v) == BufferStatus::Done;
        case RVK_Array: {
            const ScriptArray* a = v->arr;
            const int32_t n = a ? a->length : 0;
            const RValue len = RValue_Int32(n);
            if (b->Write(kBufferData_S32, &len) != BufferStatus::Done) return false;
            for (int32_t i = 0; i < n; ++i)
                if (!WriteValue(&a->items[i], b, depth + 1)) return false;
            return true;
        }
        case RVK_Ptr:
        case RVK_Int64:
        case RVK_Ref: {
            const RValue u = RValue_Int64(v->i64);
            return b->Write(kBufferData_U64, &u) == BufferStatus::Done;
        }
        case RVK_Int32: return b->Write(kBufferData_S32, v) == BufferStatus::Done;
        default: return true;
    }
}

// The bytes between the position and the end of the data.
int64_t Remaining(const Buffer* b) {
    const int64_t end = b->usedSize > 0 ? b->usedSize : b->size;
    return end > b->position ? end - b->position : 0;
}

// reserve: the bytes that the elements still to come of the arrays around this value take at least.
bool ReadValue(RValue* v, Buffer* b, int depth, int64_t reserve) {
    RValue_Clear(v);
    if (depth > kMaxDepth) return false;
    RValue word = RValue_Undefined();
    if (b->Read(kBufferData_U32, &word) != BufferStatus::Done) return false;
    const uint32_t kind = static_cast<uint32_t>(word.i64);
    RValue payload = RValue_Undefined();
    switch (kind) {
        case RVK_Number:
        case RVK_Bool:
            if (b->Read(kBufferData_F64, &payload) != BufferStatus::Done) return false;
            *v = kind == RVK_Bool ? RValue_Bool(payload.real != 0) : RValue_Real(payload.real);
            v->real = payload.real;
            return true;
        case RVK_String:
            // A string that runs to the end without its NUL is a record cut short.
            return b->Read(kBufferData_String, v) == BufferStatus::Done && b->position <= b->size;
        case RVK_Array: {
            if (b->Read(kBufferData_S32, &payload) != BufferStatus::Done || payload.i32 < 0) return false;
            const int32_t n = payload.i32;
            // Each element takes at least its kind word, and so does each element still to come of the arrays
            // around this one: a length beyond what the remaining bytes leave is malformed. Counting those too
            // keeps nested arrays from each claiming the whole rest of the data.
            if (static_cast<int64_t>(n) * 4 > Remaining(b) - reserve) return false;
            ScriptArray* a = ScriptArray_CreateLength(n);
            RValue_SetArray(v, a);
            for (int32_t i = 0; i < n; ++i)
                if (!ReadValue(&a->items[i], b, depth + 1, reserve + static_cast<int64_t>(n - 1 - i) * 4)) {
                    RValue_Clear(v);
                    return false;
                }
            return true;
        }
        case RVK_Ptr:
        case RVK_Int64:
        case RVK_Ref:
            if (b->Read(kBufferData_U64, &payload) != BufferStatus::Done) return false;
            v->i64 = payload.i64;
            v->flags = 0;
            // An address from a file points at nothing of this run: it comes back as its bits, never as a pointer.
            v->kind = kind == RVK_Ptr ? RVK_Int64 : kind;
            return true;
        case RVK_Int32:
            if (b->Read(kBufferData_S32, &payload) != BufferStatus::Done) return false;
            *v = RValue_Int32(payload.i32);
            return true;
        case RVK_Undefined:
        case RVK_Null: v->kind = kind; return true;
        default:
            // The remaining kinds carry no payload and cannot be rebuilt without one: they read as undefined.
            return true;
    }
}

}  // namespace

bool RValue_WriteToBuffer(const RValue* value, Buffer* buffer) { return WriteValue(value, buffer, 0); }

bool RValue_ReadFromBuffer(RValue* value, Buffer* buffer) { return ReadValue(value, buffer, 0, 0); }
