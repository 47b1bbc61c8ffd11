// The null output device: mixes into a private buffer paced by the steady clock, so that playback time advances and
// sounds end when no output can be opened. The mixed samples are discarded.
#pragma once

#include "audio/library/HostServices.h"
#include "audio/library/mixer/ALCdevice.h"

class ALCdevice_null : public ALCdevice_struct {
  public:
    ~ALCdevice_null() override;
    void StartMixThread() override;
    void StopMixThread() override;

  private:
    static uint32_t MixThread(void* device);
    HostThread m_thread;
    void* m_mixBuffer = nullptr;
};
