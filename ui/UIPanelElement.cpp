// Element holders of UI panels: reading them from "layerElements" structs, making their layer elements, their
// measured content size, their placement inside the panel rectangle, and their struct form.
#include "ui/UIPanelElement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "instances/CEvent.h"
#include "instances/CInstance.h"
#include "instances/Event.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "physics/InstanceGeometry.h"
#include "rooms/CRoom.h"
#include "rooms/RoomInstances.h"
#include "rooms/layers/IntHashMap.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "script/CodeBlock.h"
#include "script/ConversionScope.h"
#include "script/Error.h"
#include "script/ScriptString.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/MathEpsilon.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/Variable.h"
#include "sequences/SequenceModel.h"
#include "sprites/CFont.h"
#include "sprites/CSprite.h"
#include "sprites/SpriteTable.h"
#include "sprites/TextDraw.h"
#include "sprites/TextLayout.h"
#include "ui/FlexLayout.h"
#include "ui/UIPanel.h"
#include "script/TextParse.h"

namespace {

// The index in this table is the anchor value, so the order must match the 3 by 3 grid of
// UIElement_AnchorPoint: index % 3 is the column and index / 3 the row. "Custom" is index 9 and
// stands for no grid point.
const char* const kAnchorNames[] = {"TopLeft",    "TopCentre",   "TopRight",     "MiddleLeft",   "MiddleCentre",
                                    "MiddleRight", "BottomLeft", "BottomCentre", "BottomRight", "Custom"};

// The readers of one element struct: each records the keys it found.
struct ElementReader {
    ScriptObject* s;
    // Ids of the keys that were asked for and found. FlexpanelElement_Read compares the struct's
    // own keys with this set at the end and rejects an entry with a key that nobody asked for.
    std::set<int32_t> used;

    // The other readers go through here, which is what marks a key as used. A key name without an
    // id, a struct without properties, an absent key and an unset value give the same null, so
    // callers see one case of "not given".
    RValue* Find(const char* key) {
        const int32_t id = Variable_FindId(key);
        if (id < 0 || !s->properties) return nullptr;
        RValue* v = s->properties->Find(uint32_t(id));
        if (!v || RValue_IsUnset(v)) return nullptr;
        used.insert(id);
        return v;
    }
    // Returns null after raising the error. Callers test for it because they handle both an
    // Error_Raise that throws and one that returns.
    RValue* Required(const char* key) {
        RValue* v = Find(key);
        if (!v) Error_Raise("Required key '%s' missing in flexpanel struct", key);
        return v;
    }
    int32_t Int(const char* key, int32_t def) {
        RValue* v = Find(key);
        return v ? Arg_GetInt32(v, 0) : def;
    }
    // A required key's reference to an asset of a kind (one of refType) that exists; false with the error raised.
    bool Asset(const char* key, uint32_t refType, const char* kind, bool (*exists)(int32_t), int32_t* out) {
        RValue* v = Required(key);
        if (!v) return false;
        const int32_t index = int32_t(Arg_GetRef(v, 0, refType));
        // The test is a plain function pointer, so the lambdas passed in must not capture
        // anything. The output is written after it passes, and keeps the caller's value on
        // failure.
        if (!exists(index)) {
            Error_Raise("%s argument %d invalid reference to (%s) - requested %d", Function_CurrentName(), 1, kind,
                        index);
            return false;
        }
        *out = index;
        return true;
    }
    float Real(const char* key, double def) {
        RValue* v = Find(key);
        return float(v ? Arg_GetReal(v, 0) : def);
    }
    // A colour word with its alpha in the top byte, read as an integer: a float would round off its low bits.
    uint32_t Colour(const char* key) { return uint32_t(Int(key, 0)); }
    bool Bool(const char* key, bool def) {
        RValue* v = Find(key);
        return v ? Arg_GetBool(v, 0) : def;
    }
    void Flex(UIElementFlex* f) {
        // A struct without flex keys describes a visible element at the top left, with no
        // stretching or tiling.
        f->visible = Bool("flexVisible", true);
        f->anchor = kFlexAnchor_TopLeft;
        if (RValue* v = Find("flexAnchor")) {
            const char* text = Arg_GetString(v, 0);
            int32_t found = -1;
            // The comparison is case-sensitive and stops at the first match. The limit of 10 is
            // the size of kAnchorNames and must change with it.
            for (int32_t i = 0; i < 10 && found < 0; ++i)
                if (std::strcmp(kAnchorNames[i], text) == 0) found = i;
            if (found < 0) Error_Raise("Invalid enum constant '%s' in flexpanel struct", text);
            else f->anchor = found;
        }
        f->stretchWidth = Bool("flexStretchWidth", false);
        f->stretchHeight = Bool("flexStretchHeight", false);
        f->tileHorizontal = Bool("flexTileHorizontal", false);
        f->tileVertical = Bool("flexTileVertical", false);
        f->stretchKeepAspect = Bool("flexStretchKeepAspect", false);
    }
};

void WriteFlex(ScriptObject* s, const UIElementFlex& f) {
    s->SetBool("flexVisible", f.visible);
    // Guards the index into the ten names. ReadFlex in the chunk loader stores the anchor word
    // unchecked, so a value outside the table can arrive here.
    if (f.anchor < 0 || f.anchor > 9) {
        Error_Raise("Unrecognised constant value");
        return;
    }
    s->SetString("flexAnchor", kAnchorNames[f.anchor]);
    s->SetBool("flexStretchWidth", f.stretchWidth);
    s->SetBool("flexStretchHeight", f.stretchHeight);
    s->SetBool("flexTileHorizontal", f.tileHorizontal);
    s->SetBool("flexTileVertical", f.tileVertical);
    s->SetBool("flexStretchKeepAspect", f.stretchKeepAspect);
}

// Splits one colour word into its low 24 bits and an alpha from 0 to 1. For 0x80FF0000 the blend
// is 0xFF0000 and the alpha 128 / 255, about 0.502.
void SetColour(CLayerElement*, uint32_t colour, uint32_t* blend, float* alpha) {
    *blend = colour & 0xFFFFFF;
    *alpha = float(colour >> 24) / 255.0f;
}

// Element clip rectangle, made on first use through the memory manager, which the layer frees it through.
void SetClip(CLayerElement* e, const float c[4]) {
    // The buffer is kept once made, so later placements overwrite the same four floats.
    if (!e->clipRect)
        e->clipRect = static_cast<float*>(MemoryManager::AllocChecked(4 * sizeof(float), __FILE__, __LINE__, false));
    std::memcpy(e->clipRect, c, 4 * sizeof(float));
    Instance_DrawInputsChanged();
}

// Looks the element up by id in the current room on each call. Holders keep ids and not pointers,
// so an element that went away shows up as null and not as a dangling pointer. The id -1 means
// that no element was made.
CLayerElement* FindElement(int32_t id) {
    CRoom* room = Room_Current();
    if (!room || id == -1) return nullptr;
    return Room_FindElement(room, id, nullptr);
}

// Called from the holders' destructors, where having no element or no current room is normal and
// leaves nothing to do.
void RemoveElement(int32_t id) {
    if (id == -1) return;
    if (CRoom* room = Room_Current()) Room_RemoveElement(room, id, false, false);
}

// "Fit" with both stretches and keep aspect: the smaller side decides.
void Fit(float rw, float rh, float a, float* w, float* h) {
    // The ratio is width over height. In a 200 by 100 panel a ratio of 1 gives 100 < 200, so the
    // height decides and the result is 100 by 100; a ratio of 4 gives 400, so the width decides
    // and the result is 200 by 50.
    if (rh * a < rw) {
        *w = rh * a;
        *h = rh;
    } else {
        *w = rw;
        *h = rw / a;
    }
}

// The size a stretched element takes in a panel of rw x rh, from its own size w x h.
void StretchTo(const UIElementFlex& flex, float rw, float rh, float* w, float* h) {
    // The ratio has to be taken before the sizes are overwritten below. A height of 0 would divide
    // by zero, so it counts as ratio 1.
    const float a = *h != 0 ? *w / *h : 1;
    if (flex.stretchWidth) *w = rw;
    if (flex.stretchHeight) *h = rh;
    // With one stretch, the other side follows the ratio: a 64 by 32 element in a 320 by 100 panel
    // becomes 320 by 160 when its width is stretched, and 200 by 100 when its height is. The last
    // branch assumes a stretched height; both callers enter with at least one stretch set.
    if (flex.stretchKeepAspect && a != 0) {
        if (flex.stretchWidth && flex.stretchHeight) Fit(rw, rh, a, w, h);
        else if (flex.stretchWidth) *h = *w / a;
        else *w = *h * a;
    }
}

// What every layer element made for a holder starts from: its kind, name, order, holder, offset, scale and colour.
template <class E, class H>
void InitElement(E* e, int32_t kind, H* h) {
    e->kind = kind;
    e->name = h->name;
    e->orderKey = h->elementOrder;
    // The link back from the layer element to its holder. The position below is a starting value,
    // which Place replaces with one computed from the panel rectangle.
    e->uiEntry = h;
    e->x = h->offsetX;
    e->y = h->offsetY;
    e->xscale = h->scaleX;
    e->yscale = h->scaleY;
    SetColour(e, h->colour, &e->blend, &e->alpha);
}

} // namespace

// Sprites.

UISpriteElement::~UISpriteElement() { RemoveElement(elementId); }

void UISpriteElement::CreateLayerElement(CLayer* layer, bool) {
    // An element already made is kept, so repeated calls add nothing.
    if (elementId != -1) return;
    CRoom* room = Room_Current();
    CLayerSpriteElement* e = LayerElementPool_AllocSprite();
    if (!e) return;
    InitElement(e, kLayerElement_Sprite, this);
    e->sprite = spriteIndex;
    // A stretched sprite is shown unrotated, because stretching works on its upright width and
    // height.
    e->angle = flex.stretchWidth || flex.stretchHeight ? 0.0f : angle;
    e->imageIndex = imageIndex;
    e->imageSpeed = imageSpeed;
    e->speedType = speedType;
    e->tileHorizontally = flex.tileHorizontal;
    e->tileVertically = flex.tileVertical;
    if (room && layer) elementId = Layer_AddElement(room, layer, e, true);
    // Still -1 when there is no room or layer, or when adding failed. The element is in no layer
    // then, so it goes back to the pool here.
    if (elementId == -1) {
        LayerElementPool_Free(e);
        g_DebugConsole.Output("Attempting to add a sprite element with an index of -1\n");
    }
}

// Reports the scaled size of the sprite, or the box around it when it is turned. The available
// size plays no part, and a missing sprite measures 0 by 0.
void UISpriteElement::Measure(FlexNode*, float, float, float* width, float* height) {
    *width = *height = 0;
    const CSprite* s = Sprite_Data(spriteIndex);
    if (!s) return;
    const double w = double(s->width) * scaleX, h = double(s->height) * scaleY;
    if (std::fabs(angle) <= g_VMEpsilon) {
        *width = float(w);
        *height = float(h);
        return;
    }
    // The angle is negated because y grows downwards: a positive angle turns the sprite
    // counter-clockwise on screen.
    const double pi = 3.1415927410125732, a = -double(angle) * pi / 180.0;
    const double ox = double(s->originX) * scaleX, oy = double(s->originY) * scaleY;
    const double c = std::cos(a), sn = std::sin(a);
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    const double px[4] = {0, w, w, 0}, py[4] = {0, 0, h, h};
    // Turns the four corners about the scaled origin and collects their extremes. A 10 by 20
    // sprite with its origin at the top left, turned by 90 degrees, spans 0 to 20 across and -10
    // to 0 down, which measures 21 by 11 with both end positions counted.
    for (int i = 0; i < 4; ++i) {
        const double dx = px[i] - ox, dy = py[i] - oy;
        const double rx = ox + dx * c - dy * sn, ry = oy + dx * sn + dy * c;
        x0 = std::min(x0, rx);
        x1 = std::max(x1, rx);
        y0 = std::min(y0, ry);
        y1 = std::max(y1, ry);
    }
    *width = float(x1 - x0 + 1);
    *height = float(y1 - y0 + 1);
}

void UISpriteElement::Place(const float r[4], const float clip[4], bool clipEnabled) {
    auto* e = static_cast<CLayerSpriteElement*>(FindElement(elementId));
    // The cast above is unchecked, so the kind must be tested before sprite fields are touched.
    if (!e || e->kind != kLayerElement_Sprite) return;
    UIElement_AnchorPoint(r, offsetX, offsetY, flex, &e->x, &e->y);
    // The rectangle is left, top, right, bottom with both ends included, so 0 to 99 is 100 wide.
    const float rw = r[2] - r[0] + 1, rh = r[3] - r[1] + 1;
    const CSprite* s = Sprite_Data(spriteIndex);
    // The scales are derived from the wanted size: a sprite 64 wide stretched to 100 gets 100 / 64
    // = 1.5625. A side that is neither stretched nor bound by the aspect keeps its scaled size and
    // so its own scale. The size tests keep the divisions from meeting zero.
    if ((flex.stretchWidth || flex.stretchHeight) && s && s->width > 0 && s->height > 0) {
        float w = float(s->width) * scaleX, h = float(s->height) * scaleY;
        StretchTo(flex, rw, rh, &w, &h);
        e->xscale = w / float(s->width);
        e->yscale = h / float(s->height);
    }
    // Stored as left, top, width and height, unlike the corner form of the incoming rectangle.
    e->fillRect[0] = r[0];
    e->fillRect[1] = r[1];
    e->fillRect[2] = rw;
    e->fillRect[3] = rh;
    const bool tiled = flex.tileHorizontal || flex.tileVertical;
    if (clipEnabled) {
        float c[4] = {clip[0], clip[1], clip[2], clip[3]};
        // On a tiled axis the clip is narrowed to the panel, so that the repeats end at its edges.
        // With a clip of 0 to 500 and a panel from 100 to 199, the result is 100 to 199; an
        // untiled axis keeps the clip it was given.
        if (flex.tileHorizontal) {
            c[0] = std::max(c[0], r[0]);
            c[2] = std::min(c[2], r[2]);
        }
        if (flex.tileVertical) {
            c[1] = std::max(c[1], r[1]);
            c[3] = std::min(c[3], r[3]);
        }
        SetClip(e, c);
    } else if (tiled) {
        // Tiling needs bounds even with clipping off: tiled axes take the panel's edges, the
        // others the rectangle passed in. Without tiling and clipping, the element's clip is left
        // as it was.
        const float c[4] = {flex.tileHorizontal ? r[0] : clip[0], flex.tileVertical ? r[1] : clip[1],
                            flex.tileHorizontal ? r[2] : clip[2], flex.tileVertical ? r[3] : clip[3]};
        SetClip(e, c);
    }
}

// The keys written here are the ones FlexpanelElement_Read accepts for the type "Sprite". A key
// added here must be read there too, or a struct passed back would be refused as having an unknown
// property; the same holds for the other three ToStruct methods.
void UISpriteElement::ToStruct(RValue* result) {
    ScriptObject* s = Struct_NewPlain(result);
    s->SetString("type", "Sprite");
    WriteFlex(s, flex);
    s->SetReal("elementOrder", elementOrder);
    s->SetRef("spriteIndex", RefHandle_Make(REF_Sprite, uint32_t(spriteIndex)));
    s->SetReal("spriteOffsetX", offsetX);
    s->SetReal("spriteOffsetY", offsetY);
    s->SetReal("spriteScaleX", scaleX);
    s->SetReal("spriteScaleY", scaleY);
    s->SetReal("spriteColour", colour);
    s->SetReal("spriteImageSpeed", imageSpeed);
    s->SetReal("spriteSpeedType", speedType);
    s->SetReal("spriteImageIndex", imageIndex);
    s->SetReal("spriteAngle", angle);
    s->SetReal("elementId", elementId);
}

// Texts.

UITextElement::~UITextElement() {
    RemoveElement(elementId);
    // Both the chunk loader and the struct reader create the text with strdup, hence free and not
    // delete. The layer element holds a copy of its own.
    std::free(text);
}

void UITextElement::CreateLayerElement(CLayer* layer, bool) {
    if (elementId != -1) return;
    CRoom* room = Room_Current();
    // Checked before the allocation, so no element has to be returned to the pool for want of a
    // room or layer.
    if (!room || !layer) return;
    CLayerTextElement* e = LayerElementPool_AllocText();
    if (!e) return;
    InitElement(e, kLayerElement_Text, this);
    e->font = fontIndex;
    // Unlike a sprite or a sequence, a text keeps its angle when it is stretched.
    e->angle = angle;
    e->xorigin = originX;
    e->yorigin = originY;
    e->text = Layer_CopyText(text);  // the layer frees its text through the memory manager
    e->alignment = uint32_t(alignment);
    e->charSpacing = characterSpacing;
    e->lineSpacing = lineSpacing;
    e->frameWidth = frameWidth;
    e->frameHeight = frameHeight;
    e->wrap = wrap;
    elementId = Layer_AddElement(room, layer, e, true);
}

// Shared by Measure and Place, so that both work from the same extent. It needs the layer element
// to exist: before CreateLayerElement the text measures 0 by 0.
void UITextElement::TextExtent(float availableWidth, float* width, float* height) {
    *width = *height = 0;
    if (!Room_Current() || !FindElement(elementId)) return;
    // The draw font is the measuring font: the element's for the measure, the caller's again after it.
    const int32_t saved = g_TextState.font;
    // A font that does not exist is replaced by the default one, which is selected as -1.
    if (Font_Exists(fontIndex)) {
        g_TextState.font = fontIndex;
    } else {
        GR_Text_EnsureDefaultFont();
        g_TextState.font = -1;
    }
    const CFont* font = Font_Get(g_TextState.font);
    // Line distance in whole pixels, with both parts truncated before they are added: a line
    // height of 20 at font scale 1.5 and a spacing of 2.7 give 30 + 2 = 32. The sum is unsigned so
    // that extreme values wrap instead of overflowing a signed integer. Without a font it is -1.
    const int32_t separation =
        font ? int32_t(uint32_t(Double_Trunc32(float(font->lineHeight) * font->yScale)) +
                       uint32_t(Double_Trunc32(lineSpacing)))
             : -1;
    const char* t = text ? text : "";
    // An unwrapped text gets the largest integer as its line limit and its extent is multiplied by
    // the scales. A wrapped text is measured against a real limit and its extent is used without
    // them.
    if (!wrap) {
        *width = float(GR_Text_Width(t, separation, 2147483647)) * scaleX;
        *height = float(GR_Text_Height(t, separation, 2147483647)) * scaleY;
    } else {
        const int32_t wrapWidth = int32_t(flex.stretchWidth ? availableWidth : frameWidth);
        *width = float(GR_Text_Width(t, separation, wrapWidth));
        *height = float(GR_Text_Height(t, separation, wrapWidth));
    }
    // The caller's font is checked again before it is put back, and -1 takes its place if it does
    // not exist.
    g_TextState.font = Font_Exists(saved) ? saved : -1;
}

void UITextElement::Measure(FlexNode* node, float availableWidth, float availableHeight, float* width,
                            float* height) {
    TextExtent(availableWidth, width, height);
    // The plain extent stands unless an unwrapped, stretched text keeps its aspect. A height of 0
    // is left alone too, as the ratio below divides by it.
    if (wrap || !flex.stretchKeepAspect || !(flex.stretchWidth || flex.stretchHeight) || *height == 0) return;
    const float a = *width / *height;
    // A length that is neither points nor a percentage (auto, or never set) leaves the size to the content.
    auto sized = [](const FlexLength& l) { return l.unit == kFlexUnit_Point || l.unit == kFlexUnit_Percent; };
    // Without a node neither length counts as auto, so the height follows the width below.
    const bool widthAuto = node && !sized(node->style.width);
    const bool heightAuto = node && !sized(node->style.height);
    // The side that has a set length decides the other. For an extent of 200 by 50 the ratio is 4:
    // an auto width with 30 of available height becomes 120, and a set width with 100 available
    // gives a height of 25. When both are auto, the content size is kept.
    if (widthAuto && !heightAuto) *width = std::fabs(a * availableHeight);
    else if (!widthAuto && a != 0) *height = std::fabs(availableWidth / a);
}

void UITextElement::Place(const float r[4], const float clip[4], bool clipEnabled) {
    if (elementId == -1 || !Room_Current()) return;
    auto* e = static_cast<CLayerTextElement*>(FindElement(elementId));
    if (!e || e->kind != kLayerElement_Text) return;
    const float rw = r[2] - r[0] + 1, rh = r[3] - r[1] + 1;
    float tw = 0, th = 0;
    // Measured again with the panel's actual width, which is the wrapping limit of a text
    // stretched in width.
    TextExtent(rw, &tw, &th);
    // Wrapped text is never scaled to fit; its frame size, set further down, does the fitting
    // instead.
    if (wrap || !(flex.stretchWidth || flex.stretchHeight)) {
        e->xscale = scaleX;
        e->yscale = scaleY;
    } else {
        float w = flex.stretchWidth ? rw : tw, h = flex.stretchHeight ? rh : th;
        // An empty extent gives ratio 0, which skips the aspect step and its division.
        const float a = th != 0 ? tw / th : 0;
        if (flex.stretchKeepAspect && a != 0) {
            if (flex.stretchWidth && flex.stretchHeight) Fit(rw, rh, a, &w, &h);
            else if (flex.stretchWidth) h = w / a;
            else w = h * a;
        }
        // The measured width already contains scaleX, so the scale is multiplied back in. A text
        // 50 wide at scale 2 measures 100; to fill 300 it gets 300 * 2 / 100 = 6, and 50 * 6 is
        // 300. With a measured width of 0 the element keeps the scale it had.
        if ((flex.stretchWidth || flex.stretchKeepAspect) && tw != 0) e->xscale = w * scaleX / tw;
        if ((flex.stretchHeight || flex.stretchKeepAspect) && th != 0) e->yscale = h * scaleY / th;
    }
    UIElement_AnchorPoint(r, offsetX, offsetY, flex, &e->x, &e->y);
    // The panel width is divided by the scale, so that the scaled frame spans the panel: 300 at
    // scale 6 gives a frame of 50. The scales must therefore be set before these two lines.
    e->frameWidth = flex.stretchWidth && e->xscale != 0 ? rw / e->xscale : frameWidth;
    e->frameHeight = flex.stretchHeight && e->yscale != 0 ? rh / e->yscale : frameHeight;
    if (clipEnabled) SetClip(e, clip);
}

void UITextElement::ToStruct(RValue* result) {
    ScriptObject* s = Struct_NewPlain(result);
    s->SetString("type", "Text");
    s->SetReal("elementId", elementId);
    s->SetReal("elementOrder", elementOrder);
    WriteFlex(s, flex);
    s->SetRef("textFontIndex", RefHandle_Make(REF_Font, uint32_t(fontIndex)));
    s->SetReal("textOffsetX", offsetX);
    s->SetReal("textOffsetY", offsetY);
    s->SetReal("textScaleX", scaleX);
    s->SetReal("textScaleY", scaleY);
    s->SetReal("textAngle", angle);
    s->SetReal("textColour", colour);
    s->SetReal("textOriginX", originX);
    s->SetReal("textOriginY", originY);
    s->SetString("textText", text ? text : "");
    s->SetReal("textAlignment", alignment);
    s->SetReal("textCharacterSpacing", characterSpacing);
    s->SetReal("textLineSpacing", lineSpacing);
    s->SetReal("textFrameWidth", frameWidth);
    s->SetReal("textFrameHeight", frameHeight);
    s->SetBool("textWrap", wrap);
}

// Sequences.

UISequenceElement::~UISequenceElement() { RemoveElement(elementId); }

void UISequenceElement::CreateLayerElement(CLayer* layer, bool) {
    if (elementId != -1) return;
    CRoom* room = Room_Current();
    // Returns before allocating, so there is nothing to give back without a room or layer.
    if (!room || !layer) return;
    CLayerSequenceElement* e = LayerElementPool_AllocSequence();
    if (!e) return;
    InitElement(e, kLayerElement_Sequence, this);
    e->sequence = sequenceIndex;
    // A stretched sequence is shown unrotated, like a stretched sprite.
    e->angle = flex.stretchWidth || flex.stretchHeight ? 0.0f : angle;
    e->speedScale = imageSpeed;
    e->speedType = speedType;
    e->headPosition = headPosition;
    // Adding initialises the element, which gives it its sequence instance.
    elementId = Layer_AddElement(room, layer, e, true);
}

namespace {
const Sequence* SequenceOf(int32_t index) {
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. An empty slot gives null just like an index out of range.
    return index >= 0 && size_t(index) < g_Sequences.slots.size() ? g_Sequences.slots[size_t(index)] : nullptr;
}
} // namespace

// Reports the sequence's own width and height without scaleX and scaleY; an index that finds no
// sequence measures 0 by 0.
void UISequenceElement::Measure(FlexNode*, float, float, float* width, float* height) {
    const Sequence* q = SequenceOf(sequenceIndex);
    *width = q ? q->width : 0;
    *height = q ? q->height : 0;
}

void UISequenceElement::Place(const float r[4], const float clip[4], bool clipEnabled) {
    if (elementId == -1 || !Room_Current()) return;
    auto* e = static_cast<CLayerSequenceElement*>(FindElement(elementId));
    if (!e || e->kind != kLayerElement_Sequence) return;
    UIElement_AnchorPoint(r, offsetX, offsetY, flex, &e->x, &e->y);
    const Sequence* q = SequenceOf(sequenceIndex);
    // Starts from the unscaled size, unlike a sprite: with the width alone stretched and no kept
    // aspect, yscale becomes 1 whatever scaleY holds. Without a stretch the scales from
    // CreateLayerElement remain.
    if ((flex.stretchWidth || flex.stretchHeight) && q && q->width > 0 && q->height > 0) {
        const float rw = r[2] - r[0] + 1, rh = r[3] - r[1] + 1;
        const float sw = q->width, sh = q->height;
        float w = sw, h = sh;
        StretchTo(flex, rw, rh, &w, &h);
        e->xscale = w / sw;
        e->yscale = h / sh;
    }
    if (clipEnabled) SetClip(e, clip);
}

// Instances.

UIInstanceElement::~UIInstanceElement() {
    RemoveElement(elementId);
    // Ends the root that FlexpanelElement_Read set; from here on this holder no longer keeps the
    // variables struct alive.
    if (variables) ScriptObject_Unroot(variables);
}

namespace {
CodeBlock* CodeOf(int32_t index) {
    // An index outside the code table, such as -1, means that there is no code.
    return index >= 0 && index < g_CodeTableCount ? g_CodeTable[index] : nullptr;
}
CInstance* InstanceOf(int32_t id) {
    return id < 0 ? nullptr : Instance_FindById(id);
}
} // namespace

void UIInstanceElement::CreateLayerElement(CLayer* layer, bool runEvents) {
    // Both ids are tested because the instance is made even when no layer element is found for it
    // below; a second call must not make another instance.
    if (elementId != -1 || madeInstanceId != -1) return;
    CRoom* room = Room_Current();
    // An object index of the game data that names no object makes no instance.
    if (!room || !layer || !Object_FindByIndex(objectIndex)) return;
    // An instance from the game data keeps its own id. One described by a script struct has none
    // and takes the next number after the last one issued.
    const int32_t id = instanceId >= 0 ? instanceId : ++g_LastInstanceId;
    auto* inst = new CInstance(offsetX, offsetY, id, objectIndex, true);
    inst->nodeCode[0] = CodeOf(createCode);
    inst->nodeCode[1] = CodeOf(preCreateCode);
    Instance_SetImageXScale(inst, scaleX);
    Instance_SetImageYScale(inst, scaleY);
    inst->image_speed = imageSpeed;
    inst->image_index = imageIndex;
    inst->image_blend = colour & 0xFFFFFF;
    inst->image_alpha = float(colour >> 24) / 255.0f;
    Instance_SetImageAngle(inst, angle);
    g_EventObject = inst->object_index;
    Instance_CreatePhysicsBody(inst, room);
    // Place sizes a stretched instance by the upright box of its mask, so its angle is set to 0.
    if ((flex.stretchWidth || flex.stretchHeight) && inst->image_angle != 0) Instance_SetImageAngle(inst, 0);
    Layer_AddInstance(room, layer, inst, elementOrder);
    // Adding the instance made its layer element, which is found through the instance id and tied
    // to this holder.
    if (auto* e = IntHashMap_FindPtr<CLayerInstanceElement>(&room->instanceElementMap, uint32_t(id))) {
        elementId = e->id;
        e->uiEntry = this;
    }
    // Recorded before the events run, so script code that comes back to this holder finds the
    // instance already made.
    madeInstanceId = id;
    Room_AddInstance(inst);
    // Copied in before the events, so that the pre-creation and creation code already see the kept
    // variables.
    if (variables) inst->CopyPropertiesFrom(variables, true);
    // The id is taken now because the layer may be gone after the events, when reading it through
    // the pointer would touch freed memory.
    const int32_t layerId = layer->id;
    if (runEvents) {
        Event_Perform(inst, inst, EVENT_PRECREATE, 0);
        inst->instanceFlags |= kInstanceFlag_Created;
        Event_Perform(inst, inst, EVENT_CREATE, 0);
    }
    // The events may have destroyed the layer, or the instance.
    if (Room_FindLayer(Room_Current(), layerId) == layer && !layer->visible && InstanceOf(id) == inst)
        Instance_Deactivate(inst);
}

void UIInstanceElement::Measure(FlexNode*, float, float, float* width, float* height) {
    *width = *height = 0;
    CInstance* inst = InstanceOf(madeInstanceId);
    if (!inst) return;
    // Has to run before the bounding box is read, so that the box fits the instance's present
    // state.
    Instance_PrepareCollision(inst);
    // Divides out the scale the instance has now, which an earlier Place may have set, and applies
    // the holder's own. A box 90 wide at image scale 3 with scaleX 1.5 gives 30 * 1.5 = 45, so
    // repeated layouts do not feed on each other. A scale of 0 leaves the size at 0.
    if (inst->image_xscale != 0) *width = (inst->bboxRight - inst->bboxLeft) / inst->image_xscale * scaleX;
    if (inst->image_yscale != 0) *height = (inst->bboxBottom - inst->bboxTop) / inst->image_yscale * scaleY;
}

void UIInstanceElement::Place(const float r[4], const float clip[4], bool clipEnabled) {
    if (elementId == -1) return;
    CRoom* room = Room_Current();
    if (!room) return;
    CLayerElement* found = FindElement(elementId);
    if (!found || found->kind != kLayerElement_Instance) {
        // Moving the instance between layers made a new element for it.
        auto* e = IntHashMap_FindPtr<CLayerInstanceElement>(&room->instanceElementMap, uint32_t(madeInstanceId));
        if (!e) return;
        // The new id is stored, so the next placement finds the element directly again.
        elementId = e->id;
        e->uiEntry = this;
        found = e;
    }
    CInstance* inst = InstanceOf(madeInstanceId);
    if (!inst) return;
    const float rw = r[2] - r[0] + 1, rh = r[3] - r[1] + 1;
    // Stretching fits the collision box of the mask sprite, or of the instance's own sprite when
    // no mask is set. Without a sprite both sizes are 0 and the instance is merely anchored by the
    // last branch.
    const CSprite* s = Sprite_Data(inst->mask_index >= 0 ? inst->mask_index : inst->sprite_index);
    const float sw = s ? s->bboxRight - s->bboxLeft + 1 : 0, sh = s ? s->bboxBottom - s->bboxTop + 1 : 0;
    float x = 0, y = 0;
    if (s && sw > 0 && sh > 0 && flex.stretchWidth && flex.stretchHeight) {
        float w = rw, h = rh;
        // In a 200 by 100 panel a square 50 by 50 mask becomes 100 by 100, which is scale 2 on
        // both axes.
        if (flex.stretchKeepAspect) Fit(rw, rh, sw / sh, &w, &h);
        Instance_SetImageXScale(inst, w / sw);
        Instance_SetImageYScale(inst, h / sh);
        // An instance's position is that of its origin, so the scaled origin is added to the
        // panel's corner. This reads the scale just set and must come after it.
        x = float(s->originX) * inst->image_xscale + r[0];
        y = float(s->originY) * inst->image_yscale + r[1];
        if (flex.stretchKeepAspect) {
            // Centres the fitted box by half of the unused space: for 100 in a panel of 200, x
            // moves by -(100 - 200) / 2 = 50.
            x -= (w - rw) / 2;
            y -= (h - rh) / 2;
        }
    } else if (s && sw > 0 && sh > 0 && flex.stretchWidth) {
        Instance_SetImageXScale(inst, rw / sw);
        // The stretched axis starts at the panel's left edge; the anchor and the offset decide the
        // other axis alone.
        x = float(s->originX) * inst->image_xscale + r[0];
        float dy = offsetY;
        if (flex.stretchKeepAspect) {
            Instance_SetImageYScale(inst, inst->image_xscale);
            // Replaces offsetY. With an anchor in the top row this centres the box: a scaled
            // height of 60 in a panel of 100 gives the scaled origin plus 20.
            dy = float(s->originY) * inst->image_yscale - (inst->image_yscale * sh - rh) / 2;
        }
        float ax = 0;
        // The x result goes into a throwaway variable, as x was settled above.
        UIElement_AnchorPoint(r, offsetX, dy, flex, &ax, &y);
    } else if (s && sw > 0 && sh > 0 && flex.stretchHeight) {
        Instance_SetImageYScale(inst, rh / sh);
        // The mirror image of the branch above: y starts at the panel's top edge, and the anchor
        // supplies x.
        y = float(s->originY) * inst->image_yscale + r[1];
        float dx = offsetX;
        if (flex.stretchKeepAspect) {
            Instance_SetImageXScale(inst, inst->image_yscale);
            dx = float(s->originX) * inst->image_xscale - (inst->image_xscale * sw - rw) / 2;
        }
        float ay = 0;
        UIElement_AnchorPoint(r, dx, offsetY, flex, &x, &ay);
    } else {
        UIElement_AnchorPoint(r, offsetX, offsetY, flex, &x, &y);
    }
    Instance_SetPosition(inst, x, y);
    // The clip goes to the layer element, which may be the one just looked up anew, and not to the
    // instance.
    if (clipEnabled) SetClip(found, clip);
}

void UISequenceElement::ToStruct(RValue* result) {
    ScriptObject* s = Struct_NewPlain(result);
    s->SetString("type", "Sequence");
    s->SetReal("elementId", elementId);
    WriteFlex(s, flex);
    s->SetReal("elementOrder", elementOrder);
    s->SetRef("sequenceIndex", RefHandle_Make(REF_Sequence, uint32_t(sequenceIndex)));
    s->SetReal("sequenceOffsetX", offsetX);
    s->SetReal("sequenceOffsetY", offsetY);
    s->SetReal("sequenceScaleX", scaleX);
    s->SetReal("sequenceScaleY", scaleY);
    // The whole word is written, alpha in the top byte, which is the form the reader's Colour
    // expects back.
    s->SetReal("sequenceColour", colour);
    s->SetReal("sequenceImageSpeed", imageSpeed);
    s->SetReal("sequenceSpeedType", speedType);
    s->SetReal("sequenceHeadPosition", headPosition);
    s->SetReal("sequenceAngle", angle);
}

void UIInstanceElement::ToStruct(RValue* result) {
    ScriptObject* s = Struct_NewPlain(result);
    s->SetString("type", "Instance");
    WriteFlex(s, flex);
    s->SetReal("elementOrder", elementOrder);
    s->SetRef("instanceObjectIndex", RefHandle_Make(REF_Object, uint32_t(objectIndex)));
    // The kept variables, or what the pre-creation code sets on an empty struct.
    RValue vars = RValue_Undefined();
    ScriptObject* copy = Struct_NewPlain(&vars);
    if (variables) {
        copy->CopyPropertiesFrom(variables, true);
    } else if (CodeBlock* code = CodeOf(preCreateCode)) {
        // The struct stands in for the instance as both arguments, so variables that the code sets
        // on itself land in the struct.
        auto* self = reinterpret_cast<CInstance*>(copy);
        RValue ignored = RValue_Undefined();
        const bool ok = Code_Execute(self, self, code, &ignored);
        RValue_Free(&ignored);
        if (!ok) {
            // The failure is turned into an error raised from here. The flag is cleared and the
            // temporary struct released first, since nothing after Error_Raise would do it; the
            // result then lacks the variables and the keys that follow.
            g_ErrorOccurred = false;
            RValue_Free(&vars);
            Error_Raise("%s", g_ErrorLast ? ScriptString_Text(g_ErrorLast) : "");
            return;
        }
    }
    s->SetValue("instanceVariables", &vars, 0);
    RValue_Free(&vars);
    s->SetReal("instanceOffsetX", offsetX);
    s->SetReal("instanceOffsetY", offsetY);
    s->SetReal("instanceScaleX", scaleX);
    s->SetReal("instanceScaleY", scaleY);
    s->SetReal("instanceImageSpeed", imageSpeed);
    s->SetReal("instanceImageIndex", imageIndex);
    s->SetReal("instanceColour", colour);
    s->SetReal("instanceAngle", angle);
    // This is the id of the instance that was made, which differs from instanceId when a new
    // number was issued.
    s->SetRef("instanceId", RefHandle_Make(REF_Instance, uint32_t(madeInstanceId)));
    s->SetReal("elementId", elementId);
}

// Reading "layerElements": one holder per entry; an error abandons the list and destroys what was built.
void FlexpanelElement_Read(UIPanel* panel, FlexNode*, ScriptArray* list) {
    // The old holders go first, and their destructors remove their layer elements. A list that
    // fails later therefore leaves the panel empty, not with its former content; a null list
    // simply clears it.
    for (UIPanelElement* e : panel->elements) delete e;
    panel->elements.clear();
    if (!list) return;
    std::vector<UIPanelElement*> built;
    // Does not empty the vector, so it may run just once per call: each use is followed by a
    // return or a rethrow.
    auto abandon = [&] {
        for (UIPanelElement* e : built) delete e;
    };
    try {
        for (int32_t i = 0; i < list->length; ++i) {
            RValue* entry = &list->items[i];
            // A non-struct entry ends the reading; entries are not skipped.
            if (RValue_GetKind(entry) != RVK_Struct || !entry->obj) {
                Error_Raise("Unknown layer element type '%s' in flexpanel element data", RValue_KindName(entry));
                abandon();
                return;
            }
            // A new reader per entry, so the set of used keys starts empty and cannot excuse a key
            // that belongs to an earlier entry.
            ElementReader r{entry->obj, {}};
            RValue* typeValue = r.Required("type");
            if (!typeValue) {
                abandon();
                return;
            }
            const std::string type = Arg_GetString(typeValue, 0);
            UIPanelElement* holder = nullptr;
            if (type == "Instance") {
                auto* h = new UIInstanceElement();
                // Handed to the list right after allocation, so that an error in a later field
                // destroys this holder as well. The other three types do the same.
                built.push_back(h);
                r.Flex(&h->flex);
                h->elementOrder = r.Int("elementOrder", 0);
                int32_t index = -1;
                if (!r.Asset("instanceObjectIndex", REF_Object, "object",
                             [](int32_t i) { return Object_FindByIndex(i) != nullptr; }, &index)) {
                    abandon();
                    return;
                }
                h->objectIndex = index;
                if (RValue* vars = r.Find("instanceVariables")) {
                    if (RValue_GetKind(vars) == RVK_Struct && vars->obj) {
                        RValue copy = RValue_Undefined();
                        // The holder gets a struct of its own, so variables the script later adds
                        // to or replaces in its struct do not reach it.
                        h->variables = Struct_NewPlain(&copy);
                        h->variables->CopyPropertiesFrom(vars->obj, true);
                        // Rooted before the local reference is released below; in the other order
                        // nothing would hold the struct in between. The destructor removes the
                        // root.
                        GCRoots_Add(h->variables);
                        RValue_Free(&copy);
                    } else {
                        Error_Raise("'instanceVariables' property in flexpanel element data must be a struct");
                        abandon();
                        return;
                    }
                }
                h->offsetX = r.Real("instanceOffsetX", 0);
                h->offsetY = r.Real("instanceOffsetY", 0);
                h->scaleX = r.Real("instanceScaleX", 1);
                h->scaleY = r.Real("instanceScaleY", 1);
                h->imageSpeed = r.Real("instanceImageSpeed", 1);
                h->imageIndex = r.Real("instanceImageIndex", 1);
                h->colour = r.Colour("instanceColour");
                h->angle = r.Real("instanceAngle", 0);
                // Looked up just to mark the keys as used. ToStruct writes both ids, and without
                // these lines a struct it produced would be refused; their values are ignored, as
                // new ids are given out when the element is made.
                r.Find("instanceId");
                r.Find("elementId");
                holder = h;
            } else if (type == "Sequence") {
                auto* h = new UISequenceElement();
                built.push_back(h);
                r.Flex(&h->flex);
                h->elementOrder = r.Int("elementOrder", 0);
                RValue* sequence = r.Required("sequenceIndex");
                if (!sequence) {
                    abandon();
                    return;
                }
                const int32_t index = int32_t(Arg_GetRef(sequence, 0, REF_Sequence));
                // Covers an index out of range as well as an empty slot.
                if (!SequenceOf(index)) {
                    Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d",
                                Function_CurrentName(), 1, "sequence", index, int32_t(g_Sequences.slots.size()));
                    abandon();
                    return;
                }
                h->sequenceIndex = index;
                h->offsetX = r.Real("sequenceOffsetX", 0);
                h->offsetY = r.Real("sequenceOffsetY", 0);
                h->scaleX = r.Real("sequenceScaleX", 1);
                h->scaleY = r.Real("sequenceScaleY", 1);
                h->colour = r.Colour("sequenceColour");
                h->imageSpeed = r.Real("sequenceImageSpeed", 1);
                h->speedType = r.Int("sequenceSpeedType", 0);
                h->headPosition = r.Real("sequenceHeadPosition", 0);
                h->angle = r.Real("sequenceAngle", 0);
                r.Find("elementId");
                holder = h;
            } else if (type == "Sprite") {
                auto* h = new UISpriteElement();
                built.push_back(h);
                r.Flex(&h->flex);
                h->elementOrder = r.Int("elementOrder", 0);
                RValue* index = r.Required("spriteIndex");
                if (!index) {
                    abandon();
                    return;
                }
                int32_t id = -1;
                // The conversion checks the argument itself, so a false result needs no more than
                // giving up the list.
                if (!Sprite_FromArg(index, 0, &id)) {
                    abandon();
                    return;
                }
                h->spriteIndex = id;
                h->offsetX = r.Real("spriteOffsetX", 0);
                h->offsetY = r.Real("spriteOffsetY", 0);
                h->scaleX = r.Real("spriteScaleX", 1);
                h->scaleY = r.Real("spriteScaleY", 1);
                h->colour = r.Colour("spriteColour");
                h->imageSpeed = r.Real("spriteImageSpeed", 1);
                h->speedType = r.Int("spriteSpeedType", 0);
                h->imageIndex = r.Real("spriteImageIndex", 0);
                h->angle = r.Real("spriteAngle", 0);
                r.Find("elementId");
                holder = h;
            } else if (type == "Text") {
                auto* h = new UITextElement();
                built.push_back(h);
                r.Flex(&h->flex);
                h->elementOrder = r.Int("elementOrder", 0);
                int32_t fontIndex = -1;
                if (!r.Asset("textFontIndex", REF_Font, "font", [](int32_t i) { return Font_Exists(i); }, &fontIndex)) {
                    abandon();
                    return;
                }
                h->fontIndex = fontIndex;
                h->offsetX = r.Real("textOffsetX", 0);
                h->offsetY = r.Real("textOffsetY", 0);
                h->scaleX = r.Real("textScaleX", 1);
                h->scaleY = r.Real("textScaleY", 1);
                h->angle = r.Real("textAngle", 0);
                h->colour = r.Colour("textColour");
                h->originX = r.Real("textOriginX", 0);
                h->originY = r.Real("textOriginY", 0);
                RValue* text = r.Required("textText");
                if (!text) {
                    abandon();
                    return;
                }
                // A separate copy made with strdup, as the destructor frees it.
                h->text = strdup(Arg_GetString(text, 0));
                h->alignment = r.Int("textAlignment", 0);
                h->characterSpacing = r.Real("textCharacterSpacing", 0);
                h->lineSpacing = r.Real("textLineSpacing", 0);
                h->frameWidth = r.Real("textFrameWidth", 0);
                h->frameHeight = r.Real("textFrameHeight", 0);
                h->wrap = r.Bool("textWrap", false);
                r.Find("elementId");
                holder = h;
            } else {
                Error_Raise("Unknown layer element type '%s' in flexpanel element data", type.c_str());
                abandon();
                return;
            }
            // Looks for keys that no reader asked for, by walking the slots of the property map.
            // Unused slots and unset values are passed over, matching Find, which treats an unset
            // value as absent.
            for (int32_t k = 0; entry->obj->properties && k < entry->obj->properties->capacity; ++k) {
                const PropertyMap* map = entry->obj->properties;
                if (!map->IsUsed(k) || !map->entries[k].value || RValue_IsUnset(map->entries[k].value)) continue;
                const int32_t id = int32_t(map->entries[k].key);
                // The set holds just the keys of the entry's own type, so a "spriteAngle" inside a
                // "Text" entry is refused like a misspelt key.
                if (!r.used.count(id)) {
                    const char* key = Variable_GetName(id);
                    Error_Raise("Unknown property '%s' in flexpanel element data", key ? key : "");
                    abandon();
                    return;
                }
            }
            (void)holder;
        }
    } catch (...) {
        // Reached when a conversion or Error_Raise throws: the holders built so far are destroyed
        // and the same exception goes on to the caller.
        abandon();
        throw;
    }
    // Ownership passes to the panel once the whole list has been read. The holders have no layer
    // elements yet; CreateLayerElement makes those.
    panel->elements = built;
}
