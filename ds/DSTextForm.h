#pragma once
// The text form of the data structures: the upper-case hexadecimal form of a little-endian byte stream that
// begins with a version word naming the kind and layout (stack 103, queue 203, list 303, map 403, priority 503,
// grid 603), then the structure's counts and its values as typed value records.
//
//   ByteStream s;  s.WriteInt32(303);  s.WriteInt32(n);  for (...) WriteValue(&s, &v);
//   char* text = DSText_ToHex(&s);                     // memory-manager text, null for an empty stream
//
//   DSTextReader r(text, 301, 303, legacy);            // false version: r.ok is false, nothing to undo
//   uint32_t n = r.stream.ReadInt32();
//   DSTextRecords read;
//   if (!read.Read(&r, n)) ...                          // a count the text cannot hold is refused
//   DS_StoreFresh(..., &read.values[i]);                 // then the structure takes them
#include <cstdint>
#include <vector>

#include "core/ByteStream.h"
#include "script/RValue.h"

// How the records of a text are read: chosen by the last digit of the version (3 current, 2 rows-or-flat, 1 rows),
// or legacy when the reader is asked for it.
enum DSRecordMode : int32_t {
    DSRecord_Current = 3,
    DSRecord_RowsOrFlat = 2,
    DSRecord_Rows = 1,
    DSRecord_Legacy = 0,
};

// Arrays nested deeper than this are refused by the readers (the text is treated as not being of its kind).
constexpr int32_t kDSTextMaxDepth = 128;

// Appends the value record: a u32 kind word (the low 24 bits of the value's kind word) and its payload. Kinds that
// cannot be written (structs, methods, accessors, vectors, null, iterators, unset) write the kind word alone and
// print "Attempting to WriteValue for unsupported type %d\n" on the debug console. An array met again inside itself
// is written as an empty array there.
void WriteValue(ByteStream* stream, const RValue* value);
// Releases what out held, then reads one record into it. False when the text cannot hold what the record claims
// (an element count larger than the bytes left could describe once the pending records that the caller still
// expects after this one are set aside, or nesting past kDSTextMaxDepth); out is then undefined.
bool ReadValue(RValue* out, ByteStream* stream, DSRecordMode mode, int32_t depth, uint64_t pending = 0);

// The stream's written bytes [0, position) as hex text; null when nothing was written. Freed with
// MemoryManager::Free. When a write could not grow the stream, the memory failure is raised and the result is
// null.
char* DSText_ToHex(const ByteStream* stream);

// The start of every reader: the hex text read into a stream and the version word checked against the kind's
// range.
struct DSTextReader {
    ByteStream stream;
    uint32_t version = 0;
    DSRecordMode mode = DSRecord_Current;
    bool ok = false;  // the version is one of the kind's

    DSTextReader(const char* text, uint32_t firstVersion, uint32_t lastVersion, bool legacy);
    // Whether count more records could lie in the bytes left (each record takes at least 4 bytes, a legacy record
    // at least 16).
    bool Fits(uint64_t count) const;
};

// The records of a text, read in full before the structure they fill changes, so that a text which turns out not
// to hold them all leaves the structure as it was. What the structure does not take is released with the holder.
struct DSTextRecords {
    std::vector<RValue> values;

    DSTextRecords() = default;
    DSTextRecords(const DSTextRecords&) = delete;
    DSTextRecords& operator=(const DSTextRecords&) = delete;
    ~DSTextRecords();
    // Reads count records; false, with nothing allocated, when the bytes left cannot hold that many, and false on
    // the first record the text cannot hold.
    bool Read(DSTextReader* reader, uint64_t count);
};
