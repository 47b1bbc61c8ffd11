#include "instances/CTimeLine.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "datafile/GameData.h"
#include "instances/CEvent.h"
#include "instances/CInstance.h"
#include "instances/Event.h"
#include "instances/InstanceHooks.h"
#include "script/Error.h"

TimeLineArray g_TimeLines;
PtrArray g_TimeLineNames;

namespace {

// The image the loaded names point into: names inside it are never freed, whether or not it is still loaded.
const uint8_t* s_namesBase = nullptr;
const uint8_t* s_namesEnd = nullptr;

bool InLoadedNames(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return s_namesBase != nullptr && b >= s_namesBase && b < s_namesEnd;
}

bool IsCodedScript(uint64_t action) { return (action & 1) != 0; }

// How many timelines the game data gave: slots below stay where the data put them.
int32_t s_loadedCount = 0;

// The timeline whose moments the timeline pass is running, and whether it was destroyed while they ran.
const CTimeLine* s_runningTimeline = nullptr;
bool s_runningTimelineDestroyed = false;

}  // namespace

// ---- arrays ----

TimeLineEventArray::~TimeLineEventArray() { Clear(); }

bool TimeLineEventArray::ReleaseElement(uint64_t i) {
    if (i >= count || items == nullptr) return false;
    const uint64_t action = reinterpret_cast<uint64_t>(items[i]);
    if (action != 0 && !IsCodedScript(action)) delete reinterpret_cast<CEvent*>(action);
    items[i] = nullptr;
    return true;
}

TimeLineArray::~TimeLineArray() { Clear(); }

bool TimeLineArray::ReleaseElement(uint64_t i) {
    if (i >= count || items == nullptr) return false;
    if (items[i] != nullptr && items[i] == s_runningTimeline) s_runningTimelineDestroyed = true;
    delete static_cast<CTimeLine*>(items[i]);
    items[i] = nullptr;
    return true;
}

// ---- CTimeLine ----

namespace {
uint64_t s_nextTimeLineSerial = 1;
}  // namespace

CTimeLine::CTimeLine() : self(this), serial(s_nextTimeLineSerial++) {}

CTimeLine::~CTimeLine() {
    Clear();
    actions.SetLength(0);
    times.Free();
}

void CTimeLine::Clear() {
    for (uint64_t i = actions.count; i-- > 0;)
        if (IsCodedScript(actions.At(i))) actions.Set(i, 0);
    actions.SetLength(0);
    times.SetLength(0);
}

bool CTimeLine::InsertMomentTime(IntArray* timesArray, int32_t position, int32_t time) {
    const int32_t n = timesArray->count;
    if (position < 0 || position > n || n == INT32_MAX || !timesArray->SetLength(n + 1)) return false;
    std::memmove(timesArray->items + position + 1, timesArray->items + position,
                 static_cast<size_t>(n - position) * sizeof(uint32_t));
    timesArray->items[position] = static_cast<uint32_t>(time);
    return true;
}

// ---- the table ----

CTimeLine* TimeLine_Find(int32_t index) {
    if (index < 0) return nullptr;
    return g_TimeLines.At(static_cast<uint64_t>(index));
}

const char* TimeLine_GetName(int32_t index) {
    if (index < 0 || index >= g_TimeLineNames.count) return nullptr;
    return static_cast<const char*>(g_TimeLineNames.items[index]);
}

void TimeLine_FreeName(PtrArray* names, int32_t index) {
    if (names == nullptr || index < 0 || index >= names->count) return;
    void* name = names->items[index];
    if (name != nullptr && !InLoadedNames(name) && MemoryManager::BlockSize(name) != 0) MemoryManager::Free(name);
    names->items[index] = nullptr;
}

void TimeLine_FreeAll() {
    for (int32_t i = 0; i < g_TimeLineNames.count; ++i) TimeLine_FreeName(&g_TimeLineNames, i);
    g_TimeLineNames.SetLength(0);
    g_TimeLines.SetLength(0);
    s_namesBase = s_namesEnd = nullptr;
    s_loadedCount = 0;
}

int32_t TimeLine_NewIndex() {
    int32_t index = static_cast<int32_t>(g_TimeLines.count);
    while (index > s_loadedCount && g_TimeLines.At(static_cast<uint64_t>(index) - 1) == nullptr) --index;
    return index;
}

void TimeLine_RegisterChunk() {
    GameData_RegisterChunk("TMLN", TimeLine_Load);
    g_ErrorHooks.timelineName = TimeLine_GetName;
}

bool TimeLine_Load(const ChunkView& chunk) {
    TimeLine_FreeAll();
    uint32_t count = 0;
    if (!GameData_ChunkCount(chunk, 4, &count)) return false;
    if (count > 0x7FFFFFFFu) {
        GameData_Fail("TMLN: timeline count %u is too large", count);
        return false;
    }
    if (!g_TimeLines.SetLength(count) || !g_TimeLineNames.SetLength(static_cast<int32_t>(count))) {
        GameData_Fail("TMLN: no memory for %u timelines", count);
        return false;
    }
    s_namesBase = g_GameFile.base;
    s_namesEnd = g_GameFile.end;
    s_loadedCount = static_cast<int32_t>(count);

    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = GameData_U32(chunk.data + 4 + 4ull * i);
        if (entry == 0) continue;
        if (!GameData_InFile(entry, 8)) {
            GameData_Fail("TMLN: timeline %u at offset %u lies outside the file", i, entry);
            return false;
        }
        const char* name = nullptr;
        if (!GameData_Name(GameData_U32(g_GameFile.base + entry), &name, "TMLN name")) return false;
        const uint32_t moments = GameData_U32(g_GameFile.base + entry + 4);
        if (moments > 0x7FFFFFFFu || !GameData_InFile(entry + 8ull, 8ull * moments)) {
            GameData_Fail("TMLN: the %u moments of timeline %u lie outside the file", moments, i);
            return false;
        }

        CTimeLine* t = new CTimeLine();
        g_TimeLines.items[i] = t;
        g_TimeLineNames.items[i] = const_cast<char*>(name);
        if (!t->actions.SetLength(moments) || !t->times.SetLength(static_cast<int32_t>(moments))) {
            GameData_Fail("TMLN: no memory for the %u moments of timeline %u", moments, i);
            return false;
        }
        for (uint32_t j = 0; j < moments; ++j) {
            const uint8_t* m = g_GameFile.base + entry + 8 + 8ull * j;
            t->times.items[j] = GameData_U32(m);
            CEvent* event = new CEvent();
            t->actions.Set(j, reinterpret_cast<uint64_t>(event));
            if (!Event_CreateCodeRef(&event->code, GameData_U32(m + 4))) return false;
        }
    }
    return true;
}

// ---- the timeline pass ----

namespace {

// The first moment whose time is at least p (the count when none).
int32_t FirstAtOrAfter(const CTimeLine* t, float p) {
    const int32_t n = t->MomentCount();
    for (int32_t i = 0; i < n; ++i)
        if (static_cast<float>(t->MomentTime(i)) >= p) return i;
    return n;
}

// The last moment whose time is at most p (-1 when none).
int32_t LastAtOrBefore(const CTimeLine* t, float p) {
    for (int32_t i = t->MomentCount() - 1; i >= 0; --i)
        if (static_cast<float>(t->MomentTime(i)) <= p) return i;
    return -1;
}

// The last moment's time of the instance's timeline after its moments ran (they may have changed it).
bool LastMomentTime(const PathTimelineRecord* record, float* out) {
    const CTimeLine* t = TimeLine_Find(record->timelineIndex);
    if (t == nullptr || t->MomentCount() == 0) return false;
    *out = static_cast<float>(t->MomentTime(t->MomentCount() - 1));
    return true;
}

// Runs the moments of t from the first on while their times lie short of the end (below it, or above it when
// down is set: then in descending order). A moment
// may clear, add or remove moments, or delete timelines: the next moment is looked up again after each by the
// time of the last one run, so none is skipped or run twice, and the walk stops once t is no longer the timeline
// at its index (deleted, or moved by the deletion of an earlier one).
void RunWindow(CInstance* inst, int32_t index, const CTimeLine* t, int32_t first, float end, bool down) {
    s_runningTimeline = t;
    s_runningTimelineDestroyed = false;
    for (int32_t i = first; i >= 0 && i < t->MomentCount();) {
        const int32_t time = t->MomentTime(i);
        if (down ? !(static_cast<float>(time) > end) : !(static_cast<float>(time) < end)) break;
        TimeLine_RunMoment(inst, inst, index, i);
        if (s_runningTimelineDestroyed || TimeLine_Find(index) != t) break;
        if (down) {
            i = t->MomentCount() - 1;
            while (i >= 0 && t->MomentTime(i) >= time) --i;
        } else {
            i = 0;
            while (i < t->MomentCount() && t->MomentTime(i) <= time) ++i;
        }
    }
    s_runningTimeline = nullptr;
}

void StepInstance(CInstance* inst, PathTimelineRecord* record, const CTimeLine* t) {
    const int32_t index = record->timelineIndex;
    const float p = record->timelinePosition;
    const float s = record->timelineSpeed;
    if (s == 0) {
        // The moments from the previous position up to the one a script set.
        const float previous = record->timelinePositionPrevious;
        RunWindow(inst, index, t, FirstAtOrAfter(t, previous), p, false);
        if (record->timelinePosition == p) record->timelinePosition = p;
        record->timelinePositionPrevious = p;
        return;
    }
    if (s > 0) {
        // Moments in [p, p + s).
        RunWindow(inst, index, t, FirstAtOrAfter(t, p), p + s, false);
        if (record->timelinePosition == p) record->timelinePosition = p + s;
        record->timelinePositionPrevious = p;
        float last = 0;
        if ((inst->instanceFlags & kInstanceFlag_TimelineLoops) && LastMomentTime(record, &last) &&
            record->timelinePosition > last)
            record->timelinePosition = 0;
        return;
    }
    // Moments in (p + s, p], the mirror of the forward window: a moment at p + s runs in the next step. (A NaN
    // speed arrives here and runs nothing.)
    RunWindow(inst, index, t, LastAtOrBefore(t, p), p + s, true);
    if (record->timelinePosition == p) record->timelinePosition = p + s;
    record->timelinePositionPrevious = p;
    float last = 0;
    if ((inst->instanceFlags & kInstanceFlag_TimelineLoops) && record->timelinePosition < 0 &&
        LastMomentTime(record, &last))
        record->timelinePosition = last;
}

}  // namespace

void Timeline_StepAll() {
    const int64_t stamp = g_EventPassCounter++;
    CRoom* room = Instance_CurrentRoom();
    if (room == nullptr) return;
    constexpr uint32_t kSkipped =
        kInstanceFlag_Destroyed | kInstanceFlag_Deactivated | kInstanceFlag_DeferredDestroy;
    for (CInstance* inst = g_InstanceHooks.roomFirstInstance(room, false); inst != nullptr;) {
        CInstance* next = inst->roomNext;
        PathTimelineRecord* record = inst->pathRecord;
        if (!(inst->instanceFlags & kSkipped) && inst->creationStamp <= stamp &&
            (inst->instanceFlags & kInstanceFlag_TimelineRunning) && record != nullptr) {
            const CTimeLine* t = TimeLine_Find(record->timelineIndex);
            if (t != nullptr && t->MomentCount() > 0) StepInstance(inst, record, t);
        }
        inst = next;
    }
}
