// Loaded into the player with LD_PRELOAD by the recording game tests: SDL's capture devices are replaced by the
// microphones TAVELL_TEST_MICS lists, one ';'-separated 16-bit sample value per microphone. Microphone i is named
// "test microphone i"; once opened and unpaused it delivers that value without end, a packet every 10 ms in the
// format it was opened with. Output devices stay SDL's own.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Ids handed out here are this base plus the index in g_open, so the third device opened gets
// 0x7002. An id below the base is passed on to SDL.
constexpr SDL_AudioDeviceID kFirstId = 0x7000;

struct Mic {
    SDL_AudioSpec spec{};
    // Starts true, so no callback runs until SDL_PauseAudioDevice is called with 0.
    std::atomic<bool> paused{true};
    std::atomic<bool> quit{false};
    std::thread thread;
};

std::mutex g_lock;
// Slots are never erased or reused: an id is an index, and removing an entry would shift the ids
// of the devices opened after it.
std::vector<Mic*> g_open;  // by id - kFirstId; null once closed

// Parses the list afresh on each call: "100;-5" gives 100 and -5, and an empty variable gives no
// microphones.
std::vector<int> Values() {
    std::vector<int> out;
    const char* spec = std::getenv("TAVELL_TEST_MICS");
    if (spec == nullptr) return out;
    for (const char* p = spec; *p;) {
        char* end = nullptr;
        out.push_back(int(std::strtol(p, &end, 10)));
        p = *end == ';' ? end + 1 : end;
        // A number followed by something other than ';' ends the list: "12x;7" yields only 12.
        if (end == p && *p) break;
    }
    return out;
}

std::string Name(int i) { return "test microphone " + std::to_string(i); }

// RTLD_NEXT finds the definition after this library's own; calling SDL by its plain name would
// come back into the replacement.
template <typename F> F Real(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

Mic* Find(SDL_AudioDeviceID id) {
    std::lock_guard<std::mutex> hold(g_lock);
    const size_t at = id - kFirstId;
    return id >= kFirstId && at < g_open.size() ? g_open[at] : nullptr;
}

// Body of the thread each open microphone owns; the packet is built once and sent again until quit
// is set.
void Feed(Mic* m, int value) {
    const int frames = m->spec.samples ? m->spec.samples : 160;
    const int channels = m->spec.channels ? m->spec.channels : 1;
    // Four bytes a sample is enough for either format below.
    std::vector<uint8_t> packet(size_t(frames) * size_t(channels) * 4);
    int bytes = 0;
    if (m->spec.format == AUDIO_F32SYS) {
        auto* f = reinterpret_cast<float*>(packet.data());
        // The half step keeps the value through a conversion back: 1000 becomes 1000.5 / 32767,
        // and multiplying by 32767 and truncating gives 1000 even with a small rounding error.
        for (int i = 0; i < frames * channels; ++i) f[i] = (float(value) + 0.5f) / 32767.0f;
        bytes = frames * channels * 4;
    } else {
        auto* s = reinterpret_cast<int16_t*>(packet.data());
        for (int i = 0; i < frames * channels; ++i) s[i] = int16_t(value);
        bytes = frames * channels * 2;
    }
    while (!m->quit) {
        if (!m->paused) m->spec.callback(m->spec.userdata, packet.data(), bytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

extern "C" {

int SDL_GetNumAudioDevices(int iscapture) {
    if (iscapture && std::getenv("TAVELL_TEST_MICS")) return int(Values().size());
    return Real<int (*)(int)>("SDL_GetNumAudioDevices")(iscapture);
}

const char* SDL_GetAudioDeviceName(int index, int iscapture) {
    if (iscapture && std::getenv("TAVELL_TEST_MICS")) {
        // Static, so the returned pointer outlives the call.
        static std::string names[16];
        if (index < 0 || index >= int(Values().size()) || index >= 16) return nullptr;
        names[index] = Name(index);
        return names[index].c_str();
    }
    return Real<const char* (*)(int, int)>("SDL_GetAudioDeviceName")(index, iscapture);
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int changes) {
    if (iscapture && std::getenv("TAVELL_TEST_MICS")) {
        const std::vector<int> values = Values();
        for (int i = 0; i < int(values.size()); ++i) {
            if (device == nullptr || Name(i) != device) continue;
            auto* m = new Mic();
            m->spec = *desired;
            if (obtained) *obtained = *desired;
            // Held until the thread member is assigned, so Find cannot hand out a microphone whose
            // thread is not yet set.
            std::lock_guard<std::mutex> hold(g_lock);
            g_open.push_back(m);
            m->thread = std::thread(Feed, m, values[size_t(i)]);
            return kFirstId + SDL_AudioDeviceID(g_open.size() - 1);
        }
        SDL_SetError("No such device");
        return 0;
    }
    return Real<SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int)>(
        "SDL_OpenAudioDevice")(device, iscapture, desired, obtained, changes);
}

void SDL_PauseAudioDevice(SDL_AudioDeviceID id, int pause) {
    if (Mic* m = Find(id)) {
        m->paused = pause != 0;
        return;
    }
    Real<void (*)(SDL_AudioDeviceID, int)>("SDL_PauseAudioDevice")(id, pause);
}

SDL_AudioStatus SDL_GetAudioDeviceStatus(SDL_AudioDeviceID id) {
    if (Mic* m = Find(id)) return m->paused ? SDL_AUDIO_PAUSED : SDL_AUDIO_PLAYING;
    return Real<SDL_AudioStatus (*)(SDL_AudioDeviceID)>("SDL_GetAudioDeviceStatus")(id);
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID id) {
    if (Mic* m = Find(id)) {
        m->quit = true;
        // Joined before the delete because Feed still reads the Mic, and without g_lock because a
        // callback running on that thread may call a function here that takes it.
        m->thread.join();
        {
            std::lock_guard<std::mutex> hold(g_lock);
            // From here Find returns null for this id, and later calls with it go to SDL.
            g_open[id - kFirstId] = nullptr;
        }
        delete m;
        return;
    }
    Real<void (*)(SDL_AudioDeviceID)>("SDL_CloseAudioDevice")(id);
}

}  // extern "C"
