// The listener and spatialisation: per-channel gains and the doppler pitch factor of a source for one block, from
// its distance model, cone and gains and the device's speaker layout.
#pragma once

#include <cstdint>

struct ALsource;
struct ALCcontext;
class ALCdevice_struct;

// Speaker numbers of output channels.
enum : uint32_t {
    kSpeakerFrontLeft = 0,
    kSpeakerFrontRight = 1,
    kSpeakerFrontCentre = 2,
    kSpeakerLowFrequency = 3,
    kSpeakerBackLeft = 4,
    kSpeakerBackRight = 5,
    kSpeakerBackCentre = 6,
    kSpeakerSideLeft = 7,
    kSpeakerSideRight = 8,
};

struct SpatialGains {
    float gains[9];  // output channels 0..8; zero at and beyond the device's channel count
    float pitchFactor;
};

// The largest gain a source is mixed with. The gains that meet in it (source, listener, distance and cone) admit
// any size, infinity included; beyond this one a sound is full scale anyway, and below it the channel split and
// the ramp between blocks stay finite (the sums of a block saturate at the largest float).
constexpr float kMaxMixGain = 1e30f;
// g held to [0, kMaxMixGain]; a NaN (an infinite gain muted by a listener gain of 0, say) is 0.
float Mixer_LimitGain(float g);

// Gains of one block for the source with the given source gain (its target gain). Mixer and context locks held.
SpatialGains Source_Spatialise(const ALsource* source, const ALCcontext* context, const ALCdevice_struct* device,
                               float gain);
// Channel count, channel map and panning table for the device's format, then its output channel order.
void Device_SetupSpeakers(ALCdevice_struct* device);
// Row of the panning table for a direction: 0 ahead, 128 right, 256 behind, 384 left.
uint32_t PanAngleIndex(float forward, float right);
// Normalised copy of v (a zero vector stays zero).
void Vec3_Normalize(float v[3]);
// The angle (radians, positive to the right) that row r of the panning table stands for.
double PanRowAngle(uint32_t row);
