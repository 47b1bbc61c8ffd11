/*
 * Enumerates the attached game controllers through DirectInput, keeps one record for each in the
 * list at g_devices, and turns their raw state into button, axis and hat values in gamepad slots.
 * DInput_Start creates the DirectInput object and builds the list. DInput_AssignSlots then gives
 * records their slots, and DInput_PollAll fills those slots each frame. During enumeration
 * DInput_DeviceCallback filters devices and makes records, while DInput_SetupDevice has
 * DInput_ObjectCallback list each device's buttons, axes and hats. A record owns its device
 * interface and only borrows its slot, and polling goes through DInput_PollDevice when the slot
 * has a mapping.
 */
#include "input/DirectInput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <memory>
#include <vector>

#include "core/ConsoleOutput.h"
#include "input/Gamepad.h"
#include "input/GamepadDevice.h"
#include "input/GamepadMapping.h"
#include "input/InputHooks.h"
#include "os/user32/Utf16.h"

namespace {

// Null before DInput_Start and after DInput_Shutdown. DInput_DeviceCallback creates devices
// through it, so it has to be set before any EnumDevices call. It stays set when the first
// enumeration fails, and the next shutdown releases it.
IDirectInput8W* g_directInput = nullptr;
DInputDevice* g_devices = nullptr;

// Rows of the known-controller table that change something here: the Xbox 360 (31) and Xbox One (32)
// families, which XInput serves. Other pads of these families reach DirectInput with "IG_" in their path.
struct KnownController {
    // The vendor id is in the high half, so 0x045e028e is vendor 0x045e with product 0x028e.
    uint32_t vendorProduct;
    uint32_t type;
};
const KnownController kKnownControllers[] = {
    {0x045e028e, 31},  // Xbox 360 Controller
    {0x045e0291, 31},  // Xbox 360 Wireless Controller
    {0x045e0719, 31},  // Xbox 360 Wireless Receiver
    {0x045e02d1, 32},  // Xbox One Controller
    {0x045e02dd, 32},  // Xbox One Controller (firmware 2015)
    {0x045e02e3, 32},  // Xbox One Elite Controller
    {0x045e02ea, 32},  // Xbox One S Controller
    {0x045e0b12, 32},  // Xbox One Series X Controller
    {0x24c6543a, 32},  // PowerA XBox One Controller
};

// Point-of-view octants to hat bits: 1 up, 2 right, 4 down, 8 left.
constexpr int32_t kHatDirections[9] = {1, 3, 2, 6, 4, 12, 8, 9, 0};

// Buttons 0..27 of the mapped layout, as binding numbers.
constexpr int32_t kMappedButtons[28] = {0,  1,  2,  3,  4,  5,  6,  7,  28, 9,  10, 11, 12, 13,
                                        14, 15, 8,  29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
constexpr int32_t kMappedAxes[4] = {kBinding_LeftX, kBinding_LeftY, kBinding_RightX, kBinding_RightY};

// Poll gives up re-acquiring a lost device after this many tries in one frame.
constexpr int kAcquireTries = 16;

// Works on UTF-16 units and skips surrogate halves, because upper-casing one half of a pair alone
// could change the character the pair stands for.
std::string Upper(const std::string& utf8) {
    std::u16string w = Utf16_FromUtf8(utf8.c_str());
    for (char16_t& c : w)
        if (c < 0xD800 || c > 0xDFFF) c = static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
    return Utf16_ToUtf8(w.c_str());
}

// The device is let go before its last reference is dropped. The slot is not touched here, so a
// caller that wants it back on the free list has to push it first, as DInput_EnumerateDevices
// does.
void FreeRecord(DInputDevice* r) {
    if (r->device) {
        r->device->Unacquire();
        r->device->Release();
    }
    delete r;
}

// A record may have no slot, and then nothing happens. SetGUID comes before the description
// because the mapping whose name is used is the one found by that GUID; without a mapping the
// product name serves.
void DescribeSlot(DInputDevice* r) {
    if (!r->slot) return;
    r->slot->SetGUID(r->mappingGuid);
    r->slot->description =
        Gamepad_Description(r->slot->mapping ? r->slot->mapping->name.c_str() : r->productName.c_str());
}

// Returns true when the device can be read, with the last result in *last. Acquire is repeated
// only while it answers DIERR_INPUTLOST, 16 calls at most; any other failure ends the loop at
// once, since trying again in the same frame would only cost time.
bool ReadState(DInputDevice* r, HRESULT* last) {
    HRESULT hr = r->device->Poll();
    bool readable = hr >= 0;
    if (!readable) {
        int tries = 0;
        do {
            hr = r->device->Acquire();
        } while (hr == DIERR_INPUTLOST && ++tries < kAcquireTries);
        readable = hr >= 0;
    }
    *last = hr;
    return readable;
}

}  // namespace

DInputDevice* DInput_Devices() { return g_devices; }

uint32_t DInput_KnownControllerType(uint32_t vendorProduct) {
    for (const KnownController& k : kKnownControllers)
        if (k.vendorProduct == vendorProduct) return k.type;
    return 0;
}

// A product GUID ending in "PIDVID" carries the vendor in bytes 0 and 1 and the product in bytes 2
// and 3, and is rearranged into the database's layout. Vendor 0x045e with product 0x028e gives
// 030000005e0400008e02000000000000. Other GUIDs are kept as they are, apart from the first byte,
// which becomes 5 when either id is zero.
void DInput_MappingGuid(const GUID& productGuid, uint32_t vendor, uint32_t product, uint8_t g[16]) {
    std::memcpy(g, &productGuid, 16);
    if (std::memcmp(g + 10, "PIDVID", 6) == 0) {
        uint8_t r[16] = {3, 0, 0, 0, g[0], g[1], g[6], g[7], g[2], g[3], 0, 0, 0, 0, 0, 0};
        std::memcpy(g, r, 16);
    }
    if (vendor == 0 || product == 0) g[0] = 5;
}

std::string DInput_PlatformMappingText() {
    std::string text;
    for (const DInputPlatformMapping& m : DInput_PlatformMappings()) {
        // Data1 holds the product in its high half and the vendor in its low half, the reverse of
        // the known-controller table.
        const uint32_t ids = m.product.Data1;
        uint8_t g[16];
        DInput_MappingGuid(m.product, ids & 0xFFFF, ids >> 16, g);
        char guid[33];
        // Each call writes two hex digits and a zero that the next call overwrites; the last zero
        // lands in guid[32], which is why the buffer has 33 characters.
        for (int i = 0; i < 16; ++i) std::snprintf(guid + 2 * i, 3, "%02x", g[i]);
        text += std::string(guid) + "," + m.name + "," + m.fields + "platform:Windows,\n";
    }
    return text;
}

// DirectInput checks the size fields, so they are filled in before the call. The path is
// upper-cased so that the search for "IG_" also finds a lower-case "ig_".
bool DInput_GetDevicePath(IDirectInputDevice8W* device, std::string* path) {
    DIPROPGUIDANDPATH p{};
    p.diph.dwSize = sizeof p;
    p.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    p.diph.dwHow = DIPH_DEVICE;
    if (device->GetProperty(DIPROP_GUIDANDPATH, &p.diph) < 0) return false;
    *path = Upper(Utf16_ToUtf8(p.wszPath));
    return true;
}

// Always answers DIENUM_CONTINUE, so one unsuitable device does not end the enumeration. Once
// CreateDevice has succeeded, each way out either releases the interface or hands it to a new
// record.
int DInput_DeviceCallback(const DIDEVICEINSTANCEW* instance, void* context) {
    auto** list = static_cast<DInputDevice**>(context);
    if (!(instance->dwDevType & DIDEVTYPE_HID)) return DIENUM_CONTINUE;
    IDirectInputDevice8W* device = nullptr;
    if (g_directInput->CreateDevice(instance->guidInstance, &device, nullptr) < 0 || !device) return DIENUM_CONTINUE;

    uint32_t vendor = 0, product = 0;
    std::string path;
    if (DInput_GetDevicePath(device, &path)) {
        DIPROPDWORD ids{};
        ids.diph.dwSize = sizeof ids;
        ids.diph.dwHeaderSize = sizeof(DIPROPHEADER);
        ids.diph.dwHow = DIPH_DEVICE;
        if (device->GetProperty(DIPROP_VIDPID, &ids.diph) >= 0) {
            // DIPROP_VIDPID gives the vendor in the low word and the product in the high word, so
            // the two are swapped when the table key is built below. If the path or this property
            // cannot be read, both ids stay zero and the mapping GUID starts with 5.
            vendor = ids.dwData & 0xFFFF;
            product = ids.dwData >> 16;
        }
        const uint32_t type = DInput_KnownControllerType(vendor << 16 | product);
        if (vendor == 0x0531 || path.find("IG_") != std::string::npos || type == 31 || type == 32) {
            device->Release();
            return DIENUM_CONTINUE;
        }
    }

    uint8_t g[16];
    DInput_MappingGuid(instance->guidProduct, vendor, product, g);
    static const uint8_t kSkipPrefix[8] = {3, 0, 0, 0, 0x7e, 0x05, 0, 0};
    static const uint8_t kSkipA[8] = {0x0e, 0x20, 0, 0, 0, 0, 0, 0};
    static const uint8_t kSkipB[8] = {0x09, 0x20, 0, 0, 0, 0, 0, 0};
    // The comparison is made on the finished mapping GUID, so the byte lists follow the layout
    // DInput_MappingGuid writes, with the vendor at bytes 4 and 5 and the product at bytes 8 and
    // 9.
    if (std::memcmp(g, kSkipPrefix, 8) == 0 &&
        (std::memcmp(g + 8, kSkipA, 8) == 0 || std::memcmp(g + 8, kSkipB, 8) == 0)) {
        device->Release();
        return DIENUM_CONTINUE;
    }

    auto* r = new DInputDevice;
    r->instanceGuid = instance->guidInstance;
    std::memcpy(r->mappingGuid, g, 16);
    r->device = device;
    r->instanceName = Utf16_ToUtf8(instance->tszInstanceName);
    r->productName = Utf16_ToUtf8(instance->tszProductName);
    r->next = *list;
    *list = r;
    return DIENUM_CONTINUE;
}

// Works out where the object's value lies in DIJOYSTATE2: axes from byte 0, sliders from 24, hats
// from 32 in steps of 4, buttons from 48. The third button found therefore gets offset 50 and
// index 2. Objects of other kinds are passed over without being counted.
int DInput_ObjectCallback(const DIDEVICEOBJECTINSTANCEW* object, void* context) {
    auto* r = static_cast<DInputDevice*>(context);
    const uint32_t t = object->dwType;
    DInputObject o{};
    if (t & (DIDFT_PSHBUTTON | DIDFT_TGLBUTTON)) {
        o = {48u + static_cast<uint32_t>(r->buttonCount), kDInputObject_Button, static_cast<uint8_t>(r->buttonCount)};
        ++r->buttonCount;
    } else if (t & DIDFT_POV) {
        o = {32u + 4u * static_cast<uint32_t>(r->hatCount), kDInputObject_Hat, static_cast<uint8_t>(r->hatCount)};
        ++r->hatCount;
    } else if (t & DIDFT_AXIS) {
        uint32_t offset;
        const GUID& g = object->guidType;
        if (g == GUID_XAxis) offset = 0;
        else if (g == GUID_YAxis) offset = 4;
        else if (g == GUID_ZAxis) offset = 8;
        else if (g == GUID_RxAxis) offset = 12;
        else if (g == GUID_RyAxis) offset = 16;
        else if (g == GUID_RzAxis) offset = 20;
        else if (g == GUID_Slider) offset = 24 + 4 * static_cast<uint32_t>(r->slidersSeen++);
        else return DIENUM_CONTINUE;
        // DIPH_BYID limits both properties to this one axis. An axis that refuses either is left
        // out, but a slider has by then advanced slidersSeen, so the next slider still gets its
        // own offset.
        DIPROPRANGE range{};
        range.diph = {sizeof range, sizeof(DIPROPHEADER), t, DIPH_BYID};
        range.lMin = -1000;
        range.lMax = 1000;
        DIPROPDWORD dead{};
        dead.diph = {sizeof dead, sizeof(DIPROPHEADER), t, DIPH_BYID};
        dead.dwData = 0;
        if (r->device->SetProperty(DIPROP_RANGE, &range.diph) < 0 ||
            r->device->SetProperty(DIPROP_DEADZONE, &dead.diph) < 0)
            return DIENUM_CONTINUE;
        o = {offset, kDInputObject_Axis, static_cast<uint8_t>(r->axisCount)};
        ++r->axisCount;
    } else {
        return DIENUM_CONTINUE;
    }
    r->objects[r->objectCount++] = o;
    // Stopping as soon as the array is full keeps the store above within its 256 entries.
    return r->objectCount >= kDInputMaxObjects ? DIENUM_STOP : DIENUM_CONTINUE;
}

// Meant to run once on a fresh record, because the object callback adds to the counts already
// there. On false the record stays with the caller, which frees it.
bool DInput_SetupDevice(DInputDevice* r) {
    IDirectInputDevice8W* d = r->device;
    if (d->SetDataFormat(&c_dfDIJoystick2) < 0) return false;
    // Background access keeps the pad readable while the game window is not the active one.
    if (d->SetCooperativeLevel(InputHooks_Window(), DISCL_EXCLUSIVE | DISCL_BACKGROUND) < 0) return false;
    r->caps = DIDEVCAPS{};
    r->caps.dwSize = sizeof(DIDEVCAPS);
    if (d->GetCapabilities(&r->caps) < 0) return false;
    if (d->SetDataFormat(&c_dfDIJoystick2) < 0) return false;
    if (d->EnumObjects(DInput_ObjectCallback, r, DIDFT_AXIS | DIDFT_BUTTON | DIDFT_POV) < 0) return false;
    // Objects arrive in the driver's order, so they are sorted by offset and numbered again within
    // their kind. If Z (offset 8) is reported before X (offset 0), X still becomes axis 0 and Z
    // axis 1.
    std::stable_sort(r->objects, r->objects + r->objectCount,
                     [](const DInputObject& a, const DInputObject& b) { return a.offset < b.offset; });
    uint8_t next[3] = {0, 0, 0};
    for (int32_t i = 0; i < r->objectCount; ++i) r->objects[i].index = next[r->objects[i].kind]++;
    return true;
}

DInputStartResult DInput_Start() {
    // A second start (a game prepared again in the same process) first lets go of the first one's object and records.
    DInput_Shutdown();
    if (!DInput_LoadLibrary("dinput8.dll")) return kDInputStart_NoLibrary;
    void* object = nullptr;
    if (DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8W, &object, nullptr) < 0 || !object)
        return kDInputStart_Failed;
    g_directInput = static_cast<IDirectInput8W*>(object);
    DInputDevice* found = nullptr;
    if (g_directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, DInput_DeviceCallback, &found, DIEDFL_ATTACHEDONLY) < 0) {
        while (found) {
            DInputDevice* next = found->next;
            FreeRecord(found);
            found = next;
        }
        return kDInputStart_Failed;
    }
    // Each record set up in list order; one that fails is released and dropped.
    DInputDevice** link = &found;
    // Walking by the address of the link lets a failed record be cut out the same way at the head
    // of the list as further on.
    while (*link) {
        DInputDevice* r = *link;
        if (DInput_SetupDevice(r)) {
            link = &r->next;
        } else {
            *link = r->next;
            FreeRecord(r);
        }
    }
    g_devices = found;
    return kDInputStart_Ready;
}

// Run after DInput_Start, which gives out no slots itself. It stops at n records or at the end of
// the list, whichever comes first.
void DInput_AssignSlots(int32_t n) {
    int32_t given = 0;
    for (DInputDevice* r = g_devices; r && given < n; r = r->next, ++given) {
        r->slot = Gamepad_PopFreeDInputSlot();
        DescribeSlot(r);
    }
}

// The device records are freed before the DirectInput object that created them. Calling it with
// nothing started does nothing.
void DInput_Shutdown() {
    while (g_devices) {
        DInputDevice* next = g_devices->next;
        FreeRecord(g_devices);
        g_devices = next;
    }
    if (g_directInput) g_directInput->Release();
    g_directInput = nullptr;
}

// Needs a record whose slot has a mapping. Slot button i takes the value of binding
// kMappedButtons[i], so slot button 8 reads binding 28 and slot button 16 reads binding 8.
void DInput_PollDevice(DInputDevice* r, const float* axes, const float* buttons, const int32_t* hats) {
    GamepadDevice* slot = r->slot;
    const GamepadMapping* m = slot->mapping;
    const int32_t rawButtons = r->buttonCount, rawAxes = r->axisCount, rawHats = r->hatCount;
    std::vector<float> newButtons(28), newAxes(4);
    for (int i = 0; i < 28; ++i)
        newButtons[static_cast<size_t>(i)] =
            getMappedPadValueForMappingInput(m, kMappedButtons[i], axes, rawAxes, buttons, rawButtons, hats, rawHats);
    for (int i = 0; i < 4; ++i)
        newAxes[static_cast<size_t>(i)] =
            getMappedPadValueForMappingInput(m, kMappedAxes[i], axes, rawAxes, buttons, rawButtons, hats, rawHats);
    // Raw inputs that no binding names follow the mapped ones, in raw order.
    std::unique_ptr<bool[]> buttonMarks(new bool[static_cast<size_t>(rawButtons + 28)]);
    std::unique_ptr<bool[]> axisMarks(new bool[static_cast<size_t>(rawAxes + 4)]);
    // new bool[] does not clear the marks, so these two calls have to write every mark read below.
    // A pad with 12 raw buttons, 10 of them bound, ends up with 28 + 2 = 30 slot buttons.
    GamepadMapping_MarkUsedButtons(m, buttonMarks.get(), rawButtons + 28);
    GamepadMapping_MarkUsedAxes(m, axisMarks.get(), rawAxes + 4);
    for (int32_t i = 0; i < rawButtons; ++i)
        if (!buttonMarks[static_cast<size_t>(i)]) newButtons.push_back(buttons[i]);
    for (int32_t i = 0; i < rawAxes; ++i)
        if (!axisMarks[static_cast<size_t>(i)]) newAxes.push_back(axes[i]);
    slot->Resize(static_cast<int32_t>(newButtons.size()), static_cast<int32_t>(newAxes.size()));
    // The old values are saved before the new ones replace them; in the other order both would be
    // equal and no press or release would show.
    slot->buttonsPrevious = slot->buttons;
    slot->axesPrevious = slot->axes;
    slot->buttons = std::move(newButtons);
    slot->axes = std::move(newAxes);
}

void DInput_PollAll() {
    for (DInputDevice* r = g_devices; r; r = r->next) {
        HRESULT last = DI_OK;
        const bool readable = ReadState(r, &last);
        // While another program holds the device with priority, the slot keeps its last values and
        // its connected state. This test has to come before the one for lost devices, which would
        // disconnect the slot.
        if (last == DIERR_OTHERAPPHASPRIO) continue;
        if (!readable || r->device->GetDeviceState(sizeof(DIJOYSTATE2), &r->state) < 0) {
            r->state = DIJOYSTATE2{};
            if (r->slot) r->slot->SetConnected(false);
            g_OutputConsole.Output("Lost device -> %s - %08x\n", r->instanceName.c_str(), static_cast<uint32_t>(last));
            continue;
        }
        // A device without a slot is still read, so its state stays current, but there is nowhere
        // to deliver it.
        if (!r->slot) continue;
        std::vector<float> axes(static_cast<size_t>(r->axisCount)), buttons(static_cast<size_t>(r->buttonCount));
        std::vector<int32_t> hats(static_cast<size_t>(r->hatCount));
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&r->state);
        for (int32_t i = 0; i < r->objectCount; ++i) {
            const DInputObject& o = r->objects[i];
            if (o.kind == kDInputObject_Button && o.index < r->buttonCount) {
                buttons[o.index] = r->state.rgbButtons[o.offset - 48 < 128 ? o.offset - 48 : 0] ? 1.0f : 0.0f;
            } else if (o.kind == kDInputObject_Axis && o.index < r->axisCount) {
                // The two sliders of the format lie at 24 and 28. A third would get 32, where the
                // hats begin, so its value stays 0.
                if (o.offset <= 28) {
                    int32_t v;
                    std::memcpy(&v, raw + o.offset, 4);
                    // The range set in DInput_ObjectCallback makes this -1..1: a raw -500 becomes
                    // -0.5.
                    axes[o.index] = static_cast<float>(v) / 1000.0f;
                }
            } else if (o.kind == kDInputObject_Hat && o.index < r->hatCount) {
                const uint32_t v = r->state.rgdwPOV[o.index & 3];
                // A centred hat reports -1, or 65535 with some drivers, and the low word catches
                // both.
                if ((v & 0xFFFF) == 0xFFFF) {
                    hats[o.index] = 0;
                } else {
                    // Angles are hundredths of a degree clockwise from up. Adding half an octant
                    // centres each octant on its direction: 9000 gives 11250 / 4500 = 2, which is
                    // right, and 33750 wraps round to 0, which is up.
                    const uint32_t octant = std::min<uint32_t>(((v + 2250) % 36000) / 4500, 8);
                    hats[o.index] = kHatDirections[octant];
                }
            }
        }
        GamepadDevice* slot = r->slot;
        if (slot->mapping) {
            DInput_PollDevice(r, axes.data(), buttons.data(), hats.data());
        } else {
            // Without a mapping the slot takes the device's own counts and order, hats included. A
            // mapped slot receives hats only through its bindings.
            slot->Resize(r->buttonCount, r->axisCount);
            slot->ResizeHats(r->hatCount);
            slot->buttonsPrevious = slot->buttons;
            slot->axesPrevious = slot->axes;
            slot->hatsPrevious = slot->hats;
            slot->buttons = buttons;
            slot->axes = axes;
            slot->hats = hats;
        }
        slot->SetConnected(true);
    }
}

// Enumerates into a separate list first, so a failure leaves the current devices as they were. The
// merged list then follows the order of the new one.
void DInput_EnumerateDevices() {
    if (!g_directInput) return;
    DInputDevice* found = nullptr;
    if (g_directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, DInput_DeviceCallback, &found, DIEDFL_ATTACHEDONLY) < 0) {
        while (found) {
            DInputDevice* next = found->next;
            FreeRecord(found);
            found = next;
        }
        return;
    }
    DInputDevice* old = g_devices;
    g_devices = nullptr;
    DInputDevice** tail = &g_devices;
    while (found) {
        DInputDevice* r = found;
        found = found->next;
        r->next = nullptr;
        DInputDevice** prev = &old;
        while (*prev && !((*prev)->instanceGuid == r->instanceGuid)) prev = &(*prev)->next;
        // The old record, with its acquired device, slot and previous state, moves to the new
        // list, and the duplicate just created is freed. Taking it out of old means that whatever
        // remains there has vanished.
        if (*prev) {
            DInputDevice* kept = *prev;
            *prev = kept->next;
            kept->next = nullptr;
            *tail = kept;
            tail = &kept->next;
            FreeRecord(r);
            continue;
        }
        if (!DInput_SetupDevice(r)) {
            FreeRecord(r);
            continue;
        }
        *tail = r;
        tail = &r->next;
        r->slot = Gamepad_PopFreeDInputSlot();
        DescribeSlot(r);
    }
    while (old) {
        DInputDevice* gone = old;
        old = old->next;
        // The slot is marked disconnected and loses its description before it goes back on the
        // free list, so its next user does not inherit them.
        if (gone->slot) {
            gone->slot->SetConnected(false);
            gone->slot->description.clear();
            Gamepad_PushFreeDInputSlot(gone->slot);
        }
        FreeRecord(gone);
    }
}
