// Loaded into the player with LD_PRELOAD by the touch game tests: fingers of a touch screen, as TAVELL_TEST_TOUCHES
// describes them, one finger event per ';'-separated entry of ','-separated fields:
//
//   frame,kind,finger,x,y   kind d (down), m (move) or u (up); x, y in window pixels
//
// The events of a frame are handed to SDL's queue as the player presents that frame (its K-th buffer swap, counted
// from 1), so the frame after it reads them: the timeline follows the player's frames, whatever their pace.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ShimFields.h"

namespace {

struct Finger {
    int frame;
    Uint32 type;
    SDL_FingerID finger;
    float x, y;
};

std::vector<Finger> g_fingers;
int g_presented = 0;

__attribute__((constructor)) void ReadTouches() {
    const char* timeline = std::getenv("TAVELL_TEST_TOUCHES");
    if (!timeline) return;
    for (const std::string& entry : ShimFields_Split(timeline, ';')) {
        std::vector<std::string> f = ShimFields_Split(entry, ',');
        if (f.size() != 5 || f[1].size() != 1) continue;
        const Uint32 type = f[1][0] == 'd' ? SDL_FINGERDOWN : f[1][0] == 'u' ? SDL_FINGERUP : SDL_FINGERMOTION;
        g_fingers.push_back({std::atoi(f[0].c_str()), type, SDL_FingerID(std::atoll(f[2].c_str())),
                             float(std::atof(f[3].c_str())), float(std::atof(f[4].c_str()))});
    }
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    using Swap = void (*)(SDL_Window*);
    static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (real) real(window);
    ++g_presented;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w <= 0 || h <= 0) return;
    for (const Finger& f : g_fingers) {
        if (f.frame != g_presented) continue;
        SDL_Event e;
        SDL_zero(e);
        e.type = f.type;
        e.tfinger.timestamp = SDL_GetTicks();
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = f.finger;
        e.tfinger.x = f.x / float(w);
        e.tfinger.y = f.y / float(h);
        e.tfinger.pressure = f.type == SDL_FINGERUP ? 0.0f : 1.0f;
        e.tfinger.windowID = SDL_GetWindowID(window);
        SDL_PushEvent(&e);
    }
}
