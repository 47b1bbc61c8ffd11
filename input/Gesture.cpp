/*
 * Turns the down state and position of each touch device into gesture events for instances, once
 * per Gesture_Process call. Each pass first samples the touches into tracks, then lets the live
 * recognizers advance, and they queue events that carry a data map and a list of target ids. The
 * queue is then dispatched, finished recognizers are dropped, and new ones are started for unowned
 * touches and for track pairs that look like a pinch or a rotation. Single-touch recognizers hand
 * a touch on to each other by appending a successor and setting their own state to -1. All of them
 * share the module object g, and a queued map lives until the next pass clears the queue.
 */
#include "input/Gesture.h"

#include <algorithm>
#include <cmath>

#include "ds/DSMap.h"
#include "input/InputHooks.h"
#include "input/InputState.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Event.h"
#include "instances/Instance.h"
#include "physics/InstanceGeometry.h"
#include "instances/Object.h"
#include "instances/ObjectLists.h"
#include "os/user32/User32.h"
#include "rooms/GUISpace.h"
#include "rooms/MouseRoomPosition.h"

// Read afresh on every pass, so a change also affects gestures already under way. Gesture_Reset
// puts the defaults back.
GestureSettings g_GestureSettings;

namespace {

constexpr double kPi = 3.14159265358979323846;
// A hair under 180/pi (57.29577951...). It serves both ways: settings in degrees are divided by
// it, reported angles in radians are multiplied by it.
constexpr double kDegreesPerRadian = 57.2957763671875;

// State shared by the whole pass. Tracks and recognizers are held by pointer, so their addresses
// stay put when a vector grows. The two id counters run on across Gesture_Reset, so an id kept
// from before a reset does not match a new track.
struct GestureModule {
    std::vector<std::unique_ptr<TouchTrack>> tracks;
    std::vector<std::unique_ptr<GestureRecognizer>> recognizers;
    std::vector<GestureEvent> events;
    uint32_t nextTrackId = 0;
    uint32_t nextRecognizerId = 0;
    int32_t presence = -1;  // objects with gesture events; -1 until worked out
    // Must be set before a recognizer is made in the pass, because the recognizer constructors
    // take their starting time from it.
    uint64_t passTime = 0;
};
GestureModule g;

// Asks the screen's device context on each call. When there is no context or the answer is not
// positive, 96 stands in, so callers can divide by the result.
int32_t PixelsPerInch(int index) {
    HDC dc = GetDC(nullptr);
    int32_t ppi = dc ? GetDeviceCaps(dc, index) : 0;
    if (dc) ReleaseDC(nullptr, dc);
    return ppi > 0 ? ppi : 96;
}

// The range test comes first, so -1, the touch of a vanished track, reads as "not down" instead of
// indexing the array.
bool TouchDown(int32_t touch) {
    return touch >= 0 && touch < kInputDeviceCount && g_InputState.frame.buttonDown[touch][0] != 0;
}
// No range check here: callers ask TouchDown about the same index first.
int32_t TouchX(int32_t touch) { return g_InputState.deviceX[touch]; }
int32_t TouchY(int32_t touch) { return g_InputState.deviceY[touch]; }

// Null once the track has been erased, which happens in the pass after the one that marked it
// ended.
TouchTrack* FindTrack(uint32_t id) {
    for (auto& t : g.tracks)
        if (t->id == id) return t.get();
    return nullptr;
}

// The angle of an offset: acos of its y over its length, taken the other way round when x is negative.
double AngleOf(double vx, double vy) {
    // The offset must not be zero, or the divisions below give NaN; callers test the length first.
    const double len = std::sqrt(vx * vx + vy * vy);
    // Rounding can push the quotient just past 1, where acos would return NaN, hence the clamp.
    double a = std::acos(std::clamp(vy / len, -1.0, 1.0));
    // acos covers only half a circle, so the sign of x picks the half. Offsets (0,1), (1,0),
    // (0,-1), (-1,0) give 0, pi/2, pi and 3*pi/2.
    if (vx / len < 0) a = 2 * kPi - a;
    return a;
}

// The shorter turn from one angle to another, in (-pi, pi].
double ShorterTurn(double step) {
    while (step > kPi) step -= 2 * kPi;
    while (step <= -kPi) step += 2 * kPi;
    // Angles from AngleOf lie between 0 and 2*pi, so one correction is enough: from 6.2 to 0.1 the
    // raw step is -6.1, which becomes about 0.18.
    return step;
}

// The room position of a window point for an event map: through the recognizer's view when it has one, through
// its camera (without the camera the result would be the point's place in the port, not in the room).
void RoomOf(int32_t view, float x, float y, int32_t* rx, int32_t* ry) {
    // The conversions take whole window pixels, so a fraction is cut off: 102.5 becomes 102.
    const int32_t wx = static_cast<int32_t>(x), wy = static_cast<int32_t>(y);
    if (view >= 0) View_WindowToRoom(view, wx, wy, rx, ry, true);
    else Mouse_GetRoomPosition(wx, wy, rx, ry, true);
}

// Collects the key and value pairs of one event. The map belongs to the builder until Finish
// stores it under an id, so call Finish once and last.
struct MapBuilder {
    DSMap* map = new DSMap();
    void Add(const char* key, double v) { map->AddKeyValue(key, v, nullptr); }
    int32_t Finish(uint64_t* serial) {
        // Held over both calls so that no other thread using this lock can take the index between
        // its allocation and the store. The serial handed back later tells this map from another
        // one that has got the same id.
        std::lock_guard<std::recursive_mutex> guard(DS_Lock());
        const int32_t id = DSMap_AllocIndex();
        DSMap_Store(id, map);
        *serial = map->serial;
        return id;
    }
};

// A stamp is taken from g_EventPassCounter before it is incremented, so whatever is stamped from
// that counter afterwards compares higher and is left out of the running pass.
bool Skipped(const CInstance* inst, int64_t stamp) {
    return (inst->instanceFlags & kInstanceFlags_Inactive) || inst->creationStamp > stamp;
}

// The instances under a window point that have the local event of the kind.
void CollectTargets(int32_t kind, float wx, float wy, std::vector<int32_t>* list, bool extend) {
    // Without extend the list starts empty. A recognizer calls first with false and then with true
    // for its other kinds, and so ends up with one list for all of them.
    if (!extend) list->clear();
    int32_t rx, ry;
    Mouse_GetRoomPosition(static_cast<int32_t>(wx), static_cast<int32_t>(wy), &rx, &ry, true);
    // Instances on a UI layer outside GUI space: the same conversion without bringing the camera up to date.
    int32_t plainX = static_cast<int32_t>(wx), plainY = static_cast<int32_t>(wy);
    Mouse_GetRoomPosition(plainX, plainY, &plainX, &plainY, false);
    float gx, gy;
    GUI_FromWindow(wx, wy, &gx, &gy);
    const int64_t stamp = g_EventPassCounter++;
    const ObjectEventList& objects = g_ObjectEventLists[kEventGesture][kind];
    for (int32_t i = 0; i < g_ObjectEventCounts[kEventGesture][kind]; ++i) {
        CObject* object = Object_FindByIndex(static_cast<int32_t>(objects.objects[i]));
        if (!object) continue;
        for (ObjectListNode* n = object->instances.head; n; n = n->next) {
            CInstance* inst = n->instance;
            if (Skipped(inst, stamp)) continue;
            float px = static_cast<float>(rx), py = static_cast<float>(ry);
            // Each instance is tested in the coordinates it is placed in: GUI space for the layer
            // mark, the plain conversion for other UI layers, the room otherwise. The layer mark
            // is tested first and wins when both flags are set.
            if (inst->instanceFlags & kInstanceFlag_LayerMark) {
                px = gx;
                py = gy;
            } else if (inst->instanceFlags & kInstanceFlag_OnUILayer) {
                px = static_cast<float>(plainX);
                py = static_cast<float>(plainY);
            }
            if (!Instance_CollisionPoint(inst, px, py, true)) continue;
            // One instance may have several of the gesture's events; without this test it would be
            // listed once per kind and get the same event repeatedly.
            if (extend && std::find(list->begin(), list->end(), inst->id) != list->end()) continue;
            // Ids are kept, not pointers, because an instance may be gone by the time the event is
            // dispatched.
            list->push_back(inst->id);
        }
    }
}

// Copies the target list as it is now. Targets added later, such as those for a flick, do not
// reach events queued before.
void Queue(GestureRecognizer* r, GestureKind kind, int32_t map, uint64_t mapSerial) {
    g.events.push_back(GestureEvent{static_cast<int32_t>(kind), map, mapSerial, r->targets});
}

// Whether the map of an event is still the one made for it (whatever a script has put in it or taken out).
bool OwnMap(const GestureEvent& e) {
    DSMap* m = DSMap_Get(e.map);
    return m && m->serial == e.mapSerial;
}

// Creates a recognizer owned by g.recognizers. When called from a Process, the new one still runs
// in the same pass, because the loop in Gesture_Process reads the size again at each step. Made
// after that loop, it first runs in the next pass.
template <typename T, typename... Args>
T* Append(Args&&... args) {
    auto r = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = r.get();
    g.recognizers.push_back(std::move(r));
    return raw;
}

// ---- single-touch recognizers ----

class SingleTouch : public GestureRecognizer {
  public:
    SingleTouch(uint32_t kind, int32_t touch_, int32_t x, int32_t y)
        : GestureRecognizer(kind, g.passTime), touch(touch_), curX(x), curY(y), startX(x), startY(y) {}
    bool OwnsTouch(int32_t t) const override { return t == touch; }
    // Single-touch recognizers claim no track, so PairTaken never refuses a pair because of them:
    // a finger that is dragging can also take part in a pinch.
    bool OwnsTrack(uint32_t) const override { return false; }
    int32_t TouchCount() const override { return 1; }

    virtual void Update(uint64_t) {
        // On release nothing is updated, so current, previous and motion keep the values from the
        // last pass in which the touch was down. GestureDrag works out its release speed from
        // them.
        if (!TouchDown(touch)) return;
        prevX = curX;
        prevY = curY;
        curX = TouchX(touch);
        curY = TouchY(touch);
        motionX = curX - prevX;
        motionY = curY - prevY;
        // Looked up until a view is found, then kept, so a finger that slides out of the view is
        // still converted through the view it began in.
        if (view == -1) view = View_FindAtWindowPoint(curX, curY);
    }

    virtual int32_t BuildEventMap(int32_t x, int32_t y, int32_t px, int32_t py, uint64_t* serial) {
        int32_t rx, ry, rpx, rpy, rsx, rsy;
        RoomOf(view, static_cast<float>(x), static_cast<float>(y), &rx, &ry);
        RoomOf(view, static_cast<float>(px), static_cast<float>(py), &rpx, &rpy);
        RoomOf(view, static_cast<float>(startX), static_cast<float>(startY), &rsx, &rsy);
        float gx, gy, gpx, gpy, gsx, gsy;
        GUI_FromWindow(static_cast<float>(x), static_cast<float>(y), &gx, &gy);
        GUI_FromWindow(static_cast<float>(px), static_cast<float>(py), &gpx, &gpy);
        GUI_FromWindow(static_cast<float>(startX), static_cast<float>(startY), &gsx, &gsy);
        MapBuilder m;
        m.Add("gesture", id);
        m.Add("touch", touch);
        m.Add("posX", rx);
        m.Add("posY", ry);
        m.Add("rawposX", x);
        m.Add("rawposY", y);
        m.Add("guiposX", gx);
        m.Add("guiposY", gy);
        // Both points are converted before subtracting, so the room and GUI differences follow the
        // scale of their own space instead of being raw pixels.
        m.Add("diffX", rx - rpx);
        m.Add("diffY", ry - rpy);
        m.Add("rawdiffX", x - px);
        m.Add("rawdiffY", y - py);
        m.Add("guidiffX", gx - gpx);
        m.Add("guidiffY", gy - gpy);
        m.Add("rawstartposX", startX);
        m.Add("rawstartposY", startY);
        m.Add("guistartposX", gsx);
        m.Add("guistartposY", gsy);
        // The start point is converted again for every event, through the view as it is now. With
        // a moving camera these two values can change during one gesture, while the raw start does
        // not.
        m.Add("viewstartposX", rsx);
        m.Add("viewstartposY", rsy);
        return m.Finish(serial);
    }

  protected:
    // Raises an event with the map of (x, y, previous x, previous y) and the extra number key, if any.
    void Raise(GestureKind kind, int32_t x, int32_t y, int32_t px, int32_t py, const char* extraKey = nullptr,
               double extra = 0) {
        uint64_t serial = 0;
        const int32_t map = BuildEventMap(x, y, px, py, &serial);
        // The map is already stored by now, so the extra key goes in through its id.
        if (extraKey) DSMap_Get(map)->AddKeyValue(extraKey, extra, nullptr);
        Queue(this, kind, map, serial);
    }
    void Collect(GestureKind kind, int32_t x, int32_t y, bool extend) {
        CollectTargets(static_cast<int32_t>(kind), static_cast<float>(x), static_cast<float>(y), &targets, extend);
    }
    // Looks at the motion of the latest update alone, not at the distance from the start. A slow
    // slide therefore becomes a drag through dragTime.
    bool Moved() const {
        return Gesture_InchDistance(static_cast<float>(motionX), static_cast<float>(motionY)) >
               g_GestureSettings.dragDistance;
    }
    // Times come from InputHooks_Microseconds, so the time settings compared with this are in
    // microseconds too.
    static int64_t Since(uint64_t now, uint64_t then) { return static_cast<int64_t>(now - then); }

  public:
    int32_t touch;
    int32_t view = -1;
    int32_t curX, curY;
    int32_t prevX = 0, prevY = 0;
    int32_t startX, startY;
    int32_t motionX = 0, motionY = 0;
};

// A drag in progress: state 0 announces the start, state 1 follows the finger, and the release
// ends it, with a flick if the finger was fast enough.
class GestureDrag final : public SingleTouch {
  public:
    GestureDrag(int32_t touch_, int32_t x, int32_t y) : SingleTouch(kRecognizer_Drag, touch_, x, y) {}
    void Process(uint64_t now) override {
        Update(now);
        if (state == 0) {
            // Targets are chosen once, under the start point, for all four kinds. An instance
            // picked here keeps receiving the drag after the finger has left it; DispatchEvents
            // passes each event only to targets that have its kind.
            Collect(GestureKind::DragStart, startX, startY, false);
            Collect(GestureKind::Dragging, startX, startY, true);
            Collect(GestureKind::DragEnd, startX, startY, true);
            Collect(GestureKind::Flick, startX, startY, true);
            Raise(GestureKind::DragStart, startX, startY, startX, startY);
            state = 1;
            return;
        }
        if (TouchDown(touch)) {
            if (curX != prevX || curY != prevY) Raise(GestureKind::Dragging, curX, curY, prevX, prevY);
            return;
        }
        // Microseconds since the previous pass, in seconds. Two passes at the same time give 0,
        // and the speed is then taken as 0 to avoid dividing by it.
        const double dt = static_cast<double>(now - lastProcessTime) / 1000000.0;
        const int32_t vx = dt == 0 ? 0 : static_cast<int32_t>((curX - prevX) / dt);
        const int32_t vy = dt == 0 ? 0 : static_cast<int32_t>((curY - prevY) / dt);
        // The conversion to inches is linear, so it works on speeds as well: 20 pixels in 0.016 s
        // is 1250 pixels a second, about 13 inches a second at 96 pixels per inch.
        const bool flick = Gesture_InchDistance(static_cast<float>(vx), static_cast<float>(vy)) >
                           g_GestureSettings.flickSpeed;
        Raise(GestureKind::DragEnd, curX, curY, prevX, prevY, "isflick", flick ? 1 : 0);
        if (flick) {
            // Adds instances under the release point to those from the start. DragEnd is already
            // queued with the shorter list, so only the flick reaches the added ones.
            Collect(GestureKind::Flick, curX, curY, true);
            Raise(GestureKind::Flick, curX, curY, prevX, prevY);
        }
        state = -1;
    }
};

// Watches the second press of a possible double tap. A release raises DoubleTap; holding or moving
// turns the press into something else.
class GestureSecondTap final : public SingleTouch {
  public:
    GestureSecondTap(int32_t touch_, int32_t x, int32_t y) : SingleTouch(kRecognizer_SecondTap, touch_, x, y) {}
    void Process(uint64_t now) override {
        Update(now);
        if (TouchDown(touch)) {
            if (Since(now, stateTime) <= g_GestureSettings.dragTime && !Moved()) return;
            // With tapCount off, GestureTap has raised nothing yet, so the first tap is reported
            // here and the held press becomes a drag. With tapCount on, the tap has been reported
            // and GestureTap starts the drag itself.
            if (!g_GestureSettings.tapCount) {
                // Appending raises nothing by itself. The drag runs later in this pass, so its
                // DragStart is queued behind the Tap raised below.
                Append<GestureDrag>(touch, startX, startY);
                Collect(GestureKind::Tap, startX, startY, false);
                Raise(GestureKind::Tap, startX, startY, prevX, prevY, "tapcount", 1);
            }
            state = -1;
            return;
        }
        Collect(GestureKind::DoubleTap, curX, curY, false);
        Raise(GestureKind::DoubleTap, curX, curY, prevX, prevY);
        state = -1;
    }
};

// Lives on after the finger is lifted and waits for another press. With tapCount off, the Tap is
// held back until a double tap is ruled out; with it on, each tap is reported at once with a
// running count.
class GestureTap final : public SingleTouch {
  public:
    GestureTap(int32_t touch_, int32_t x, int32_t y, int32_t sx, int32_t sy)
        : SingleTouch(kRecognizer_Tap, touch_, x, y) {
        // The start is where the first press began, not where it was released, so CloseToStart
        // measures the next press against the original press point.
        startX = sx;
        startY = sy;
    }
    void Process(uint64_t now) override {
        Update(now);
        const GestureSettings& s = g_GestureSettings;
        if (!s.tapCount) {
            // stateTime is the pass of the release. A press exactly at doubleTapTime still counts
            // as in time.
            if (Since(now, stateTime) > s.doubleTapTime) {
                RaiseTap(1);
                state = -1;
            } else if (TouchDown(touch)) {
                if (CloseToStart()) Append<GestureSecondTap>(touch, curX, curY);
                else RaiseTap(1);
                state = -1;
            }
            return;
        }
        // Three quick taps: state 0 raises Tap 1; the second press enters state 2 and adds a
        // GestureSecondTap; its release raises Tap 2, then DoubleTap from that helper; the third
        // press adds no helper, and its release raises Tap 3. State 1 then runs out of time and
        // ends the recognizer.
        switch (state) {
            case 0:
                tapCount = 1;
                RaiseTap(tapCount);
                stateTime = now;
                state = 1;
                break;
            case 1:
                if (Since(now, stateTime) > s.doubleTapTime) {
                    state = -1;
                } else if (TouchDown(touch)) {
                    if (CloseToStart()) {
                        stateTime = now;
                        state = 2;
                        if (tapCount == 1) Append<GestureSecondTap>(touch, curX, curY);
                    } else {
                        // Too far away to continue the series. Once this recognizer is removed,
                        // StartTouches finds the held touch without an owner and starts it as a
                        // fresh press in the same pass.
                        state = -1;
                    }
                }
                break;
            case 2:
                if (TouchDown(touch)) {
                    // The same test lets the helper from the second press end on its own, so only
                    // this recognizer starts the drag.
                    if (Since(now, stateTime) > s.dragTime || Moved()) {
                        Append<GestureDrag>(touch, startX, startY);
                        state = -1;
                    }
                } else {
                    ++tapCount;
                    RaiseTap(tapCount);
                    stateTime = now;
                    state = 1;
                }
                break;
            default:
                break;
        }
    }
    int32_t tapCount = 0;

  private:
    bool CloseToStart() const {
        return Gesture_InchDistance(static_cast<float>(curX - startX), static_cast<float>(curY - startY)) <
               g_GestureSettings.doubleTapDistance;
    }
    // Targets are collected anew at the current point, so the taps of one series can reach
    // different instances.
    void RaiseTap(int32_t count) {
        Collect(GestureKind::Tap, curX, curY, false);
        Raise(GestureKind::Tap, curX, curY, prevX, prevY, "tapcount", count);
    }
};

// First recognizer of each fresh touch. It raises nothing and only decides: held past dragTime or
// moved, the touch becomes a drag; released before that, a tap.
class GestureTouchDown final : public SingleTouch {
  public:
    GestureTouchDown(int32_t touch_, int32_t x, int32_t y) : SingleTouch(kRecognizer_TouchDown, touch_, x, y) {}
    void Process(uint64_t now) override {
        Update(now);
        if (TouchDown(touch)) {
            if (Since(now, stateTime) <= g_GestureSettings.dragTime && !Moved()) return;
            Append<GestureDrag>(touch, startX, startY);
        } else {
            Append<GestureTap>(touch, curX, curY, startX, startY);
        }
        state = -1;
    }
};

// ---- two-touch recognizers ----

// A track's latest raw position and touch index (0, 0 and -1 when the track is gone).
struct TrackView {
    // The sample pointers lead into the track's ring and the track can be erased, so a TrackView
    // is made new in each Process and not kept.
    TouchTrack* track;
    const TouchSample* latest;
    const TouchSample* previous;
    int32_t x = 0, y = 0, touch = -1;
    explicit TrackView(uint32_t id) : track(FindTrack(id)) {
        latest = track ? track->Back(0) : nullptr;
        previous = track ? track->Back(1) : nullptr;
        if (track && latest) {
            x = latest->x;
            y = latest->y;
            touch = track->touch;
        }
    }
    // An ended track stays listed for the pass in which it ended, so the end event can still
    // report its last position and touch index.
    bool Live() const { return track && !track->ended; }
    // A track gets one sample per pass while its touch is down, so this compares the last two
    // passes. With a single sample there is no movement.
    bool MovedSincePrevious() const {
        return previous && latest && (previous->x != latest->x || previous->y != latest->y);
    }
};

class TwoTouch : public GestureRecognizer {
  public:
    TwoTouch(uint32_t kind, uint32_t a, uint32_t b) : GestureRecognizer(kind, g.passTime), track1(a), track2(b) {}
    // Keeps StartTouches from treating either finger as a new press after its single-touch
    // recognizer has ended. Tracks are held by id, so a later press on the same touch index,
    // having a new track, is not mistaken for the old one.
    bool OwnsTouch(int32_t t) const override {
        const TouchTrack* a = FindTrack(track1);
        const TouchTrack* b = FindTrack(track2);
        return (a && a->touch == t) || (b && b->touch == t);
    }
    bool OwnsTrack(uint32_t id) const override { return id == track1 || id == track2; }
    int32_t TouchCount() const override { return 2; }

    uint32_t track1, track2;
    // Set in state 0 and not changed afterwards: every event of the gesture reports the midpoint
    // it began with.
    float midX = 0, midY = 0;

  protected:
    // The 23-key map; the two last keys are the gesture's own.
    int32_t BuildMap(const TrackView& a, const TrackView& b, const char* mid, const char* k1, double v1,
                     const char* k2, double v2, int32_t view, uint64_t* serial) {
        MapBuilder m;
        m.Add("gesture", id);
        m.Add("touch1", a.touch);
        m.Add("touch2", b.touch);
        const TrackView* both[2] = {&a, &b};
        for (int i = 0; i < 2; ++i) {
            const TrackView& t = *both[i];
            int32_t rx, ry;
            RoomOf(view, static_cast<float>(t.x), static_cast<float>(t.y), &rx, &ry);
            float gx, gy;
            GUI_FromWindow(static_cast<float>(t.x), static_cast<float>(t.y), &gx, &gy);
            const std::string n = std::to_string(i + 1);
            m.Add(("posX" + n).c_str(), rx);
            m.Add(("posY" + n).c_str(), ry);
            m.Add(("rawposX" + n).c_str(), t.x);
            m.Add(("rawposY" + n).c_str(), t.y);
            m.Add(("guiposX" + n).c_str(), gx);
            m.Add(("guiposY" + n).c_str(), gy);
        }
        int32_t rx, ry;
        // The room position uses whole pixels, while the raw and GUI keys keep the fraction:
        // touches at x 100 and 105 give 102.5 raw and 102 for the room.
        RoomOf(view, static_cast<float>(static_cast<int32_t>(midX)), static_cast<float>(static_cast<int32_t>(midY)),
               &rx, &ry);
        float gx, gy;
        GUI_FromWindow(midX, midY, &gx, &gy);
        const std::string s = mid;
        // The prefix is the gesture's own word: "midpoint" yields midpointX, rawmidpointX and
        // guimidpointX, and "pivot" does the same for a rotation.
        m.Add((s + "X").c_str(), rx);
        m.Add((s + "Y").c_str(), ry);
        m.Add(("raw" + s + "X").c_str(), midX);
        m.Add(("raw" + s + "Y").c_str(), midY);
        m.Add(("gui" + s + "X").c_str(), gx);
        m.Add(("gui" + s + "Y").c_str(), gy);
        m.Add(k1, v1);
        m.Add(k2, v2);
        return m.Finish(serial);
    }
    void RaiseTwo(GestureKind kind, const TrackView& a, const TrackView& b, const char* mid, const char* k1, double v1,
                  const char* k2, double v2, int32_t view) {
        uint64_t serial = 0;
        const int32_t map = BuildMap(a, b, mid, k1, v1, k2, v2, view, &serial);
        Queue(this, kind, map, serial);
    }
    void Collect(GestureKind kind, bool extend) {
        CollectTargets(static_cast<int32_t>(kind), midX, midY, &targets, extend);
    }
};

// Follows the distance between two tracks, in inches, and reports its change as a ratio. It ends
// as soon as either touch is lifted.
class GesturePinch final : public TwoTouch {
  public:
    GesturePinch(uint32_t a, uint32_t b) : TwoTouch(kRecognizer_Pinch, a, b) {}
    void Process(uint64_t) override {
        TrackView a(track1), b(track2);
        if (state == 0) {
            midX = (a.x + b.x) * 0.5f;
            midY = (a.y + b.y) * 0.5f;
            // Targets are taken once, under the starting midpoint, for all pinch kinds; later
            // movement does not change them.
            Collect(GestureKind::PinchIn, false);
            Collect(GestureKind::PinchOut, true);
            Collect(GestureKind::PinchStart, true);
            Collect(GestureKind::PinchEnd, true);
            startDistance = lastDistance =
                Gesture_InchDistance(static_cast<float>(b.x - a.x), static_cast<float>(b.y - a.y));
            view = View_FindAtWindowPoint(static_cast<int32_t>(midX), static_cast<int32_t>(midY));
            RaiseTwo(GestureKind::PinchStart, a, b, "midpoint", "relativescale", 1, "absolutescale", 1, view);
            state = 1;
            return;
        }
        if (!a.Live() || !b.Live()) {
            RaiseTwo(GestureKind::PinchEnd, a, b, "midpoint", "relativescale", 1, "absolutescale", 1, view);
            state = -1;
            return;
        }
        if (!a.MovedSincePrevious() && !b.MovedSincePrevious()) return;
        const float d = Gesture_InchDistance(static_cast<float>(b.x - a.x), static_cast<float>(b.y - a.y));
        // Absolute compares with the start of the gesture, relative with the previous change: from
        // 2 inches at the start, through 2.5, to 3 now gives 1.5 and 1.2.
        const float absolute = startDistance > 0 ? d / startDistance : 1.0f;
        if (!(lastDistance > 0)) return;
        const float relative = d / lastDistance;
        lastDistance = d;
        // Above 1 the fingers spread, below 1 they close in. Exactly 1, as when both move in
        // parallel, raises nothing.
        if (relative > 1)
            RaiseTwo(GestureKind::PinchOut, a, b, "midpoint", "relativescale", relative, "absolutescale", absolute,
                     view);
        else if (relative < 1)
            RaiseTwo(GestureKind::PinchIn, a, b, "midpoint", "relativescale", relative, "absolutescale", absolute,
                     view);
    }
    float startDistance = 0, lastDistance = 0;
    int32_t view = -1;
};

// Follows the direction from the first track to the second. Angles are kept in radians and turned
// into degrees only for the event maps.
class GestureRotate final : public TwoTouch {
  public:
    GestureRotate(uint32_t a, uint32_t b) : TwoTouch(kRecognizer_Rotate, a, b) {}
    void Process(uint64_t) override {
        TrackView a(track1), b(track2);
        double vx = 0, vy = 0;
        if (a.latest && b.latest) {
            // Uses inches, not pixels, so the angle stays true when the two axes have different
            // pixel densities.
            vx = static_cast<double>(b.latest->inchX) - a.latest->inchX;
            vy = static_cast<double>(b.latest->inchY) - a.latest->inchY;
        }
        const bool hasLength = std::sqrt(vx * vx + vy * vy) > 0;
        if (state == 0) {
            midX = (a.x + b.x) * 0.5f;
            midY = (a.y + b.y) * 0.5f;
            Collect(GestureKind::Rotating, false);
            Collect(GestureKind::RotateStart, true);
            Collect(GestureKind::RotateEnd, true);
            if (hasLength) lastAngle = static_cast<float>(AngleOf(vx, vy));
            view = View_FindAtWindowPoint(static_cast<int32_t>(midX), static_cast<int32_t>(midY));
            RaiseTwo(GestureKind::RotateStart, a, b, "pivot", "relativeangle", 0, "absoluteangle", 0, view);
            state = 1;
            return;
        }
        if (!a.Live() || !b.Live()) {
            RaiseTwo(GestureKind::RotateEnd, a, b, "pivot", "relativeangle", 0, "absoluteangle",
                     accumulated * kDegreesPerRadian, view);
            state = -1;
            return;
        }
        // Two touches on the same point have no direction, so the last angle is kept until they
        // part again.
        if (!hasLength) return;
        const float angle = static_cast<float>(AngleOf(vx, vy));
        if (angle == lastAngle) return;
        const float step = static_cast<float>(ShorterTurn(static_cast<double>(angle) - lastAngle));
        // Summing the short steps lets the absolute angle go past a full turn: going from 350 to
        // 10 degrees adds 20 and does not subtract 340.
        accumulated += step;
        RaiseTwo(GestureKind::Rotating, a, b, "pivot", "relativeangle", step * kDegreesPerRadian, "absoluteangle",
                 accumulated * kDegreesPerRadian, view);
        lastAngle = angle;
    }
    float lastAngle = 0, accumulated = 0;
    int32_t view = -1;
};

// ---- the pass ----

void AddSample(TouchTrack* t, uint64_t now, int32_t x, int32_t y) {
    t->Add(TouchSample{now, x, y, Gesture_PixelsToInchesX(static_cast<float>(x)),
                       Gesture_PixelsToInchesY(static_cast<float>(y))});
}

void UpdateTracks(uint64_t now) {
    std::vector<TouchTrack*> noted;
    for (auto& t : g.tracks) {
        // Tracks marked in an earlier pass are removed now, while one that ends in this pass
        // stays, so that the recognizers can still see it and raise their end events.
        if (t->ended) {
            noted.push_back(t.get());
        } else if (TouchDown(t->touch)) {
            AddSample(t.get(), now, TouchX(t->touch), TouchY(t->touch));
        } else {
            t->ended = true;
            t->endTime = now;
        }
    }
    g.tracks.erase(std::remove_if(g.tracks.begin(), g.tracks.end(),
                                  [&](const std::unique_ptr<TouchTrack>& t) {
                                      return std::find(noted.begin(), noted.end(), t.get()) != noted.end();
                                  }),
                   g.tracks.end());
    // Runs after the removal, so a touch pressed again gets a new track with a new id instead of
    // continuing the old one.
    for (int32_t i = 0; i < kInputDeviceCount; ++i) {
        if (!TouchDown(i)) continue;
        bool tracked = false;
        for (auto& t : g.tracks) tracked = tracked || t->touch == i;
        if (tracked) continue;
        auto t = std::make_unique<TouchTrack>();
        t->touch = i;
        t->id = g.nextTrackId++;
        AddSample(t.get(), now, TouchX(i), TouchY(i));
        // Kept apart because the ring drops its oldest samples; DetectPinches measures the whole
        // movement from this point.
        t->first = *t->Back(0);
        g.tracks.push_back(std::move(t));
    }
}

// Must run after finished recognizers are erased, otherwise a touch one of them has just given up
// would still look owned. A GestureTap waiting for its next press also counts as an owner.
void StartTouches() {
    for (int32_t i = 0; i < kInputDeviceCount; ++i) {
        if (!TouchDown(i)) continue;
        bool owned = false;
        for (auto& r : g.recognizers) owned = owned || r->OwnsTouch(i);
        if (!owned) Append<GestureTouchDown>(i, TouchX(i), TouchY(i));
    }
}

// Whether a pair of tracks is passed over: a recognizer of this kind owns both, or a two-touch recognizer owns
// exactly one of them.
bool PairTaken(uint32_t a, uint32_t b, uint32_t kind) {
    // With A and B in a pinch, a second pinch on A and B is refused, and so is any pair of A or B
    // with a third finger C. A rotation on A and B is allowed, so both gestures can run together.
    for (auto& r : g.recognizers) {
        const bool ownsA = r->OwnsTrack(a), ownsB = r->OwnsTrack(b);
        if (r->kind == kind && ownsA && ownsB) return true;
        if (r->TouchCount() == 2 && ownsA != ownsB) return true;
    }
    return false;
}

void DetectPinches() {
    const GestureSettings& s = g_GestureSettings;
    // The angle settings become cosines, so directions can be compared by dot product: at 45
    // degrees, a cosine above 0.707 means within 45 degrees of straight towards the other finger.
    const double ct = std::cos(s.pinchAngleTowards / kDegreesPerRadian);
    const double ca = std::cos(s.pinchAngleAway / kDegreesPerRadian);
    const double minSquared = static_cast<double>(s.pinchDistance) * s.pinchDistance;
    const size_t n = g.tracks.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            TouchTrack* t1 = g.tracks[i].get();
            TouchTrack* t2 = g.tracks[j].get();
            if (t1->ended || t2->ended) continue;
            if (PairTaken(t1->id, t2->id, kRecognizer_Pinch)) continue;
            const TouchSample* l1 = t1->Back(0);
            const TouchSample* l2 = t2->Back(0);
            if (!l1 || !l2) continue;
            const double d1x = l1->inchX - t1->first.inchX, d1y = l1->inchY - t1->first.inchY;
            const double d2x = l2->inchX - t2->first.inchX, d2y = l2->inchY - t2->first.inchY;
            const double s1 = d1x * d1x + d1y * d1y, s2 = d2x * d2x + d2y * d2y;
            // Compared as squares to save the roots. One finger past pinchDistance is enough; the
            // other may rest.
            if (!(s1 > minSquared) && !(s2 > minSquared)) continue;
            double ux = static_cast<double>(l2->inchX) - l1->inchX, uy = static_cast<double>(l2->inchY) - l1->inchY;
            const double ul = std::sqrt(ux * ux + uy * uy);
            if (ul > 0) {
                ux /= ul;
                uy /= ul;
            } else {
                ux = uy = 0;
            }
            const double n1 = std::sqrt(s1), n2 = std::sqrt(s2);
            const double w1x = n1 > 0 ? d1x / n1 : 0, w1y = n1 > 0 ? d1y / n1 : 0;
            const double w2x = n2 > 0 ? d2x / n2 : 0, w2y = n2 > 0 ? d2y / n2 : 0;
            const double c1 = w1x * ux + w1y * uy;
            // Negated because u points from the first track to the second. For both fingers, +1
            // now means straight towards the other and -1 straight away.
            const double c2 = -(w2x * ux + w2y * uy);
            auto passes = [&](double c) { return c > ct || c < -ca; };
            bool ok;
            // A finger that moved less than 0.001 inch has no usable direction, so the other is
            // judged alone. If both moved, their directions must be more than 135 degrees apart
            // and one must lie on the line between them. First finger from x 0.7 to 1, second from
            // 3.3 to 3: c1 and c2 are 1, the dot product is -1, and a pinch starts.
            if (n1 < 0.001) ok = n2 < 0.001 ? passes(c1) : passes(c2);
            else if (n2 < 0.001) ok = passes(c1);
            else ok = (w1x * w2x + w1y * w2y) < -std::cos(kPi / 4) && (passes(c1) || passes(c2));
            // Takes effect for the pairs still to come: with three fingers, the first pair that
            // qualifies shuts out the others through PairTaken.
            if (ok) Append<GesturePinch>(t1->id, t2->id);
        }
    }
}

void DetectRotations(uint64_t now) {
    // A rotate time beyond the clock's range puts the window's start at the end of the range instead.
    const int64_t rotateTime = g_GestureSettings.rotateTime;
    int64_t limit;
    if (__builtin_sub_overflow(static_cast<int64_t>(now), rotateTime, &limit))
        limit = rotateTime < 0 ? INT64_MAX : INT64_MIN;
    const double threshold = g_GestureSettings.rotateAngle / kDegreesPerRadian;
    const size_t n = g.tracks.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            TouchTrack* t1 = g.tracks[i].get();
            TouchTrack* t2 = g.tracks[j].get();
            if (t1->ended || t2->ended) continue;
            if (PairTaken(t1->id, t2->id, kRecognizer_Rotate)) continue;
            int32_t k1 = 0, k2 = 0;
            const TouchSample* s1 = t1->Back(k1);
            const TouchSample* s2 = t2->Back(k2);
            if (!s1 || !s2) continue;
            // Walks both histories from the newest sample backwards and sums the turn of the line
            // between the tracks. The sum therefore has the opposite sign of the real turn, which
            // does not matter as only its size is tested.
            int64_t oldest = static_cast<int64_t>(now);
            double total = 0, previousAngle = 0;
            bool havePrevious = false;
            for (;;) {
                const int64_t a = static_cast<int64_t>(s1->time), b = static_cast<int64_t>(s2->time);
                oldest = std::min(a, b);
                // Both samples lie before the window, so the walk has covered all of it. oldest is
                // set before this test so that the final check sees it.
                if (a < limit && b < limit)
                    break;
                const double vx = static_cast<double>(s2->inchX) - s1->inchX,
                             vy = static_cast<double>(s2->inchY) - s1->inchY;
                if (std::sqrt(vx * vx + vy * vy) > 0) {
                    const double angle = AngleOf(vx, vy);
                    if (havePrevious) {
                        const double next = total + ShorterTurn(angle - previousAngle);
                        // The turn must not change sides. When the sum would cross zero the walk
                        // stops, and if it has not reached the window's start by then, the pair is
                        // refused below.
                        if ((total > 0 && next < 0) || (total < 0 && next > 0)) break;
                        total = next;
                    }
                    havePrevious = true;
                    previousAngle = angle;
                }
                const TouchSample* e1 = t1->Back(k1 + 1);
                const TouchSample* e2 = t2->Back(k2 + 1);
                if (!e1 || !e2) break;
                // Steps back whichever sample is newer, or both when their times match, so the
                // pair compared stays close in time.
                if (a == b) {
                    s1 = t1->Back(++k1);
                    s2 = t2->Back(++k2);
                } else if (a > b) {
                    s1 = t1->Back(++k1);
                } else {
                    s2 = t2->Back(++k2);
                }
            }
            // The touches must have been followed back to the start of the window, so a fast turn
            // by fingers that have just landed does not count yet. With rotateAngle at 30, the sum
            // must exceed about 0.52 radians.
            if (oldest <= limit && std::fabs(total) > threshold) Append<GestureRotate>(t1->id, t2->id);
        }
    }
}

// Runs after all recognizers have processed, so handlers do not run in the middle of a
// recognizer's step. For each event the local targets come first, then every instance of the
// objects with the global event, wherever it is.
void DispatchEvents() {
    for (const GestureEvent& e : g.events) {
        g_EventDataMap = e.map;
        int64_t stamp = g_EventPassCounter++;
        for (int32_t id : e.targets) {
            // Looked up again for each target, since an earlier handler may have destroyed or
            // deactivated it. The event test is needed because one target list serves several
            // kinds.
            CInstance* inst = Instance_FindById(id);
            if (!inst || Skipped(inst, stamp) || !inst->object || !inst->object->HasEvent(kEventGesture, e.kind))
                continue;
            Event_Perform(inst, inst, kEventGesture, e.kind);
        }
        const int32_t global = kGestureGlobalBase + e.kind;
        const ObjectEventList& objects = g_ObjectEventLists[kEventGesture][global];
        for (int32_t i = 0; i < g_ObjectEventCounts[kEventGesture][global]; ++i) {
            CObject* object = Object_FindByIndex(static_cast<int32_t>(objects.objects[i]));
            if (!object) continue;
            for (ObjectListNode* node = object->instances.head; node;) {
                // Read before the handler runs, because the handler may take this instance out of
                // the list.
                ObjectListNode* next = node->next;
                CInstance* inst = node->instance;
                if (!Skipped(inst, stamp)) Event_Perform(inst, inst, kEventGesture, global);
                node = next;
            }
        }
        g_EventDataMap = -1;
    }
}

}  // namespace

GestureRecognizer::GestureRecognizer(uint32_t kind_, uint64_t now)
    : id(g.nextRecognizerId++), kind(kind_), stateTime(now), lastProcessTime(now) {}

// head is the next slot to write and tail the oldest sample. When head catches up with tail, the
// oldest is given up, so the ring holds one less than its size: in a ring of 4 starting at 0, the
// fourth Add leaves three samples.
void TouchTrack::Add(const TouchSample& s) {
    ring[head] = s;
    head = (head + 1) % kTouchRingSize;
    if (head == tail) tail = (tail + 1) % kTouchRingSize;
}

const TouchSample* TouchTrack::Back(int32_t k) const {
    if (k < 0 || k >= Count()) return nullptr;
    // k counts back from the newest sample, which is 0. Adding twice the size keeps the left side
    // of % positive: with head at 0 and k at 0 the result is the last slot.
    return &ring[(head - 1 - k + 2 * kTouchRingSize) % kTouchRingSize];
}

// Local events use the kind itself, global ones the same number above kGestureGlobalBase. A kind
// out of range gives -1.
int32_t Gesture_EventNumber(int32_t kind, bool global) {
    if (kind < 0 || kind >= kGestureKindCount) return -1;
    return global ? kGestureGlobalBase + kind : kind;
}

float Gesture_PixelsToInchesX(float pixels) { return pixels / static_cast<float>(PixelsPerInch(LOGPIXELSX)); }
float Gesture_PixelsToInchesY(float pixels) { return pixels / static_cast<float>(PixelsPerInch(LOGPIXELSY)); }

// Each axis is scaled by its own density before the length is taken. Also fed with pixels per
// second, which gives inches per second.
float Gesture_InchDistance(float dx, float dy) {
    const float x = Gesture_PixelsToInchesX(dx), y = Gesture_PixelsToInchesY(dy);
    return std::sqrt(x * x + y * y);
}

void Gesture_ClearEvents() {
    for (GestureEvent& e : g.events) {
        // Held across both the ownership check and the destruction, so the id cannot pass to
        // another map in between.
        std::lock_guard<std::recursive_mutex> guard(DS_Lock());
        // A script may have destroyed the map and its id gone to another map since: only the event's own goes.
        if (e.map >= 0 && OwnMap(e)) DSMap_Destroy(e.map);
    }
    g.events.clear();
}

void Gesture_Process() {
    // Counted once and then remembered; Gesture_Reset is what makes it count again. While the sum
    // is 0, no touch is tracked at all.
    if (g.presence < 0) {
        int32_t sum = 0;
        for (int32_t k = 0; k < kGestureKindCount; ++k)
            sum += g_ObjectEventCounts[kEventGesture][k] + g_ObjectEventCounts[kEventGesture][kGestureGlobalBase + k];
        g.presence = sum;
    }
    if (g.presence == 0) return;
    Gesture_ClearEvents();
    const uint64_t now = InputHooks_Microseconds();
    g.passTime = now;
    UpdateTracks(now);
    std::vector<GestureRecognizer*> finished;
    // Goes by index because Process may append and make the vector move its storage; the
    // recognizers themselves stay where they are. Finished ones are only noted, as erasing here
    // would shift those still to run.
    for (size_t i = 0; i < g.recognizers.size(); ++i) {
        GestureRecognizer* r = g.recognizers[i].get();
        r->Process(now);
        // Set after Process, which still needs the time of the previous pass to work out a drag's
        // release speed.
        r->lastProcessTime = now;
        if (r->state == -1) finished.push_back(r);
    }
    DispatchEvents();
    g.recognizers.erase(std::remove_if(g.recognizers.begin(), g.recognizers.end(),
                                       [&](const std::unique_ptr<GestureRecognizer>& r) {
                                           return std::find(finished.begin(), finished.end(), r.get()) !=
                                                  finished.end();
                                       }),
                        g.recognizers.end());
    StartTouches();
    // Pairs are searched after the recognizers have run, so a gesture found now raises its start
    // event in the next pass.
    DetectPinches();
    DetectRotations(now);
}

// Drops gestures in progress without raising their end events. The settings return to their
// defaults as well, so custom values must be set again afterwards.
void Gesture_Reset() {
    Gesture_ClearEvents();
    g.tracks.clear();
    g.recognizers.clear();
    g.presence = -1;
    g_GestureSettings = GestureSettings{};
}

// These three give a view of the live lists; the next Gesture_Process or Gesture_Reset may remove
// what they refer to.
const std::vector<std::unique_ptr<TouchTrack>>& Gesture_Tracks() { return g.tracks; }
const std::vector<std::unique_ptr<GestureRecognizer>>& Gesture_Recognizers() { return g.recognizers; }
const std::vector<GestureEvent>& Gesture_QueuedEvents() { return g.events; }
