// The evaluated track as a script object: its class, its collector marking and the 53 properties of its prototype
// (transform, colours, audio and image settings, media ids, text settings, the track, the parent and the children).
#include <cstdint>

#include "script/Conversions.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/TextParse.h"
#include "sequences/SequencePlayer.h"
#include "sequences/SequenceProperties.h"

using namespace SequenceProperty;

namespace {

// Every node's constructor passes the address of this pointer to InitClass, so all nodes work with
// one prototype object.
ScriptObject* s_nodePrototype = nullptr;

// Takes the index first and the element count second. The colour getters fill it themselves, while
// GetChildren hands it to GetList.
constexpr const char* kIndexError = "trying to access index %d from an array with %d elements";

// Gives null both for a null object and for an object of another class, so the cast is made only
// after the kind is checked. The accessors below all start here and return without touching their
// result when it gives null.
SeqEvalNode* Node(ScriptObject* o) {
    return o && o->objectKind == kObjectKind_SequenceEvalNode ? static_cast<SeqEvalNode*>(o) : nullptr;
}
// The 1 is widened before the shift because the bits in use go up to 33, the shadow colour;
// shifting a plain int that far would be undefined.
void SetBit(SeqEvalNode* n, int bit) { n->parameterSet |= uint64_t(1) << bit; }

// The node of a getter that takes no index (an index raises), else null.
SeqEvalNode* ReadWhole(ScriptObject* self, int32_t argc, RValue** args) {
    SeqEvalNode* n = Node(self);
    return n && NoIndex(IndexOf(argc, args, 0)) ? n : nullptr;
}
// The node of a setter that takes no index, else null.
SeqEvalNode* WriteWhole(ScriptObject* self, int32_t argc, RValue** args) {
    // A setter's args[0] is the value being written, so an index is looked for at position 1 and
    // the count passed is one higher than in ReadWhole.
    SeqEvalNode* n = Node(self);
    return n && NoIndex(IndexOf(argc + 1, args, 1)) ? n : nullptr;
}

// The numbers are copied into a new array, so a script that changes an element of what it got back
// does not change the node.
void SetReals(RValue* result, const float* values, int32_t count) {
    ScriptArray* a = ScriptArray_CreateLength(count);
    for (int32_t i = 0; i < count; ++i) RValue_SetReal(&a->items[i], values[i]);
    RValue_SetArray(result, a);
}
// The array a value holds when it has exactly count elements with storage, else null.
const ScriptArray* ArrayOf(const RValue* v, int32_t count) {
    // The length must match exactly, so a longer array is refused as well as a shorter one. Null
    // alone does not say whether the value was some other kind or a bad array; SetColour and
    // SetTextColour ask IsArray to tell the two apart.
    if (RValue_GetKind(v) != RVK_Array || !v->arr) return nullptr;
    return v->arr->length == count && v->arr->items ? v->arr : nullptr;
}
// Asked after ArrayOf has failed: true means an array of the wrong size, which raises, and false
// means the value is read as a packed colour number.
bool IsArray(const RValue* v) { return RValue_GetKind(v) == RVK_Array; }

// ---- plain values: position, rotation, scale, origin, audio, image

// A float field; Bit is the parameter bit a write sets, Override the overrides bits, Transform rebuilds the matrix.
template <float SeqEvalNode::*F>
void GetF(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    // On a wrong object or an unwanted index nothing is written, so result keeps what the caller
    // put there.
    if (SeqEvalNode* n = ReadWhole(self, argc, args)) RValue_SetReal(result, n->*F);
}
template <float SeqEvalNode::*F, int Bit, uint8_t Override, bool Transform>
void SetF(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqEvalNode* n = WriteWhole(self, argc, args);
    if (!n) return;
    // The field is stored before RebuildMatrix is called, so the rebuild can take up the new
    // value. For xorigin, for example, the write sets bit 16, ORs 1 into overrides and then
    // rebuilds; an Override of 0 leaves that byte as it was.
    n->*F = float(RValue_ToReal(args[0]));
    SetBit(n, Bit);
    n->overrides |= Override;
    if (Transform) n->RebuildMatrix();
}

// ---- the matrix

void GetMatrix(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqEvalNode* n = Node(self);
    if (!n) return;
    const int64_t index = IndexOf(argc, args, 0);
    if (index == kNoIndex) {
        SetReals(result, n->matrix, 16);
    } else if (uint32_t(index) < 16) {
        RValue_SetReal(result, n->matrix[uint32_t(index)]);
    } else {
        Error_Raise("trying to access index %d from an array with 16 elements", int32_t(index));
    }
}
void SetMatrix(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqEvalNode* n = Node(self);
    if (!n) return;
    const int64_t index = IndexOf(argc + 1, args, 1);
    if (index == kNoIndex) {
        const ScriptArray* a = ArrayOf(args[0], 16);
        if (!a) {
            Error_Raise("Invalid array passed to matrix property");
            return;
        }
        // All sixteen elements are converted before the first is stored, so a conversion that
        // raised partway would leave the matrix whole.
        float m[16];
        for (int32_t i = 0; i < 16; ++i) m[i] = float(RValue_ToReal(&a->items[i]));
        for (int32_t i = 0; i < 16; ++i) n->matrix[i] = m[i];
    } else {
        const int32_t i = int32_t(index);
        if (uint32_t(i) > 15) {
            Error_Raise("Trying to access index %d from an array with 16 elements", i);
            return;
        }
        n->matrix[i] = float(RValue_ToReal(args[0]));
    }
    // These are the bits that the rotation (8), position (14) and scale (15) setters use, so a
    // written matrix counts as all three being set, even when a single element was written. The
    // posx, rotation and scale fields themselves are not changed here. The error paths above
    // return first and set no bit.
    SetBit(n, 8);
    SetBit(n, 14);
    SetBit(n, 15);
}

// ---- colour multiply and add: [alpha, red, green, blue] in 0..1

template <bool Add>
void GetColour(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqEvalNode* n = Node(self);
    if (!n) return;
    // The same code serves both colours, the template flag choosing the array. Element 0 is alpha,
    // so index 1 reads red.
    const float* c = Add ? n->add : n->multiply;
    const int64_t index = IndexOf(argc, args, 0);
    if (index == kNoIndex)
        SetReals(result, c, 4);
    else if (uint32_t(index) < 4)
        RValue_SetReal(result, c[uint32_t(index)]);
    else
        Error_Raise(kIndexError, int32_t(index), 4);
}
template <bool Add>
void SetColour(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqEvalNode* n = Node(self);
    if (!n) return;
    float* c = Add ? n->add : n->multiply;
    // Three forms are accepted: an index with one number, an array of exactly four numbers, or one
    // packed number. The first two are stored without clamping; the drawing code limits the final
    // colour instead.
    const int64_t index = IndexOf(argc + 1, args, 1);
    const RValue* v = args[0];
    if (index != kNoIndex) {
        const int32_t i = int32_t(index);
        if (uint32_t(i) > 3) {
            Error_Raise("Trying to access index %d from an array with 4 elements", i);
            return;
        }
        c[i] = float(RValue_ToReal(v));
    } else if (const ScriptArray* a = ArrayOf(v, 4)) {
        // Converted into a local copy first, so the colour changes as a whole or not at all.
        float parts[4];
        for (int32_t i = 0; i < 4; ++i) parts[i] = float(RValue_ToReal(&a->items[i]));
        for (int32_t i = 0; i < 4; ++i) c[i] = parts[i];
    } else if (IsArray(v)) {
        Error_Raise(Add ? "Invalid array passed to colorAdd property" : "Invalid array passed to colorMultiply property");
        return;
    } else {
        // 0xAARRGGBB.
        const uint32_t w = uint32_t(RValue_ToInt32(v));
        // With 0x80FF4000 the parts become alpha 128/255 (about 0.502), red 1, green 64/255 (about
        // 0.251) and blue 0.
        c[0] = float(w >> 24) / 255.0f;
        c[1] = float((w >> 16) & 0xFF) / 255.0f;
        c[2] = float((w >> 8) & 0xFF) / 255.0f;
        c[3] = float(w & 0xFF) / 255.0f;
    }
    // Reached only after a successful write, since each failing branch returns earlier. Bit 9
    // belongs to add and bit 10 to multiply.
    SetBit(n, Add ? 9 : 10);
}

// ---- media ids

enum Media { kSprite, kEmitter, kSound, kParticle, kSequenceId };
template <Media M>
void GetMedia(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqEvalNode* n = ReadWhole(self, argc, args);
    if (!n) return;
    // The track's type decides whether the id is shown at all: soundIndex on a graphic track reads
    // -1 whatever the field holds. A node with no track goes through the switch as type 0.
    const int32_t type = n->track ? n->track->type : 0;
    int32_t v = -1;
    switch (M) {
        case kSprite: if (type == kTrack_Graphic) v = n->spriteIndex; break;
        case kEmitter: if (type == kTrack_Audio) v = n->emitterIndex; break;
        case kSound: if (type == kTrack_Audio) v = n->soundIndex; break;
        case kParticle: if (type == kTrack_Particle) v = n->particleSystemID; break;
        case kSequenceId:
            if (type == kTrack_Sequence && n->nestedSequence) v = n->nestedSequence->index;
            break;
    }
    RValue_SetReal(result, v);
}
void GetInstanceId(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqEvalNode* n = ReadWhole(self, argc, args);
    if (!n) return;
    // A node without an instance track still yields an instance reference, made from -4, and not
    // the plain -1 that the other ids fall back to.
    const int32_t id = n->track && n->track->type == kTrack_Instance ? n->instanceID : -4;
    // The assignment below overwrites the whole value, so whatever result held has to be released
    // first.
    RValue_Free(result);
    *result = RValue_Ref(RefHandle_Make(REF_Instance, uint32_t(id)));
}
// Scripts see -1 for a missing object, so a getter built on this gives either an object or that
// number.
void SetObjectOrMinusOne(RValue* result, ScriptObject* o) {
    if (o)
        RValue_SetObject(result, o);
    else
        RValue_SetReal(result, -1);
}
void GetSequence(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqEvalNode* n = ReadWhole(self, argc, args);
    if (n)
        SetObjectOrMinusOne(result,
                            n->track && n->track->type == kTrack_Sequence ? n->nestedSequence : nullptr);
}

// ---- text settings: frame size and spacings (text nodes read -1 otherwise)

template <float SeqEvalNode::*F>
void GetTextF(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    // The index check runs before the text check, so an index is refused on every kind of node.
    if (SeqEvalNode* n = ReadWhole(self, argc, args)) RValue_SetReal(result, n->IsText() ? n->*F : -1.0f);
}
template <float SeqEvalNode::*F, int Bit>
void SetTextF(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqEvalNode* n = WriteWhole(self, argc, args);
    // On a node that is not text the write is dropped without an error, and no parameter bit is
    // set.
    if (!n || !n->IsText()) return;
    n->*F = float(RValue_ToReal(args[0]));
    SetBit(n, Bit);
}

// ---- text effects (other nodes read 0 and ignore writes)

template <float FontEffects::*F>
void GetEffect(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    if (SeqEvalNode* n = ReadWhole(self, argc, args)) RValue_SetReal(result, n->IsText() ? n->effects.*F : 0.0f);
}
template <float FontEffects::*F, int Bit>
void SetEffect(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqEvalNode* n = WriteWhole(self, argc, args);
    if (!n || !n->IsText()) return;
    n->effects.*F = float(RValue_ToReal(args[0]));
    // SequenceEval_TextTrack reads bits 24 to 33 to decide which effects are on, so setting the
    // bit is what lets a value written by a script switch its effect on.
    SetBit(n, Bit);
}
template <uint8_t FontEffects::*F>
void GetSwitch(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    if (SeqEvalNode* n = ReadWhole(self, argc, args)) RValue_SetReal(result, n->IsText() && n->effects.*F ? 1 : 0);
}
template <uint8_t FontEffects::*F>
void SetSwitch(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqEvalNode* n = WriteWhole(self, argc, args);
    // No parameter bit is set here. SequenceEval_TextTrack clears enabled whenever a keyframe is
    // under the head, and recomputes all four switches when any of bits 24 to 33 is set, so a
    // value written here can be replaced at the next evaluation.
    if (n && n->IsText()) n->effects.*F = RValue_ToBool(args[0]) ? 1 : 0;
}

// Text colours: the colour word (red in bits 0-7) and its alpha, read as [alpha, red, green, blue] in 0..1.
struct TextColour {
    // Pointers to members, so one getter and one setter template can serve all four text colours.
    uint32_t FontEffects::*colour;
    float FontEffects::*alpha;
    // The parameter bit a write sets, whether it changes the alpha, one channel or the whole
    // colour.
    int bit;
    const char* invalidArray;
};
// The order is fixed by the template arguments in kNodeProperties: 0 core, 1 glow, 2 outline, 3
// shadow. Moving a row would silently connect a property to another colour.
constexpr TextColour kTextColours[] = {
    {&FontEffects::coreColour, &FontEffects::coreAlpha, 25, "Invalid array passed to coreColour property"},
    {&FontEffects::glowColour, &FontEffects::glowAlpha, 28, "Invalid array passed to glowColour property"},
    {&FontEffects::outlineColour, &FontEffects::outlineAlpha, 30, "Invalid array passed to outlineColour property"},
    {&FontEffects::dropShadowColour, &FontEffects::dropShadowAlpha, 33,
     "Invalid array passed to shadowColour property"},
};

template <int C>
void GetTextColour(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqEvalNode* n = Node(self);
    if (!n) return;
    const TextColour& tc = kTextColours[C];
    // The zeros are what a node that is not text reads as a whole array.
    float parts[4] = {0, 0, 0, 0};
    if (n->IsText()) {
        const uint32_t w = n->effects.*tc.colour;
        parts[0] = n->effects.*tc.alpha;
        // Red sits in the low byte, so a colour word of 0x0040FF with alpha 1 reads as 1, 1, about
        // 0.251 and 0.
        parts[1] = float(w & 0xFF) / 255.0f;
        parts[2] = float((w >> 8) & 0xFF) / 255.0f;
        parts[3] = float((w >> 16) & 0xFF) / 255.0f;
    }
    // On a node that is not text any index reads 0, even one past 3; the range is checked for text
    // nodes only.
    const int64_t index = IndexOf(argc, args, 0);
    if (index == kNoIndex)
        SetReals(result, parts, 4);
    else if (!n->IsText())
        RValue_SetReal(result, 0);
    else if (uint32_t(index) < 4)
        RValue_SetReal(result, parts[uint32_t(index)]);
    else
        Error_Raise(kIndexError, int32_t(index), 4);
}
// Scales 0..1 to a byte and drops the fraction, so 0.5 gives 127. Values outside the range wrap
// and are not clamped: 1.5 gives 382, whose low byte is 126. The mask keeps such a value from
// spilling into the neighbouring channel.
uint32_t ColourByte(const RValue* v) { return uint32_t(Double_Trunc32(RValue_ToReal(v) * 255.0)) & 0xFF; }
template <int C>
void SetTextColour(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqEvalNode* n = Node(self);
    if (!n) return;
    const TextColour& tc = kTextColours[C];
    const int64_t index = IndexOf(argc + 1, args, 1);
    const RValue* v = args[0];
    // Other nodes leave here, before the value is looked at, so even a malformed array raises
    // nothing on them.
    if (!n->IsText()) return;
    uint32_t& colour = n->effects.*tc.colour;
    float& alpha = n->effects.*tc.alpha;
    if (index != kNoIndex) {
        const int32_t i = int32_t(index);
        if (uint32_t(i) > 3) {
            Error_Raise("Trying to access index %d from an array with 4 elements", i);
            return;
        }
        if (i == 0) {
            alpha = float(RValue_ToReal(v));
        } else {
            // Index 1, 2 or 3 maps to shift 0, 8 or 16. Writing index 2 clears bits 8 to 15, the
            // green byte, and puts the new byte there, leaving red and blue alone.
            const int shift = (i - 1) * 8;
            colour = (colour & ~(0xFFu << shift)) | ColourByte(v) << shift;
        }
    } else if (const ScriptArray* a = ArrayOf(v, 4)) {
        // Alpha and all three bytes are worked out before either field is assigned, so the pair
        // never ends up half old and half new.
        const float newAlpha = float(RValue_ToReal(&a->items[0]));
        const uint32_t r = ColourByte(&a->items[1]), g = ColourByte(&a->items[2]), b = ColourByte(&a->items[3]);
        alpha = newAlpha;
        colour = r | g << 8 | b << 16;
    } else if (IsArray(v)) {
        Error_Raise("%s", tc.invalidArray);
        return;
    } else {
        // 0xAARRGGBB.
        const uint32_t w = uint32_t(RValue_ToInt32(v));
        // The packed number has red in bits 16 to 23 but the stored word has it in bits 0 to 7, so
        // red and blue change places: 0x80FF4000 gives alpha 128/255 and the word 0x0040FF.
        alpha = float(w >> 24) / 255.0f;
        colour = ((w >> 16) & 0xFF) | ((w >> 8) & 0xFF) << 8 | (w & 0xFF) << 16;
    }
    SetBit(n, tc.bit);
}

// ---- the track, the parent and the children

void GetTrack(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    if (SeqEvalNode* n = ReadWhole(self, argc, args)) SetObjectOrMinusOne(result, n->track);
}
void GetParent(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    if (SeqEvalNode* n = ReadWhole(self, argc, args)) SetObjectOrMinusOne(result, n->parent);
}
void GetChildren(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqEvalNode* n = Node(self);
    if (!n) return;
    // A nested-sequence track's children are the nodes of the sequence it plays.
    if (n->nested.empty()) {
        GetList(n->children, result, IndexOf(argc, args, 0), kIndexError);
    } else {
        // A copy is joined so that the node's own children list stays as it is. Its own children
        // come first: with 2 children and 3 nested nodes, the first nested one stands at position
        // 2.
        std::vector<SeqEvalNode*> all = n->children;
        all.insert(all.end(), n->nested.begin(), n->nested.end());
        GetList(all, result, IndexOf(argc, args, 0), kIndexError);
    }
}

using N = SeqEvalNode;
using E = FontEffects;
// Names for the last template argument of SetF: whether a write also rebuilds the matrix.
constexpr bool kTransform = true, kPlain = false;
// The bits of the overrides byte: script origins, image speed, image index.
constexpr uint8_t kOverX = 1, kOverY = 2, kOverSpeed = 4, kOverIndex = 8;

// The arguments of SetF are the field, its parameter bit, its overrides bits and whether to
// rebuild the matrix. Fields that belong together share a bit, so writing posx marks posy as set
// too (both 14). The American and British spellings use the same functions and therefore the same
// storage. A null setter marks a property for which the table supplies no way to write.
const ScriptObject::ClassProperty kNodeProperties[] = {
    {"posx", GetF<&N::posx>, SetF<&N::posx, 14, 0, kTransform>},
    {"posy", GetF<&N::posy>, SetF<&N::posy, 14, 0, kTransform>},
    {"rotation", GetF<&N::rotation>, SetF<&N::rotation, 8, 0, kTransform>},
    {"scalex", GetF<&N::scalex>, SetF<&N::scalex, 15, 0, kTransform>},
    {"scaley", GetF<&N::scaley>, SetF<&N::scaley, 15, 0, kTransform>},
    {"xorigin", GetF<&N::xorigin>, SetF<&N::xorigin, 16, kOverX, kTransform>},
    {"yorigin", GetF<&N::yorigin>, SetF<&N::yorigin, 16, kOverY, kTransform>},
    {"gain", GetF<&N::gain>, SetF<&N::gain, 5, 0, kPlain>},
    {"pitch", GetF<&N::pitch>, SetF<&N::pitch, 6, 0, kPlain>},
    {"falloffRef", GetF<&N::falloffRef>, SetF<&N::falloffRef, 7, 0, kPlain>},
    {"falloffMax", GetF<&N::falloffMax>, SetF<&N::falloffMax, 7, 0, kPlain>},
    {"falloffFactor", GetF<&N::falloffFactor>, SetF<&N::falloffFactor, 7, 0, kPlain>},
    {"imageindex", GetF<&N::imageindex>, SetF<&N::imageindex, 18, kOverIndex, kPlain>},
    {"imagespeed", GetF<&N::imagespeed>, SetF<&N::imagespeed, 17, kOverSpeed, kPlain>},
    {"matrix", GetMatrix, SetMatrix},
    {"colormultiply", GetColour<false>, SetColour<false>},
    {"colourmultiply", GetColour<false>, SetColour<false>},
    {"coloradd", GetColour<true>, SetColour<true>},
    {"colouradd", GetColour<true>, SetColour<true>},
    {"spriteIndex", GetMedia<kSprite>, nullptr},
    {"emitterIndex", GetMedia<kEmitter>, nullptr},
    {"soundIndex", GetMedia<kSound>, nullptr},
    {"instanceID", GetInstanceId, nullptr},
    {"particleSystemID", GetMedia<kParticle>, nullptr},
    {"sequenceID", GetMedia<kSequenceId>, nullptr},
    {"sequence", GetSequence, nullptr},
    {"frameSizeX", GetTextF<&N::frameSizeX>, SetTextF<&N::frameSizeX, 20>},
    {"frameSizeY", GetTextF<&N::frameSizeY>, SetTextF<&N::frameSizeY, 20>},
    {"characterSpacing", GetTextF<&N::characterSpacing>, SetTextF<&N::characterSpacing, 21>},
    {"lineSpacing", GetTextF<&N::lineSpacing>, SetTextF<&N::lineSpacing, 22>},
    {"paragraphSpacing", GetTextF<&N::paragraphSpacing>, SetTextF<&N::paragraphSpacing, 23>},
    {"thickness", GetEffect<&E::thickness>, SetEffect<&E::thickness, 24>},
    {"coreColor", GetTextColour<0>, SetTextColour<0>},
    {"coreColour", GetTextColour<0>, SetTextColour<0>},
    {"glowStart", GetEffect<&E::glowStart>, SetEffect<&E::glowStart, 26>},
    {"glowEnd", GetEffect<&E::glowEnd>, SetEffect<&E::glowEnd, 27>},
    {"glowColor", GetTextColour<1>, SetTextColour<1>},
    {"glowColour", GetTextColour<1>, SetTextColour<1>},
    {"outlineDist", GetEffect<&E::outlineDistance>, SetEffect<&E::outlineDistance, 29>},
    {"outlineColor", GetTextColour<2>, SetTextColour<2>},
    {"outlineColour", GetTextColour<2>, SetTextColour<2>},
    {"shadowSoftness", GetEffect<&E::dropShadowSoftness>, SetEffect<&E::dropShadowSoftness, 31>},
    {"shadowOffsetX", GetEffect<&E::dropShadowOffsetX>, SetEffect<&E::dropShadowOffsetX, 32>},
    {"shadowOffsetY", GetEffect<&E::dropShadowOffsetY>, SetEffect<&E::dropShadowOffsetY, 32>},
    {"shadowColor", GetTextColour<3>, SetTextColour<3>},
    {"shadowColour", GetTextColour<3>, SetTextColour<3>},
    {"effectsEnabled", GetSwitch<&E::enabled>, SetSwitch<&E::enabled>},
    {"glowEnabled", GetSwitch<&E::glowEnable>, SetSwitch<&E::glowEnable>},
    {"outlineEnabled", GetSwitch<&E::outlineEnable>, SetSwitch<&E::outlineEnable>},
    {"dropShadowEnabled", GetSwitch<&E::dropShadowEnable>, SetSwitch<&E::dropShadowEnable>},
    {"track", GetTrack, nullptr},
    {"parent", GetParent, nullptr},
    {"activeTracks", GetChildren, nullptr},
};
// A row added to or taken from the table has to be matched by a new number here; the count given
// to InitClass follows by itself.
static_assert(sizeof kNodeProperties / sizeof kNodeProperties[0] == 53, "the node's 53 properties");

// A node deleted outside the collector's sweep (a test's node) leaves its table.
void LeaveCollector(ScriptObject* o) {
    // A negative tableIndex means the object holds no place in the table, so there is nothing to
    // give back.
    if (o->tableIndex < 0) return;
    GC_Forget(o);
    GC_ReleaseIndex(o);
}

}  // namespace

SeqEvalNode::SeqEvalNode() {
    // Node() recognises the object by this kind alone; with any other value, each property above
    // would do nothing.
    objectKind = kObjectKind_SequenceEvalNode;
    ScriptObject_Register(this);
    InitClass(&s_nodePrototype, "SequenceEvalNode", "SequenceEvalNodePrototype", kNodeProperties,
              int32_t(sizeof kNodeProperties / sizeof kNodeProperties[0]));
}

// The node owns nothing but its fields: the objects it points at are the collector's, and may be gone already when
// it is swept with them.
SeqEvalNode::~SeqEvalNode() { LeaveCollector(this); }

// Each object pointer the node holds has to be marked here, as one left out could be collected
// while the node still points at it. A new pointer member needs its own line. When the base class
// returns false the references are not gone through.
bool SeqEvalNode::Mark(bool forced) {
    if (!ScriptObject::Mark(forced)) return false;
    // A script may have taken the track out of its sequence since: the node keeps it.
    if (track) GC_MarkGray(track, false);
    if (nestedSequence) GC_MarkGray(nestedSequence, false);
    // The node holds its text as pointer to const, but marking changes the object's collector
    // state, hence the cast.
    if (text) GC_MarkGray(const_cast<SeqKeyframeData*>(text), false);
    if (parent) GC_MarkGray(parent, false);
    for (SeqEvalNode* c : children) GC_MarkGray(c, false);
    for (SeqEvalNode* c : nested) GC_MarkGray(c, false);
    return true;
}
