// The decoding manager: the voice count, the audio debug mode with its capture of the mixer output, and whether the
// library runs (the tick and sub-tick do nothing while it is stopped).
#pragma once

#include <atomic>
#include <cstdint>

#include "ZQAL/src/BufferQueue.h"

class DecodingManager {
  public:
    static constexpr uint64_t kDefaultVoiceCount = 128;

    bool IsStopped() const { return m_running == 0; }
    uint64_t GetVoiceCount() const { return m_voiceCount; }
    void SetVoiceCount(uint64_t n) { m_voiceCount = n; }

    bool IsDebugEnabled() const { return m_debug.load(std::memory_order_relaxed); }
    void SetDebug(bool on) { m_debug.store(on, std::memory_order_relaxed); }
    // Called by the mixing thread with each mixed block while debug mode is on.
    void CaptureOutput(const AudioBuffer& block) { m_capture.Write(block); }
    DoubleAudioBuffer& Capture() { return m_capture; }

  private:
    uint64_t m_voiceCount = kDefaultVoiceCount;
    uint32_t m_running = 1;
    std::atomic<bool> m_debug{false};
    DoubleAudioBuffer m_capture;
};

// The one manager of the library, null while the library is not running.
extern DecodingManager* g_DecodingManager;
