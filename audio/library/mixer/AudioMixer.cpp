/*
 * Keeps the mixer's buses, effects and emitter assignments, and sums the buses into the output
 * block. For a block, PrepareBuffers first zeroes the buffers, the sources are then added into the
 * bus buffers, and MixBuses processes the further buses, adds them to the main bus and hands that
 * to MixMainBus for the output. Changes to the bus list, the effect slots and the emitter lists
 * take the mixer lock, which keeps them out of a block being mixed. Effects are shared between the
 * handle map and the bus slots, so either reference keeps one alive.
 */
#include "audio/library/mixer/AudioMixer.h"

#include <algorithm>
#include <cstring>

#include "audio/library/AudioEmitter.h"
#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/ALCdevice.h"
#include "audio/library/mixer/LevelEffects.h"

// ---- AudioBuffer

AudioBuffer::~AudioBuffer() { Host_Free(m_samples); }

// Old samples are never carried over. Each dimension is compared with its own capacity, so going
// from 2 x 512 to 1 x 1024 reallocates although both hold 1024 floats.
void AudioBuffer::Resize(uint32_t channels, uint32_t frames) {
    channels = std::max(channels, 1u);
    frames = std::max(frames, 1u);
    if (m_samples == nullptr || channels > m_capacityChannels || frames > m_capacityFrames ||
        uint64_t(channels) * frames > uint64_t(m_capacityChannels) * m_capacityFrames) {
        Host_Free(m_samples);
        m_samples = static_cast<float*>(Host_Alloc(size_t(channels) * frames * sizeof(float)));
        // After a failed allocation the capacity is 0, so the next Resize tries again.
        m_capacityChannels = m_samples ? channels : 0;
        m_capacityFrames = m_samples ? frames : 0;
    }
    if (m_samples == nullptr) {
        // With both sizes 0 every index is out of range, so GetSample and SetSample never touch
        // the null pointer.
        m_channels = m_frames = 0;
        return;
    }
    m_channels = channels;
    m_frames = frames;
    // Sources and buses are summed into these buffers, so samples left from the last block would
    // be heard again.
    std::memset(m_samples, 0, size_t(channels) * frames * sizeof(float));
}

// With 2 channels, channel 1 of frame 3 is at index 3 x 2 + 1 = 7; anything outside the block
// reads as silence.
float AudioBuffer::GetSample(uint32_t channel, uint32_t frame) const {
    if (channel >= m_channels || frame >= m_frames) return 0.0f;
    return m_samples[size_t(frame) * m_channels + channel];
}

void AudioBuffer::SetSample(uint32_t channel, uint32_t frame, float value) {
    if (channel >= m_channels || frame >= m_frames) return;
    m_samples[size_t(frame) * m_channels + channel] = value;
}

// ---- MixerBus

namespace {
// Further buses count from 1 and are never reset; every mixer's main bus is bus 0, also after a restart.
std::atomic<uint32_t> s_busCounter{1};
// Set once the main bus exists, so whoever gets the mixer through Get also finds its main bus.
std::atomic<AudioMixer*> s_mixer{nullptr};
}  // namespace

MixerBus::MixerBus() : MixerBus(s_busCounter++) {}
// The gain stage is made with the bus and lives as long, which is why the gain calls use it
// without a null test.
MixerBus::MixerBus(uint32_t id) : m_id(id), m_gainStage(new GainEffect()) {}
MixerBus::~MixerBus() = default;

double MixerBus::GetGain() const { return m_gainStage->GetGain(); }
void MixerBus::SetGain(double gain) { m_gainStage->SetGain(gain); }

std::shared_ptr<AudioEffect> MixerBus::GetEffect(uint32_t slot) const {
    // Slots change only on the library's thread, which is the one asking.
    if (slot > 7) return {};
    return m_slots[slot];
}

void MixerBus::SetEffect(uint32_t slot, std::shared_ptr<AudioEffect> effect) {
    if (slot > 7) return;
    std::shared_ptr<AudioEffect> previous;
    AudioMixer* mixer = AudioMixer::Get();
    // The mixing thread walks the slots during a block, so the swap must not happen under it.
    // Without a mixer there is no block to keep out and no lock to take.
    if (mixer) mixer->Lock();
    previous = std::move(m_slots[slot]);
    m_slots[slot] = std::move(effect);
    if (mixer) mixer->Unlock();
    // The previous reference is released here, outside the lock.
}

void MixerBus::ProcessEffects(uint32_t channels, uint32_t frames) {
    float* samples = m_buffer.GetData();
    if (samples == nullptr) return;
    // The effects work in place, each on the result of the slot before, so slot order is audible.
    // An effect's own bypass is not looked at here: Process is still called on it.
    for (auto& slot : m_slots)
        if (slot) slot->Process(samples, int32_t(channels), int32_t(frames));
    m_gainStage->Process(samples, int32_t(channels), int32_t(frames));
}

// ---- AudioMixer

AudioMixer::AudioMixer() : m_mainBus(new MixerBus(0)) { s_mixer.store(this); }

AudioMixer::~AudioMixer() {
    AudioMixer* self = this;
    // Clears the pointer only if it still names this mixer, so a newer one that has registered
    // itself meanwhile stays reachable.
    s_mixer.compare_exchange_strong(self, nullptr);
    m_mainBus.reset();
    m_effects.clear();
    m_buses.clear();
}

AudioMixer* AudioMixer::Get() { return s_mixer.load(std::memory_order_acquire); }

uint32_t AudioMixer::CreateBus() {
    HostMutexLock hold(m_lock);
    // The vector holds pointers, so a bus keeps its address when the list grows, and sources and
    // emitters may go on naming it.
    m_buses.emplace_back(new MixerBus());
    return m_buses.back()->GetId();
}

void AudioMixer::DestroyBus(MixerBus* bus) {
    // Compares addresses only, so bus is not read until it is known to exist. The main bus is not
    // in this list and therefore cannot be destroyed here.
    auto it = std::find_if(m_buses.begin(), m_buses.end(), [bus](const auto& b) { return b.get() == bus; });
    if (it == m_buses.end()) return;
    HostMutexLock hold(m_lock);
    // Must come before the erase, which frees the bus and its emitter list.
    for (AudioEmitter* e : bus->GetEmitters()) e->SetBus(m_mainBus.get());
    m_buses.erase(it);
}

// Never reads through the pointer, so it may be asked about a bus that has been freed.
bool AudioMixer::HasBus(const MixerBus* bus) const {
    if (bus == m_mainBus.get()) return true;
    for (auto& b : m_buses)
        if (b.get() == bus) return true;
    return false;
}

MixerBus* AudioMixer::GetBus(uint32_t id) {
    if (m_mainBus && m_mainBus->GetId() == id) return m_mainBus.get();
    for (auto& b : m_buses)
        if (b->GetId() == id) return b.get();
    return nullptr;
}

uint32_t AudioMixer::CreateEffect(uint32_t type, const double* params) {
    std::shared_ptr<AudioEffect> effect = AudioEffectFactory_Create(type, params, Audio_GetDeviceFormat());
    // Null params end here too, as the factory returns nothing for them.
    if (!effect) return 0xFFFFFFFFu;
    const uint32_t handle = effect->GetHandle();
    m_effects[handle] = std::move(effect);
    return handle;
}

// Drops only the map's reference: an effect still in a bus slot goes on processing until the slot
// is changed.
void AudioMixer::DestroyEffect(uint32_t handle) { m_effects.erase(handle); }

std::shared_ptr<AudioEffect> AudioMixer::GetEffect(uint32_t handle) const {
    auto it = m_effects.find(handle);
    return it == m_effects.end() ? nullptr : it->second;
}

void AudioMixer::OnDeviceChanged(const DeviceFormat& format) {
    // Keeps a block from running through an effect while its frequency-dependent state is rebuilt.
    HostMutexLock hold(m_lock);
    for (auto& entry : m_effects) entry.second->OnSampleRate(format);
}

void AudioMixer::SetEmitterBus(AudioEmitter* emitter, MixerBus* bus) {
    if (emitter == nullptr || bus == nullptr || emitter->GetBus() == bus) return;
    HostMutexLock hold(m_lock);
    // Both lists and the emitter's own pointer change under one lock, so no block sees them
    // disagree. An emitter missing from its old bus's list is still moved, and one already in the
    // new list is not added twice.
    if (MixerBus* old = emitter->GetBus()) {
        auto& list = old->GetEmitters();
        auto it = std::find(list.begin(), list.end(), emitter);
        if (it != list.end()) list.erase(it);
    }
    auto& target = bus->GetEmitters();
    if (std::find(target.begin(), target.end(), emitter) == target.end()) target.push_back(emitter);
    emitter->SetBus(bus);
}

void AudioMixer::MoveEmitterToMainBus(AudioEmitter* emitter) { SetEmitterBus(emitter, m_mainBus.get()); }

void AudioMixer::PrepareBuffers(uint32_t sourceChannels, uint32_t deviceChannels, uint32_t frames) {
    // The output buffer has the sources' channel count, while the buses already have the device's.
    m_output.Resize(sourceChannels, frames);
    m_mainBus->GetBuffer().Resize(deviceChannels, frames);
    for (auto& b : m_buses) b->GetBuffer().Resize(deviceChannels, frames);
}

namespace {

// Sums saturate at the largest float, so that buses at full scale add up to no infinity.
void AddInto(float* dest, const float* src, size_t count) {
    if (dest == nullptr || src == nullptr) return;
    for (size_t i = 0; i < count; ++i) dest[i] = Effect_ToSample(dest[i] + src[i]);
}

// The sources' sums in a bus, held finite before its effects see them. Mixed with gains of at most kMaxMixGain,
// integer samples cannot overflow; float samples far above full scale can, into infinities and NaN, which become
// the largest float and 0.
void HoldFinite(float* samples, size_t count) {
    if (samples == nullptr) return;
    for (size_t i = 0; i < count; ++i) samples[i] = Effect_ToSample(samples[i]);
}

}  // namespace

void AudioMixer::MixBuses(float* output, uint32_t channels, uint32_t frames) {
    const size_t count = size_t(channels) * frames;
    HoldFinite(m_mainBus->GetBuffer().GetData(), count);
    for (auto& b : m_buses) {
        HoldFinite(b->GetBuffer().GetData(), count);
        // Bypass skips the gain stage as well as the effects, and so does an empty emitter list;
        // the bus's samples are added to the main bus below in either case, at their unprocessed
        // level.
        if (!b->IsBypassed() && !b->GetEmitters().empty()) b->ProcessEffects(channels, frames);
        AddInto(m_mainBus->GetBuffer().GetData(), b->GetBuffer().GetData(), count);
    }
    // Comes last, since the main bus's effects and gain apply to the sum of all buses.
    MixMainBus(m_mainBus.get(), output, channels, frames);
}

void AudioMixer::MixMainBus(MixerBus* bus, float* output, uint32_t channels, uint32_t frames) {
    if (!bus->IsBypassed()) bus->ProcessEffects(channels, frames);
    // Adds to the output instead of overwriting it, so the caller has to pass a block that already
    // holds silence or the samples to mix with.
    AddInto(output, bus->GetBuffer().GetData(), size_t(channels) * frames);
}

DeviceFormat Audio_GetDeviceFormat() {
    DeviceFormat f;
    ALCcontext* c = zqalcGetCurrentContext();
    // Without a device both fields stay 0, which the effect factory takes as the sign to use its
    // default format.
    if (ALCdevice_struct* d = zqalcGetContextsDevice(c)) {
        f.frequency = d->frequency;
        f.channels = d->channelCount;
    }
    return f;
}
