// A buffer of the audio core: PCM sample data that the caller keeps alive (unless the buffer owns it), with its
// format, frequency and loop range.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ALbuffer {
    ALbuffer* next = nullptr;  // the context's buffer list
    ALbuffer* previous = nullptr;
    ALbuffer* queueNext = nullptr;  // the one source queue the buffer is in
    ALbuffer* queuePrevious = nullptr;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t format = 0;
    uint32_t frequency = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;  // the frame at loop end is not played when looping
    uint32_t frameCount = 0;
    uint8_t ownsData = 0;
    uint32_t id = 0;
    std::string name;
    // (buffer frame, stream frame) pairs of the block the data came from; null when none.
    const std::vector<std::pair<int64_t, int64_t>>* positionMarks = nullptr;
};

// Stores the data when size is a whole number of frames of the format; else AL_INVALID_VALUE and nothing changes.
uint32_t ALbuffer_SetData(ALbuffer* buffer, const void* data, uint32_t size, uint32_t frequency, uint32_t format);
void ALbuffer_SetLoopStart(ALbuffer* buffer, double seconds);
void ALbuffer_SetLoopEnd(ALbuffer* buffer, double seconds);
// The buffer of the current context with that id, or null.
ALbuffer* ALbuffer_Find(uint32_t id);
