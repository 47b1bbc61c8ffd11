/*
 * Mixes a set of looping sounds with OpenAL Soft and hands the result back as float samples
 * instead of playing it. Opening builds the loopback device, its context and one playing source
 * per tone; each render then pulls the next frames from that device, and closing tears it all
 * down. The define must precede alext.h, which otherwise declares no prototypes for the extension
 * calls.
 */
#define AL_ALEXT_PROTOTYPES
#include "MixingPeer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <vector>

struct MixingPeer {
    ALCdevice* device;
    ALCcontext* context;
    std::vector<ALuint> sources, buffers;
};

MixingPeer* MixingPeer_Open(int n, bool surround, const int16_t* const* tones, uint32_t frames, const float* positions,
                            uint32_t rate) {
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (device == nullptr) return nullptr;
    const ALCint attrs[] = {ALC_FREQUENCY,        ALCint(rate),   ALC_FORMAT_CHANNELS_SOFT,
                            surround ? ALC_5POINT1_SOFT : ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_MONO_SOURCES,     256,            0};
    auto* peer = new MixingPeer{device, alcCreateContext(device, attrs), {}, {}};
    alcMakeContextCurrent(peer->context);
    peer->sources.resize(size_t(n));
    peer->buffers.resize(size_t(n));
    alGenSources(n, peer->sources.data());
    alGenBuffers(n, peer->buffers.data());
    for (int i = 0; i < n; ++i) {
        // The size is in bytes, two per mono 16-bit frame: 44100 frames give 88200.
        alBufferData(peer->buffers[size_t(i)], AL_FORMAT_MONO16, tones[i], ALsizei(frames * 2), 44100);
        alSourcei(peer->sources[size_t(i)], AL_BUFFER, ALint(peer->buffers[size_t(i)]));
        alSourcei(peer->sources[size_t(i)], AL_LOOPING, AL_TRUE);
        alSource3f(peer->sources[size_t(i)], AL_POSITION, positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]);
        alSourcePlay(peer->sources[size_t(i)]);
    }
    return peer;
}

void MixingPeer_Render(MixingPeer* peer, float* out, uint32_t frames) {
    alcRenderSamplesSOFT(peer->device, out, ALCsizei(frames));
}

void MixingPeer_Close(MixingPeer* peer) {
    // Sources go first, because OpenAL refuses to delete a buffer that is still attached to a
    // source.
    alDeleteSources(ALsizei(peer->sources.size()), peer->sources.data());
    alDeleteBuffers(ALsizei(peer->buffers.size()), peer->buffers.data());
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(peer->context);
    alcCloseDevice(peer->device);
    delete peer;
}
