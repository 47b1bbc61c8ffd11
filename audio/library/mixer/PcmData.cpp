/*
 * Keeps a fill count, format and position marks for sample memory that it neither allocates nor
 * frees. Moves therefore copy the pointer and counts, and only the marks change hands.
 */
#include "audio/library/mixer/PcmData.h"

#include "audio/library/HostServices.h"
#include "audio/library/mixer/ALFormat.h"

PcmData::PcmData(uint8_t* data, uint64_t capacity, uint32_t bufferId)
    : m_data(data), m_capacity(capacity), m_bufferId(bufferId) {}

PcmData::PcmData(PcmData&& o) noexcept
    : m_data(o.m_data), m_capacity(o.m_capacity), m_used(o.m_used), m_marks(std::move(o.m_marks)),
      m_bufferId(o.m_bufferId), m_frequency(o.m_frequency), m_format(o.m_format) {
    o.m_marks.clear();
}

PcmData& PcmData::operator=(PcmData&& o) noexcept {
    // Without this test, moving a block onto itself would clear its marks.
    if (this != &o) {
        m_data = o.m_data;
        m_capacity = o.m_capacity;
        m_used = o.m_used;
        m_marks = std::move(o.m_marks);
        o.m_marks.clear();
        m_bufferId = o.m_bufferId;
        m_frequency = o.m_frequency;
        m_format = o.m_format;
    }
    return *this;
}

// Memory, capacity and format stay, so the block can be refilled from its start.
void PcmData::Reset() {
    m_used = 0;
    m_marks.clear();
}

void PcmData::SetFormat(uint32_t frequency, uint32_t channels, uint32_t bytesPerSample) {
    m_frequency = frequency;
    m_format = FormatFromLayout(channels, bytesPerSample);
    if (m_format == kFormatNone) Host_Log(2, "Error: Failed to set buffer format\n");
}
