#pragma once
// The clipboard as UTF-8 text. While the window layer runs over a display server that has a clipboard (X11,
// Wayland), the text is the desktop's, shared with other programs; otherwise (the offscreen or dummy video driver,
// or a run that started no video) this layer keeps a clipboard of its own, so that a text set is read back.
//
//   OS_Clipboard_SetText("hello");
//   if (OS_Clipboard_HasText()) std::string t = OS_Clipboard_GetText();   // "hello"
//
// Main thread only.
#include <string>

// True when the clipboard holds a text that is not empty.
bool OS_Clipboard_HasText();
// The clipboard's text; "" when it holds none or cannot be read.
std::string OS_Clipboard_GetText();
// Puts the text on the clipboard; "" (or null) empties it. A clipboard that refuses the text is left as it was.
void OS_Clipboard_SetText(const char* text);
