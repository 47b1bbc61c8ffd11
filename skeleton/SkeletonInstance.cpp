// Skeleton instances: life, frames and tracks, the lazy update, and the listener that turns key-frame events into
// the instance's Other event 59.
#include "skeleton/SkeletonInstance.h"

#include <cmath>

#include "skeleton/SkeletonSkin.h"
#include "core/GameClock.h"
#include "ds/DS.h"
#include "ds/DSMap.h"
#include "instances/CEvent.h"
#include "instances/CInstance.h"
#include "instances/Event.h"
#include "sprites/CSprite.h"
#include "skeleton/SkeletonSprite.h"
#include "script/TextParse.h"

namespace {

constexpr int32_t kOtherAnimationUpdate = 58;
constexpr int32_t kOtherAnimationEvent = 59;

double NonNegativeMod(double a, double b) {
    // Written as a negation so that a NaN divisor also gives 0.
    if (!(b > 0))
        return 0;
    // fmod keeps the sign of a, so -3 over 10 gives -3, which is lifted to 7.
    const double m = std::fmod(a, b);
    return m < 0 ? m + b : m;
}

// The truncated game speed the track-frame operations count in.
int32_t WholeGameSpeed() {
    const double g = GameSpeed_Get();
    // 59.94 counts as 59. A speed below 1, too large or NaN gives 0, which the track-frame methods
    // take as no usable speed.
    return g >= 1 && g < 2147483647.0 ? int32_t(g) : 0;
}

// Turns a key-frame event into an instance event. The target is the global current instance, not
// the state's owner, so a pose made while that global is null raises nothing.
void Listener(skel::AnimationState*, skel::EventKind kind, skel::TrackEntry* entry, const skel::Event* event) {
    if (kind != skel::kEvent_Event || !event || !event->data || !g_CurrentSkeletonInstance)
        return;
    CInstance* target = g_CurrentSkeletonInstance;
    const std::string& name = event->data->name;
    // The string set on the key itself wins over the default in the event's data.
    const std::string text = event->hasString ? event->stringValue
                             : event->data->hasString ? event->data->stringValue
                                                      : std::string();
    const int32_t map = DSMap_CreateFromValues(5, "name", 0.0, name.c_str(), "track", double(entry->trackIndex),
                                               nullptr, "integer", double(event->intValue), nullptr, "float",
                                               double(event->floatValue), nullptr, "string", 0.0, text.c_str());
    // The event's code may pose another skeleton and come back here, so the outer map index is
    // kept and put back afterwards.
    const int32_t previous = g_EventDataMap;
    g_EventDataMap = map;
    Event_Perform(target, target, EVENT_OTHER, kOtherAnimationEvent);
    if (g_EventDataMap >= 0) {
        DSLockGuard lock(DS_Lock());
        DSMap_Destroy(g_EventDataMap);
    }
    // An old index equal to the new map's would name a destroyed map, so it becomes -1 as well.
    g_EventDataMap = previous >= 0 && previous != map ? previous : -1;
}

} // namespace

CSkeletonInstance::CSkeletonInstance(SkeletonSpriteData* sprite) {
    if (sprite && sprite->data)
        Init(sprite);
}

// Expects an instance that holds nothing yet, because it allocates without releasing. The skeleton
// and the state must exist before SetAnimation, which gives up without a state. Without sprite
// data the instance stays empty, and the methods below test for that.
void CSkeletonInstance::Init(SkeletonSpriteData* sprite) {
    spriteData = sprite;
    data = sprite ? sprite->data : nullptr;
    if (!data)
        return;
    skeleton = new skel::Skeleton(data);
    stateData = new skel::AnimationStateData(data);
    state = new skel::AnimationState(stateData);
    state->owner = this;
    state->listener = Listener;
    // A null name picks the first animation, on track 0 alone.
    if (!data->animations.empty())
        SetAnimation(nullptr, 0, true, nullptr);
    SetSkin(nullptr);
    bounds = new skel::SkeletonBounds;
}

CSkeletonInstance::~CSkeletonInstance() {
    DropCustomSkin();
    // The state goes before the stateData it was built on.
    delete state;
    delete stateData;
    delete bounds;
    delete skeleton;
    // The page records of the custom attachments' atlases are this instance's own (the atlas release leaves them).
    for (skel::Atlas* a : customAtlases) {
        // The pointer is cleared after the delete so that the atlas release finds no dangling
        // record.
        if (a && !a->pages.empty()) {
            delete static_cast<AtlasPageTexture*>(a->pages[0].rendererObject);
            a->pages[0].rendererObject = nullptr;
        }
        skel::Atlas_Release(a);
    }
}

float CSkeletonInstance::AnimationFrames(CSprite* sprite) const {
    const skel::TrackEntry* e = state ? state->GetCurrent(0) : nullptr;
    if (!e || !e->animation)
        return 0;
    // The length of track 0's animation in sprite frames: 2 seconds at 0.1 seconds a frame make
    // 20. It is 0 when nothing plays or the frame length is not positive.
    const double len = SkeletonSprite_FrameSeconds(sprite);
    return len > 0 ? float(double(e->animation->duration) / len) : 0.0f;
}

// The result is no success flag: true means that track 0 now fades into the new animation, while
// false covers failure, another track and an immediate switch alike.
bool CSkeletonInstance::SetAnimation(const char* name, int32_t track, bool loop, CInstance* instance) {
    if (!data || !state)
        return false;
    const skel::Animation* anim = nullptr;
    if (!name) {
        if (track != 0 || data->animations.empty())
            return false;
        anim = data->animations.front().get();
    } else {
        anim = data->FindAnimation(name);
    }
    if (!anim || track < 0)
        return false;
    if (const skel::TrackEntry* e = state->GetCurrent(track); e && e->animation) {
        // A pair without a mix time passes through the empty animation, so the new entry does not
        // follow the old one directly.
        if (stateData->GetMix(e->animation, anim) == 0) {
            state->SetEmptyAnimation(track, 0);
            if (instance && instance->image_speed == 0)
                state->Update(0.001f);
        }
    }
    skel::TrackEntry* entry = state->SetAnimation(track, anim, loop);
    // frame and currentAnimation describe track 0, so other tracks leave them alone.
    if (track != 0)
        return false;
    currentAnimation = anim;
    // Without a fade the count restarts at 0, and dirty forces the next Update to pose even if
    // frame and transform match. With a fade both are left as they are.
    if (entry->mixDuration == 0) {
        frame = 0;
        dirty = 1;
        return false;
    }
    return true;
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float seconds) {
    if (!data || !stateData || !from || !to)
        return;
    const skel::Animation* a = data->FindAnimation(from);
    const skel::Animation* b = data->FindAnimation(to);
    if (a && b)
        stateData->SetMix(a, b, seconds);
}

std::string CSkeletonInstance::GetAnimationName(int32_t track) const {
    const skel::TrackEntry* e = state ? state->GetCurrent(track) : nullptr;
    return e && e->animation ? e->animation->name : std::string();
}

float CSkeletonInstance::GetTrackFrame(int32_t track) const {
    const skel::TrackEntry* e = state ? state->GetCurrent(track) : nullptr;
    const int32_t g = WholeGameSpeed();
    if (!e || !e->animation || g < 1)
        return 0;
    // Track time grows past the duration while looping: 2.5 seconds of a 2 second animation at
    // speed 60 is 150, which wraps to 30.
    return float(NonNegativeMod(double(e->trackTime) * g, double(e->animation->duration) * g));
}

void CSkeletonInstance::SetTrackFrame(int32_t track, float f) {
    skel::TrackEntry* e = state ? state->GetCurrent(track) : nullptr;
    const int32_t g = WholeGameSpeed();
    if (!e || !e->animation || g < 1)
        return;
    // The reverse of GetTrackFrame: frame -30 of a 2 second animation at speed 60 wraps to 90 and
    // becomes 1.5 seconds. Update compares frame, not track times, so dirty has to announce the
    // change.
    e->trackTime = float(NonNegativeMod(double(f), double(e->animation->duration) * g) / g);
    dirty = 1;
}

namespace {

// Steps back the chain of animations being faded out, the oldest first, each at its own timeScale
// and no further than 0. The step t is negative here, yet mixTime grows by its size, so a fade
// still moves toward its end while playback runs backwards.
void RewindMixingFrom(skel::TrackEntry* entry, float t) {
    skel::TrackEntry* from = entry->mixingFrom.get();
    if (!from)
        return;
    RewindMixingFrom(from, t);
    from->trackTime = std::max(0.0f, from->trackTime + t * from->timeScale);
    entry->mixTime += std::fabs(t);
}

} // namespace

// Brings the skeleton to frame f and the given transform, then refreshes the bounds. True means
// the pose was applied anew; false means there is no skeleton or nothing had changed. Time is
// derived from the difference between f and the stored frame, so successive calls depend on one
// another.
bool CSkeletonInstance::Update(float f, float x, float y, float xscale, float yscale, float a, CInstance* instance,
                               CSprite* sprite) {
    if (!skeleton)
        return false;
    // The tolerance keeps rounding noise in the frame from counting as movement; the transform is
    // compared exactly.
    const bool changed = std::fabs(double(f) - double(frame)) > 0.00001;
    if (!dirty && !changed && skeleton->x == x && skeleton->y == y && skeleton->scaleX == xscale &&
        skeleton->scaleY == yscale && angle == a) {
        // With an instance the update event still runs for an unchanged pose, and the bounds are
        // taken after it so that bones moved by its code are included.
        if (!instance)
            return false;
        if (instance->objectKind == 1)
            Event_Perform(instance, instance, EVENT_OTHER, kOtherAnimationUpdate);
        ComputeBounds();
        return false;
    }
    if (!sprite && instance)
        sprite = Sprite_Data(instance->sprite_index);
    const double len = SkeletonSprite_FrameSeconds(sprite);
    const float L = AnimationFrames(sprite);
    // L is 0 when there is no animation or no frame length to step by; a dirty state is then
    // advanced by a whole second.
    if (dirty && L == 0) {
        state->Update(1.0f);
    } else if (changed && f != frame) {
        const double d = std::fabs(double(f) - double(frame));
        // A step shorter than half the animation shows which way playback runs. A longer one could
        // be a wrap either way, so it leaves no direction.
        const int32_t newDirection = d < double(L) / 2 ? (f > frame ? 1 : -1) : 0;
        // Going against the known direction is read as passing the loop's end. With L 20 and
        // direction 1, 18 to 2 becomes 18 to 22, four frames forward; with direction -1, 2 to 18
        // becomes 22 to 18, four frames back.
        double target = f, start = frame;
        if (direction == 1 && f < frame)
            target = double(f) + L;
        else if (direction == -1 && f > frame)
            start = double(frame) + L;
        const float t = float((target - start) * len);
        if (t >= 0) {
            state->Update(t);
        } else {
            // Backward steps are made by hand on each track and on whatever it is fading from.
            for (auto& tr : state->tracks) {
                skel::TrackEntry* e = tr.get();
                if (!e)
                    continue;
                e->trackTime += t;
                RewindMixingFrom(e, t);
                if (e->trackTime < 0) {
                    const float dur = e->animation ? e->animation->duration : 0;
                    // A looping track at -0.5 of 2 seconds continues at 1.5; one that does not
                    // loop stops at 0.
                    e->trackTime = e->loop && dur > 0 ? dur - std::fmod(-e->trackTime, dur) : 0;
                }
                // No event between the rewound time and the old one fires.
                e->animationLast = e->trackTime;
            }
            state->Update(0);
        }
        // The stored frame is brought into 0 to L. Adding L between the two remainders handles
        // negatives: with L 20, -3 becomes 17 and 23 becomes 3.
        if (L > 0 && (f < 0 || f >= L))
            f = float(std::fmod(std::fmod(double(f), double(L)) + L, double(L)));
        direction = newDirection;
        frame = f;
    } else if (dirty && f == frame) {
        state->Update(0);
    }
    state->Apply(skeleton);
    skeleton->x = x;
    skeleton->y = y;
    skeleton->scaleX = xscale;
    skeleton->scaleY = yscale;
    dirty = 0;
    // The skeleton itself is not turned; ComputeBounds applies this angle, so it must be set
    // before that call.
    angle = a;
    if (instance && instance->objectKind == 1)
        Event_Perform(instance, instance, EVENT_OTHER, kOtherAnimationUpdate);
    ComputeBounds();
    return true;
}

// Poses for an instance's own frame. The pending offset is used up here, so it counts once. Update
// gets the sprite but no instance, which suppresses the update event, while the global set around
// the call lets key-frame events reach the instance. It is restored because such calls can nest.
bool CSkeletonInstance::UpdateFromInstance(CInstance* inst) {
    const float f = inst->image_index + inst->pendingFrameOffset;
    inst->pendingFrameOffset = 0;
    CSprite* sprite = Sprite_Data(inst->sprite_index);
    CInstance* previous = g_CurrentSkeletonInstance;
    g_CurrentSkeletonInstance = inst;
    const bool r = Update(f, inst->x, inst->y, inst->image_xscale, inst->image_yscale, inst->image_angle, nullptr,
                          sprite);
    g_CurrentSkeletonInstance = previous;
    return r;
}

// Rebuilds the source's state on fresh objects instead of sharing them. Skin and custom
// attachments come before the slots, since slots look attachments up by name.
void CSkeletonInstance::CopyFrom(const CSkeletonInstance& src) {
    Init(src.spriteData);
    if (!skeleton)
        return;
    if (src.state)
        for (size_t t = 0; t < src.state->tracks.size(); ++t) {
            const std::string name = src.GetAnimationName(int32_t(t));
            // Tracks are started anew from the animation's name, looping; the source's frame is
            // handed to Update at the end.
            SetAnimation(name.c_str(), int32_t(t), true, nullptr);
        }
    if (src.customSkin) {
        SetSkinObject(src.customSkin);
    } else {
        SetSkin(src.skeleton && src.skeleton->skin ? src.skeleton->skin->name.c_str() : "");
    }
    // customAttachments and customAtlases run in parallel: entry i of one belongs to entry i of
    // the other.
    for (size_t i = 0; i < src.customAttachments.size(); ++i) {
        const skel::Attachment* a = src.customAttachments[i].get();
        if (a->kind != skel::kAttachment_Region || !src.customAtlases[i])
            continue;
        const auto* r = static_cast<const skel::RegionAttachment*>(a);
        const skel::Atlas* at = src.customAtlases[i];
        const skel::AtlasRegion& reg = at->regions[0];
        const auto* rec = static_cast<const AtlasPageTexture*>(at->pages[0].rendererObject);
        CreateCustomAttachment(a->name.c_str(), at->pages[0].name.c_str(), rec ? rec->texture : -1, reg.width,
                               reg.height, reg.u, reg.v, reg.u2, reg.v2, r->x, r->y, r->scaleX, r->scaleY,
                               r->rotation, r->colour, false);
    }
    if (src.skeleton)
        for (size_t i = 0; i < src.skeleton->slots.size() && i < skeleton->slots.size(); ++i)
            if (const skel::Attachment* a = src.skeleton->slots[i]->attachment)
                SetAttachment(skeleton->slots[i]->data->name.c_str(), a->name.c_str(), false);
    if (src.stateData)
        for (const auto& [pair, d] : src.stateData->mixes)
            SetMix(pair.first->name.c_str(), pair.second->name.c_str(), d);
    collisionDraw = src.collisionDraw;
    if (src.skeleton) {
        // Makes the position differ from the one passed next, so that Update does not return
        // early: with the source at 5 the copy holds -5.
        skeleton->x = -src.skeleton->x;
        Update(src.frame, src.skeleton->x, src.skeleton->y, src.skeleton->scaleX, src.skeleton->scaleY, src.angle,
               nullptr, nullptr);
    }
    // The jump to the source's frame may have set a direction, and a later step could then be
    // mistaken for a wrap.
    direction = 0;
    dirty = 0;
}

// ---- Bounds ------------------------------------------------------------------------------------------------

void CSkeletonInstance::ComputeBounds() {
    if (!skeleton || !bounds)
        return;
    skeleton->UpdateWorldTransform();
    bounds->Update(*skeleton, true);
    // The polygons come out unturned, so they are rotated here about the skeleton's position. At
    // 90 degrees c is 0 and s is -1, and a point ten to the right of the position moves to ten
    // less in y.
    const double r = -double(angle) * (3.1415927410125732 / 180.0);
    const float c = float(std::cos(r)), s = float(std::sin(r));
    const float px = skeleton->x, py = skeleton->y;
    bool first = true;
    for (auto& poly : bounds->polygons)
        for (size_t i = 0; i + 1 < poly.size(); i += 2) {
            const float x = poly[i], y = poly[i + 1];
            const float nx = px + (x - px) * c - (y - py) * s, ny = py + (y - py) * c + (x - px) * s;
            poly[i] = nx;
            poly[i + 1] = ny;
            // The box made by bounds->Update fits the unturned points, so the first turned vertex
            // replaces it. Without vertices that earlier box stays.
            if (first) {
                bounds->minX = bounds->maxX = nx;
                bounds->minY = bounds->maxY = ny;
                first = false;
            } else {
                bounds->minX = std::min(bounds->minX, nx);
                bounds->maxX = std::max(bounds->maxX, nx);
                bounds->minY = std::min(bounds->minY, ny);
                bounds->maxY = std::max(bounds->maxY, ny);
            }
        }
}

// Not a pure query: the skeleton is left at the frame and transform asked for. Without polygons
// the result is false and box is not written.
bool CSkeletonInstance::GetBoundingBox(float* box, float f, float x, float y, float xs, float ys, float a) {
    CSprite* sprite = g_CurrentSkeletonInstance ? Sprite_Data(g_CurrentSkeletonInstance->sprite_index) : nullptr;
    skel::g_YDown = true;
    Update(f, x, y, xs, ys, a, nullptr, sprite);
    if (!bounds || bounds->polygons.empty())
        return false;
    box[0] = bounds->minX;
    box[1] = bounds->minY;
    box[2] = bounds->maxX;
    box[3] = bounds->maxY;
    return true;
}

namespace {

// The whole-pixel columns or rows from lo to hi that a scan visits, truncated toward zero; false when a bound is
// no number or lies outside the integers (a NaN place, or one beyond them, covers no pixel that can be visited).
bool ScanRange(float lo, float hi, int32_t* from, int32_t* to) {
    constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
    // Phrased as what must hold, so that a NaN bound fails it.
    if (!(lo >= -kLimit && lo <= kLimit && hi >= -kLimit && hi <= kLimit))
        return false;
    *from = Double_Trunc32(lo);
    *to = Double_Trunc32(hi);
    return true;
}

} // namespace

// Looks for one whole pixel that lies in the overlap of both boxes, is set in the other sprite's
// mask and falls inside a polygon.
bool CSkeletonInstance::CollideSpriteMask(float f, float x, float y, float xs, float ys, float a, CSprite* other,
                                          const float* ob, float otherFrame, float ox, float oy, float oxs,
                                          float oys, float oangle) {
    skel::g_YDown = true;
    Update(f, x, y, xs, ys, a, nullptr, nullptr);
    if (!other || other->frameCount < 1 || !bounds || bounds->polygons.empty())
        return false;
    int32_t x0, x1, y0, y1;
    // Boxes lying well apart give a start above the end, and the loops then visit nothing.
    if (!ScanRange(std::max(bounds->minX, ob[0]), std::min(bounds->maxX, ob[2]), &x0, &x1) ||
        !ScanRange(std::max(bounds->minY, ob[1]), std::min(bounds->maxY, ob[3]), &y0, &y1))
        return false;
    const uint8_t* mask = other->GetMask(Double_Trunc32(otherFrame));
    const float t = -oangle * 0.017453292f, st = std::sin(t), ct = std::cos(t);
    const int32_t left = int32_t(other->bboxLeft), right = int32_t(other->bboxRight);
    const int32_t top = int32_t(other->bboxTop), bottom = int32_t(other->bboxBottom);
    // Mask rows cover just the sprite's bounding box and are padded to whole bytes: 10 columns
    // take 2 bytes.
    const int32_t rowBytes = ((right - left + 1) + 7) / 8;
    for (int32_t X = x0; X <= x1; ++X)
        for (int32_t Y = y0; Y <= y1; ++Y) {
            // Without a mask every pixel of the overlap counts as solid.
            if (mask) {
                const float dx = float(X) - ox, dy = float(Y) - oy;
                // Undoes position, angle, scale and origin in turn. At angle 0 and scale 2 with
                // origin 8, a pixel ten to the right of ox is mask column 13.
                const int32_t mx = Double_Trunc32((dy * st + dx * ct) / oxs + float(other->originX));
                const int32_t my = Double_Trunc32((dy * ct - dx * st) / oys + float(other->originY));
                if (mx < left || mx > right || my < top || my > bottom)
                    continue;
                const uint8_t byte = mask[size_t(my - top) * size_t(rowBytes) + size_t((mx - left) / 8)];
                // The leftmost column is the highest bit: column offset 10 is byte 1, bit 0x20.
                if (!(byte & (0x80 >> ((mx - left) % 8))))
                    continue;
            }
            if (bounds->ContainsPoint(float(X), float(Y)))
                return true;
        }
    return false;
}

bool CSkeletonInstance::CollideEllipse(float f, float x, float y, float xs, float ys, float a, const float* box) {
    skel::g_YDown = true;
    Update(f, x, y, xs, ys, a, nullptr, nullptr);
    if (!bounds || bounds->polygons.empty())
        return false;
    const float cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
    const float rx = (box[2] - box[0]) / 2, ry = (box[3] - box[1]) / 2;
    int32_t x0, x1, y0, y1;
    if (!ScanRange(std::max(bounds->minX, box[0]), std::min(bounds->maxX, box[2]), &x0, &x1) ||
        !ScanRange(std::max(bounds->minY, box[1]), std::min(bounds->maxY, box[3]), &y0, &y1))
        return false;
    const float w = bounds->maxX - bounds->minX, h = bounds->maxY - bounds->minY;
    const float ox = x - bounds->minX, oy = y - bounds->minY;
    const float t = -a * 3.1415927f / 180.0f, st = std::sin(t), ct = std::cos(t);
    for (int32_t X = x0; X <= x1; ++X)
        for (int32_t Y = y0; Y <= y1; ++Y) {
            // A radius of 0 adds nothing to the sum, as the box already limits that axis. With
            // radii 10 and 5 the offset 6, 4 gives 0.36 + 0.64, on the rim, which still counts.
            const float ex = rx != 0 ? (float(X) - cx) / rx : 0, ey = ry != 0 ? (float(Y) - cy) / ry : 0;
            if (ex * ex + ey * ey > 1)
                continue;
            float ix, iy;
            // Unscaled and unturned, x - ox is simply the left limit of the bounds, so the pixel
            // is offset directly without the inverse rotation.
            if (xs == 1 && ys == 1 && std::fabs(a) < 0.0001f) {
                ix = float(X) - std::trunc(x - ox - 0.5f);
                iy = float(Y) - std::trunc(y - oy - 0.5f);
            } else {
                ix = std::floor(((float(Y) - y) * st + (float(X) - x) * ct) / xs + ox);
                iy = std::floor(((float(Y) - y) * ct - (float(X) - x) * st) / ys + oy);
            }
            // Phrased as a negation so that a NaN from dividing by a zero scale skips the pixel.
            if (!(ix >= 0 && ix < w && iy >= 0 && iy < h))
                continue;
            // The polygons are in world space, so they are tested with the pixel itself and not
            // with ix, iy.
            if (bounds->ContainsPoint(float(X), float(Y)))
                return true;
        }
    return false;
}
