/*
 * Advances the game by one frame. Frame_Update runs a fixed series of phases, from saving the
 * previous positions through input, step, motion and collision events to the particles, and the
 * Handle functions do the work of single phases. Game code run by an event can create or remove
 * instances or ask for another room, so the active lists are refreshed after most phases and a
 * pending room ends the frame early. Walks therefore fetch the next link before running an event,
 * and stamps from g_EventPassCounter keep newly created instances out of a pass that is under way.
 */
#include "game/Step.h"

#include <cmath>
#include <vector>

#include "debug/DebugOverlay.h"
#include "debug/Profiler.h"
#include "game/ActiveLists.h"
#include "game/Async.h"
#include "game/CommandLine.h"
#include "game/EventPass.h"
#include "game/Frame.h"
#include "core/GameClock.h"
#include "game/InputEvents.h"
#include "game/RoomFlow.h"
#include "instances/CEvent.h"
#include "instances/CTimeLine.h"
#include "instances/Event.h"
#include "physics/InstanceGeometry.h"
#include "instances/TimeSource.h"
#include "net/NetworkProcess.h"
#include "particles/EffectsManager.h"
#include "particles/ParticleUpdate.h"
#include "physics/CPhysicsWorld.h"
#include "physics/HandleCollision.h"
#include "rooms/CRoom.h"
#include "rooms/LayerUpdate.h"
#include "rooms/cameras/CCamera.h"
#include "rooms/cameras/CameraView.h"
#include "sequences/SequenceStep.h"
#include "sprites/SpriteTable.h"

// Called at the start of each phase when set. A frame cut short by a room change reports no
// further phases, so an observer cannot count on seeing kStepPhase_End.
void (*g_StepPhaseObserver)(int32_t phase) = nullptr;

namespace {

constexpr uint32_t kColourUpdate = 0xFF0000FF;

void Phase(int32_t phase) {
    if (g_StepPhaseObserver) g_StepPhaseObserver(phase);
}

// The active-list update after a phase; true when the step must end (a room change is pending).
bool AfterPhase() {
    // The lists are updated before the test, so they are also current when the frame ends here. A
    // pending room of -1 means that no change is asked for.
    UpdateActiveLists();
    return g_PendingRoom != -1;
}

// An instance that Instance_Move would leave as it is: no friction acting, no gravity, no path, no speed, no
// skeleton (which always marks a move) and a position that adding zero keeps (not NaN).
bool Stationary(const CInstance* inst) {
    return (inst->friction == 0 || inst->speed == 0) && inst->gravity == 0 && inst->hspeed == 0 && inst->vspeed == 0 &&
           inst->skeleton == nullptr && !(inst->pathRecord && inst->pathRecord->pathIndex >= 0) &&
           inst->x == inst->x && inst->y == inst->y;
}

// A mask alone is enough. Instances with neither sprite nor mask are tested by their x and y where
// a test allows it.
bool HasBox(const CInstance* inst) { return Sprite_Exists(inst->sprite_index) || Sprite_Exists(inst->mask_index); }

// Brings the box up to date before the boundary tests read it.
void FreshBox(CInstance* inst) {
    // Needed before each test and not once per frame, because an event of another instance in the
    // same pass may have moved this one.
    if (inst->instanceFlags & kInstanceFlag_BBoxDirty) Compute_BoundingBox(inst, true);
}

struct Rect {
    float left, top, right, bottom;
};

// The view geometry: the rectangle and, with a camera, the four corners in order.
struct ViewGeometry {
    Rect rect{0, 0, 0, 0};
    bool hasCorners = false;
    // Four x, y pairs: corner i lies at 2 * i and 2 * i + 1.
    float corners[8] = {};
};

// (p - c(i)) cross e(i) for edge i; 0 or more is outside that edge.
float EdgeValue(const ViewGeometry& v, int32_t i, float px, float py) {
    const float cx = v.corners[2 * i], cy = v.corners[2 * i + 1];
    // Wraps round so that edge 3 runs from corner 3 back to corner 0.
    const int32_t j = (i + 1) % 4;
    const float ex = v.corners[2 * j] - cx, ey = v.corners[2 * j + 1] - cy;
    // With corners (0,0), (0,100), (100,100), (100,0), edge 0 is the left side: the point (50,50)
    // gives -5000 and is inside, (-10,50) gives 1000 and is outside. Corners listed the other way
    // round would swap the signs.
    return (py - cy) * ex - (px - cx) * ey;
}

void BoxCorners(const CInstance* inst, float out[8]) {
    // Top left, top right, bottom right, bottom left, as x, y pairs.
    const float c[8] = {inst->bboxLeft,  inst->bboxTop,    inst->bboxRight, inst->bboxTop,
                        inst->bboxRight, inst->bboxBottom, inst->bboxLeft,  inst->bboxBottom};
    for (int i = 0; i < 8; ++i) out[i] = c[i];
}

// True when a single edge has all four corners of the box on it or beyond it. Corners that lie
// outside different edges do not count, since the box may still cover part of the view.
bool BoxOutsideSomeEdge(const ViewGeometry& v, const CInstance* inst) {
    float c[8];
    BoxCorners(inst, c);
    for (int32_t e = 0; e < 4; ++e) {
        bool all = true;
        for (int32_t k = 0; k < 4 && all; ++k) all = EdgeValue(v, e, c[2 * k], c[2 * k + 1]) >= 0;
        if (all) return true;
    }
    return false;
}

bool OutsideView(const ViewGeometry& v, const CInstance* inst) {
    const Rect& r = v.rect;
    if (HasBox(inst)) {
        // The upright rectangle round the view settles most cases cheaply. For a rotated view it
        // is too large, so the edges are tested as well.
        if (r.left > inst->bboxRight || inst->bboxLeft > r.right || r.top > inst->bboxBottom || inst->bboxTop > r.bottom)
            return true;
        return v.hasCorners && BoxOutsideSomeEdge(v, inst);
    }
    if (r.left > inst->x || inst->x > r.right || r.top > inst->y || inst->y > r.bottom) return true;
    if (!v.hasCorners) return false;
    // A single point is outside as soon as one edge has it on or beyond the line.
    for (int32_t e = 0; e < 4; ++e)
        if (EdgeValue(v, e, inst->x, inst->y) >= 0) return true;
    return false;
}

// True for a box that overlaps the view but is not wholly inside it. An instance with neither
// sprite nor mask has no extent and does not qualify.
bool OnViewBoundary(const ViewGeometry& v, const CInstance* inst) {
    if (!HasBox(inst)) return false;
    const Rect& r = v.rect;
    if (r.left > inst->bboxRight || inst->bboxLeft > r.right || r.top > inst->bboxBottom || inst->bboxTop > r.bottom)
        return false;
    // Once separation is ruled out, one corner strictly beyond an edge proves a crossing. A corner
    // exactly on the edge gives 0 and does not count, whereas the separation test includes 0.
    if (v.hasCorners) {
        if (BoxOutsideSomeEdge(v, inst)) return false;
        float c[8];
        BoxCorners(inst, c);
        for (int32_t e = 0; e < 4; ++e)
            for (int32_t k = 0; k < 4; ++k)
                if (EdgeValue(v, e, c[2 * k], c[2 * k + 1]) > 0) return true;
        return false;
    }
    // Without corners, a box that only touches the rectangle from inside counts as on the
    // boundary, because the comparisons are strict.
    return !(inst->bboxRight < r.right && inst->bboxLeft > r.left && inst->bboxBottom < r.bottom && inst->bboxTop > r.top);
}

}  // namespace

// Frame_Update passes 1 for the begin step, 0 for the step and 2 for the end step.
void HandleStep(int32_t number) {
    ProfilerScope profile(kProfile_HandleStep);
    EventPass_Perform(EVENT_STEP, number);
}

// Goes through the alarms in rising order and, for each, through the objects that have an event
// for it. An alarm with no such event is not counted down here.
void HandleAlarms() {
    ProfilerScope profile(kProfile_HandleAlarm);
    // Instances with a later creation stamp are skipped below, so one made by an alarm event does
    // not start counting in the same pass.
    const int64_t stamp = g_EventPassCounter++;
    for (int32_t alarm = 0; alarm < 12; ++alarm) {
        const ObjectEventList& list = g_ObjectEventLists[EVENT_ALARM][alarm];
        for (int32_t i = 0; i < g_ObjectEventCounts[EVENT_ALARM][alarm]; ++i) {
            CObject* object = Object_FindByIndex(static_cast<int32_t>(list.objects[i]));
            if (object == nullptr) continue;
            for (ObjectListNode* n = object->instances.head; n;) {
                // Fetched before the event, which may take the instance out of this list.
                ObjectListNode* next = n->next;
                CInstance* inst = n->instance;
                if (!(inst->instanceFlags & kInstanceFlags_Inactive) && inst->creationStamp <= stamp &&
                    inst->alarm[alarm] >= 0) {
                    // An alarm set to 3 fires on the third pass. One at 0 drops to -1 without an
                    // event and then rests. The count is lowered before the event, so the event
                    // can set the alarm anew; a higher-numbered alarm set there is still counted
                    // down in this pass.
                    if (--inst->alarm[alarm] == 0) Event_Perform(inst, inst, EVENT_ALARM, alarm);
                }
                n = next;
            }
        }
    }
}

// Returns true only when a physics world moved the room's instances. Frame_Update then leaves out
// HandleCollision.
bool HandleInstanceMovement(bool anyPath) {
    ProfilerScope profile(kProfile_HandleInstanceMovement);
    CRoom* room = Room_Current();
    if (room == nullptr) return false;
    if (room->physicsWorldObject) {
        room->physicsWorldObject->Update(static_cast<int32_t>(GameSpeed_Get()), anyPath);
        return true;
    }
    // Taken before the shortcut below, so the counter advances whether or not anything moves.
    const int64_t stamp = g_EventPassCounter++;
    // A room whose instances were all still stays so until a writer of their motion says otherwise.
    if (g_MotionStillRoom == room) return false;
    bool still = true;
    auto& trail = room->activeInstances.trail;
    trail.Begin();
    for (CInstance* inst = room->activeInstances.head; inst;) {
        CInstance* next = inst->roomNext;
        trail.Visit(&inst->objectKind);
        if (!Stationary(inst)) {
            // One moving instance is enough to have the whole room walked again in the next step.
            still = false;
            Instance_Move(inst, stamp);
        }
        inst = next;
    }
    trail.End();
    // No instance moved, so no event ran and nothing changed meanwhile.
    if (still) g_MotionStillRoom = room;
    return false;
}

// Fires the room events first, then "outside view" for all visible views and only then "view
// boundary" for them. Sub-events 40 + n and 50 + n belong to view n, so view 2 uses 42 and 52.
void HandleOther() {
    ProfilerScope profile(kProfile_HandleOther);
    CRoom* room = Room_Current();
    if (room == nullptr) return;
    const float w = static_cast<float>(room->width), h = static_cast<float>(room->height);

    EventPass_ForEach(EVENT_OTHER, 0, [w, h](CInstance* inst, int32_t) {
        FreshBox(inst);
        const bool outside = HasBox(inst)
                                 ? (inst->bboxRight < 0 || inst->bboxLeft > w || inst->bboxBottom < 0 || inst->bboxTop > h)
                                 : (inst->x < 0 || inst->x > w || inst->y < 0 || inst->y > h);
        if (outside) {
            // The flag makes this fire once per exit. In a room 640 wide, a box whose left side
            // reaches 641 gets the event, gets none while it stays out, and is armed again once it
            // is back.
            if (!(inst->instanceFlags & kInstanceFlag_OutsideRoom)) Event_Perform(inst, inst, EVENT_OTHER, 0);
            inst->instanceFlags |= kInstanceFlag_OutsideRoom;
        } else {
            inst->instanceFlags &= ~kInstanceFlag_OutsideRoom;
        }
    });
    EventPass_ForEach(EVENT_OTHER, 1, [w, h](CInstance* inst, int32_t) {
        // The outside-room pass above has no such test; this pass and the view passes leave out
        // instances on a UI layer.
        if (inst->instanceFlags & kInstanceFlag_OnUILayer) return;
        FreshBox(inst);
        // No flag is kept, so the event repeats in every step while it holds. In a room 640 wide,
        // a box from 630 to 650 is crossing but not outside; one from 650 to 670 is both.
        const bool crossing = HasBox(inst)
                                  ? (inst->bboxLeft < 0 || inst->bboxRight > w || inst->bboxTop < 0 || inst->bboxBottom > h)
                                  : (inst->x < 0 || inst->x > w || inst->y < 0 || inst->y > h);
        if (crossing) Event_Perform(inst, inst, EVENT_OTHER, 1);
    });

    if (!room->enableViews) return;
    ViewGeometry views[8];
    bool visible[8] = {};
    // The geometry of all views is taken before any view event runs, so an event that moves a
    // camera does not change the tests of this step.
    for (int32_t n = 0; n < 8; ++n) {
        const CView* view = room->views[n];
        if (view == nullptr || !view->visible) continue;
        visible[n] = true;
        CCamera* camera = Camera_Find(view->cameraID);
        ViewGeometry& g = views[n];
        if (camera && Camera_GetViewCorners(camera, g.corners)) {
            g.hasCorners = true;
            // A rotated view has no upright sides of its own, so the smallest upright rectangle
            // round its corners is used for the quick test.
            float minX = g.corners[0], maxX = g.corners[0], minY = g.corners[1], maxY = g.corners[1];
            for (int32_t k = 1; k < 4; ++k) {
                minX = std::fmin(minX, g.corners[2 * k]);
                maxX = std::fmax(maxX, g.corners[2 * k]);
                minY = std::fmin(minY, g.corners[2 * k + 1]);
                maxY = std::fmax(maxY, g.corners[2 * k + 1]);
            }
            // Truncation goes towards zero: 10.7 becomes 10 and -3.5 becomes -3.
            g.rect = {std::trunc(minX), std::trunc(minY), std::trunc(maxX), std::trunc(maxY)};
        }
    }
    for (int32_t n = 0; n < 8; ++n) {
        if (!visible[n]) continue;
        const ViewGeometry& g = views[n];
        EventPass_ForEach(EVENT_OTHER, 40 + n, [&g, n](CInstance* inst, int32_t) {
            if (inst->instanceFlags & kInstanceFlag_OnUILayer) return;
            FreshBox(inst);
            if (OutsideView(g, inst))
                Event_Perform(inst, inst, EVENT_OTHER, 40 + n);
        });
    }
    for (int32_t n = 0; n < 8; ++n) {
        if (!visible[n]) continue;
        const ViewGeometry& g = views[n];
        EventPass_ForEach(EVENT_OTHER, 50 + n, [&g, n](CInstance* inst, int32_t) {
            if (inst->instanceFlags & kInstanceFlag_OnUILayer) return;
            FreshBox(inst);
            if (OnViewBoundary(g, inst))
                Event_Perform(inst, inst, EVENT_OTHER, 50 + n);
        });
    }
}

void Frame_Update() {
    DebugOverlay_BeginMarker(kColourUpdate, "Update");
    // A destructor closes the marker, so the many early returns below cannot leave it open.
    struct CloseMarker {
        ~CloseMarker() { DebugOverlay_EndMarker(); }
    } closeMarker;

    CRoom* room = Room_Current();
    // 1. Pre-pass: previous positions and image animation over the active list, no flag test.
    Phase(kStepPhase_PrePass);
    // Gathered once in this walk. When no timeline runs here, the timeline phase is skipped, so a
    // timeline started later in the frame waits for the next one.
    bool anyTimeline = false, anyPath = false;
    if (room) {
        auto& trail = room->activeInstances.trail;
        trail.Begin();
        for (CInstance* inst = room->activeInstances.head; inst;) {
            // Fetched before the animation, whose events may unlink the instance.
            CInstance* next = inst->roomNext;
            trail.Visit(&inst->objectKind);
            // Saved before any later phase can move the instance, so the previous position is the
            // one at the start of the frame.
            inst->xprevious = inst->x;
            inst->yprevious = inst->y;
            // The record pointer lies past the walked line: it is read only while some instance has a record
            // (asked again after the animation, whose events may make one).
            if (PathRecord_AnyHeld() && inst->pathRecord)
                inst->pathRecord->pathPositionPrevious = inst->pathRecord->pathPosition;
            Instance_Animate(inst);
            if (inst->instanceFlags & kInstanceFlag_TimelineRunning) anyTimeline = true;
            if (PathRecord_AnyHeld() && inst->pathRecord && inst->pathRecord->pathIndex >= 0) anyPath = true;
            inst = next;
        }
        trail.End();
    }
    Phase(kStepPhase_Layers);
    Room_UpdateLayers();

    Phase(kStepPhase_BeginStep);
    // Sequences get their begin step ahead of the instances; the step and end step below keep the
    // same order.
    SequenceInstance_RunSubEvent(EVENT_STEP, 1);
    HandleStep(1);
    if (AfterPhase()) return;

    Phase(kStepPhase_Network);
    Network_Process();
    if (AfterPhase()) return;

    Phase(kStepPhase_Timelines);
    if (anyTimeline) Timeline_StepAll();
    if (AfterPhase()) return;

    Phase(kStepPhase_TimeSources);
    // Time sources are handed the elapsed time, whereas the alarms in the next phase count whole
    // steps.
    TimeSource_Step(g_DeltaTime);
    if (AfterPhase()) return;

    Phase(kStepPhase_Alarms);
    HandleAlarms();
    if (AfterPhase()) return;

    Phase(kStepPhase_Keyboard);
    HandleKeyboard();
    if (AfterPhase()) return;

    Phase(kStepPhase_Joystick);
    Joystick_DispatchEvents();
    if (AfterPhase()) return;

    Phase(kStepPhase_Mouse);
    HandleMouse();
    if (AfterPhase()) return;

    Phase(kStepPhase_Effects);
    EffectsManager::Step();

    Phase(kStepPhase_Sequences);
    // Asked for again, since several phases of game code have run since the pointer was read.
    room = Room_Current();
    if (room) {
        // Emptied before the updates, so the dispatch below delivers only messages gathered in
        // this frame, and only after every listed element has been updated.
        Sequence_ClearMessages();
        // An update runs the Create events of the instances its tracks make, which may remove elements from the
        // list (the last id taking the removed one's place): the ids are walked as they stood.
        static std::vector<int32_t> ids;
        // The vector is static only to keep its storage from frame to frame; the contents are
        // replaced each time.
        ids.assign(room->sequenceElementIds.items, room->sequenceElementIds.items + room->sequenceElementIds.count);
        for (int32_t id : ids) SequenceInstance_Update(room, id);
        Sequence_DispatchBroadcastMessages();
        Sequence_DispatchMoments();
    }

    Phase(kStepPhase_Step);
    SequenceInstance_RunSubEvent(EVENT_STEP, 0);
    HandleStep(0);
    if (AfterPhase()) return;

    Phase(kStepPhase_SpriteMessages);
    // No pending-room test follows, so a room change asked for by these messages takes effect only
    // after the motion phase.
    Sprite_DispatchBroadcastMessages();

    Phase(kStepPhase_Motion);
    const bool physics = HandleInstanceMovement(anyPath);
    if (AfterPhase()) return;

    Phase(kStepPhase_Other);
    HandleOther();
    if (AfterPhase()) return;

    Phase(kStepPhase_Async);
    Async_ProcessResults();
    if (AfterPhase()) return;

    Phase(kStepPhase_Collision);
    // A physics world has already stepped this room in the motion phase, so the ordinary collision
    // pass runs only without one.
    if (!physics) HandleCollision();
    if (AfterPhase()) return;

    Phase(kStepPhase_EndStep);
    SequenceInstance_RunSubEvent(EVENT_STEP, 2);
    HandleStep(2);
    if (AfterPhase()) return;

    Phase(kStepPhase_Particles);
    {
        ProfilerScope profile(kProfile_ParticleSystem_UpdateAll);
        // Read once, so systems added during the loop wait for the next frame. Indices may have
        // gaps, hence the existence test.
        const int32_t n = ParticleSystem_Count();
        for (int32_t i = 0; i < n; ++i)
            if (ParticleSystem_Exists(i) && ParticleSystem_AutoUpdates(i)) ParticleSystem_Update(i);
    }

    Phase(kStepPhase_Wallpaper);
    if (g_CommandLine.wallpaper) NetworkManager::Process();
    Phase(kStepPhase_End);
}
