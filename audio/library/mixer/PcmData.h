// A block of decoded PCM: sample memory owned by the block's owner, how much of it is filled, its format and the
// position marks that tie its frames to frames of the stream it was decoded from.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class PcmData {
  public:
    using Marks = std::vector<std::pair<int64_t, int64_t>>;  // (buffer frame, stream frame)

    PcmData(uint8_t* data, uint64_t capacity, uint32_t bufferId);
    PcmData(PcmData&& other) noexcept;
    PcmData& operator=(PcmData&& other) noexcept;
    PcmData(const PcmData&) = delete;
    PcmData& operator=(const PcmData&) = delete;

    uint8_t* GetData() const { return m_data; }
    uint64_t GetSize() const { return m_used; }
    uint64_t GetCapacity() const { return m_capacity; }
    uint32_t GetFormat() const { return m_format; }
    uint32_t GetFrequency() const { return m_frequency; }
    uint32_t GetBufferId() const { return m_bufferId; }
    uint64_t GetFreeSpace() const { return m_capacity - m_used; }
    uint8_t* GetWritePointer() const { return m_data + m_used; }
    void Advance(uint64_t n) { m_used += n; }
    void AddPositionMark(int64_t bufferFrame, int64_t streamFrame) { m_marks.emplace_back(bufferFrame, streamFrame); }
    const Marks& GetMarks() const { return m_marks; }
    void Reset();
    // Frequency and the format of the layout; logs "Error: Failed to set buffer format" for a layout with none.
    void SetFormat(uint32_t frequency, uint32_t channels, uint32_t bytesPerSample);

  private:
    uint8_t* m_data;
    uint64_t m_capacity;
    uint64_t m_used = 0;
    Marks m_marks;
    uint32_t m_bufferId;
    uint32_t m_frequency = 0;
    uint32_t m_format = 0xFFFFFFFFu;
};
