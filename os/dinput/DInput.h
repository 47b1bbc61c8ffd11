// The DirectInput 8 calls the player makes, over SDL's joystick API: the device enumeration of game controllers,
// the device objects with their capabilities, objects (axes, buttons, point-of-view hats) and properties, and
// the joystick state in the DIJOYSTATE2 layout.
//
//   IDirectInput8W* di = nullptr;
//   if (DInput_LoadLibrary("dinput8.dll") && DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8W,
//                                                                 reinterpret_cast<void**>(&di), nullptr) == DI_OK)
//       di->EnumDevices(DI8DEVCLASS_GAMECTRL, Callback, &list, DIEDFL_ATTACHEDONLY);
//
// Every SDL joystick is a game controller here, XInput-class pads included: as on Windows, their interface path
// holds "IG_", by which a caller leaves them to XInput. A device's instance GUID names one connection of it; its
// product GUID holds the vendor and product ids in the "PIDVID" form. Axis values are scaled to the range set
// with DIPROP_RANGE; a hat reads 0xFFFFFFFF when centred, else its direction in hundredths of a degree clockwise
// from up. A device that goes away answers DIERR_INPUTLOST to Poll and DIERR_UNPLUGGED to Acquire. Main thread
// only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/WinGUID.h"
#include "os/user32/WinUser.h"

using HRESULT = int32_t;

constexpr HRESULT DI_OK = 0;
constexpr HRESULT DI_NOEFFECT = 1;
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DIERR_UNPLUGGED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);

constexpr uint32_t DIRECTINPUT_VERSION = 0x0800;
constexpr uint32_t DI8DEVCLASS_GAMECTRL = 4;
constexpr uint32_t DIEDFL_ATTACHEDONLY = 1;
constexpr int DIENUM_STOP = 0;
constexpr int DIENUM_CONTINUE = 1;
constexpr uint32_t DIDEVTYPE_HID = 0x10000;
constexpr uint32_t DI8DEVTYPE_JOYSTICK = 0x14;
constexpr uint32_t DI8DEVTYPE_GAMEPAD = 0x15;
// Cooperative levels: one of exclusive and non-exclusive, one of background and foreground access.
constexpr uint32_t DISCL_EXCLUSIVE = 0x1;
constexpr uint32_t DISCL_NONEXCLUSIVE = 0x2;
constexpr uint32_t DISCL_BACKGROUND = 0x4;
constexpr uint32_t DISCL_FOREGROUND = 0x8;

// Object type flags (the low byte of dwType) and the object enumeration filter.
enum : uint32_t {
    DIDFT_RELAXIS = 0x1,
    DIDFT_ABSAXIS = 0x2,
    DIDFT_AXIS = 0x3,
    DIDFT_PSHBUTTON = 0x4,
    DIDFT_TGLBUTTON = 0x8,
    DIDFT_BUTTON = 0xC,
    DIDFT_POV = 0x10,
    DIDFT_ALL = 0,
};
// The instance number of an object, in bits 8..23 of dwType.
inline uint32_t DIDFT_GETINSTANCE(uint32_t type) { return (type >> 8) & 0xFFFF; }

constexpr uint32_t DIPH_DEVICE = 0;
constexpr uint32_t DIPH_BYOFFSET = 1;
constexpr uint32_t DIPH_BYID = 2;


extern const GUID IID_IDirectInput8W;
extern const GUID GUID_XAxis, GUID_YAxis, GUID_ZAxis, GUID_RxAxis, GUID_RyAxis, GUID_RzAxis, GUID_Slider;
extern const GUID GUID_Button, GUID_POV, GUID_Unknown;

// Property identifiers.
using DIPROPID = uintptr_t;
constexpr DIPROPID DIPROP_RANGE = 4;
constexpr DIPROPID DIPROP_DEADZONE = 5;
constexpr DIPROPID DIPROP_GUIDANDPATH = 12;
constexpr DIPROPID DIPROP_VIDPID = 24;

struct DIPROPHEADER {
    uint32_t dwSize;
    uint32_t dwHeaderSize;
    uint32_t dwObj;
    uint32_t dwHow;
};
struct DIPROPDWORD {
    DIPROPHEADER diph;
    uint32_t dwData;
};
struct DIPROPRANGE {
    DIPROPHEADER diph;
    int32_t lMin;
    int32_t lMax;
};
struct DIPROPGUIDANDPATH {
    DIPROPHEADER diph;
    GUID guidClass;
    char16_t wszPath[260];
};

struct DIDEVICEINSTANCEW {
    uint32_t dwSize;
    GUID guidInstance;
    GUID guidProduct;
    uint32_t dwDevType;
    char16_t tszInstanceName[260];
    char16_t tszProductName[260];
    GUID guidFFDriver;
    uint16_t wUsagePage;
    uint16_t wUsage;
};

struct DIDEVICEOBJECTINSTANCEW {
    uint32_t dwSize;
    GUID guidType;
    uint32_t dwOfs;
    uint32_t dwType;  // DIDFT_* flags, the instance number in bits 8..23
    uint32_t dwFlags;
    char16_t tszName[260];
};

// 44 bytes.
struct DIDEVCAPS {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwDevType;
    uint32_t dwAxes;
    uint32_t dwButtons;
    uint32_t dwPOVs;
    uint32_t dwFFSamplePeriod;
    uint32_t dwFFMinTimeResolution;
    uint32_t dwFirmwareRevision;
    uint32_t dwHardwareRevision;
    uint32_t dwFFDriverVersion;
};
static_assert(sizeof(DIDEVCAPS) == 44, "DIDEVCAPS is 44 bytes");

// 272 bytes.
struct DIJOYSTATE2 {
    int32_t lX, lY, lZ;
    int32_t lRx, lRy, lRz;
    int32_t rglSlider[2];
    uint32_t rgdwPOV[4];
    uint8_t rgbButtons[128];
    int32_t lVX, lVY, lVZ, lVRx, lVRy, lVRz;
    int32_t rglVSlider[2];
    int32_t lAX, lAY, lAZ, lARx, lARy, lARz;
    int32_t rglASlider[2];
    int32_t lFX, lFY, lFZ, lFRx, lFRy, lFRz;
    int32_t rglFSlider[2];
};
static_assert(sizeof(DIJOYSTATE2) == 272, "DIJOYSTATE2 is 272 bytes");

// The data formats SetDataFormat takes; only the extended joystick format is known here.
struct DIDATAFORMAT {
    uint32_t dwSize;
    uint32_t dwDataSize;
};
extern const DIDATAFORMAT c_dfDIJoystick2;

struct IDirectInputDevice8W;
using LPDIENUMDEVICESCALLBACKW = int (*)(const DIDEVICEINSTANCEW* instance, void* context);
using LPDIENUMDEVICEOBJECTSCALLBACKW = int (*)(const DIDEVICEOBJECTINSTANCEW* object, void* context);

struct IDirectInputDevice8W {
    virtual ~IDirectInputDevice8W() = default;
    virtual uint32_t Release() = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, uint32_t flags) = 0;
    virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
    virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKW callback, void* context, uint32_t flags) = 0;
    virtual HRESULT GetProperty(DIPROPID property, DIPROPHEADER* header) = 0;
    virtual HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    virtual HRESULT Poll() = 0;
    virtual HRESULT GetDeviceState(uint32_t size, void* data) = 0;
};

struct IDirectInput8W {
    virtual ~IDirectInput8W() = default;
    virtual uint32_t Release() = 0;
    virtual HRESULT EnumDevices(uint32_t deviceClass, LPDIENUMDEVICESCALLBACKW callback, void* context,
                                uint32_t flags) = 0;
    virtual HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8W** device, void* outer) = 0;
};

// Loads the DirectInput library of that name ("dinput8.dll"): true when the joystick API starts.
bool DInput_LoadLibrary(const char* name);
HRESULT DirectInput8Create(void* instance, uint32_t version, const GUID& iid, void** out, void* outer);

// Beyond DirectInput: the controller mappings that SDL keeps for this platform, each as a device of the mapping's
// vendor and product ids appears here (its product GUID in the "PIDVID" form) with the mapping's name and fields,
// the platform field left out ("8BitDo FC30 Pro", "a:b0,b:b1,dpup:h0.1,..."). The fields number buttons, hats
// and axes as this layer's objects do. Mappings whose GUID names no vendor and product are left out.
struct DInputPlatformMapping {
    GUID product;
    std::string name;
    std::string fields;
};
std::vector<DInputPlatformMapping> DInput_PlatformMappings();
