// A buffer of the audio core: PCM sample data that the caller keeps alive (unless the buffer owns it), with its
// format and frequency; a source loops over the whole data until it is given its own loop range.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A loop range in frames of one buffer: the frame at its end is not played when looping.
struct LoopRange {
    uint32_t start = 0;
    uint32_t end = 0;
};

struct ALbuffer {
    ALbuffer* next = nullptr;  // the context's buffer list
    ALbuffer* previous = nullptr;
    ALbuffer* queueNext = nullptr;  // the one source queue the buffer is in
    ALbuffer* queuePrevious = nullptr;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t format = 0;
    uint32_t frequency = 0;
    uint32_t frameCount = 0;
    uint8_t ownsData = 0;
    uint32_t id = 0;
    std::string name;
    // (buffer frame, stream frame) pairs of the block the data came from; null when none.
    const std::vector<std::pair<int64_t, int64_t>>* positionMarks = nullptr;
};

// Stores the data when size is a whole number of frames of the format; else AL_INVALID_VALUE and nothing changes.
uint32_t ALbuffer_SetData(ALbuffer* buffer, const void* data, uint32_t size, uint32_t frequency, uint32_t format);
// The range with its start moved to the frame at seconds, kept below the range's end (0: the end of the data).
LoopRange ALbuffer_ClipLoopStart(const ALbuffer* buffer, LoopRange range, double seconds);
// The range with its end moved to the frame at seconds (0: the end of the data), kept past its start and within the
// data.
LoopRange ALbuffer_ClipLoopEnd(const ALbuffer* buffer, LoopRange range, double seconds);
// The buffer of the current context with that id, or null.
ALbuffer* ALbuffer_Find(uint32_t id);
