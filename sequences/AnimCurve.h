#pragma once
// Animation curves: a curve holds named channels, a channel holds control points and turns them into a polyline of
// samples (straight lines, a centripetal Catmull-Rom spline or cubic Bezier sections) that evaluation searches.
// Curves of the game data (the ACRV chunk and track resources of SEQN) and of scripts live in the curve table, whose
// slot is the script-visible id; curves embedded in keyframes are in no table.
//
//   AnimationCurve* c = AnimCurve_Create();          // first empty slot, a collector root
//   float v = AnimCurveChannel_Evaluate(ch, 0.25f);  // samples rebuilt when stale
#include "sequences/SlotTable.h"
#include <cstdint>
#include <vector>

#include "script/ScriptObject.h"
#include "sequences/SequenceReader.h"

constexpr uint32_t kObjectKind_AnimationCurve = 11;
constexpr uint32_t kObjectKind_AnimationCurveChannel = 12;
constexpr uint32_t kObjectKind_CurvePoint = 13;

// The change generation: objects take it as their change stamp when changed, and it then advances.
extern int64_t g_SequenceGeneration;

// The base of sequence and curve objects: change and refresh stamps.
struct SequenceObjectBase : public ScriptObject {
    int64_t changeStamp = 0;
    int64_t refreshStamp = 0;
    void MarkChanged() { changeStamp = g_SequenceGeneration++; }
    void Free(bool keepSmallMaps) override;
    void FreeWithContext(bool keepSmallMaps, GCFreeContext* context) override;
};

struct CurvePoint : public SequenceObjectBase {
    CurvePoint();
    float posx = 0, value = 0;
    float inX = 0, inY = 0, outX = 0, outY = 0;  // Bezier handles, offsets from the point
};

struct CurveSample {
    float x, y;
};

struct AnimationCurveChannel : public SequenceObjectBase {
    AnimationCurveChannel();
    ~AnimationCurveChannel() override;
    bool Mark(bool forced) override;
    char* name = nullptr;  // owned
    int32_t type = 0;      // 0 linear, 1 Catmull-Rom, 2 Bezier
    int32_t iterations = 16;
    std::vector<CurvePoint*> points;
    std::vector<CurveSample> samples;  // empty: not built
};

struct AnimationCurve : public SequenceObjectBase {
    AnimationCurve();
    ~AnimationCurve() override;
    bool Mark(bool forced) override;
    void ClearWeakRefs() override;
    int32_t index = -1;    // slot in the curve table, -1 for a curve in no table
    char* name = nullptr;  // owned
    std::vector<AnimationCurveChannel*> channels;
    uint8_t createdInIDE = 0;
    void LeaveTable();
};

// The curve table.
using AnimCurveTable = SlotTable<AnimationCurve>;
extern AnimCurveTable g_AnimCurves;

// A new empty curve in the first empty slot (the table doubles when full), a collector root.
AnimationCurve* AnimCurve_Create();
// The same, but not a root: the curve keeps its slot while something holds it (a curve read back from a saved
// state, which replaces the one its holder had).
AnimationCurve* AnimCurve_CreateHeld();
// The curve in slot i, or null.
AnimationCurve* AnimCurve_Get(int32_t index);
// Empties the table and lets the collector have the curves (game end).
void AnimCurve_FreeAll();

// Rebuilds the channel's samples from its points.
void AnimCurveChannel_BuildSamples(AnimationCurveChannel* channel);
// True when the samples are missing or some point changed since they were built.
bool AnimCurveChannel_SamplesStale(AnimationCurveChannel* channel);
// The channel's value at x (clamped to 0..1): 0 without samples, the only sample's y with one.
float AnimCurveChannel_Evaluate(AnimationCurveChannel* channel, float x);
// Appends the channel's samples as (xScale * x + xOffset, yScale * y).
void AnimCurveChannel_AppendScaledSamples(AnimationCurveChannel* channel, std::vector<CurveSample>* out, float xOffset,
                                          float xScale, float yScale);

// The ACRV reader (registered for the tag at start-up).
bool AnimCurve_LoadChunk(const ChunkView& chunk);
// Reads a curve body (a word not read, the channel count, the channels) at the reader's position; inTable makes the
// curve through AnimCurve_Create. Null (reported) when the data runs out.
AnimationCurve* AnimCurve_ReadEmbedded(SequenceReader& r, bool inTable);
