/*
 * Runs two effects in place on interleaved float blocks: a delay that feeds its output back into
 * its line, and a reverb that sends each channel through parallel combs and then through
 * all-passes in series. Parameter updates go into ramped or atomic values, which the processing
 * loops read as they run. A format change resizes the delay's line, whereas the reverb reacts only
 * to the channel count, as its filter lengths are fixed in frames. Bypass sets the mix to zero
 * instead of skipping the work, so the stored sound keeps following the input.
 */
#include "audio/library/mixer/DelayReverbEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/library/HostServices.h"

namespace {

constexpr auto R = std::memory_order_relaxed;

// The index is not checked against the table's count, so callers must pass one that the effect
// type has; those here use the constants 1 to 3.
double ClampParam(EffectType type, uint32_t index, double v) {
    uint32_t count = 0;
    return Effect_Clamp(Effect_ParamTable(uint32_t(type), &count)[index], v);
}

// A NaN fails both comparisons and comes out as 0.
float Clamp01(float v) { return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f); }

// The reverb's input held within +-1e30, far above any signal: the combs and all-passes together gain less than a
// thousand times, so their lines never overflow into infinities (or NaN) that would ring in them for good.
float Bounded(float x) {
    if (!(x == x)) return 0.0f;
    return x > 1e30f ? 1e30f : (x < -1e30f ? -1e30f : x);
}

// Line lengths in frames, not scaled to the sample rate: 1116 frames last 23.25 ms at 48000 Hz.
// Each odd-channel length is its even counterpart plus 23, which keeps the two sides of a stereo
// pair from ringing alike.
const int32_t kCombEven[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const int32_t kCombOdd[8] = {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640};
const int32_t kAllPassEven[4] = {556, 441, 341, 225};
const int32_t kAllPassOdd[4] = {579, 464, 364, 248};

uint32_t LineFrames(uint32_t frequency) {
    const float f = float(frequency);
    // At 48000 Hz this is 240001: five seconds plus one frame for the older neighbour that
    // interpolation reads.
    return uint32_t(1.0f - std::trunc(f * -5.0f));  // 5 f + 1 frames
}

}  // namespace

// ---- delay line

DelayLine::~DelayLine() { Host_Free(m_writePositions); }

void DelayLine::Resize(uint32_t channels, uint32_t frames) {
    channels = std::max(channels, 1u);
    frames = std::max(frames, 1u);
    // The array only grows, and a new one starts with all positions at 0. If the allocation fails,
    // the pointer stays null, Process leaves its block untouched, and the next Resize tries again.
    if (m_writePositions == nullptr || channels > m_positionCapacity) {
        Host_Free(m_writePositions);
        m_writePositions = static_cast<int32_t*>(Host_Alloc(channels * sizeof(int32_t)));
        if (m_writePositions) std::memset(m_writePositions, 0, channels * sizeof(int32_t));
        m_positionCapacity = m_writePositions ? channels : 0;
    }
    AudioBuffer::Resize(channels, frames);
}

// ---- delay

DelayEffect::DelayEffect(const double* params, const DeviceFormat& format)
    : m_deviceFrequency(int32_t(format.frequency)) {
    SetBypass(params[0]);
    m_time.Init(float(ClampParam(EffectType::Delay, 1, params[1])));
    m_feedback.Init(float(ClampParam(EffectType::Delay, 2, params[2])));
    m_mix.Init(float(ClampParam(EffectType::Delay, 3, params[3])));
    m_line.Resize(format.channels, LineFrames(format.frequency));
}

void DelayEffect::OnSampleRate(const DeviceFormat& format) {
    m_line.Resize(format.channels, LineFrames(format.frequency));
    m_deviceFrequency = int32_t(format.frequency);
}

void DelayEffect::UpdateParams(uint32_t index, double value) {
    switch (index) {
    case 0: SetBypass(value); break;
    case 1: m_time.Set(float(ClampParam(EffectType::Delay, 1, value))); break;
    case 2: m_feedback.Set(float(ClampParam(EffectType::Delay, 2, value))); break;
    case 3: m_mix.Set(float(ClampParam(EffectType::Delay, 3, value))); break;
    default: break;
    }
}

void DelayEffect::Process(float* samples, int32_t channels, int32_t frames) {
    if (frames < 1 || channels < 1) return;
    const bool bypass = IsBypassed();
    const int32_t N = int32_t(m_line.GetFrames());
    const int32_t lineChannels = int32_t(m_line.GetChannels());
    int32_t* positions = m_line.WritePositions();
    // A line without frames would make the wrapping loops below run for ever.
    if (N < 1 || positions == nullptr) return;
    for (int32_t f = 0; f < frames; ++f) {
        // The ramps advance once per frame, for all channels together and also during bypass, so
        // they are not left behind when the effect returns.
        const float t = m_time.Next(), fb = m_feedback.Next();
        float m = m_mix.Next();
        if (bypass) m = 0.0f;
        const double d = double(m_deviceFrequency) * double(t);
        // Splits the delay into whole frames and a remainder. A delay of 11.25 frames gives n = 11
        // and r = 0.25, so the wet sample is three quarters of the one 11 back and one quarter of
        // the one 12 back.
        const int32_t n = int32_t(d);
        const double r = d - double(n);
        float* frame = samples + size_t(f) * size_t(channels);
        for (int32_t k = 0; k < channels; ++k) {
            const float x = frame[k];
            // Channels beyond the line's own (a block wider than the device) read and write nothing.
            const bool inLine = k < lineChannels;
            int32_t w = inLine ? positions[k] : 0;
            // Positions before the start of the line wrap to its end; the second index is one
            // frame older than the first.
            int32_t i0 = w - n, i1 = w - n - 1;
            while (i0 < 0) i0 += N;
            while (i1 < 0) i1 += N;
            const float s0 = m_line.GetSample(uint32_t(k), uint32_t(i0));
            const float s1 = m_line.GetSample(uint32_t(k), uint32_t(i1));
            // The position moves only after both reads, so w is the newest stored sample while
            // reading and the slot to fill from here on. Even a delay time of 0 thus returns the
            // previous frame, never the current one.
            w = (w + 1) % N;
            if (inLine) positions[k] = w;
            const float wet = Effect_Flush(Effect_ToSample(s0 + (s1 - s0) * r));
            // The input is stored with the wet signal scaled by the feedback, so each repeat is
            // quieter than the last when the feedback is below 1.
            m_line.SetSample(uint32_t(k), uint32_t(w), Effect_Flush(Effect_ToSample(wet * fb + x)));
            frame[k] = Effect_Flush(Effect_ToSample(double(float(x * (1.0f - m))) + double(wet) * double(m)));
        }
    }
}

// ---- reverb

Reverb1Effect::Reverb1Effect(const double* params, const DeviceFormat& format) {
    SetBypass(params[0]);
    // No channel is configured yet, so these two setters only store their values; OnSampleRate
    // then copies them into the combs it creates.
    SetSize(params[1]);
    SetDamp(params[2]);
    m_mix.Init(float(ClampParam(EffectType::Reverb1, 3, params[3])));
    OnSampleRate(format);
}

Reverb1Effect::~Reverb1Effect() {
    for (Comb& c : m_combs) Host_Free(c.buffer);
    for (AllPass& a : m_allPasses) Host_Free(a.buffer);
}

void Reverb1Effect::SetSize(double v) {
    const double c = v > 1.0 ? 1.0 : (v > 0.0 ? v : 0.0);
    // Maps 0..1 to a comb feedback of about 0.7..0.98, so 0.5 gives 0.84. Staying below 1 is what
    // lets the tail die away.
    const float size = float(c * 0.2800000011920929 + 0.699999988079071);
    m_roomSize.store(size, R);
    for (int32_t i = 0; i < m_channels * 8; ++i) m_combs[i].feedback.store(Clamp01(size), R);
}

void Reverb1Effect::SetDamp(double v) {
    const double c = v > 1.0 ? 1.0 : (v > 0.0 ? v : 0.0);
    // Maps 0..1 to 0..0.4. The two weights add up to 1: a setting of 0.5 gives damp1 = 0.2 and
    // damp2 = 0.8, so damping dulls the high frequencies without changing the level of the lowest.
    const float damp = float(c * 0.4000000059604645);
    m_damping.store(damp, R);
    for (int32_t i = 0; i < m_channels * 8; ++i) {
        m_combs[i].damp1.store(Clamp01(damp), R);
        m_combs[i].damp2.store(1.0f - Clamp01(damp), R);
    }
}

void Reverb1Effect::UpdateParams(uint32_t index, double value) {
    switch (index) {
    case 0: SetBypass(value); break;
    case 1: SetSize(value); break;
    case 2: SetDamp(value); break;
    case 3: m_mix.Set(float(ClampParam(EffectType::Reverb1, 3, value))); break;
    default: break;
    }
}

void Reverb1Effect::OnSampleRate(const DeviceFormat& format) {
    // Eight channels is the limit that the arrays of 64 combs and 32 all-passes allow. Channels
    // configured both before and after keep their lines and their tail.
    const int32_t p = m_channels, n = int32_t(std::min(format.channels, 8u));
    // New channels: even ones first, then odd ones.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t k = p; k < n; ++k) {
            // Going from 2 to 6 channels sets up 2 and 4 in the first pass, then 3 and 5.
            if ((k & 1) != pass) continue;
            const bool odd = (k & 1) != 0;
            for (int j = 0; j < 8; ++j) {
                Comb& c = m_combs[k * 8 + j];
                Host_Free(c.buffer);
                c.size = std::max(odd ? kCombOdd[j] : kCombEven[j], 1);
                c.buffer = static_cast<float*>(Host_Alloc(size_t(c.size) * sizeof(float)));
                if (c.buffer) std::memset(c.buffer, 0, size_t(c.size) * sizeof(float));
                c.index = 0;
                c.store = 0;
                c.feedback.store(Clamp01(m_roomSize.load(R)), R);
                c.damp1.store(Clamp01(m_damping.load(R)), R);
                c.damp2.store(1.0f - Clamp01(m_damping.load(R)), R);
            }
            for (int j = 0; j < 4; ++j) {
                AllPass& a = m_allPasses[k * 4 + j];
                Host_Free(a.buffer);
                a.size = std::max(odd ? kAllPassOdd[j] : kAllPassEven[j], 1);
                a.buffer = static_cast<float*>(Host_Alloc(size_t(a.size) * sizeof(float)));
                if (a.buffer) std::memset(a.buffer, 0, size_t(a.size) * sizeof(float));
                a.index = 0;
                a.feedback = 0.5f;
            }
        }
    }
    // Channels no longer present give their lines back; the null pointers let a later growth
    // allocate them afresh.
    for (int32_t k = n; k < p; ++k) {
        for (int j = 0; j < 8; ++j) {
            Comb& c = m_combs[k * 8 + j];
            Host_Free(c.buffer);
            c.buffer = nullptr;
            c.size = c.index = 0;
            c.store = 0;
        }
        for (int j = 0; j < 4; ++j) {
            AllPass& a = m_allPasses[k * 4 + j];
            Host_Free(a.buffer);
            a.buffer = nullptr;
            a.size = a.index = 0;
        }
    }
    m_channels = n;
}

void Reverb1Effect::Process(float* samples, int32_t channels, int32_t frames) {
    // The block has the device's channel count, which is the configured one except for the blocks a newly opened
    // device mixes before its format reaches the effects: those are walked by their own count, so that a block
    // with fewer channels is not run past its end.
    const int32_t n = std::min(m_channels, channels), stride = channels;
    if (frames < 1 || n < 1) return;
    const bool bypass = IsBypassed();
    for (int32_t f = 0; f < frames; ++f) {
        float m = m_mix.Next();
        if (bypass) m = 0.0f;
        float* frame = samples + size_t(f) * size_t(stride);
        for (int32_t k = 0; k < n; ++k) {
            const float x = frame[k];
            // The small factor makes up for the gain of the combs: at a feedback of 0.98 a steady
            // input grows 50 times in each, 400 times in all eight, and 0.015 brings that down to
            // 6.
            const float in = Bounded(x) * 0.014999999664723873f;
            float acc = 0.0f;
            for (int j = 0; j < 8; ++j) {
                Comb& c = m_combs[k * 8 + j];
                // A filter whose allocation failed is passed over, and the others still sound.
                if (c.buffer == nullptr) continue;
                const float y = Effect_Flush(c.buffer[c.index]);
                // A one-pole low-pass inside the loop, so high frequencies fade faster with each
                // round.
                c.store = Effect_Flush(y * c.damp2.load(R) + c.store * c.damp1.load(R));
                c.buffer[c.index] = in + c.store * c.feedback.load(R);
                if (++c.index >= c.size) c.index = 0;
                acc += y;
            }
            float v = acc;
            for (int j = 0; j < 4; ++j) {
                AllPass& a = m_allPasses[k * 4 + j];
                if (a.buffer == nullptr) continue;
                const float b = Effect_Flush(a.buffer[a.index]);
                a.buffer[a.index] = v + b * a.feedback;
                if (++a.index >= a.size) a.index = 0;
                // At a feedback of 0.5 a steady v settles at b = 2v, so b - v is v again: the
                // stage spreads the sound in time and keeps its level.
                v = b - v;
            }
            frame[k] = Effect_ToSample((1.0f - m) * x + v * m);
        }
    }
}
