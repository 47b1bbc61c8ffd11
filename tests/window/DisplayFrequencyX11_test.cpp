// display_get_frequency in a game run on a real X server: the refresh rate of the mode the screen runs, which the
// test sets through the server's resize-and-rotate extension before the game starts (0 for the server's own mode,
// which gives no timings to work a rate out of).
#include <cstring>
#include <string>

#include "tests/input/InputGame.h"
#include "tests/window/XvfbServer.h"

// After the test headers: Xlib's macros (None, Bool ...) would rename names of theirs.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

// Connects to the server and, for a rate above 0, switches its screen to a mode of its size at that rate. The mode
// lives while the connection does (the server drops a client's modes when it leaves).
class ScreenMode {
  public:
    ScreenMode(const std::string& display, unsigned rate) {
        d_ = XOpenDisplay(display.c_str());
        if (!d_) return;
        if (rate == 0) {
            ok_ = true;
            return;
        }
        const Window root = DefaultRootWindow(d_);
        XRRScreenResources* r = XRRGetScreenResources(d_, root);
        if (!r || r->noutput < 1 || r->ncrtc < 1) {
            if (r) XRRFreeScreenResources(r);
            return;
        }
        XRRCrtcInfo* c = XRRGetCrtcInfo(d_, r, r->crtcs[0]);
        if (c) {
            char name[] = "test-mode";
            XRRModeInfo m;
            std::memset(&m, 0, sizeof m);
            m.width = c->width;
            m.height = c->height;
            m.hTotal = c->width;
            m.vTotal = c->height;
            m.dotClock = static_cast<unsigned long>(c->width) * c->height * rate;
            m.name = name;
            m.nameLength = static_cast<unsigned>(std::strlen(name));
            const RRMode id = XRRCreateMode(d_, root, &m);
            XRRAddOutputMode(d_, r->outputs[0], id);
            ok_ = XRRSetCrtcConfig(d_, r, r->crtcs[0], CurrentTime, c->x, c->y, id, c->rotation, r->outputs, 1) ==
                  RRSetConfigSuccess;
            XSync(d_, False);
            XRRFreeCrtcInfo(c);
        }
        XRRFreeScreenResources(r);
    }
    ~ScreenMode() {
        if (d_) XCloseDisplay(d_);
    }
    bool Ok() const { return ok_; }

  private:
    Display* d_ = nullptr;
    bool ok_ = false;
};

}  // namespace

TEST(DisplayFrequencyX11, TheGameReadsTheRefreshRateOfTheScreensMode) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    for (unsigned rate : {75u, 50u, 0u}) {
        XServer server;
        if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
        ScreenMode mode(server.Display(), rate);
        ASSERT_TRUE(mode.Ok()) << "the screen took no mode at " << rate << " Hz";
        InputGame g;
        g.On(0, 0, Asm_Call("display_get_frequency", {}, "hz") + Asm_Print("frequency {0}", {Asm_Global("hz")}) +
                       Asm_Call("game_end", {}));
        const EntryRunResult r = g.Run({"-noaudio"}, {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("frequency " + std::to_string(rate) + "\n"), std::string::npos)
            << rate << " Hz\n" << r.output;
    }
}
