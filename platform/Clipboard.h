#pragma once
// The clipboard built-ins and the services behind them, which the debug overlay's copy and paste also call
// (with a result value and an argument array, as a built-in is called).
//
//   clipboard_set_text("score: 12");
//   clipboard_has_text();    // 1
//   clipboard_get_text();    // "score: 12"
#include <cstdint>

struct RValue;
class CInstance;

// The result becomes the clipboard's text, a string with no text when it holds none.
void Clipboard_GetText(RValue& result);
// Puts argument 0, read as a string, on the clipboard; an empty text empties it. The result is not set.
void Clipboard_SetText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

void F_ClipboardHasText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ClipboardSetText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ClipboardGetText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
