#include "input/IO.h"

#include <cstring>

#include "input/InputState.h"

// No input devices are connected yet: there is no state to prepare.
void IO_Init() {}

void IO_Clear() {
    g_InputState.typedLength = 0;
    g_InputState.frame.typedText[0] = 0;
    std::memcpy(g_InputState.live.typedText, g_InputState.frame.typedText, sizeof(g_InputState.live.typedText));
    IO_ClearKeyboard();
    IO_ClearMouse();
}
