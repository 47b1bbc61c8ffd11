// DirectInput gamepads: the game controllers XInput does not serve, each set up with the extended joystick
// format and axes of -1000..1000, given one of the eight DirectInput slots, and polled every frame; with a
// mapping (found by the device's mapping GUID) a device reaches its slot in the standard layout (28 buttons, 4
// axes, then its raw inputs that no binding uses), without one it reaches the slot raw.
#pragma once

#include <cstdint>
#include <string>

#include "os/dinput/DInput.h"

class GamepadDevice;

enum DInputObjectKind : uint32_t {
    kDInputObject_Button = 0,
    kDInputObject_Axis = 1,
    kDInputObject_Hat = 2,
};

struct DInputObject {
    uint32_t offset;  // in the DIJOYSTATE2 layout
    uint32_t kind;
    uint8_t index;    // position among the objects of its kind
};

constexpr int32_t kDInputMaxObjects = 256;

struct DInputDevice {
    DInputDevice* next = nullptr;
    GUID instanceGuid{};
    uint8_t mappingGuid[16] = {};
    IDirectInputDevice8W* device = nullptr;
    DIDEVCAPS caps{};
    DIJOYSTATE2 state{};
    std::string instanceName, productName;
    GamepadDevice* slot = nullptr;
    int32_t buttonCount = 0, hatCount = 0, axisCount = 0;
    DInputObject objects[kDInputMaxObjects] = {};
    int32_t objectCount = 0;
    int32_t slidersSeen = 0;
};

enum DInputStartResult {
    kDInputStart_NoLibrary,  // "dinput8.dll" did not load
    kDInputStart_Failed,     // the DirectInput object or the enumeration failed
    kDInputStart_Ready,
};

// Loads DirectInput, creates its object, enumerates the attached game controllers and sets each one up.
DInputStartResult DInput_Start();
// Gives the first n devices of the attached list a slot each (start-up).
void DInput_AssignSlots(int32_t n);
// Every device unacquired and released, the list emptied, the DirectInput object released.
void DInput_Shutdown();
// The enumeration callback: leaves out what is not HID, XInput-class pads and two known controllers; builds
// the mapping GUID; puts a new record at the head of the list.
int DInput_DeviceCallback(const DIDEVICEINSTANCEW* instance, void* list);
// The GUID by which the mapping database knows a device: from its product GUID, its vendor id and product id.
void DInput_MappingGuid(const GUID& productGuid, uint32_t vendor, uint32_t product, uint8_t out[16]);
// The mappings SDL keeps for the controllers of this platform as mapping lines of the database's lookup platform
// (0), one per line, under the mapping GUIDs such devices get here. SDL's raw inputs are the ones a device shows
// here, so its layouts fit the devices read through DirectInput.
std::string DInput_PlatformMappingText();
// The device's interface path in upper case; false when it cannot be read.
bool DInput_GetDevicePath(IDirectInputDevice8W* device, std::string* path);
bool DInput_SetupDevice(DInputDevice* record);
int DInput_ObjectCallback(const DIDEVICEOBJECTINSTANCEW* object, void* record);
// The frame's poll of every device.
void DInput_PollAll();
// The mapped poll of one device from its raw values.
void DInput_PollDevice(DInputDevice* record, const float* axes, const float* buttons, const int32_t* hats);
// Enumerates again after a device change: records of devices still there keep their slot and state, new ones
// take a free slot, vanished ones give theirs back.
void DInput_EnumerateDevices();
// The attached list, newest first.
DInputDevice* DInput_Devices();
// The controller type of a vendor and product id pair (vendor in the high half) in the known-controller table;
// 0 when the pair is not in it. Types 31 and 32 are the pads XInput serves.
uint32_t DInput_KnownControllerType(uint32_t vendorProduct);
