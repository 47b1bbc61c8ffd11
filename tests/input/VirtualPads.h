#pragma once
// SDL virtual joysticks in place of hardware pads: an XInput-class pad (an Xbox 360 controller's ids, SDL's
// game-controller layout: buttons a, b, x, y, back, guide, start, sticks, shoulders, pad; axes left x, left y,
// right x, right y, left trigger, right trigger) or a plain joystick of given ids and counts. Each pad records the
// rumble it was last sent.
#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

struct VirtualPad {
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;
    uint16_t rumbleLow = 0, rumbleHigh = 0;
    int rumbles = 0;
};

class VirtualPads {
  public:
    VirtualPads() {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ok_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) == 0;
    }
    ~VirtualPads() {
        while (!pads_.empty()) Detach(0);
        SDL_JoystickUpdate();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    }
    bool Ok() const { return ok_; }

    // An Xbox 360 pad for the XInput side; its index among the pads made.
    int AttachXInput() {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = 6;
        d.nbuttons = 15;
        d.vendor_id = 0x045e;
        d.product_id = 0x028e;
        d.name = "Virtual XInput Pad";
        return Attach(d);
    }
    // A plain joystick for the DirectInput side.
    int AttachJoystick(uint16_t vendor, uint16_t product, int axes, int buttons, int hats,
                       const char* name = "Virtual Stick") {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        d.naxes = static_cast<Uint16>(axes);
        d.nbuttons = static_cast<Uint16>(buttons);
        d.nhats = static_cast<Uint16>(hats);
        d.vendor_id = vendor;
        d.product_id = product;
        d.name = name;
        return Attach(d);
    }
    // Detaches the pad of that index among the pads still attached.
    void Detach(int pad) {
        VirtualPad* p = pads_[static_cast<size_t>(pad)];
        const int n = SDL_NumJoysticks();
        for (int i = 0; i < n; ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == p->id) {
                SDL_JoystickClose(p->joystick);
                SDL_JoystickDetachVirtual(i);
                break;
            }
        delete p;
        pads_.erase(pads_.begin() + pad);
    }
    void Axis(int pad, int axis, int16_t v) { SDL_JoystickSetVirtualAxis(pads_[size_t(pad)]->joystick, axis, v); }
    void Button(int pad, int button, bool down) {
        SDL_JoystickSetVirtualButton(pads_[size_t(pad)]->joystick, button, down ? 1 : 0);
    }
    // A trigger of SDL's game-controller layout at level 0..255 of its travel.
    void Trigger(int pad, int axis, int level) {
        Axis(pad, axis, static_cast<int16_t>(level * 65535 / 255 - 32768));
    }
    void Hat(int pad, int hat, uint8_t v) { SDL_JoystickSetVirtualHat(pads_[size_t(pad)]->joystick, hat, v); }
    const VirtualPad& Pad(int pad) const { return *pads_[size_t(pad)]; }
    int Count() const { return static_cast<int>(pads_.size()); }

  private:
    static int Rumble(void* user, Uint16 low, Uint16 high) {
        auto* p = static_cast<VirtualPad*>(user);
        p->rumbleLow = low;
        p->rumbleHigh = high;
        ++p->rumbles;
        return 0;
    }
    int Attach(SDL_VirtualJoystickDesc& d) {
        auto* p = new VirtualPad;
        d.userdata = p;
        d.Rumble = Rumble;
        const int index = SDL_JoystickAttachVirtualEx(&d);
        if (index < 0) {
            delete p;
            return -1;
        }
        p->joystick = SDL_JoystickOpen(index);
        p->id = SDL_JoystickGetDeviceInstanceID(index);
        pads_.push_back(p);
        return static_cast<int>(pads_.size()) - 1;
    }
    bool ok_ = false;
    std::vector<VirtualPad*> pads_;
};
