// The mapping text (reading, writing back, the database order and lookups) and the value of a standard control
// read through a mapping; every mapping of SDL's own database reads and writes back to itself.
#include <SDL2/SDL.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "input/GamepadMapping.h"
#include "tests/input/InputFixture.h"

using namespace inputtest;

namespace {

class MappingTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        GamepadMapping_FreeDatabase();
    }
    void TearDown() override {
        GamepadMapping_FreeDatabase();
        InputTest::TearDown();
    }
};

const char kN64[] =
    "03000000c82d00000290000000000000,8BitDo N64,+rightx:b9,+righty:b3,-rightx:b4,-righty:b8,a:b0,b:b1,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b6,lefttrigger:b10,leftx:a0,lefty:a1,rightshoulder:b7,"
    "start:b11,platform:Windows,";

// The fields of a mapping line after its GUID and name whose keys are platform or a binding name and whose
// values are not empty; of a key given twice, the later.
std::set<std::string> KnownFields(const std::string& line) {
    std::map<std::string, std::string> byKey;
    std::stringstream in(line);
    std::string field;
    for (int i = 0; std::getline(in, field, ','); ++i) {
        const size_t colon = field.find(':');
        if (i < 2 || colon == std::string::npos || colon + 1 == field.size()) continue;
        std::string key = field.substr(0, colon);
        if (key == "platform" || GamepadMapping_BindingNumber(key.c_str()) >= 0) byKey[key] = field;
    }
    std::set<std::string> out;
    for (const auto& [key, f] : byKey) out.insert(f);
    return out;
}

}  // namespace

TEST_F(MappingTest, FieldsOfTheTextFormat) {
    std::unique_ptr<GamepadMapping> m(GamepadMapping_Parse(
        "0300,Pad,dpup:h0.1,lefttrigger:+a5,righty:a3~,a:q3,-leftx:a2,platform:LINUX,b:,nokey:b1,x:b2,y b3,y:b4"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->guid, "0300");
    EXPECT_EQ(m->name, "Pad");
    EXPECT_EQ(m->platform, kMappingPlatform_Linux);
    struct Case {
        int32_t binding, type, index, mask, flags;
    } cases[] = {
        {12, kBinding_Hat, 0, 1, 0},                        // dpup:h0.1
        {6, kBinding_Axis, 5, -1, kBindingFlag_Positive},   // lefttrigger:+a5
        {25, kBinding_Axis, 3, -1, kBindingFlag_Inverted},  // righty:a3~
        {0, kBinding_Unset, -1, -1, 0},                     // a:q3, a bad letter
        {18, kBinding_Axis, 2, -1, 0},                      // -leftx: the sign is the key's
        {1, kBinding_Unset, -1, -1, 0},                     // b: an empty value
        {2, kBinding_Button, 2, -1, 0},                     // x:b2
        {3, kBinding_Unset, -1, -1, 0},                     // parsing stopped at "y b3"
    };
    for (const Case& c : cases) {
        const GamepadBinding& b = m->bindings[c.binding];
        EXPECT_EQ(b.type, c.type) << GamepadMapping_BindingName(c.binding);
        EXPECT_EQ(b.index, c.index) << GamepadMapping_BindingName(c.binding);
        EXPECT_EQ(b.hatMask, c.mask) << GamepadMapping_BindingName(c.binding);
        EXPECT_EQ(b.flags, c.flags) << GamepadMapping_BindingName(c.binding);
    }
    EXPECT_NE(g_console.find("Unable to parse gamepad mapping value - q3"), std::string::npos);
    EXPECT_EQ(GamepadMapping_Parse("only,one comma"), nullptr);
    EXPECT_EQ(GamepadMapping_Parse("no commas"), nullptr);
}

TEST_F(MappingTest, WritesBackPlatformFirstThenBindingsInNumberOrder) {
    std::unique_ptr<GamepadMapping> m(GamepadMapping_Parse(
        "03000000fa2d00000100000000000000,3dRudder Foot Motion Controller,leftx:a0,lefty:a1,rightx:a5,righty:a2,"
        "platform:Windows,"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->ToString(),
              "03000000fa2d00000100000000000000,3dRudder Foot Motion Controller,platform:Windows,leftx:a0,lefty:a1,"
              "rightx:a5,righty:a2,");
    std::unique_ptr<GamepadMapping> n(GamepadMapping_Parse("g,n,righty:-a3~,dpup:h1.8,platform:Mac OS X,a:-b2"));
    EXPECT_EQ(n->ToString(), "g,n,platform:Mac OS X,a:b2,dpup:h1.8,righty:-a3~,");
}

TEST_F(MappingTest, EveryMappingOfSdlsDatabaseReadsAndWritesBackToItself) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    const int count = SDL_GameControllerNumMappings();
    ASSERT_GT(count, 100);
    for (int i = 0; i < count; ++i) {
        char* text = SDL_GameControllerMappingForIndex(i);
        ASSERT_NE(text, nullptr);
        std::string line = text;
        SDL_free(text);
        std::unique_ptr<GamepadMapping> m(GamepadMapping_Parse(line.c_str()));
        ASSERT_TRUE(m) << line;
        const std::string written = m->ToString();
        std::unique_ptr<GamepadMapping> again(GamepadMapping_Parse(written.c_str()));
        ASSERT_TRUE(again) << written;
        EXPECT_EQ(again->ToString(), written) << line;
        EXPECT_EQ(line.substr(0, line.find(',', line.find(',') + 1)), m->guid + "," + m->name);
        // Every binding of the original is in what was written (the platform names are written in their own case).
        std::set<std::string> before = KnownFields(line), after = KnownFields(written);
        for (const std::string& f : before)
            if (f.rfind("platform:", 0) != 0) EXPECT_TRUE(after.count(f)) << f << " of " << line;
    }
    EXPECT_TRUE(g_console.find("Unable to parse gamepad mapping value") == std::string::npos) << g_console;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

TEST_F(MappingTest, TheDatabaseIsNewestFirstAndLookupsTakeWindowsEntriesOnly) {
    const char text[] =
        "# a comment\r\n"
        "aabb,First,a:b0,platform:Windows,\n\n"
        "aabb,Second,a:b1,platform:Windows,\r\n"
        "ccdd,On Linux,a:b0,platform:Linux,\n"
        "not a mapping\n"
        "eeff,Last line without a break,a:b3";
    EXPECT_EQ(GamepadMapping_AddFromText(text, sizeof text - 1), 4);
    EXPECT_NE(g_console.find("Unable to parse mapping string - not a mapping\n"), std::string::npos);
    ASSERT_TRUE(GamepadMapping_Find("AABB"));
    EXPECT_EQ(GamepadMapping_Find("AABB")->name, "Second");
    EXPECT_EQ(GamepadMapping_Find("ccdd"), nullptr) << "a Linux mapping is stored but never found";
    EXPECT_EQ(GamepadMapping_Find("eeff")->name, "Last line without a break");
    EXPECT_EQ(GamepadMapping_Head()->name, "Last line without a break");
    EXPECT_EQ(GamepadMapping_AddFromText(nullptr, 10), 0);
    EXPECT_EQ(GamepadMapping_AddFromFile("no-such-file.txt"), 0);
}

TEST_F(MappingTest, TheBuiltInTextHoldsWindowsMappingsThatAllParse) {
    const char* text = GamepadMapping_BuiltinText();
    EXPECT_EQ(std::string(text).rfind("# Windows\n", 0), 0u);
    const int32_t added = GamepadMapping_AddFromText(text, std::strlen(text));
    EXPECT_GE(added, 5);
    EXPECT_EQ(g_console.find("Unable to parse"), std::string::npos);
    for (GamepadMapping* m = GamepadMapping_Head(); m; m = m->next) EXPECT_EQ(m->platform, kMappingPlatform_Windows);
    ASSERT_TRUE(GamepadMapping_Find("03000000300f00000a01000000000000"));
    EXPECT_EQ(GamepadMapping_Find("03000000300f00000a01000000000000")->name, "3 In 1 Conversion Box");
    EXPECT_EQ(GamepadMapping_Find("xinput"), GamepadMapping_Find("XINPUT"));
}

TEST_F(MappingTest, ControlValuesThroughAMapping) {
    std::unique_ptr<GamepadMapping> m(GamepadMapping_Parse(kN64));
    float axes[2] = {0.5f, -1.0f};
    float buttons[12] = {};
    int32_t hats[1] = {2 | 4};  // right and down
    auto value = [&](int32_t binding) {
        return getMappedPadValueForMappingInput(m.get(), binding, axes, 2, buttons, 12, hats, 1);
    };
    EXPECT_FLOAT_EQ(value(kBinding_LeftX), 0.5f) << "the '+' and '-' keys of leftx are unset: axis 0 decides";
    EXPECT_FLOAT_EQ(value(kBinding_LeftY), -1.0f);
    EXPECT_FLOAT_EQ(value(kBinding_RightX), 0.0f) << "the '+' key, button 9, decides while up";
    buttons[9] = 1;
    buttons[4] = 1;  // the '-' key is never consulted
    EXPECT_FLOAT_EQ(value(kBinding_RightX), 1.0f);
    EXPECT_FLOAT_EQ(value(13), 1.0f) << "dpdown: hat 0 holds down";
    EXPECT_FLOAT_EQ(value(12), 0.0f) << "dpup";
    EXPECT_FLOAT_EQ(value(0), 0.0f) << "a: button 0";
    EXPECT_FLOAT_EQ(value(37), 0.0f) << "touchpad: unset";

    // Half axes and the out-of-range and unset inputs.
    std::unique_ptr<GamepadMapping> h(
        GamepadMapping_Parse("g,n,-leftx:-a0,+leftx:+a1,lefttrigger:a5,start:b40,dpup:h3.1"));
    float a2[2] = {-0.25f, -0.5f};
    EXPECT_FLOAT_EQ(getMappedPadValueForMappingInput(h.get(), kBinding_LeftX, a2, 2, buttons, 12, hats, 1), -0.25f)
        << "'+' yields nothing below 0, '-' gives r";
    EXPECT_FLOAT_EQ(getMappedPadValueForMappingInput(h.get(), 6, a2, 2, buttons, 12, hats, 1), 0.0f) << "axis 5 absent";
    EXPECT_FLOAT_EQ(getMappedPadValueForMappingInput(h.get(), 9, a2, 2, buttons, 12, hats, 1), 0.0f);
    EXPECT_FLOAT_EQ(getMappedPadValueForMappingInput(h.get(), 12, a2, 2, buttons, 12, hats, 1), 0.0f);
    bool marks[14];
    GamepadMapping_MarkUsedButtons(m.get(), marks, 14);
    EXPECT_TRUE(marks[9] && marks[4] && marks[11]);
    EXPECT_FALSE(marks[2] || marks[5] || marks[12]);
}

// The mappings SDL keeps for this platform's controllers fill the built-in database under the GUIDs DirectInput
// gives such pads ("03000000", vendor, "0000", product, zeros): each model SDL knows is found by that GUID, under
// its last SDL line's name, also where the built-in text has a row for it; the built-in rows SDL does not know stay.
// The user's SDL_GAMECONTROLLERCONFIG reaches the database once, as its own line, not also through SDL.
TEST_F(MappingTest, SdlsMappingsFillTheBuiltInDatabaseUnderDirectInputGuids) {
    setenv("SDL_GAMECONTROLLERCONFIG", "030000003412000078560000aa000000,Env Pad,a:b5,platform:Linux", 1);
    GamepadMapping_InitDatabase();
    unsetenv("SDL_GAMECONTROLLERCONFIG");

    std::map<std::string, std::string> expected;  // DirectInput GUID -> the name of SDL's last line for it
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    for (int i = 0, n = SDL_GameControllerNumMappings(); i < n; ++i) {
        char* text = SDL_GameControllerMappingForIndex(i);
        ASSERT_NE(text, nullptr);
        const std::string line = text;
        SDL_free(text);
        Uint16 vendor = 0, product = 0, version = 0, crc = 0;
        SDL_GetJoystickGUIDInfo(SDL_JoystickGetGUIDFromString(line.substr(0, line.find(',')).c_str()), &vendor,
                                &product, &version, &crc);
        if (vendor == 0 || product == 0) continue;
        char guid[33];
        std::snprintf(guid, sizeof guid, "03000000%02x%02x0000%02x%02x000000000000", vendor & 0xFF, vendor >> 8,
                      product & 0xFF, product >> 8);
        const size_t name = line.find(',') + 1;
        expected[guid] = line.substr(name, line.find(',', name) - name);
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);

    ASSERT_GT(expected.size(), 100u);
    const std::string builtin = GamepadMapping_BuiltinText();
    int inBoth = 0;
    for (const auto& [guid, name] : expected) {
        const GamepadMapping* m = GamepadMapping_Find(guid.c_str());
        ASSERT_NE(m, nullptr) << guid << " " << name;
        EXPECT_EQ(m->name, name) << guid;
        inBoth += builtin.find(guid + ",") != std::string::npos;
    }
    EXPECT_GT(inBoth, 0) << "no model of the built-in text is also SDL's: the order between them is not seen";
    ASSERT_TRUE(GamepadMapping_Find("03000000300f00000a01000000000000"));
    EXPECT_EQ(GamepadMapping_Find("03000000300f00000a01000000000000")->name, "3 In 1 Conversion Box");
    EXPECT_EQ(GamepadMapping_Find("03000000341200007856000000000000"), nullptr);
    ASSERT_TRUE(GamepadMapping_Head());
    EXPECT_EQ(GamepadMapping_Head()->name, "Env Pad") << "the variable's line is the newest";
    EXPECT_EQ(g_console.find("Unable to parse"), std::string::npos) << g_console;
}

std::vector<std::string> DatabaseLines() {
    std::vector<std::string> lines;
    for (const GamepadMapping* m = GamepadMapping_Head(); m; m = m->next) lines.push_back(m->guid + "," + m->name);
    return lines;
}

// Filled on first use, the database holds what one filled at once holds, in the same order: the user's variable,
// read at start-up, newest, SDL's and the built-in lines below it; an entry the game adds before any lookup goes
// above them all.
TEST_F(MappingTest, ADatabaseFilledOnFirstUseIsTheOneFilledAtOnce) {
    setenv("SDL_GAMECONTROLLERCONFIG", "030000003412000078560000aa000000,Env Pad,a:b5,platform:Windows", 1);
    GamepadMapping_InitDatabase();
    const std::vector<std::string> atOnce = DatabaseLines();
    ASSERT_GT(atOnce.size(), 100u);
    EXPECT_EQ(atOnce.front(), "030000003412000078560000aa000000,Env Pad");
    for (const bool byLookup : {false, true}) {
        GamepadMapping_FreeDatabase();
        GamepadMapping_InitDatabaseOnFirstUse();
        unsetenv("SDL_GAMECONTROLLERCONFIG");
        if (byLookup) {
            EXPECT_EQ(GamepadMapping_Find("03000000300f00000a01000000000000")->name, "3 In 1 Conversion Box");
            EXPECT_EQ(DatabaseLines(), atOnce);
        } else {
            EXPECT_EQ(GamepadMapping_AddFromText(kN64, sizeof kN64 - 1), 1);
            std::vector<std::string> expected = atOnce;
            expected.insert(expected.begin(), "03000000c82d00000290000000000000,8BitDo N64");
            EXPECT_EQ(DatabaseLines(), expected);
        }
        setenv("SDL_GAMECONTROLLERCONFIG", "030000003412000078560000aa000000,Env Pad,a:b5,platform:Windows", 1);
    }
    unsetenv("SDL_GAMECONTROLLERCONFIG");
}
