// The peer of the mixing benchmark, OpenAL Soft's loopback device, behind plain functions: its headers and ours
// name the same things, so it lives in a translation unit of its own.
#pragma once

#include <cstdint>

struct MixingPeer;

// n looping mono 16-bit 44.1 kHz sources (frames each) at the positions (3 floats each), rendered as stereo or 5.1
// float frames at the rate; null when the loopback device cannot be made.
MixingPeer* MixingPeer_Open(int n, bool surround, const int16_t* const* tones, uint32_t frames, const float* positions,
                            uint32_t rate);
void MixingPeer_Render(MixingPeer* peer, float* out, uint32_t frames);
void MixingPeer_Close(MixingPeer* peer);
