/*
 * Converts the caption and text to UTF-8 and shows them in a blocking SDL box without a parent
 * window; MB_ICONERROR selects the error look and the other style bits are not read.
 */
#include "os/user32/MessageBoxW.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

#include "os/user32/Utf16.h"
#include "os/kernel32/OS_Output.h"

int MessageBoxW(void* /*owner*/, const char16_t* text, const char16_t* caption, uint32_t type) {
    std::string t = Utf16_ToUtf8(text);
    std::string c = Utf16_ToUtf8(caption);
    OS_Output_Flush();  // what was printed before the box is seen while it waits
    Uint32 flags = (type & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, c.c_str(), t.c_str(), nullptr) == 0) return IDOK;
    std::fprintf(stderr, "%s%s%s\n", c.c_str(), c.empty() ? "" : ": ", t.c_str());
    std::fflush(stderr);
    return 0;
}
