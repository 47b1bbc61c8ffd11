// The part of the decoding manager that the mixer uses: the audio debug mode and its capture of the mixer output.
#pragma once

#include <atomic>

#include "ZQAL/src/BufferQueue.h"

class DecodingManager {
  public:
    bool IsDebugEnabled() const { return m_debug.load(std::memory_order_relaxed); }
    void SetDebug(bool on) { m_debug.store(on, std::memory_order_relaxed); }
    // Called by the mixing thread with each mixed block while debug mode is on.
    void CaptureOutput(const AudioBuffer& block) { m_capture.Write(block); }
    DoubleAudioBuffer& Capture() { return m_capture; }

  private:
    std::atomic<bool> m_debug{false};
    DoubleAudioBuffer m_capture;
};

// The one manager of the library, null while the library is not running.
extern DecodingManager* g_DecodingManager;
