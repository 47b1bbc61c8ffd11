// The mixer: renders the playing sources of the current context into their buses, runs each bus's effects and
// gain stage, sums the buses into the main bus and converts the block into the device's format. Lock order: the
// mixer lock, then the context lock (then the end-of-playback queue's lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "audio/library/HostServices.h"
#include "audio/library/mixer/AudioEffect.h"
#include "audio/library/mixer/Spatialise.h"

class AudioEmitter;
class ALCdevice_struct;
struct ALsource;
class GainEffect;

// A block of interleaved f32 samples (channel c of frame f at f x channels + c), from the host allocator.
class AudioBuffer {
  public:
    AudioBuffer() = default;
    virtual ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Both at least 1; reallocates only beyond the capacity; the used samples end up 0.
    virtual void Resize(uint32_t channels, uint32_t frames);
    float* GetData() const { return m_samples; }
    uint32_t GetChannels() const { return m_channels; }
    uint32_t GetFrames() const { return m_frames; }
    float GetSample(uint32_t channel, uint32_t frame) const;
    void SetSample(uint32_t channel, uint32_t frame, float value);

  protected:
    float* m_samples = nullptr;
    uint32_t m_capacityChannels = 0;
    uint32_t m_capacityFrames = 0;
    uint32_t m_channels = 0;
    uint32_t m_frames = 0;
};

class MixerBus {
  public:
    MixerBus();
    explicit MixerBus(uint32_t id);
    ~MixerBus();
    MixerBus(const MixerBus&) = delete;
    MixerBus& operator=(const MixerBus&) = delete;

    uint32_t GetId() const { return m_id; }
    bool IsBypassed() const { return m_bypass.load(std::memory_order_relaxed) != 0; }
    void SetBypass(uint8_t bypass) { m_bypass.store(bypass, std::memory_order_relaxed); }
    AudioBuffer& GetBuffer() { return m_buffer; }
    std::vector<AudioEmitter*>& GetEmitters() { return m_emitters; }
    double GetGain() const;
    void SetGain(double gain);
    GainEffect& GainStage() { return *m_gainStage; }
    // A new reference to the effect in the slot; empty for a slot above 7.
    std::shared_ptr<AudioEffect> GetEffect(uint32_t slot) const;
    // Under the mixer lock; a slot above 7 drops the reference.
    void SetEffect(uint32_t slot, std::shared_ptr<AudioEffect> effect);
    // The bus stage of a block: its effects in slot order, then its gain stage.
    void ProcessEffects(uint32_t channels, uint32_t frames);

  private:
    uint32_t m_id;
    std::atomic<uint8_t> m_bypass{0};
    std::unique_ptr<GainEffect> m_gainStage;
    std::shared_ptr<AudioEffect> m_slots[8];
    AudioBuffer m_buffer;
    std::vector<AudioEmitter*> m_emitters;
};

class AudioMixer {
  public:
    AudioMixer();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // The one mixer of the library (null while there is none): set by construction, cleared by destruction.
    static AudioMixer* Get();

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }
    HostMutex& GetLock() { return m_lock; }

    uint32_t CreateBus();
    void DestroyBus(MixerBus* bus);
    MixerBus* GetBus(uint32_t id);
    // Whether the bus is the main bus or one of the further buses (a source may still name a destroyed one).
    bool HasBus(const MixerBus* bus) const;
    MixerBus* GetMainBus() { return m_mainBus.get(); }
    size_t GetBusCount() const { return m_buses.size(); }
    AudioBuffer& GetOutputBuffer() { return m_output; }
    // Scratch of the block's source stage: the gained samples of the sources of one bus, one channel after the
    // other (channel-major, unlike the interleaved buses), added into the bus once they are all in.
    AudioBuffer& GetSourceSums() { return m_sourceSums; }

    // The handle of a new effect of the type (0..11); 0xFFFFFFFF makes nothing for any other type.
    uint32_t CreateEffect(uint32_t type, const double* params);
    void DestroyEffect(uint32_t handle);
    std::shared_ptr<AudioEffect> GetEffect(uint32_t handle) const;
    void OnDeviceChanged(const DeviceFormat& format);

    void SetEmitterBus(AudioEmitter* emitter, MixerBus* bus);
    void MoveEmitterToMainBus(AudioEmitter* emitter);

    void PrepareBuffers(uint32_t sourceChannels, uint32_t deviceChannels, uint32_t frames);
    void MixBuses(float* output, uint32_t channels, uint32_t frames);
    void MixMainBus(MixerBus* bus, float* output, uint32_t channels, uint32_t frames);

    // Steady-clock time of the last mixed block (the start-delay reference of the next one).
    int64_t BlockTimeStamp() const { return m_blockTimeStamp; }
    void SetBlockTimeStamp(int64_t ns) { m_blockTimeStamp = ns; }

  private:
    HostMutex m_lock;
    std::unique_ptr<MixerBus> m_mainBus;
    std::vector<std::unique_ptr<MixerBus>> m_buses;
    AudioBuffer m_output;
    AudioBuffer m_sourceSums;
    std::unordered_map<uint32_t, std::shared_ptr<AudioEffect>> m_effects;
    int64_t m_blockTimeStamp = 0;  // mixing thread only
};

// The format of the current output device (zeros without one).
DeviceFormat Audio_GetDeviceFormat();

// One block into the device buffer in the device's format, and the advance of the sources after it.
void Mixer_MixBlock(ALCdevice_struct* device, void* deviceBuffer, uint32_t frames);
void Mixer_AdvanceSources(ALCdevice_struct* device, uint32_t frames);

// Gain of source channel s of sc on output channel d of dc, through the device's channel map.
float Mixer_ChannelCoefficient(const ALCdevice_struct* device, uint32_t sc, uint32_t dc, uint32_t s, uint32_t d);
// Adds count frames of the scratch into the destination with gains ramping from prev to next over ramp frames.
void Mixer_ApplyGains(const ALCdevice_struct* device, uint32_t sc, const float* scratch, uint32_t dc, float* dest,
                      const SpatialGains& prev, const SpatialGains& next, uint32_t ramp, uint32_t start,
                      uint32_t count);
// The 18.14 step of a source over its current buffer for the device frequency.
uint32_t Mixer_SourceStep(const ALsource* source, uint32_t deviceFrequency);
// Renders up to frames frames of the source's current buffer, resampled, into scratch (source channels per
// frame); returns the frames rendered before the data ran out.
uint32_t Mixer_RenderSource(float* scratch, uint32_t frames, const ALsource* source, uint32_t deviceFrequency);
