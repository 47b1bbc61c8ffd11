/*
 * Turns one frame of input state into object events for keyboard, mouse and joystick. The mouse
 * handler first stores the window and room positions in globals, and the per-instance tests then
 * read them, so the positions must be set before an instance event is dispatched. Global events go
 * to the event pass directly, while instance events also need the mouse to be over the instance.
 * Joystick work is put off until an object is found to have a joystick event.
 */
#include "game/InputEvents.h"

#include "debug/DebugOverlay.h"
#include "debug/Profiler.h"
#include "game/CommandLine.h"
#include "game/EventPass.h"
#include "input/Gesture.h"
#include "input/InputState.h"
#include "instances/CEvent.h"
#include "instances/Event.h"
#include "physics/InstanceGeometry.h"
#include "os/winmm/Joystick.h"
#include "rooms/CRoom.h"
#include "rooms/GUISpace.h"
#include "rooms/MouseRoomPosition.h"

int32_t g_MouseRoomX = 0, g_MouseRoomY = 0, g_MouseWindowX = 0, g_MouseWindowY = 0;

namespace {

// Joystick presence bits (1 joystick 1, 2 joystick 2) and 0x10000 while detection is still to do.
uint32_t g_joystickState = 0x10000;
// The answer is worked out once and kept; g_joystickEventsComputed tells a computed "no" from one
// not yet looked up.
bool g_joystickEventsUsed = false;
bool g_joystickEventsComputed = false;

constexpr uint32_t kDebugBit_Overlay = 0x40000000u;

void Dispatch(int32_t type, int32_t number) { EventPass_Perform(type, number); }

// The mouse point an instance is tested at.
void MousePoint(const CInstance* inst, float* x, float* y) {
    // The layer mark is tested first, so an instance with both flags gets the GUI position.
    if (inst->instanceFlags & kInstanceFlag_LayerMark) {
        // GUI space: the window position through the window-to-GUI matrix (display_set_gui_size and
        // display_set_gui_maximise change it).
        GUI_FromWindow(static_cast<float>(g_MouseWindowX), static_cast<float>(g_MouseWindowY), x, y);
    } else if (inst->instanceFlags & kInstanceFlag_OnUILayer) {
        // Without views: no view maps the mouse.
        *x = static_cast<float>(g_MouseWindowX);
        *y = static_cast<float>(g_MouseWindowY);
    } else {
        *x = static_cast<float>(g_MouseRoomX);
        *y = static_cast<float>(g_MouseRoomY);
    }
}

bool UnderMouse(CInstance* inst) {
    float x, y;
    MousePoint(inst, &x, &y);
    return Instance_CollisionPoint(inst, x, y, true);
}

bool ObjectsHaveMouseEvents(int32_t first, int32_t last) {
    for (int32_t n = first; n <= last; ++n)
        if (g_ObjectEventCounts[EVENT_MOUSE][n] > 0) return true;
    return false;
}

}  // namespace

uint16_t Instance_GetMouseState(const CInstance* inst) { return inst->mouseState; }

void Instance_SetMouseState(CInstance* inst, uint16_t state) { inst->mouseState = state; }

void Input_DispatchKeyboard(int32_t key) { Dispatch(EVENT_KEYBOARD, key); }
void Input_DispatchKeyPress(int32_t key) { Dispatch(EVENT_KEYPRESS, key); }
void Input_DispatchKeyRelease(int32_t key) { Dispatch(EVENT_KEYRELEASE, key); }
void Input_DispatchMouseGlobal(int32_t number) { Dispatch(EVENT_MOUSE, number); }
void Input_DispatchJoystick(int32_t number) { Dispatch(EVENT_MOUSE, number); }

void Input_DispatchMouseInstance(int32_t number) {
    EventPass_ForEach(EVENT_MOUSE, number, [number](CInstance* inst, int32_t) {
        if (UnderMouse(inst)) Event_Perform(inst, inst, EVENT_MOUSE, number);
    });
}

void Input_DispatchMouseEnterLeave() {
    // Test each instance of the Enter and Leave lists once: its creation stamp takes this pass's stamp.
    const int64_t stamp = g_EventPassCounter++;
    // An object can be in both lists; the stamp set on the first visit makes the second one skip
    // its instances.
    for (int32_t number : {10, 11}) {
        const ObjectEventList& list = g_ObjectEventLists[EVENT_MOUSE][number];
        for (int32_t i = 0; i < g_ObjectEventCounts[EVENT_MOUSE][number]; ++i) {
            CObject* object = Object_FindByIndex(static_cast<int32_t>(list.objects[i]));
            if (object == nullptr) continue;
            for (ObjectListNode* n = object->instances.head; n; n = n->next) {
                CInstance* inst = n->instance;
                // A stamp at or above this pass's also leaves out instances created after the pass
                // began.
                if ((inst->instanceFlags & kInstanceFlags_Inactive) || inst->creationStamp >= stamp) continue;
                inst->creationStamp = stamp;
                const uint16_t now = UnderMouse(inst) ? 1 : 2;
                // The low two bits hold the present state, 1 over and 2 outside; the next two hold
                // what changed. From outside (2) to over (1) gives (2 ^ 1) * 4 + 1 = 13, which
                // passes the Enter test. Staying over gives 1, which passes neither. Leaving gives
                // (1 ^ 2) * 4 + 2 = 14, which passes the Leave test.
                inst->mouseState = static_cast<uint16_t>(((inst->mouseState & 3) ^ now) * 4 + now);
            }
        }
    }
    // Events start after all states are settled, so an event that moves an instance cannot change
    // the results of this pass.
    EventPass_ForEach(EVENT_MOUSE, 10, [](CInstance* inst, int32_t) {
        const uint16_t s = Instance_GetMouseState(inst);
        if ((s & 4) && (s & 1)) Event_Perform(inst, inst, EVENT_MOUSE, 10);
    });
    EventPass_ForEach(EVENT_MOUSE, 11, [](CInstance* inst, int32_t) {
        const uint16_t s = Instance_GetMouseState(inst);
        if ((s & 8) && (s & 2)) Event_Perform(inst, inst, EVENT_MOUSE, 11);
    });
}

void HandleKeyboard() {
    if (DebugOverlay_WantsKeyboard() && (DebugOverlay_OpenMask & kDebugBit_Overlay)) return;
    const InputFrameState& f = g_InputState.frame;
    bool anyDown = false, anyPressed = false, anyReleased = false;
    // Numbers 0 and 1 stand for "no key" and "any key" and are sent after the loop, so they must
    // not be sent here as keys.
    for (int32_t key = 8; key < kInputKeyCount; ++key) {
        // A pressed key counts as down, so a tap that is already over within the frame still gets
        // its keyboard event.
        if (f.keyDown[key] || f.keyPressed[key]) {
            anyDown = true;
            Input_DispatchKeyboard(key);
        }
        if (f.keyPressed[key]) {
            anyPressed = true;
            Input_DispatchKeyPress(key);
        }
        if (f.keyReleased[key]) {
            anyReleased = true;
            Input_DispatchKeyRelease(key);
        }
    }
    // Debug-input playback gives the any-key forms of its frames.
    anyDown = anyDown || g_InputState.anyKeyDown;
    anyPressed = anyPressed || g_InputState.anyKeyPressed;
    anyReleased = anyReleased || g_InputState.anyKeyReleased;
    // Each of the three event types gets exactly one of the two numbers per call, 1 for any key or
    // 0 for none.
    Input_DispatchKeyboard(anyDown || anyPressed ? 1 : 0);
    Input_DispatchKeyPress(anyPressed ? 1 : 0);
    Input_DispatchKeyRelease(anyReleased ? 1 : 0);
}

void HandleMouse() {
    ProfilerScope profile(kProfile_HandleMouse);
    if (DebugOverlay_WantsMouse() && (DebugOverlay_OpenMask & kDebugBit_Overlay)) return;
    Gesture_Process();

    const InputFrameState& f = g_InputState.frame;
    g_MouseWindowX = f.mouseX;
    g_MouseWindowY = f.mouseY;
    // The room position starts as the window position and keeps that value when there is no
    // current room.
    g_MouseRoomX = f.mouseX;
    g_MouseRoomY = f.mouseY;
    if (Room_Current()) Mouse_GetRoomPosition(&g_MouseRoomX, &g_MouseRoomY);

    // Presses go out before held buttons and releases, and the instance form before the global
    // one. For b = 1 the pairs are 5 and 54 when pressed, 1 and 51 when held, 8 and 57 when
    // released.
    for (int32_t b = 0; b < 3; ++b) {
        if (f.buttonPressed[0][b]) {
            Input_DispatchMouseInstance(4 + b);
            Input_DispatchMouseGlobal(53 + b);
        }
    }
    bool any = false;
    for (int32_t b = 0; b < 3; ++b) {
        if (f.buttonDown[0][b] || f.buttonPressed[0][b]) {
            any = true;
            Input_DispatchMouseInstance(b);
            Input_DispatchMouseGlobal(50 + b);
        }
    }
    // Number 3 is the "no button" event. It can share a frame with a release, as a release does
    // not count as a held button.
    if (!any) Input_DispatchMouseInstance(3);
    for (int32_t b = 0; b < 3; ++b) {
        if (f.buttonReleased[0][b]) {
            Input_DispatchMouseInstance(7 + b);
            Input_DispatchMouseGlobal(56 + b);
        }
    }
    Input_DispatchMouseEnterLeave();
    if (f.wheelUp[0]) Input_DispatchMouseGlobal(60);
    if (f.wheelDown[0]) Input_DispatchMouseGlobal(61);
}

void Joystick_Detect() {
    JOYINFO info{};
    if (joyGetPos(0, &info) == JOYERR_NOERROR) g_joystickState |= 1;
    if (joyGetPos(1, &info) == JOYERR_NOERROR) g_joystickState |= 2;
}

void Joystick_DispatchEvents() {
    if (g_CommandLine.noDirectInput) return;
    // The event counts are scanned once; joystick events that appear later go unnoticed until
    // Joystick_Reset.
    if (!g_joystickEventsComputed) {
        g_joystickEventsComputed = true;
        g_joystickEventsUsed = ObjectsHaveMouseEvents(16, 19) || ObjectsHaveMouseEvents(21, 28) ||
                               ObjectsHaveMouseEvents(31, 34) || ObjectsHaveMouseEvents(36, 43);
    }
    if (!g_joystickEventsUsed) return;
    if (g_joystickState & 0x10000) {
        g_joystickState &= ~0x10000u;
        Joystick_Detect();
    }
    for (uint32_t j = 0; j < 2; ++j) {
        if (!(g_joystickState & (1u << j))) continue;
        JOYINFOEX info{};
        // joyGetPosEx needs the size filled in before the call.
        info.dwSize = sizeof info;
        info.dwFlags = JOY_RETURNALL;
        if (joyGetPosEx(j, &info) != JOYERR_NOERROR) continue;
        // Joystick 1 uses numbers from 16 and joystick 2 from 31: button 3 of the second is 31 + 4
        // + 3 = 38. Axis values from 20000 to 44000 send nothing, and a diagonal sends two events.
        const int32_t base = j == 0 ? 16 : 31;
        if (info.dwXpos < 20000) Input_DispatchJoystick(base);
        if (info.dwXpos > 44000) Input_DispatchJoystick(base + 1);
        if (info.dwYpos < 20000) Input_DispatchJoystick(base + 2);
        if (info.dwYpos > 44000) Input_DispatchJoystick(base + 3);
        for (int32_t k = 1; k <= 8; ++k)
            if (info.dwButtons & (1u << (k - 1))) Input_DispatchJoystick(base + 4 + k);
    }
}

void Joystick_Recheck() {
    if (g_joystickState & 0x10000) return;  // detection has not run yet: it runs when first needed
    // Joystick_Detect only adds bits, so a joystick that is gone would stay marked without this.
    g_joystickState = 0;
    Joystick_Detect();
}

void Joystick_Reset() {
    // Restores the start values, so the next dispatch scans the event counts again and, if they
    // call for it, detects the joysticks again.
    g_joystickState = 0x10000;
    g_joystickEventsUsed = false;
    g_joystickEventsComputed = false;
}
