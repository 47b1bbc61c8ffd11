// Skeleton posing: data lookups, skins, bones with their world transforms, slots, attachments' world vertices,
// animations applied to a pose and the animation state that plays tracks with mixing.
#include <algorithm>
#include <cmath>

#include "skeleton/SkeletonRuntime.h"

namespace skel {

// Turns skeleton data into a pose that can be drawn: keys are sampled and mixed into the local
// values of bones, slots and path constraints, and these are then resolved into world transforms
// and vertices. The Skeleton constructor makes one instance per data entry in the same order, and
// the code relies on that when it uses a data index to find the instance. Animation::Apply leaves
// the bones' world transforms alone, so Skeleton::UpdateWorldTransform has to run after it and
// before the attachments' ComputeWorldVertices. The flag declared here is shared between skeletons
// and makes UpdateWorldTransform negate the vertical scale.
bool g_YDown = false;

namespace {
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

// A linear search, so a name is better looked up once and kept than searched for each frame. The
// first match wins and the list keeps ownership of the result; null means no such name.
template <typename T>
T* FindByName(const std::vector<std::unique_ptr<T>>& list, const std::string& name) {
    for (const auto& p : list)
        if (p->name == name)
            return p.get();
    return nullptr;
}

// The key at or before time (-1 before the first).
int KeyBefore(const std::vector<float>& times, float time) {
    // The times must be sorted. A key exactly at time counts as reached: for times 0, 1, 2 and
    // time 1, upper_bound stops at index 2 and the result is 1. Of several keys at one time the
    // last is taken.
    const auto it = std::upper_bound(times.begin(), times.end(), time);
    return int(it - times.begin()) - 1;
}

// The turn d taken the short way, into [-180, 180]; counted in doubles, so that no angle overflows the count of
// whole turns.
float WrapAngle(float d) {
    // A turn of 270 gives floor(16383.75) = 16383, so one whole turn comes off and -90 is left;
    // -190 gives 16385 and becomes 170. The constant just below 16384.5 settles the tie at half a
    // turn: both 180 and -180 come out as -180.
    return float(double(d) - (16384.0 - std::floor(16384.499999999996 - d / 360)) * 360.0);
}

// The point of a cubic curve from p0 to p3 (inner control points p1, p2) at parameter u.
inline float Cubic(float p0, float p1, float p2, float p3, float u) {
    const float v = 1 - u;
    return v * v * v * p0 + 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u * p3;
}

// The slope of that curve at u.
inline float CubicSlope(float p0, float p1, float p2, float p3, float u) {
    const float v = 1 - u;
    return 3 * v * v * (p1 - p0) + 6 * v * u * (p2 - p1) + 3 * u * u * (p3 - p2);
}

// The value of the curve (t0, v0) .. (t1, v1) with inner control points (cx1, cy1), (cx2, cy2) at time: the
// curve's parameter is found where its time equals the given one (control times held within the keys, so time
// grows along the curve), and its value there is the result. Newton steps from the straight-line guess find the
// parameter; halving the interval takes over where they do not settle.
float CurveValue(float t0, float v0, float cx1, float cy1, float cx2, float cy2, float t1, float v1, float time) {
    // Needs t0 <= t1, as clamp does. Only the control times are held; the control values stay
    // free, so the result may overshoot v0 and v1.
    cx1 = std::clamp(cx1, t0, t1);
    cx2 = std::clamp(cx2, t0, t1);
    // The tolerance is relative to the key distance, so short and long intervals are solved to the
    // same fraction.
    const float span = t1 - t0, tolerance = span * 1e-6f;
    float u = span > 0 ? std::clamp((time - t0) / span, 0.0f, 1.0f) : 0.0f;
    bool settled = false;
    for (int i = 0; i < 8; ++i) {
        const float error = Cubic(t0, cx1, cx2, t1, u) - time;
        if (std::fabs(error) <= tolerance) {
            settled = true;
            break;
        }
        const float slope = CubicSlope(t0, cx1, cx2, t1, u);
        // A handle lying on its key makes the slope 0 at that end, and the Newton step would
        // divide by it. Written as a negation, the test also stops on NaN.
        if (!(std::fabs(slope) > 1e-12f))
            break;
        u = std::clamp(u - error / slope, 0.0f, 1.0f);
    }
    if (!settled) {
        // Halving needs only that time grows with u, which the clamped control times give. After
        // 24 rounds the interval is about 6e-8 wide, near the resolution of a float.
        float lo = 0, hi = 1;
        for (int i = 0; i < 24; ++i) {
            const float mid = (lo + hi) / 2;
            if (Cubic(t0, cx1, cx2, t1, mid) < time)
                lo = mid;
            else
                hi = mid;
        }
        u = (lo + hi) / 2;
    }
    return Cubic(v0, cy1, cy2, v1, u);
}

// Deform keys: the slot's vertices (when it shows the keyed attachment, or one that plays its keys) moved to the
// keys' vertices at time, mixed in with alpha from the setup vertices or the current deform.
void ApplyDeform(const Timeline& t, Skeleton* sk, float time, float alpha, bool setup) {
    // The cast turns a negative target into a huge index, so this one comparison rejects both ends
    // of the range.
    if (size_t(t.target) >= sk->slots.size() || !t.attachment)
        return;
    Slot& s = *sk->slots[size_t(t.target)];
    const Attachment* a = s.attachment;
    // The kind has to be checked before the cast to VertexAttachment below, since a region
    // attachment has no such vertices.
    if (!a || !(a->kind == kAttachment_Mesh || a->kind == kAttachment_BoundingBox || a->kind == kAttachment_Path ||
                a->kind == kAttachment_Clipping))
        return;
    const auto* va = static_cast<const VertexAttachment*>(a);
    if (va->DeformSource() != t.attachment)
        return;
    const std::vector<float>& setupVertices = va->vertices;
    const size_t n = setupVertices.size();
    // Before the first key there is nothing to mix in. With setup the deform is emptied, which
    // makes ComputeWorldVertices use the attachment's own vertices; without it, what earlier
    // animations left stays.
    if (time < t.times[0]) {
        if (setup)
            s.deform.clear();
        return;
    }
    const int k = std::max(0, KeyBefore(t.times, time));
    const std::vector<float>& from = t.deforms[size_t(k)];
    // Null at the last key, whose vertices are then held.
    const std::vector<float>* to = size_t(k + 1) < t.deforms.size() ? &t.deforms[size_t(k + 1)] : nullptr;
    // Keys must have one float per entry of vertices, the weights of a weighted attachment
    // included. Lists of another length are ignored, and the slot's deform stays as it was.
    if (from.size() != n || (to && to->size() != n))
        return;
    const float p = to ? t.Percent(k, time) : 0.0f;
    // Decides what alpha mixes from. With a setup value of 10, a current deform of 14, a key of 20
    // and alpha 0.5, setup gives 15 and no setup gives 17. A deform of the wrong size counts as
    // none.
    const bool had = s.deform.size() == n && !setup;
    if (!had)
        s.deform = setupVertices;
    for (size_t i = 0; i < n; ++i) {
        const float target = to ? from[i] + ((*to)[i] - from[i]) * p : from[i];
        s.deform[i] += (target - s.deform[i]) * alpha;
    }
}

// Path constraint keys: position, spacing, or the three mixes, mixed in with alpha from the setup values or the
// current ones.
void ApplyPathKeys(const Timeline& t, const float* v, PathConstraint* pc, float alpha, bool setup) {
    // v holds as many values as Timeline::Stride gives for the kind: one for position or spacing,
    // three for the mixes.
    const PathConstraintData& d = *pc->data;
    auto mix = [&](float* value, float setupValue, float key) {
        // With a setup spacing of 10, a key of 30 and alpha 0.25 the setup case ends at 15,
        // whatever the spacing was before. Without setup, repeated calls build on each other.
        const float from = setup ? setupValue : *value;
        *value = from + (key - from) * alpha;
    };
    if (t.kind == kTimeline_PathPosition) {
        mix(&pc->position, d.position, v[0]);
    } else if (t.kind == kTimeline_PathSpacing) {
        mix(&pc->spacing, d.spacing, v[0]);
    } else {
        mix(&pc->mixRotate, d.mixRotate, v[0]);
        mix(&pc->mixX, d.mixX, v[1]);
        mix(&pc->mixY, d.mixY, v[2]);
    }
}

} // namespace

// ---- Data --------------------------------------------------------------------------------------------------

void Colour::Clamp() {
    r = std::clamp(r, 0.0f, 1.0f);
    g = std::clamp(g, 0.0f, 1.0f);
    b = std::clamp(b, 0.0f, 1.0f);
    a = std::clamp(a, 0.0f, 1.0f);
}

BoneData* SkeletonData::FindBone(const std::string& name) const { return FindByName(bones, name); }
SlotData* SkeletonData::FindSlot(const std::string& name) const { return FindByName(slots, name); }
Skin* SkeletonData::FindSkin(const std::string& name) const { return FindByName(skins, name); }
Animation* SkeletonData::FindAnimation(const std::string& name) const { return FindByName(animations, name); }
EventData* SkeletonData::FindEvent(const std::string& name) const { return FindByName(events, name); }

Attachment* Skin::GetAttachment(int slotIndex, const std::string& name) const {
    // find leaves the map as it is, where indexing would add an empty entry for each name that is
    // missing.
    const auto it = attachments.find({slotIndex, name});
    return it == attachments.end() ? nullptr : it->second.get();
}

void Skin::SetAttachment(int slotIndex, const std::string& name, AttachmentPtr a) {
    // An attachment already stored under this slot and name is replaced.
    attachments[{slotIndex, name}] = std::move(a);
}

// Entries of the other skin win over those with the same slot and name here. The pointers are
// copied and not the attachments, so both skins then refer to the same objects.
void Skin::AddSkin(const Skin& other) {
    for (const auto& [key, a] : other.attachments)
        attachments[key] = a;
}

// The number of floats per key in values, and of curves per key in beziers. Kinds that keep their
// keys in other lists give 0. Animation::Apply samples into an array of four, so a kind with a
// larger stride needs that array to grow too.
int Timeline::Stride() const {
    switch (kind) {
    case kTimeline_Rotate:
    case kTimeline_PathPosition:
    case kTimeline_PathSpacing:
        return 1;
    case kTimeline_Translate:
    case kTimeline_Scale:
    case kTimeline_Shear:
        return 2;
    case kTimeline_PathMix:
        return 3;
    case kTimeline_Colour:
        return 4;
    default:
        return 0;
    }
}

// Needs at least one key, and room for Stride() floats in out.
void Timeline::Sample(float time, float* out) const {
    const int stride = Stride();
    const int n = int(times.size());
    int k = std::max(0, KeyBefore(times, time));
    // Values are copied without interpolation at the last key and after it, on a stepped key, and
    // at or before a key's own time. The last test also covers times before the first key, where k
    // was raised from -1 to 0.
    if (k >= n - 1 || curve[size_t(k)] == kCurve_Stepped || time <= times[size_t(k)]) {
        for (int i = 0; i < stride; ++i)
            out[i] = values[size_t(k * stride + i)];
        return;
    }
    const float t0 = times[size_t(k)], t1 = times[size_t(k + 1)];
    const uint8_t ck = curve[size_t(k)];
    // Four floats per value and key: with stride 2, the second value of key 1 has its curve at
    // floats 12 to 15, so 16 must be present. With too few, the interval is interpolated linearly.
    const bool bezier = (ck == kCurve_Bezier || ck == kCurve_BezierRelative) &&
                        beziers.size() >= size_t((k + 1) * stride * 4);
    const float p = t1 > t0 ? (time - t0) / (t1 - t0) : 0.0f;
    for (int i = 0; i < stride; ++i) {
        const float a = values[size_t(k * stride + i)];
        float b = values[size_t((k + 1) * stride + i)];
        // Moves the next key by whole turns to the near side: from 170 to -170 the difference -340
        // wraps to 20, so b becomes 190 and the midpoint is 180, not 0.
        if (kind == kTimeline_Rotate && wrapAngles)
            b = a + WrapAngle(b - a);
        const float* c = bezier ? &beziers[size_t((k * stride + i) * 4)] : nullptr;
        // These control points are in the keys' own times and values, while those of
        // kCurve_BezierRelative are fractions of the interval. The latter are solved on a unit
        // curve, whose result then scales the difference between the values.
        if (c && ck == kCurve_Bezier) {
            out[i] = CurveValue(t0, a, c[0], c[1], c[2], c[3], t1, b, time);
        } else if (c) {
            out[i] = a + (b - a) * CurveValue(0, 0, c[0], c[1], c[2], c[3], 1, 1, p);
        } else {
            out[i] = a + (b - a) * p;
        }
    }
}

float Timeline::Percent(int k, float time) const {
    const int n = int(times.size());
    if (k < 0 || k >= n - 1 || curve[size_t(k)] == kCurve_Stepped || time <= times[size_t(k)])
        return 0;
    const float t0 = times[size_t(k)], t1 = times[size_t(k + 1)];
    if (!(t1 > t0))
        return 0;
    const float p = (time - t0) / (t1 - t0);
    if (beziers.size() >= size_t((k + 1) * 4)) {
        const float* c = &beziers[size_t(k * 4)];
        if (curve[size_t(k)] == kCurve_Bezier)
            return CurveValue(t0, 0, c[0], c[1], c[2], c[3], t1, 1, time);
        if (curve[size_t(k)] == kCurve_BezierRelative)
            return CurveValue(0, 0, c[0], c[1], c[2], c[3], 1, 1, p);
    }
    return p;
}

// The first event timeline if there are several, or null if there is none. The pointer goes into
// the animation's own list, so changing that list can invalidate it.
const Timeline* Animation::EventTimeline() const {
    for (const Timeline& t : timelines)
        if (t.kind == kTimeline_Event)
            return &t;
    return nullptr;
}

// ---- Attachments -------------------------------------------------------------------------------------------

void RegionAttachment::UpdateOffset() {
    // Caches corners and texture coordinates, so it has to run again after a change to the region,
    // size, scale, rotation or position. Without a region the full rectangle is used.
    float rw = width, rh = height, ow = width, oh = height, ox = 0, oy = 0;
    if (region) {
        rw = float(region->width);
        rh = float(region->height);
        // An original size of 0 means none is given, and the packed size takes its place.
        ow = region->originalWidth > 0 ? float(region->originalWidth) : rw;
        oh = region->originalHeight > 0 ? float(region->originalHeight) : rh;
        ox = region->offsetX;
        oy = region->offsetY;
    }
    // Scale from region pixels to attachment units. A width of 100 for an original width of 200
    // gives 0.5 at scaleX 1; with 120 packed pixels starting at offset 20, the corners below run
    // from -50 + 10 = -40 to -40 + 60 = 20.
    const float rsx = ow != 0 ? width / ow * scaleX : scaleX, rsy = oh != 0 ? height / oh * scaleY : scaleY;
    const float lx = -width / 2 * scaleX + ox * rsx, ly = -height / 2 * scaleY + oy * rsy;
    const float lx2 = lx + rw * rsx, ly2 = ly + rh * rsy;
    const float c = std::cos(rotation * kDegRad), s = std::sin(rotation * kDegRad);
    // Rotation turns the corners about the attachment's own centre, and x and y are added after
    // it, so they are not rotated.
    const float lxc = lx * c + x, lxs = lx * s, lyc = ly * c + y, lys = ly * s;
    const float lx2c = lx2 * c + x, lx2s = lx2 * s, ly2c = ly2 * c + y, ly2s = ly2 * s;
    offset[0] = lxc - lys; // bottom left
    offset[1] = lyc + lxs;
    offset[2] = lxc - ly2s; // top left
    offset[3] = ly2c + lxs;
    offset[4] = lx2c - ly2s; // top right
    offset[5] = ly2c + lx2s;
    offset[6] = lx2c - lys; // bottom right
    offset[7] = lyc + lx2s;
    const float u = region ? region->u : 0, v = region ? region->v : 0;
    const float u2 = region ? region->u2 : 1, v2 = region ? region->v2 : 1;
    if (region && region->rotate) {
        // For a region stored turned by a quarter, the coordinates move on by one corner: the left
        // edge, bottom to top, runs along u from u2 to u instead of along v.
        const float r[8] = {u2, v2, u, v2, u, v, u2, v};
        std::copy(r, r + 8, uvs);
    } else {
        const float r[8] = {u, v2, u, v, u2, v, u2, v2};
        std::copy(r, r + 8, uvs);
    }
}

// Writes eight floats, x and y per corner, in the same corner order as uvs. Needs UpdateOffset to
// have run and the bone's world transform to be current.
void RegionAttachment::ComputeWorldVertices(const Bone& bone, float* out) const {
    for (int i = 0; i < 8; i += 2) {
        const float ox = offset[i], oy = offset[i + 1];
        out[i] = ox * bone.a + oy * bone.b + bone.worldX;
        out[i + 1] = ox * bone.c + oy * bone.d + bone.worldY;
    }
}

void VertexAttachment::ComputeWorldVertices(const Slot& slot, float* out) const {
    // A deform of another length does not fit this attachment's layout, so the setup vertices are
    // used instead.
    const bool deformed = slot.deform.size() == vertices.size() && !slot.deform.empty();
    const std::vector<float>& v = deformed ? slot.deform : vertices;
    // No bone list means plain x, y pairs in the space of the slot's bone.
    if (bones.empty()) {
        const Bone& b = *slot.bone;
        const size_t n = std::min(v.size(), size_t(worldVerticesLength));
        for (size_t i = 0; i + 1 < n; i += 2) {
            const float vx = v[i], vy = v[i + 1];
            out[i] = vx * b.a + vy * b.b + b.worldX;
            out[i + 1] = vx * b.c + vy * b.d + b.worldY;
        }
        return;
    }
    // For weighted vertices, bones holds a count and then that many bone indices per vertex, and v
    // holds x, y and weight per index. The list 2, 3, 5, 1, 3 describes one vertex on bones 3 and
    // 5 and one on bone 3, with nine floats in v. Both cursors run on across vertices.
    size_t bi = 0, vi = 0;
    for (int w = 0; w + 1 < worldVerticesLength && bi < bones.size(); w += 2) {
        float wx = 0, wy = 0;
        const int count = bones[bi++];
        for (int k = 0; k < count && bi < bones.size() && vi + 2 < v.size(); ++k, ++bi, vi += 3) {
            const int index = bones[bi];
            // An index outside the skeleton's bones falls back to the slot's bone.
            const Bone* b = slot.bone;
            if (slot.skeleton && index >= 0 && size_t(index) < slot.skeleton->bones.size())
                b = slot.skeleton->bones[size_t(index)].get();
            const float vx = v[vi], vy = v[vi + 1], weight = v[vi + 2];
            // Each x, y is local to its own bone, and the weighted world positions are summed. The
            // sum is not divided by the weights, so they have to total 1 for the vertex to land
            // between its bones.
            wx += (vx * b->a + vy * b->b + b->worldX) * weight;
            wy += (vx * b->c + vy * b->d + b->worldY) * weight;
        }
        out[w] = wx;
        out[w + 1] = wy;
    }
}

void MeshAttachment::UpdateUVs() {
    // Has to run again after the region or regionUVs change. Without a region the coordinates pass
    // through unchanged.
    uvs.resize(regionUVs.size());
    float u = 0, v = 0, w = 1, h = 1;
    if (region) {
        u = region->u;
        v = region->v;
        w = region->u2 - region->u;
        h = region->v2 - region->v;
    }
    for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        if (region && region->rotate) {
            // The quarter turn swaps the axes and reverses one. With u 0.5, w 0.2, v 0 and h 0.4,
            // the point (0.25, 0.5) maps to u 0.6 and v 0.3. This matches the corner order
            // RegionAttachment::UpdateOffset uses.
            uvs[i] = u + regionUVs[i + 1] * w;
            uvs[i + 1] = v + h - regionUVs[i] * h;
        } else {
            uvs[i] = u + regionUVs[i] * w;
            uvs[i + 1] = v + regionUVs[i + 1] * h;
        }
    }
}

// ---- Skeleton ---------------------------------------------------------------------------------------------

void Bone::SetToSetupPose() {
    // Only local values are reset; the world transform stays old until the next update.
    x = data->x;
    y = data->y;
    rotation = data->rotation;
    scaleX = data->scaleX;
    scaleY = data->scaleY;
    shearX = data->shearX;
    shearY = data->shearY;
}

// The parent must be up to date already, as its world matrix is read here. Columns a, c and b, d
// are the bone's x and y axes in the world.
void Bone::UpdateWorldTransform(float skeletonX, float skeletonY, float sx, float sy) {
    // Starts equal to the local rotation; UpdateAppliedRotation replaces it where a path
    // constraint has turned the bone.
    appliedRotation = rotation;
    // The y axis stands 90 degrees ahead of the x axis, and each shear turns one axis alone.
    const float rx = (rotation + shearX) * kDegRad, ry = (rotation + 90 + shearY) * kDegRad;
    const float la = std::cos(rx) * scaleX, lb = std::cos(ry) * scaleY;
    const float lc = std::sin(rx) * scaleX, ld = std::sin(ry) * scaleY;
    if (!parent) {
        a = la * sx;
        b = lb * sx;
        c = lc * sy;
        d = ld * sy;
        worldX = x * sx + skeletonX;
        worldY = y * sy + skeletonY;
        return;
    }
    const Bone& p = *parent;
    worldX = p.a * x + p.b * y + p.worldX;
    worldY = p.c * x + p.d * y + p.worldY;
    a = p.a * la + p.b * lc;
    b = p.a * lb + p.b * ld;
    c = p.c * la + p.d * lc;
    d = p.c * lb + p.d * ld;
}

void Bone::UpdateAppliedRotation(float sx, float sy) {
    // The x axis in the parent's space (the skeleton's for a root): the world axis through the inverse of the
    // parent's transform.
    float lx = 0, ly = 0;
    if (parent) {
        const Bone& p = *parent;
        const float det = p.a * p.d - p.b * p.c;
        // A parent flattened to a line has no inverse, so the rotation set by UpdateWorldTransform
        // is kept.
        if (det == 0)
            return;
        lx = (p.d * a - p.b * c) / det;
        ly = (p.a * c - p.c * a) / det;
    } else {
        if (sx == 0 || sy == 0)
            return;
        lx = a / sx;
        ly = c / sy;
    }
    // The x axis was laid out at rotation + shearX, so the shear comes off again: an axis found at
    // 40 degrees with a shearX of 10 gives 30.
    appliedRotation = std::atan2(ly, lx) / kDegRad - shearX;
}

void Slot::SetAttachment(Attachment* a, float skeletonTime) {
    // Setting the same attachment again must not restart attachmentTime or drop the deform, since
    // attachment keys are applied on each call of Animation::Apply.
    if (a == attachment)
        return;
    auto isVertex = [](const Attachment* p) {
        return p && (p->kind == kAttachment_BoundingBox || p->kind == kAttachment_Mesh ||
                     p->kind == kAttachment_Path || p->kind == kAttachment_Clipping);
    };
    // Deform vertices belong to the attachments that play the same deform keys.
    if (!(isVertex(a) && isVertex(attachment) &&
          static_cast<const VertexAttachment*>(a)->DeformSource() ==
              static_cast<const VertexAttachment*>(attachment)->DeformSource()))
        deform.clear();
    attachment = a;
    // A hold on another attachment is given up only here, after the comparison above has read the
    // old attachment for the last time.
    if (!hold || hold.get() != a)
        hold.reset();
    attachmentTime = skeletonTime;
}

Skeleton::Skeleton(const SkeletonData* d) : data(d) {
    for (const auto& bd : d->bones) {
        auto b = std::make_unique<Bone>();
        b->data = bd.get();
        // Reads from the list being filled, so the data must have parents before their children.
        b->parent = bd->parent ? bones[size_t(bd->parent->index)].get() : nullptr;
        b->SetToSetupPose();
        bones.push_back(std::move(b));
    }
    for (const auto& sd : d->slots) {
        auto s = std::make_unique<Slot>();
        s->data = sd.get();
        s->bone = bones[size_t(sd->bone->index)].get();
        // The slot keeps this address to reach the bones of weighted attachments, so the skeleton
        // has to stay where it was built.
        s->skeleton = this;
        drawOrder.push_back(s.get());
        slots.push_back(std::move(s));
    }
    for (const auto& pd : d->pathConstraints) {
        PathConstraint pc;
        pc.data = pd.get();
        // Plain pointers to the bones and slots stay valid while the lists grow, because the lists
        // own their elements through unique_ptr.
        for (const BoneData* bd : pd->bones)
            pc.bones.push_back(bones[size_t(bd->index)].get());
        pc.target = slots[size_t(pd->target->index)].get();
        pc.SetToSetupPose();
        pathConstraints.push_back(std::move(pc));
    }
    // Attachments come before the world transforms, as path constraints read the path from their
    // target slot's attachment.
    SetSlotsToSetupPose();
    UpdateWorldTransform();
}

void Skeleton::UpdateWorldTransform() {
    const float sx = scaleX, sy = g_YDown ? -scaleY : scaleY;
    for (const auto& b : bones)
        b->UpdateWorldTransform(x, y, sx, sy);
    if (pathConstraints.empty())
        return;
    // Marks, by bone index, those already placed for the constraint at hand. Constraints run in
    // list order, each one starting from the world transforms the earlier ones left.
    std::vector<uint8_t> moved(bones.size());
    for (PathConstraint& pc : pathConstraints) {
        if (!pc.Apply())
            continue;
        std::fill(moved.begin(), moved.end(), 0);
        for (Bone* b : pc.bones) {
            // Apply changed the world matrix alone. These bones are marked so that the pass below
            // does not rebuild them from their local values, which would undo the constraint.
            b->UpdateAppliedRotation(sx, sy);
            moved[size_t(b->data->index)] = 1;
        }
        // Bones come after their parents, so one pass carries the move down every branch.
        for (const auto& b : bones)
            if (!moved[size_t(b->data->index)] && b->parent && moved[size_t(b->parent->data->index)]) {
                b->UpdateWorldTransform(x, y, sx, sy);
                // Marking the child as well lets its own children follow in the same pass.
                moved[size_t(b->data->index)] = 1;
            }
    }
}

// World transforms are not touched, so UpdateWorldTransform has to follow before the pose shows.
void Skeleton::SetBonesToSetupPose() {
    for (const auto& b : bones)
        b->SetToSetupPose();
    for (PathConstraint& pc : pathConstraints)
        pc.SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
    // Draw order keys may have rearranged the list, so it is rebuilt in slot order.
    drawOrder.clear();
    for (const auto& s : slots)
        drawOrder.push_back(s.get());
    for (const auto& sp : slots) {
        Slot& s = *sp;
        s.colour = s.data->colour;
        s.hasDark = s.data->hasDark;
        s.dark = s.data->dark;
        // The name is looked up through the current skin first. An empty or unknown name leaves
        // the slot without an attachment.
        Attachment* a = s.data->attachmentName.empty() ? nullptr : GetAttachment(s.data->index, s.data->attachmentName);
        s.SetAttachment(a, time);
    }
}

void Skeleton::SetSkin(const Skin* newSkin) {
    // Passing null drops the skin but leaves the slots showing what they show.
    if (newSkin == skin)
        return;
    if (newSkin) {
        if (skin) {
            // Slots showing an attachment of the old skin show the new skin's attachment of that name.
            for (const auto& [key, a] : skin->attachments) {
                // The keys' slot indices are used unchecked, so a skin has to belong to this
                // skeleton's data. A slot whose name the new skin lacks keeps the old skin's
                // attachment, which must therefore live on.
                Slot& s = *slots[size_t(key.first)];
                if (s.attachment == a.get())
                    if (Attachment* na = newSkin->GetAttachment(key.first, key.second))
                        s.SetAttachment(na, time);
            }
        } else {
            // With no skin before, the slots' setup names are tried in the new skin; slots it has
            // nothing for stay as they are.
            for (const auto& sp : slots)
                if (!sp->data->attachmentName.empty())
                    if (Attachment* a = newSkin->GetAttachment(sp->data->index, sp->data->attachmentName))
                        sp->SetAttachment(a, time);
        }
    }
    // Set last, because the code above still needs the old skin. The pointer is not owned.
    skin = newSkin;
}

Bone* Skeleton::FindBone(const std::string& name) const {
    for (const auto& b : bones)
        if (b->data->name == name)
            return b.get();
    return nullptr;
}

Slot* Skeleton::FindSlot(const std::string& name) const {
    for (const auto& s : slots)
        if (s->data->name == name)
            return s.get();
    return nullptr;
}

int Skeleton::FindSlotIndex(const std::string& name) const {
    const Slot* s = FindSlot(name);
    return s ? s->data->index : -1;
}

Attachment* Skeleton::GetAttachment(int slotIndex, const std::string& name) const {
    // The current skin overrides the default skin name by name, so it needs to hold only what
    // differs.
    if (skin)
        if (Attachment* a = skin->GetAttachment(slotIndex, name))
            return a;
    return data->defaultSkin ? data->defaultSkin->GetAttachment(slotIndex, name) : nullptr;
}

// ---- Animations --------------------------------------------------------------------------------------------

void Animation::Apply(Skeleton* sk, float lastTime, float time, bool loop, std::vector<Event>* events, float alpha,
                      bool setup, bool attachments) const {
    // Time wraps into [0, duration). A negative lastTime marks the first application and must stay
    // negative, so it is not wrapped. Without loop, times past the end hold the last keys.
    if (loop && duration > 0) {
        time = std::fmod(time, duration);
        if (lastTime > 0)
            lastTime = std::fmod(lastTime, duration);
    }
    for (const Timeline& t : timelines) {
        if (t.times.empty())
            continue;
        if (t.kind == kTimeline_Event) {
            if (!events)
                continue;
            auto fire = [&](float from, float to) {
                for (size_t i = 0; i < t.times.size(); ++i)
                    if (t.times[i] > from && t.times[i] <= to)
                        events->push_back(t.events[i]);
            };
            if (lastTime > time) { // wrapped: the keys to the end, then those from the start
                // With a duration of 1, a step from 0.9 to 1.1 arrives here as 0.9 and 0.1: keys
                // in (0.9, 1] fire first, then those up to 0.1, the one at 0 included.
                fire(lastTime, duration);
                fire(-1, time);
            } else {
                // Keys at 0 fire on the first application.
                fire(lastTime < 0 ? -1 : lastTime, time);
            }
            continue;
        }
        if (t.kind == kTimeline_Attachment || t.kind == kTimeline_DrawOrder) {
            // These keys switch and cannot be mixed, so alpha plays no part; the caller decides
            // with attachments whether they apply. Before the first key the current state stays.
            if (!attachments || time < t.times[0])
                continue;
            const int k = std::max(0, KeyBefore(t.times, time));
            if (t.kind == kTimeline_Attachment) {
                if (size_t(t.target) >= sk->slots.size())
                    continue;
                Slot& s = *sk->slots[size_t(t.target)];
                const std::string& name = t.names[size_t(k)];
                // An empty name hides the slot. Others go through the skeleton's skins, so one
                // animation works with different skins.
                s.SetAttachment(name.empty() ? nullptr : sk->GetAttachment(t.target, name), sk->time);
            } else {
                // Lists the slot index for each place in the drawing order; an empty list stands
                // for the setup order. It must be as long as the slot list.
                const std::vector<int>& order = t.drawOrders[size_t(k)];
                sk->drawOrder.clear();
                for (size_t i = 0; i < sk->slots.size(); ++i)
                    sk->drawOrder.push_back(sk->slots[order.empty() ? i : size_t(order[i])].get());
            }
            continue;
        }
        if (t.kind == kTimeline_Deform) {
            ApplyDeform(t, sk, time, alpha, setup);
            continue;
        }
        // Room for the largest stride, a colour's four channels. Before the first key Sample gives
        // that key's values, so the kinds below are applied even then, unlike deforms and
        // attachments.
        float v[4];
        t.Sample(time, v);
        if (t.kind == kTimeline_PathPosition || t.kind == kTimeline_PathSpacing || t.kind == kTimeline_PathMix) {
            if (size_t(t.target) < sk->pathConstraints.size())
                ApplyPathKeys(t, v, &sk->pathConstraints[size_t(t.target)], alpha, setup);
            continue;
        }
        if (t.kind == kTimeline_Colour) {
            if (size_t(t.target) >= sk->slots.size())
                continue;
            Slot& s = *sk->slots[size_t(t.target)];
            // With setup the mix starts from the setup colour and discards what earlier animations
            // wrote; otherwise it is layered on the current colour.
            const Colour base = setup ? s.data->colour : s.colour;
            s.colour = Colour{base.r + (v[0] - base.r) * alpha, base.g + (v[1] - base.g) * alpha,
                              base.b + (v[2] - base.b) * alpha, base.a + (v[3] - base.a) * alpha};
            continue;
        }
        if (size_t(t.target) >= sk->bones.size())
            continue;
        Bone& b = *sk->bones[size_t(t.target)];
        const BoneData& d = *b.data;
        switch (t.kind) {
        case kTimeline_Rotate: {
            // Rotation keys are relative to the setup rotation. From a current 170 towards -170 at
            // alpha 0.5, the turn of -340 wraps to 20 and the result is 180. Even at alpha 1 the
            // result can differ from the target by whole turns.
            const float target = d.rotation + v[0];
            const float from = setup ? d.rotation : b.rotation;
            b.rotation = from + WrapAngle(target - from) * alpha;
            break;
        }
        case kTimeline_Translate: {
            const float fx = setup ? d.x : b.x, fy = setup ? d.y : b.y;
            // The key is an offset from the setup position: with setup x 10, key 6, current x 12
            // and alpha 0.5, x moves halfway from 12 to 16 and becomes 14.
            b.x = fx + (d.x + v[0] - fx) * alpha;
            b.y = fy + (d.y + v[1] - fy) * alpha;
            break;
        }
        case kTimeline_Scale: {
            const float fx = setup ? d.scaleX : b.scaleX, fy = setup ? d.scaleY : b.scaleY;
            // Scale keys multiply the setup scale, so a key of 1 means unchanged: setup 2, key 1.5
            // and alpha 0.5 from a current 2 give 2.5.
            b.scaleX = fx + (d.scaleX * v[0] - fx) * alpha;
            b.scaleY = fy + (d.scaleY * v[1] - fy) * alpha;
            break;
        }
        case kTimeline_Shear: {
            const float fx = setup ? d.shearX : b.shearX, fy = setup ? d.shearY : b.shearY;
            // Shear keys are added to the setup shear in degrees and mixed directly, without the
            // short-way wrapping that rotation gets.
            b.shearX = fx + (d.shearX + v[0] - fx) * alpha;
            b.shearY = fy + (d.shearY + v[1] - fy) * alpha;
            break;
        }
        default:
            break;
        }
    }
}

} // namespace skel
