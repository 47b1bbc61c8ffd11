// Gestures from scripted touch timelines on a fake clock: taps, double and triple taps in both tap counting
// modes, holds that become drags, flicks, pinches, rotations across the 2 pi wrap, local forms on the instance
// under the touch, and the event maps.
#include <cmath>

#include "input/Gesture.h"
#include "input/IO.h"
#include "instances/Event.h"
#include "rooms/cameras/CameraRender.h"
#include "sprites/CSprite.h"
#include "sprites/SpriteTable.h"
#include "tests/frame/FrameFixture.h"
#include "tests/input/InputFixture.h"

using namespace frametest;

namespace {

constexpr uint64_t kFrame = 16667;  // microseconds of a 60-per-second frame
// At 96 pixels per inch: 9.6 pixels are 0.1 inch.

// One gesture event as an event of the game saw it: its number and its map.
struct Seen {
    int32_t number;
    std::map<std::string, double> map;
};
std::vector<Seen> g_seen;

void Capture(CInstance*) {
    Seen s{g_EventNumber, {}};
    if (DSMap* m = DSMap_Get(g_EventDataMap))
        m->ForEach([&](const DSMapPair& p) { s.map[ScriptString_Text(p.key.str)] = RValue_GetReal(&p.value); });
    g_seen.push_back(s);
}

EventDef On(int32_t number) { return {kEventGesture, number, kHookCode}; }

// An object with the global form of every gesture kind.
ObjectDef Everything() {
    ObjectDef o{"watcher", {}};
    for (int32_t k = 0; k < kGestureKindCount; ++k) o.events.push_back(On(kGestureGlobalBase + k));
    return o;
}

class GestureTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        inputtest::g_clock = 1000000;
        g_InputHooks = InputHooks{};
        g_InputHooks.microseconds = inputtest::FakeClock;
        Gesture_Reset();
        g_seen.clear();
        g_hook = Capture;
        g_InputState.firstLatch = false;
    }
    void TearDown() override {
        inputtest::ReleaseResults();
        Gesture_Reset();
        for (CSprite* s : g_SpriteTable.items) delete s;
        g_SpriteTable.items.clear();
        g_InputHooks = InputHooks{};
        FrameTest::TearDown();
    }
    // One frame: the clock moves on, the input is latched and the gesture pass runs.
    void Frame(uint64_t us = kFrame) {
        inputtest::g_clock += us;
        IO_Update();
        Gesture_Process();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // The kinds seen (global numbers taken back to kinds), emptied.
    std::vector<int32_t> Kinds() {
        std::vector<int32_t> k;
        for (const Seen& s : g_seen)
            k.push_back(s.number >= kGestureGlobalBase ? s.number - kGestureGlobalBase : s.number);
        return k;
    }
    const Seen& Last() { return g_seen.back(); }
    void Tap(int32_t id, int32_t x, int32_t y, int framesHeld = 2) {
        IO_TouchDown(id, x, y);
        Frames(framesHeld);
        IO_TouchUp(id, x, y);
        Frame();
    }
};

using K = std::vector<int32_t>;
const int32_t kTap = 0, kDouble = 1, kDragStart = 2, kDragging = 3, kDragEnd = 4, kFlick = 5, kPinchStart = 6,
              kPinchIn = 7, kPinchOut = 8, kPinchEnd = 9, kRotateStart = 10, kRotating = 11, kRotateEnd = 12;

}  // namespace

TEST_F(GestureTest, AGameWithoutGestureEventsKeepsNoTracks) {
    Build({{"plain", {{EVENT_STEP, 0, ""}}}}, {{{0}}});
    IO_TouchDown(1, 10, 10);
    Frames(3);
    EXPECT_TRUE(Gesture_Tracks().empty());
    EXPECT_TRUE(Gesture_Recognizers().empty());
}

TEST_F(GestureTest, ATapWithTapCountingOnAndOff) {
    Build({Everything()}, {{{0}}});
    IO_TouchDown(1, 50, 50);
    Frames(6);  // 0.1 s held still: below the drag time
    EXPECT_EQ(Kinds(), K{});
    IO_TouchUp(1, 50, 50);
    Frame();
    ASSERT_EQ(Kinds(), K{kTap}) << "counting on: the tap in the pass of the release";
    EXPECT_EQ(Last().map.at("tapcount"), 1);
    EXPECT_EQ(Last().map.at("rawposX"), 50);
    EXPECT_EQ(Last().map.size(), 21u) << "20 keys and tapcount";
    Frames(10);
    EXPECT_EQ(Kinds(), K{kTap});
    EXPECT_TRUE(Gesture_Recognizers().empty());

    g_seen.clear();
    g_GestureSettings.tapCount = false;
    IO_TouchDown(1, 50, 50);
    Frames(6);
    IO_TouchUp(1, 50, 50);
    Frame();
    EXPECT_EQ(Kinds(), K{}) << "counting off: nothing until the double tap time has passed";
    Frames(6);  // 0.1 s after the release
    Frame();
    ASSERT_EQ(Kinds(), K{kTap});
    EXPECT_EQ(Last().map.at("tapcount"), 1);
}

TEST_F(GestureTest, DoubleAndTripleTapsWithCountingOn) {
    Build({Everything()}, {{{0}}});
    Tap(1, 100, 100);
    Tap(1, 104, 102);  // 0.05 inch from the first press
    Tap(1, 101, 99);
    std::vector<double> counts;
    for (const Seen& s : g_seen)
        if (s.number == kGestureGlobalBase + kTap) counts.push_back(s.map.at("tapcount"));
    EXPECT_EQ(Kinds(), (K{kTap, kTap, kDouble, kTap})) << "the second tap, then the double tap; the third only a tap";
    EXPECT_EQ(counts, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(g_seen[0].map.at("gesture"), g_seen[1].map.at("gesture")) << "one tap sequence, one recognizer";
    EXPECT_NE(g_seen[1].map.at("gesture"), g_seen[2].map.at("gesture"));
}

TEST_F(GestureTest, ADoubleTapWithCountingOffRaisesOnlyTheDoubleTap) {
    Build({Everything()}, {{{0}}});
    g_GestureSettings.tapCount = false;
    Tap(1, 100, 100);
    Tap(1, 103, 100);
    Frames(10);
    EXPECT_EQ(Kinds(), (K{kDouble}));
    // A second press far from the first: the first tap is raised, then the second alone.
    g_seen.clear();
    Tap(1, 100, 100);
    Tap(1, 200, 100);
    Frames(10);
    EXPECT_EQ(Kinds(), (K{kTap, kTap}));
}

TEST_F(GestureTest, APressHeldStillBecomesADragAndAFastReleaseAFlick) {
    Build({Everything()}, {{{0}}});
    IO_TouchDown(1, 30, 40);
    Frames(12);  // 0.2 s
    ASSERT_EQ(Kinds(), K{kDragStart}) << "held past the drag time: a drag, no tap";
    for (const char* k : {"diffX", "diffY", "rawdiffX", "rawdiffY", "guidiffX", "guidiffY"})
        EXPECT_EQ(Last().map.at(k), 0) << k;
    EXPECT_EQ(Last().map.at("rawstartposX"), 30);
    g_seen.clear();
    // Moving 8 pixels a frame (480 pixels, 5 inches, a second), released while moving.
    for (int i = 1; i <= 3; ++i) {
        IO_TouchMove(1, 30 + 8 * i, 40);
        Frame();
    }
    IO_TouchUp(1, 54, 40);
    Frame();
    EXPECT_EQ(Kinds(), (K{kDragging, kDragging, kDragging, kDragEnd, kFlick}));
    EXPECT_EQ(g_seen[0].map.at("rawdiffX"), 8);
    EXPECT_EQ(g_seen[3].map.at("isflick"), 1);
    const double id = g_seen[0].map.at("gesture");
    for (const Seen& s : g_seen) EXPECT_EQ(s.map.at("gesture"), id) << "all events of one drag share its id";

    // Released after a still frame: no flick.
    g_seen.clear();
    IO_TouchDown(2, 100, 100);
    Frame();
    IO_TouchMove(2, 120, 100);  // 0.21 inch in one frame: a drag at once, starting where the press began
    Frame();
    Frame();
    IO_TouchUp(2, 120, 100);
    Frame();
    EXPECT_EQ(Kinds(), (K{kDragStart, kDragEnd}));
    EXPECT_EQ(g_seen[0].map.at("rawstartposX"), 100);
    EXPECT_EQ(Last().map.at("isflick"), 0);
}

TEST_F(GestureTest, ANegativeDragTimeMakesEveryPressADrag) {
    Build({Everything()}, {{{0}}});
    inputtest::RegisterOnce();
    inputtest::Call("gesture_drag_time", {RValue_Real(-1e-6)});
    EXPECT_EQ(inputtest::Real(inputtest::Call("gesture_get_drag_time")), -1e-6);
    EXPECT_EQ(g_GestureSettings.dragTime, -1);
    IO_TouchDown(1, 10, 10);
    Frame();  // the touch-down recognizer is made here
    Frame();  // and becomes a drag the first time it is processed
    EXPECT_EQ(Kinds(), K{kDragStart});
    inputtest::Call("gesture_tap_count", {RValue_Real(0)});
    EXPECT_EQ(inputtest::Real(inputtest::Call("gesture_get_tap_count")), 0);
    inputtest::Call("gesture_double_tap_time", {RValue_Real(0.25)});
    EXPECT_EQ(g_GestureSettings.doubleTapTime, 250000);

    // Times no 64-bit count of microseconds holds become the most negative one, as every number taken to an
    // integer does; the rotation window of two live touches is then still worked out without overflowing.
    for (double t : {std::nan(""), HUGE_VAL, -1e300}) {
        inputtest::Call("gesture_rotate_time", {RValue_Real(t)});
        EXPECT_EQ(g_GestureSettings.rotateTime, INT64_MIN) << t;
    }
    g_seen.clear();
    IO_TouchDown(2, 200, 200);
    for (int i = 0; i < 5; ++i) {
        IO_TouchMove(2, 200 + 10 * i, 200 + 20 * i);
        Frame();
    }
    for (int32_t kind : Kinds()) EXPECT_NE(kind, kRotateStart);
}

TEST_F(GestureTest, TwoTouchesMovingApartPinchOutAndEndWhenOneLifts) {
    Build({Everything()}, {{{0}}});
    IO_TouchDown(1, 100, 100);
    IO_TouchDown(2, 200, 100);
    Frame();
    for (int i = 1; i <= 6; ++i) {  // 0.0625 inch a frame each: a pinch from the second frame on
        IO_TouchMove(1, 100 - 6 * i, 100);
        IO_TouchMove(2, 200 + 6 * i, 100);
        Frame();
    }
    IO_TouchUp(2, 236, 100);
    Frame();
    Frame();
    std::vector<int32_t> pinch;
    for (int32_t k : Kinds())
        if (k >= kPinchStart && k <= kPinchEnd) pinch.push_back(k);
    ASSERT_FALSE(pinch.empty());
    EXPECT_EQ(pinch.front(), kPinchStart);
    EXPECT_EQ(pinch.back(), kPinchEnd);
    bool out = false;
    for (const Seen& s : g_seen) {
        if (s.number == kGestureGlobalBase + kPinchOut) {
            out = true;
            EXPECT_GT(s.map.at("relativescale"), 1);
            EXPECT_GT(s.map.at("absolutescale"), 1);
            EXPECT_EQ(s.map.at("touch1"), 0);
            EXPECT_EQ(s.map.at("touch2"), 1);
            EXPECT_EQ(s.map.size(), 23u);
        }
        if (s.number == kGestureGlobalBase + kPinchEnd) {
            EXPECT_EQ(s.map.at("relativescale"), 1);
            EXPECT_EQ(s.map.at("absolutescale"), 1);
        }
        EXPECT_NE(s.number, kGestureGlobalBase + kPinchIn);
    }
    EXPECT_TRUE(out);
}

TEST_F(GestureTest, ARotationAcrossTheWrapOfTheAngleStaysSmooth) {
    Build({Everything()}, {{{0}}});
    const double kPi = 3.14159265358979323846;
    auto place = [&](int32_t id, double degrees, bool down) {
        const double a = degrees * kPi / 180;
        const int32_t x = 300 + static_cast<int32_t>(std::lround(100 * std::sin(a)));
        const int32_t y = 300 + static_cast<int32_t>(std::lround(100 * std::cos(a)));
        if (down) IO_TouchDown(id, x, y);
        else IO_TouchMove(id, x, y);
    };
    IO_TouchDown(1, 300, 300);  // the pivot touch stays
    place(2, -30, true);        // the other turns from -30 to +30 degrees about it
    Frame();
    for (int d = -28; d <= 30; d += 2) {
        place(2, d, false);
        Frame();
    }
    std::vector<double> relative, absolute;
    for (const Seen& s : g_seen)
        if (s.number == kGestureGlobalBase + kRotating) {
            relative.push_back(s.map.at("relativeangle"));
            absolute.push_back(s.map.at("absoluteangle"));
        }
    ASSERT_GE(relative.size(), 10u);
    for (size_t i = 0; i < relative.size(); ++i) {
        EXPECT_LT(std::fabs(relative[i]), 3.0) << "step " << i << " across the wrap";
        if (i > 0) {
            EXPECT_NEAR(absolute[i] - absolute[i - 1], relative[i], 1e-3);
        }
    }
    EXPECT_GT(std::fabs(absolute.back()), 30.0);
    IO_TouchUp(2, 0, 0);
    Frame();
    ASSERT_EQ(Kinds().back(), kRotateEnd);
    EXPECT_NEAR(Last().map.at("absoluteangle"), absolute.back(), 1e-3) << "the end reports the accumulated angle";
}

TEST_F(GestureTest, TheLocalFormGoesToTheInstanceUnderTheTouch) {
    auto* sprite = new CSprite;
    sprite->width = sprite->height = 20;
    sprite->bboxRight = sprite->bboxBottom = 19;
    sprite->frameCount = 1;
    g_SpriteTable.items.push_back(sprite);
    Build({{"button", {On(kTap), On(kGestureGlobalBase + kTap)}}}, {{{0, 0, 0}, {0, 200, 200}}});
    for (CInstance* i = Room_Current()->activeInstances.head; i; i = i->roomNext) Instance_SetSpriteIndex(i, 0);
    g_log.clear();
    Tap(1, 5, 5);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const Entry& e : g_log) got.push_back({e.self, e.number});
    EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{{100001, kTap}, {100001, 64}, {100002, 64}}))
        << "the local tap only under the touch, the global one everywhere";

    // A window of half the room's size: window (15, 15) is room (30, 30), outside the 20-pixel sprite at (0, 0).
    // An instance on a UI layer that is not drawn in GUI space is tested at that room position too.
    const CameraRenderHooks saved = g_CameraRenderHooks;
    g_CameraRenderHooks.windowSize = [](int32_t* w, int32_t* h) { *w = 320, *h = 240; };
    Room_Current()->activeInstances.head->instanceFlags |= kInstanceFlag_OnUILayer;
    for (const auto& [x, hit] : {std::pair{15, false}, std::pair{5, true}}) {
        Frames(10);  // past the double tap time
        g_log.clear();
        Tap(1, x, x);
        bool local = false;
        for (const Entry& e : g_log) local = local || (e.self == 100001 && e.number == kTap);
        EXPECT_EQ(local, hit) << "a tap at window (" << x << ", " << x << ")";
    }
    g_CameraRenderHooks = saved;
}

TEST_F(GestureTest, EventMapsLastUntilTheNextPass) {
    Build({Everything()}, {{{0}}});
    IO_TouchDown(1, 50, 50);
    Frames(2);
    IO_TouchUp(1, 50, 50);
    Frame();
    ASSERT_EQ(Gesture_QueuedEvents().size(), 1u);
    const int32_t map = Gesture_QueuedEvents()[0].map;
    EXPECT_NE(DSMap_Get(map), nullptr);
    EXPECT_EQ(g_EventDataMap, -1) << "event_data is set only while the event runs";
    // The game destroys the map itself and the id goes to a new map: the next pass leaves that one alone.
    DSMap_Destroy(map);
    const int32_t other = DSMap_CreateFromValues(1, "mine", 1.0, nullptr);
    ASSERT_EQ(other, map);
    Frame();
    EXPECT_NE(DSMap_Get(other), nullptr);
    DSMap_Destroy(other);

    // A game that changes the map it was given (a key added, one deleted, the "gesture" value replaced) still
    // leaves it to the gesture pass, which frees it: a drag that does so every frame does not pile up maps.
    g_hook = [](CInstance*) {
        DSMap* m = DSMap_Get(g_EventDataMap);
        if (!m) return;
        m->AddKeyValue("handled", 1, nullptr);
        RValue key = RValue_Undefined();
        RValue_SetString(&key, "touch");
        m->Delete(&key);
        RValue_SetString(&key, "gesture");
        RValue value = RValue_Real(-5);
        m->Replace(&key, &value);
        RValue_Free(&key);
    };
    const int32_t live = DSMap_LiveCount();
    IO_TouchDown(1, 50, 50);
    Frames(20);  // a drag: Dragging each frame the touch moves
    for (int i = 0; i < 20; ++i) {
        IO_TouchMove(1, 50 + 10 * i, 50);
        Frame();
    }
    IO_TouchUp(1, 250, 50);
    Frames(3);
    EXPECT_EQ(DSMap_LiveCount(), live) << "every changed map was freed by a later pass";
}
