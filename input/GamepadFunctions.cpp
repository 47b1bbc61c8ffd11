// The gamepad_* built-ins of the "Gamepad.." group.
#include <string>

#include "core/ConsoleOutput.h"
#include "input/Gamepad.h"
#include "input/GamepadDevice.h"
#include "input/GamepadMapping.h"
#include "input/XInput.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"

namespace {

// Shared by the built-ins that warn, so the message appears once between two calls of
// InitGamepadFunctions.
bool g_warned = false;

// The first gamepad read of a run without XInput says so; the call then goes on (DirectInput slots still work).
void WarnWithoutXInput() {
    if (Gamepad_XInputLoaded() || g_warned) return;
    g_warned = true;
    g_DebugConsole.Output("!!!!! %s not found. Gamepad support disabled", "xinput1_3.dll");
}

// Reads the pad number from the first argument and looks it up. The result is null for a number
// outside the table or an empty entry, so callers must test it. index receives the number even
// then, for use in translation and messages.
GamepadDevice* Device(RValue* args, int32_t* index = nullptr) {
    const int32_t d = Arg_GetInt32(args, 0);
    if (index) *index = d;
    return Gamepad_Slot(d);
}

void Number(RValue& r, double v) { r = RValue_Real(v); }

// Within 0..1; NaN, which lies in no range, gives 0 (a stopped motor).
float Clamp01(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }

// Within 0..1 inclusive. NaN lies in no range: stored as a threshold it would make every comparison false and
// every button read up, so it is refused with the values outside.
bool InUnitRange(float v) { return v >= 0 && v <= 1; }

// Reports XInput alone; pads may still work through DirectInput when this gives 0.
void F_IsSupported(RValue& r, CInstance*, CInstance*, int32_t, RValue*) { Number(r, Gamepad_XInputLoaded() ? 1 : 0); }
// The size of the table, not the number of pads plugged in: 12 after a usual start, with empty and
// disconnected slots included.
void F_GetDeviceCount(RValue& r, CInstance*, CInstance*, int32_t, RValue*) { Number(r, Gamepad_Count()); }

void F_IsConnected(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    GamepadDevice* d = Device(args);
    // A slot that does not exist reads as disconnected and raises no error.
    Number(r, d && d->connected ? 1 : 0);
}

void F_GetDescription(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    GamepadDevice* d = Device(args);
    // A missing device gives an empty text.
    RValue_SetString(&r, d ? d->description.c_str() : "");
}

void F_GetButtonThreshold(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    GamepadDevice* d = Device(args);
    Number(r, d ? d->buttonThreshold : 0);
}

void F_SetButtonThreshold(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    GamepadDevice* d = Device(args);
    const float v = Arg_GetFloat(args, 1);
    // The result is set before the early returns, so a missing pad or a refused value still gives
    // 0.
    Number(r, 0);
    // A missing device ends the call before the range test, so a bad value for such a slot raises
    // nothing.
    if (!d) return;
    // Both ends are accepted. A refused value leaves the old threshold in force.
    if (!InUnitRange(v)) {
        Error_Raise("Button threshold is outside the accepted range");
        return;
    }
    d->buttonThreshold = v;
}

void F_GetAxisDeadzone(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    GamepadDevice* d = Device(args);
    Number(r, d ? d->axisDeadZone : 0);
}

void F_SetAxisDeadzone(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    GamepadDevice* d = Device(args);
    const float v = Arg_GetFloat(args, 1);
    Number(r, 0);
    if (!d) return;
    // A dead zone of 1 is accepted; GamepadDevice::AxisValue has its own branch for it.
    if (!InUnitRange(v)) {
        Error_Raise("Axis dead zone is outside the accepted range");
        return;
    }
    d->axisDeadZone = v;
}

void F_ButtonCount(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    GamepadDevice* d = Device(args);
    // The record keeps its arrays while no pad is attached (128 buttons for a DirectInput slot),
    // so the connected flag decides whether the count is shown.
    Number(r, d && d->connected ? d->buttonCount : 0);
}
void F_AxisCount(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    GamepadDevice* d = Device(args);
    Number(r, d && d->connected ? d->axisCount : 0);
}
void F_HatCount(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    GamepadDevice* d = Device(args);
    Number(r, d && d->connected ? d->hatCount : 0);
}

// The body shared by the three button checks. The read to make is a template argument, so the
// checks differ in that one member function and cannot drift apart in how they warn, look up the
// pad or translate the constant.
template <bool (GamepadDevice::*Read)(int32_t) const>
void ButtonRead(RValue& r, RValue* args) {
    WarnWithoutXInput();
    int32_t index;
    GamepadDevice* d = Device(args, &index);
    // Translation needs the slot number as well as the constant: 32769 is button 12 on an XInput
    // slot and button 0 on a DirectInput one.
    const int32_t input = Gamepad_TranslateButton(index, Arg_GetInt32(args, 1));
    // The null test comes first, so a missing pad reads as not pressed.
    Number(r, d && (d->*Read)(input) ? 1 : 0);
}
void F_ButtonCheck(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    ButtonRead<&GamepadDevice::ButtonDown>(r, args);
}
void F_ButtonCheckPressed(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    ButtonRead<&GamepadDevice::ButtonPressed>(r, args);
}
void F_ButtonCheckReleased(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    ButtonRead<&GamepadDevice::ButtonReleased>(r, args);
}

// Gives the measured value itself, without the threshold, so an input pressed part of the way
// shows as a fraction.
void F_ButtonValue(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    WarnWithoutXInput();
    int32_t index;
    GamepadDevice* d = Device(args, &index);
    const int32_t input = Gamepad_TranslateButton(index, Arg_GetInt32(args, 1));
    Number(r, d ? d->ButtonValue(input) : 0);
}

void F_AxisValue(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    WarnWithoutXInput();
    int32_t index;
    GamepadDevice* d = Device(args, &index);
    // Uses the axis translation, which can add the invert bit: on slot 0, 32786 becomes axis 1
    // with its sign flipped.
    const int32_t input = Gamepad_TranslateAxis(index, Arg_GetInt32(args, 1));
    Number(r, d ? d->AxisValue(input) : 0);
}

void F_HatValue(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    WarnWithoutXInput();
    GamepadDevice* d = Device(args);
    const int32_t hat = Arg_GetInt32(args, 1);
    // The hat number is used as it stands, with no translation, so both ends are tested here. The
    // result is the raw hat value, whose bits are what a mapping's hat mask is matched against.
    Number(r, d && hat >= 0 && hat < d->hatCount ? d->hats[static_cast<size_t>(hat)] : 0);
}

void F_RemoveMapping(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // A private mapping is freed; a database one is just let go and can be found again by SetGUID.
    if (GamepadDevice* d = Device(args)) d->SetMapping(nullptr);
}

void F_TestMapping(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    GamepadDevice* d = Device(args);
    const char* text = Arg_GetString(args, 1);
    // Leaves before the text is parsed, so no mapping is made that nobody would own.
    if (!d) return;
    d->SetMapping(nullptr);
    // The parsed mapping is not linked into the database, so it serves this one device, which
    // frees it later. Text that cannot be parsed gives null and leaves the device with no mapping.
    d->SetMapping(GamepadMapping_Parse(text));
}

void F_GetMapping(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    GamepadDevice* d = Device(args);
    // The two fixed texts tell a bad index from a pad that has no mapping; scripts may compare
    // against them, so their wording is part of the result.
    if (!d) RValue_SetString(&r, "device index out of range");
    else if (d->mapping) RValue_SetString(&r, d->mapping->ToString().c_str());
    else RValue_SetString(&r, "no mapping");
}

void F_GetGuid(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    GamepadDevice* d = Device(args);
    // An empty guid means that none has been set, and the script sees "none" instead of an empty
    // text.
    if (!d) RValue_SetString(&r, "device index out of range");
    else RValue_SetString(&r, d->guid.empty() ? "none" : d->guid.c_str());
}

void F_SetVibration(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    WarnWithoutXInput();
    GamepadDevice* d = Device(args);
    const float left = Arg_GetFloat(args, 1), right = Arg_GetFloat(args, 2);
    Number(r, 0);
    if (!d) return;
    // Unlike the threshold, a strength out of range is pulled in rather than refused: 1.5 is
    // stored as 1 and -0.2 as 0. The call just stores the strengths in the record.
    d->vibrationLeft = Clamp01(left);
    d->vibrationRight = Clamp01(right);
}

// Controllers are found by the device-change messages: there is nothing to ask for.
void F_Enumerate(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

void F_AddMappingFromString(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    // Linking hands the mapping to the database, where it is found before older entries of the
    // same GUID. It does not change the mapping a device already holds, since the lookup is made
    // in SetGUID.
    if (GamepadMapping* m = GamepadMapping_Parse(text)) GamepadMapping_Link(m);
    else g_OutputConsole.Output("Unable to parse mapping string - %s\n", text);
}

void F_AddMappingFromFile(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    // The result is the number of mappings added, 0 when the file is missing or cannot be read.
    Number(r, GamepadMapping_AddFromFile(Arg_GetString(args, 0)));
}

void F_GetHardwareMappings(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    std::string all;
    // Taking the head first reads in any mappings still pending, so the list is complete. Entries
    // come newest first, one to a line, whatever their platform.
    for (GamepadMapping* m = GamepadMapping_Head(); m; m = m->next) all += m->ToString() + "\n";
    RValue_SetString(&r, all.c_str());
}

// Pads here have no light to colour.
void F_SetColour(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    WarnWithoutXInput();
    Number(r, 0);
}

void F_SetOption(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    WarnWithoutXInput();
    // Failure is the default result; it turns to true once an option has been found and set.
    r = RValue_Bool(false);
    int32_t index;
    GamepadDevice* d = Device(args, &index);
    if (!d) return;
    // A key that is not a string becomes null, which FindOption answers with no match, so the call
    // fails with a message.
    const char* key = RValue_GetKind(&args[1]) == RVK_String ? Arg_GetString(args, 1) : nullptr;
    if (GamepadOption* o = d->FindOption(key)) {
        // Only an option the device already has can be set; an unknown key does not create one.
        RValue_Assign(&o->value, &args[2]);
        o->set = 1;
        r = RValue_Bool(true);
        return;
    }
    g_OutputConsole.Output("Failed to set option '%s' for gamepad %d.\n", key ? key : "", index);
}

void F_GetOption(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    WarnWithoutXInput();
    int32_t index;
    GamepadDevice* d = Device(args, &index);
    // r is written only when the option is found, so on the other paths it keeps what the caller
    // put there.
    if (!d) return;
    const char* key = RValue_GetKind(&args[1]) == RVK_String ? Arg_GetString(args, 1) : nullptr;
    if (GamepadOption* o = d->FindOption(key)) {
        RValue_Assign(&r, &o->value);
        return;
    }
    g_OutputConsole.Output("Could not get option '%s' for gamepad %d.\n", key ? key : "", index);
}

}  // namespace

// Registers the built-ins by name. The last number is the argument count, which has to cover the
// highest argument the function reads: F_SetVibration uses args[0] to args[2] and is registered
// with 3.
void InitGamepadFunctions() {
    // Lets the next run print the missing-library message again.
    g_warned = false;
    Function_Add("gamepad_is_supported", F_IsSupported, 0);
    Function_Add("gamepad_get_device_count", F_GetDeviceCount, 0);
    Function_Add("gamepad_is_connected", F_IsConnected, 1);
    Function_Add("gamepad_get_description", F_GetDescription, 1);
    Function_Add("gamepad_get_button_threshold", F_GetButtonThreshold, 1);
    Function_Add("gamepad_set_button_threshold", F_SetButtonThreshold, 2);
    Function_Add("gamepad_get_axis_deadzone", F_GetAxisDeadzone, 1);
    Function_Add("gamepad_set_axis_deadzone", F_SetAxisDeadzone, 2);
    Function_Add("gamepad_button_count", F_ButtonCount, 1);
    Function_Add("gamepad_button_check", F_ButtonCheck, 2);
    Function_Add("gamepad_button_check_pressed", F_ButtonCheckPressed, 2);
    Function_Add("gamepad_button_check_released", F_ButtonCheckReleased, 2);
    Function_Add("gamepad_button_value", F_ButtonValue, 2);
    Function_Add("gamepad_axis_count", F_AxisCount, 1);
    Function_Add("gamepad_axis_value", F_AxisValue, 2);
    Function_Add("gamepad_hat_value", F_HatValue, 2);
    Function_Add("gamepad_hat_count", F_HatCount, 1);
    Function_Add("gamepad_remove_mapping", F_RemoveMapping, 1);
    Function_Add("gamepad_test_mapping", F_TestMapping, 2);
    Function_Add("gamepad_get_mapping", F_GetMapping, 1);
    Function_Add("gamepad_get_guid", F_GetGuid, 1);
    Function_Add("gamepad_set_vibration", F_SetVibration, 3);
    Function_Add("gamepad_enumerate", F_Enumerate, 0);
    Function_Add("gamepad_add_hardware_mapping_from_string", F_AddMappingFromString, 1);
    Function_Add("gamepad_add_hardware_mapping_from_file", F_AddMappingFromFile, 1);
    Function_Add("gamepad_get_hardware_mappings", F_GetHardwareMappings, 0);
    // Both spellings lead to the same function.
    Function_Add("gamepad_set_color", F_SetColour, 2);
    Function_Add("gamepad_set_colour", F_SetColour, 2);
    Function_Add("gamepad_set_option", F_SetOption, 3);
    Function_Add("gamepad_get_option", F_GetOption, 2);
}
