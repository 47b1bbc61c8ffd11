/*
 * Implements the DirectInput 8 game controller interfaces on SDL's joystick API.
 * DInput_LoadLibrary must succeed first, since it starts SDL's joystick part; DirectInput8Create
 * then hands out the object that lists joysticks and opens them as devices. A joystick is
 * identified by its SDL instance id packed into a GUID, which EnumDevices gives out and
 * CreateDevice unpacks. A device needs a data format before Acquire, and Acquire before Poll or
 * GetDeviceState. DInput_PlatformMappings stands apart: it turns SDL's gamepad mappings into
 * entries keyed by product GUID.
 */
#include "os/dinput/DInput.h"

#include <SDL2/SDL.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>
#include <cstdlib>

#include "os/user32/Utf16.h"
#include "os/xinput/XInput.h"

const GUID IID_IDirectInput8W = {0xBF798031, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID GUID_XAxis = {0xA36D02E0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_YAxis = {0xA36D02E1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_ZAxis = {0xA36D02E2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RxAxis = {0xA36D02F4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RyAxis = {0xA36D02F5, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RzAxis = {0xA36D02E3, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Slider = {0xA36D02E4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Button = {0xA36D02F0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_POV = {0xA36D02F2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Unknown = {0xA36D02F3, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

const DIDATAFORMAT c_dfDIJoystick2 = {24, sizeof(DIJOYSTATE2)};

namespace {

// Set once SDL's joystick part has started and not cleared afterwards; DirectInput8Create refuses
// to work until then.
bool g_loaded = false;

// The HID device class, reported with the interface path.
const GUID kHidClass = {0x745A17A0, 0x74D3, 0x11D0, {0xB6, 0xFE, 0x00, 0xA0, 0xC9, 0x0F, 0x57, 0xDA}};

// A product: the vendor and product ids in the "PIDVID" form.
GUID ProductGuid(uint32_t vendor, uint32_t product) {
    // The vendor fills the low half of the first word and the product the high half: vendor 0x1234
    // and product 0xABCD give 0xABCD1234.
    return GUID{vendor | (product << 16), 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}};
}

// One connection of a device: the joystick instance id, in a GUID of this layer's own pattern.
GUID InstanceGuid(SDL_JoystickID id) {
    // Only the first word varies. SDL gives a reconnected joystick a new instance id, so a GUID
    // kept from before a replug no longer finds a device.
    return GUID{static_cast<uint32_t>(id), 0x5344, 0x4C4A, {'J', 'O', 'Y', 'S', 'T', 'I', 'C', 'K'}};
}

// Rebuilds the GUID from its first word and compares the whole, so a GUID from elsewhere is
// rejected. The id is written only on success.
bool InstanceOf(const GUID& g, SDL_JoystickID* id) {
    GUID probe = InstanceGuid(static_cast<SDL_JoystickID>(g.Data1));
    if (!(probe == g)) return false;
    *id = static_cast<SDL_JoystickID>(g.Data1);
    return true;
}

// SDL's device indices shift as joysticks come and go, so the index is looked up from the id when
// needed and not stored. Gives -1 once the joystick is gone.
int DeviceIndexOf(SDL_JoystickID id) {
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
    return -1;
}

// The target must hold 260 UTF-16 units: up to 259 are copied and the terminator follows. A null
// name becomes an empty one.
void CopyName(char16_t* out, const char* name) {
    std::u16string w = Utf16_FromUtf8(name ? name : "");
    size_t n = std::min<size_t>(w.size(), 259);
    std::memcpy(out, w.data(), n * sizeof(char16_t));
    out[n] = 0;
}

uint32_t DevType(SDL_JoystickType type) {
    uint32_t kind = type == SDL_JOYSTICK_TYPE_GAMECONTROLLER ? DI8DEVTYPE_GAMEPAD : DI8DEVTYPE_JOYSTICK;
    return DIDEVTYPE_HID | kind;
}

// These limits match the state layout that the constructor's offsets describe: eight axes fill
// bytes 0-31, four hats 32-47 and 128 buttons 48-175. Raising one would make its offsets run into
// the next group.
constexpr int kMaxAxes = 8, kMaxButtons = 128, kMaxHats = 4;

// One axis, button or hat of a device. The range and dead zone matter for axes only; SetProperty
// refuses them for the rest.
struct Object {
    GUID type;
    uint32_t offset;
    uint32_t flags;  // DIDFT_*
    int index;       // SDL axis, button or hat number
    int32_t min = 0, max = 65535;
    // In hundredths of a percent, 0 to 10000; 0 switches the dead zone off.
    uint32_t deadZone = 0;
    // Kind bits stay low and the index starts at bit 8, so button 3 is DIDFT_PSHBUTTON | 0x300.
    // Find matches this same value for DIPH_BYID.
    uint32_t Id() const { return flags | (static_cast<uint32_t>(index) << 8); }
};

// One opened joystick. The object list built by the constructor drives everything else:
// enumeration reports it, the properties edit its axes, and GetDeviceState walks it to fill the
// state.
class Device final : public IDirectInputDevice8W {
  public:
    Device(SDL_Joystick* js, SDL_JoystickID id) : js_(js), id_(id) {
        // Types follow the SDL axis number. Axes 6 and 7 are both sliders, so callers tell them
        // apart by offset, 24 and 28.
        static const GUID* kAxisTypes[kMaxAxes] = {&GUID_XAxis,  &GUID_YAxis,  &GUID_ZAxis,  &GUID_RxAxis,
                                                   &GUID_RyAxis, &GUID_RzAxis, &GUID_Slider, &GUID_Slider};
        const int axes = std::min(SDL_JoystickNumAxes(js), kMaxAxes);
        const int buttons = std::min(SDL_JoystickNumButtons(js), kMaxButtons);
        const int hats = std::min(SDL_JoystickNumHats(js), kMaxHats);
        // Hats and buttons are listed before the axes: callers must not rely on the objects coming in offset order.
        for (int h = 0; h < hats; ++h) objects_.push_back({GUID_POV, 32u + 4u * h, DIDFT_POV, h});
        for (int b = 0; b < buttons; ++b) objects_.push_back({GUID_Button, 48u + b, DIDFT_PSHBUTTON, b});
        for (int a = 0; a < axes; ++a) objects_.push_back({*kAxisTypes[a], 4u * a, DIDFT_ABSAXIS, a});
        axes_ = axes;
        buttons_ = buttons;
        hats_ = hats;
    }
    ~Device() override { SDL_JoystickClose(js_); }

    // There is no reference count: the first Release destroys the device and closes the joystick,
    // and the pointer is dead afterwards.
    uint32_t Release() override {
        delete this;
        return 0;
    }
    // Only the size of the state is checked. GetDeviceState fills a DIJOYSTATE2 whatever else the
    // format holds. The format cannot be set while the device is acquired.
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        if (!format || format->dwDataSize != sizeof(DIJOYSTATE2)) return DIERR_INVALIDPARAM;
        if (acquired_) return DIERR_OTHERAPPHASPRIO;
        formatSet_ = true;
        return DI_OK;
    }
    HRESULT SetCooperativeLevel(HWND, uint32_t flags) override {
        // Access is shared with other programs whatever the level: the level is only checked.
        bool exclusive = flags & DISCL_EXCLUSIVE, shared = flags & DISCL_NONEXCLUSIVE;
        bool background = flags & DISCL_BACKGROUND, foreground = flags & DISCL_FOREGROUND;
        // Equal values mean that both or neither of a pair were given; exactly one of each is
        // required.
        if (exclusive == shared || background == foreground) return DIERR_INVALIDPARAM;
        return DI_OK;
    }
    HRESULT GetCapabilities(DIDEVCAPS* caps) override {
        if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
        *caps = DIDEVCAPS{};
        // Clearing the structure above also wiped the size the caller had filled in, so it is put
        // back.
        caps->dwSize = sizeof(DIDEVCAPS);
        caps->dwFlags = Attached() ? 1u : 0u;  // DIDC_ATTACHED
        caps->dwDevType = DevType(SDL_JoystickGetType(js_));
        caps->dwAxes = static_cast<uint32_t>(axes_);
        caps->dwButtons = static_cast<uint32_t>(buttons_);
        caps->dwPOVs = static_cast<uint32_t>(hats_);
        return DI_OK;
    }
    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKW callback, void* context, uint32_t flags) override {
        if (!callback) return DIERR_INVALIDPARAM;
        for (const Object& o : objects_) {
            // DIDFT_ALL is zero in DirectInput and would match nothing as a mask, hence the
            // separate test. Otherwise one shared bit is enough to pass.
            if (flags != DIDFT_ALL && !(o.flags & flags)) continue;
            // Lives on the stack for one callback: a callback that wants to keep the data must
            // copy it.
            DIDEVICEOBJECTINSTANCEW info{};
            info.dwSize = sizeof info;
            info.guidType = o.type;
            info.dwOfs = o.offset;
            info.dwType = o.Id();
            char name[32];
            std::snprintf(name, sizeof name, "%s %d",
                          o.flags & DIDFT_AXIS ? "Axis" : o.flags & DIDFT_POV ? "Hat" : "Button", o.index);
            CopyName(info.tszName, name);
            if (callback(&info, context) == DIENUM_STOP) break;
        }
        return DI_OK;
    }
    // Ids and path belong to the whole device and need DIPH_DEVICE; range and dead zone belong to
    // one axis, which Find picks by id or offset. The header size must match the structure of the
    // property, since the header is then cast to it.
    HRESULT GetProperty(DIPROPID property, DIPROPHEADER* header) override {
        if (!header) return DIERR_INVALIDPARAM;
        const int index = DeviceIndexOf(id_);
        switch (property) {
            case DIPROP_VIDPID: {
                if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
                uint32_t vendor = SDL_JoystickGetVendor(js_), product = SDL_JoystickGetProduct(js_);
                reinterpret_cast<DIPROPDWORD*>(header)->dwData = vendor | (product << 16);
                return DI_OK;
            }
            case DIPROP_GUIDANDPATH: {
                if (header->dwSize != sizeof(DIPROPGUIDANDPATH) || header->dwHow != DIPH_DEVICE)
                    return DIERR_INVALIDPARAM;
                auto* p = reinterpret_cast<DIPROPGUIDANDPATH*>(header);
                p->guidClass = kHidClass;
                // The interface path a HID device of these ids would have; XInput-class pads carry "IG_".
                char path[128];
                // The instance id at the end keeps two pads of the same model apart. The "&ig_00"
                // mark needs a current device index, so an unplugged pad is reported without it.
                std::snprintf(path, sizeof path, "\\\\?\\hid#vid_%04x&pid_%04x%s#%d", SDL_JoystickGetVendor(js_),
                              SDL_JoystickGetProduct(js_), index >= 0 && XInput_ServesDevice(index) ? "&ig_00" : "",
                              static_cast<int>(id_));
                CopyName(p->wszPath, path);
                return DI_OK;
            }
            case DIPROP_RANGE: {
                const Object* o = Find(header);
                if (!o || !(o->flags & DIDFT_AXIS) || header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
                reinterpret_cast<DIPROPRANGE*>(header)->lMin = o->min;
                reinterpret_cast<DIPROPRANGE*>(header)->lMax = o->max;
                return DI_OK;
            }
            case DIPROP_DEADZONE: {
                const Object* o = Find(header);
                if (!o || !(o->flags & DIDFT_AXIS) || header->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
                reinterpret_cast<DIPROPDWORD*>(header)->dwData = o->deadZone;
                return DI_OK;
            }
            default:
                return DIERR_UNSUPPORTED;
        }
    }
    // Works on single axes only: Find knows no DIPH_DEVICE, so a setting for the whole device is
    // refused. Changes are allowed while acquired and show in the next GetDeviceState.
    HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header) override {
        if (!header) return DIERR_INVALIDPARAM;
        Object* o = Find(header);
        if (!o || !(o->flags & DIDFT_AXIS)) return DIERR_INVALIDPARAM;
        if (property == DIPROP_RANGE) {
            if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
            const auto* r = reinterpret_cast<const DIPROPRANGE*>(header);
            // An empty or reversed range is refused, so Scale can count on min being below max.
            if (r->lMin >= r->lMax) return DIERR_INVALIDPARAM;
            o->min = r->lMin;
            o->max = r->lMax;
            return DI_OK;
        }
        if (property == DIPROP_DEADZONE) {
            if (header->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
            uint32_t v = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
            // 10000 stands for the full half range. The limit also keeps the product in Scale
            // within 32 bits.
            if (v > 10000) return DIERR_INVALIDPARAM;
            o->deadZone = v;
            return DI_OK;
        }
        return DIERR_UNSUPPORTED;
    }
    // The order of the checks shows in the result: an acquired device that has been unplugged
    // gives DIERR_UNPLUGGED, not DI_NOEFFECT.
    HRESULT Acquire() override {
        if (!formatSet_) return DIERR_INVALIDPARAM;
        if (!Attached()) return DIERR_UNPLUGGED;
        if (acquired_) return DI_NOEFFECT;
        acquired_ = true;
        return DI_OK;
    }
    HRESULT Unacquire() override {
        if (!acquired_) return DI_NOEFFECT;
        acquired_ = false;
        return DI_OK;
    }
    // Refreshes SDL's joystick state and detects a lost device; no values are kept here.
    // GetDeviceState does the same refresh itself, so it also works without a Poll before it.
    HRESULT Poll() override {
        if (!acquired_) return DIERR_NOTACQUIRED;
        SDL_JoystickUpdate();
        if (!Attached()) {
            // The loss is reported once as DIERR_INPUTLOST; later reads give DIERR_NOTACQUIRED
            // until Acquire succeeds again.
            acquired_ = false;
            return DIERR_INPUTLOST;
        }
        return DI_OK;
    }
    HRESULT GetDeviceState(uint32_t size, void* data) override {
        if (!data || size != sizeof(DIJOYSTATE2)) return DIERR_INVALIDPARAM;
        if (!acquired_) return DIERR_NOTACQUIRED;
        SDL_JoystickUpdate();
        if (!Attached()) {
            acquired_ = false;
            return DIERR_INPUTLOST;
        }
        // Filled locally and copied at the end, so the failures above leave the caller's buffer
        // untouched.
        DIJOYSTATE2 s{};
        int32_t* axes = &s.lX;  // lX .. lRz and the two sliders are eight consecutive words
        for (const Object& o : objects_) {
            // The object's index, not its place in the list, selects the slot, so the order of the
            // list does not matter here. A pressed button sets the high bit, 0x80.
            if (o.flags & DIDFT_AXIS) axes[o.index] = Scale(o, SDL_JoystickGetAxis(js_, o.index));
            else if (o.flags & DIDFT_POV) s.rgdwPOV[o.index] = Pov(SDL_JoystickGetHat(js_, o.index));
            else s.rgbButtons[o.index] = SDL_JoystickGetButton(js_, o.index) ? 0x80 : 0;
        }
        // Hats the joystick lacks must read as centred; the zero from initialisation would mean
        // "up".
        for (int h = hats_; h < kMaxHats; ++h) s.rgdwPOV[h] = 0xFFFFFFFFu;
        std::memcpy(data, &s, sizeof s);
        return DI_OK;
    }

  private:
    bool Attached() const { return SDL_JoystickGetAttached(js_) == SDL_TRUE; }

    // Any addressing other than by id or by offset finds nothing and gives null. The pointer leads
    // into objects_, which does not grow after construction.
    Object* Find(const DIPROPHEADER* h) {
        for (Object& o : objects_) {
            if (h->dwHow == DIPH_BYID && o.Id() == h->dwObj) return &o;
            if (h->dwHow == DIPH_BYOFFSET && o.offset == h->dwObj) return &o;
        }
        return nullptr;
    }

    // Maps SDL's -32768..32767 onto the axis range. A dead zone of 2000 (20 %) turns values up to
    // 6553 either way into 0, as 6553 * 10000 is below 2000 * 32768 and 6554 * 10000 is not.
    // Values beyond the zone are not stretched, so the output jumps at its edge.
    static int32_t Scale(const Object& o, int16_t v) {
        // The dead zone, in hundredths of a percent of the half range around the centre.
        if (o.deadZone > 0 && std::abs(static_cast<int32_t>(v)) * 10000 < static_cast<int32_t>(o.deadZone) * 32768)
            v = 0;
        // Runs from 0 at -32768 to 1 at 32767. The centre is just above one half: the default
        // range gives 32768, and -1000..1000 rounds to 0.
        double t = (static_cast<double>(v) + 32768.0) / 65535.0;
        // One bound is widened to double before the subtraction, as max - min can exceed 32 bits
        // for a wide range.
        return static_cast<int32_t>(std::lround(o.min + t * (static_cast<double>(o.max) - o.min)));
    }

    // Directions are hundredths of a degree clockwise from up, so right is 9000. A centred hat, or
    // a combination not listed, gives 0xFFFFFFFF.
    static uint32_t Pov(uint8_t hat) {
        switch (hat) {
            case SDL_HAT_UP: return 0;
            case SDL_HAT_RIGHTUP: return 4500;
            case SDL_HAT_RIGHT: return 9000;
            case SDL_HAT_RIGHTDOWN: return 13500;
            case SDL_HAT_DOWN: return 18000;
            case SDL_HAT_LEFTDOWN: return 22500;
            case SDL_HAT_LEFT: return 27000;
            case SDL_HAT_LEFTUP: return 31500;
            default: return 0xFFFFFFFFu;
        }
    }

    // Owned by the device and closed in its destructor.
    SDL_Joystick* js_;
    SDL_JoystickID id_;
    std::vector<Object> objects_;
    int axes_ = 0, buttons_ = 0, hats_ = 0;
    bool formatSet_ = false;
    bool acquired_ = false;
};

// Holds no state of its own: each device has its own joystick handle and does not refer back to
// this object.
class DirectInput final : public IDirectInput8W {
  public:
    uint32_t Release() override {
        delete this;
        return 0;
    }
    HRESULT EnumDevices(uint32_t deviceClass, LPDIENUMDEVICESCALLBACKW callback, void* context, uint32_t) override {
        if (!callback) return DIERR_INVALIDPARAM;
        // Other device classes are not an error: the call succeeds without a callback.
        if (deviceClass != DI8DEVCLASS_GAMECTRL) return DI_OK;
        // Lets SDL notice joysticks plugged in or removed since the last update before they are
        // counted.
        SDL_JoystickUpdate();
        const int n = SDL_NumJoysticks();
        for (int i = 0; i < n; ++i) {
            SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            // SDL gives a negative id for an index that is no longer valid, as when a joystick
            // vanishes during the loop.
            if (id < 0) continue;
            DIDEVICEINSTANCEW info{};
            info.dwSize = sizeof info;
            info.guidInstance = InstanceGuid(id);
            info.guidProduct = ProductGuid(SDL_JoystickGetDeviceVendor(i), SDL_JoystickGetDeviceProduct(i));
            info.dwDevType = DevType(SDL_JoystickGetDeviceType(i));
            CopyName(info.tszInstanceName, SDL_JoystickNameForIndex(i));
            CopyName(info.tszProductName, SDL_JoystickNameForIndex(i));
            info.wUsagePage = 1;
            info.wUsage = info.dwDevType & DI8DEVTYPE_GAMEPAD ? 5 : 4;
            if (callback(&info, context) == DIENUM_STOP) break;
        }
        return DI_OK;
    }
    HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8W** device, void*) override {
        if (!device) return DIERR_INVALIDPARAM;
        *device = nullptr;
        SDL_JoystickID id;
        // The id is set only when InstanceOf succeeds; the conditional keeps an unset id from
        // being looked up.
        int index = InstanceOf(instance, &id) ? DeviceIndexOf(id) : -1;
        if (index < 0) return DIERR_DEVICENOTREG;
        // SDL counts the opens of a joystick, so two devices on the same one can each close their
        // own.
        SDL_Joystick* js = SDL_JoystickOpen(index);
        if (!js) return DIERR_DEVICENOTREG;
        *device = new Device(js, id);
        return DI_OK;
    }
};

}  // namespace

// Accepts the one library name, in any letter case. Repeated calls succeed without starting SDL's
// joystick part again; after a failed start the flag stays false, so a later call tries anew.
bool DInput_LoadLibrary(const char* name) {
    if (!name || strcasecmp(name, "dinput8.dll") != 0) return false;
    if (g_loaded) return true;
    // Both hints must be in place before the start. The first keeps SDL from catching SIGINT and
    // SIGTERM, the second lets joystick input arrive while no window of the program has focus.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
    g_loaded = true;
    return true;
}

// The output is cleared before the other checks, so it is null on each failure past the first.
// Only the exact version and the wide-character interface are accepted.
HRESULT DirectInput8Create(void*, uint32_t version, const GUID& iid, void** out, void*) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (!g_loaded) return DIERR_NOTINITIALIZED;
    if (version != DIRECTINPUT_VERSION || !(iid == IID_IDirectInput8W)) return DIERR_INVALIDPARAM;
    *out = static_cast<IDirectInput8W*>(new DirectInput);
    return DI_OK;
}

// Gives an empty list when SDL's controller part cannot start. Several mappings may share a vendor
// and product; they are all kept, in SDL's order.
std::vector<DInputPlatformMapping> DInput_PlatformMappings() {
    std::vector<DInputPlatformMapping> out;
    // SDL reads its mappings when its controller part starts. It counts the starts of each part, so the stop
    // below leaves joysticks that others opened as they are. The user's mappings (SDL_GAMECONTROLLERCONFIG and
    // the file SDL_GAMECONTROLLERCONFIG_FILE names) are kept out: only the mappings SDL keeps itself are given.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHintWithPriority(SDL_HINT_GAMECONTROLLERCONFIG, "", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_GAMECONTROLLERCONFIG_FILE, "", SDL_HINT_OVERRIDE);
    const bool started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // The mappings have been read by now. Resetting before the early return restores the user's
    // settings for later starts even when this one failed.
    SDL_ResetHint(SDL_HINT_GAMECONTROLLERCONFIG);
    SDL_ResetHint(SDL_HINT_GAMECONTROLLERCONFIG_FILE);
    if (!started) return out;
    const int n = SDL_GameControllerNumMappings();
    for (int i = 0; i < n; ++i) {
        char* line = SDL_GameControllerMappingForIndex(i);
        if (!line) continue;
        // GUID "," name "," fields.
        const char* nameStart = std::strchr(line, ',');
        // A line with fewer than two commas has no fields and is skipped, but still freed below.
        const char* fieldsStart = nameStart ? std::strchr(nameStart + 1, ',') : nullptr;
        if (fieldsStart) {
            const std::string guidText(line, size_t(nameStart - line));
            Uint16 vendor = 0, product = 0, version = 0, crc = 0;
            // The vendor and product are encoded in SDL's joystick GUID; version and checksum are
            // read along with them and not used.
            SDL_GetJoystickGUIDInfo(SDL_JoystickGetGUIDFromString(guidText.c_str()), &vendor, &product, &version,
                                    &crc);
            // Without both ids no product GUID can be formed that would match what EnumDevices
            // reports.
            if (vendor != 0 && product != 0) {
                DInputPlatformMapping m{ProductGuid(vendor, product), std::string(nameStart + 1, fieldsStart), ""};
                // Copies the fields one by one, dropping empty ones and the platform field:
                // "a:b0,b:b1,platform:Linux," becomes "a:b0,b:b1,". Each kept field ends in a
                // comma, even if the last one had none.
                for (const char* f = fieldsStart + 1; *f;) {
                    const char* end = std::strchr(f, ',');
                    const std::string field(f, end ? end : f + std::strlen(f));
                    if (!field.empty() && strncasecmp(field.c_str(), "platform:", 9) != 0) m.fields += field + ",";
                    // Steps past the comma, or onto the terminator after the last field, which
                    // ends the loop.
                    f = end ? end + 1 : f + field.size();
                }
                out.push_back(std::move(m));
            }
        }
        // SDL allocates each line for the caller, so it is freed here whether or not it gave an
        // entry.
        SDL_free(line);
    }
    // Balances the successful start above.
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    return out;
}
