// The effects with long memories: a feedback delay of up to 5 seconds read with linear interpolation, and a
// reverberator of eight damped combs and four all-passes per channel.
#pragma once

#include "audio/library/mixer/AudioEffect.h"
#include "audio/library/mixer/AudioMixer.h"

// The delay's line: samples per channel plus one write position per channel.
class DelayLine : public AudioBuffer {
  public:
    ~DelayLine() override;
    void Resize(uint32_t channels, uint32_t frames) override;
    int32_t* WritePositions() { return m_writePositions; }

  private:
    int32_t* m_writePositions = nullptr;
    // Entries allocated, which can exceed the current channel count after a shrink; 0 while there
    // is no array.
    uint32_t m_positionCapacity = 0;
};

class DelayEffect : public AudioEffect {
  public:
    DelayEffect(const double* params, const DeviceFormat& format);
    void OnSampleRate(const DeviceFormat& format) override;
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParams(uint32_t index, double value) override;
    const DelayLine& Line() const { return m_line; }

  private:
    RampedParam m_time, m_feedback, m_mix;
    DelayLine m_line;
    // Turns the delay time in seconds into frames.
    int32_t m_deviceFrequency;
};

class Reverb1Effect : public AudioEffect {
  public:
    Reverb1Effect(const double* params, const DeviceFormat& format);
    ~Reverb1Effect() override;
    void OnSampleRate(const DeviceFormat& format) override;
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParams(uint32_t index, double value) override;
    // Both setters clamp to 0..1 and update the combs of the configured channels at once, without
    // a ramp.
    void SetSize(double v);
    void SetDamp(double v);

    // A delay loop with a low-pass in its feedback path. The three weights are atomic because the
    // setters may change them while Process reads them.
    struct Comb {
        float* buffer = nullptr;
        int32_t size = 0;
        int32_t index = 0;
        std::atomic<float> damp1{0}, damp2{0}, feedback{0};
        // The low-pass's last output, carried from one frame to the next.
        float store = 0;
    };
    // Its feedback is set once, when the channel is configured, and so needs no atomic.
    struct AllPass {
        float* buffer = nullptr;
        int32_t size = 0;
        int32_t index = 0;
        float feedback = 0;
    };
    float RoomSize() const { return m_roomSize.load(std::memory_order_relaxed); }
    float Damping() const { return m_damping.load(std::memory_order_relaxed); }
    int32_t ConfiguredChannels() const { return m_channels; }
    // Neither index is checked; a channel's eight combs lie side by side.
    const Comb& CombAt(int channel, int k) const { return m_combs[channel * 8 + k]; }

  private:
    Comb m_combs[64];
    AllPass m_allPasses[32];
    RampedParam m_mix;
    // Kept apart from the combs so that channels added later start with the current settings.
    std::atomic<float> m_roomSize{0};
    std::atomic<float> m_damping{0};
    // Channels that have lines, at most 8; the setters and Process go no further than this.
    int32_t m_channels = 0;
};
