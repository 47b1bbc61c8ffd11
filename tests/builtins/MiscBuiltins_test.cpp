// game_set_speed/game_get_speed, the extension queries and their option decoding, window_post_message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <string>

#include "core/Base64.h"
#include "core/GameClock.h"
#include "game/MiscBuiltins.h"
#include "platform/Extension.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/Script.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/ZQBVLException.h"

namespace {

// Calls the built-in; the arguments are released afterwards, also when it raises.
RValue Call(BuiltinFunction* f, std::vector<RValue> args) {
    // The destructor also runs while an exception unwinds, which a loop after the call would miss.
    // Arguments therefore pass into Call's ownership and the caller must not free them, while the
    // result is left to the caller.
    struct Release {
        std::vector<RValue>& v;
        ~Release() {
            for (RValue& a : v) RValue_Free(&a);
        }
    } release{args};
    RValue result = RValue_Undefined();
    f(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    return result;
}
double Real(const RValue& v) { return RValue_GetReal(&v); }
// The string is released by Call when it is passed as an argument; used elsewhere, it has to be
// freed by the user.
RValue Text(const char* s) {
    RValue v = RValue_Undefined();
    RValue_SetString(&v, s);
    return v;
}
// An empty result means that nothing was raised. An exception whose value has no string property
// "message" gives "<no message>", so the two cases stay apart.
std::string ErrorOf(BuiltinFunction* f, std::vector<RValue> args) {
    try {
        RValue r = Call(f, std::move(args));
        RValue_Free(&r);
    } catch (const ZQBVLException& e) {
        const RValue& v = e.Value();
        RValue* m = v.obj ? v.obj->FindProperty("message") : nullptr;
        return m && RValue_GetKind(m) == RVK_String ? ScriptString_Text(m->str) : "<no message>";
    }
    return "";
}

struct MiscTest : ::testing::Test {
    // Errors must be thrown and not suppressed, since ErrorOf can only see them as a
    // ZQBVLException. The frame rate is global, so it is remembered here and set again in
    // TearDown.
    void SetUp() override {
        g_ErrorThrows = true;
        g_ErrorSuppress = false;
        saved = g_GameClock.framesPerSecond.load();
    }
    void TearDown() override { GameSpeed_Set(saved); }
    double saved = 0;
};

}  // namespace

TEST_F(MiscTest, GameSpeedInBothUnits) {
    // Unit 0 is frames per second and unit 1 microseconds per frame, each 1000000 divided by the
    // other: 60 frames give 16666.67 microseconds, and 20000 microseconds give 50 frames.
    Call(F_GameSetSpeed, {RValue_Real(60), RValue_Real(0)});
    EXPECT_EQ(Real(Call(F_GameGetSpeed, {RValue_Real(0)})), 60);
    EXPECT_NEAR(Real(Call(F_GameGetSpeed, {RValue_Real(1)})), 16666.6667, 0.001);
    Call(F_GameSetSpeed, {RValue_Real(20000), RValue_Real(1)});
    EXPECT_EQ(Real(Call(F_GameGetSpeed, {RValue_Real(0)})), 50);
    Call(F_GameSetSpeed, {RValue_Real(30), RValue_Real(7)});  // unknown unit: nothing changes
    EXPECT_EQ(Real(Call(F_GameGetSpeed, {RValue_Real(0)})), 50);
    EXPECT_EQ(ErrorOf(F_GameSetSpeed, {RValue_Real(-1), RValue_Real(0)}),
              "game_set_speed() - game time can't run backwards");
    // The refused negative speed has left the earlier 50 in place.
    EXPECT_EQ(Real(Call(F_GameGetSpeed, {RValue_Real(0)})), 50);
    // Speed 0: the built-in reads 0 while the frame loop falls back to its default.
    Call(F_GameSetSpeed, {RValue_Real(0), RValue_Real(1)});
    EXPECT_EQ(Real(Call(F_GameGetSpeed, {RValue_Real(0)})), 0);
    EXPECT_EQ(Real(Call(F_GameGetSpeed, {RValue_Real(1)})), 0);
    // With the frame time at zero as well, GameSpeed_Get returns 30 instead of 0.
    g_GameClock.microsecondsPerFrame = 0;
    EXPECT_EQ(GameSpeed_Get(), 30);
}

TEST_F(MiscTest, ExtensionQueriesCheckTheirArgumentCounts) {
    struct Case {
        BuiltinFunction* f;
        int wanted;
        const char* message;
    } cases[] = {
        {F_ExtensionExists, 1, "extension_exists() - requires one argument to be passed in"},
        {F_ExtensionGetVersion, 1, "extension_get_version() - requires one argument to be passed in"},
        {F_ExtensionGetOptions, 1, "extension_get_options() - requires one argument to be passed in"},
        {F_ExtensionGetOptionCount, 1, "extension_get_option_count() - requires one argument to be passed in"},
        {F_ExtensionGetOptionNames, 1, "extension_get_option_names() - requires one argument to be passed in"},
        {F_ExtensionGetOptionValue, 2, "extension_get_option_value() - requires two arguments to be passed in"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf(c.f, {}), c.message);
        // Three arguments are too many for every row, including the one that wants two, so a
        // single list serves them all.
        EXPECT_EQ(ErrorOf(c.f, {Text("a"), Text("b"), Text("c")}), c.message);
        // A name no extension has: 0 for extension_exists, undefined for the rest.
        std::vector<RValue> args = {Text("no_such_extension")};
        // Only the option value query also takes an option name; without it the count check would
        // raise an error before the lookup.
        if (c.wanted == 2) args.push_back(Text("opt"));
        RValue r = Call(c.f, std::move(args));
        if (c.f == F_ExtensionExists) {
            EXPECT_EQ(RValue_GetKind(&r), RVK_Number);
            EXPECT_EQ(RValue_GetReal(&r), 0);
        } else {
            EXPECT_EQ(RValue_GetKind(&r), RVK_Undefined) << c.message;
        }
    }
    // Starts as a number so that undefined afterwards proves the lookup wrote its result even
    // though it found nothing.
    RValue r = RValue_Real(5);
    ExtensionOptionValue_Get(&r, "no_such_extension", "opt");
    EXPECT_EQ(RValue_GetKind(&r), RVK_Undefined);
}

TEST_F(MiscTest, OptionValuesDecodeByKind) {
    // Each row gives the plain text, the option kind, the kind of value expected and its content.
    // Rows with a string are compared as text and their real is ignored; the others are compared
    // as numbers, so a bool reads as 1 or 0. Text that is no number decodes to 0 and not to an
    // error.
    struct Case {
        const char* text;
        int32_t kind;
        uint32_t resultKind;
        double real;
        const char* string;
    } cases[] = {
        {"True", kExtensionOption_Bool, RVK_Bool, 1, nullptr},
        {"true", kExtensionOption_Bool, RVK_Bool, 0, nullptr},  // only "True" is true
        {"1", kExtensionOption_Bool, RVK_Bool, 0, nullptr},
        {"2.5", kExtensionOption_Real, RVK_Number, 2.5, nullptr},
        {"0.1", kExtensionOption_Real, RVK_Number, static_cast<double>(0.1f), nullptr},  // single precision
        {"abc", kExtensionOption_Real, RVK_Number, 0, nullptr},
        {"hello world", kExtensionOption_String, RVK_String, 0, "hello world"},
        {"", kExtensionOption_String, RVK_String, 0, ""},
    };
    for (const Case& c : cases) {
        char encoded[128];
        // Option values are stored in base64, so the text is encoded before it goes into the
        // option. Encoding turns every 3 bytes into 4 characters: the longest text here, 11 bytes,
        // needs 16.
        base64_encode(c.text, static_cast<int32_t>(std::strlen(c.text)), encoded, sizeof encoded);
        ExtensionOption option;
        option.name = String_Dup("opt");
        option.value = String_Dup(encoded);
        option.kind = c.kind;
        RValue v = RValue_Undefined();
        ExtensionOption_Decode(option, &v);
        EXPECT_EQ(RValue_GetKind(&v), c.resultKind) << c.text;
        if (c.string) EXPECT_STREQ(ScriptString_Text(v.str), c.string);
        else EXPECT_EQ(RValue_GetReal(&v), c.real) << c.text;
        // The decoded value may hold a string, so it is released only after the comparisons have
        // read it.
        RValue_Free(&v);
    }
}

TEST_F(MiscTest, WindowPostMessageDoesNothing) {
    // The call accepts an argument without raising an error, and its result stays undefined.
    RValue r = Call(F_WindowPostMessage, {RValue_Real(3)});
    EXPECT_EQ(RValue_GetKind(&r), RVK_Undefined);
}
