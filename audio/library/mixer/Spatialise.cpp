/*
 * Turns the state of a source and the listener into one gain per output channel and a pitch
 * factor. Device_SetupSpeakers must run first for the device's format, as it fills the channel map
 * and the 512-row panning table that Source_Spatialise reads. The listener calls at the end write
 * the context fields used in that calculation and hold the context lock while they do;
 * Source_Spatialise takes no lock itself.
 */
#include "audio/library/mixer/Spatialise.h"

#include <algorithm>
#include <cmath>

#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/ALCcontext.h"
#include "audio/library/mixer/ALCdevice.h"
#include "audio/library/mixer/ALsource.h"

namespace {

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The speaker layout of a format: the ring of speakers by angle, and whether a low-frequency speaker follows.
struct SpeakerLayout {
    uint32_t channels;
    uint32_t ringSize;
    uint32_t speakers[8];
    // Zero is straight ahead and positive is to the right. The ring must be in ascending order,
    // since Device_SetupSpeakers pans between neighbours and treats last to first as the stretch
    // through the back.
    float angles[8];  // degrees
    bool lowFrequency;
    bool mono;
};

bool LayoutFor(uint32_t format, SpeakerLayout* out) {
    switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_MONO_FLOAT32: *out = {1, 0, {kSpeakerFrontCentre}, {0}, false, true}; return true;
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_STEREO_FLOAT32:
        *out = {2, 2, {kSpeakerFrontLeft, kSpeakerFrontRight}, {-90, 90}, false, false};
        return true;
    case AL_FORMAT_QUAD8:
    case AL_FORMAT_QUAD16:
    case AL_FORMAT_QUAD32:
        *out = {4, 4, {kSpeakerBackLeft, kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerBackRight},
                {-135, -45, 45, 135}, false, false};
        return true;
    case AL_FORMAT_51CHN8:
    case AL_FORMAT_51CHN16:
    case AL_FORMAT_51CHN32:
        *out = {6, 5,
                {kSpeakerBackLeft, kSpeakerFrontLeft, kSpeakerFrontCentre, kSpeakerFrontRight, kSpeakerBackRight},
                {-110, -30, 0, 30, 110}, true, false};
        return true;
    case AL_FORMAT_61CHN8:
    case AL_FORMAT_61CHN16:
    case AL_FORMAT_61CHN32:
        *out = {7, 6,
                {kSpeakerSideLeft, kSpeakerFrontLeft, kSpeakerFrontCentre, kSpeakerFrontRight, kSpeakerSideRight,
                 kSpeakerBackCentre},
                {-90, -30, 0, 30, 90, 180}, true, false};
        return true;
    case AL_FORMAT_71CHN8:
    case AL_FORMAT_71CHN16:
    case AL_FORMAT_71CHN32:
        *out = {8, 7,
                {kSpeakerBackLeft, kSpeakerSideLeft, kSpeakerFrontLeft, kSpeakerFrontCentre, kSpeakerFrontRight,
                 kSpeakerSideRight, kSpeakerBackRight},
                {-150, -90, -30, 0, 30, 90, 150}, true, false};
        return true;
    default: return false;
    }
}

// Gain for distance d under the source's model. The clamped and fade models use dc, which is d
// held between the reference and maximum distance; when those two are the wrong way round, they
// give 1 instead.
float DistanceAttenuation(const ALsource* s, float d) {
    const float r = s->referenceDistance, m = s->maxDistance, f = s->rolloffFactor;
    const float dc = std::min(m, std::max(r, d));
    // With reference distance 1 and rolloff 1, a source at distance 4 gets 1 / (1 + 3) = 0.25.
    auto inverse = [&](float dist) {
        const float denom = r + f * (dist - r);
        return (r > 0 && denom > 0) ? r / denom : 1.0f;
    };
    // A rolloff above 1 can take this below zero; Mixer_LimitGain later raises the final gain to
    // zero.
    auto linear = [&](float dist) { return m != r ? 1.0f - f * (std::min(dist, m) - r) / (m - r) : 1.0f; };
    auto exponent = [&](float dist) { return (dist > 0 && r > 0) ? float(std::pow(double(dist / r), double(-f))) : 1.0f; };
    switch (s->distanceModel) {
    case AL_INVERSE_DISTANCE: return inverse(d);
    case AL_INVERSE_DISTANCE_CLAMPED: return r > m ? 1.0f : inverse(dc);
    case AL_LINEAR_DISTANCE: return linear(d);
    case AL_LINEAR_DISTANCE_CLAMPED: return r > m ? 1.0f : linear(dc);
    case AL_EXPONENT_DISTANCE: return exponent(d);
    case AL_EXPONENT_DISTANCE_CLAMPED: return r > m ? 1.0f : exponent(dc);
    case AL_INVERSE_DISTANCE_FADE: {
        const float denom = r + f * (dc - r);
        if (!(r < m && r > 0 && denom > 0)) return 1.0f;
        // The first factor fades the inverse curve out: it is 1 at the reference distance and 0 at
        // the maximum. With r = 1, m = 10, f = 1 and dc = 5 it is (5/9)^0.5, about 0.745, times
        // 0.2, giving about 0.149.
        return float(std::pow(double((m - dc) / (m - r)), double(dc / m))) * (r / denom);
    }
    case AL_EXPONENT_DISTANCE_FADE:
        if (!(r < m && r > 0)) return 1.0f;
        return float(std::pow(double((m - dc) / (m - r)), double(dc / m)) * std::pow(double(dc / r), double(-f)));
    default: return 1.0f;
    }
}

}  // namespace

// Both comparisons fail for NaN, so NaN comes out as 0, as negative gains do.
float Mixer_LimitGain(float g) { return g > kMaxMixGain ? kMaxMixGain : (g > 0 ? g : 0.0f); }

// A zero vector is left as it is, which avoids a division by zero for a source at the listener or
// one without a direction.
void Vec3_Normalize(float v[3]) {
    const float len = float(std::sqrt(double(Dot(v, v))));
    if (len > 0) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

// Maps a direction to a panning table row without trigonometry: 0 is ahead, 128 right, 256 behind
// and 384 left. Forward 1 and right 1 give 64; forward -1 and right 1 give 256 - 64 = 192. The
// final modulo matters for a direction a hair left of ahead, where k is 0 and 512 - 0 must wrap to
// row 0.
uint32_t PanAngleIndex(float forward, float right) {
    const float sum = std::fabs(forward) + std::fabs(right);
    int32_t k = sum == 0 ? 0 : int32_t(std::floor(std::fabs(right) * 128.0f / sum + 0.5f));
    if (forward < 0) k = 256 - k;
    if (right < 0) k = 512 - k;
    return uint32_t(k) % 512u;
}

// The inverse of PanAngleIndex, in radians from -pi up to but not including pi. Rows are not
// evenly spaced in angle, hence the arctangent: row 64 is atan(64 / 64), or 45 degrees. The two
// functions must change together.
double PanRowAngle(uint32_t r) {
    const double d = double(r);
    if (r < 128) return std::atan(d / (128 - d));
    if (r < 256) return std::atan((d - 128) / (256 - d)) + M_PI / 2;
    if (r < 384) return std::atan((d - 256) / (384 - d)) - M_PI;
    return std::atan((d - 384) / (512 - d)) - M_PI / 2;
}

void Device_SetupSpeakers(ALCdevice_struct* device) {
    // Cleared before the format is looked up, so a format with no layout leaves an all-zero table,
    // with the channel count and map unchanged.
    for (auto& row : device->panningTable) std::fill(row, row + 9, 0.0f);
    SpeakerLayout layout;
    if (!LayoutFor(device->alFormat, &layout)) return;
    device->channelCount = layout.channels;
    for (uint32_t i = 0; i < 9; ++i) device->channelMap[i] = 0;
    for (uint32_t i = 0; i < layout.ringSize; ++i) device->channelMap[i] = layout.speakers[i];
    if (layout.mono) device->channelMap[0] = kSpeakerFrontCentre;
    // The low-frequency channel comes after the ring and has no angle, so its table column stays
    // zero and Source_Spatialise handles it apart.
    if (layout.lowFrequency) device->channelMap[layout.ringSize] = kSpeakerLowFrequency;
    if (layout.mono) {
        for (auto& row : device->panningTable) row[kSpeakerFrontCentre] = 1.0f;
    } else {
        const uint32_t n = layout.ringSize;
        double angle[8];
        for (uint32_t i = 0; i < n; ++i) angle[i] = layout.angles[i] * M_PI / 180.0;
        for (uint32_t r = 0; r < 512; ++r) {
            double a = PanRowAngle(r);
            bool done = false;
            for (uint32_t k = 0; k + 1 < n; ++k) {
                // The upper bound is excluded so that an angle right at a speaker belongs to one
                // gap only, where x is 0 and that speaker gets the full gain.
                if (angle[k] <= a && a < angle[k + 1]) {
                    // Stretches the gap to a quarter turn, so the squares of the two gains add up
                    // to 1 and loudness holds steady across it. In stereo, straight ahead is
                    // halfway from -90 to 90 degrees, and each side gets about 0.707.
                    const double x = (a - angle[k]) * (M_PI / 2) / (angle[k + 1] - angle[k]);
                    device->panningTable[r][layout.speakers[k]] = float(std::cos(x));
                    device->panningTable[r][layout.speakers[k + 1]] = float(std::sin(x));
                    done = true;
                    break;
                }
            }
            if (done) continue;
            // The stretch through the back, from the last ring speaker round to the first.
            if (a < angle[0]) a += 2 * M_PI;
            // In the 5.1 layout this gap runs from 110 to 250 degrees. Row 256, directly behind,
            // is -180 and becomes 180, so x is 45 degrees and both back speakers get about 0.707.
            const double x = (a - angle[n - 1]) * (M_PI / 2) / (angle[0] + 2 * M_PI - angle[n - 1]);
            device->panningTable[r][layout.speakers[n - 1]] = float(std::cos(x));
            device->panningTable[r][layout.speakers[0]] = float(std::sin(x));
        }
    }
    device->SetChannelOrder();
}

// Works in listener space, where x is right, y is up and ahead is -z. Distance and cone set the
// overall gain g, relative speed sets the pitch factor, and the horizontal direction shares g
// among the channels.
SpatialGains Source_Spatialise(const ALsource* s, const ALCcontext* c, const ALCdevice_struct* device, float gain) {
    SpatialGains out{};
    const float DF = s->dopplerFactor * c->dopplerFactor;
    float p[3], v[3], dir[3], w[3] = {0, 0, 0};
    if (s->relative) {
        // A relative source is already in listener space, so its vectors are taken as they are and
        // the listener's velocity w stays zero.
        for (int i = 0; i < 3; ++i) p[i] = s->position[i], v[i] = s->velocity[i], dir[i] = s->direction[i];
    } else {
        float at[3] = {c->listenerAt[0], c->listenerAt[1], c->listenerAt[2]};
        float up[3] = {c->listenerUp[0], c->listenerUp[1], c->listenerUp[2]};
        Vec3_Normalize(at);
        Vec3_Normalize(up);
        float right[3];
        Cross(at, up, right);
        Vec3_Normalize(right);
        auto toListener = [&](const float a[3], float o[3]) {
            o[0] = Dot(a, right);
            o[1] = Dot(a, up);
            o[2] = -Dot(a, at);
        };
        const float rel[3] = {s->position[0] - c->listenerPosition[0], s->position[1] - c->listenerPosition[1],
                              s->position[2] - c->listenerPosition[2]};
        toListener(rel, p);
        toListener(s->direction, dir);
        toListener(s->velocity, v);
        toListener(c->listenerVelocity, w);
    }
    // Unit vector from the source towards the listener. The cone angle is measured against it, and
    // a positive speed along it means the source is approaching.
    float t[3] = {-p[0], -p[1], -p[2]};
    Vec3_Normalize(t);
    Vec3_Normalize(dir);
    const float d = float(std::sqrt(double(Dot(p, p))));

    const float att = DistanceAttenuation(s, d);
    const double angle = std::acos(double(Dot(t, dir))) * 180.0 / M_PI;
    float cone = 1.0f;
    const float inner = s->coneInnerAngle, outer = s->coneOuterAngle;
    if (angle > outer)
        cone = s->coneOuterGain;
    else if (angle >= inner && outer > inner)  // equal angles: the edge counts as inside
        cone = float(1.0 + (angle - inner) / (outer - inner) * (s->coneOuterGain - 1.0));
    // The order of the arguments to max matters: if the product is NaN the comparison fails and
    // minGain is used.
    const float g = Mixer_LimitGain(std::max(s->minGain, att * gain * cone) * c->listenerGain);

    const uint32_t channels = std::min(device->channelCount, 9u);
    // Skips panning and Doppler only; distance, cone and listener gain are already in g.
    if (s->nonSpatial) {
        out.pitchFactor = 1.0f;
        for (uint32_t ch = 0; ch < channels; ++ch) out.gains[ch] = g;
        return out;
    }
    if (DF == 0) {
        out.pitchFactor = 1.0f;
    } else {
        const float ss = c->speedOfSound * c->dopplerVelocity;
        const float limit = ss / DF;
        // Keeps a speed from reaching the limit, where the division below would be by zero. With
        // ss = 343 and DF = 1, a source approaching at 400 is treated as 342, which leaves a
        // divisor of 1.
        auto clampV = [limit](float x) { return x >= limit ? limit - 1 : (x <= -limit ? 1 - limit : x); };
        const float vs = clampV(Dot(t, v)), vl = clampV(Dot(t, w));
        out.pitchFactor = (ss - vl * DF) / (ss - vs * DF);
        // A NaN or infinite velocity or position gives no shift: a NaN factor would hold the source still for good.
        if (!std::isfinite(out.pitchFactor)) out.pitchFactor = 1.0f;
    }
    // Inside the reference distance the vector is divided by that distance rather than its own
    // length, so the direction weakens as the source nears the listener.
    const float n = std::max(s->referenceDistance, d);
    float px = n > 0 ? p[0] / n : p[0], pz = n > 0 ? p[2] / n : p[2];
    // Nor has such a position a direction: it is heard from all round, as at the listener, so that its gains do
    // not turn every sound mixed with it into NaN.
    if (!std::isfinite(px) || !std::isfinite(pz)) px = pz = 0;
    // Ahead is -z, hence the sign change.
    const uint32_t row = PanAngleIndex(-pz, px);
    const float spread = float(std::sqrt(double(px * px + pz * pz)));
    // The share that has no horizontal direction goes equally to the channels, scaled to constant
    // power. In stereo with reference distance 10, a source 5 units to the right has spread 0.5
    // and base of about 0.354, so right gets about 0.854 of g and left 0.354.
    const float base = (1.0f - spread) / float(std::sqrt(double(channels ? channels : 1)));
    for (uint32_t ch = 0; ch < channels; ++ch) {
        const uint32_t sp = device->channelMap[ch];
        out.gains[ch] = sp == kSpeakerLowFrequency ? g : (spread * device->panningTable[row][sp] + base) * g;
    }
    return out;
}

// ---- listener calls

void zqalListener3f(uint32_t param, float x, float y, float z) {
    ALCcontext* c = zqalcGetCurrentContext();
    // Errors are recorded on a context, so without a current one the call does nothing.
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    float* target = param == AL_POSITION ? c->listenerPosition : param == AL_VELOCITY ? c->listenerVelocity : nullptr;
    if (target == nullptr) return AL_SetError(c, AL_INVALID_ENUM);
    target[0] = x, target[1] = y, target[2] = z;
}

void zqalListenerf(uint32_t param, float value) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    if (param != AL_GAIN) return AL_SetError(c, AL_INVALID_ENUM);
    // Written as a negated test so that NaN is rejected along with negative values.
    if (!(value >= 0)) return AL_SetError(c, AL_INVALID_VALUE);
    c->listenerGain = value;
}

void zqalListenerfv(uint32_t param, const float* values) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    if (values == nullptr) return AL_SetError(c, AL_INVALID_VALUE);
    switch (param) {
    case AL_POSITION:
    // This call and the one for gain lock c->lock again on the same thread, so they rely on the
    // mutex being recursive.
    case AL_VELOCITY: return zqalListener3f(param, values[0], values[1], values[2]);
    case AL_GAIN: return zqalListenerf(param, values[0]);
    case AL_ORIENTATION:
        // Takes six values, the forward vector and then the up vector. They are stored as given,
        // since Source_Spatialise normalises its own copies.
        for (int i = 0; i < 3; ++i) c->listenerAt[i] = values[i], c->listenerUp[i] = values[3 + i];
        return;
    default: AL_SetError(c, AL_INVALID_ENUM);
    }
}
