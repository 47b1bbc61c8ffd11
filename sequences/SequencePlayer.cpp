/*
 * Plays sequences placed on room layers: it moves each instance's head, works out the tracks at
 * that head, and draws the result. SequenceInstance_UpdateElement does one step: it makes the
 * track instances on the first run, moves and wraps the head, has EvaluateTracks fill a tree of
 * SeqEvalNode objects, and queues the message and moment keyframes that were crossed. Drawing
 * walks the same tree, after an update that leaves the head where it is. The tree is kept between
 * steps, so a node's own values are worked out again only when its head moved or its owner
 * changed. Scripts run by Create, Destroy and Draw events can remove the element midway, so the
 * walks check for that after such events.
 */
#include "sequences/SequencePlayer.h"
#include "sequences/SequenceMedia.h"

#include <algorithm>
#include <cmath>

#include "audio/Audio.h"
#include "core/ConsoleOutput.h"
#include "core/GameClock.h"
#include "graphics/backend/VertexBuilder.h"
#include "graphics/RenderStateManager.h"
#include "instances/CInstance.h"
#include "instances/CollisionLists.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "rooms/CRoom.h"
#include "rooms/RoomDraw.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerDraw.h"
#include "rooms/layers/LayerOperations.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/RefHandle.h"
#include "script/TextParse.h"
#include "sequences/Sequence.h"
#include "sequences/SequenceProperties.h"
#include "sequences/SpriteSequence.h"
#include "sprites/CSprite.h"

// Indexed by an instance's slot, which is also the instanceIndex of the layer element that plays
// it. Entries go null when their instance is destroyed, so read it through SequenceInstance_Get.
std::vector<SequenceInstance*> g_SequenceInstances;
// Filled while an element updates, in crossing order; the update itself runs no message or moment.
std::vector<SeqQueuedMoment> g_SequenceMoments;
std::vector<SeqQueuedMessage> g_SequenceMessages;
// The path from the playing sequence down to the track being evaluated. Entries are compared as
// bare pointers: a track adds itself, and a nested sequence adds its keyframe, its keyframe data
// and the sequence.
SeqTrackPath g_SequenceTrackStack;

namespace {

float KeyEnd(const SeqKeyframe* k) { return k->frame + k->length; }

// The keyframes whose span [key, key + length] meets the movement from a to b, as a range of indices.
bool FindKeyframeRange(const std::vector<SeqKeyframe*>& keys, float a, float b, int32_t* start, int32_t* end,
                       float dir, bool close, float limit) {
    // The keys must be sorted by frame, since the searches below are binary. On a false return
    // start and end are left as they were, so the caller has to preset them.
    if (keys.empty()) return false;
    const float lo = std::fmin(a, b), hi = std::fmax(a, b);
    bool startClosed, endClosed;
    // The side the head leaves is closed and the side it reaches is open, so a key of length 0 on
    // a step boundary is found once: with a key at 3, the step 2 to 3 misses it and the step 3 to
    // 4 finds it. With close set, the far end of the sequence is closed too, because no later step
    // would start from there.
    if (dir > 0) {
        startClosed = true;
        endClosed = close && hi == limit;
        if (endClosed ? keys[0]->frame > hi : keys[0]->frame >= hi) return false;
    } else {
        endClosed = true;
        startClosed = close && lo == 0;
        if (keys[0]->frame > hi) return false;
    }
    // Early way out when the whole movement lies past the last key. A last key with stretch set
    // does not take it.
    const SeqKeyframe* lastKey = keys.back();
    if (!lastKey->stretch && (lo > KeyEnd(lastKey) || (lo == KeyEnd(lastKey) && !startClosed))) return false;
    // Index of the last key that starts at or before x (strictly before x when not closed), or -1
    // when there is none. With keys at 0, 10 and 20 and x = 10, closed gives 1 and open gives 0.
    auto lastAtOrBefore = [&](float x, bool closed) {
        int32_t l = 0, h = int32_t(keys.size()) - 1, found = -1;
        while (l <= h) {
            const int32_t m = (l + h) / 2;
            if (closed ? keys[size_t(m)]->frame <= x : keys[size_t(m)]->frame < x) {
                found = m;
                l = m + 1;
            } else {
                h = m - 1;
            }
        }
        return found;
    };
    // Starts from the key that may still span lo; the max covers a movement that begins before the
    // first key. If that key ended before lo, the next one is the first candidate. With keys at 0
    // and 10 of length 1, a move from 5 to 12 begins at key 0, sees its end at 1, and goes on to
    // key 1.
    int32_t first = std::max(0, lastAtOrBefore(lo, true));
    const float e = KeyEnd(keys[size_t(first)]);
    if (lo > e || (lo == e && !startClosed)) ++first;
    const int32_t last = lastAtOrBefore(hi, endClosed);
    // The movement lies in a gap between keys: with the same two keys, 5 to 8 gives first 1 and
    // last 0. Otherwise the indices are returned in travel order, so a backward movement has start
    // above end.
    if (last < first) return false;
    *start = a <= b ? first : last;
    *end = a <= b ? last : first;
    return true;
}

}  // namespace

// Searches from the innermost entry outwards and stops at the given sequence, so a track counts as
// held only if it was entered since that sequence was. The same track further out, under an
// earlier entry, does not count.
bool SequenceTrackStack_Holds(const void* sequence, const SeqTrack* track) {
    for (size_t i = g_SequenceTrackStack.size(); i-- > 0;) {
        if (g_SequenceTrackStack[i] == track) return true;
        if (g_SequenceTrackStack[i] == sequence) return false;
    }
    return false;
}

// The mode is the sequence's loopmode: 0 clamps, 1 loops, 2 goes back and forth. Slot 0 takes the
// stretch before a wrap or bounce, or the whole movement when there was none, and slot 1 the
// stretch after it. A slot that stays at -1 crossed nothing; any other mode leaves both so and
// returns false.
bool SeqKeyframeStore_FindCrossed(const SeqKeyframeStore& store, int32_t mode, float stepInverse, float length,
                                  float from, float to, float dir, int32_t start[2], int32_t end[2], bool close,
                                  bool wrapped) {
    start[0] = start[1] = end[0] = end[1] = -1;
    const std::vector<SeqKeyframe*>& k = store.keys;
    bool any = false;
    // The call has to stand before "|| any": the other way round, a hit in the first stretch would
    // short-circuit the second and leave slot 1 unfilled.
    auto range = [&](float a, float b, int slot, float d, bool c, float limit) {
        any = FindKeyframeRange(k, a, b, &start[slot], &end[slot], d, c, limit) || any;
    };
    if (mode == 0) {
        range(from, to, 0, dir, close, length);
    } else if (mode == 1) {
        // A loop going forward past the end is split in two. With length 10 and a head going from
        // 9 to 11, wrapped to 1, slot 0 covers 9 to 10 with the end included, and slot 1 covers 0
        // up to but not including 1.
        if (dir > 0) {
            if (!wrapped && from <= to) {
                range(from, to, 0, dir, close, length);
            } else {
                // A head that already stood on the end has no stretch before the wrap, and a
                // movement that ended there has counted a key at that frame; searching again would
                // report it twice. The backward branch does the same at 0.
                if (!(close && from == length)) range(from, length, 0, dir, close, length);
                range(0, to, 1, dir, close, length);
            }
        } else {
            if (!wrapped && from >= to) {
                range(from, to, 0, dir, close, length);
            } else {
                if (!(close && from == 0)) range(from, 0, 0, dir, close, length);
                range(length, to, 1, dir, close, length);
            }
        }
    } else if (mode == 2) {
        // Just under the distance of one full step. A head that covered less than this must have
        // turned round during the step, even if it seems to have gone straight; the 0.99 leaves
        // room for float rounding. A stepInverse that is infinite or not positive gives 0, which
        // turns the test off.
        const float s = stepInverse > 0 ? 0.99f * (1 / stepInverse) : 0;
        if (dir > 0) {
            if (!wrapped && from <= to && to - from >= s) {
                range(from, to, 0, dir, false, -1);
            } else {
                // The direction passed in is the one after the bounce, so the stretch up to the
                // turning point is searched with -dir. Its end at the turning point is left open
                // while the second stretch starts closed there, so a key of length 0 exactly on
                // the turning point is reported once.
                if (!(close && from <= 0)) range(from, 0, 0, -dir, false, -1);
                range(0, to, 1, dir, close, length);
            }
        } else {
            if (!wrapped && from >= to && from - to >= s) {
                range(from, to, 0, dir, false, -1);
            } else if (close && from >= length) {
                range(length, to, 1, dir, close, length);
            } else {
                range(from, length, 0, -dir, false, -1);
                range(length, to, 1, dir, close, length);
            }
        }
    }
    return any;
}

namespace {

constexpr float kDegToRad = 0.017453292f;
// Bits of an element's changeFlags, at the same positions as the rotation, position and scale bits
// of a node's parameterSet.
constexpr uint64_t kChangeRotation = 1ull << 8;
constexpr uint64_t kChangePosition = 1ull << 14;
constexpr uint64_t kChangeScale = 1ull << 15;

// Parameter bits of a node.
constexpr uint64_t Bit(int k) { return 1ull << k; }
// These values serve twice: as the subType of a parameter track and as the bit number in
// parameterSet and onceSet. Changing one changes both.
enum : int {
    kParam_Rotation = 8,
    kParam_BlendAdd = 9,
    kParam_BlendMultiply = 10,
    kParam_Position = 14,
    kParam_Scale = 15,
    kParam_Origin = 16,
    kParam_ImageSpeed = 17,
    kParam_ImageIndex = 18,
};

ScriptObject* s_instancePrototype = nullptr;

// Brings x into [0, y). The second fmod is needed because fmod keeps the sign of x: for -3 and 10
// the first gives -3, adding 10 gives 7, and for 13 the sum is again 13 and has to be reduced to
// 3. A y of 0 or less returns x unchanged, which avoids a NaN.
float FModPositive(float x, float y) {
    if (y <= 0 || (x >= 0 && x < y)) return x;
    return std::fmod(std::fmod(x, y) + y, y);
}

// Whether a ping-pong head a >= 0 past a length L > 0 has bounced an odd number of times (a / L truncated is odd).
// From 2^24 on every float is an even integer, and a quotient that is not finite counts as even: no conversion of
// an out-of-range quotient to an integer.
bool BouncedOddTimes(float a, float L) {
    // With L = 10, a head at 13 gives 1, odd, so it is on its way back; 25 gives 2, even, so it is
    // moving forward again.
    const float n = std::trunc(a / L);
    return n < 16777216.0f && std::fmod(n, 2.0f) == 1.0f;
}

// p' = p . M for row vectors: M = [a b; c d; tx ty].
void Mul(const float a[6], const float b[6], float out[6]) {
    // The product is built in a temporary, so out may be the same array as a or b. Placement and
    // EvaluateTracks rely on that.
    const float r[6] = {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
                        a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
    for (int i = 0; i < 6; ++i) out[i] = r[i];
}

// T(-ox, -oy) . S(sx, sy) . R(angle) . T(x, y).
void Placement(float ox, float oy, float sx, float sy, float angle, float x, float y, float out[6]) {
    // Positive angles take (1, 0) towards (0, -1) at 90 degrees. Decompose negates its atan2 to
    // match, so the two signs have to change together.
    const float a = angle * kDegToRad, c = std::cos(a), s = std::sin(a);
    // The origin is taken off first, so scaling and turning happen about it and it lands exactly
    // on (x, y). With origin 5, scale 2, no rotation and x = 100, the point 5 goes to 100 and the
    // point 0 goes to 90.
    const float t0[6] = {1, 0, 0, 1, -ox, -oy};
    const float sc[6] = {sx, 0, 0, sy, 0, 0};
    const float rot[6] = {c, -s, s, c, 0, 0};
    const float t1[6] = {1, 0, 0, 1, x, y};
    float m[6];
    Mul(t0, sc, m);
    Mul(m, rot, m);
    Mul(m, t1, out);
}

// A local matrix as a 2-D affine, and an affine as the 4 x 4 local matrix (the z row and column of the identity).
void AffineOf(const float m[16], float out[6]) {
    out[0] = m[0], out[1] = m[1], out[2] = m[4], out[3] = m[5], out[4] = m[12], out[5] = m[13];
}
void SetAffine(float m[16], const float a[6]) {
    for (int i = 0; i < 16; ++i) m[i] = 0;
    m[0] = a[0], m[1] = a[1], m[4] = a[2], m[5] = a[3], m[12] = a[4], m[13] = a[5];
    m[10] = m[15] = 1;
}

// Tracks of these types get no node of their own: EvaluateParameters writes their values into the
// node of the track above them, and EvaluateTracks passes over them.
bool IsParameterTrack(int32_t type) {
    return type == kTrack_Real || type == kTrack_Colour || type == kTrack_Bool || type == kTrack_String ||
           type == kTrack_AudioEffect;
}

// When the track yields no value, dest keeps what it held before.
void EvalChannel(SeqTrack* c, int32_t channel, float head, float length, float* dest) {
    float v = *dest;
    if (SequenceTrack_Evaluate(c, channel, head, length, &v)) *dest = v;
}

// The parameter tracks under a track, evaluated at the head into the node.
void EvaluateParameters(SeqEvalNode* n, SeqTrack* parentTrack, float head, float length, uint64_t mask,
                        Sequence* owner) {
    // The origin has to start from 0 at each evaluation, because EvaluateTracks adds the origin of
    // the sprite or nested sequence to it afterwards; otherwise it would grow with every step.
    n->xorigin = n->yorigin = 0;
    n->parameterSet = 0;
    n->overrides = 0;
    n->integratedImagePos = -1;
    // The origin is taken out of the mask, so its bit never stays in onceSet from one evaluation
    // to the next.
    const uint64_t m = mask & ~Bit(kParam_Origin);
    n->onceSet &= m;
    uint64_t held = n->onceSet;
    for (SeqTrack* c : parentTrack->subTracks) {
        if (!IsParameterTrack(c->type) || c->disabled) continue;
        const int k = c->subType;
        // Keeps the shift in Bit within 64 bits; a shift outside that range is undefined.
        if (k < 0 || k > 63) continue;
        const uint64_t b = Bit(k);
        // A track with evalFlag is evaluated once and its bit is then held in onceSet: later
        // passes skip it, giving it neither a new value nor its parameterSet bit. A track without
        // the flag for the same parameter releases the bit.
        if (c->evalFlag) {
            if (held & b) continue;
            if (!(n->parameterSet & b)) held |= b;
        } else {
            held &= ~b;
        }
        if (k < 5 || k > 45) continue;
        // When an ordinary track earlier in the list has already set this parameter, that value
        // stands and the evalFlag track is left out.
        if (c->evalFlag && (n->parameterSet & b)) continue;
        const bool real = c->type == kTrack_Real;
        // Inside this switch, continue moves to the next track and leaves the parameter bit unset,
        // while break goes on to set it. A track of the wrong type must therefore use continue, or
        // the node would claim a parameter it never received.
        switch (k) {
            case 5: if (!real) continue; EvalChannel(c, 0, head, length, &n->gain); break;
            case 6: if (!real) continue; EvalChannel(c, 0, head, length, &n->pitch); break;
            case 7:
                if (!real) continue;
                EvalChannel(c, 0, head, length, &n->falloffRef);
                EvalChannel(c, 1, head, length, &n->falloffMax);
                EvalChannel(c, 2, head, length, &n->falloffFactor);
                break;
            case kParam_Rotation: EvalChannel(c, 0, head, length, &n->rotation); break;
            case kParam_BlendAdd:
            case kParam_BlendMultiply: {
                // The neutral colours, used when the track is of another type or has no value
                // here: adding 0 or multiplying by white changes nothing.
                uint32_t colour = k == kParam_BlendAdd ? 0u : 0xFFFFFFFFu;
                if (c->type == kTrack_Colour) {
                    uint32_t v;
                    if (SequenceTrack_EvaluateColour(c, head, length, &v)) colour = v;
                }
                // A colour of 0xFF0000FF becomes 1, 1, 0, 0 in dest: full alpha, full red, no
                // green and no blue.
                float* dest = k == kParam_BlendAdd ? n->add : n->multiply;
                // red, green, blue, alpha are bytes 0..3; dest holds alpha, red, green, blue.
                dest[1] = float(colour & 0xFF) / 255.0f;
                dest[2] = float((colour >> 8) & 0xFF) / 255.0f;
                dest[3] = float((colour >> 16) & 0xFF) / 255.0f;
                dest[0] = float(colour >> 24) / 255.0f;
                break;
            }
            case kParam_Position:
                EvalChannel(c, 0, head, length, &n->posx);
                EvalChannel(c, 1, head, length, &n->posy);
                break;
            case kParam_Scale:
                EvalChannel(c, 0, head, length, &n->scalex);
                EvalChannel(c, 1, head, length, &n->scaley);
                break;
            case kParam_Origin:
                EvalChannel(c, 0, head, length, &n->xorigin);
                EvalChannel(c, 1, head, length, &n->yorigin);
                break;
            case kParam_ImageSpeed:
                if (!real) continue;
                EvalChannel(c, 0, head, length, &n->imagespeed);
                n->overrides |= 4;
                // Worked out over the parent track from its start rather than from the speed at
                // this head alone; the field is put back to -1 at the top for nodes without an
                // image speed track.
                n->integratedImagePos = SpriteSequence_IntegratedImagePos(parentTrack, c, head, length);
                break;
            case kParam_ImageIndex:
                if (!real) continue;
                EvalChannel(c, 0, head, length, &n->imageindex);
                n->overrides |= 8;
                break;
            case 20:
                if (!real) continue;
                EvalChannel(c, 0, head, length, &n->frameSizeX);
                EvalChannel(c, 1, head, length, &n->frameSizeY);
                break;
            case 21: if (!real) continue; EvalChannel(c, 0, head, length, &n->characterSpacing); break;
            case 22: if (!real) continue; EvalChannel(c, 0, head, length, &n->lineSpacing); break;
            case 23: if (!real) continue; EvalChannel(c, 0, head, length, &n->paragraphSpacing); break;
            case 24: if (!real) continue; EvalChannel(c, 0, head, length, &n->effects.thickness); break;
            case 26: if (!real) continue; EvalChannel(c, 0, head, length, &n->effects.glowStart); break;
            case 27: if (!real) continue; EvalChannel(c, 0, head, length, &n->effects.glowEnd); break;
            case 29: if (!real) continue; EvalChannel(c, 0, head, length, &n->effects.outlineDistance); break;
            case 31: if (!real) continue; EvalChannel(c, 0, head, length, &n->effects.dropShadowSoftness); break;
            case 32:
                if (!real) continue;
                EvalChannel(c, 0, head, length, &n->effects.dropShadowOffsetX);
                EvalChannel(c, 1, head, length, &n->effects.dropShadowOffsetY);
                break;
            case 25:
            case 28:
            case 30:
            case 33: {
                // The alpha is taken from the top byte of the colour that is current after the
                // evaluation, so with no new value it follows the colour kept from before.
                if (c->type != kTrack_Colour) continue;
                FontEffects& e = n->effects;
                uint32_t* colour = k == 25 ? &e.coreColour : k == 28 ? &e.glowColour : k == 30 ? &e.outlineColour
                                                                                              : &e.dropShadowColour;
                float* alpha = k == 25 ? &e.coreAlpha : k == 28 ? &e.glowAlpha : k == 30 ? &e.outlineAlpha
                                                                                     : &e.dropShadowAlpha;
                uint32_t v;
                if (SequenceTrack_EvaluateColour(c, head, length, &v)) *colour = v;
                *alpha = float(*colour >> 24) / 255.0f;
                break;
            }
            default:
                // Audio-effect tracks drive their audio track's bus and effects, and set no parameter bit.
                if (k >= 34 && c->type == kTrack_AudioEffect) SequenceEval_AudioEffectTrack(owner, c, head, length);
                continue;
        }
        n->parameterSet |= b;
    }
    // Bits that the owner's mask rules out are dropped here, even if a track below asked to hold
    // them.
    n->onceSet = m & held;
}

// Carried by reference down one sequence's tracks. A nested sequence gets a context of its own
// with the same instance and element, but its own sequence and one more level of nesting.
struct EvalContext {
    SequenceInstance* inst;
    CLayerSequenceElement* element;
    Sequence* sequence;
    int nesting = 0;  // nested sequences around this one (a sequence that nests itself stops at the limit)
};
constexpr int kMaxNesting = 8;

// The reverse of Placement for a combined matrix: the angle comes from the direction of the first
// row, and the scales from the lengths of the two rows. Lengths carry no sign, so a mirrored
// matrix needs the correction below. Two negative scales are not mirrored and come back as half a
// turn with positive scales.
void Decompose(const float m[6], float rotation, float* x, float* y, float* angle, float* xs, float* ys) {
    *x = m[4];
    *y = m[5];
    *angle = -std::atan2(m[1], m[0]) * 57.2957763671875f;
    *xs = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    *ys = std::sqrt(m[2] * m[2] + m[3] * m[3]);
    // A negative determinant means one axis is mirrored, and the matrix alone cannot tell which.
    // If the angle agrees with the node's own rotation, y takes the minus sign; if not, x takes it
    // and the angle moves by half a turn. With rotation 0 and scale (-1, 1) the first row points
    // half a turn away, so x is chosen and the angle returns to a whole number of turns.
    if (m[3] * m[0] - m[2] * m[1] < 0) {
        if (std::fabs(*angle - rotation) <= 0.0001f) {
            *ys = -*ys;
        } else {
            *xs = -*xs;
            *angle -= 180;
        }
    }
}

// Writes the node's placement into the instances that the track made. Only the one whose keyframe
// is under the head is shown and moved; the others are hidden. The node's instanceID stays -4 when
// none is active.
void InstanceTrack(EvalContext& ctx, SeqEvalNode* n, const float world[6], SeqTrack* t, float head) {
    n->instanceID = -4;
    float x, y, angle, xs, ys;
    Decompose(world, n->rotation, &x, &y, &angle, &xs, &ys);
    SeqKeyframe* active = t->Keyframes()->FindKeyframeAt(head, ctx.sequence->length);
    // Still readable at this point because SequenceInstance_UpdateElement clears the flags only
    // after the tracks have been evaluated.
    const uint64_t dirty = ctx.element->changeFlags;
    const CLayer* layer = ctx.element->layer;
    for (SeqInstanceTrackState& st : ctx.inst->instances) {
        if (st.track != t) continue;
        CInstance* inst = Instance_FindById(st.instanceId);
        if (!inst) continue;
        // Set again at each evaluation, for the hidden instances too.
        // SequenceInstance_DestroyTrackInstances clears these same bits, so the two constants must
        // stay alike.
        inst->instanceFlags |= 0x820000;
        inst->sequenceInstance = ctx.inst;
        // Storing one collected object in another is followed by a write barrier throughout this
        // code; a new pointer field needs the same.
        GC_WriteBarrier(inst, ctx.inst);
        if (st.keyframe != active) {
            inst->instanceFlags &= ~uint32_t(kInstanceFlag_Visible);
            continue;
        }
        n->instanceID = inst->id;
        inst->instanceFlags |= kInstanceFlag_Visible;
        bool moved = false;
        // The position is written only when a track, the element, the layer's offset or a UI layer
        // has a say in it. Otherwise the instance keeps the place its own events gave it.
        // Rotation, scale and blend below are guarded in the same way, each by its own bits.
        if ((inst->instanceFlags & kInstanceFlag_OnUILayer) || (n->parameterSet & Bit(kParam_Position)) ||
            (dirty & kChangePosition) || (layer && (layer->x != 0 || layer->y != 0)))
            if (inst->skeleton || inst->x != x || inst->y != y) {
                inst->x = x;
                inst->y = y;
                Instance_PositionStored(inst);
                moved = true;
            }
        if (((n->parameterSet & Bit(kParam_Rotation)) || (dirty & kChangeRotation)) && inst->image_angle != angle) {
            // NaN compares unequal to everything, so it gets past the test above and has to be
            // caught before it is stored.
            if (std::isnan(angle)) {
                Error_Raise("Attempting to set image angle to NaN");
            } else {
                inst->image_angle = angle;
                moved = true;
            }
        }
        if ((n->parameterSet & Bit(kParam_Scale)) || (dirty & kChangeScale)) {
            if (inst->image_xscale != xs) inst->image_xscale = xs, moved = true;
            if (inst->image_yscale != ys) inst->image_yscale = ys, moved = true;
        }
        // The node's multiply colour is combined with the element's blend and alpha. multiply
        // holds alpha at 0 and red, green, blue at 1 to 3, while the blend has red in its lowest
        // byte, hence the index and shift pairs below.
        if ((n->parameterSet & Bit(kParam_BlendMultiply)) || (ctx.element->blend & 0xFFFFFF) != 0xFFFFFF ||
            ctx.element->alpha != 1) {
            const uint32_t eb = ctx.element->blend;
            auto part = [&](int i, int shift) {
                const float v = n->multiply[i] * float((eb >> shift) & 0xFF) / 255.0f;
                return uint32_t(Double_Trunc32(v * 255.0f)) & 0xFF;
            };
            inst->image_blend = part(1, 0) | part(2, 8) << 8 | part(3, 16) << 16;
            inst->image_alpha = ctx.element->alpha * n->multiply[0];
        }
        if (n->parameterSet & Bit(kParam_ImageSpeed)) {
            inst->image_speed = n->imagespeed;
            // The speed drives the frame only while no image index track does; with both, the
            // index written below decides.
            if (!(n->parameterSet & Bit(kParam_ImageIndex))) SpriteSequence_DriveInstance(inst, n, ctx.sequence);
        }
        if (n->parameterSet & Bit(kParam_ImageIndex)) inst->image_index = n->imageindex;
        // The fields were written directly, so the bounding box and the collision lists have to be
        // told. Leaving this out would keep collisions at the old place.
        if (moved) {
            inst->instanceFlags |= kInstanceFlag_BBoxDirty;
            Collision_MarkMoved(inst);
        }
    }
}

// Audio, particle and text tracks. A nested sequence's head is not followed from step to step: its tracks see the
// head moving forwards.
void EvaluateMedia(EvalContext& ctx, SeqEvalNode* n, SeqTrack* t, float head) {
    const SequenceInstanceState& st = ctx.inst->state;
    const bool outer = ctx.nesting == 0;
    const SeqMediaContext m{ctx.inst, ctx.sequence, ctx.element, head, outer ? st.previousHeadPosition : head,
                            outer ? st.headDirection : 1.0f};
    if (t->type == kTrack_Audio) SequenceEval_AudioTrack(m, n, t);
    else if (t->type == kTrack_Particle) SequenceEval_ParticleTrack(m, n, t);
    else SequenceEval_TextTrack(m, n, t);
}

// Combines a parameter group of a node with its parent's: copied when only the parent has it, combined when the node
// has it.
template <class Combine>
void MergeGroup(SeqEvalNode* n, const SeqEvalNode* parent, int bit, float* mine, const float* theirs, int count,
                Combine combine) {
    // Whether a group is combined or copied hangs on the node's own bit. When neither node has the
    // bit, the value stays as it is.
    if (n->parameterSet & Bit(bit)) {
        for (int i = 0; i < count; ++i) mine[i] = combine(mine[i], theirs[i]);
    } else if (parent->parameterSet & Bit(bit)) {
        for (int i = 0; i < count; ++i) mine[i] = theirs[i];
    }
}

// Colours, gains, falloffs and image speed multiply; added colour and image index are summed.
// Under a parent gain of 0.5, a node with gain 0.5 plays at 0.25, and a node without a gain track
// takes 0.5.
void MergeWithParent(SeqEvalNode* n, const SeqEvalNode* p) {
    const auto times = [](float a, float b) { return a * b; };
    const auto plus = [](float a, float b) { return a + b; };
    MergeGroup(n, p, kParam_BlendMultiply, n->multiply, p->multiply, 4, times);
    MergeGroup(n, p, kParam_BlendAdd, n->add, p->add, 4, plus);
    MergeGroup(n, p, 5, &n->gain, &p->gain, 1, times);
    MergeGroup(n, p, 6, &n->pitch, &p->pitch, 1, times);
    MergeGroup(n, p, 7, &n->falloffRef, &p->falloffRef, 1, times);
    MergeGroup(n, p, 7, &n->falloffMax, &p->falloffMax, 1, times);
    MergeGroup(n, p, 7, &n->falloffFactor, &p->falloffFactor, 1, times);
    MergeGroup(n, p, kParam_ImageSpeed, &n->imagespeed, &p->imagespeed, 1, times);
    MergeGroup(n, p, kParam_ImageIndex, &n->imageindex, &p->imageindex, 1, plus);
    // Joined only after the last group, because MergeGroup reads the node's own bits. From here on
    // the node also carries the bits of its ancestors, which InstanceTrack depends on and which
    // pass on to its children.
    n->parameterSet |= p->parameterSet;
}

// Evaluates a list of tracks into the nodes held by holder (the instance for the top level, else the owner node):
// one node per track that is neither a parameter track nor disabled, reused in list order; the nodes past the last
// one used are let go.
void EvaluateTracks(EvalContext& ctx, std::vector<SeqEvalNode*>& nodes, SeqEvalNode* owner, float world[6],
                    SeqTrack* parentTrack, const std::vector<SeqTrack*>& tracks, float head, bool force, int depth) {
    // Bounds the recursion through sub-tracks and nested sequences together.
    if (depth > 64) return;
    ScriptObject* holder = owner ? static_cast<ScriptObject*>(owner) : ctx.inst;
    size_t slot = 0;
    for (SeqTrack* t : tracks) {
        if (IsParameterTrack(t->type) || t->disabled || SequenceTrackStack_Holds(ctx.sequence, t)) continue;
        // Nodes belong to a position in the list and not to a track: when an earlier track is
        // disabled, the later ones move to other nodes, and the track pointer is updated below.
        if (slot == nodes.size()) {
            auto* made = new SeqEvalNode;
            made->parent = owner;
            GC_WriteBarrier(made, owner);
            nodes.push_back(made);
            GC_WriteBarrier(holder, made);
        }
        SeqEvalNode* n = nodes[slot++];
        if (n->track != t) {
            n->track = t;
            GC_WriteBarrier(n, t);
        }
        // Stays on the stack while the track's sub-tracks and nested sequence are evaluated, so a
        // track that contains itself is passed over further down. The loop body must reach the pop
        // at its end: a continue or return in between would leave the stack unbalanced.
        g_SequenceTrackStack.push_back(t);
        // The local values depend only on the head and the owner, so they are kept when neither
        // changed. The world matrix is still computed at each call, which lets a paused sequence
        // follow its element.
        const bool reevaluate = force || n->lastEvalHead != head;
        if (reevaluate) {
            // Parameters the owner sets itself are masked out, unless the owner only holds them
            // from an evalFlag track.
            const uint64_t mask = owner ? (~owner->parameterSet | owner->onceSet) : ~0ull;
            EvaluateParameters(n, t, head, ctx.sequence->length, mask, ctx.sequence);
            n->lastEvalHead = head;
        }
        if (t->type == kTrack_Graphic) {
            n->spriteIndex = -1;
            if (SeqKeyframe* k = t->Keyframes()->FindKeyframeAt(head, ctx.sequence->length))
                if (SeqKeyframeData* d = k->FirstChannel())
                    if (CSprite* s = Sprite_Data(d->index)) {
                        n->spriteIndex = d->index;
                        // Added only on a fresh evaluation, since that is when EvaluateParameters
                        // put the origin back to 0. Bits 1 and 2 of overrides keep the sprite's x
                        // and y origin out.
                        if (reevaluate) {
                            if (!(n->overrides & 1)) n->xorigin += float(s->originX);
                            if (!(n->overrides & 2)) n->yorigin += float(s->originY);
                        }
                        if (s->sequence) SpriteSequence_GraphicTrack(n, t, s, head, ctx.inst->slot);
                    }
        }
        // A nested-sequence track: the sequence of the keyframe under the head, and where its head stands.
        Sequence* nestedSeq = nullptr;
        const void* nestedKey[2] = {nullptr, nullptr};
        float nestedHead = 0;
        if (t->type == kTrack_Sequence) {
            SeqKeyframeStore* store = t->Keyframes();
            SeqKeyframe* k = store->FindKeyframeAt(head, ctx.sequence->length);
            SeqKeyframeData* d = k ? k->FirstChannel() : nullptr;
            nestedSeq = d ? Sequence_Get(d->index) : nullptr;
            nestedKey[0] = k;
            nestedKey[1] = d;
            // At the nesting limit the keyframe counts as having no sequence, so the nodes it had
            // are let go further down.
            if (nestedSeq && ctx.nesting < kMaxNesting) {
                if (reevaluate) {
                    if (!(n->overrides & 1)) n->xorigin += nestedSeq->xorigin;
                    if (!(n->overrides & 2)) n->yorigin += nestedSeq->yorigin;
                }
                // Converts frames of the outer sequence into frames of the nested one. With both
                // speeds per second, outer 60 and nested 30, a head at 40 over a keyframe that
                // starts at 20 gives (40 - 20) * 0.5 = 10. An outer speed of 0 keeps the ratio at
                // 1 and avoids dividing by it.
                float ratio = 1;
                if (ctx.sequence->playbackSpeed != 0) {
                    ratio = nestedSeq->playbackSpeed;
                    if (ctx.sequence->playbackSpeedType == 0) ratio /= ctx.sequence->playbackSpeed;
                }
                nestedHead = (head - k->frame) * ratio;
                const float L = nestedSeq->length;
                // The nested head is derived afresh from the outer one each time, so it is folded
                // here by the nested loopmode and no direction is stored. With length 10, a head
                // of 13 becomes 10 when clamped, 3 when looped and 7 when it goes back and forth.
                if (nestedSeq->loopmode == 0) {
                    nestedHead = nestedHead < 0 ? 0 : nestedHead > L ? L : nestedHead;
                } else if (nestedHead < 0 || nestedHead >= L) {
                    if (nestedSeq->loopmode == 1) {
                        nestedHead = FModPositive(nestedHead, L);
                    } else if (L > 0) {
                        const float a = std::fabs(nestedHead), r = FModPositive(a, L);
                        nestedHead = BouncedOddTimes(a, L) ? L - r : r;
                    }
                }
            } else {
                nestedSeq = nullptr;
            }
        }
        if (reevaluate) {
            n->RebuildMatrix();
            // The owner's matrix takes its origin off everything below it. Adding it here cancels
            // that, so a child at position 0 sits on the owner's origin: an owner origin of 16
            // shifts the child by 16, and the owner's placement removes it again. With bit 1 of
            // the parent track's traits set, the child is measured from the owner's corner
            // instead.
            if (owner && !(parentTrack && (parentTrack->traits & 1))) {
                float local[6];
                AffineOf(n->matrix, local);
                const float shift[6] = {1, 0, 0, 1, owner->xorigin, owner->yorigin};
                Mul(local, shift, local);
                SetAffine(n->matrix, local);
            }
            if (owner) MergeWithParent(n, owner);
        }
        float local[6];
        AffineOf(n->matrix, local);
        // Vectors are rows, so the local matrix comes first and the owner's second. InstanceTrack
        // and the drawing code read this result, so it has to be ready before them.
        Mul(local, world, n->world);
        if (t->type == kTrack_Instance) InstanceTrack(ctx, n, n->world, t, head);
        if (t->type == kTrack_Audio || t->type == kTrack_Particle || t->type == kTrack_Text) EvaluateMedia(ctx, n, t, head);
        // (A node that a nested-sequence track held before another track took it lets the nested nodes go too.)
        if (t->type == kTrack_Sequence || n->nestedSequence) {
            if (nestedSeq != n->nestedSequence) {
                // The nodes of the sequence nested before are let go (a script may still hold them).
                n->nested.clear();
                n->nestedSequence = nestedSeq;
                GC_WriteBarrier(n, nestedSeq);
            }
            if (nestedSeq) {
                EvalContext inner{ctx.inst, ctx.element, nestedSeq, ctx.nesting + 1};
                g_SequenceTrackStack.insert(g_SequenceTrackStack.end(), {nestedKey[0], nestedKey[1], nestedSeq});
                // reevaluate is passed on as force, here and for the sub-tracks: their nodes have
                // merged this node's values and would be stale even with an unmoved head. The
                // matching three stack entries are removed right after.
                EvaluateTracks(inner, n->nested, n, n->world, t, nestedSeq->tracks, nestedHead, reevaluate, depth + 1);
                g_SequenceTrackStack.resize(g_SequenceTrackStack.size() - 3);
            }
        }
        if (!t->subTracks.empty())
            EvaluateTracks(ctx, n->children, n, n->world, t, t->subTracks, head, reevaluate, depth + 1);
        else
            n->children.clear();
        g_SequenceTrackStack.pop_back();
    }
    // A list that became shorter (a track disabled or taken out) lets its surplus nodes go, so that nothing draws
    // or plays from a node whose track is no longer evaluated.
    nodes.resize(slot);
}

// The instance-track states of the tracks, walking into the sequences that sequence keyframes name; path holds the
// sequences on the way down, which are not entered again: one that nests itself has no bottom, and through many
// keyframes the walks would grow in number with each level.
// The Create and Destroy events of the instances made and replaced here run scripts, which may change the tracks,
// the keyframes and the states or remove the element: the walk goes over copies of the lists, finds a state again
// after an event, and stops once the instance has left its table with its element (an instance made just then goes
// too, like those its element's removal destroyed). False when the walk stopped so.
bool CreateTrackInstances(SequenceInstance* si, const std::vector<SeqTrack*>& trackList, int32_t filter,
                          int32_t replacement, int32_t layerId, std::vector<const Sequence*>* path, int depth,
                          std::vector<const SeqTrack*>* ancestors) {
    if (depth > 64) return true;
    // Becomes true once the instance has lost its slot, which an event run from here can bring
    // about. After that neither the instance's states nor its element may be used.
    const auto released = [si] { return si->slot < 0; };
    // Instances are made at (0, 0); InstanceTrack moves them when the tracks are evaluated.
    // Returns -1 when nothing was made or when the new instance had to be destroyed again.
    auto make = [&](int32_t object) -> int32_t {
        // A missing object or room makes no instance, and no error; nor does an instance whose element is gone.
        if (!Object_Exists(object) || !Room_Current() || released()) return -1;
        CInstance* inst = layerId >= 0 ? Instance_CreateLayer(object, 0, 0, layerId, si, nullptr)
                                       : Instance_CreateDepth(object, 0, 0, 0, si, nullptr);
        const int32_t id = inst ? inst->id : -1;
        if (released()) {
            if (CInstance* made = Instance_FindById(id)) Instance_Destroy(made);
            return -1;
        }
        return id;
    };
    const std::vector<SeqTrack*> tracks = trackList;
    for (SeqTrack* t : tracks) {
        // A track that holds itself, directly or through its sub-tracks, is walked once.
        if (std::find(ancestors->begin(), ancestors->end(), t) != ancestors->end()) continue;
        if (t->type == kTrack_Instance) {
            const std::vector<SeqKeyframe*> keys = t->Keyframes()->keys;
            for (SeqKeyframe* k : keys) {
                const std::vector<SeqKeyframeData*> channels = k->channels;
                for (SeqKeyframeData* d : channels) {
                    if (d->index == -1) continue;
                    // The track, keyframe and data together identify a state. Positions in the
                    // list are not kept across events, because an event can add or remove states.
                    const auto find = [&]() -> std::ptrdiff_t {
                        for (size_t at = 0; at < si->instances.size(); ++at)
                            if (si->instances[at].track == t && si->instances[at].keyframe == k &&
                                si->instances[at].data == d)
                                return std::ptrdiff_t(at);
                        return -1;
                    };
                    const std::ptrdiff_t at = find();
                    // A filter of -3 matches every object. The ordinary start passes -1, which can
                    // match nothing here since data with index -1 was skipped above, so it only
                    // fills in what is missing.
                    if (filter == -3 || filter == d->index) {
                        if (at >= 0) {
                            // Copied and erased before the Destroy event runs, so the event finds
                            // no state for the dying instance and no reference is left into a list
                            // it may change. Instances that are not owned are merely dropped from
                            // the list.
                            const SeqInstanceTrackState old = si->instances[size_t(at)];
                            si->instances.erase(si->instances.begin() + at);
                            CInstance* oldInstance = Instance_FindById(old.instanceId);
                            if (oldInstance && old.owned) Instance_Destroy(oldInstance);
                            if (released()) return false;
                        }
                        // Below 10000 the replacement is taken as an object, and an instance of it
                        // is made by a later walk. From 10000 on it is the id of an existing
                        // instance, which is recorded as not owned and so is not destroyed along
                        // with the sequence.
                        if (replacement < 10000)
                            si->instances.push_back({t, k, d, replacement, -1, true});
                        else
                            si->instances.push_back({t, k, d, -1, replacement, false});
                    } else if (at < 0) {
                        const int32_t id = make(d->index);
                        if (released()) return false;
                        if (id >= 0) si->instances.push_back({t, k, d, -1, id, true});
                    } else if (si->instances[size_t(at)].object >= 0 && si->instances[size_t(at)].instanceId < 0) {
                        const int32_t id = make(si->instances[size_t(at)].object);
                        if (released()) return false;
                        const std::ptrdiff_t again = find();
                        if (again >= 0) si->instances[size_t(again)].instanceId = id;
                    }
                }
            }
        }
        if (t->type == kTrack_Sequence) {
            const std::vector<SeqKeyframe*> keys = t->Keyframes()->keys;
            for (SeqKeyframe* k : keys)
                if (SeqKeyframeData* d = k->FirstChannel())
                    if (Sequence* nested = Sequence_Get(d->index);
                        nested && std::find(path->begin(), path->end(), nested) == path->end()) {
                        path->push_back(nested);
                        // The nested sequence gets a fresh list of ancestors, as its tracks form a
                        // tree of their own. Each nested level costs 8 of the 64 depth steps, so
                        // at most eight levels are entered, in line with kMaxNesting.
                        std::vector<const SeqTrack*> inner;
                        const bool on = CreateTrackInstances(si, nested->tracks, filter, replacement, layerId, path,
                                                             depth + 8, &inner);
                        path->pop_back();
                        if (!on) return false;
                    }
        }
        ancestors->push_back(t);
        const bool on =
            CreateTrackInstances(si, t->subTracks, filter, replacement, layerId, path, depth + 1, ancestors);
        ancestors->pop_back();
        if (!on) return false;
    }
    return true;
}

// The instances an instance track made, drawn by the sequence rather than by their layer's walk: those of the
// keyframe under the head are the visible ones.
void DrawTrackInstances(const SequenceInstance* si, const SeqTrack* t) {
    // A Draw event may remove the element or change its states (the list is then emptied or grown): the list is
    // read afresh at each step.
    for (size_t i = 0; i < si->instances.size(); ++i) {
        // Taken as a copy, since a Draw event may reallocate the list while the instance is being
        // drawn.
        const SeqInstanceTrackState st = si->instances[i];
        if (st.track != t) continue;
        CInstance* inst = Instance_FindById(st.instanceId);
        if (!inst || !inst->object) continue;
        const uint32_t f = inst->instanceFlags;
        if (!(f & kInstanceFlag_DrawnBySequence) || !(f & kInstanceFlag_Visible)) continue;
        if (f & (kInstanceFlag_Destroyed | kInstanceFlag_Deactivated | kInstanceFlag_DeferredDestroy)) continue;
        Layer_DrawInstance(inst);
    }
}

void DrawNodes(const std::vector<SeqEvalNode*>& nodes, const CLayerSequenceElement* e, const SequenceInstance* si,
               int depth);

// Clip masks being drawn, across nested ones: each adds one to the stencil values it tests.
int32_t g_ClipMaskNesting = 0;

// Sets the alpha test that passes every pixel with any alpha, and turns colour and depth writes off.
void MaskOnlyState() {
    using R = RenderStateManager;
    R::SetRenderState(kRS_AlphaTest, 1);
    R::SetRenderState(kRS_AlphaRef, 0);
    R::SetRenderState(kRS_AlphaFunc, 5);  // greater
    R::SetRenderState(kRS_ColourWriteMask, 0);
    R::SetRenderState(kRS_DepthWrite, 0);
}

// A clip-mask track draws its subject only where its mask has pixels, through the stencil buffer: the mask pass
// raises the stencil where the mask draws, the subject draws where it was raised, and the clean-up pass lowers it
// again.
void DrawClipMask(const SeqEvalNode* n, const CLayerSequenceElement* e, const SequenceInstance* si, int depth) {
    using R = RenderStateManager;
    // The first mask child and the first subject child are used; further ones are ignored. Without
    // a mask nothing raises the stencil, and without a subject only the two mask passes run.
    const SeqEvalNode *mask = nullptr, *subject = nullptr;
    for (const SeqEvalNode* c : n->children) {
        if (!c->track) continue;
        if (c->track->type == kTrack_ClipMaskMask && !mask) mask = c;
        if (c->track->type == kTrack_ClipMaskSubject && !subject) subject = c;
    }
    // Batched vertices are drawn with the state in force when they are flushed, so each change of
    // pass below is preceded by a flush.
    GR_Batch_Flush();
    if (g_ClipMaskNesting == 0) R::PushState();
    MaskOnlyState();
    // For an outermost mask the values run as follows: the mask draws where the stencil equals 0
    // and raises it to 1, the subject draws where it equals 1 and keeps it, and the clean-up draws
    // the mask again where it equals 1 and lowers it to 0.
    R::SetRenderState(kRS_StencilEnable, 1);
    R::SetRenderState(kRS_StencilFunc, 3);  // equal
    R::SetRenderState(kRS_StencilRef, uint32_t(g_ClipMaskNesting));
    R::SetRenderState(kRS_StencilPass, 7);  // increment
    ++g_ClipMaskNesting;
    if (mask) DrawNodes(mask->children, e, si, depth + 1);
    GR_Batch_Flush();
    // Colour and depth writes come back for the subject only at the outermost level, from the
    // state saved by PushState. Inside another mask's drawing they stay off, because there the
    // subject is itself part of a mask.
    if (--g_ClipMaskNesting == 0)
        for (int32_t state : {kRS_ColourWriteMask, kRS_DepthWrite, kRS_AlphaTest, kRS_AlphaRef, kRS_AlphaFunc})
            R::SetRenderState(state, R::PeekPrevState(state));
    R::SetRenderState(kRS_StencilRef, uint32_t(g_ClipMaskNesting + 1));
    R::SetRenderState(kRS_StencilPass, 1);  // keep
    if (subject) DrawNodes(subject->children, e, si, depth + 1);
    GR_Batch_Flush();
    // The clean-up has to draw the same mask nodes again so that each raised pixel is lowered;
    // otherwise the raised values would remain for later clip masks.
    R::SetRenderState(kRS_StencilPass, 8);  // decrement
    MaskOnlyState();
    ++g_ClipMaskNesting;
    if (mask) DrawNodes(mask->children, e, si, depth + 1);
    GR_Batch_Flush();
    if (--g_ClipMaskNesting == 0) R::PopState();
}

// Draws in list order: a node first, then its sub-tracks, then its nested sequence, so later ones
// come out on top.
void DrawNodes(const std::vector<SeqEvalNode*>& nodes, const CLayerSequenceElement* e, const SequenceInstance* si,
               int depth) {
    if (depth > 64) return;
    for (const SeqEvalNode* n : nodes) {
        // A hidden track is evaluated but draws nothing, its sub-tracks and nested sequence included.
        if (!n->track || n->track->hidden) continue;
        // A clip mask's mask and subject are drawn only by their clip-mask track.
        if (n->track->type == kTrack_ClipMaskMask || n->track->type == kTrack_ClipMaskSubject) continue;
        if (n->track->type == kTrack_ClipMask) {
            DrawClipMask(n, e, si, depth);
            continue;
        }
        if (n->track->type == kTrack_Instance) DrawTrackInstances(si, n->track);
        if (n->track->type == kTrack_Graphic && n->spriteIndex >= 0) {
            if (CSprite* s = Sprite_Data(n->spriteIndex)) {
                // The node's transform already holds the sprite's origin: draw the frame's top-left corner there.
                float x, y, angle, xs, ys;
                Decompose(n->world, n->rotation, &x, &y, &angle, &xs, &ys);
                const uint32_t colour = SequenceDraw_NodeColour(n, e);
                // With a sprite origin of 16, scale 2 and the node placed at 100, the world matrix
                // holds the corner at 100 - 32 = 68; adding 16 * 2 gives 100 again, the point
                // DrawExt expects.
                const float ox = float(s->originX), oy = float(s->originY);
                // DrawExt places the origin at (x, y): move from the node's top-left corner to where the origin
                // lands under the node's scale and rotation.
                const float px = x + ox * n->world[0] + oy * n->world[2];
                const float py = y + ox * n->world[1] + oy * n->world[3];
                s->DrawExt(n->imageindex, px, py, xs, ys, angle, colour, SequenceDraw_NodeAlpha(n, e, true));
            }
        }
        SequenceDraw_MediaNode(n, e);
        DrawNodes(n->children, e, si, depth + 1);
        if (n->nestedSequence) DrawNodes(n->nested, e, si, depth + 1);
    }
}

// Reached through the room drawing hook. The draw-only update returns at once unless the element's
// change flags are set, so a move made since the last step shows without the head advancing.
void DrawSequenceElement(const LayerCullRect&, CLayer*, CLayerElement* element) {
    auto* e = static_cast<CLayerSequenceElement*>(element);
    SequenceInstance_UpdateElement(e, true);
    SequenceInstance_DrawElement(e);
}

}  // namespace

// Covers the node's own parameters only. The origin has to be complete by now, sprite or nested
// sequence included, and the owner's part is added by EvaluateTracks.
void SeqEvalNode::RebuildMatrix() {
    float a[6];
    Placement(xorigin, yorigin, scalex, scaley, rotation, posx, posy, a);
    SetAffine(matrix, a);
}

namespace {
using namespace SequenceProperty;

// The instance of a property access that takes no index (reading: argc and args as given; writing: the value first).
SequenceInstance* AsInstance(ScriptObject* o) {
    // The cast relies on objectKind, which the constructor sets; another object, or none, gives
    // null and the property does nothing.
    return o && o->objectKind == kObjectKind_SequenceInstance ? static_cast<SequenceInstance*>(o) : nullptr;
}
SequenceInstance* InstanceWhole(ScriptObject* self, int32_t argc, RValue** args, bool write) {
    SequenceInstance* si = AsInstance(self);
    return si && NoIndex(write ? IndexOf(argc + 1, args, 1) : IndexOf(argc, args, 0)) ? si : nullptr;
}

void InstanceGetSequence(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SequenceInstance* si = InstanceWhole(self, argc, args, false);
    if (!si) return;
    // A script gets the sequence struct when the index still names one, and otherwise the bare
    // index.
    if (Sequence* s = Sequence_Get(si->state.sequence))
        RValue_SetObject(result, s);
    else
        RValue_SetReal(result, si->state.sequence);
}
// A sequence struct or a sequence index; a bad one is noted on the debug console and changes nothing.
void InstanceSetSequence(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SequenceInstance* si = InstanceWhole(self, argc, args, true);
    if (!si) return;
    const RValue* v = args[0];
    Sequence* s = nullptr;
    if (RValue_GetKind(v) == RVK_Struct) {
        if (!v->obj) {
            g_DebugConsole.Output("sequence property - invalid sequence specified\n");
            return;
        }
        if (v->obj->objectKind != kObjectKind_Sequence) {
            g_DebugConsole.Output("sequence property - specified object is not a sequence\n");
            return;
        }
        s = static_cast<Sequence*>(v->obj);
    } else {
        s = Sequence_Get(RValue_ToInt32(v));
        if (!s) {
            g_DebugConsole.Output("sequence property - specified sequence does not exist\n");
            return;
        }
    }
    // Only the index changes here. The nodes, instances and sounds of the old sequence stay until
    // SequenceInstance_UpdateElement sees that the sequence differs from the evaluated one.
    si->state.sequence = s->index;
    GC_WriteBarrier(si, s);
    g_DebugConsole.Output("setting sequence ID %d!!!\n", si->state.sequence);
}

template <float SequenceInstanceState::*F>
void InstanceGetF(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    if (SequenceInstance* si = InstanceWhole(self, argc, args, false)) RValue_SetReal(result, si->state.*F);
}
// The head, clamped to the sequence; the last head takes it too, so that nothing counts as crossed.
void InstanceSetHead(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SequenceInstance* si = InstanceWhole(self, argc, args, true);
    if (!si) return;
    float h = float(RValue_ToReal(args[0]));
    // Written as a negated comparison so that NaN becomes 0 as well as negative values.
    if (!(h > 0)) h = 0;
    if (const Sequence* s = Sequence_Get(si->state.sequence); s && h > s->length) h = s->length;
    si->state.headPosition = si->state.previousHeadPosition = h;
}
void InstanceSetDirection(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SequenceInstance* si = InstanceWhole(self, argc, args, true);
    if (!si) return;
    // Only the sign counts: 5 becomes 1 and -0.5 becomes -1. Zero and NaN leave the direction as
    // it was.
    const double d = RValue_ToReal(args[0]);
    if (d > 0) si->state.headDirection = 1;
    else if (d < 0) si->state.headDirection = -1;
}
void InstanceSetSpeedScale(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    if (SequenceInstance* si = InstanceWhole(self, argc, args, true)) si->state.speedScale = float(RValue_ToReal(args[0]));
}
void InstanceGetVolume(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    if (SequenceInstance* si = InstanceWhole(self, argc, args, false)) RValue_SetReal(result, si->volume);
}
void InstanceSetVolume(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SequenceInstance* si = InstanceWhole(self, argc, args, true);
    if (!si) return;
    const float v = float(RValue_ToReal(args[0]));
    // Negative values and NaN both end up as 0.
    si->volume = v > 0 ? v : 0;
}
template <uint8_t SequenceInstanceState::*F>
void InstanceGetFlag(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    if (SequenceInstance* si = InstanceWhole(self, argc, args, false)) RValue_SetBool(result, si->state.*F != 0);
}
void InstanceGetActiveTracks(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    // Unlike the other properties this one accepts an index, so it does not go through
    // InstanceWhole.
    if (SequenceInstance* si = AsInstance(self))
        GetList(si->activeTracks, result, IndexOf(argc, args, 0), "trying to access index %d from an array with %d elements");
}
// The current room's sequence element that plays the instance: the one found last when it still does, else the first
// in layer and element order; -1 without a room or such an element.
void InstanceGetElement(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SequenceInstance* si = InstanceWhole(self, argc, args, false);
    if (!si) return;
    CRoom* room = Room_Current();
    // The slot test keeps an instance that has left the table, whose slot is -1, from matching an
    // element that has no instance.
    const auto plays = [si](const CLayerElement* el) {
        return el && el->kind == kLayerElement_Sequence && si->slot >= 0 &&
               static_cast<const CLayerSequenceElement*>(el)->instanceIndex == si->slot;
    };
    int32_t found = -1;
    if (room && si->elementLookup >= 0 && plays(Room_FindElement(room, si->elementLookup, nullptr))) {
        found = si->elementLookup;
    } else if (room) {
        for (CLayer* l = room->layers.head; l && found < 0; l = l->next)
            for (CLayerElement* el = l->elements.head; el; el = el->next)
                if (plays(el)) {
                    found = el->id;
                    break;
                }
    }
    si->elementLookup = found;
    RValue_SetReal(result, found);
}
// The built-in variables of the event being delivered.
template <const int32_t* SequenceHooks::*Map>
void InstanceGetMap(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    if (!InstanceWhole(self, argc, args, false)) return;
    // Without a hook the reference is built with -1 instead of a map's index.
    const int32_t* map = g_SequenceHooks.*Map;
    RValue_Free(result);
    *result = RValue_Ref(RefHandle_Make(REF_DsMap, uint32_t(map ? *map : -1)));
}

// Each row holds the name scripts use, the getter and the setter; rows with a null setter provide
// none.
const ScriptObject::ClassProperty kInstanceProperties[] = {
    {"sequence", InstanceGetSequence, InstanceSetSequence},
    {"headPosition", InstanceGetF<&SequenceInstanceState::headPosition>, InstanceSetHead},
    {"headDirection", InstanceGetF<&SequenceInstanceState::headDirection>, InstanceSetDirection},
    {"speedScale", InstanceGetF<&SequenceInstanceState::speedScale>, InstanceSetSpeedScale},
    {"volume", InstanceGetVolume, InstanceSetVolume},
    {"paused", InstanceGetFlag<&SequenceInstanceState::paused>, nullptr},
    {"finished", InstanceGetFlag<&SequenceInstanceState::finished>, nullptr},
    {"activeTracks", InstanceGetActiveTracks, nullptr},
    {"elementID", InstanceGetElement, nullptr},
    {"async_load", InstanceGetMap<&SequenceHooks::asyncLoad>, nullptr},
    {"event_data", InstanceGetMap<&SequenceHooks::eventData>, nullptr},
};
}  // namespace

SequenceInstance::SequenceInstance() {
    objectKind = kObjectKind_SequenceInstance;
    ScriptObject_Register(this);
    InitClass(&s_instancePrototype, "SequenceInstance", "SequenceInstancePrototype", kInstanceProperties,
              int32_t(sizeof kInstanceProperties / sizeof kInstanceProperties[0]));
}

void SequenceInstance::ClearWeakRefs() {
    // The library stops and frees everything itself when it has quit.
    if (g_AudioState == kAudioState_Up) SequenceInstance_StopAudio(this);
    ScriptObject::ClearWeakRefs();
}

SequenceInstance::~SequenceInstance() {
    // The table entry is cleared only if it still holds this object: the slot may have been given
    // up earlier and the table emptied or refilled since.
    if (slot >= 0 && slot < int32_t(g_SequenceInstances.size()) && g_SequenceInstances[size_t(slot)] == this)
        g_SequenceInstances[size_t(slot)] = nullptr;
}

bool SequenceInstance::Mark(bool forced) {
    // The collected objects that the instance points to are reported to the collector here. A new
    // pointer field or state list has to be added, or what it points to may be freed while still
    // in use.
    if (!ScriptObject::Mark(forced)) return false;
    if (evaluated) GC_MarkGray(evaluated, false);
    for (SeqEvalNode* n : activeTracks) GC_MarkGray(n, false);
    for (const SeqInstanceTrackState& st : instances) {
        GC_MarkGray(st.track, false);
        GC_MarkGray(st.keyframe, false);
        GC_MarkGray(st.data, false);
    }
    for (const SeqAudioTrackState& st : audio) {
        GC_MarkGray(st.track, false);
        GC_MarkGray(st.keyframe, false);
        GC_MarkGray(st.data, false);
    }
    for (const SeqParticleTrackState& st : particles) {
        GC_MarkGray(st.track, false);
        if (st.data) GC_MarkGray(const_cast<SeqKeyframeData*>(st.data), false);
    }
    return true;
}

// Null for a slot out of range as well as for an emptied entry, so callers need a single test.
SequenceInstance* SequenceInstance_Get(int32_t slot) {
    return slot >= 0 && slot < int32_t(g_SequenceInstances.size()) ? g_SequenceInstances[size_t(slot)] : nullptr;
}

void Sequence_WrapHeadPosition(const Sequence* s, float* h, float* d, bool* finished, bool* wrapped) {
    // finished is always written, but wrapped is only ever set to true, so the caller must clear
    // it beforehand.
    const float L = s->length;
    *finished = false;
    switch (s->loopmode) {
        // The head stops at the end it reached, and counts as finished only if it was heading that
        // way: with length 60, a head at 60.5 going forward becomes 60 and finished, while one at
        // 0 going forward is just starting.
        case 0:
            if (!(*h > 0)) {
                *h = 0;
                if (*d < 0) *finished = *wrapped = true;
            } else if (*h >= L) {
                *h = L;
                if (*d > 0) *finished = *wrapped = true;
            }
            break;
        case 1:
            if (*h < 0 || *h >= L) {
                *wrapped = true;
                *h = FModPositive(*h, L);
            }
            break;
        case 2:
            if (*h < 0 || *h >= L) {
                // With length 10, a head at 13 becomes 7 going backward, 25 becomes 5 going
                // forward, and -3 becomes 3 going forward. Taking the absolute value folds an
                // overshoot below 0 back inside.
                const float a = std::fabs(*h);
                const float r = FModPositive(a, L);
                if (L > 0 && BouncedOddTimes(a, L)) {
                    *h = L - r;
                    *d = -1.0f;
                } else {
                    *h = r;
                    *d = 1.0f;
                }
                *wrapped = true;
            }
            break;
        default: break;
    }
}

void SequenceInstance_UpdateElement(CLayerSequenceElement* e, bool drawOnly) {
    SequenceInstance* si = SequenceInstance_Get(e->instanceIndex);
    if (!si) return;
    SequenceInstanceState& st = si->state;
    // Nothing to do when no change is flagged and the head will not move. A paused instance still
    // runs once, until started is set, so that its instances and nodes exist.
    if (e->changeFlags == 0 && (drawOnly || st.finished || (st.paused && si->started))) return;
    si->wrapped = 0;
    Sequence* s = Sequence_Get(st.sequence);
    if (s && s != si->evaluated) {
        // Another sequence (or a new one in the old one's slot): nodes and track states of the old one go (the
        // collector frees the nodes once no script holds them).
        si->activeTracks.clear();
        if (si->evaluated) {
            SequenceInstance_DestroyTrackInstances(si);
            // Their Destroy events may have removed the element, and the instance with it.
            if (si->slot < 0) return;
            SequenceInstance_StopAudio(si);
            SequenceInstance_DestroyParticleSystems(si);
        }
        si->evaluated = s;
        GC_WriteBarrier(si, s);
        // Makes the block below run for the new sequence, just as for a new instance.
        si->started = 0;
    }
    if (!si->started) {
        if (s) {
            std::vector<const Sequence*> path{s};
            std::vector<const SeqTrack*> ancestors;
            // The Create event of an instance made here may remove the element, which takes the instance out of
            // its table and pools the element's record: then nothing more is done with either.
            if (!CreateTrackInstances(si, s->tracks, -1, -1, e->layer ? e->layer->id : -1, &path, 0, &ancestors))
                return;
            g_SequenceTrackStack.assign(1, s);
            SequenceInstance_CreateAudioEmitters(si, s, s->tracks, 0);
        }
        si->started = 1;
    }
    if (!s) return;
    // Saved before the head moves: the span from here to the new head is what gets searched for
    // crossed keyframes. In a call that does not move the head, the two are equal.
    st.previousHeadPosition = st.headPosition;
    if (!drawOnly && !st.paused && !st.finished) {
        // With playbackSpeedType 0 the speed is per second and is divided by the game speed: 30 at
        // a game speed of 60 moves the head half a frame per step. Otherwise it is already in
        // frames per step.
        float rate = s->playbackSpeed;
        if (s->playbackSpeedType == 0) rate = float(double(rate) / GameSpeed_Get());
        st.headPosition += st.speedScale * st.headDirection * rate;
    }
    bool finishedNow = false, wrapped = false;
    // May also turn headDirection round, so the direction read for the crossing test further down
    // is the one after the bounce.
    Sequence_WrapHeadPosition(s, &st.headPosition, &st.headDirection, &finishedNow, &wrapped);
    si->wrapped = wrapped;
    float m[6] = {1, 0, 0, 1, 0, 0};
    const float lx = e->layer ? e->layer->x : 0, ly = e->layer ? e->layer->y : 0;
    // When everything is at its default the matrix stays the identity. The layer's offset is added
    // to the element's position, so moving a layer moves its sequences.
    if (s->xorigin != 0 || s->yorigin != 0 || e->x != 0 || e->y != 0 || e->angle != 0 || lx != 0 || ly != 0 ||
        e->xscale != 1 || e->yscale != 1)
        Placement(s->xorigin, s->yorigin, e->xscale, e->yscale, e->angle, e->x + lx, e->y + ly, m);
    EvalContext ctx{si, e, s};
    g_SequenceTrackStack.assign(1, s);
    EvaluateTracks(ctx, si->activeTracks, nullptr, m, nullptr, s->tracks, st.headPosition, false, 0);
    g_SequenceTrackStack.clear();
    if (!drawOnly && !st.paused && !st.finished) {
        // The moments and messages the head crossed.
        double rate = s->playbackSpeed;
        if (s->playbackSpeedType == 0) rate /= GameSpeed_Get();
        // A scale of 0 is left out so that it does not make the rate 0. A playback speed of 0
        // still gives an infinite inverse, which the crossing search turns into a step of 0.
        if (st.speedScale != 0) rate *= st.speedScale;
        float dir = st.headDirection;
        // A negative speed moves the head against headDirection. The search needs the direction
        // actually travelled and a positive step, so both signs are flipped.
        if (rate < 0) {
            dir = -dir;
            rate = -rate;
        }
        const float stepInverse = float(1.0 / rate);
        int32_t start[2], end[2];
        // Messages are looked up first, then moments, each going to its own queue.
        for (int pass = 0; pass < 2; ++pass) {
            const SeqKeyframeStore& store = pass == 0 ? s->messages : s->moments;
            if (store.keys.empty() ||
                !SeqKeyframeStore_FindCrossed(store, s->loopmode, stepInverse, s->length, st.previousHeadPosition,
                                              st.headPosition, dir, start, end, true, si->wrapped))
                continue;
            for (int slot = 0; slot < 2; ++slot) {
                if (start[slot] < 0) continue;
                // Goes from start to end in the order the head met the keys, downwards for a
                // backward movement. The end index is included, so the loop tests it after
                // queueing.
                const int32_t stepBy = start[slot] <= end[slot] ? 1 : -1;
                for (int32_t i = start[slot];; i += stepBy) {
                    SeqKeyframe* k = store.keys[size_t(i)];
                    if (pass == 0)
                        g_SequenceMessages.push_back({k, e->id});
                    else
                        g_SequenceMoments.push_back({k, si});
                    if (i == end[slot]) break;
                }
            }
        }
    }
    // A finished sequence lets its instances go without destroying them: the link and the flag are
    // cleared, while their states stay in the list.
    if (finishedNow) SequenceInstance_StopTrackSounds(si);
    if (finishedNow)
        for (SeqInstanceTrackState& is : si->instances)
            if (CInstance* inst = Instance_FindById(is.instanceId)) {
                inst->instanceFlags &= ~uint32_t(kInstanceFlag_InSequence);
                inst->sequenceInstance = nullptr;
            }
    // Stored only now, so the step that reaches the end still queues what it crossed; later steps
    // see the flag and stop at the top.
    st.finished = finishedNow;
    e->changeFlags = 0;
}

// Draws the nodes as the last update left them and evaluates nothing itself.
void SequenceInstance_DrawElement(CLayerSequenceElement* e) {
    SequenceInstance* si = SequenceInstance_Get(e->instanceIndex);
    if (si) DrawNodes(si->activeTracks, e, si, 0);
}

void SequenceInstance_DestroyTrackInstances(SequenceInstance* si) {
    // The Destroy events run by this may make new states for the instance (sequence_instance_override_object): the
    // states are taken out first.
    std::vector<SeqInstanceTrackState> states;
    states.swap(si->instances);
    for (SeqInstanceTrackState& is : states) {
        if (CInstance* inst = Instance_FindById(is.instanceId)) {
            // Each instance is detached before anything is destroyed, so one that is not owned
            // lives on without a link to the sequence.
            inst->instanceFlags &= ~uint32_t(0x820000);
            inst->sequenceInstance = nullptr;
            if (is.owned) Instance_Destroy(inst);
        }
        is.instanceId = -1;
    }
}

// The walk does more than replace: it also makes instances for other keyframes that have none yet,
// and it makes them by depth, because no layer is passed. It may return early if an event removes
// the element, and nothing here uses the instance after that.
void SequenceInstance_OverrideObject(SequenceInstance* si, int32_t object, int32_t replacement) {
    if (Sequence* s = Sequence_Get(si->state.sequence)) {
        std::vector<const Sequence*> path{s};
        std::vector<const SeqTrack*> ancestors;
        CreateTrackInstances(si, s->tracks, object, replacement, -1, &path, 0, &ancestors);
    }
}

void SequencePlayer_InstallHooks() { g_RoomDrawHooks.drawSequence = DrawSequenceElement; }

// The objects are not deleted: they lose their root and are left to the collector. Setting slot to
// -1 keeps their destructors away from the table later and tells a running CreateTrackInstances to
// stop.
void SequenceInstance_FreeAll() {
    for (SequenceInstance*& si : g_SequenceInstances)
        if (si) {
            GCRoots_Remove(si);
            si->slot = -1;
            si = nullptr;
        }
    g_SequenceInstances.clear();
}
