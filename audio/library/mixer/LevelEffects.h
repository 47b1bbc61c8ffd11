// Effects that change level or resolution: gain (also every bus's gain stage), bitcrusher, tremolo with its
// low-frequency oscillators, and the compressor with its envelope follower.
#pragma once

#include "audio/library/mixer/AudioEffect.h"

class GainEffect : public AudioEffect {
  public:
    explicit GainEffect(const double* params);
    GainEffect();  // the gain stage of a bus: gain 1, bypass off
    void OnSampleRate(const DeviceFormat&) override {}
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParams(uint32_t index, double value) override;
    // Target and current at once, clamped to [0, largest double].
    void SetGain(double gain);
    double GetGain() const { return m_gain.target.load(std::memory_order_relaxed); }

  private:
    SmoothedParam m_gain;
};

class BitcrusherEffect : public AudioEffect {
  public:
    explicit BitcrusherEffect(const double* params);
    void OnSampleRate(const DeviceFormat&) override {}
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParams(uint32_t index, double value) override;

  private:
    SmoothedParam m_gain;
    std::atomic<int32_t> m_factor{20};
    std::atomic<int32_t> m_resolution{8};
    RampedParam m_mix;
    double m_held[8] = {};
    int32_t m_holdCounter = 0;
};

// A low-frequency oscillator reading one of five shared 512-entry shape tables.
class Lfo {
  public:
    Lfo();
    void SetDeviceFrequency(int32_t frequency);
    void SetRate(double rate);
    void SetPhase(double phase, bool addOffset);
    void SetOffset(double offset);
    void SetShape(int32_t shape);
    double GetPhase() const { return m_phase.load(std::memory_order_relaxed); }
    double Next();

  private:
    // The setters run on the library's thread while the mixing thread steps the phase.
    std::atomic<int32_t> m_frequency{48000};
    std::atomic<int32_t> m_shape{0};
    std::atomic<double> m_rate{1.0};
    std::atomic<double> m_phase{0.0};
    std::atomic<double> m_increment{0.0};
    std::atomic<double> m_offset{0.0};
};

class TremoloEffect : public AudioEffect {
  public:
    TremoloEffect(const double* params, const DeviceFormat& format);
    void OnSampleRate(const DeviceFormat& format) override;
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParams(uint32_t index, double value) override;

  private:
    SmoothedParam m_intensity;
    Lfo m_lfos[8];
};

class EnvelopeFollower {
  public:
    EnvelopeFollower(int32_t frequency, double attack, double release);
    void SetAttack(double seconds);
    void SetRelease(double seconds);
    double Process(double input, double previous) const;
    double AttackCoefficient() const { return m_attackCoefficient; }
    double ReleaseCoefficient() const { return m_releaseCoefficient; }

  private:
    double m_attackCoefficient;
    int32_t m_attackFrequency;
    double m_releaseCoefficient;
    int32_t m_releaseFrequency;
    double m_attack;
    double m_release;
};

class CompressorEffect : public AudioEffect {
  public:
    CompressorEffect(const double* params, const DeviceFormat& format);
    void OnSampleRate(const DeviceFormat&) override {}
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParams(uint32_t index, double value) override;
    double Envelope() const { return m_envelope; }
    const EnvelopeFollower& Follower() const { return m_follower; }

  private:
    SmoothedParam m_ingain;
    std::atomic<double> m_threshold{0}, m_ratio{0}, m_attack{0}, m_release{0};
    SmoothedParam m_outgain;
    double m_envelope = 0.0;
    EnvelopeFollower m_follower;
};
