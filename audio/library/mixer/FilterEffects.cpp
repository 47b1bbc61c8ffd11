/*
 * Filters interleaved float blocks in place, either with one second-order section or with an
 * equaliser that runs up to eight other effects in slot order. A change that affects a section's
 * response recomputes five normalised coefficients, which its processing loop loads once per
 * block. Neither kind stops working under bypass: the section keeps its history up to date but
 * leaves the samples alone, and the equaliser runs its bands and then puts back a copy of the
 * input. The bands are held by weak pointers, so something else has to keep them alive.
 */
#include "audio/library/mixer/FilterEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kTwoPiF32 = 6.2831854820251465;  // 2 pi in single precision

// Limits to 10 Hz up to 0.45 of the sample rate, 21600 Hz at 48000, which stays clear of half the
// rate. The lower limit is applied last, so it wins at a tiny rate, and it also catches NaN.
double ClampFrequency(double v, int32_t deviceFrequency) {
    const double top = 0.45 * double(deviceFrequency);
    double f = v > top ? top : v;
    return f > 10.0 ? f : 10.0;
}

double ClampIndex(EffectType type, uint32_t index, double v) {
    uint32_t count = 0;
    const EffectParamDesc* table = Effect_ParamTable(uint32_t(type), &count);
    // An index that the type's table lacks leaves the value unclamped.
    return index < count ? Effect_Clamp(table[index], v) : v;
}

}  // namespace

BiquadEffect::BiquadEffect(EffectType type, const double* params, const DeviceFormat& format)
    : m_type(type), m_deviceFrequency(int32_t(format.frequency)) {
    SetBypass(params[0]);
    m_freq.store(ClampFrequency(params[1], m_deviceFrequency), std::memory_order_relaxed);
    m_q.store(ClampIndex(type, 2, params[2]), std::memory_order_relaxed);
    // Only these three types read a fourth parameter, so the array may be shorter for the others.
    if (type == EffectType::PeakEQ || type == EffectType::HiShelf || type == EffectType::LoShelf)
        m_gain.store(ClampIndex(type, 3, params[3]), std::memory_order_relaxed);
    Recompute();
}

void BiquadEffect::Recompute() {
    const double fs = double(m_deviceFrequency);
    const double f = m_freq.load(std::memory_order_relaxed), q = m_q.load(std::memory_order_relaxed);
    const double w0 = f * kTwoPiF32 / fs, c = std::cos(w0), s = std::sin(w0), alpha = s / (2.0 * q);
    // The gain is a linear factor and A its square root, because each of these shapes reaches A
    // times A at full effect. A peak with gain 4 has A = 2 and raises its centre frequency 4
    // times.
    const double A = std::sqrt(m_gain.load(std::memory_order_relaxed)), beta = 2.0 * std::sqrt(A) * alpha;
    double b0, b1, b2, a0, a1, a2;
    // A shelf's numerator terms are A times these; near the top of the gain range A times A overflows.
    double p0 = 0, p1 = 0, p2 = 0;
    switch (m_type) {
    case EffectType::LPF2:
        b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    case EffectType::HPF2:
        b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    case EffectType::PeakEQ:
        b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A, a0 = 1 + alpha / A, a1 = -2 * c, a2 = 1 - alpha / A;
        break;
    case EffectType::LoShelf:
        p0 = (A + 1) - (A - 1) * c + beta, p1 = 2 * ((A - 1) - (A + 1) * c), p2 = (A + 1) - (A - 1) * c - beta;
        b0 = A * p0, b1 = A * p1, b2 = A * p2;
        a0 = (A + 1) + (A - 1) * c + beta;
        a1 = -2 * ((A - 1) + (A + 1) * c);
        a2 = (A + 1) + (A - 1) * c - beta;
        break;
    default:  // HiShelf
        p0 = (A + 1) + (A - 1) * c + beta, p1 = -2 * ((A - 1) + (A + 1) * c), p2 = (A + 1) + (A - 1) * c - beta;
        b0 = A * p0, b1 = A * p1, b2 = A * p2;
        a0 = (A + 1) - (A - 1) * c + beta;
        a1 = 2 * ((A - 1) - (A + 1) * c);
        a2 = (A + 1) - (A - 1) * c - beta;
        break;
    }
    // Dividing by a0 makes the filter's own a0 equal to 1, so five numbers describe it.
    double k0 = b0 / a0, k1 = b1 / a0, k2 = b2 / a0;
    if (!std::isfinite(b0) || !std::isfinite(b1) || !std::isfinite(b2)) {
        // Divided by a0 before the factor A, the same coefficients stay finite: an infinite numerator made them
        // infinite and the filter's output NaN, so that the shelf went silent where it should boost.
        k0 = A * (p0 / a0), k1 = A * (p1 / a0), k2 = A * (p2 / a0);
    }
    m_b0.store(k0, std::memory_order_relaxed);
    m_b1.store(k1, std::memory_order_relaxed);
    m_b2.store(k2, std::memory_order_relaxed);
    m_a1.store(a1 / a0, std::memory_order_relaxed);
    m_a2.store(a2 / a0, std::memory_order_relaxed);
}

// The order is b0, b1, b2, a1, a2. The last two keep their sign, and Process subtracts them.
void BiquadEffect::Coefficients(double out[5]) const {
    out[0] = m_b0.load(std::memory_order_relaxed);
    out[1] = m_b1.load(std::memory_order_relaxed);
    out[2] = m_b2.load(std::memory_order_relaxed);
    out[3] = m_a1.load(std::memory_order_relaxed);
    out[4] = m_a2.load(std::memory_order_relaxed);
}

void BiquadEffect::OnSampleRate(const DeviceFormat& format) {
    // The stored frequency is kept as it was set, even above the new limit.
    m_deviceFrequency = int32_t(format.frequency);
    // The angle w0 depends on the sample rate, so the old coefficients would move the filter's
    // frequency.
    Recompute();
}

void BiquadEffect::UpdateParams(uint32_t index, double value) {
    switch (index) {
    // Bypass does not enter the coefficients, so nothing is recomputed.
    case 0: SetBypass(value); return;
    case 1: m_freq.store(ClampFrequency(value, m_deviceFrequency), std::memory_order_relaxed); break;
    case 2: m_q.store(ClampIndex(m_type, 2, value), std::memory_order_relaxed); break;
    case 3:
        if (m_type != EffectType::PeakEQ && m_type != EffectType::HiShelf && m_type != EffectType::LoShelf) return;
        m_gain.store(ClampIndex(m_type, 3, value), std::memory_order_relaxed);
        break;
    default: return;
    }
    Recompute();
}

void BiquadEffect::Process(float* samples, int32_t channels, int32_t frames) {
    if (frames < 1 || channels < 1) return;
    const int32_t n = std::min(channels, 8);
    double k[5];
    // Loaded once, so the whole block is filtered with the same five values.
    Coefficients(k);
    const bool bypass = IsBypassed();
    for (int32_t f = 0; f < frames; ++f) {
        float* frame = samples + size_t(f) * size_t(n);
        for (int32_t ch = 0; ch < n; ++ch) {
            const float x = frame[ch];
            const double y = k[0] * x + k[1] * m_x1[ch] + k[2] * m_x2[ch] - k[3] * m_y1[ch] - k[4] * m_y2[ch];
            const float out = Effect_Flush(Effect_ToSample(y));
            // The older history entries are filled first; the other way round, both would hold the
            // newest sample.
            m_x2[ch] = m_x1[ch];
            m_y2[ch] = m_y1[ch];
            m_x1[ch] = Effect_Flush(x);
            m_y1[ch] = out;
            // History advances during bypass too, so switching the filter back in continues from
            // the current sound and not from an old one.
            if (!bypass) frame[ch] = out;
        }
    }
}

EQEffect::EQEffect(const double* params) { SetBypass(params[0]); }

void EQEffect::UpdateParams(uint32_t index, double value) {
    if (index == 0) SetBypass(value);
}

void EQEffect::SetSubEffect(uint32_t slot, const std::shared_ptr<AudioEffect>& effect) {
    if (slot > 7) return;
    AudioMixer* mixer = AudioMixer::Get();
    // The bands are replaced under the mixer's lock. An empty pointer clears the slot, and slots
    // above 7 are ignored.
    if (mixer) mixer->Lock();
    m_bands[slot] = effect;
    if (mixer) mixer->Unlock();
}

void EQEffect::Process(float* samples, int32_t channels, int32_t frames) {
    if (frames < 1 || channels < 1) return;
    const int32_t n = std::min(channels, 8);
    // The bands overwrite the block, so the input is saved first, in case it has to be restored.
    m_copy.Resize(uint32_t(n), uint32_t(frames));
    std::memcpy(m_copy.GetData(), samples, size_t(frames) * size_t(n) * sizeof(float));
    // Each band works on the result of the one before it. Slots that are empty, or whose effect is
    // gone, are skipped, and the locked pointer keeps an effect alive while it runs.
    for (auto& band : m_bands)
        if (std::shared_ptr<AudioEffect> effect = band.lock()) effect->Process(samples, n, frames);
    // Restoring afterwards, instead of skipping the bands, keeps their histories in step with the
    // input.
    if (IsBypassed())
        for (int32_t f = 0; f < frames; ++f)
            for (int32_t ch = 0; ch < n; ++ch)
                samples[size_t(f) * size_t(n) + size_t(ch)] = m_copy.GetSample(uint32_t(ch), uint32_t(f));
}
