// What the debug overlay reads of the other subsystems: the frame's input, sprite frames, the clipboard, the JSON
// form of values, the FlexPanel window's tree, the scene's begin and end, and texturegroup_set_mode's display
// switch.
#include "game/DebugOverlayHooks.h"

#include <cstring>
#include <vector>

#include "builtins/JSON.h"
#include "builtins/JSONRead.h"
#include "builtins/TextureGroupFunctions.h"
#include "datafile/GEN8.h"
#include "datafile/OPTN.h"
#include "debug/DebugOverlay.h"
#include "graphics/GR_D3D.h"
#include "graphics/TPE.h"
#include "input/InputState.h"
#include "platform/Clipboard.h"
#include "script/RValue.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/ZQBVLException.h"
#include "script/Variable.h"
#include "sprites/CSprite.h"
#include "ui/FlexLayout.h"
#include "ui/FlexpanelNode.h"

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
    RValue value = RValue_Undefined();
    Clipboard_GetText(value);
    *text = Value_GetStringOrEmpty(&value);
    RValue_Free(&value);
    return true;
}

void ClipboardSet(const char* text) {
    RValue result = RValue_Undefined();
    RValue arg = RValue_Unset();
    RValue_SetString(&arg, text);
    Clipboard_SetText(result, Global(), Global(), 1, &arg);
    RValue_Free(&arg);
    RValue_Free(&result);
}

// The game's version (major, minor, revision, build, from the option constants) and name, once its general
// information is read.
bool GameVersion(int32_t version[4], const char** name) {
    if (!g_GeneralInfo.chunk)
        return false;
    const GameOptions& o = g_GameOptions;
    version[0] = o.versionMajor;
    version[1] = o.versionMinor;
    version[2] = o.versionRevision;
    version[3] = o.versionBuild;
    *name = g_GeneralInfo.gameName;
    return true;
}

void TextureGroupDisplay(bool on) {
    if (on)
        DebugOverlay_OpenMask |= kDebugOverlay_TextureGroupBit | kDebugOverlay_Shown;
    else
        DebugOverlay_OpenMask &= ~kDebugOverlay_TextureGroupBit;
}

// The window's root node, and the node-table reset it was made after: its index names it only until the next.
struct WindowRoot {
    int32_t index = -1;
    uint32_t resets = 0;
} s_windowRoot;

int32_t FlexCreateRoot() {
    FlexNode* n = Flexpanel_CreateNode(nullptr);
    s_windowRoot = {n ? FlexpanelNode_Record(n)->index : -1, g_FlexpanelTableResets};
    return s_windowRoot.index;
}

FlexNode* WindowNode(int32_t root) {
    if (root < 0 || root != s_windowRoot.index || s_windowRoot.resets != g_FlexpanelTableResets)
        return nullptr;
    return FlexpanelNode_AtIndex(root);
}

// The struct reader's refusals are its last error text, or the message of an error it raised. The children that
// reading "nodes" detached belonged to the window's tree alone: they are deleted, not left in the node table.
bool FlexApply(int32_t root, RValue* value, std::string* error) {
    FlexNode* node = WindowNode(root);
    if (!node) {
        *error = "no flexpanel node";
        return false;
    }
    const std::vector<FlexNode*> before(node->children.begin(), node->children.end());
    bool ok = false;
    try {
        ok = FlexpanelNodeFromStruct(node, value);
        if (!ok)
            *error = FlexpanelLastError;
    } catch (const ZQBVLException& e) {
        const RValue& v = e.Value();
        RValue* m = RValue_GetKind(&v) == RVK_Struct && v.obj ? v.obj->FindProperty("message") : nullptr;
        *error = m && RValue_GetKind(m) == RVK_String ? ScriptString_Text(m->str) : "flexpanel data refused";
    }
    for (FlexNode* c : before)
        if (!c->owner)
            Flexpanel_DeleteNode(c, true);
    return ok;
}

void ListNode(const FlexNode* n, int32_t parent, std::vector<DebugFlexRect>* out) {
    const int32_t self = int32_t(out->size());
    out->push_back({n->layout.left, n->layout.top, n->layout.width, n->layout.height, parent});
    for (const FlexNode* c : n->children)
        ListNode(c, self, out);
}

bool FlexLayout(int32_t root, float width, float height, std::vector<DebugFlexRect>* out) {
    out->clear();
    FlexNode* node = WindowNode(root);
    if (!node)
        return false;
    FlexNode_CalculateLayout(node, width, height, kFlexDirection_LTR);
    ListNode(node, -1, out);
    return true;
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
    h.gameVersion = GameVersion;
    h.flexCreateRoot = FlexCreateRoot;
    h.flexApply = FlexApply;
    h.flexLayout = FlexLayout;
    g_SceneOverlayBegin = DebugOverlay_Init;
    g_SceneOverlayEnd = DebugOverlay_Update;
    g_TextureGroupDebugDisplay = TextureGroupDisplay;
}
