// The window procedure and the thread-message handler: keys, characters, mouse buttons with capture, wheel,
// focus, activation, touch pointers and close, each posted as the window layer delivers it and pumped.
#include <thread>
#include <vector>

#include "tests/window/WindowFixture.h"

// Drives the window procedure with posted messages and reads the outcome from the globals:
// g_InputState, g_Window, g_SharedBlock and the quit and pause flags. Send posts one message and
// pumps the queue, so its effects can be checked on the next line. Where the returned value
// matters, Window_Proc is called directly, since a posted message gives none back. The later tests
// post thread messages instead, which may come from any thread but are handled only when the main
// thread pumps.
TEST_F(WindowTest, TitleIsTheDisplayNameAndAnEmptyCaptionShowsEmpty) {
    char16_t title[64];
    GetWindowTextW(g_Window.handle, title, 64);
    EXPECT_EQ(std::u16string(title), u"Tavell Window Test");
    Window_SetCaption("", false);
    GetWindowTextW(g_Window.handle, title, 64);
    EXPECT_EQ(std::u16string(title), u"");
    EXPECT_STREQ(Window_GetCaption(), "");
    Window_SetCaption(nullptr, true);
    EXPECT_STREQ(Window_GetCaption(), "");
    // UTF-8 becomes UTF-16, a character outside the basic plane a surrogate pair.
    Window_SetCaption("\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xAE", true);
    // The emoji U+1F3AE becomes the pair D83C DFAE, so the title has six UTF-16 units for five
    // characters.
    GetWindowTextW(g_Window.handle, title, 64);
    EXPECT_EQ(std::u16string(title), u"\u00E9t\u00E9 \U0001F3AE");
}

TEST_F(WindowTest, KeyDownMarksPressedOnceAndRepeatsDoNotPressAgain) {
    // A reference, not a copy, so each check sees the state after the latest pump.
    const InputLiveState& s = g_InputState.live;
    Send(WM_KEYDOWN, VK_LEFT, KeyLParam(true, false));
    EXPECT_EQ(s.keyDown[37], 1);
    EXPECT_EQ(s.keyPressed[37], 1);
    EXPECT_EQ(s.currentKey, 37);
    g_InputState.live.keyPressed[37] = 0;  // as the frame latch clears it
    // Bit 30 says the key was already down. The pressed flag, cleared above, must stay 0, or a
    // held key would count as a new press for every repeat.
    Send(WM_KEYDOWN, VK_LEFT, KeyLParam(true, true));
    Send(WM_KEYDOWN, VK_LEFT, KeyLParam(true, true));
    EXPECT_EQ(s.keyDown[37], 1);
    EXPECT_EQ(s.keyPressed[37], 0);
    Send(WM_KEYUP, VK_LEFT, KeyLParam(true, false, true));
    EXPECT_EQ(s.keyDown[37], 0);
    EXPECT_EQ(s.keyReleased[37], 1);
    EXPECT_EQ(s.currentKey, 0);
}

// Windows sends the same key code for the left and right Alt or Ctrl, and the extended bit tells
// them apart: set means the right one. Both the generic entry and the entry of that side follow
// the key.
TEST_F(WindowTest, AltAndCtrlGiveTheirGenericAndSidedKeys) {
    struct Case {
        UINT down, up;
        uint32_t vk;
        bool extended;
        int generic, sided, otherSide;
    } cases[] = {
        {WM_SYSKEYDOWN, WM_SYSKEYUP, VK_MENU, true, 18, 0xA5, 0xA4},
        {WM_SYSKEYDOWN, WM_SYSKEYUP, VK_MENU, false, 18, 0xA4, 0xA5},
        {WM_KEYDOWN, WM_KEYUP, VK_CONTROL, true, 17, 0xA3, 0xA2},
        {WM_KEYDOWN, WM_KEYUP, VK_CONTROL, false, 17, 0xA2, 0xA3},
    };
    for (const Case& c : cases) {
        // Clears the released flags of the case before, which would otherwise satisfy the checks
        // below.
        InputState_Reset();
        Send(c.down, c.vk, KeyLParam(c.extended, false));
        const InputLiveState& s = g_InputState.live;
        EXPECT_EQ(s.keyDown[c.generic], 1) << c.sided;
        EXPECT_EQ(s.keyDown[c.sided], 1) << c.sided;
        EXPECT_EQ(s.keyDown[c.otherSide], 0) << c.sided;
        Send(c.up, c.vk, KeyLParam(c.extended, false, true));
        EXPECT_EQ(s.keyDown[c.sided], 0) << c.sided;
        EXPECT_EQ(s.keyReleased[c.sided], 1) << c.sided;
        EXPECT_EQ(s.keyReleased[c.generic], 1) << c.sided;
    }
}

TEST_F(WindowTest, InputMethodKeysAreIgnored) {
    Send(WM_KEYDOWN, VK_PROCESSKEY, KeyLParam(false, false));
    Send(WM_KEYDOWN, 0xF2, KeyLParam(false, false));
    EXPECT_EQ(g_InputState.live.keyDown[VK_PROCESSKEY], 0);
    EXPECT_EQ(g_InputState.live.keyDown[0xF2], 0);
    // The last key is still 0, so the ignored keys leave no trace there either.
    EXPECT_EQ(g_InputState.live.lastKey, 0);
}

TEST_F(WindowTest, AltF4ClosesThroughTheDefaultProcessing) {
    // Bit 29 says that Alt is held; KeyLParam does not set it. The default processing turns this
    // key into a close request, and the game's key state never shows F4 as down.
    Send(WM_SYSKEYDOWN, VK_F4, LPARAM(KeyLParam(false, false) | (1 << 29)));
    EXPECT_TRUE(g_QuitSeen);
    EXPECT_EQ(g_InputState.live.keyDown[VK_F4], 0);
}

TEST_F(WindowTest, CloseMessagePostsQuitAndIsHandled) {
    EXPECT_EQ(Window_Proc(g_Window.handle, WM_CLOSE, 0, 0), 0);
    // The quit is only posted by the close message, so it takes a pump before the flag shows it.
    Window_Drain();
    EXPECT_TRUE(g_QuitSeen);
    EXPECT_TRUE(IsWindow(g_Window.handle));  // the window itself stays until shut-down
}

TEST_F(WindowTest, AltEnterSwitchesFullscreenOnlyWhenTheOptionAllowsIt) {
    LPARAM alt = LPARAM(KeyLParam(false, false) | (1 << 29));
    g_GameOptions.altEnterFullscreen = false;
    Send(WM_SYSKEYDOWN, VK_RETURN, alt);
    EXPECT_EQ(g_SharedBlock->fullscreen, 0);
    // With the option off, neither the mode nor the countdown for a display reset is touched.
    EXPECT_EQ(g_DisplayResetCountdown, 0);
    g_GameOptions.altEnterFullscreen = true;
    Send(WM_SYSKEYDOWN, VK_RETURN, alt);
    EXPECT_EQ(g_SharedBlock->fullscreen, 1);
    // The same key press toggles, so the second one returns to windowed mode.
    Send(WM_SYSKEYDOWN, VK_RETURN, alt);
    EXPECT_EQ(g_SharedBlock->fullscreen, 0);
}

TEST_F(WindowTest, TypedTextTakesPrintableCharactersAndBackspace) {
    // Backspace takes the "i" away again, which leaves "h", "o" and the emoji. The emoji fills one
    // entry as a whole code point. Character 13 is not added to the text but is still recorded as
    // the last character.
    for (uint32_t c : {uint32_t('h'), uint32_t('i'), 8u, uint32_t('o'), 0x1F3AEu, 13u}) Send(WM_CHAR, c, 1);
    const InputLiveState& s = g_InputState.live;
    EXPECT_EQ(g_InputState.typedLength, 3);
    EXPECT_EQ(s.typedText[0], uint32_t('h'));
    EXPECT_EQ(s.typedText[1], uint32_t('o'));
    EXPECT_EQ(s.typedText[2], 0x1F3AEu);
    EXPECT_EQ(s.typedText[3], 0u);
    EXPECT_EQ(s.lastChar, 13u);
}

// The count follows the buttons held: the first press takes the capture, and only the release that
// brings the count back to 0 gives it up. Letting go earlier would lose the release of a second
// button outside the window.
TEST_F(WindowTest, ButtonsCaptureTheMouseUntilTheLastIsReleased) {
    HWND w = g_Window.handle;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
    EXPECT_EQ(g_Window.captureCount, 1);
    EXPECT_EQ(GetCapture(), w);
    Send(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 20));
    EXPECT_EQ(g_Window.captureCount, 2);
    // Dragged outside: the release still arrives, with coordinates outside the client area.
    Send(WM_LBUTTONUP, 0, MAKELPARAM(-30, 700));
    EXPECT_EQ(g_Window.captureCount, 1);
    EXPECT_EQ(GetCapture(), w);
    EXPECT_EQ(g_InputState.live.buttonReleased[0], 1);
    // Each half of the lParam is a signed 16-bit number. Read as unsigned, -30 would come out as
    // 65506.
    EXPECT_EQ(g_InputState.touches[0].x, -30);
    Send(WM_RBUTTONUP, 0, MAKELPARAM(10, 20));
    EXPECT_EQ(g_Window.captureCount, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // A release with no button held leaves the count at 0.
    Send(WM_MBUTTONUP, 0, MAKELPARAM(1, 1));
    EXPECT_EQ(g_Window.captureCount, 0);
}

TEST_F(WindowTest, EachButtonMessageNamesItsButton) {
    struct Case {
        UINT down, up;
        WPARAM wParam;
        // Counted from 1, while the state arrays start at 0, hence the "- 1" in the checks. The
        // two X buttons share one message and are told apart by the high half of wParam.
        int button;
    } cases[] = {
        {WM_LBUTTONDOWN, WM_LBUTTONUP, 0, 1},
        {WM_RBUTTONDOWN, WM_RBUTTONUP, 0, 2},
        {WM_MBUTTONDOWN, WM_MBUTTONUP, 0, 3},
        {WM_XBUTTONDOWN, WM_XBUTTONUP, WPARAM(XBUTTON1) << 16, 4},
        {WM_XBUTTONDOWN, WM_XBUTTONUP, WPARAM(XBUTTON2) << 16, 5},
    };
    for (const Case& c : cases) {
        InputState_Reset();
        Send(c.down, c.wParam, MAKELPARAM(5, -6));
        EXPECT_EQ(g_InputState.live.buttonDown[c.button - 1], 1) << c.button;
        EXPECT_EQ(g_InputState.live.lastButton, c.button);
        Send(c.up, c.wParam, MAKELPARAM(5, -6));
        EXPECT_EQ(g_InputState.live.buttonDown[c.button - 1], 0) << c.button;
        EXPECT_EQ(g_InputState.live.buttonReleased[c.button - 1], 1) << c.button;
    }
    EXPECT_EQ(g_Window.captureCount, 0);
}

TEST_F(WindowTest, MouseMoveAndWheel) {
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(-5, 300));
    EXPECT_EQ(g_InputState.live.mouseX, -5);
    EXPECT_EQ(g_InputState.live.mouseY, 300);
    // A zero delta changes nothing and answers 1.
    EXPECT_EQ(Window_Proc(g_Window.handle, WM_MOUSEWHEEL, 0, 0), 1);
    EXPECT_EQ(g_InputState.live.wheelUp, 0);
    EXPECT_EQ(g_InputState.live.wheelDown, 0);
    EXPECT_EQ(g_InputState.live.wheelDelta, 0.0f);
    // One notch is 120, so 240 gives a delta of 2.
    Send(WM_MOUSEWHEEL, WPARAM(uint16_t(240)) << 16, 0);
    EXPECT_EQ(g_InputState.live.wheelUp, 1);
    EXPECT_EQ(g_InputState.live.wheelDelta, 2.0f);
    // The cast through 16 bits makes -120 into 0xFF88, so its sign does not spread into the higher
    // bits of wParam.
    Send(WM_MOUSEWHEEL, WPARAM(uint16_t(int16_t(-120))) << 16, 0);
    EXPECT_EQ(g_InputState.live.wheelDown, 1);
    // The delta is replaced by each message; a sum would give 1 here.
    EXPECT_EQ(g_InputState.live.wheelDelta, -1.0f);
}

TEST_F(WindowTest, FocusActivationAndPause) {
    // Occupies touch record 0, so that losing the focus has something to clear. A pointer id of -1
    // marks the record as free.
    IO_TouchDown(7, 1, 1);
    Send(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(g_SharedBlock->windowActive, 0);
    EXPECT_EQ(g_InputState.touches[0].flags, 0);
    EXPECT_EQ(g_InputState.touches[0].pointerId, -1);
    Send(WM_SETFOCUS, 0, 0);
    EXPECT_EQ(g_SharedBlock->windowActive, 1);

    // Deactivation in favour of another application asks for the pause; one inside the program does not.
    Send(WM_ACTIVATE, WA_INACTIVE, LPARAM(reinterpret_cast<intptr_t>(g_Window.handle)));
    EXPECT_FALSE(g_PauseRequested);
    Send(WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_TRUE(g_PauseRequested);

    // Leaving the application forgets the keys and buttons held.
    Input_KeyDown('A', false);
    // Button 2 is entry 1 of buttonDown.
    IO_MouseButtonDown(2, 0, 0);
    Send(WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(g_SharedBlock->windowActive, 0);
    EXPECT_EQ(g_InputState.live.keyDown['A'], 0);
    EXPECT_EQ(g_InputState.live.buttonDown[1], 0);
    Send(WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(g_SharedBlock->windowActive, 1);
}

TEST_F(WindowTest, TouchPointersFillTheTouchRecords) {
    // Pointer messages carry screen coordinates, unlike the button messages, so the client origin
    // is added here and must be taken off again by the window procedure.
    POINT origin = {0, 0};
    ClientToScreen(g_Window.handle, &origin);
    Send(WM_POINTERDOWN, 3, MAKELPARAM(origin.x + 40, origin.y + 50));
    const TouchRecord& t = g_InputState.touches[0];
    EXPECT_EQ(t.flags, kTouchOpened);
    EXPECT_EQ(t.pointerId, 3);
    EXPECT_EQ(t.x, 40);
    EXPECT_EQ(t.y, 50);
    EXPECT_EQ(g_InputState.touchDown[0], 1u);
    Send(WM_POINTERUPDATE, 3, MAKELPARAM(origin.x + 41, origin.y + 52));
    EXPECT_EQ(t.flags, kTouchMoved);
    EXPECT_EQ(g_InputState.deviceY[0], 52);
    Send(WM_POINTERUP, 3, MAKELPARAM(origin.x + 42, origin.y + 53));
    EXPECT_EQ(t.flags, 0);
    EXPECT_EQ(t.pointerId, -1);
    EXPECT_EQ(g_InputState.touchDown[0], 0u);
}

TEST_F(WindowTest, ThreadMessagesFromAnyThreadReachTheInputState) {
    std::vector<std::thread> posters;
    for (int k = 0; k < 4; ++k) {
        posters.emplace_back([k] {
            // Messages of one thread keep their order, however the four threads mix. Each ends
            // with an extra key down, so its key must finish as held, with a release recorded on
            // the way.
            for (int i = 0; i < 50; ++i) {
                PostThreadMessageW(kThreadMessage_KeyDown, WPARAM('A' + k), 0);
                PostThreadMessageW(kThreadMessage_KeyUp, WPARAM('A' + k), 0);
            }
            PostThreadMessageW(kThreadMessage_KeyDown, WPARAM('A' + k), 0);
        });
    }
    // All posts must be in the queue before the main thread drains it.
    for (std::thread& t : posters) t.join();
    PostThreadMessageW(kThreadMessage_MouseDown, 3, MAKELPARAM(-7, 9));
    Window_Drain();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(g_InputState.live.keyDown['A' + k], 1);
        EXPECT_EQ(g_InputState.live.keyReleased['A' + k], 1);
    }
    EXPECT_EQ(g_InputState.live.buttonDown[2], 1);
    EXPECT_EQ(g_InputState.live.lastButton, 3);
    // The repeat bit of a posted key down.
    g_InputState.live.keyPressed['Z'] = 0;
    // An lParam of 1 marks a repeat: the key goes down without counting as pressed.
    PostThreadMessageW(kThreadMessage_KeyDown, 'Z', 1);
    Window_Drain();
    EXPECT_EQ(g_InputState.live.keyDown['Z'], 1);
    EXPECT_EQ(g_InputState.live.keyPressed['Z'], 0);
}

TEST_F(WindowTest, ThePumpDoesNothingOffTheMainThread) {
    PostThreadMessageW(kThreadMessage_KeyDown, 'Q', 0);
    // The pump on the other thread must leave the message queued, not discard it: the drain on the
    // main thread still delivers it.
    std::thread([] { PumpMessages(); }).join();
    EXPECT_EQ(g_InputState.live.keyDown['Q'], 0);
    Window_Drain();
    EXPECT_EQ(g_InputState.live.keyDown['Q'], 1);
}

TEST_F(WindowTest, MenuCharEraseAndUnknownMessages) {
    // The high half of the answer is 1, which asks Windows to close the menu and so avoids the
    // beep for an unmatched key.
    EXPECT_EQ(Window_Proc(g_Window.handle, WM_MENUCHAR, 'x', 0), 0x10000);
    // 1 says that the background has been erased, so no default erasing follows.
    EXPECT_EQ(Window_Proc(g_Window.handle, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(Window_Proc(g_Window.handle, WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 1);
}
