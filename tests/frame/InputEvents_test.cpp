// Key and mouse events from a scripted input state: the live state is written as the window messages would,
// the frame's input phase latches it, and the keyboard and mouse passes send the events.
#include "tests/frame/FrameFixture.h"

#include "game/InputEvents.h"
#include "input/IO.h"
#include "rooms/GUISpace.h"
#include "sprites/CSprite.h"
#include "sprites/SpriteTable.h"

using namespace frametest;

namespace {

ObjectDef KeyObject() {
    return {"keys",
            {{EVENT_KEYBOARD, 65, ""},
             {EVENT_KEYPRESS, 65, ""},
             {EVENT_KEYRELEASE, 65, ""},
             {EVENT_KEYBOARD, 0, ""},
             {EVENT_KEYBOARD, 1, ""},
             {EVENT_KEYPRESS, 0, ""},
             {EVENT_KEYPRESS, 1, ""},
             {EVENT_KEYRELEASE, 0, ""},
             {EVENT_KEYRELEASE, 1, ""}}};
}

ObjectDef MouseObject() {
    ObjectDef o{"mouse", {}};
    for (int32_t n : {0, 3, 4, 7, 50, 51, 53, 56, 60, 61}) o.events.push_back({EVENT_MOUSE, n, ""});
    return o;
}

std::vector<std::pair<int32_t, int32_t>> Events() {
    std::vector<std::pair<int32_t, int32_t>> v;
    for (const Entry& e : g_log) v.push_back({e.type, e.number});
    g_log.clear();
    return v;
}

using Seq = std::vector<std::pair<int32_t, int32_t>>;

}  // namespace

class InputEventsTest : public FrameTest {};

TEST_F(InputEventsTest, KeyPressHoldAndReleaseGiveTheirEventsOnce) {
    Build({KeyObject()}, {{{0}}});
    auto frame = [] {
        IO_Update();
        HandleKeyboard();
        return Events();
    };
    EXPECT_EQ(frame(), (Seq{{5, 0}, {9, 0}, {10, 0}}));  // nothing held: the no-key forms
    Input_KeyDown(65, false);
    EXPECT_EQ(frame(), (Seq{{5, 65}, {9, 65}, {5, 1}, {9, 1}, {10, 0}}));
    Input_KeyDown(65, true);  // auto-repeat: still held, not pressed again
    EXPECT_EQ(frame(), (Seq{{5, 65}, {5, 1}, {9, 0}, {10, 0}}));
    Input_KeyUp(65);
    EXPECT_EQ(frame(), (Seq{{10, 65}, {5, 0}, {9, 0}, {10, 1}}));
    EXPECT_EQ(frame(), (Seq{{5, 0}, {9, 0}, {10, 0}}));
}

TEST_F(InputEventsTest, KeysBelowEightGiveNoKeyEvents) {
    Build({{"k", {{EVENT_KEYBOARD, 7, ""}, {EVENT_KEYBOARD, 8, ""}, {EVENT_KEYBOARD, 1, ""}}}}, {{{0}}});
    g_InputState.frame.keyDown[7] = 1;
    HandleKeyboard();
    EXPECT_EQ(Events(), (Seq{}));  // key 7 is not looked at, so no key counts as down
    g_InputState.frame.keyDown[8] = 1;
    HandleKeyboard();
    EXPECT_EQ(Events(), (Seq{{5, 8}, {5, 1}}));
}

TEST_F(InputEventsTest, MouseButtonsGivePressedThenHeldThenReleased) {
    Build({MouseObject()}, {{{0}}});
    auto frame = [] {
        IO_Update();
        HandleMouse();
        return Events();
    };
    IO_MouseMove(3, 4);
    IO_MouseButtonDown(1, 3, 4);
    // The instance has no sprite: it is never under the mouse, so only the global events arrive.
    EXPECT_EQ(frame(), (Seq{{6, 53}, {6, 50}}));
    EXPECT_EQ(g_MouseWindowX, 3);
    EXPECT_EQ(g_MouseRoomY, 4);
    EXPECT_EQ(frame(), (Seq{{6, 50}}));
    IO_MouseButtonUp(1, 3, 4);
    EXPECT_EQ(frame(), (Seq{{6, 56}}));
    IO_MouseWheel(120);
    EXPECT_EQ(frame(), (Seq{{6, 60}}));
    IO_MouseWheel(-240);
    EXPECT_EQ(frame(), (Seq{{6, 61}}));
    EXPECT_EQ(frame(), (Seq{}));
}

TEST_F(InputEventsTest, InstancesNeverReachedByTheMouseGetNoEnterOrLeave) {
    Build({{"m", {{EVENT_MOUSE, 10, ""}, {EVENT_MOUSE, 11, ""}}}}, {{{0}}});
    CInstance* a = First();
    EXPECT_EQ(Instance_GetMouseState(a), 2);
    for (int i = 0; i < 3; ++i) {
        IO_MouseMove(i * 10, i * 10);
        IO_Update();
        HandleMouse();
    }
    EXPECT_EQ(Events(), (Seq{}));
    EXPECT_EQ(Instance_GetMouseState(a), 2);  // not over, no change
}


namespace {

// A 20 x 20 sprite for instances the mouse can be over.
class MouseOverTest : public InputEventsTest {
  protected:
    void TearDown() override {
        for (CSprite* s : g_SpriteTable.items) delete s;
        g_SpriteTable.items.clear();
        InputEventsTest::TearDown();
    }
    void GiveSprites() {
        auto* s = new CSprite;
        s->width = s->height = 20;
        s->bboxRight = s->bboxBottom = 19;
        s->frameCount = 1;
        g_SpriteTable.items.push_back(s);
        for (CInstance* i = Room_Current()->activeInstances.head; i; i = i->roomNext) Instance_SetSpriteIndex(i, 0);
    }
    Seq Frame(int32_t x, int32_t y) {
        IO_MouseMove(x, y);
        IO_Update();
        HandleMouse();
        return Events();
    }
};

}  // namespace

TEST_F(MouseOverTest, InstanceEventsGoOnlyToTheInstanceUnderTheMouse) {
    ObjectDef o{"button", {}};
    for (int32_t n : {0, 3, 4, 7, 50, 53, 56}) o.events.push_back({EVENT_MOUSE, n, ""});
    Build({o}, {{{0, 0, 0}, {0, 100, 100}}});
    GiveSprites();
    g_InputState.firstLatch = false;
    IO_MouseButtonDown(1, 5, 5);
    IO_MouseMove(5, 5);
    IO_Update();
    HandleMouse();
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const Entry& e : g_log) got.push_back({e.self, e.number});
    g_log.clear();
    // Pressed before held; the global forms reach both instances.
    EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{
                       {100001, 4}, {100001, 53}, {100002, 53}, {100001, 0}, {100001, 50}, {100002, 50}}));
    IO_MouseButtonUp(1, 5, 5);
    EXPECT_EQ(Frame(105, 105), (Seq{{6, 3}, {6, 7}, {6, 56}, {6, 56}})) << "the other instance is under the mouse now";
}

TEST_F(MouseOverTest, MouseEnterAndLeaveComeOnceEach) {
    Build({{"hover", {{EVENT_MOUSE, 10, ""}, {EVENT_MOUSE, 11, ""}}}}, {{{0, 40, 40}}});
    GiveSprites();
    g_InputState.firstLatch = false;
    EXPECT_EQ(Frame(0, 0), (Seq{}));
    EXPECT_EQ(Frame(45, 45), (Seq{{6, 10}}));
    EXPECT_EQ(Frame(50, 50), (Seq{})) << "still over it";
    EXPECT_EQ(Frame(200, 0), (Seq{{6, 11}}));
    EXPECT_EQ(Frame(210, 0), (Seq{}));
}

TEST_F(MouseOverTest, AnInstanceMadeAgainUnderTheMouseGetsMouseEnterAgain) {
    // A room's instances keep their ids from the game data: leaving the room and coming back makes new instances
    // with the old ids. Each new one starts as not under the mouse, so the one under it is entered again.
    Build({{"hover", {{EVENT_MOUSE, 10, ""}, {EVENT_MOUSE, 11, ""}}}}, {{{0, 40, 40}}, {}});
    GiveSprites();
    g_InputState.firstLatch = false;
    EXPECT_EQ(Frame(45, 45), (Seq{{6, 10}}));
    const int32_t id = First()->id;
    for (int32_t room : {1, 0}) {
        g_PendingRoom = room;
        Frame_ProcessPendingRoom();
    }
    ASSERT_NE(First(), nullptr);
    EXPECT_EQ(First()->id, id);
    GiveSprites();
    EXPECT_EQ(Instance_GetMouseState(First()), 2);
    EXPECT_EQ(Frame(45, 45), (Seq{{6, 10}}));
    EXPECT_EQ(Frame(200, 0), (Seq{{6, 11}}));
}

TEST_F(MouseOverTest, AnInstanceOfAGUILayerIsTestedAtTheMouseInGUISpace) {
    // The GUI is half the window's size: the window point (90, 90) is the GUI point (45, 45), over the instance.
    Build({{"hover", {{EVENT_MOUSE, 10, ""}, {EVENT_MOUSE, 11, ""}, {EVENT_MOUSE, 0, ""}}}}, {{{0, 40, 40}}});
    GiveSprites();
    First()->instanceFlags |= kInstanceFlag_LayerMark;
    g_InputState.firstLatch = false;
    g_WindowToGUI[0][0] = g_WindowToGUI[1][1] = 0.5f;
    IO_MouseButtonDown(1, 90, 90);
    const Seq over = Frame(90, 90);
    IO_MouseButtonUp(1, 90, 90);
    const Seq off = Frame(200, 200);
    g_WindowToGUI[0][0] = g_WindowToGUI[1][1] = 1.0f;
    EXPECT_EQ(over, (Seq{{6, 0}, {6, 10}}));
    EXPECT_EQ(off, (Seq{{6, 11}}));
}
