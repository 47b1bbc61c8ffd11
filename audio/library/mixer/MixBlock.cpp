// Block mixing: feeding and rendering the sources, the bus stage, the conversion into the device format, and the
// advance of the play positions after the block.
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/library/DecodingManager.h"
#include "audio/library/PlaybackEventQueue.h"
#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/ALCcontext.h"
#include "audio/library/mixer/ALCdevice.h"
#include "audio/library/mixer/ALFormat.h"
#include "audio/library/mixer/ALbuffer.h"
#include "audio/library/mixer/ALsource.h"
#include "audio/library/mixer/AudioMixer.h"

namespace {

constexpr uint32_t kFractionBits = 14;
constexpr uint32_t kFractionOne = 1u << kFractionBits;  // one source frame per output frame
constexpr uint32_t kFractionMask = kFractionOne - 1;
constexpr float kRampEpsilon = 1.1920929e-7f;

// The render cursor over a source's queue: the current frame and its interpolation neighbour, each a buffer and a
// frame index in it, and the 14-bit fraction. It starts at the source's position and is never written back.
struct Cursor {
    const ALsource* source;  // whose loop range each buffer is played with
    const ALbuffer* buffer;
    uint32_t frame;
    const ALbuffer* nextBuffer;
    uint32_t nextFrame;
    uint32_t fraction;
};

// The neighbour of the current frame: the next frame; across the loop end the frame as far past the loop start;
// past the data the first frames of the next queued buffer when it is long enough, else the current frame itself.
void SetNeighbour(Cursor& c, bool looping) {
    const ALbuffer* b = c.buffer;
    const LoopRange loop = Source_LoopRange(c.source, b);
    const uint64_t n = uint64_t(c.frame) + 1;
    if (looping && n >= loop.end && c.frame < loop.end) {
        c.nextBuffer = b;
        c.nextFrame = uint32_t(loop.start + (n - loop.end));
        if (c.nextFrame >= b->frameCount) c.nextFrame = c.frame;
    } else if (n >= b->frameCount) {
        const ALbuffer* next = b->queueNext;
        if (next && n - b->frameCount < next->frameCount) {
            c.nextBuffer = next;
            c.nextFrame = uint32_t(n - b->frameCount);
        } else {
            c.nextBuffer = b;
            c.nextFrame = c.frame;
        }
    } else {
        c.nextBuffer = b;
        c.nextFrame = uint32_t(n);
    }
}

// Advances the cursor one output frame: wraps at the loop end (by the loop length, as often as the step needs), or
// moves into the next queued buffer past the end of the data; false when the data ran out.
bool Step(Cursor& c, uint32_t step, bool looping) {
    const uint64_t f = uint64_t(c.fraction) + step;
    c.fraction = uint32_t(f & kFractionMask);
    const uint64_t old = c.frame;
    uint64_t index = old + (f >> kFractionBits);
    const ALbuffer* b = c.buffer;
    const LoopRange loop = Source_LoopRange(c.source, b);
    if (looping && index >= loop.end && old < loop.end && loop.end > loop.start) {
        index = (index - loop.end) % (loop.end - loop.start) + loop.start;
    } else {
        while (index >= b->frameCount) {
            const ALbuffer* next = b->queueNext;
            if (next == nullptr) return false;
            index -= b->frameCount;
            b = next;
        }
    }
    c.buffer = b;
    c.frame = uint32_t(index);
    SetNeighbour(c, looping);
    return true;
}

struct Unsigned8 {
    static constexpr size_t kBytes = 1;
    static float Get(const uint8_t* data, size_t i) { return float(int32_t(data[i]) - 128) * (1.0f / 128.0f); }
};
struct Signed16 {
    static constexpr size_t kBytes = 2;
    static float Get(const uint8_t* data, size_t i) {
        int16_t v;
        std::memcpy(&v, data + i * 2, 2);
        return float(v) * (1.0f / 32768.0f);
    }
};
struct Float32 {
    static constexpr size_t kBytes = 4;
    static float Get(const uint8_t* data, size_t i) {
        float v;
        std::memcpy(&v, data + i * 4, 4);
        return v;
    }
};

// The frames of a run, k = 0 .. count - 1, frame k interpolated at (fraction + k x step) >> 14 frames after data,
// with t = that sum's low 14 bits / 16384. The caller keeps fraction + (count - 1) x step below 2^32 and every
// frame read, neighbour included, inside the data.
template <typename Decode, uint32_t CH>
void InterpolateRun(const uint8_t* data, float* to, uint32_t fraction, uint32_t step, uint32_t count) {
    uint32_t k = 0;
#if defined(__SSE2__)
    // 16-bit data four frames at a time. One 32-bit load per mono frame (two per stereo one) takes the frame and
    // its neighbour together; the lanes do the scalar loop's operations in its order, so the samples are the same.
    if constexpr (Decode::kBytes == 2) {
        const __m128i mask = _mm_set1_epi32(int32_t(kFractionMask));
        const __m128 scale = _mm_set1_ps(1.0f / kFractionOne), one = _mm_set1_ps(1.0f);
        const __m128 unit = _mm_set1_ps(1.0f / 32768.0f);
        __m128i total = _mm_add_epi32(_mm_set1_epi32(int32_t(fraction)),
                                      _mm_setr_epi32(0, int32_t(step), int32_t(2 * step), int32_t(3 * step)));
        const __m128i advance = _mm_set1_epi32(int32_t(4 * step));  // wraps only past the last frame read
        for (; k + 4 <= count; k += 4) {
            alignas(16) uint32_t at[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_srli_epi32(total, kFractionBits));
            const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(total, mask)), scale);
            const __m128 u = _mm_sub_ps(one, t);
            total = _mm_add_epi32(total, advance);
            if constexpr (CH == 1) {
                uint32_t w[4];
                for (int j = 0; j < 4; ++j) std::memcpy(&w[j], data + size_t(at[j]) * 2, 4);
                const __m128i pairs = _mm_setr_epi32(int32_t(w[0]), int32_t(w[1]), int32_t(w[2]), int32_t(w[3]));
                const __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16)), unit);
                const __m128 n = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16)), unit);
                _mm_storeu_ps(to + k, _mm_add_ps(_mm_mul_ps(u, a), _mm_mul_ps(t, n)));
            } else {
                // Per frame 64 bits: left, right, next left, next right; two frames per vector of outputs.
                for (int half = 0; half < 4; half += 2) {
                    const __m128i w0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + size_t(at[half]) * 4));
                    const __m128i w1 =
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + size_t(at[half + 1]) * 4));
                    // [frame 0 L R, frame 1 L R] and [neighbour 0 L R, neighbour 1 L R] as 16-bit lanes.
                    const __m128i v = _mm_unpacklo_epi32(w0, w1);
                    const __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16)), unit);
                    const __m128 n = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16)), unit);
                    // t of the two frames, each for both channels.
                    const __m128 th = half == 0 ? _mm_unpacklo_ps(t, t) : _mm_unpackhi_ps(t, t);
                    const __m128 uh = half == 0 ? _mm_unpacklo_ps(u, u) : _mm_unpackhi_ps(u, u);
                    _mm_storeu_ps(to + size_t(k + half) * 2, _mm_add_ps(_mm_mul_ps(uh, a), _mm_mul_ps(th, n)));
                }
            }
        }
    }
#endif
    for (; k < count; ++k) {
        const uint32_t total = fraction + k * step;
        const size_t at = size_t(total >> kFractionBits) * CH;
        const float t = float(int32_t(total & kFractionMask)) * (1.0f / kFractionOne);
        for (uint32_t ch = 0; ch < CH; ++ch) {
            const float a = Decode::Get(data, at + ch), n = Decode::Get(data, at + CH + ch);
            to[size_t(k) * CH + ch] = (1.0f - t) * a + t * n;
        }
    }
}

// The render functions share one shape and differ in sample decoding and channel count.
//
// Fast path: while the current frame and its neighbour both lie before the limit (the loop end of a looping source
// not yet past it, else the end of the data), the neighbour is simply the next frame of the same buffer and a step
// cannot cross anything, so the inner loop only interpolates and adds. Invariant: frame + 1 < limit for every
// frame read there. The frame whose advance could reach the limit, and every frame near a boundary, goes through
// the general Step.
template <typename Decode, uint32_t CH>
uint32_t Render(float* scratch, uint32_t frames, const ALsource* s, uint32_t deviceFrequency) {
    const ALbuffer* b = s->currentBuffer;
    if (b == nullptr || b->data == nullptr || s->playPosition >= b->frameCount) return 0;
    const bool looping = s->looping != 0;
    const uint32_t step = Mixer_SourceStep(s, deviceFrequency);
    Cursor c{s, b, s->playPosition, b, s->playPosition, s->fraction & kFractionMask};
    SetNeighbour(c, looping);
    uint32_t i = 0;
    while (i < frames) {
        const ALbuffer* cb = c.buffer;
        const uint32_t loopEnd = Source_LoopRange(s, cb).end;
        const uint32_t limit = (looping && c.frame < loopEnd) ? loopEnd : cb->frameCount;
        uint32_t run = 0;
        if (uint64_t(c.frame) + 2 <= limit && c.nextBuffer == cb && c.nextFrame == c.frame + 1) {
            const uint64_t maxAdvance = uint64_t(limit) - 2 - c.frame;  // frames the cursor may move and stay simple
            const uint64_t room = ((maxAdvance + 1) << kFractionBits) - 1 - c.fraction;
            const uint64_t steps = step == 0 ? uint64_t(frames) : room / step + 1;
            run = uint32_t(std::min<uint64_t>(steps, frames - i));
        }
        // The frames of the run before its last one, each found from the run's start (k steps on is
        // (fraction + k x step) >> 14 frames on), so that no chain runs from frame to frame. The sum is held below
        // 2^32 by shortening the run.
        uint32_t fast = run > 1 ? run - 1 : 0;
        if (step > 0) fast = std::min(fast, (0xFFFFFFFFu - kFractionMask) / step + 1);
        if (fast > 0) {
            InterpolateRun<Decode, CH>(cb->data + size_t(c.frame) * CH * Decode::kBytes, scratch + size_t(i) * CH,
                                       c.fraction, step, fast);
            const uint64_t total = uint64_t(c.fraction) + uint64_t(fast) * step;
            c.frame += uint32_t(total >> kFractionBits);
            c.fraction = uint32_t(total & kFractionMask);
            i += fast;
            SetNeighbour(c, looping);
        }
        // One frame through the general rules.
        const float t = float(c.fraction) * (1.0f / kFractionOne);
        for (uint32_t ch = 0; ch < CH; ++ch) {
            const float a = Decode::Get(c.buffer->data, size_t(c.frame) * CH + ch);
            const float n = Decode::Get(c.nextBuffer->data, size_t(c.nextFrame) * CH + ch);
            scratch[size_t(i) * CH + ch] = (1.0f - t) * a + t * n;
        }
        if (!Step(c, step, looping)) return i;
        ++i;
    }
    return frames;
}

using RenderFunction = uint32_t (*)(float*, uint32_t, const ALsource*, uint32_t);

}  // namespace

// The render table by [source channels][bytes per sample]; 64-bit samples have no function.
uint32_t Mixer_RenderMono8(float* o, uint32_t n, const ALsource* s, uint32_t f) { return Render<Unsigned8, 1>(o, n, s, f); }
uint32_t Mixer_RenderMono16(float* o, uint32_t n, const ALsource* s, uint32_t f) { return Render<Signed16, 1>(o, n, s, f); }
uint32_t Mixer_RenderMonoFloat(float* o, uint32_t n, const ALsource* s, uint32_t f) { return Render<Float32, 1>(o, n, s, f); }
uint32_t Mixer_RenderStereo8(float* o, uint32_t n, const ALsource* s, uint32_t f) { return Render<Unsigned8, 2>(o, n, s, f); }
uint32_t Mixer_RenderStereo16(float* o, uint32_t n, const ALsource* s, uint32_t f) { return Render<Signed16, 2>(o, n, s, f); }
uint32_t Mixer_RenderStereoFloat(float* o, uint32_t n, const ALsource* s, uint32_t f) { return Render<Float32, 2>(o, n, s, f); }

namespace {

const RenderFunction kMixerRenderTable[3][5] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {nullptr, Mixer_RenderMono8, Mixer_RenderMono16, nullptr, Mixer_RenderMonoFloat},
    {nullptr, Mixer_RenderStereo8, Mixer_RenderStereo16, nullptr, Mixer_RenderStereoFloat},
};

RenderFunction RenderFunctionFor(uint32_t channels, uint32_t bytes) {
    if (channels > 2 || bytes > 4) return nullptr;
    return kMixerRenderTable[channels][bytes];
}

}  // namespace

uint32_t Mixer_SourceStep(const ALsource* s, uint32_t deviceFrequency) {
    const ALbuffer* b = s->currentBuffer;
    if (b == nullptr || deviceFrequency == 0) return kFractionOne;
    const float step = s->pitchFactor * s->pitch * float(b->frequency) / float(deviceFrequency) * float(kFractionOne);
    // A step beyond 32 bits (an extreme pitch) is held at the largest; NaN and negatives do not move.
    if (!(step > 0)) return 0;
    return step >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(step);
}

uint32_t Mixer_RenderSource(float* scratch, uint32_t frames, const ALsource* s, uint32_t deviceFrequency) {
    const ALbuffer* b = s->currentBuffer;
    if (b == nullptr) return 0;
    RenderFunction fn = RenderFunctionFor(FormatChannels(b->format), FormatBytesPerSample(b->format));
    return fn ? fn(scratch, frames, s, deviceFrequency) : 0;
}

float Mixer_ChannelCoefficient(const ALCdevice_struct* device, uint32_t sc, uint32_t dc, uint32_t s, uint32_t d) {
    if (sc == 1) return 1.0f;
    if (sc != 2) return 0.0f;
    const uint32_t sp = d < 9 ? device->channelMap[d] : 0xFFFFFFFFu;
    const bool left = s == 0;
    const uint32_t front = left ? kSpeakerFrontLeft : kSpeakerFrontRight;
    const uint32_t back = left ? kSpeakerBackLeft : kSpeakerBackRight;
    switch (dc) {
    case 1: return 0.707f;
    case 2: return sp == front ? 1.0f : 0.0f;
    case 4: return (sp == front || sp == back) ? 1.0f : 0.0f;
    case 6:
        if (sp == front || sp == back) return 1.0f;
        return sp == kSpeakerFrontCentre ? 0.707f : 0.0f;
    case 7:
        if (sp == front || sp == back) return 1.0f;
        return (sp == kSpeakerFrontCentre || sp == kSpeakerBackCentre) ? 0.707f : 0.0f;
    case 8:
        if (sp == front || sp == back) return 1.0f;
        if (sp == kSpeakerFrontCentre) return 0.707f;
        return sp == (left ? kSpeakerSideLeft : kSpeakerSideRight) ? 0.5f : 0.0f;
    default: return 0.0f;
    }
}

namespace {

// The gains of one source for one block, a pair per (source channel s, output channel d) at s x dc + d: the gain of
// the first frame and its change per frame over the ramp (0 for a pair that does not ramp, whose gain therefore
// stays at its start). A pair that neither ramps nor starts above 0 adds nothing and is skipped.
struct PairGains {
    float start[2 * 9];
    float step[2 * 9];
};

PairGains GainsOfPairs(const ALCdevice_struct* device, uint32_t sc, uint32_t dc, const SpatialGains& prev,
                       const SpatialGains& next, uint32_t ramp) {
    PairGains p;
    for (uint32_t s = 0; s < sc; ++s) {
        for (uint32_t d = 0; d < dc; ++d) {
            const float c = Mixer_ChannelCoefficient(device, sc, dc, s, d);
            const float g0 = c * prev.gains[d], g1 = c * next.gains[d];
            const float step = ramp >= 1 ? (g1 - g0) / float(ramp) : 0.0f;
            p.start[s * dc + d] = g0;
            p.step[s * dc + d] = std::fabs(step) > kRampEpsilon ? step : 0.0f;
        }
    }
    return p;
}

// Adds the scratch into the destination pair by pair: the first `ramped` frames of a ramping pair move its gain
// by its step after each frame, the rest hold the gain reached. Output sample (frame i, channel d) lies at
// i x dc + d in an interleaved destination, at d x channelSpan + i in a channel-major one, where each pair is a
// plain loop over consecutive floats for the compiler to vectorise. Per output sample the source channels add in
// channel order either way.
template <bool ChannelMajor>
void AddPairs(const float* in, uint32_t sc, float* out, uint32_t dc, size_t channelSpan, const PairGains& p,
              uint32_t ramp, uint32_t count) {
    const uint32_t ramped = std::min(ramp, count);
    for (uint32_t s = 0; s < sc; ++s) {
        for (uint32_t d = 0; d < dc; ++d) {
            const float step = p.step[s * dc + d];
            float g = p.start[s * dc + d];
            const float* from = in + s;
            float* to = ChannelMajor ? out + d * channelSpan : out + d;
            const size_t stride = ChannelMajor ? 1 : dc;
            uint32_t i = 0;
            if (step != 0.0f) {
                for (; i < ramped; ++i, g += step) to[i * stride] += g * from[size_t(i) * sc];
            } else if (g == 0.0f) {
                continue;  // adding zero gain changes nothing
            }
            if (sc == 1) {
                for (; i < count; ++i) to[i * stride] += g * in[i];
            } else {
                for (; i < count; ++i) to[i * stride] += g * from[size_t(i) * sc];
            }
        }
    }
}

// A mono source's channels that hold their gains, up to three in one pass over its samples (it adds one product
// to each output sample, so the channels' order does not matter): each sample is read once for all of them.
void AddHeldChannels(const float* in, float* const* to, const float* g, uint32_t n, uint32_t count) {
    for (; n >= 3; n -= 3, to += 3, g += 3) {
        float *a = to[0], *b = to[1], *c = to[2];
        const float ga = g[0], gb = g[1], gc = g[2];
        for (uint32_t i = 0; i < count; ++i) {
            const float x = in[i];
            a[i] += ga * x;
            b[i] += gb * x;
            c[i] += gc * x;
        }
    }
    if (n == 2) {
        float *a = to[0], *b = to[1];
        const float ga = g[0], gb = g[1];
        for (uint32_t i = 0; i < count; ++i) {
            const float x = in[i];
            a[i] += ga * x;
            b[i] += gb * x;
        }
    } else if (n == 1) {
        float* a = to[0];
        const float ga = g[0];
        for (uint32_t i = 0; i < count; ++i) a[i] += ga * in[i];
    }
}

// AddPairs<true> for a mono source: the ramping channels one by one, those that hold their gains all together.
void AddMonoChannelMajor(const float* in, float* out, uint32_t dc, size_t channelSpan, const PairGains& p,
                         uint32_t ramp, uint32_t count) {
    const uint32_t ramped = std::min(ramp, count);
    float* held[9];
    float heldGain[9];
    uint32_t n = 0;
    for (uint32_t d = 0; d < dc; ++d) {
        float* to = out + d * channelSpan;
        const float step = p.step[d];
        float g = p.start[d];
        if (step == 0.0f) {
            if (g != 0.0f) held[n] = to, heldGain[n++] = g;  // a zero gain adds nothing
            continue;
        }
        uint32_t i = 0;
        for (; i < ramped; ++i, g += step) to[i] += g * in[i];
        for (; i < count; ++i) to[i] += g * in[i];
    }
    AddHeldChannels(in, held, heldGain, n, count);
}

// Adds the channel-major sums of a bus's sources into its interleaved buffer, frame by frame (DC fixed lets the
// compiler keep a frame's channels in registers; 0 takes the count at run time), and clears them for the next bus.
template <uint32_t DC>
void AddSumsFrames(const float* sums, float* bus, uint32_t dcRun, uint32_t frames) {
    const uint32_t dc = DC ? DC : dcRun;
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t d = 0; d < dc; ++d) bus[size_t(i) * dc + d] += sums[size_t(d) * frames + i];
}

void AddSumsIntoBus(float* sums, float* bus, uint32_t dc, uint32_t frames) {
    switch (dc) {
    case 1: AddSumsFrames<1>(sums, bus, dc, frames); break;
    case 2: AddSumsFrames<2>(sums, bus, dc, frames); break;
    case 6: AddSumsFrames<6>(sums, bus, dc, frames); break;
    case 8: AddSumsFrames<8>(sums, bus, dc, frames); break;
    default: AddSumsFrames<0>(sums, bus, dc, frames); break;
    }
    std::memset(sums, 0, size_t(dc) * frames * sizeof(float));
}

}  // namespace

void Mixer_ApplyGains(const ALCdevice_struct* device, uint32_t sc, const float* scratch, uint32_t dc, float* dest,
                      const SpatialGains& prev, const SpatialGains& next, uint32_t ramp, uint32_t start,
                      uint32_t count) {
    if (sc == 0 || sc > 2) return;  // no channel split: every coefficient is 0
    dc = std::min(dc, 9u);
    const PairGains p = GainsOfPairs(device, sc, dc, prev, next, ramp);
    AddPairs<false>(scratch, sc, dest + size_t(start) * dc, dc, 0, p, ramp, count);
}

void Mixer_MixBlock(ALCdevice_struct* device, void* deviceBuffer, uint32_t frames) {
    ALCcontext* c = zqalcGetCurrentContext();
    AudioMixer* mixer = AudioMixer::Get();
    if (c == nullptr || mixer == nullptr || mixer->GetMainBus() == nullptr || frames == 0) return;
    HostMutexLock mixerHold(mixer->GetLock());
    const uint32_t deviceChannels = std::min(FormatChannels(device->alFormat), 9u);
    const uint32_t deviceBytes = FormatBytesPerSample(device->alFormat);
    {
        HostMutexLock contextHold(c->lock);
        for (size_t i = 0; i < c->sources.size(); ++i) {
            ALsource* s = c->sources[i];
            if (s->state != AL_INITIAL && s->state != AL_STOPPED) BufferNewData(s);
        }
        uint32_t largest = 0;
        for (size_t i = 0; i < c->activeSet.Size(); ++i) {
            const ALsource* s = c->activeSet.At(i);
            if ((s->listenerMask & device->listenerMask) && s->currentBuffer)
                largest = std::max(largest, FormatChannels(s->currentBuffer->format));
        }
        mixer->PrepareBuffers(largest, deviceChannels, frames);
        // The sources of one bus add into the channel-major sums, which go into the bus when the next source plays
        // into another bus or the sources end: with every source in one bus (the common case) its buffer receives
        // the sums once. Without the sums (no memory for them) the sources add into their buses directly.
        AudioBuffer& sums = mixer->GetSourceSums();
        sums.Resize(deviceChannels, frames);
        float* const sumData = sums.GetChannels() == std::max(deviceChannels, 1u) ? sums.GetData() : nullptr;
        MixerBus* sumsBus = nullptr;  // whose sources the sums hold
        float* scratch = mixer->GetOutputBuffer().GetData();
        const int64_t blockStamp = mixer->BlockTimeStamp();
        for (size_t i = 0; i < c->activeSet.Size(); ++i) {
            ALsource* s = c->activeSet.At(i);
            // No listener of this device hears the source. It still moves on at its pitch and takes its target
            // gain, so that it reaches its end, and a fade of it ends with the block, as a heard one does.
            if (!(s->listenerMask & device->listenerMask)) {
                s->pitchFactor = Source_Spatialise(s, c, device, s->targetGain).pitchFactor;
                s->mixedStep = Mixer_SourceStep(s, device->frequency), s->hasMixedStep = 1;
                s->startedInBlock = 0;
                s->currentGain = s->targetGain;
                continue;
            }
            if (s->bus == nullptr || !mixer->HasBus(s->bus)) s->bus = mixer->GetMainBus();
            float* dest = s->bus->GetBuffer().GetData();
            size_t destFrame = 0;
            const ALbuffer* b = s->currentBuffer;
            if (b == nullptr || dest == nullptr || scratch == nullptr) {
                s->currentGain = s->targetGain;
                continue;
            }
            uint32_t toRender = frames;
            s->startedInBlock = 0;
            if (s->playPosition == 0 && blockStamp > 0) {
                const double delay = double(s->startStamp - blockStamp) / 1e9 * double(b->frequency);
                const int64_t d = int64_t(delay);
                if (d > 0 && d < int64_t(frames)) {
                    destFrame = size_t(d);
                    toRender = frames - uint32_t(d);
                    s->startedInBlock = toRender;
                }
            }
            const bool first = s->firstBlock != 0;
            if (first) {
                s->currentGain = s->targetGain;
                s->previousGains = Source_Spatialise(s, c, device, s->targetGain);
                s->firstBlock = 0;
            }
            const SpatialGains gains = Source_Spatialise(s, c, device, s->targetGain);
            const uint32_t sc = FormatChannels(b->format), bytes = FormatBytesPerSample(b->format);
            // Set before the render-function test so that a source without one still advances after the block.
            s->pitchFactor = gains.pitchFactor;
            s->mixedStep = Mixer_SourceStep(s, device->frequency), s->hasMixedStep = 1;
            RenderFunction fn = RenderFunctionFor(sc, bytes);
            if (fn == nullptr) {
                Host_Log(2, "no mixing function for %d source channels %d source bytes\n", int(sc), int(bytes));
                s->currentGain = s->targetGain;
                continue;
            }
            const uint32_t n = fn(scratch, toRender, s, device->frequency);
            const uint32_t ramp = first ? 0 : toRender, count = std::min(n, toRender);
            if (sumData != nullptr) {
                if (sumsBus != s->bus) {
                    if (sumsBus != nullptr)
                        AddSumsIntoBus(sumData, sumsBus->GetBuffer().GetData(), deviceChannels, frames);
                    sumsBus = s->bus;
                }
                const PairGains p = GainsOfPairs(device, sc, deviceChannels, s->previousGains, gains, ramp);
                if (sc == 1)
                    AddMonoChannelMajor(scratch, sumData + destFrame, deviceChannels, frames, p, ramp, count);
                else
                    AddPairs<true>(scratch, sc, sumData + destFrame, deviceChannels, frames, p, ramp, count);
            } else {
                Mixer_ApplyGains(device, sc, scratch, deviceChannels, dest, s->previousGains, gains, ramp,
                                 uint32_t(destFrame), count);
            }
            s->previousGains = gains;
            s->currentGain = s->targetGain;
        }
        if (sumsBus != nullptr) AddSumsIntoBus(sumData, sumsBus->GetBuffer().GetData(), deviceChannels, frames);
    }
    AudioBuffer& output = mixer->GetOutputBuffer();
    output.Resize(deviceChannels, frames);
    mixer->MixBuses(output.GetData(), deviceChannels, frames);
    if (g_DecodingManager && g_DecodingManager->IsDebugEnabled()) g_DecodingManager->CaptureOutput(output);
    const size_t count = size_t(deviceChannels) * frames;
    const float* mixed = output.GetData();
    if (deviceBuffer != nullptr && mixed != nullptr) {
        if (deviceBytes == 2) {
            auto* out = static_cast<int16_t*>(deviceBuffer);
            for (size_t i = 0; i < count; ++i) {
                const float v = mixed[i] * 32768.0f;
                out[i] = v >= 32767.0f ? int16_t(32767) : v <= -32768.0f ? int16_t(-32768) : v == v ? int16_t(v) : 0;
            }
        } else if (deviceBytes == 4) {
            std::memcpy(deviceBuffer, mixed, count * sizeof(float));
        }
    }
    const int64_t now = SteadyClock_NowNs();
    mixer->SetBlockTimeStamp(now);
    MixClock_Start(now, frames, device->frequency);
}

void Mixer_AdvanceSources(ALCdevice_struct* device, uint32_t frames) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    {
        HostMutexLock hold(c->lock);
        for (size_t i = 0; i < c->sources.size(); ++i) {
            ALsource* s = c->sources[i];
            const bool mixed = s->hasMixedStep != 0;
            s->hasMixedStep = 0;
            if (s->state == AL_FADING && s->currentGain == 0.0f) {
                StopSourceLocked(c, s);
                continue;
            }
            if (s->state != AL_PLAYING || s->currentBuffer == nullptr) continue;
            const uint64_t n = s->startedInBlock > 0 ? s->startedInBlock : frames;
            const uint64_t step = mixed ? s->mixedStep : Mixer_SourceStep(s, device->frequency);
            const uint64_t total = n * step + s->fraction;
            const uint64_t whole = total >> kFractionBits;
            s->fraction = uint32_t(total & kFractionMask);
            // Positions are tracked in 64 bits here so that a large step cannot wrap.
            uint64_t position = uint64_t(s->playPosition) + whole;
            for (;;) {
                const ALbuffer* b = s->currentBuffer;
                const LoopRange loop = Source_LoopRange(s, b);
                if (s->looping && position >= loop.end && position - whole < loop.end && loop.end > loop.start) {
                    position = (position - loop.end) % (loop.end - loop.start) + loop.start;
                    break;
                }
                if (position < b->frameCount) break;
                if (s->sourceType != AL_STREAMING) {
                    StopSourceLocked(c, s);
                    break;
                }
                position -= b->frameCount;
                ALbuffer* next = b->queueNext;
                if (next == nullptr) {
                    StopSourceLocked(c, s);
                    break;
                }
                // The finished buffer is processed; UnqueueProcessed clears the current buffer it removes.
                s->buffersProcessed += 1;
                UnqueueProcessed(s);
                s->currentBuffer = next;
            }
            if (s->state == AL_PLAYING) s->playPosition = uint32_t(std::min<uint64_t>(position, 0xFFFFFFFFu));
        }
    }
    // The finished list is also written by stops on the library's thread, so it is handed over under the context
    // lock (the queue's lock comes after the context lock in the lock order).
    if (g_PlaybackEventQueue) {
        HostMutexLock hold(c->lock);
        if (!c->finished.empty()) g_PlaybackEventQueue->CollectFinished(c->finished);
    }
}
