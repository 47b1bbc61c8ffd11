#include "platform/Clipboard.h"

#include <string>

#include "os/user32/Clipboard.h"
#include "script/Function.h"
#include "script/RValue.h"

void Clipboard_GetText(RValue& result) {
    const std::string text = OS_Clipboard_GetText();
    RValue_SetString(&result, text.c_str());
}

void Clipboard_SetText(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    OS_Clipboard_SetText(Arg_GetString(args, 0));
}

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(OS_Clipboard_HasText() ? 1 : 0);
}

void F_ClipboardSetText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    Clipboard_SetText(result, self, other, argc, args);
}

void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Clipboard_GetText(result); }
