#pragma once
// Event dispatch: runs one event of an instance through its object type's event map, with the current event
// saved and restored around every handler and nesting limited to 32 levels.
//
//   Event_Perform(inst, inst, EVENT_STEP, 0);     // the dispatch rules, then the handler (own or inherited)
//   Event_PerformAll(EVENT_STEP, 0);              // every active instance of the current room
#include <cstdint>

class CInstance;
class CodeBlock;
struct CEvent;

// The event whose code is running: type, number and object index. Besides the object events the type is 100000
// while a timeline moment runs (number: the moment's time, object: the timeline), -2 while a room's creation code
// runs and -1 after a shader failed to compile on first use.
extern int32_t g_EventType;
extern int32_t g_EventNumber;
extern int32_t g_EventObject;
// The number of PerformEvent levels now running (more than 32 is refused).
extern int32_t g_EventDepth;
constexpr int32_t kEventMaxDepth = 32;
// Read by the built-in variable argument_relative; cleared while event code runs.
extern bool g_ArgumentRelative;
// The map of the broadcast or sequence event being delivered (event_data); -1 outside such an event. Set by the
// broadcast delivery of the sequences.
extern int32_t g_EventDataMap;
// The map of the asynchronous event being delivered (async_load); -1 outside deliveries. Set by the delivery of the
// asynchronous events.
extern int32_t g_AsyncLoad;

// The event of self's own object type, under the dispatch rules (with force set, without the pending-room rule);
// false for a null self or a refused event. A script exception that leaves the handler ends in the
// unhandled-exception report.
bool Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t number, bool force = false);
// The dispatch rules (room, clean-up marks, a pending room change), then PerformEvent; true when it ran.
// With force set the pending-room rule is skipped.
bool Perform_Event_Checked(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number,
                           bool force = false);
// The handler of the object type, without the dispatch rules.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
// Event_Perform(self, self, type, number) for an instance whose own object type's handler of that event the caller
// has already found (an event pass looks it up once per object type): the dispatch rules, then the handler.
bool Event_PerformHandler(CInstance* self, CEvent* handler, int32_t type, int32_t number);
// Where Event_PerformEach takes its instances from: next returns the next one, null at the end.
struct EventInstanceSource {
    CInstance* (*next)(void* context);
    void* context;
};
// Event_PerformHandler(self, handler, type, number) for each instance the source hands over, one after another (an
// event pass's instances of one object type). The handler's code runs for them through VM_ExecuteEach, with the
// current event, its nesting and the guard that reports an uncaught exception set up once.
void Event_PerformEach(CEvent* handler, int32_t type, int32_t number, const EventInstanceSource& source);
// Runs a found handler without the dispatch rules: nesting counted and limited, the current event set to the
// handler's and restored.
void Event_RunHandler(CInstance* self, CInstance* other, CEvent* handler, int32_t type, int32_t number);
// Runs a handler's code with self and other.
void Event_RunCode(CEvent* handler, CInstance* self, CInstance* other);
// The event for every active instance of the current room (nothing while a room change is pending); an event
// pass: instances created while it runs receive nothing from it.
void Event_PerformAll(int32_t type, int32_t number);
// Moment `moment` of timeline `timeline` (nothing while a room change is pending); a script exception that leaves
// it ends in the unhandled-exception report.
void TimeLine_RunMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);
// Makes the code of an action list at file offset `actionList` (count, then action offsets; the code index is
// the word at byte 32 of the first action). Nothing is made for an empty list, code index 0xFFFFFFFF or a game
// without code. False (reported) only when the list reaches outside the file.
bool Event_CreateCodeRef(CodeBlock** out, uint64_t actionList);

// The name of a key code, and of the current event; both in static buffers overwritten by the next call.
const char* Key_GetName(int32_t key);
const char* Event_GetName();
