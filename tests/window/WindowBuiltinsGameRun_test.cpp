// The window and display built-ins in games run through the player on SDL's offscreen driver: the window's size
// and place as the game sets and reads them, the fullscreen and border switches, the switches that do nothing on
// this platform, and the display's size and refresh rate.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class WindowBuiltinsGameRun : public OneObjectGameRun {
  protected:
    WindowBuiltinsGameRun() : OneObjectGameRun("window", "WindowGame") {}
};

}  // namespace

// The offscreen display is 1024 x 768 and its windows have no frame: the 64 x 48 window starts centred at
// (480, 360). Each change is read back at once as the client area's place and size.
TEST_F(WindowBuiltinsGameRun, TheGameMovesResizesAndSwitchesItsWindow) {
    struct Step {
        const char* calls;
        const char* reads;  // "x y width height border fullscreen"
    } steps[] = {
        {"", "480 360 64 48 1 0"},
        // A new size keeps the place; a size that is not above 0 on both sides changes nothing.
        {"window_set_size(200, 150)", "480 360 200 150 1 0"},
        {"window_set_size(0, 100)\nwindow_set_size(300, -1)", "480 360 200 150 1 0"},
        // The position is the client area's.
        {"window_set_position(30, 40)", "30 40 200 150 1 0"},
        {"window_set_rectangle(10, 20, 120, 90)", "10 20 120 90 1 0"},
        // (1024 - 120) / 2 and (768 - 90) / 2.
        {"window_center()", "452 339 120 90 1 0"},
        {"window_set_showborder(false)", "452 339 120 90 0 0"},
        {"window_set_showborder(true)", "452 339 120 90 1 0"},
        // Fullscreen covers the display without a border; moving or centring it then does nothing, and leaving it
        // gives back the windowed place, size and border.
        {"window_set_fullscreen(true)", "0 0 1024 768 0 1"},
        {"window_set_position(5, 5)\nwindow_center()", "0 0 1024 768 0 1"},
        {"window_set_fullscreen(false)", "452 339 120 90 1 0"},
        // The switches that do nothing on this platform.
        {"window_default()\nwindow_restore()\nwindow_set_showicons(true)\nwindow_set_stayontop(true)\n"
         "window_set_sizeable(true)\nwindow_set_visible(false)",
         "452 339 120 90 1 0"},
        // Windowed mode comes back with the bordered style, whatever the border was before fullscreen.
        {"window_set_showborder(false)\nwindow_set_fullscreen(true)\nwindow_set_fullscreen(false)",
         "452 339 120 90 1 0"},
        // Limits that the size keeps to hold through the window's change of style.
        {"window_set_min_width(100)\nwindow_set_max_width(1000)\nwindow_set_min_height(80)\n"
         "window_set_max_height(700)\nwindow_set_showborder(false)\nwindow_set_showborder(true)",
         "452 339 120 90 1 0"},
    };
    std::string script;
    std::vector<std::string> lines;
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        script += std::string(steps[i].calls) + "\nprint(\"" + std::to_string(i) +
                  ": {0} {1} {2} {3} {4} {5}\", window_get_x(), window_get_y(), window_get_width(), "
                  "window_get_height(), window_get_showborder(), window_get_fullscreen())\n";
        lines.push_back(std::to_string(i) + ": " + steps[i].reads);
    }
    script += "print(\"switches {0} {1} {2} {3}\", window_get_showicons(), window_get_stayontop(), "
              "window_get_sizeable(), window_get_visible())\n"
              "print(\"borderless {0}\", window_get_borderless_fullscreen())\n"
              "window_enable_borderless_fullscreen(true)\n"
              "print(\"borderless {0}\", window_get_borderless_fullscreen())\n"
              "print(\"results {0} {1} {2} {3} {4}\", window_default(), window_restore(), window_post_message(1), "
              "display_set_ui_visibility(1), display_set_windows_alternate_sync(1))\n";
    lines.insert(lines.end(), {"switches 0 0 0 1", "borderless 0", "borderless 1",
                               "results undefined undefined undefined 0 0"});
    ExpectLines(Run(script), lines);
}

// The window's minimum and maximum sizes hold for the size the game asks for, at once: a size outside them is
// brought to the nearest limit, and a later change of style leaves the size as it was.
TEST_F(WindowBuiltinsGameRun, TheWindowsSizeKeepsToItsLimits) {
    struct Step {
        const char* calls;
        const char* reads;  // "width height"
    } steps[] = {
        {"window_set_min_width(100)\nwindow_set_max_width(300)\nwindow_set_min_height(80)\n"
         "window_set_max_height(200)",
         "64 48"},
        {"window_set_size(50, 40)", "100 80"},
        {"window_set_size(400, 300)", "300 200"},
        {"window_set_size(150, 120)", "150 120"},
        {"window_set_rectangle(10, 20, 20, 500)", "100 200"},
        {"window_set_showborder(false)\nwindow_set_showborder(true)", "100 200"},
    };
    std::string script;
    std::vector<std::string> lines;
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        script += std::string(steps[i].calls) + "\nprint(\"" + std::to_string(i) +
                  ": {0} {1}\", window_get_width(), window_get_height())\n";
        lines.push_back(std::to_string(i) + ": " + steps[i].reads);
    }
    ExpectLines(Run(script), lines);
}

// The offscreen driver's display: its size, and no refresh rate to read (0). Its window never has the focus, so
// the game cannot move the cursor; the mouse stays at the corner and does not move between frames. The GUI layer
// is the window's size, divided by the scales that display_set_gui_maximize sets.
TEST_F(WindowBuiltinsGameRun, TheDisplayTheMouseAndTheGuiLayer) {
    const std::string mouse = "\", display_mouse_get_x(), display_mouse_get_y(), window_mouse_get_x(), "
                              "window_mouse_get_y(), window_views_mouse_get_x(), window_views_mouse_get_y(), "
                              "window_view_mouse_get_x(0), window_view_mouse_get_y(0))\n";
    EntryRunResult r = Run(
        "print(\"display {0} {1} {2} focus {3}\", display_get_width(), display_get_height(), "
        "display_get_frequency(), window_has_focus())\n"
        "display_mouse_set(100, 200)\nwindow_mouse_set(7, 9)\n"
        "print(\"mouse {0} {1} {2} {3} {4} {5} {6} {7}" + mouse +
            "print(\"gui {0} {1}\", display_get_gui_width(), display_get_gui_height())\n"
            "display_set_gui_maximize(2, 4)\n"
            "print(\"gui {0} {1}\", display_get_gui_width(), display_get_gui_height())\n"
            "display_set_gui_maximise(-1, -1)\n"
            "print(\"gui {0} {1}\", display_get_gui_width(), display_get_gui_height())\n",
        "print(\"step {0} {1} {2} {3} {4} {5} {6} {7} delta {8} {9}" + mouse.substr(0, mouse.size() - 2) +
            ", window_mouse_get_delta_x(), window_mouse_get_delta_y())");
    ExpectLines(r, {"display 1024 768 0 focus 0", "mouse 0 0 0 0 0 0 0 0", "gui 64 48", "gui 32 12", "gui 64 48",
                    "step 0 0 0 0 0 0 0 0 delta 0 0"});
}
