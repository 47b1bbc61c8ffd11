/*
 * Applies gain, bit and rate reduction, periodic level modulation and compression in place to
 * blocks of interleaved float samples. Parameter changes are limited to their ranges and kept in
 * atomics or smoothed parameters, which the processing loops read per block or step once per
 * frame. Hold counters, oscillator phases and the envelope are members, so an effect carries on
 * over a block boundary where it left off. While an effect is bypassed its samples stay untouched,
 * but this running state still advances. The oscillators share one set of shape tables, built when
 * an oscillator is constructed; the compressor instead measures each frame's peak and lets its
 * follower smooth the excess.
 */
#include "audio/library/mixer/LevelEffects.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/library/HostServices.h"

namespace {

// Relaxed order makes each access atomic by itself but promises nothing between two parameters: a
// block may see a new rate together with an old shape.
constexpr auto R = std::memory_order_relaxed;

// Indexes the type's parameter table directly, so callers must pass an index that the type has;
// the update methods reject others first.
const EffectParamDesc& Desc(EffectType type, uint32_t index) {
    uint32_t count = 0;
    return Effect_ParamTable(uint32_t(type), &count)[index];
}

// The five shape tables, made once per run by the first oscillator; a table whose allocation failed is made by a
// later oscillator.
double* s_shapes[5] = {};
// Held while tables are made, so that two oscillators constructed on different threads cannot both
// fill the same slot.
std::mutex s_shapesLock;

// One cycle for x in [0, 1), with values from 0 to 1. The sine is shifted back a quarter cycle to
// start at its minimum: x = 0 gives 0, 0.25 gives 0.5 and 0.5 gives 1.
double ShapeValue(int shape, double x) {
    switch (shape) {
    case 0: return 1.0 - x;
    case 1: return x;
    case 2: return (std::sin(2.0 * M_PI * x - M_PI / 2.0) + 1.0) / 2.0;
    case 3: return x < 0.5 ? 0.0 : 1.0;
    default: return x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x;
    }
}

void MakeShapeTables() {
    std::lock_guard<std::mutex> hold(s_shapesLock);
    for (int s = 0; s < 5; ++s) {
        if (s_shapes[s]) continue;
        auto* table = static_cast<double*>(Host_Alloc(512 * sizeof(double)));
        if (table == nullptr) continue;
        for (int i = 0; i < 512; ++i) table[i] = ShapeValue(s, double(i) / 512.0);
        s_shapes[s] = table;
    }
}

}  // namespace

// ---- gain

GainEffect::GainEffect(const double* params) {
    SetBypass(params[0]);
    m_gain.Init(Effect_Clamp(Desc(EffectType::Gain, 1), params[1]));
}

GainEffect::GainEffect() { m_gain.Init(1.0); }

void GainEffect::SetGain(double gain) { m_gain.Init(Effect_Clamp(Desc(EffectType::Gain, 1), gain)); }

// Unlike the bitcrusher's gain, a new value here takes effect at once instead of gliding, because
// SetGain initialises the parameter anew.
void GainEffect::UpdateParams(uint32_t index, double value) {
    if (index == 0)
        SetBypass(value);
    else if (index == 1)
        SetGain(value);
}

void GainEffect::Process(float* samples, int32_t channels, int32_t frames) {
    if (frames < 1 || channels < 1) return;
    const bool bypass = IsBypassed();
    // Settled: the glide's next value is its current one, so every frame of the block has that gain and the
    // glide stays where it is; the samples take it in one plain loop.
    const double settled = m_gain.current.load(std::memory_order_relaxed);
    if (!bypass && Effect_Flush(SmoothedParam::kA * m_gain.target.load(std::memory_order_relaxed) +
                                SmoothedParam::kB * settled) == settled) {
        const size_t count = size_t(frames) * size_t(channels);
        size_t i = 0;
#if defined(__SSE2__)
        // Four samples at a time, Effect_ToSample without branches: the minimum takes a product above the float
        // range (and NaN) to the largest float, the maximum one below it to the lowest, the order mask NaN to 0.
        const __m128d g = _mm_set1_pd(settled), top = _mm_set1_pd(double(FLT_MAX));
        const __m128d bottom = _mm_set1_pd(-double(FLT_MAX));
        // The mask must test v itself: after the minimum a NaN has already become the largest
        // float and could no longer be told apart.
        auto held = [&](__m128d v) {
            return _mm_and_pd(_mm_max_pd(_mm_min_pd(v, top), bottom), _mm_cmpord_pd(v, v));
        };
        // One gain holds for the whole block, so groups may straddle frames. With 10 samples, two
        // groups are done here and the plain loop below takes the last 2; without SSE2 it takes
        // them all.
        for (; i + 4 <= count; i += 4) {
            const __m128 x = _mm_loadu_ps(samples + i);
            const __m128d a = _mm_mul_pd(_mm_cvtps_pd(x), g), b = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), g);
            _mm_storeu_ps(samples + i, _mm_movelh_ps(_mm_cvtpd_ps(held(a)), _mm_cvtpd_ps(held(b))));
        }
#endif
        for (; i < count; ++i) samples[i] = Effect_ToSample(double(samples[i]) * settled);
        return;
    }
    // Still gliding, or bypassed: the gain steps once per frame, the same for all its channels.
    // Bypass skips only the multiplication, so the glide goes on underneath.
    for (int32_t f = 0; f < frames; ++f) {
        const double g = m_gain.Next();
        if (bypass) continue;
        float* frame = samples + size_t(f) * size_t(channels);
        for (int32_t c = 0; c < channels; ++c) frame[c] = Effect_ToSample(double(frame[c]) * g);
    }
}

// ---- bitcrusher

BitcrusherEffect::BitcrusherEffect(const double* params) {
    SetBypass(params[0]);
    m_gain.Init(Effect_Clamp(Desc(EffectType::Bitcrusher, 1), params[1]));
    // The conversion to int drops the fraction after clamping: 8.9 becomes 8.
    m_factor.store(int32_t(Effect_Clamp(Desc(EffectType::Bitcrusher, 2), params[2])), R);
    m_resolution.store(int32_t(Effect_Clamp(Desc(EffectType::Bitcrusher, 3), params[3])), R);
    m_mix.Init(float(Effect_Clamp(Desc(EffectType::Bitcrusher, 4), params[4])));
}

void BitcrusherEffect::UpdateParams(uint32_t index, double value) {
    switch (index) {
    case 0: SetBypass(value); break;
    case 1: m_gain.SetTarget(Effect_Clamp(Desc(EffectType::Bitcrusher, 1), value)); break;
    case 2: m_factor.store(int32_t(Effect_Clamp(Desc(EffectType::Bitcrusher, 2), value)), R); break;
    case 3: m_resolution.store(int32_t(Effect_Clamp(Desc(EffectType::Bitcrusher, 3), value)), R); break;
    case 4: m_mix.Set(float(Effect_Clamp(Desc(EffectType::Bitcrusher, 4), value))); break;
    default: break;
    }
}

// Takes a new sample every `factor` frames, holds it in between, and rounds it to the resolution.
// With a factor of 4, frames 0, 4 and 8 are captured, and the counter continues into the next
// block.
void BitcrusherEffect::Process(float* samples, int32_t channels, int32_t frames) {
    if (frames < 1 || channels < 1) return;
    const int32_t n = std::min(channels, 8);
    const bool bypass = IsBypassed();
    const int32_t factor = std::max(m_factor.load(R), 1);
    // Half the number of levels: 8 bits give 128. Below, positive values scale by 127 and the
    // others by 128, as in signed integers, so 0.3 becomes round(38.1) / 127 = 0.2992 and both 1
    // and -1 are kept exactly.
    const double q = std::ldexp(1.0, m_resolution.load(R) - 1);
    for (int32_t f = 0; f < frames; ++f) {
        const double g = m_gain.Next();
        const float m = m_mix.Next();
        float* frame = samples + size_t(f) * size_t(n);
        for (int32_t k = 0; k < n; ++k) {
            const float x = frame[k];
            if (m_holdCounter == 0) {
                const double v = double(x) * g;
                m_held[k] = v > 1.0 ? 1.0 : (v > -1.0 ? v : -1.0);
            }
            if (bypass) continue;
            const double s = m_held[k] > 0 ? q - 1.0 : q;
            // The rounded value is stored back and rounded again on each held frame, which leaves
            // it on the same level while the resolution is unchanged.
            m_held[k] = std::round(m_held[k] * s) / s;
            // The dry part is the input without the gain; the gain reaches only the crushed part,
            // through the captured value.
            frame[k] = Effect_ToSample(float((1.0f - m) * x) + double(m) * m_held[k]);
        }
        // The modulo also brings the counter back into range when the factor was lowered during a
        // hold: 7 with a new factor of 3 becomes 8 % 3 = 2.
        m_holdCounter = (m_holdCounter + 1) % factor;
    }
}

// ---- oscillator

Lfo::Lfo() { MakeShapeTables(); }

void Lfo::SetDeviceFrequency(int32_t frequency) {
    m_frequency.store(frequency, R);
    // Cycles per sample: 2 Hz at 48000 gives 1/24000. A frequency of 0 leaves the phase standing
    // still instead of dividing by zero.
    m_increment.store(frequency != 0 ? m_rate.load(R) / double(frequency) : 0.0, R);
}

void Lfo::SetRate(double rate) {
    // Limits the rate to 0..20; NaN fails both comparisons and becomes 0.
    const double r = rate > 20.0 ? 20.0 : (rate > 0.0 ? rate : 0.0);
    m_rate.store(r, R);
    const int32_t f = m_frequency.load(R);
    m_increment.store(f != 0 ? r / double(f) : 0.0, R);
}

void Lfo::SetPhase(double p, bool addOffset) {
    double x = addOffset ? p + m_offset.load(R) : p;
    // Wraps into one cycle: 1.25 becomes 0.25, and -0.25 becomes 0.75.
    x = x - std::trunc(x);
    if (x < 0) x += 1.0;
    m_phase.store(x, R);
}

// Moves the running phase by the change of offset only, so setting the same offset again does
// nothing. Phase 0.9 with the offset going from 0 to 0.25 reaches 1.15 and wraps to 0.15.
void Lfo::SetOffset(double o) {
    double phase = m_phase.load(R) + (o - m_offset.load(R));
    m_offset.store(o, R);
    while (phase >= 1.0) phase -= 1.0;
    while (phase < 0.0) phase += 1.0;
    m_phase.store(phase, R);
}

void Lfo::SetShape(int32_t shape) { m_shape.store(std::clamp(shape, 0, 4), R); }

double Lfo::Next() {
    const double* table = s_shapes[m_shape.load(R)];
    // Without a table the oscillator yields a constant 1, which leaves the tremolo at full level.
    if (table == nullptr) return 1.0;
    double phase = m_phase.load(R);
    const double p = phase * 512.0;
    int32_t i = int32_t(p);
    const double r = p - double(i);
    // Index 512 can occur: in SetPhase a tiny negative phase plus 1 rounds to exactly 1. The upper
    // neighbour of entry 511 is entry 0, so the interpolation runs across the end of the cycle.
    const double low = table[i >= 512 ? i - 512 : i];
    const double high = table[i + 1 >= 512 ? i - 511 : i + 1];
    phase += m_increment.load(R);
    while (phase >= 1.0) phase -= 1.0;
    m_phase.store(phase, R);
    return low + r * (high - low);
}

// ---- tremolo

namespace {

// Truncates and limits to 0..4 before the cast, since converting NaN or an out-of-range double to
// int is undefined: 2.7 gives 2, 9 gives 4.
int32_t ShapeOf(double v) {
    if (!(v == v)) return 0;
    const double t = std::trunc(v);
    return t > 4 ? 4 : (t > 0 ? int32_t(t) : 0);
}

}  // namespace

TremoloEffect::TremoloEffect(const double* params, const DeviceFormat& format) {
    for (Lfo& lfo : m_lfos) lfo.SetDeviceFrequency(int32_t(format.frequency));
    const double p0 = m_lfos[0].GetPhase();
    for (Lfo& lfo : m_lfos) lfo.SetPhase(p0, true);
    SetBypass(params[0]);
    const double rate = Effect_Clamp(Desc(EffectType::Tremolo, 1), params[1]);
    for (Lfo& lfo : m_lfos) lfo.SetRate(rate);
    const double offset = Effect_Clamp(Desc(EffectType::Tremolo, 3), params[3]);
    // Only odd channels are shifted, so in a stereo pair the right one runs ahead by the offset.
    // Oscillator 0 keeps offset 0 and can serve as the reference phase.
    for (int k = 1; k < 8; k += 2) m_lfos[k].SetOffset(offset);
    const int32_t shape = ShapeOf(params[4]);
    for (Lfo& lfo : m_lfos) lfo.SetShape(shape);
    m_intensity.Init(Effect_Clamp(Desc(EffectType::Tremolo, 2), params[2]));
}

void TremoloEffect::OnSampleRate(const DeviceFormat& format) {
    for (Lfo& lfo : m_lfos) lfo.SetDeviceFrequency(int32_t(format.frequency));
    const double p0 = m_lfos[0].GetPhase();
    // Puts all oscillators back on the phase of the first, each plus its own offset; those beyond
    // the processed channels have not been stepped and would otherwise lag.
    for (Lfo& lfo : m_lfos) lfo.SetPhase(p0, true);
}

void TremoloEffect::UpdateParams(uint32_t index, double value) {
    switch (index) {
    case 0: SetBypass(value); break;
    case 1: {
        const double rate = Effect_Clamp(Desc(EffectType::Tremolo, 1), value);
        for (Lfo& lfo : m_lfos) lfo.SetRate(rate);
        break;
    }
    case 2: m_intensity.SetTarget(Effect_Clamp(Desc(EffectType::Tremolo, 2), value)); break;
    case 3: {
        const double offset = Effect_Clamp(Desc(EffectType::Tremolo, 3), value);
        for (int k = 1; k < 8; k += 2) m_lfos[k].SetOffset(offset);
        break;
    }
    case 4: {
        const int32_t shape = ShapeOf(value);
        for (Lfo& lfo : m_lfos) lfo.SetShape(shape);
        break;
    }
    default: break;
    }
}

void TremoloEffect::Process(float* samples, int32_t channels, int32_t frames) {
    if (frames < 1 || channels < 1) return;
    const int32_t n = std::min(channels, 8);
    const bool bypass = IsBypassed();
    for (int32_t f = 0; f < frames; ++f) {
        const double I = m_intensity.Next();
        float* frame = samples + size_t(f) * size_t(n);
        for (int32_t k = 0; k < n; ++k) {
            const double v = m_lfos[k].Next();
            if (bypass) continue;
            const float x = frame[k];
            // Scales x by (1 - I) + v x I: with I = 0.5 the level moves between half and full as v
            // goes from 0 to 1.
            frame[k] = Effect_ToSample(double(float((1.0 - I) * x)) + double(x) * v * I);
        }
    }
}

// ---- compressor

EnvelopeFollower::EnvelopeFollower(int32_t frequency, double attack, double release)
    : m_attackFrequency(frequency), m_releaseFrequency(frequency), m_attack(attack), m_release(release) {
    // The share of the distance that remains after one step; after `attack` seconds about 37%
    // (1/e) is left. At 48000 and 0.05 s it is exp(-1/2400), about 0.99958.
    m_attackCoefficient = std::exp(-1.0 / (double(frequency) * attack));
    m_releaseCoefficient = std::exp(-1.0 / (double(frequency) * release));
}

void EnvelopeFollower::SetAttack(double t) {
    // The compressor calls this for every frame, so an unchanged time must not cost another
    // exponential.
    if (t == m_attack) return;
    m_attack = t;
    m_attackCoefficient = std::exp(-1.0 / (double(m_attackFrequency) * t));
}

void EnvelopeFollower::SetRelease(double t) {
    if (t == m_release) return;
    m_release = t;
    m_releaseCoefficient = std::exp(-1.0 / (double(m_releaseFrequency) * t));
}

// Moves from the previous value towards the input, by the attack when rising and by the release
// otherwise. With a coefficient of 0.9, going from 0 towards 10 gives 1. The caller keeps the
// result and passes it back in.
double EnvelopeFollower::Process(double input, double previous) const {
    if (input > previous) return input + m_attackCoefficient * (previous - input);
    return input + m_releaseCoefficient * (previous - input);
}

CompressorEffect::CompressorEffect(const double* params, const DeviceFormat& format)
    : m_follower(int32_t(format.frequency), 0.05, 0.25) {
    SetBypass(params[0]);
    m_threshold.store(Effect_Clamp(Desc(EffectType::Compressor, 2), params[2]), R);
    m_ratio.store(Effect_Clamp(Desc(EffectType::Compressor, 3), params[3]), R);
    m_attack.store(Effect_Clamp(Desc(EffectType::Compressor, 4), params[4]), R);
    m_release.store(Effect_Clamp(Desc(EffectType::Compressor, 5), params[5]), R);
    m_ingain.Init(Effect_Clamp(Desc(EffectType::Compressor, 1), params[1]));
    m_outgain.Init(Effect_Clamp(Desc(EffectType::Compressor, 6), params[6]));
}

void CompressorEffect::UpdateParams(uint32_t index, double value) {
    if (index == 0) return SetBypass(value);
    // Must come before the descriptor lookup, which does not check the index.
    if (index > 6) return;
    const double v = Effect_Clamp(Desc(EffectType::Compressor, index), value);
    switch (index) {
    case 1: m_ingain.SetTarget(v); break;
    case 2: m_threshold.exchange(v, R); break;
    case 3: m_ratio.exchange(v, R); break;
    // Only stored here; Process hands the times to the follower, whose fields are not atomic.
    case 4: m_attack.exchange(v, R); break;
    case 5: m_release.exchange(v, R); break;
    default: m_outgain.SetTarget(v); break;
    }
}

void CompressorEffect::Process(float* samples, int32_t channels, int32_t frames) {
    if (frames < 1 || channels < 1) return;
    const int32_t n = std::min(channels, 8);
    const bool bypass = IsBypassed();
    const double thresholdDb = 20.0 * std::log10(m_threshold.load(R));
    const double ratio = m_ratio.load(R);
    double s[8];
    for (int32_t f = 0; f < frames; ++f) {
        const double ig = m_ingain.Next();
        float* frame = samples + size_t(f) * size_t(n);
        double peak = 0.0;
        for (int32_t k = 0; k < n; ++k) {
            s[k] = double(frame[k]) * ig;
            // The loudest channel sets one gain for the whole frame, which keeps the balance
            // between channels. A NaN sample fails the comparison inside std::max and leaves the
            // peak as it was.
            peak = std::max(peak, std::fabs(s[k]));
        }
        // An overflowed product still reads as a finite level, so that the envelope never becomes NaN.
        peak = std::min(peak, DBL_MAX);
        const double over = 20.0 * std::log10(peak) - thresholdDb;  // minus infinity for silence
        m_follower.SetAttack(m_attack.load(R));
        m_follower.SetRelease(m_release.load(R));
        // The envelope is in decibels above the threshold, never a negative input: levels below it
        // count as 0 and let it release. It is tracked during bypass too.
        m_envelope = Effect_Flush(m_follower.Process(std::max(over, 0.0), m_envelope));
        if (bypass) continue;
        // Keeps 1/ratio of the excess: 12 dB over at ratio 4 leaves 3 dB, so the gain is -9 dB,
        // about 0.355.
        const double g = std::pow(10.0, (m_envelope / ratio - m_envelope) / 20.0);
        const double og = m_outgain.Next();
        for (int32_t k = 0; k < n; ++k) frame[k] = Effect_ToSample(g * s[k] * og);
    }
}
