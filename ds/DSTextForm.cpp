#include "ds/DSTextForm.h"

#include <algorithm>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "script/GC.h"
#include "script/ScriptArray.h"
#include "script/ScriptString.h"

namespace {

void WriteDouble(ByteStream* s, double d) {
    int64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    s->WriteInt64(bits);
}

// The arrays being written, outermost first: at most kDSTextMaxDepth of them.
using OpenArrays = std::vector<const ScriptArray*>;

void WriteRecord(ByteStream* s, const RValue* v, OpenArrays* open) {
    const uint32_t kind = RValue_GetKind(v);
    s->WriteInt32(kind);
    switch (kind) {
    case RVK_Number:
    case RVK_Bool:
        WriteDouble(s, v->real);
        break;
    case RVK_String: {
        const char* text = v->str ? v->str->text : nullptr;
        const uint32_t length = text ? uint32_t(std::strlen(text)) : 0;
        s->WriteInt32(length);
        if (length > 0) s->WriteBytes(text, int32_t(length));
        break;
    }
    case RVK_Array: {
        // An array that holds itself (it is being written already) or lies deeper than the readers take is
        // written empty, so the text stays finite and readable: an array holding itself twice would otherwise
        // double the text at every level down to the depth limit.
        const ScriptArray* a = v->arr;
        const bool writable = a != nullptr && a->items != nullptr && int32_t(open->size()) + 1 < kDSTextMaxDepth &&
                              std::find(open->begin(), open->end(), a) == open->end();
        const int32_t n = writable ? a->length : 0;
        s->WriteInt32(uint32_t(n));
        if (n == 0) break;
        open->push_back(a);
        for (int32_t i = 0; i < n; ++i) WriteRecord(s, &a->items[i], open);
        open->pop_back();
        break;
    }
    case RVK_Ptr:
    case RVK_Int64:
    case RVK_Ref:
        s->WriteInt64(v->i64);
        break;
    case RVK_Undefined:
        break;
    case RVK_Int32:
        s->WriteInt32(uint32_t(v->i32));
        break;
    default:
        g_DebugConsole.Output("Attempting to WriteValue for unsupported type %d\n", int32_t(v->kind));
        break;
    }
}

int64_t BytesLeft(const ByteStream* s) {
    return (s->data != nullptr && s->position >= 0 && s->position < s->size) ? s->size - s->position : 0;
}

bool FitsIn(const ByteStream* s, uint64_t count, int64_t minimalRecord) {
    return count <= uint64_t(BytesLeft(s) / minimalRecord);
}

// A u32 byte count and that many bytes (what is left when the count runs past the end); the string holds the text
// up to its first zero byte. Count 0 gives the empty string.
void ReadStringRecord(RValue* out, ByteStream* s) {
    const uint32_t length = s->ReadInt32();
    const int64_t take = std::min<int64_t>(length, BytesLeft(s));
    const char* bytes = take > 0 ? reinterpret_cast<const char*>(s->data + s->position) : "";
    const size_t text = take > 0 ? strnlen(bytes, size_t(take)) : 0;
    out->str = ScriptString_Create(bytes, uint32_t(text));
    out->flags = 0;
    out->kind = RVK_String;
    s->position += take;
}

// pending: the records that enclosing arrays and the structure still expect after this one. Each record takes at
// least 4 bytes, so an array is made only when the bytes left can hold its elements and those records too: nested
// arrays that each claim the whole rest of the text allocate no more than that text can describe.
bool ReadElements(RValue* out, ByteStream* s, DSRecordMode mode, int32_t depth, uint32_t count, uint64_t pending) {
    if (!FitsIn(s, uint64_t(count) + pending, 4)) return false;
    ScriptArray* array = ScriptArray_CreateLength(int32_t(count));
    if (array == nullptr) return false;
    RValue_SetArray(out, array);
    // While the elements are read, the new array is the collector's current container.
    GCContainerScope container(array->owner);
    RValue element = RValue_Undefined();
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadValue(&element, s, mode, depth + 1, pending + (count - i - 1))) {
            RValue_Free(&element);
            return false;
        }
        RValue_Assign(&array->items[i], &element);
    }
    RValue_Free(&element);
    return true;
}

// R rows, each a u32 element count and its records: an array of R arrays.
bool ReadRows(RValue* out, ByteStream* s, DSRecordMode mode, int32_t depth, uint32_t rows, uint64_t pending) {
    if (!FitsIn(s, uint64_t(rows) + pending, 4)) return false;
    ScriptArray* outer = ScriptArray_CreateLength(int32_t(rows));
    if (outer == nullptr) return false;
    RValue_SetArray(out, outer);
    GCContainerScope container(outer->owner);
    RValue row = RValue_Undefined();
    for (uint32_t r = 0; r < rows; ++r) {
        if (!ReadElements(&row, s, mode, depth + 1, s->ReadInt32(), pending + (rows - r - 1))) {
            RValue_Free(&row);
            return false;
        }
        RValue_Assign(&outer->items[r], &row);
        RValue_Free(&row);
        row = RValue_Undefined();
    }
    return true;
}

}  // namespace

void WriteValue(ByteStream* stream, const RValue* value) {
    OpenArrays open;
    WriteRecord(stream, value, &open);
}

bool ReadValue(RValue* out, ByteStream* s, DSRecordMode mode, int32_t depth, uint64_t pending) {
    RValue_Free(out);
    *out = RValue_Undefined();
    if (depth >= kDSTextMaxDepth) return false;
    const uint32_t kind = s->ReadInt32();

    if (mode == DSRecord_Legacy) {
        // A kind word, a double and a string: a string record gives the text, every other the number (never an
        // object made from the double's bytes).
        const double d = s->ReadDouble();
        RValue text = RValue_Undefined();
        ReadStringRecord(&text, s);
        if ((kind & kRValueKindMask) == RVK_String) {
            *out = text;
        } else {
            RValue_Free(&text);
            *out = RValue_Real(d);
        }
        return true;
    }

    switch (kind) {
    case RVK_Number:
        *out = RValue_Real(s->ReadDouble());
        return true;
    case RVK_String:
        ReadStringRecord(out, s);
        return true;
    case RVK_Array: {
        const uint32_t n = s->ReadInt32();
        if (mode == DSRecord_Current) return ReadElements(out, s, mode, depth, n, pending);
        if (mode == DSRecord_RowsOrFlat && n == 1) return ReadElements(out, s, mode, depth, s->ReadInt32(), pending);
        return ReadRows(out, s, mode, depth, n, pending);
    }
    default:
        break;
    }

    if (mode == DSRecord_Rows) {
        // Any other kind: a value of that kind with an all-zero payload, nothing more read. Kinds whose payload
        // names an object, and kind words outside the value kinds, give undefined (a mark or an unknown kind from
        // outside text must not reach the stores).
        switch (kind) {
        case RVK_Ptr: case RVK_Int32: case RVK_Int64: case RVK_Null: case RVK_Bool: case RVK_Ref: case RVK_Unset:
            out->i64 = 0;
            out->kind = kind;
            break;
        default:
            break;
        }
        return true;
    }

    switch (kind) {
    case RVK_Bool:
        out->real = s->ReadDouble();
        out->kind = RVK_Bool;
        return true;
    case RVK_Ptr:
    case RVK_Int64:
    case RVK_Ref:
        out->i64 = s->ReadInt64();
        out->kind = kind;
        return true;
    case RVK_Undefined:
        return true;
    case RVK_Int32:
        out->i64 = 0;
        out->i32 = int32_t(s->ReadInt32());
        out->kind = RVK_Int32;
        return true;
    default:
        g_DebugConsole.Output("Attempting to ReadValue for unsupported type %d\n", int32_t(kind));
        return true;
    }
}

char* DSText_ToHex(const ByteStream* stream) {
    // A record that did not fit is missing from the bytes: their text would read back as another structure.
    if (stream->failedGrowth != 0) {
        MemoryManager::RaiseFailure(uint64_t(stream->failedGrowth));
        return nullptr;
    }
    char* text = nullptr;
    stream->ToHex(&text);
    return text;
}

DSTextReader::DSTextReader(const char* text, uint32_t firstVersion, uint32_t lastVersion, bool legacy) {
    if (text != nullptr) stream.FromHex(text);
    version = stream.ReadInt32();
    ok = version >= firstVersion && version <= lastVersion;
    if (legacy)
        mode = DSRecord_Legacy;
    else
        mode = DSRecordMode(version % 10);
}

bool DSTextReader::Fits(uint64_t count) const { return FitsIn(&stream, count, mode == DSRecord_Legacy ? 16 : 4); }

DSTextRecords::~DSTextRecords() {
    for (RValue& v : values) RValue_Free(&v);
}

bool DSTextRecords::Read(DSTextReader* reader, uint64_t count) {
    if (!reader->Fits(count)) return false;
    values.assign(size_t(count), RValue_Undefined());
    for (size_t i = 0; i < values.size(); ++i)
        if (!ReadValue(&values[i], &reader->stream, reader->mode, 0, count - i - 1)) return false;
    return true;
}
