/*
 * Exposes animation curves, their channels and their points to scripts as properties, turns each
 * channel into a list of samples, and answers lookups by interpolating between those samples.
 * Edits don't rebuild samples directly in most cases: setters mark objects changed or empty the
 * list, and the next evaluation compares change stamps with the global generation and rebuilds if
 * needed. Loaders at the end read curves from game data into the same objects and enter them in
 * the shared curve table. The objects are garbage collected, so parents report their children
 * through Mark and a write barrier follows each child the loaders store.
 */
#include "sequences/AnimCurve.h"

#include <algorithm>
#include <cmath>

#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/ScriptArray.h"
#include "sequences/SequenceProperties.h"

// The clock for samples: EnsureSamples stamps a channel with it after a rebuild, and
// AnimCurveChannel_SamplesStale scans the points at most once per value.
int64_t g_SequenceGeneration = 1;
AnimCurveTable g_AnimCurves;

// Null text gives null, and so does a failed allocation. Otherwise the copy includes the
// terminator and belongs to the caller, who releases it with MemoryManager::Free.
char* Sequence_CopyText(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

void SequenceObjectBase::Free(bool keepSmallMaps) {
    ClearWeakRefs();
    FreeProperties(keepSmallMaps, nullptr);
    Delete(1);
}

// Unlike Free, this doesn't call ClearWeakRefs, so cleanup placed only there would be skipped on
// this path.
void SequenceObjectBase::FreeWithContext(bool keepSmallMaps, GCFreeContext* context) {
    FreeProperties(keepSmallMaps, context);
    Delete(1);
}

using namespace SequenceProperty;

namespace {

constexpr const char* kEntryError = "Trying to access entry %d in an array with %d elements";
// Each constructor passes the address of its class's pointer to InitClass, so all objects of one
// class share it.
ScriptObject* s_curvePrototype = nullptr;
ScriptObject* s_channelPrototype = nullptr;
ScriptObject* s_pointPrototype = nullptr;
// Shared by all spline builds and refilled by each, so two builds must not overlap.
std::vector<float> s_catmullScratch;  // control points of the spline being built (x, y pairs)

// The most samples a spline channel is built with: a malformed iteration count must not take the memory of the
// machine (game data uses a few dozen per section).
constexpr int64_t kMaxSplineSamples = int64_t(1) << 22;
// Caps the iterations so that sections times perIteration times iterations stays within the limit.
// With 5 points and perIteration 2 there are 4 sections, so the cap is 4194304 / 8 = 524288. If
// the cap itself comes to 0, one iteration is used.
int32_t SectionIterations(const AnimationCurveChannel* c, int64_t perIteration) {
    const int64_t sections = int64_t(c->points.size()) - 1;
    // Also keeps the division below from a zero divisor when there are fewer than two points. Zero
    // or negative iterations pass through unchanged, and the builders then skip their sections.
    if (c->iterations <= 0 || sections <= 0) return c->iterations;
    const int64_t cap = kMaxSplineSamples / (sections * perIteration);
    return int32_t(c->iterations > cap ? (cap > 0 ? cap : 1) : c->iterations);
}

// The cast is static, so the kind tag is the only check. A null or an object of another kind gives
// null, on which the property functions below do nothing.
template <class T, uint32_t Kind> T* As(ScriptObject* o) {
    return o && o->objectKind == Kind ? static_cast<T*>(o) : nullptr;
}
AnimationCurve* Curve(ScriptObject* o) { return As<AnimationCurve, kObjectKind_AnimationCurve>(o); }
AnimationCurveChannel* Channel(ScriptObject* o) { return As<AnimationCurveChannel, kObjectKind_AnimationCurveChannel>(o); }
CurvePoint* Point(ScriptObject* o) { return As<CurvePoint, kObjectKind_CurvePoint>(o); }

// The value's text form (a number is written as its text), copied.
void SetName(char** name, RValue* value) {
    // The copy is made before the old name is freed, so the new value may refer to the old text.
    char* copy = Sequence_CopyText(Arg_GetString(value, 0));
    MemoryManager::Free(*name);
    *name = copy;
}

// Carries point edits upwards: a channel with a point newer than itself is rebuilt, which raises
// its stamp to the newest point's, and the curve then takes the newest channel stamp. With curve
// and channel at 5 and a point at 8, both end at 8.
void RefreshCurve(AnimationCurve* c) {
    const int64_t since = c->changeStamp;
    for (AnimationCurveChannel* ch : c->channels)
        if (ch) {
            for (CurvePoint* p : ch->points)
                if (p && p->changeStamp > ch->changeStamp) {
                    AnimCurveChannel_BuildSamples(ch);
                    break;
                }
            if (ch->changeStamp > since) c->changeStamp = std::max(c->changeStamp, ch->changeStamp);
        }
}

void CurveGetName(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    AnimationCurve* c = Curve(self);
    if (c && NoIndex(IndexOf(argc, args, 0))) RValue_SetString(result, c->name ? c->name : "");
}
// Setters find the new value in args[0] and look for an index at position 1, where getters look at
// position 0. If NoIndex refuses, nothing is changed.
void CurveSetName(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    AnimationCurve* c = Curve(self);
    if (!c || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    SetName(&c->name, args[0]);
    RefreshCurve(c);
    c->MarkChanged();
}
void CurveGetChannels(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    if (AnimationCurve* c = Curve(self)) GetList(c->channels, result, IndexOf(argc, args, 0), kEntryError);
}
void CurveSetChannels(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    AnimationCurve* c = Curve(self);
    if (!c) return;
    if (SetList(c, &c->channels, args, argc, kObjectKind_AnimationCurveChannel,
                "Can't currently set an individual element of the channels property",
                "Entry %d in array passed to channels property is not an animation curve channel")) {
        RefreshCurve(c);
        c->MarkChanged();
    }
}

void ChannelGetName(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    AnimationCurveChannel* c = Channel(self);
    if (c && NoIndex(IndexOf(argc, args, 0))) RValue_SetString(result, c->name ? c->name : "");
}
void ChannelSetName(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    AnimationCurveChannel* c = Channel(self);
    if (!c || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    SetName(&c->name, args[0]);
    // Staleness is judged by comparing point stamps with the channel's own, so this must come
    // before MarkChanged, or earlier point edits could be hidden by the newer channel stamp.
    if (AnimCurveChannel_SamplesStale(c)) AnimCurveChannel_BuildSamples(c);
    c->MarkChanged();
}
template <int32_t AnimationCurveChannel::*Field>
void ChannelGetInt(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    AnimationCurveChannel* c = Channel(self);
    if (c && NoIndex(IndexOf(argc, args, 0))) RValue_SetReal(result, c->*Field);
}
// One function per integer field, chosen at compile time by the member pointer.
template <int32_t AnimationCurveChannel::*Field>
void ChannelSetInt(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    AnimationCurveChannel* c = Channel(self);
    if (!c || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    c->*Field = RValue_ToInt32(args[0]);
    // Neither type nor iterations touches the points' stamps, so emptying the list is what forces
    // a rebuild: an empty list counts as stale.
    c->samples.clear();
    c->MarkChanged();
}
void ChannelGetPoints(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    if (AnimationCurveChannel* c = Channel(self)) GetList(c->points, result, IndexOf(argc, args, 0), kEntryError);
}
void ChannelSetPoints(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    AnimationCurveChannel* c = Channel(self);
    if (!c) return;
    if (SetList(c, &c->points, args, argc, kObjectKind_CurvePoint,
                "Can't currently set an individual element of the points property",
                "Entry %d in array passed to points property is not a point")) {
        // The new points may carry older stamps than the channel, which comparison alone would
        // miss, so the samples are dropped.
        c->samples.clear();
        c->MarkChanged();
    }
}

template <float CurvePoint::*Field>
void PointGet(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    CurvePoint* p = Point(self);
    if (p && NoIndex(IndexOf(argc, args, 0))) RValue_SetReal(result, p->*Field);
}
// A point has no link to its channel. Marking the point is enough, since channels discover the
// edit by comparing stamps.
template <float CurvePoint::*Field>
void PointSet(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    CurvePoint* p = Point(self);
    if (!p || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    p->*Field = float(RValue_ToReal(args[0]));
    p->MarkChanged();
}

// The constructors pass the lengths of these three tables to InitClass as plain numbers (2, 4 and
// 2), so adding an entry means changing the count there too.
const ScriptObject::ClassProperty kCurveProperties[] = {
    {"name", CurveGetName, CurveSetName},
    {"channels", CurveGetChannels, CurveSetChannels},
};
const ScriptObject::ClassProperty kChannelProperties[] = {
    {"name", ChannelGetName, ChannelSetName},
    {"type", ChannelGetInt<&AnimationCurveChannel::type>, ChannelSetInt<&AnimationCurveChannel::type>},
    {"iterations", ChannelGetInt<&AnimationCurveChannel::iterations>,
     ChannelSetInt<&AnimationCurveChannel::iterations>},
    {"points", ChannelGetPoints, ChannelSetPoints},
};
// The in and out offsets of a point are not offered to scripts here; in this code they are set
// only by ReadChannel.
const ScriptObject::ClassProperty kPointProperties[] = {
    {"posx", PointGet<&CurvePoint::posx>, PointSet<&CurvePoint::posx>},
    {"value", PointGet<&CurvePoint::value>, PointSet<&CurvePoint::value>},
};

// ---- samples ----

void BuildBezier(AnimationCurveChannel* c) {
    // With fewer than two points the list stays empty, and AnimCurveChannel_Evaluate then returns
    // 0.
    const size_t n = c->points.size();
    if (n < 2) {
        g_DebugConsole.Output("Cannot evaluate bezier animation curve, a minimum of 2 points is required");
        return;
    }
    const int32_t iterations = SectionIterations(c, 2);
    if (iterations > 0) {
        // Each section yields twice the iteration count, leaving out its end point because the
        // next section starts there. With 3 points and 4 iterations that is 2 * 8 samples plus the
        // final point, 17 in all.
        const int32_t steps = 2 * iterations;
        const float dt = 1.0f / float(steps);
        for (size_t j = 0; j + 1 < n; ++j) {
            const CurvePoint* a = c->points[j];
            const CurvePoint* b = c->points[j + 1];
            // The offsets are relative to their own point. The factor 3 of the cubic Bernstein
            // terms is folded in here, so the formulas below don't show it.
            const float c1x = 3.0f * (a->posx + a->outX), c1y = 3.0f * (a->value + a->outY);
            const float c2x = 3.0f * (b->posx + b->inX), c2y = 3.0f * (b->value + b->inY);
            for (int32_t k = 0; k < steps; ++k) {
                const float t = float(k) * dt, u = 1.0f - t;
                const float x = ((c1x * u * u * t + u * u * u * a->posx) + c2x * u * t * t) + t * t * t * b->posx;
                const float y = ((c1y * u * u * t + u * u * u * a->value) + c2y * u * t * t) + t * t * t * b->value;
                c->samples.push_back({x, y});
            }
        }
    }
    // Closes the last section. With zero iterations this is the only sample, so the channel is
    // constant at its last value.
    c->samples.push_back({c->points[n - 1]->posx, c->points[n - 1]->value});
}

// Linear interpolation over the knots ta to tb, which must differ. For ta = 0, tb = 2, t = 0.5, a
// = 4 and b = 8 the result is 0.75 * 4 + 0.25 * 8 = 5.
float Blend(double ta, double tb, double t, float a, float b) {
    // (tb - t)/(tb - ta) * a + (t - ta)/(tb - ta) * b in double, rounded to single precision.
    return float((tb - t) / (tb - ta) * double(a) + (t - ta) / (tb - ta) * double(b));
}

void BuildCatmullRom(AnimationCurveChannel* c) {
    const size_t n = c->points.size();
    if (n < 2) {
        g_DebugConsole.Output("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required");
        return;
    }
    float lo = c->points[0]->value, hi = lo;
    for (const CurvePoint* p : c->points) {
        lo = std::min(lo, p->value);
        hi = std::max(hi, p->value);
    }
    const float range = hi - lo;
    // Values are shifted by lo and scaled down so that a large value range doesn't swamp posx in
    // the distances. Values from 10 to 30 give scale 20, so 20 becomes 0.5. A range of 1 or less
    // is not stretched, which also avoids dividing by zero on a flat curve.
    const float scale = range > 1.0f ? range : 1.0f;
    const float inv = 1.0f / scale;
    std::vector<float>& q = s_catmullScratch;
    q.assign((n + 2) * 2, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        q[(i + 1) * 2] = c->points[i]->posx;
        q[(i + 1) * 2 + 1] = (c->points[i]->value - lo) * inv;
    }
    // The first and last points are doubled, so the end sections also have the four control points
    // they need. Real point i therefore sits at index i + 1.
    q[0] = q[2];
    q[1] = q[3];
    q[(n + 1) * 2] = q[n * 2];
    q[(n + 1) * 2 + 1] = q[n * 2 + 1];
    auto dist = [&](size_t a, size_t b) {
        const float dx = q[b * 2] - q[a * 2], dy = q[b * 2 + 1] - q[a * 2 + 1];
        double d2 = double(dx * dx + dy * dy);
        // Coinciding points, which the doubled ends always are, would give equal knots and a
        // division by zero in Blend. The substitute yields a knot step of 0.1.
        if (d2 == 0.0) d2 = 0.0001;
        // The square root of the distance, which is the knot spacing of a centripetal Catmull-Rom
        // spline.
        return std::pow(std::sqrt(d2), 0.5);
    };
    const int32_t iterations = SectionIterations(c, 1);
    if (iterations > 0)
        for (size_t j = 0; j + 2 <= n; ++j) {
            const size_t i0 = j, i1 = j + 1, i2 = j + 2, i3 = j + 3;
            const double t0 = 0, t1 = t0 + dist(i0, i1), t2 = t1 + dist(i1, i2), t3 = t2 + dist(i2, i3);
            float prevX = q[i1 * 2];
            for (int32_t k = 0; k < iterations; ++k) {
                // Only the span between the two middle control points is drawn, from t1 up to but
                // not including t2, because the next section begins there.
                const double t = t1 + double(k) * (t2 - t1) / double(iterations);
                float r[2];
                for (int d = 0; d < 2; ++d) {
                    const float a1 = Blend(t0, t1, t, q[i0 * 2 + d], q[i1 * 2 + d]);
                    const float a2 = Blend(t1, t2, t, q[i1 * 2 + d], q[i2 * 2 + d]);
                    const float a3 = Blend(t2, t3, t, q[i2 * 2 + d], q[i3 * 2 + d]);
                    const float b1 = Blend(t0, t2, t, a1, a2);
                    const float b2 = Blend(t1, t3, t, a2, a3);
                    r[d] = Blend(t1, t2, t, b1, b2);
                }
                // The spline can bend backwards in x. Holding x between the previous sample and
                // the section's end keeps the samples in order, which the binary search in
                // AnimCurveChannel_Evaluate relies on.
                float x = std::max(r[0], prevX);
                x = std::min(x, q[i2 * 2]);
                prevX = x;
                c->samples.push_back({x, r[1] * scale + lo});
            }
        }
    c->samples.push_back({c->points[n - 1]->posx, c->points[n - 1]->value});
}

}  // namespace

CurvePoint::CurvePoint() {
    objectKind = kObjectKind_CurvePoint;
    ScriptObject_Register(this);
    InitClass(&s_pointPrototype, "CurvePoint", "CurvePointPrototype", kPointProperties, 2);
}

AnimationCurveChannel::AnimationCurveChannel() {
    objectKind = kObjectKind_AnimationCurveChannel;
    ScriptObject_Register(this);
    InitClass(&s_channelPrototype, "AnimationCurveChannel", "AnimationCurveChannelPrototype", kChannelProperties, 4);
}
AnimationCurveChannel::~AnimationCurveChannel() { MemoryManager::Free(name); }
// When the base returns false the children are not queued. Otherwise each is handed to the
// collector as gray rather than walked here.
bool AnimationCurveChannel::Mark(bool forced) {
    if (!ScriptObject::Mark(forced)) return false;
    for (CurvePoint* p : points)
        if (p) GC_MarkGray(p, false);
    return true;
}

AnimationCurve::AnimationCurve() {
    objectKind = kObjectKind_AnimationCurve;
    ScriptObject_Register(this);
    InitClass(&s_curvePrototype, "AnimationCurve", "AnimationCurvePrototype", kCurveProperties, 2);
}
// Leaving the table is repeated here for deletions that skip ClearWeakRefs. Only the name is
// freed; the channels are left to the collector.
AnimationCurve::~AnimationCurve() {
    LeaveTable();
    MemoryManager::Free(name);
}
bool AnimationCurve::Mark(bool forced) {
    if (!ScriptObject::Mark(forced)) return false;
    for (AnimationCurveChannel* c : channels)
        if (c) GC_MarkGray(c, false);
    return true;
}
void AnimationCurve::ClearWeakRefs() {
    LeaveTable();
    ScriptObject::ClearWeakRefs();
}
void AnimationCurve::LeaveTable() { g_AnimCurves.Leave(this); }

AnimationCurve* AnimCurve_Create() {
    auto* c = new AnimationCurve;
    g_AnimCurves.Enter(c);
    return c;
}

AnimationCurve* AnimCurve_CreateHeld() {
    auto* c = new AnimationCurve;
    g_AnimCurves.Enter(c, false);
    return c;
}

AnimationCurve* AnimCurve_Get(int32_t index) { return g_AnimCurves.Get(index); }

// Drops the roots and table slots without deleting the curves themselves.
void AnimCurve_FreeAll() {
    for (AnimationCurve*& c : g_AnimCurves.slots)
        if (c) {
            GCRoots_Remove(c);
            c->index = -1;
            c = nullptr;
        }
    g_AnimCurves.slots.clear();
    g_AnimCurves.live = 0;
}

void AnimCurveChannel_BuildSamples(AnimationCurveChannel* c) {
    c->samples.clear();
    if (c->type == 1)
        BuildCatmullRom(c);
    else if (c->type == 2)
        BuildBezier(c);
    else
        for (const CurvePoint* p : c->points)
            if (p) c->samples.push_back({p->posx, p->value});
    // Lifts the channel to its newest point, so that the strict comparison in RefreshCurve no
    // longer finds that point newer.
    for (const CurvePoint* p : c->points)
        if (p) c->changeStamp = std::max(c->changeStamp, p->changeStamp);
}

bool AnimCurveChannel_SamplesStale(AnimationCurveChannel* c) {
    if (c->samples.empty()) return true;
    // Limits the scan below to one per generation. A point edited after the scan is noticed once
    // the generation moves on.
    if (c->refreshStamp >= g_SequenceGeneration) return false;
    c->refreshStamp = g_SequenceGeneration;
    // A point marked in the generation the samples were built in is newer than they are.
    for (const CurvePoint* p : c->points)
        if (p && p->changeStamp >= c->changeStamp) return true;
    return false;
}

namespace {
void EnsureSamples(AnimationCurveChannel* c) {
    if (AnimCurveChannel_SamplesStale(c)) {
        AnimCurveChannel_BuildSamples(c);
        // Goes past the newest point's stamp set by the build to the present generation, so older
        // points no longer count as newer than the samples.
        c->changeStamp = g_SequenceGeneration;
    }
}
}  // namespace

float AnimCurveChannel_Evaluate(AnimationCurveChannel* c, float x) {
    EnsureSamples(c);
    const std::vector<CurveSample>& s = c->samples;
    if (s.empty()) return 0.0f;
    if (s.size() == 1) return s[0].y;
    x = x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
    size_t lo = 0, hi = s.size() - 1, mid = hi / 2;
    while (mid != lo) {
        if (s[mid].x > x)
            hi = mid;
        else
            lo = mid;
        mid = (lo + hi) / 2;
    }
    // The loop ends with hi equal to lo + 1, so mid + 1 is a valid index. Two samples skip the
    // loop altogether.
    const CurveSample& a = s[mid];
    const CurveSample& b = s[mid + 1];
    // Samples sharing one x form a step, and dividing by their difference would be a division by
    // zero.
    if (a.x == b.x) return a.y;
    return (x - a.x) / (b.x - a.x) * (b.y - a.y) + a.y;
}

void AnimCurveChannel_AppendScaledSamples(AnimationCurveChannel* c, std::vector<CurveSample>* out, float xOffset,
                                          float xScale, float yScale) {
    EnsureSamples(c);
    for (const CurveSample& s : c->samples) out->push_back({xScale * s.x + xOffset, yScale * s.y});
}

namespace {

// One channel record with its points.
AnimationCurveChannel* ReadChannel(SequenceReader& r) {
    const char* name = r.Text();
    const int32_t type = r.I32();
    const int32_t iterations = r.I32();
    // 24 bytes matches the six 32-bit floats read for each point below.
    const int32_t count = r.Count(24);
    if (r.failed) return nullptr;
    auto* ch = new AnimationCurveChannel;
    ch->name = Sequence_CopyText(name);
    ch->type = type;  // a type other than 1 and 2 is built as straight lines
    ch->iterations = iterations;
    ch->points.reserve(size_t(count));
    for (int32_t i = 0; i < count && !r.failed; ++i) {
        auto* p = new CurvePoint;
        p->posx = r.F32();
        p->value = r.F32();
        p->inX = r.F32();
        p->inY = r.F32();
        p->outX = r.F32();
        p->outY = r.F32();
        p->MarkChanged();
        ch->points.push_back(p);
        // Tells the collector about the new reference once it has been stored.
        GC_WriteBarrier(ch, p);
    }
    ch->MarkChanged();
    return ch;
}

// A failure partway leaves the channels read so far in the curve and returns false.
bool ReadChannels(SequenceReader& r, AnimationCurve* c) {
    const int32_t k = r.Count(16);
    c->channels.reserve(size_t(k));
    for (int32_t i = 0; i < k && !r.failed; ++i) {
        AnimationCurveChannel* ch = ReadChannel(r);
        if (!ch) break;
        c->channels.push_back(ch);
        GC_WriteBarrier(c, ch);
    }
    c->MarkChanged();
    return !r.failed;
}

}  // namespace

AnimationCurve* AnimCurve_ReadEmbedded(SequenceReader& r, bool inTable) {
    AnimationCurve* c = inTable ? AnimCurve_Create() : new AnimationCurve;
    // Read only to step over the field. Unlike the chunk loader, this form reads no curve name.
    r.U32();
    ReadChannels(r, c);
    return r.failed ? nullptr : c;
}

bool AnimCurve_LoadChunk(const ChunkView& chunk) {
    if (chunk.size < 8) {
        GameData_Fail("ACRV: chunk of %u bytes holds no curve list", chunk.size);
        return false;
    }
    const uint32_t n = GameData_U32(chunk.data + 4);
    // The size check above keeps the subtraction from wrapping, and the 64-bit product does the
    // same for the count: 0x40000000 * 4 would be 0 in 32 bits and pass.
    if (uint64_t(n) * 4 > chunk.size - 8) {
        GameData_Fail("ACRV: count %u larger than the chunk", n);
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // Created before the offset is examined, so an entry with offset zero still enters the
        // table, as an empty curve.
        AnimationCurve* c = AnimCurve_Create();
        const uint32_t off = GameData_U32(chunk.data + 8 + 4 * i);
        if (off == 0) continue;
        SequenceReader r;
        r.what = "ACRV";
        r.pos = off;
        c->name = Sequence_CopyText(r.Text());
        r.U32();
        if (!ReadChannels(r, c)) return false;
        c->createdInIDE = 1;
    }
    return true;
}
