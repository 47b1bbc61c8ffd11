// The biquad filter effects (high pass, low pass, peak, low and high shelf) and the EQ, which runs up to eight
// such effects as bands.
#pragma once

#include <memory>

#include "audio/library/mixer/AudioEffect.h"
#include "audio/library/mixer/AudioMixer.h"

// The shared body of the five filters: coefficients divided by a0, one memory per channel up to 8.
class BiquadEffect : public AudioEffect {
  public:
    void OnSampleRate(const DeviceFormat& format) override;
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParams(uint32_t index, double value) override;

    double Frequency() const { return m_freq.load(std::memory_order_relaxed); }
    double Q() const { return m_q.load(std::memory_order_relaxed); }
    double Gain() const { return m_gain.load(std::memory_order_relaxed); }
    // b0, b1, b2, a1, a2.
    void Coefficients(double out[5]) const;
    float MemoryX1(int channel) const { return m_x1[channel]; }
    // x1, x2, y1, y2 of a channel.
    void Memories(int channel, float out[4]) const {
        out[0] = m_x1[channel], out[1] = m_x2[channel], out[2] = m_y1[channel], out[3] = m_y2[channel];
    }

  protected:
    BiquadEffect(EffectType type, const double* params, const DeviceFormat& format);
    void Recompute();

  private:
    EffectType m_type;
    int32_t m_deviceFrequency;
    std::atomic<double> m_freq{0}, m_q{1}, m_gain{1};
    std::atomic<double> m_b0{1}, m_b1{0}, m_b2{0}, m_a1{0}, m_a2{0};
    float m_x1[8] = {}, m_x2[8] = {}, m_y1[8] = {}, m_y2[8] = {};
};

class HPF2Effect : public BiquadEffect {
  public:
    HPF2Effect(const double* params, const DeviceFormat& format) : BiquadEffect(EffectType::HPF2, params, format) {}
};
class LPF2Effect : public BiquadEffect {
  public:
    LPF2Effect(const double* params, const DeviceFormat& format) : BiquadEffect(EffectType::LPF2, params, format) {}
};
class PeakEQEffect : public BiquadEffect {
  public:
    PeakEQEffect(const double* params, const DeviceFormat& format)
        : BiquadEffect(EffectType::PeakEQ, params, format) {}
};
class HiShelfEffect : public BiquadEffect {
  public:
    HiShelfEffect(const double* params, const DeviceFormat& format)
        : BiquadEffect(EffectType::HiShelf, params, format) {}
};
class LoShelfEffect : public BiquadEffect {
  public:
    LoShelfEffect(const double* params, const DeviceFormat& format)
        : BiquadEffect(EffectType::LoShelf, params, format) {}
};

class EQEffect : public AudioEffect {
  public:
    explicit EQEffect(const double* params);
    void OnSampleRate(const DeviceFormat&) override {}
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParams(uint32_t index, double value) override;
    // A weak reference in the band slot (0..7; others are ignored); empty clears it. Takes the mixer lock.
    void SetSubEffect(uint32_t slot, const std::shared_ptr<AudioEffect>& effect);

  private:
    std::weak_ptr<AudioEffect> m_bands[8];
    AudioBuffer m_copy;
};
