/*
 * Translates SDL key positions to Windows virtual-key numbers, and those numbers to held states
 * and typed characters. One constant table, indexed by scancode, serves two of the lookups: a key
 * event reads its entry directly, and a held-key query scans the table against SDL's keyboard
 * state. The character lookup uses neither the table nor SDL, just the virtual key and the shift
 * and lock states it is given.
 */
#include "os/user32/VirtualKey.h"

#include <SDL2/SDL.h>

#include "os/user32/WinUser.h"

namespace {

struct KeyEntry {
    uint16_t virtualKey;
    bool extended;
};

// Indexed by SDL scancode; entries left zero have no virtual key.
struct KeyTable {
    KeyEntry entries[SDL_NUM_SCANCODES] = {};

    // The scancode is not range-checked here, so it must be below SDL_NUM_SCANCODES.
    void Set(int scancode, uint32_t vk, bool extended = false) {
        entries[scancode] = {static_cast<uint16_t>(vk), extended};
    }

    KeyTable() {
        for (int i = 0; i < 26; ++i) Set(SDL_SCANCODE_A + i, 'A' + i);
        // SDL numbers the digit row 1 to 9 and then 0, while the virtual keys begin with '0', so 0
        // is set outside the loop.
        for (int i = 0; i < 9; ++i) Set(SDL_SCANCODE_1 + i, '1' + i);
        Set(SDL_SCANCODE_0, '0');
        Set(SDL_SCANCODE_RETURN, VK_RETURN);
        Set(SDL_SCANCODE_ESCAPE, VK_ESCAPE);
        Set(SDL_SCANCODE_BACKSPACE, VK_BACK);
        Set(SDL_SCANCODE_TAB, VK_TAB);
        Set(SDL_SCANCODE_SPACE, VK_SPACE);
        Set(SDL_SCANCODE_MINUS, VK_OEM_MINUS);
        Set(SDL_SCANCODE_EQUALS, VK_OEM_PLUS);
        Set(SDL_SCANCODE_LEFTBRACKET, VK_OEM_4);
        Set(SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6);
        Set(SDL_SCANCODE_BACKSLASH, VK_OEM_5);
        Set(SDL_SCANCODE_NONUSHASH, VK_OEM_5);
        Set(SDL_SCANCODE_SEMICOLON, VK_OEM_1);
        Set(SDL_SCANCODE_APOSTROPHE, VK_OEM_7);
        Set(SDL_SCANCODE_GRAVE, VK_OEM_3);
        Set(SDL_SCANCODE_COMMA, VK_OEM_COMMA);
        Set(SDL_SCANCODE_PERIOD, VK_OEM_PERIOD);
        Set(SDL_SCANCODE_SLASH, VK_OEM_2);
        Set(SDL_SCANCODE_CAPSLOCK, VK_CAPITAL);
        for (int i = 0; i < 12; ++i) Set(SDL_SCANCODE_F1 + i, VK_F1 + i);
        // SDL does not number F13 right after F12, but Windows does: F13 is 0x70 + 12 = 0x7C.
        for (int i = 0; i < 12; ++i) Set(SDL_SCANCODE_F13 + i, VK_F1 + 12 + i);
        Set(SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true);
        Set(SDL_SCANCODE_SCROLLLOCK, VK_SCROLL);
        Set(SDL_SCANCODE_PAUSE, VK_PAUSE);
        Set(SDL_SCANCODE_INSERT, VK_INSERT, true);
        Set(SDL_SCANCODE_HOME, VK_HOME, true);
        Set(SDL_SCANCODE_PAGEUP, VK_PRIOR, true);
        Set(SDL_SCANCODE_DELETE, VK_DELETE, true);
        Set(SDL_SCANCODE_END, VK_END, true);
        Set(SDL_SCANCODE_PAGEDOWN, VK_NEXT, true);
        Set(SDL_SCANCODE_RIGHT, VK_RIGHT, true);
        Set(SDL_SCANCODE_LEFT, VK_LEFT, true);
        Set(SDL_SCANCODE_DOWN, VK_DOWN, true);
        Set(SDL_SCANCODE_UP, VK_UP, true);
        Set(SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true);
        Set(SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true);
        Set(SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY);
        Set(SDL_SCANCODE_KP_MINUS, VK_SUBTRACT);
        Set(SDL_SCANCODE_KP_PLUS, VK_ADD);
        // Shares VK_RETURN with the main Enter key; the extended bit alone tells them apart.
        Set(SDL_SCANCODE_KP_ENTER, VK_RETURN, true);
        for (int i = 0; i < 9; ++i) Set(SDL_SCANCODE_KP_1 + i, VK_NUMPAD0 + 1 + i);
        Set(SDL_SCANCODE_KP_0, VK_NUMPAD0);
        Set(SDL_SCANCODE_KP_PERIOD, VK_DECIMAL);
        Set(SDL_SCANCODE_KP_COMMA, VK_SEPARATOR);
        Set(SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102);
        Set(SDL_SCANCODE_APPLICATION, VK_APPS, true);
        Set(SDL_SCANCODE_HELP, VK_HELP);
        Set(SDL_SCANCODE_SELECT, VK_SELECT);
        Set(SDL_SCANCODE_EXECUTE, VK_EXECUTE);
        Set(SDL_SCANCODE_MUTE, VK_VOLUME_MUTE, true);
        Set(SDL_SCANCODE_VOLUMEUP, VK_VOLUME_UP, true);
        Set(SDL_SCANCODE_VOLUMEDOWN, VK_VOLUME_DOWN, true);
        Set(SDL_SCANCODE_AUDIONEXT, VK_MEDIA_NEXT_TRACK, true);
        Set(SDL_SCANCODE_AUDIOPREV, VK_MEDIA_PREV_TRACK, true);
        Set(SDL_SCANCODE_AUDIOSTOP, VK_MEDIA_STOP, true);
        Set(SDL_SCANCODE_AUDIOPLAY, VK_MEDIA_PLAY_PAUSE, true);
        Set(SDL_SCANCODE_AUDIOMUTE, VK_VOLUME_MUTE, true);
        Set(SDL_SCANCODE_AC_BACK, VK_BROWSER_BACK, true);
        Set(SDL_SCANCODE_SLEEP, VK_SLEEP);
        // Windows reports both shift keys, both Ctrl keys and both Alt keys by their generic numbers; the
        // extended bit tells right Ctrl and right Alt apart.
        Set(SDL_SCANCODE_LCTRL, VK_CONTROL);
        Set(SDL_SCANCODE_RCTRL, VK_CONTROL, true);
        Set(SDL_SCANCODE_LSHIFT, VK_SHIFT);
        Set(SDL_SCANCODE_RSHIFT, VK_SHIFT);
        Set(SDL_SCANCODE_LALT, VK_MENU);
        Set(SDL_SCANCODE_RALT, VK_MENU, true);
        Set(SDL_SCANCODE_LGUI, VK_LWIN, true);
        Set(SDL_SCANCODE_RGUI, VK_RWIN, true);
    }
};

// The local static is built once, on the first call, which C++ makes thread-safe; after that it is
// only read.
const KeyTable& Table() {
    static const KeyTable table;
    return table;
}

bool ScancodeDown(SDL_Scancode s) {
    int count = 0;
    // The array belongs to SDL and changes as SDL processes events, so it must not be freed, and a
    // held key shows up only after its event was pumped.
    const Uint8* state = SDL_GetKeyboardState(&count);
    return state && s >= 0 && s < count && state[s];
}

}  // namespace

// The flag is cleared before the range check, so a rejected scancode still leaves it defined. On a
// French layout the key at the semicolon position has the symbol 'm' and gives 'M' (109 - 97 + 65
// = 77) instead of VK_OEM_1, while the flag still comes from the position.
uint32_t VirtualKey_FromScancode(int scancode, int32_t keySymbol, bool* extended) {
    if (extended) *extended = false;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    const KeyEntry& e = Table().entries[scancode];
    if (extended) *extended = e.extended;
    // A letter key gives the letter of the layout, as Windows does.
    if (keySymbol >= 'a' && keySymbol <= 'z' && e.virtualKey != 0) return uint32_t(keySymbol - 'a' + 'A');
    return e.virtualKey;
}

bool VirtualKey_IsDown(uint32_t virtualKey) {
    // The one-sided numbers are answered before the scan because the table holds just VK_SHIFT,
    // VK_CONTROL and VK_MENU for these keys; a scan for VK_LSHIFT would find nothing.
    switch (virtualKey) {
        case VK_LSHIFT: return ScancodeDown(SDL_SCANCODE_LSHIFT);
        case VK_RSHIFT: return ScancodeDown(SDL_SCANCODE_RSHIFT);
        case VK_LCONTROL: return ScancodeDown(SDL_SCANCODE_LCTRL);
        case VK_RCONTROL: return ScancodeDown(SDL_SCANCODE_RCTRL);
        case VK_LMENU: return ScancodeDown(SDL_SCANCODE_LALT);
        case VK_RMENU: return ScancodeDown(SDL_SCANCODE_RALT);
        default: break;
    }
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    // Without the test for 0, a held key that has no virtual key would match.
    if (!state || virtualKey == 0) return false;
    const KeyTable& t = Table();
    for (int s = 0; s < count && s < SDL_NUM_SCANCODES; ++s)
        if (state[s] && t.entries[s].virtualKey == virtualKey) return true;
    return false;
}

// Takes a virtual key, not a character: 0x61 is 'a' in ASCII but number-pad 1 here, and gives '1'.
uint32_t VirtualKey_Character(uint32_t vk, bool shift, bool capsLock) {
    // Shift and Caps Lock cancel each other: with one of them on, 'A' stays 65; with both or
    // neither it becomes 97.
    if (vk >= 'A' && vk <= 'Z') return shift != capsLock ? vk : vk - 'A' + 'a';
    // The string is ordered by digit from 0: Shift with '2' reads index 2, '@'.
    if (vk >= '0' && vk <= '9') return shift ? uint32_t(")!@#$%^&*("[vk - '0']) : vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return '0' + (vk - VK_NUMPAD0);
    struct Punctuation {
        uint32_t virtualKey;
        char plain, shifted;
    };
    static constexpr Punctuation kKeys[] = {
        {VK_SPACE, ' ', ' '},      {VK_MULTIPLY, '*', '*'},    {VK_ADD, '+', '+'},         {VK_SUBTRACT, '-', '-'},
        {VK_DECIMAL, '.', '.'},    {VK_DIVIDE, '/', '/'},      {VK_OEM_1, ';', ':'},       {VK_OEM_PLUS, '=', '+'},
        {VK_OEM_COMMA, ',', '<'},  {VK_OEM_MINUS, '-', '_'},   {VK_OEM_PERIOD, '.', '>'},  {VK_OEM_2, '/', '?'},
        {VK_OEM_3, '`', '~'},      {VK_OEM_4, '[', '{'},       {VK_OEM_5, '\\', '|'},      {VK_OEM_6, ']', '}'},
        {VK_OEM_7, '\'', '"'},     {VK_OEM_102, '\\', '|'},
    };
    for (const Punctuation& k : kKeys)
        if (k.virtualKey == vk) return uint32_t(uint8_t(shift ? k.shifted : k.plain));
    return 0;
}
