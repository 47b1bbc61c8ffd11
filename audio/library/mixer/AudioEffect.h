// The effect framework of the mixer: the effect base class, the type numbers and parameter tables, the factory,
// and the two parameter smoothers. An effect processes a block of interleaved f32 samples in place on the mixing
// thread; its parameters are written by the library's thread without a lock, so every field that both touch is an
// atomic of its own width (relaxed: a block may begin with part of an update visible, for at most one block).
#pragma once

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <memory>

struct DeviceFormat {
    uint32_t frequency = 0;
    uint32_t channels = 0;
};

class DeviceDependent {
  public:
    virtual void OnSampleRate(const DeviceFormat& format) = 0;
    virtual ~DeviceDependent() = default;
};

enum class EffectType : uint32_t {
    Bitcrusher = 0,
    Delay = 1,
    Gain = 2,
    HPF2 = 3,
    LPF2 = 4,
    Reverb1 = 5,
    Tremolo = 6,
    PeakEQ = 7,
    HiShelf = 8,
    LoShelf = 9,
    EQ = 10,
    Compressor = 11,
};
constexpr uint32_t kEffectTypeCount = 12;

struct EffectParamDesc {
    const char* name;
    double min, max, def;
    bool integer;
};

// The parameter table of a type (index 0 is "bypass"); count 0 for a type outside 0..11.
const EffectParamDesc* Effect_ParamTable(uint32_t type, uint32_t* count);
// v clamped to the descriptor: above max gives max, not above min gives min (so NaN gives min); integer parameters
// are then truncated toward zero.
double Effect_Clamp(const EffectParamDesc& desc, double v);

class AudioEffect : public DeviceDependent {
  public:
    AudioEffect();
    ~AudioEffect() override = default;
    virtual void Process(float* samples, int32_t channels, int32_t frames) = 0;
    virtual void UpdateParams(uint32_t index, double value) = 0;

    uint32_t GetHandle() const { return m_handle; }
    // Parameter 0 of every type: clamped to [0, 1], on when not 0.
    void SetBypass(double value);
    bool IsBypassed() const { return m_bypass.load(std::memory_order_relaxed); }

  private:
    uint32_t m_handle;
    std::atomic<bool> m_bypass{false};
};

// A sample or memory stored back as single precision: beyond the largest finite float it stays at that float and a
// NaN becomes 0, so that an extreme gain sends no infinity down the bus and leaves no NaN in an effect's memories
// (where it would stay for good). Any value a float holds passes unchanged.
inline float Effect_ToSample(double v) {
    if (!(v == v)) return 0.0f;
    return v > double(FLT_MAX) ? FLT_MAX : (v < -double(FLT_MAX) ? -FLT_MAX : float(v));
}
// The same for a sum or product taken in single precision (the mixer's source and bus stages).
inline float Effect_ToSample(float v) {
    if (!(v == v)) return 0.0f;
    return v > FLT_MAX ? FLT_MAX : (v < -FLT_MAX ? -FLT_MAX : v);
}

// 0 for zero and denormals (an exponent field of all zeros), any other value as it is: state that decays towards
// silence (filter memories, echoes, envelopes, glides) settles on exact zeros instead of lingering on denormals,
// which are slow to compute with and never decay further.
inline float Effect_Flush(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7F800000u) == 0 ? 0.0f : v;
}
inline double Effect_Flush(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7FF0000000000000ull) == 0 ? 0.0 : v;
}

// The next effect handle (for tests: handles rise through the whole run).
uint32_t AudioEffect_PeekNextHandle();

// A new effect of the type from one value per parameter of its table, or empty for a type outside 0..11.
std::shared_ptr<AudioEffect> AudioEffectFactory_Create(uint32_t type, const double* params, const DeviceFormat& format);

// A value gliding towards its target with a fixed one-pole coefficient, advanced once per frame.
struct SmoothedParam {
    static constexpr double kB = 0.9741597840043463;   // e^-0.02617993950843811 (2 pi 200 / 48000, 2 pi in f32)
    static constexpr double kA = 1.0 - kB;
    std::atomic<double> target{0};
    std::atomic<double> current{0};

    void Init(double v) {
        target.store(v, std::memory_order_relaxed);
        current.store(v, std::memory_order_relaxed);
    }
    void SetTarget(double v) { target.store(v, std::memory_order_relaxed); }
    double Next() {
        const double c = Effect_Flush(kA * target.load(std::memory_order_relaxed) +
                                      kB * current.load(std::memory_order_relaxed));
        current.store(c, std::memory_order_relaxed);
        return c;
    }
};

// A value that moves to its target in equal steps over a fixed number of frames.
struct RampedParam {
    static constexpr int32_t kLength = 720;
    std::atomic<float> target{0};
    std::atomic<float> current{0};
    std::atomic<float> step{0};
    std::atomic<int32_t> remaining{0};
    int32_t length = kLength;

    void Init(float v) {
        target.store(v, std::memory_order_relaxed);
        current.store(v, std::memory_order_relaxed);
        step.store(0, std::memory_order_relaxed);
        remaining.store(0, std::memory_order_relaxed);
    }
    void Set(float v) {
        target.store(v, std::memory_order_relaxed);
        const float diff = v - current.load(std::memory_order_relaxed);
        step.store(float(double(diff) / double(length)), std::memory_order_relaxed);
        remaining.store(length, std::memory_order_relaxed);
    }
    // Advances one frame and returns the value in force.
    float Next() {
        const int32_t r = remaining.load(std::memory_order_relaxed);
        if (r > 0) {
            const float c = current.load(std::memory_order_relaxed) + step.load(std::memory_order_relaxed);
            current.store(c, std::memory_order_relaxed);
            remaining.store(r - 1, std::memory_order_relaxed);
            return c;
        }
        const float t = target.load(std::memory_order_relaxed);
        current.store(t, std::memory_order_relaxed);
        step.store(0, std::memory_order_relaxed);
        return t;
    }
};
