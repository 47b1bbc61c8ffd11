// Loaded into the player with LD_PRELOAD by the gamepad game tests: before the player starts, it attaches SDL
// virtual joysticks in place of hardware pads, as TAVELL_TEST_PADS describes them, one pad per ';'-separated
// entry of ','-separated fields:
//
//   xinput                an Xbox 360 pad (SDL's game-controller layout); or
//   stick                 a plain joystick, with id=VVVV:PPPP (hex), axes=N, buttons=N, hats=N
//   aN=V, bN, hN=V        axis N at V, button N held, hat N at V (SDL's hat bits)
//   rN@K                  button N let go at the pad's K-th update (SDL updates its joysticks as it pleases:
//                         the release comes at some frame, not at a chosen one)
//
// Every rumble a pad receives is printed on standard error ("virtual pad I rumble LOW HIGH"); the first one
// that is not zero detaches every pad.
#include <SDL2/SDL.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ShimFields.h"

namespace {

struct Pad {
    int index = 0;
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;
    int releaseButton = -1, releaseAt = 0, updates = 0;
};

std::vector<Pad*> g_pads;
std::atomic<bool> g_detach{false};

int Rumble(void* user, Uint16 low, Uint16 high) {
    const Pad* p = static_cast<const Pad*>(user);
    std::fprintf(stderr, "virtual pad %d rumble %u %u\n", p->index, low, high);
    std::fflush(stderr);
    if (low || high) g_detach = true;
    return 0;
}

void Update(void* user) {
    Pad* p = static_cast<Pad*>(user);
    if (p->releaseButton >= 0 && p->joystick && ++p->updates == p->releaseAt)
        SDL_JoystickSetVirtualButton(p->joystick, p->releaseButton, 0);
}

void DetachAll() {
    for (Pad* p : g_pads) {
        const int n = SDL_NumJoysticks();
        for (int i = 0; i < n; ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == p->id) {
                SDL_JoystickClose(p->joystick);
                SDL_JoystickDetachVirtual(i);
                break;
            }
    }
    std::fprintf(stderr, "virtual pads detached\n");
    std::fflush(stderr);
}

__attribute__((constructor)) void AttachPads() {
    const char* pads = std::getenv("TAVELL_TEST_PADS");
    if (!pads || !*pads) return;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
    for (const std::string& entry : ShimFields_Split(pads, ';')) {
        std::vector<std::string> fields = ShimFields_Split(entry, ',');
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        if (fields[0] == "xinput") {
            d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
            d.naxes = 6;
            d.nbuttons = 15;
            d.vendor_id = 0x045e;
            d.product_id = 0x028e;
            d.name = "Virtual XInput Pad";
        } else {
            d.type = SDL_JOYSTICK_TYPE_UNKNOWN;
            d.naxes = 2;
            d.nbuttons = 4;
            d.name = "Virtual Stick";
        }
        for (const std::string& f : fields) {
            if (f.rfind("id=", 0) == 0) {
                d.vendor_id = static_cast<Uint16>(std::strtoul(f.c_str() + 3, nullptr, 16));
                d.product_id = static_cast<Uint16>(std::strtoul(f.c_str() + 8, nullptr, 16));
            } else if (f.rfind("axes=", 0) == 0) {
                d.naxes = static_cast<Uint16>(std::atoi(f.c_str() + 5));
            } else if (f.rfind("buttons=", 0) == 0) {
                d.nbuttons = static_cast<Uint16>(std::atoi(f.c_str() + 8));
            } else if (f.rfind("hats=", 0) == 0) {
                d.nhats = static_cast<Uint16>(std::atoi(f.c_str() + 5));
            }
        }
        auto* p = new Pad;
        p->index = static_cast<int>(g_pads.size());
        for (const std::string& f : fields)
            if (f.size() > 1 && f[0] == 'r' && std::isdigit(static_cast<unsigned char>(f[1])) &&
                f.find('@') != std::string::npos) {
                p->releaseButton = std::atoi(f.c_str() + 1);
                p->releaseAt = std::atoi(f.c_str() + f.find('@') + 1);
            }
        d.userdata = p;
        d.Rumble = Rumble;
        if (p->releaseButton >= 0) d.Update = Update;
        const int device = SDL_JoystickAttachVirtualEx(&d);
        if (device < 0) {
            delete p;
            continue;
        }
        p->joystick = SDL_JoystickOpen(device);
        p->id = SDL_JoystickGetDeviceInstanceID(device);
        g_pads.push_back(p);
        for (const std::string& f : fields) {
            if (f.size() < 2 || (f[0] != 'a' && f[0] != 'b' && f[0] != 'h') ||
                !std::isdigit(static_cast<unsigned char>(f[1])))
                continue;
            const int n = std::atoi(f.c_str() + 1);
            const size_t eq = f.find('=');
            const int v = eq == std::string::npos ? 1 : std::atoi(f.c_str() + eq + 1);
            if (f[0] == 'a') SDL_JoystickSetVirtualAxis(p->joystick, n, static_cast<Sint16>(v));
            if (f[0] == 'b') SDL_JoystickSetVirtualButton(p->joystick, n, 1);
            if (f[0] == 'h') SDL_JoystickSetVirtualHat(p->joystick, n, static_cast<Uint8>(v));
        }
    }
    std::fprintf(stderr, "virtual pads attached: %zu\n", g_pads.size());
    std::fflush(stderr);
    std::thread([] {
        while (!g_detach) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        DetachAll();
    }).detach();
}

}  // namespace
