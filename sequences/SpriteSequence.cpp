/*
 * Plays the sequence that a sprite may own. An instance, a sprite element, or a graphic or
 * instance track of an outer sequence each has its own head on that sequence; the head is moved,
 * folded back by the playback mode and turned into an image through the sequence's first track.
 * Message keyframes passed by a head are queued in one shared list, which the step code later
 * takes and delivers. The list holds plain keyframe pointers, so releasing a sequence also removes
 * its entries. The last functions report a sprite's frames, keys and messages to callers and
 * scripts.
 */
#include "sequences/SpriteSequence.h"

#include <algorithm>
#include <cmath>

#include "core/GameClock.h"
#include "instances/CEvent.h"
#include "instances/CInstance.h"
#include "instances/Event.h"
#include "rooms/CRoom.h"
#include "rooms/layers/CLayer.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "sequences/SequenceModel.h"
#include "sequences/SequencePlayer.h"
#include "sprites/CSprite.h"
#include "sprites/SpriteInfo.h"

// Appended to by Sprite_QueueSequenceMessages and purged by SpriteSequence_Release. The keyframe
// pointers in it are not owned.
std::vector<SeqQueuedMessage> g_SpriteSequenceMessages;

namespace {

float FModPositive(float x, float y) {
    // A length of 0 or less returns x unchanged, which keeps fmod from dividing by zero.
    if (y <= 0 || (x >= 0 && x < y)) return x;
    // The inner fmod keeps the sign of x, so y is added and the result reduced again: x = -3 with
    // y = 10 gives -3, then 7; x = -10 gives 0 rather than 10.
    return std::fmod(std::fmod(x, y) + y, y);
}

// The index of one of a store's keyframes (their frames ascend, no two equal).
int32_t IndexOf(const SeqKeyframeStore& store, const SeqKeyframe* k) {
    // The search compares frames, not pointers, so k must belong to this store; otherwise the
    // result is just the place where its frame would be inserted.
    const auto at = std::lower_bound(store.keys.begin(), store.keys.end(), k->frame,
                                     [](const SeqKeyframe* a, float f) { return a->frame < f; });
    return int32_t(at - store.keys.begin());
}

// The index of the keyframe of a store covering the position (no closed end at the sequence length), or -1.
int32_t CoveringIndex(const SeqKeyframeStore& store, float position) {
    const SeqKeyframe* k = store.FindKeyframeAt(position, -INFINITY);
    return k ? IndexOf(store, k) : -1;
}

// The image index is kept in the data of the keyframe's first channel. A null keyframe or one
// without data gives false and leaves out untouched.
bool FrameOf(const SeqKeyframe* k, float* out) {
    const SeqKeyframeData* d = k ? k->FirstChannel() : nullptr;
    if (!d) return false;
    *out = float(d->index);
    return true;
}

// The image an instance or a graphic track shows at a head: the frames track's image there, except that a head
// standing at the sequence's end (a finished once-mode play, a ping-pong bounce) keeps the last keyframe's image
// rather than showing none.
float FrameAtHead(const Sequence* q, const SeqTrack* frames, float position) {
    const float v = Sprite_SequenceFrameAt(frames, position);
    if (v >= 0 || position < q->length || frames->store.keys.empty()) return v;
    const SeqKeyframe* last = frames->store.keys.back();
    float d;
    // With a length of 5 and a last keyframe at 4 of length 1, a head at 5 shows that keyframe's
    // image, since 4 + 1 reaches 5. Had the keyframe ended at 4.5, the -1 of the lookup would
    // stand.
    return last->frame + last->length >= q->length && FrameOf(last, &d) ? d : v;
}

}  // namespace

// On success the sequence stays rooted until SpriteSequence_Release is called for it. The origins
// are written on success only.
Sequence* SpriteSequence_Load(uint64_t recordOffset, float* xorigin, float* yorigin) {
    auto* s = new Sequence;
    // Rooted before the load, so that a collection during the read cannot free the half-filled
    // sequence.
    GCRoots_Add(s);
    if (!Sequence_Load(s, recordOffset)) {
        Sequence_ForgetTracks(s);
        GCRoots_Remove(s);
        return nullptr;  // the collector frees what was read
    }
    *xorigin = s->xorigin;
    *yorigin = s->yorigin;
    return s;
}

// The counterpart of SpriteSequence_Load: it undoes the rooting, and the collector frees the
// memory later. Null is accepted.
void SpriteSequence_Release(Sequence* s) {
    if (!s) return;
    // Entries pointing at its keyframes must not outlive it.
    std::vector<SeqQueuedMessage>& q = g_SpriteSequenceMessages;
    q.erase(std::remove_if(q.begin(), q.end(),
                           [s](const SeqQueuedMessage& m) {
                               return std::find(s->messages.keys.begin(), s->messages.keys.end(), m.keyframe) !=
                                      s->messages.keys.end();
                           }),
            q.end());
    Sequence_ForgetTracks(s);
    GCRoots_Remove(s);
}

Sequence* Sprite_GetSequence(const CSprite* sprite) { return sprite ? sprite->sequence : nullptr; }

// Only the first track is looked at: a frames track further down the list is not found, and the
// sequence then counts as having none.
SeqTrack* SpriteSequence_FramesTrack(const Sequence* s) {
    if (!s || s->tracks.empty()) return nullptr;
    SeqTrack* t = s->tracks.front();
    return t && t->type == kTrack_SpriteFrames ? t : nullptr;
}

int32_t Sprite_GetSequenceFrameCount(SeqTrack* t) { return t ? int32_t(t->Keyframes()->keys.size()) : 0; }

// Gives a fractional image between two keyframes. With image 0 at frame 0 and image 1 at frame 2,
// position 1 gives 0 + 1/2 * 1 = 0.5. A result of -1 means that no image is shown there.
float Sprite_SequenceFrameAt(const SeqTrack* t, float position) {
    if (!t) return -1;
    const SeqKeyframeStore& store = t->store;
    const int32_t i = CoveringIndex(store, position);
    if (i < 0) return -1;
    const SeqKeyframe* k = store.keys[size_t(i)];
    const SeqKeyframe* next = size_t(i) + 1 < store.keys.size() ? store.keys[size_t(i) + 1] : nullptr;
    float dk, dn;
    const bool hasNext = FrameOf(next, &dn);
    // A covering keyframe without data borrows the image of the next one, if that has data.
    if (!FrameOf(k, &dk)) return hasNext ? dn : -1;
    if (hasNext) return dk + (position - k->frame) / (next->frame - k->frame) * (dn - dk);
    // The last keyframe runs towards its own image plus one over its length. A length too small to
    // change the frame in float arithmetic, zero included, is replaced by 1 so that the division
    // below is defined.
    const float span = k->frame + k->length == k->frame ? 1.0f : k->length;
    return dk + (position - k->frame) / span * ((dk + 1) - dk);
}

// One step of an instance: first the head is brought in line with an image_index that no longer
// matches it, then it moves on by the playback speed. The head position and direction are read
// again for the second move, because the first may have changed both.
void Instance_AnimateSpriteSequence(CInstance* inst, Sequence* q) {
    if (SeqTrack* frames = SpriteSequence_FramesTrack(q)) {
        const int32_t count = Sprite_GetSequenceFrameCount(frames);
        const CSprite* sprite = Sprite_Data(inst->sprite_index);
        const float n = sprite ? float(sprite->frameCount) : 0;  // image_number
        if (count > 0 && n > 0 &&
            std::fabs(inst->image_index - FrameAtHead(q, frames, inst->sequenceHeadPosition)) > 0.00001f) {
            // The game set image_index itself: the head moves to where that image is shown.
            float f = inst->image_index / n;
            // Subtracting the floor wraps indices outside the range, negative ones too: with 4
            // images, -1 becomes -0.25 and then 0.75, the place of image 3.
            f -= std::floor(f);
            int32_t k = int32_t(float(count) * f);
            float r = float(count) * f - float(k);
            // A fraction that rounding left just below 1 counts as the start of the next keyframe.
            // The increment can reach count, which the clamp below brings back to a valid index.
            if (r + 0.00001f >= 1) {
                ++k;
                r = 0;
            }
            k = std::clamp(k, 0, count - 1);
            const SeqKeyframeStore* store = frames->Keyframes();
            const float position =
                store->keys[size_t(k)]->frame + r * store->GetKeyframeLength(k, q->length);
            // This jump queues no messages, but the playback mode still applies to it and the
            // event at the end of the advance can still run.
            Instance_AdvanceSpriteSequence(inst, position, true);
        }
    }
    double rate = q->playbackSpeed;
    // Speed type 0 is per second and is divided by the game speed: 30 at a game speed of 60 moves
    // the head half a frame per step. A game speed of 0 stops the head instead of dividing by
    // zero.
    if (q->playbackSpeedType == 0) {
        const double gs = GameSpeed_Get();
        rate = gs != 0 ? rate / gs : 0;
    }
    Instance_AdvanceSpriteSequence(
        inst, inst->sequenceHeadPosition + float(rate) * inst->image_speed * inst->sequenceHeadDirection, false);
}

// Takes the position the head should reach, not a distance. Folds it by the playback mode, stores
// it, updates image_index and queues the messages passed on the way.
void Instance_AdvanceSpriteSequence(CInstance* inst, float position, bool noMessages) {
    CSprite* sprite = Sprite_Data(inst->sprite_index);
    Sequence* q = Sprite_GetSequence(sprite);
    if (!q) return;
    const float d = inst->image_speed * inst->sequenceHeadDirection;
    float messageDirection = d;
    const float previous = inst->sequenceHeadPosition;
    inst->sequenceHeadPositionPrevious = previous;
    const float L = q->length;
    bool ended = false;
    switch (q->loopmode) {
        case 0:
            if (position <= 0) {
                position = 0;
                // Reaching an end counts only when the head moves towards it, so a head starting
                // at 0 and playing forwards does not end. A head that keeps pushing against an end
                // counts as ended on each advance.
                ended = d < 0;
            } else if (position >= L) {
                position = L;
                ended = d > 0;
            }
            break;
        case 1:
            if (position < 0 || position >= L) {
                position = FModPositive(position, L);
                ended = true;
            }
            break;
        case 2:
            // The position is reflected at both ends. With L = 10, 12 gives remainder 2 after one
            // whole length and lands on 8, 23 lands on 3, and -3 lands on 3. The test on L keeps
            // the division below defined.
            if ((position < 0 || position >= L) && L > 0) {
                const bool below = position < 0;
                const float a = std::fabs(position), r = FModPositive(a, L);
                // Whole lengths passed (their parity, without overflowing an integer).
                const bool odd = std::fmod(std::floor(double(a) / double(L)), 2.0) == 1.0;
                position = odd ? L - r : r;
                // The direction of the leg on which the head arrives: backwards after an odd
                // number of whole lengths, forwards after an even one. An even number of bounces,
                // as for 23 or -12 with L = 10, leaves the stored direction as it was.
                messageDirection = odd ? -1.0f : 1.0f;
                // Each bounce turns the head round; without it the head would stay pinned at the end it hit.
                if (odd != below) inst->sequenceHeadDirection = -inst->sequenceHeadDirection;
                ended = true;
            }
            break;
        default: break;
    }
    inst->sequenceHeadPosition = position;
    if (SeqTrack* frames = SpriteSequence_FramesTrack(q)) inst->image_index = FrameAtHead(q, frames, position);
    if (!noMessages && q->playbackSpeed != 0 && !q->messages.keys.empty())
        if (CRoom* room = Room_Current())
            if (auto* e = IntHashMap_FindPtr<CLayerInstanceElement>(&room->instanceElementMap, uint32_t(inst->id)))
                Sprite_QueueSequenceMessages(q, e->id, GameSpeed_Get(), std::fabs(inst->image_speed),
                                             messageDirection, previous, position);
    // Comes last, so that the event's code sees the new head and image and the messages of this
    // move are already queued.
    if (ended) Event_Perform(inst, inst, EVENT_OTHER, 7);
}

// The element's counterpart of the instance advance, with g as the game speed. Returns false,
// changing nothing, when the sprite has no sequence.
bool SpriteElement_AdvanceSequence(CLayerSpriteElement* e, float g) {
    Sequence* q = Sprite_GetSequence(Sprite_Data(e->sprite));
    if (!q) return false;
    const float r = q->playbackSpeedType == 0 ? g : 1;
    const float last = e->headPosition;
    // The speed is divided by g only for speed type 0; a g of 0 then leaves the head where it is.
    if (r != 0) e->headPosition += q->playbackSpeed / r * e->headDirection * e->imageSpeed;
    bool finished = false, wrapped = false;
    Sequence_WrapHeadPosition(q, &e->headPosition, &e->headDirection, &finished, &wrapped);
    if (SeqTrack* frames = SpriteSequence_FramesTrack(q)) {
        // The element shows the keyframe's own whole index, without the blend towards the next one
        // that Sprite_SequenceFrameAt makes, and -1 where no keyframe is found.
        const SeqKeyframe* k = frames->Keyframes()->FindKeyframeAt(e->headPosition, q->length);
        const SeqKeyframeData* d = k ? k->FirstChannel() : nullptr;
        e->imageIndex = d ? float(d->index) : -1.0f;
    }
    // The stored direction does not include the sign of imageSpeed, while the speed passed on is
    // absolute, so the sign goes into the direction here.
    const float sign = e->imageSpeed < 0 ? -1.0f : 1.0f;
    Sprite_QueueSequenceMessages(q, e->id, g, std::fabs(e->imageSpeed), e->headDirection * sign, last,
                                 e->headPosition);
    return true;
}

void Sprite_QueueSequenceMessages(const Sequence* q, int32_t id, double gameSpeed, float speedScale, float direction,
                                  float lastHead, float head) {
    if (!q || q->messages.keys.empty()) return;
    double rate = q->playbackSpeed;
    if (q->playbackSpeedType == 0) rate /= gameSpeed;
    // A scale of 0 means unscaled, which is what SpriteSequence_GraphicTrack passes.
    if (speedScale != 0) rate *= speedScale;
    // The search is given a positive step, so a negative rate is expressed through the direction
    // instead.
    if (rate < 0) {
        direction = -direction;
        rate = -rate;
    }
    int32_t start[2], end[2];
    if (!SeqKeyframeStore_FindCrossed(q->messages, q->loopmode, float(1.0 / rate), q->length, lastHead, head,
                                      direction, start, end, true, false))
        return;
    for (int slot = 0; slot < 2; ++slot) {
        if (start[slot] < 0) continue;
        // A range may run downwards: start 3 and end 1 queue keyframes 3, 2 and 1. The end is
        // tested after the push, so both ends are included and a range of one keyframe works.
        const int32_t by = start[slot] <= end[slot] ? 1 : -1;
        for (int32_t i = start[slot];; i += by) {
            g_SpriteSequenceMessages.push_back({q->messages.keys[size_t(i)], id});
            if (i == end[slot]) break;
        }
    }
}

// Adds up the area under a track's sampled value curve, segment by segment; for an image-speed
// track this is the number of frames advanced. False means there is no usable curve, and area is
// then left untouched.
bool SequenceTrack_Integrate(SeqTrack* t, float from, float to, float* area) {
    if (!area || !t) return false;
    t = t->LinkEnd();
    if (t->disabled || t->store.keys.empty() || t->polylines.empty() || t->built.empty() || !t->built[0])
        return false;
    const std::vector<CurveSample>& p = t->polylines[0];
    const size_t n = p.size();
    if (n == 0) return false;
    if (to - from <= 0) {
        *area = 0;
        return true;
    }
    if (n == 1) {
        *area = (to - from) * p[0].y;
        return true;
    }
    const bool linear = t->interpolation == 1;
    float sum = 0;
    // Ahead of the first sample its value is held: from 0 to 5 with the first sample at x = 2 adds
    // 2 times that value here.
    const float before = std::min(p[0].x, to) - from;
    if (before > 0) sum = before * p[0].y;
    size_t last = n - 1;
    for (size_t i = 1; i < n; ++i) {
        if (p[i - 1].x >= to) {
            last = i - 1;
            break;
        }
        if (!(p[i].x > from)) continue;
        float w = std::min(p[i].x, to) - p[i - 1].x;
        // Segments without width are skipped here, which also keeps the slope below from dividing
        // by zero when two samples share an x.
        if (!(w > 0)) continue;
        const float d = from - p[i - 1].x;
        if (!linear) {
            if (d > 0) w -= d;
            sum += w * p[i - 1].y;
        } else {
            // A trapezoid, cut at from and to. Samples (0, 1) and (4, 3) between 1 and 3 have
            // slope 0.5, start value 1.5 and width 2, giving 3 + 1 = 4. Without interpolation the
            // same segment adds 2 * 1 = 2.
            const float slope = (p[i].y - p[i - 1].y) / (p[i].x - p[i - 1].x);
            float v = p[i - 1].y;
            if (d > 0) {
                w -= d;
                v += slope * d;
            }
            sum += v * w + slope * 0.5f * w * w;
        }
    }
    if (to - p[last].x > 0) sum += (to - p[last].x) * p[last].y;
    *area = std::max(sum, 0.0f);
    return true;
}

// Integration starts at the frame of the parent's keyframe under the head, so the count begins at
// 0 again with each keyframe. Callers test for the negative result before using it.
float SpriteSequence_IntegratedImagePos(SeqTrack* parent, SeqTrack* imageSpeed, float head, float length) {
    if (!parent || (parent->type != kTrack_Graphic && parent->type != kTrack_Instance)) return -1;
    const SeqKeyframe* k = parent->Keyframes()->FindKeyframeAt(head, length);
    float area;
    if (!k || !SequenceTrack_Integrate(imageSpeed, k->frame, head, &area)) return -1;
    return area;
}

namespace {
// The sprite sequence's speed in frames per second over the outer sequence's speed.
float SpeedRatio(const Sequence* q, const Sequence* outer) {
    // Without an outer speed to compare with, the position is used unscaled. A sprite at 15 inside
    // a sequence at 30 gives 0.5.
    if (!outer || outer->playbackSpeed == 0) return 1;
    float speed = q->playbackSpeed;
    if (q->playbackSpeedType != 0) speed *= float(GameSpeed_Get());
    return speed / outer->playbackSpeed;
}

// A head outside [0, length) under the sequence's playback mode (once: clamped when clamp is set).
float FoldHead(const Sequence* q, float h, bool clamp) {
    // Works without a stored direction: with L = 10, a head of 13 becomes 3 in mode 1 and 7 in
    // mode 2. In mode 0 without clamp the head may stay beyond the end.
    const float L = q->length;
    if (q->loopmode == 0) return clamp ? std::clamp(h, 0.0f, std::max(L, 0.0f)) : h;
    if (h >= 0 && h < L) return h;
    if (q->loopmode == 1 || L <= 0) return FModPositive(h, L);
    const float a = std::fabs(h), r = FModPositive(a, L);
    return std::fmod(std::floor(double(a) / double(L)), 2.0) == 1.0 ? L - r : r;
}
}  // namespace

// Writes the head and image straight into the instance instead of going through
// Instance_AdvanceSpriteSequence, so no messages are queued and no event runs. A negative
// integrated position leaves the instance alone.
void SpriteSequence_DriveInstance(CInstance* inst, const SeqEvalNode* n, const Sequence* outer) {
    const Sequence* q = Sprite_GetSequence(Sprite_Data(inst->sprite_index));
    if (!q || n->integratedImagePos < 0) return;
    const float position = FoldHead(q, n->integratedImagePos * SpeedRatio(q, outer), false);
    inst->sequenceHeadPosition = position;
    if (SeqTrack* frames = SpriteSequence_FramesTrack(q)) {
        const SeqKeyframe* k = frames->Keyframes()->FindKeyframeAt(position, q->length);
        const SeqKeyframeData* d = k ? k->FirstChannel() : nullptr;
        inst->image_index = d ? float(d->index) : -1.0f;
    }
}

// Sets the node's image from the sprite's own sequence, which must exist: q is read without a null
// test. The slot becomes the element id of queued messages.
void SpriteSequence_GraphicTrack(SeqEvalNode* n, SeqTrack* t, CSprite* s, float head, int32_t slot) {
    const Sequence* q = s->sequence;
    if ((n->overrides & 8) || s->frameCount < 2) return;
    const SeqKeyframeStore* store = t->Keyframes();
    const SeqKeyframe* k = store->FindKeyframeAt(head, q->length);
    if (!k) return;
    const float span = store->GetKeyframeLength(IndexOf(*store, k), q->length);
    // The max keeps the upper bound from falling below the lower one, which std::clamp requires.
    const float h = std::clamp(head, k->frame, k->frame + std::max(span, 0.0f));
    const float ratio = q->playbackSpeedType == 0 ? 1.0f : float(GameSpeed_Get());
    float spriteHead = (h - k->frame) * ratio;
    // An integrated image-speed position replaces the plain time since the keyframe began.
    if ((n->overrides & 4) && n->integratedImagePos >= 0) spriteHead = n->integratedImagePos * ratio;
    spriteHead = FoldHead(q, spriteHead, true);
    SeqTrack* frames = SpriteSequence_FramesTrack(q);
    if (!frames) return;
    // The frame drawn is the one the sprite's own head shows.
    n->imageindex = FrameAtHead(q, frames, spriteHead);
    // The messages between the last evaluation's sprite head and this one, on the sprite's own timeline.
    if (n->spriteHead >= 0 && spriteHead != n->spriteHead)
        Sprite_QueueSequenceMessages(q, slot, GameSpeed_Get(), 0, spriteHead >= n->spriteHead ? 1.0f : -1.0f,
                                     n->spriteHead, spriteHead);
    // Stored only after the messages are queued, since the old value is the start of their range.
    // The early returns above leave it unchanged.
    n->spriteHead = spriteHead;
}

// ---- what the sprites ask ----

bool Sprite_GetFrameSequence(int32_t sprite, int32_t* frames) {
    SeqTrack* t = SpriteSequence_FramesTrack(Sprite_GetSequence(Sprite_Data(sprite)));
    if (!t) return false;
    *frames = Sprite_GetSequenceFrameCount(t);
    return true;
}

bool Sprite_GetFrameKey(int32_t sprite, int32_t k, float* key, float* length) {
    const Sequence* q = Sprite_GetSequence(Sprite_Data(sprite));
    SeqTrack* t = SpriteSequence_FramesTrack(q);
    if (!t) return false;
    const SeqKeyframeStore* store = t->Keyframes();
    // The negative test comes first, because a negative k cast to size_t would become a huge
    // number. Both outputs are written only when the result is true.
    if (k < 0 || size_t(k) >= store->keys.size()) return false;
    *key = store->keys[size_t(k)]->frame;
    *length = store->GetKeyframeLength(k, q->length);
    return true;
}

void SpriteSequence_Playback(const Sequence* q, float* speed, int32_t* speedType) {
    *speed = q->playbackSpeed;
    *speedType = q->playbackSpeedType;
}

void SpriteSequence_AddInfo(const Sequence* q, ScriptObject* info) {
    // "messages": one {frame, message} per message of each message keyframe, in order; undefined without any.
    std::vector<std::pair<float, const char*>> list;
    for (const SeqKeyframe* k : q->messages.keys)
        if (const SeqKeyframeData* d = k->FirstChannel())
            for (const char* m : d->messages) list.push_back({k->frame, m});
    // The keyframes decide, not the collected list: message keyframes that hold no messages give
    // an empty array, not undefined.
    if (q->messages.keys.empty()) {
        SpriteInfo_SetUndefined(info, "messages");
    } else {
        ScriptArray* a = ScriptArray_CreateLength(int32_t(list.size()));
        SpriteInfo_SetArray(info, "messages", a);
        GCContainerScope container(a->owner);
        // From the last element to the first, so that the array is sized once.
        for (size_t i = list.size(); i-- > 0;) {
            RValue item;
            ScriptObject* m = Struct_NewPlain(&item);
            m->SetReal("frame", list[i].first);
            m->SetString("message", list[i].second ? list[i].second : "");
            RValue_Assign(&a->items[i], &item);
            RValue_Free(&item);
        }
    }
    // "frame_info": one {frame, duration, image_index} per keyframe of the frames track; undefined without one.
    SeqTrack* frames = SpriteSequence_FramesTrack(q);
    if (!frames) {
        SpriteInfo_SetUndefined(info, "frame_info");
        return;
    }
    const std::vector<SeqKeyframe*>& keys = frames->Keyframes()->keys;
    ScriptArray* a = ScriptArray_CreateLength(int32_t(keys.size()));
    SpriteInfo_SetArray(info, "frame_info", a);
    GCContainerScope container(a->owner);
    // The index is tested before it is decremented, so the loop ends after entry 0 and does
    // nothing for an empty track, in spite of the unsigned type.
    for (size_t i = keys.size(); i-- > 0;) {
        const SeqKeyframeData* d = keys[i]->FirstChannel();
        RValue item;
        ScriptObject* f = Struct_NewPlain(&item);
        f->SetReal("frame", keys[i]->frame);
        // This is the keyframe's stored length, whereas Sprite_GetFrameKey reports the one
        // GetKeyframeLength works out with the sequence length.
        f->SetReal("duration", keys[i]->length);
        f->SetReal("image_index", d ? d->index : -1);
        RValue_Assign(&a->items[i], &item);
        RValue_Free(&item);
    }
}
