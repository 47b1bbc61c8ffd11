#pragma once
// The input events of the step: keyboard, key-press and key-release events per key and in their any-key and
// no-key forms, mouse button events on the instances under the mouse and globally, Mouse Enter and Leave,
// wheel events, and the legacy joystick events. All read the input state latched for the frame.
#include <cstdint>

class CInstance;

void Input_DispatchKeyboard(int32_t key);
void Input_DispatchKeyPress(int32_t key);
void Input_DispatchKeyRelease(int32_t key);
// The Mouse event of that number to every selected instance, without a position test.
void Input_DispatchMouseGlobal(int32_t number);
void Input_DispatchJoystick(int32_t number);
// The Mouse event of that number to the selected instances under the mouse.
void Input_DispatchMouseInstance(int32_t number);
void Input_DispatchMouseEnterLeave();
// The keyboard phase of the step: keys 8-255, then the any-key and no-key forms.
void HandleKeyboard();
// The mouse phase of the step.
void HandleMouse();
// The legacy joystick phase of the step.
void Joystick_DispatchEvents();
void Joystick_Detect();
// A device change: joysticks 1 and 2 are found again when detection has run.
void Joystick_Recheck();
// Forgets the joystick detection and whether the joystick events are used (a new run of the game).
void Joystick_Reset();

// The instance's mouse-state word: bits 0-1 the current state (1 over, 2 not over), bits 2-3 the change of
// the last test. 2 until the instance is first tested.
uint16_t Instance_GetMouseState(const CInstance* instance);
// Sets it (a rollback restore).
void Instance_SetMouseState(CInstance* instance, uint16_t state);
// The mouse positions of the latest mouse pass: room and window coordinates.
extern int32_t g_MouseRoomX, g_MouseRoomY, g_MouseWindowX, g_MouseWindowY;
