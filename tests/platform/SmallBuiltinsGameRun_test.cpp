// The small platform built-ins whose work on this platform is a constant or nothing, in games run through the
// player: what each gives back, that the cloud names hand out the id of the next asynchronous request without
// making one, that show_info clears the input state, and the on-screen keyboard's flag.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class SmallBuiltinsGameRun : public OneObjectGameRun {
  protected:
    SmallBuiltinsGameRun() : OneObjectGameRun("small_builtins", "SmallBuiltinsGame") {}
};

}  // namespace

// No cloud request is made: the same next id comes back until a real asynchronous request (a buffer saved in the
// background) takes it.
TEST_F(SmallBuiltinsGameRun, CloudNamesGiveTheNextRequestIdWithoutTakingIt) {
    ExpectLines(Run(R"(a = cloud_string_save("text", "description")
b = cloud_string_save("text", "description")
c = cloud_synchronise()
buffer = buffer_create(16, 1, 1)
saved = buffer_save_async(buffer, "saved.bin", 0, 16)
d = cloud_string_save("more", "")
e = cloud_synchronise()
print("ids {0} {1} {2} {3} {4} {5}", a, b, c, saved, d, e))"),
                {"ids 0 0 0 0 1 1"});
}

// The cloud names check their arguments: two of them, one a string at least.
TEST_F(SmallBuiltinsGameRun, CloudNamesRefuseTheWrongArguments) {
    const std::pair<const char*, const char*> cases[] = {
        {"cloud_string_save(1, 2)", "Illegal argument type"},
        {"cloud_string_save(\"text\")", "Illegal argument count"},
        {"cloud_file_save(1, 2)", "Illegal argument type"},
        {"cloud_file_save(\"a\", \"b\", \"c\")", "Illegal argument count"},
    };
    for (const auto& [call, message] : cases) {
        EntryRunResult r = Run(std::string("id = ") + call + "\nprint(\"went on {0}\", id)");
        EXPECT_NE(r.output.find(message), std::string::npos) << call << "\n" << r.output;
        EXPECT_EQ(r.output.find("went on"), std::string::npos) << call << "\n" << r.output;
    }
    // A file found nowhere is reported and gives 0.
    EntryRunResult r = Run("id = cloud_file_save(\"absent.txt\", \"d\")\nprint(\"absent {0}\", id)");
    EXPECT_NE(r.output.find("ERROR!!! :: Failed to open file: absent.txt\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("absent 0\n"), std::string::npos) << r.output;
}

// Analytics, power saving and the tilt sensor are nothing here; the on-screen keyboard only keeps the flag that
// its status reads; show_info says it is not supported and clears the input state (the typed text among it).
TEST_F(SmallBuiltinsGameRun, InertNamesTheOnScreenKeyboardAndShowInfo) {
    ExpectLines(Run(R"(event = analytics_event("started")
powersave = os_powersave_enable(true)
print("nothing {0} {1}", event, powersave)
print("tilt {0} {1} {2}", device_get_tilt_x(), device_get_tilt_y(), device_get_tilt_z())
print("keyboard {0} {1}", keyboard_virtual_status(), keyboard_virtual_height())
shown = keyboard_virtual_show(1, 2, 3, 4)
print("shown {0} {1} {2}", shown, keyboard_virtual_status(), keyboard_virtual_height())
hidden = keyboard_virtual_hide()
print("hidden {0} {1}", hidden, keyboard_virtual_status())
asm push.s "typed"
asm conv.s.v
asm pop.v.v builtin.keyboard_string
asm push.v builtin.keyboard_string
asm pop.v.v global.before
info = show_info()
asm push.v builtin.keyboard_string
asm pop.v.v global.after
print("info {0} text [{1}] [{2}]", info, before, after))"),
                {"nothing undefined undefined", "tilt 0 0 0", "keyboard 0 0", "shown undefined 1 0",
                 "hidden undefined 0", "show_info(str) not supported", "info undefined text [typed] []"});
}
