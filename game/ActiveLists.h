#pragma once
// Changes made during an event pass (activation, object type, depth, particle-system depth) are queued and
// applied between the phases of the step by UpdateActiveLists, which also gives the audio library its sub-tick.
// Freed plain script objects wait on the per-kind deferred-delete lists and are deleted in the frame wait.
//
//   UpdateActiveLists();                          // between two event passes
//   int64_t left = DeferredDelete_RunBudget(2000); // at most about 2 ms of deletions
#include <cstdint>

class CInstance;

// Applies every queued change, then the audio sub-tick.
void UpdateActiveLists();

// Deletes objects of the deferred-delete lists within the budget (µs); returns the budget left (at least 0).
// The clock is read every 8 deletions, so the pass overruns its budget by at most 8 deletions.
int64_t DeferredDelete_RunBudget(int64_t budgetMicroseconds);
// Deletes everything on the deferred-delete lists (shut-down, restart).
void DeferredDelete_All();

// A counted list of instance pointers.
struct InstanceList {
    CInstance** items;
    int32_t count;
    int32_t capacity;
};
// Makes the list empty with storage for 32 pointers.
void InstanceList_Init(InstanceList* list);
