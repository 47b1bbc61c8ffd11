#pragma once
// Typed writes and reads of the saved-game records over a buffer: each field goes through the buffer's typed
// write or read at its position. A writer or reader remembers its first failure and does nothing after it, so a
// record is written or read as a run of calls with one check at the end.
//
//   SaveWriter w(buffer);
//   w.S32(room->width); w.Str(room->caption); w.Bool(room->persistent);
//   if (!w.ok) ...
//   SaveReader r(buffer);
//   int32_t n = r.Count(8);        // a count whose records take at least 8 bytes each, checked against the rest
#include <cstdint>
#include <string>

#include "io/Buffer.h"
#include "script/RValue.h"
#include "script/ScriptString.h"

struct SaveWriter {
    Buffer* buffer;
    bool ok = true;

    explicit SaveWriter(Buffer* b) : buffer(b), ok(b != nullptr) {}

    void Put(int32_t type, const RValue& v) {
        if (ok) ok = buffer->Write(type, &v) == BufferStatus::Done;
    }
    void S32(int32_t v) { Put(kBufferData_S32, RValue_Int32(v)); }
    void U32(uint32_t v) { Put(kBufferData_U32, RValue_Int64(v)); }
    void S16(int16_t v) { Put(kBufferData_S16, RValue_Int32(v)); }
    void F32(float v) { Put(kBufferData_F32, RValue_Real(v)); }
    void F64(double v) { Put(kBufferData_F64, RValue_Real(v)); }
    void U64(uint64_t v) { Put(kBufferData_U64, RValue_Int64(static_cast<int64_t>(v))); }
    void Bool(bool v) { S32(v ? 1 : 0); }
    // A text and its NUL; a missing text is written as the empty text.
    void Str(const char* text) {
        RValue v = RValue_Undefined();
        RValue_SetString(&v, text ? text : "");
        Put(kBufferData_String, v);
        RValue_Clear(&v);
    }
};

struct SaveReader {
    Buffer* buffer;
    bool ok = true;

    explicit SaveReader(Buffer* b) : buffer(b), ok(b != nullptr) {}

    // The bytes left between the position and the end of the data.
    int64_t Remaining() const {
        if (!buffer) return 0;
        const int64_t end = buffer->usedSize > 0 ? buffer->usedSize : buffer->size;
        return buffer->position < end ? end - buffer->position : 0;
    }
    RValue Get(int32_t type) {
        RValue v = RValue_Undefined();
        if (ok && buffer->Read(type, &v) != BufferStatus::Done) ok = false;
        // A read that starts past the end reports done with the outside value: the record was cut short.
        if (ok && buffer->position > (buffer->usedSize > 0 ? buffer->usedSize : buffer->size)) ok = false;
        return v;
    }
    int32_t S32() {
        const RValue v = Get(kBufferData_S32);
        return ok ? v.i32 : 0;
    }
    uint32_t U32() {
        const RValue v = Get(kBufferData_U32);
        return ok ? static_cast<uint32_t>(v.i64) : 0;
    }
    int16_t S16() {
        const RValue v = Get(kBufferData_S16);
        return ok ? static_cast<int16_t>(v.i32) : 0;
    }
    float F32() {
        const RValue v = Get(kBufferData_F32);
        return ok ? static_cast<float>(v.real) : 0.0f;
    }
    double F64() {
        const RValue v = Get(kBufferData_F64);
        return ok ? v.real : 0.0;
    }
    uint64_t U64() {
        const RValue v = Get(kBufferData_U64);
        return ok ? static_cast<uint64_t>(v.i64) : 0;
    }
    // A stored bool: true for 1 or more.
    bool Bool() { return S32() >= 1; }
    std::string Str() {
        RValue v = Get(kBufferData_String);
        std::string text;
        if (ok && v.kind == RVK_String) text = ScriptString_Text(v.str);
        RValue_Clear(&v);
        return text;
    }
    // A count of records that take at least minBytes each: a negative count, or more records than the bytes
    // left could hold, is a damaged save and fails the read (no allocation is sized by it).
    int32_t Count(int64_t minBytes) {
        const int32_t n = S32();
        if (ok && (n < 0 || (minBytes > 0 && static_cast<int64_t>(n) * minBytes > Remaining()))) ok = false;
        return ok ? n : 0;
    }
};
