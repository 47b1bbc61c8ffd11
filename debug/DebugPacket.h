#pragma once
// The remote debugger's packet format: a bounded reader over one request and a writer for replies. Every word
// is little-endian. A request is {u32 0xBE11C0DE, u32 44, u32 total size, u32 command, parameters}; a reply is
// {u32 0xBE11C0DE, u32 total size, u32 command, data}. Reads past the end of a request give 0 and set the
// reader's overrun flag, so that a short or lying packet can never read outside its bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kDebugMagic = 0xBE11C0DE;
constexpr uint32_t kDebugRequestMarker = 44;
constexpr uint32_t kDebugRequestHeader = 16;

class DebugPacketReader {
  public:
    DebugPacketReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int32_t S32() { return static_cast<int32_t>(U32()); }
    uint64_t U64();
    double F64();
    // A request text: u32 length, then that many bytes (the length counts a terminating zero, which is not
    // kept; a length of 0 is no text). A length beyond the packet's end overruns.
    std::string Text();
    // Skips n bytes; false (and overrun) when fewer remain.
    bool Skip(size_t n);
    // A view of the next n bytes (null and overrun when fewer remain).
    const uint8_t* Bytes(size_t n);
    size_t Position() const { return at_; }
    size_t Remaining() const { return size_ - at_; }
    bool Overrun() const { return overrun_; }

  private:
    bool Take(size_t n);
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool overrun_ = false;
};

class DebugReplyWriter {
  public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v);
    void F32(float v);
    void F64(double v);
    // A reply text: u32 length + 1, the characters, a zero byte; null is written as "<null>".
    void Text(const char* text);
    void Raw(const uint8_t* data, size_t n) { bytes.insert(bytes.end(), data, data + n); }
    // Reserves a u32 to be filled in later; returns its position.
    size_t Placeholder() {
        U32(0);
        return bytes.size() - 4;
    }
    void Patch(size_t at, uint32_t v);
    size_t Size() const { return bytes.size(); }
    std::vector<uint8_t> bytes;
};

// The header of a request: false unless it has the magic, the marker and a size word that matches the bytes
// (at least the 12 header bytes; the command word is 0 when the packet ends before it).
struct DebugRequestHeader {
    uint32_t size = 0;
    uint32_t command = 0;
};
bool DebugPacket_ParseHeader(const uint8_t* data, size_t size, DebugRequestHeader* header);

// The breakpoint list of command 9: count, then {u64 position, u32 enabled, u32 condition length, condition}
// per entry. Parsing stops at the first entry that does not fit in the packet.
struct DebugBreakpointRequest {
    uint64_t position = 0;
    bool enabled = false;
    std::vector<uint8_t> condition;
};
std::vector<DebugBreakpointRequest> DebugPacket_ReadBreakpoints(DebugPacketReader& reader);
