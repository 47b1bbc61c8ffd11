#pragma once
// Timelines: moments (ascending, unique step counts) with an action each, the timeline table with its names, the
// TMLN chunk reader and the timeline pass of the step.
//
//   TimeLine_RegisterChunk();               // the loader hands TMLN to TimeLine_Load
//   CTimeLine* t = TimeLine_Find(index);     // null for a deleted or absent timeline
//   t->MomentTime(i), t->MomentAction(i)     // the moment's step and its action word
//   Timeline_StepAll();                      // the step: every instance whose timeline runs
//
// An action word is a CEvent pointer (a moment read from the game data), a script index coded as index x 2 + 1
// (odd: a moment added by script), or 0 for no action.
#include <cstdint>

#include "core/IntArray.h"
#include "core/PointerArray.h"
#include "core/PtrArray.h"

struct ChunkView;

// Moment actions: removing an entry frees the CEvent it holds (never its code, which the code table owns); coded
// script entries and empty slots are only cleared.
class TimeLineEventArray : public PointerArray {
  public:
    TimeLineEventArray() = default;
    ~TimeLineEventArray() override;
    bool ReleaseElement(uint64_t i) override;
    // The action word at i (0 past the end).
    uint64_t At(uint64_t i) const { return reinterpret_cast<uint64_t>(Get(i)); }
    void Set(uint64_t i, uint64_t action) {
        if (i < count) items[i] = reinterpret_cast<void*>(action);
    }
};

class CTimeLine {
  public:
    CTimeLine* self;                  // the record's own address
    uint64_t serial;                  // unique to this timeline: a later one in the same slot and block differs
    TimeLineEventArray actions;       // one action word per moment
    IntArray times;                   // one time per moment, ascending

    CTimeLine();
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // Removes every moment: coded script entries are dropped, loaded moments' CEvents freed.
    void Clear();
    // Grows the time array by one and stores time at position, moving the later times up.
    static bool InsertMomentTime(IntArray* timesArray, int32_t position, int32_t time);

    int32_t MomentCount() const { return times.count; }
    int32_t MomentTime(int32_t i) const { return static_cast<int32_t>(times.items[i]); }
    uint64_t MomentAction(int32_t i) const { return actions.At(static_cast<uint64_t>(i)); }
};

// The timeline table: removing an entry destroys its timeline.
class TimeLineArray : public PointerArray {
  public:
    TimeLineArray() = default;
    ~TimeLineArray() override;
    bool ReleaseElement(uint64_t i) override;
    CTimeLine* At(uint64_t i) const { return static_cast<CTimeLine*>(Get(i)); }
};

// Timelines by index, and their names at the same indices (names read from the game data point into it; names
// given at run time are copies owned by the table).
extern TimeLineArray g_TimeLines;
extern PtrArray g_TimeLineNames;

// The timeline of an index, or null.
CTimeLine* TimeLine_Find(int32_t index);
// The name of a timeline index, or null.
const char* TimeLine_GetName(int32_t index);
// Registers TimeLine_Load as the reader of the TMLN chunk and the timeline names of error reports.
void TimeLine_RegisterChunk();
// The TMLN chunk reader: replaces both tables; false (reported) for a chunk whose offsets or counts lie outside
// the file.
bool TimeLine_Load(const ChunkView& chunk);
// Frees the name at the index when it is a copy the table owns (names inside the game data stay) and clears the
// slot.
void TimeLine_FreeName(PtrArray* names, int32_t index);
// The index a timeline made at run time takes: the table's length, or the first of the empty slots that deletions
// left at its end past the game data's timelines (deleting moves the later timelines down and leaves the last slot
// empty), so that a game adding and deleting timelines in turn keeps the tables' length.
int32_t TimeLine_NewIndex();
// Empties both tables (shut-down, and before a new game data file is read).
void TimeLine_FreeAll();

// The timeline pass of the step: every active instance of the current room whose timeline runs advances its
// position by its speed, running the moments it passes (in descending order for a negative speed), and wraps
// when its timeline loops.
void Timeline_StepAll();
