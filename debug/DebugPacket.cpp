/*
 * Turns the raw bytes of a debugger request into typed values, and builds replies in the same
 * little-endian layout. Reads of a value or a byte run go through one bounds check, whose overrun
 * flag stays set once raised, so a parser may read several fields and test the flag once
 * afterwards. Replies grow at the end of a byte vector; a count known only later is reserved first
 * and patched.
 */
#include "debug/DebugPacket.h"

#include <cstring>

// Only checks; the caller moves at_ afterwards. Since at_ never passes size_, the subtraction
// can't wrap, whereas at_ + n could for a huge n. Failing also jumps to the end, so Remaining()
// becomes 0.
bool DebugPacketReader::Take(size_t n) {
    if (overrun_ || n > size_ - at_) {
        overrun_ = true;
        at_ = size_;
        return false;
    }
    return true;
}

uint8_t DebugPacketReader::U8() {
    if (!Take(1)) return 0;
    return data_[at_++];
}

uint16_t DebugPacketReader::U16() {
    if (!Take(2)) return 0;
    uint16_t v = static_cast<uint16_t>(data_[at_] | (data_[at_ + 1] << 8));
    at_ += 2;
    return v;
}

uint32_t DebugPacketReader::U32() {
    if (!Take(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[at_ + i]) << (8 * i);
    at_ += 4;
    return v;
}

uint64_t DebugPacketReader::U64() {
    if (!Take(8)) return 0;
    uint64_t v = 0;
    // The byte is widened before the shift, because from the fifth byte on the shift reaches 32
    // bits or more.
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(data_[at_ + i]) << (8 * i);
    at_ += 8;
    return v;
}

double DebugPacketReader::F64() {
    uint64_t bits = U64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::string DebugPacketReader::Text() {
    uint32_t n = U32();
    if (n == 0 || !Take(n)) return std::string();
    const char* p = reinterpret_cast<const char*>(data_ + at_);
    at_ += n;
    // The position has already moved by the full n, so a zero byte inside the text shortens the
    // result without misaligning the next field.
    size_t length = strnlen(p, n);
    return std::string(p, length);
}

bool DebugPacketReader::Skip(size_t n) {
    if (!Take(n)) return false;
    at_ += n;
    return true;
}

const uint8_t* DebugPacketReader::Bytes(size_t n) {
    if (!Take(n)) return nullptr;
    const uint8_t* p = data_ + at_;
    at_ += n;
    return p;
}

void DebugReplyWriter::U16(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void DebugReplyWriter::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void DebugReplyWriter::U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void DebugReplyWriter::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
}

void DebugReplyWriter::F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U64(bits);
}

void DebugReplyWriter::Text(const char* text) {
    if (!text) text = "<null>";
    size_t n = std::strlen(text);
    U32(static_cast<uint32_t>(n + 1));
    Raw(reinterpret_cast<const uint8_t*>(text), n);
    U8(0);
}

void DebugReplyWriter::Patch(size_t at, uint32_t v) {
    // A position without four bytes behind it is ignored; patching never grows the reply.
    if (at + 4 > bytes.size()) return;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool DebugPacket_ParseHeader(const uint8_t* data, size_t size, DebugRequestHeader* header) {
    DebugPacketReader r(data, size);
    if (r.U32() != kDebugMagic || r.U32() != kDebugRequestMarker) return false;
    uint32_t total = r.U32();
    // A total below size is accepted. A total of 12 to 15 passes too, but gives command 0. On
    // failure the header is left untouched.
    if (r.Overrun() || total < 12 || total > size) return false;
    header->size = total;
    header->command = total >= kDebugRequestHeader ? r.U32() : 0;
    return true;
}

std::vector<DebugBreakpointRequest> DebugPacket_ReadBreakpoints(DebugPacketReader& reader) {
    std::vector<DebugBreakpointRequest> out;
    uint32_t count = reader.U32();
    // The count comes from the packet, so nothing is reserved from it; an exaggerated one ends at
    // the first overrun, keeping the entries completed before it.
    for (uint32_t i = 0; i < count && !reader.Overrun(); ++i) {
        DebugBreakpointRequest b;
        b.position = reader.U64();
        b.enabled = reader.U32() != 0;
        uint32_t n = reader.U32();
        const uint8_t* bytes = n ? reader.Bytes(n) : nullptr;
        if (reader.Overrun()) break;
        if (bytes) b.condition.assign(bytes, bytes + n);
        out.push_back(std::move(b));
    }
    return out;
}
