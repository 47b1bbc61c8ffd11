#pragma once
// Writes rollback game states byte by byte, without the player: the frame and room, the instance section with its
// records and variables, the input bytes and the random state, and single encoded values (the preference form).
//
//   RollbackStateWriter w;
//   w.Header(5, 0);
//   w.S32(1);                         // one instance record
//   w.Record(0, 10, 20);              // object 0 at (10, 20), its fields
//   w.Variables(1); w.Name("hp"); w.Number(3);
//   w.Raw(2); w.RandomState();
//   std::vector<uint8_t> bytes = w.bytes;
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct RollbackStateWriter {
    std::vector<uint8_t> bytes;

    template <typename T> void Put(T v) {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        bytes.insert(bytes.end(), b, b + sizeof(T));
    }
    void U8(uint8_t v) { Put(v); }
    void S16(int16_t v) { Put(v); }
    void U32(uint32_t v) { Put(v); }
    void S32(int32_t v) { Put(v); }
    void F32(float v) { Put(v); }
    void F64(double v) { Put(v); }
    void U64(uint64_t v) { Put(v); }
    void Str(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    void Raw(size_t n, uint8_t value = 0) { bytes.insert(bytes.end(), n, value); }

    void Header(uint64_t frame, int32_t room) {
        U64(frame);
        S32(room);
    }
    // The fields of a record up to its variables block: flags 0x200000 (managed) and 0x10 (visible), no path.
    void Record(int32_t objectIndex, float x, float y, bool withPath = false) {
        U32(0x200010);
        S32(objectIndex);
        S32(-1);  // sprite
        for (float f : {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f}) F32(f);
        U32(0xFFFFFF);
        S32(-1);  // mask
        for (float f : {0.0f, x, y, x, y, x, y, 0.0f, 0.0f, 0.0f, 270.0f, 0.0f, 0.0f, 0.0f, x, x, y, y}) F32(f);
        S32(0);  // persistent
        for (int i = 0; i < 12; ++i) S32(-1);
        S32(withPath ? 1 : 0);
        if (withPath) {
            S32(0);
            for (int i = 0; i < 5; ++i) F32(0.5f);
            S32(0);
            F32(0);
            F32(0);
            S32(-1);
            for (int i = 0; i < 3; ++i) F32(0);
        }
        S16(0);
        F32(-1);
    }
    void Variables(int32_t count) { S32(count); }
    void Name(const std::string& name) { Str(name); }
    // Values: the kind word, then the payload.
    void Number(double v) {
        U32(0);
        F64(v);
    }
    void String(const std::string& s) {
        U32(1);
        Str(s);
    }
    void Undefined() { U32(5); }
    void Int32(int32_t v) {
        U32(7);
        S32(v);
    }
    void Int64(int64_t v) {
        U32(10);
        U64(static_cast<uint64_t>(v));
    }
    void InstanceRef(int32_t positionOrId) {
        U32(15);
        S32(positionOrId);
    }
    // A new array of `length` values that follow (marker 0 and its number).
    void ArrayStart(int32_t number, int32_t length) {
        U32(2);
        U8(0);
        S32(number);
        S32(length);
    }
    void ArrayBackRef(int32_t number) {
        U32(2);
        U8(1);
        S32(number);
    }
    // A new plain struct with `count` variables that follow.
    void StructStart(int32_t number, int32_t count) {
        U32(6);
        S32(0);  // not null
        S32(0);  // plain struct
        U8(0);
        S32(number);
        S32(count);
    }
    void StructBackRef(int32_t number) {
        U32(6);
        S32(0);
        S32(0);
        U8(1);
        S32(number);
    }
    // A new animation curve (object kind 11) with its channel count and flag; the channels' content follows
    // (Channel and Point), then the curve's variables block.
    void CurveStart(int32_t number, const std::string& name, int32_t channels, int32_t flag = 0) {
        U32(6);
        S32(0);
        S32(11);
        U8(0);
        S32(number);
        Str(name);
        S32(channels);
        S32(flag);
    }
    // A channel's content (its points' content follows), as a curve holds it or after a channel's marker.
    void Channel(const std::string& name, int32_t type, int32_t iterations, int32_t points) {
        Str(name);
        S32(type);
        S32(iterations);
        S32(points);
    }
    // A point's content: position, value and the four handle values.
    void Point(float posx, float value, float inX = 0, float inY = 0, float outX = 0, float outY = 0) {
        for (float f : {posx, value, inX, inY, outX, outY}) F32(f);
    }
    // An instance as a struct value: its id (-1 the record's own instance) and object index.
    void InstanceObject(int32_t id, int32_t objectIndex) {
        U32(6);
        S32(0);
        S32(1);
        S32(id);
        S32(objectIndex);
    }
    // The generator's 16 words, index and seed.
    void RandomState(uint32_t seed = 0) {
        for (int i = 0; i < 16; ++i) U32(0x1000u + static_cast<uint32_t>(i));
        U32(0);
        U32(seed);
    }
};
