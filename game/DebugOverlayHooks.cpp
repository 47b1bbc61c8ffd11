// What the debug overlay reads of the other subsystems: the frame's input, sprite frames, the clipboard, the JSON
// form of values, the scene's begin and end, and texturegroup_set_mode's display switch.
#include "game/DebugOverlayHooks.h"

#include <cstring>

#include "builtins/JSON.h"
#include "builtins/JSONRead.h"
#include "builtins/TextureGroupFunctions.h"
#include "debug/DebugOverlay.h"
#include "graphics/GR_D3D.h"
#include "graphics/TPE.h"
#include "input/InputState.h"
#include "platform/ExternalFunctions.h"
#include "script/RValue.h"
#include "script/Variable.h"
#include "sprites/CSprite.h"

namespace {

void FrameInput(DebugOverlayInput* out) {
    const InputFrameState& in = g_InputState.frame;
    out->mouseX = in.mouseX;
    out->mouseY = in.mouseY;
    for (int32_t b = 0; b < 3; ++b)
        out->buttons[b] = in.buttonDown[0][b] != 0;
    out->wheel = in.wheelDelta;
    out->wheelHorizontal = in.wheelDeltaHorizontal;
    std::memcpy(out->keyDown, in.keyDown, sizeof out->keyDown);
}

bool SpriteFrame(int32_t sprite, int32_t frame, DebugOverlaySpriteFrame* out) {
    CSprite* s = Sprite_Data(sprite);
    if (!s || s->frameCount <= 0)
        return false;
    out->name = s->name;
    out->frameCount = s->frameCount;
    const TPE* t = frame >= 0 && size_t(frame) < s->tpes.size() ? s->tpes[size_t(frame)] : nullptr;
    out->texture = t ? t->texture : -1;
    if (t) {
        out->x = t->x, out->y = t->y, out->width = t->width, out->height = t->height;
        out->cropWidth = t->cropWidth, out->cropHeight = t->cropHeight;
        out->xOffset = t->xOffset, out->yOffset = t->yOffset;
    }
    return true;
}

CInstance* Global() {
    return reinterpret_cast<CInstance*>(g_GlobalObject);
}

bool ClipboardGet(std::string* text) {
    RValue has = RValue_Undefined();
    F_ClipboardHasText(has, Global(), Global(), 0, nullptr);
    const bool any = RValue_GetReal(&has) > 0.5;
    RValue_Free(&has);
    if (!any)
        return false;
    RValue value = RValue_Undefined();
    F_ClipboardGetText(value, Global(), Global(), 0, nullptr);
    *text = Value_GetStringOrEmpty(&value);
    RValue_Free(&value);
    return true;
}

void ClipboardSet(const char* text) {
    RValue result = RValue_Undefined();
    RValue arg = RValue_Unset();
    RValue_SetString(&arg, text);
    F_ClipboardSetText(result, Global(), Global(), 1, &arg);
    RValue_Free(&arg);
    RValue_Free(&result);
}

void TextureGroupDisplay(bool on) {
    if (on)
        DebugOverlay_OpenMask |= kDebugOverlay_TextureGroupBit | kDebugOverlay_Shown;
    else
        DebugOverlay_OpenMask &= ~kDebugOverlay_TextureGroupBit;
}

} // namespace

void DebugOverlay_InstallHooks() {
    DebugOverlayHooks& h = g_DebugOverlayHooks;
    h.input = FrameInput;
    h.spriteFrame = SpriteFrame;
    h.clipboardGet = ClipboardGet;
    h.clipboardSet = ClipboardSet;
    h.valueToJson = JSON_ValueToObject;
    h.jsonToValue = JSON_ObjectToValue;
    g_SceneOverlayBegin = DebugOverlay_Init;
    g_SceneOverlayEnd = DebugOverlay_Update;
    g_TextureGroupDebugDisplay = TextureGroupDisplay;
}
