// Touch gestures: the up to ten touches of the input state (touch i is down while mouse device i's left button
// is down in the frame copy, at that device's window position) become tap, double tap, drag, flick, pinch and
// rotate events of event type 13: a local form (number = kind) on the instances under the touch and a global
// form (64 + kind) on every instance whose object has it, each with a ds_map read through event_data.
//
//   Gesture_Process();   // each step, before the mouse events
//
// A press becomes a GestureTouchDown, which ends as a drag (held past the drag time, or moved past the drag
// distance in one frame) or a tap; a tap waits for further presses (double taps); two tracked touches moving
// apart or together start a pinch, turning about each other a rotation. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

enum class GestureKind : int32_t {
    Tap = 0,
    DoubleTap = 1,
    DragStart = 2,
    Dragging = 3,
    DragEnd = 4,
    Flick = 5,
    PinchStart = 6,
    PinchIn = 7,
    PinchOut = 8,
    PinchEnd = 9,
    RotateStart = 10,
    Rotating = 11,
    RotateEnd = 12,
};
constexpr int32_t kGestureKindCount = 13;
constexpr int32_t kEventGesture = 13;
constexpr int32_t kGestureGlobalBase = 64;

// The tuning settings; the setters store whatever they are given.
struct GestureSettings {
    int64_t dragTime = 160000;         // microseconds
    float dragDistance = 0.1f;         // inches
    float flickSpeed = 2.0f;           // inches per second
    int64_t doubleTapTime = 100000;    // microseconds
    float doubleTapDistance = 0.1f;    // inches
    float pinchDistance = 0.1f;        // inches
    float pinchAngleTowards = 45.0f;   // degrees
    float pinchAngleAway = 45.0f;      // degrees
    int64_t rotateTime = 160000;       // microseconds
    float rotateAngle = 5.0f;          // degrees
    bool tapCount = true;
};
extern GestureSettings g_GestureSettings;

// The event number of a kind: kind, or 64 + kind for the global form; -1 for a kind above 12.
int32_t Gesture_EventNumber(int32_t kind, bool global);

struct TouchSample {
    uint64_t time;
    int32_t x, y;
    float inchX, inchY;
};

constexpr int32_t kTouchRingSize = 64;

struct TouchTrack {
    int32_t touch = 0;
    uint32_t id = 0;
    TouchSample first{};
    TouchSample ring[kTouchRingSize] = {};
    int32_t head = 0, tail = 0;
    bool ended = false;
    uint64_t endTime = 0;

    void Add(const TouchSample& s);
    int32_t Count() const { return (head - tail + kTouchRingSize) % kTouchRingSize; }
    // The sample k places back from the latest (0 the latest); null when the ring holds fewer.
    const TouchSample* Back(int32_t k) const;
};

struct GestureEvent {
    int32_t kind;
    int32_t map;              // ds_map id, -1 none
    // The serial of the map made for it: a later map under the same id, made after a script destroyed this one,
    // has another.
    uint64_t mapSerial;
    std::vector<int32_t> targets;
};

enum GestureRecognizerKind : uint32_t {
    kRecognizer_TouchDown = 0,
    kRecognizer_Tap = 1,
    kRecognizer_SecondTap = 2,
    kRecognizer_Drag = 3,
    kRecognizer_Pinch = 4,
    kRecognizer_Rotate = 5,
};

class GestureRecognizer {
  public:
    GestureRecognizer(uint32_t kind, uint64_t now);
    virtual ~GestureRecognizer() = default;
    virtual void Process(uint64_t now) = 0;
    virtual bool OwnsTouch(int32_t touch) const = 0;
    virtual bool OwnsTrack(uint32_t track) const = 0;
    virtual int32_t TouchCount() const = 0;

    uint32_t id;
    uint32_t kind;
    std::vector<int32_t> targets;
    int32_t state = 0;
    uint64_t stateTime;
    uint64_t lastProcessTime;
};

// The gesture pass of the step.
void Gesture_Process();
// Frees every queued event and destroys its map (when the map is still the event's own).
void Gesture_ClearEvents();
// Forgets everything (a new game: tracks, recognizers, events, the presence count and the settings).
void Gesture_Reset();

// Inspection for tests: the live tracks and recognizers.
const std::vector<std::unique_ptr<TouchTrack>>& Gesture_Tracks();
const std::vector<std::unique_ptr<GestureRecognizer>>& Gesture_Recognizers();
const std::vector<GestureEvent>& Gesture_QueuedEvents();

// Pixels to inches by the screen's pixels per inch, and the length of an offset in inches.
float Gesture_PixelsToInchesX(float pixels);
float Gesture_PixelsToInchesY(float pixels);
float Gesture_InchDistance(float dx, float dy);

// Registers the gesture_* built-ins (the end of the "Interaction.." group).
void InitGestureFunctions();
