#include "os/user32/Clipboard.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace {

// The player's own clipboard, for video drivers without one.
std::string g_ownText;

// The desktop's clipboard is reached through SDL's video driver when that driver talks to a display server.
bool DesktopClipboard() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

}  // namespace

bool OS_Clipboard_HasText() {
    if (!DesktopClipboard()) return !g_ownText.empty();
    return SDL_HasClipboardText() == SDL_TRUE;
}

std::string OS_Clipboard_GetText() {
    if (!DesktopClipboard()) return g_ownText;
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

void OS_Clipboard_SetText(const char* text) {
    if (!text) text = "";
    if (!DesktopClipboard()) {
        g_ownText = text;
        return;
    }
    SDL_SetClipboardText(text);
}
