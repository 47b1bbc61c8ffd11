// Filter and effect definitions: the definition JSON (kinds, shader and script names, parameter types, value
// counts, defaults and bounds, sampler options, malformed entries), the cache with its "_info" variables and naming
// rules (the "_info" variables are shown by the game runs), and the FEDS chunk read through the loader (replacing entries, malformed chunks).
#include <cstring>
#include <string>

#include "particles/EffectInfo.h"
#include "script/Error.h"
#include "script/RValue.h"
#include "script/Variable.h"
#include "script/ZQBVLException.h"
#include "tests/game/GameDataTest.h"
#include "tests/particles/ParticleFixture.h"
#include "tools/lib/EffectChunkWriter.h"

namespace {

// Fixture for the definition tests. The cache of definitions and the loaded game data are shared
// by the whole process, so both are put back around each test. The static helpers parse into a
// local record instead, and the tests of parsing alone use them without asking the cache.
class EffectInfoTest : public ParticleTest {
  protected:
    void SetUp() override {
        ParticleTest::SetUp();
        // Records are found by name, so one left by an earlier test would be returned in place of
        // a fresh one and would also upset the exact cache count checked below.
        EffectInfo_ClearCache();
    }
    void TearDown() override {
        EffectInfo_ClearCache();
        // A failed ASSERT returns from a test before its own reset, so the loaded file is also
        // dropped here.
        GameData_Reset();
        ParticleTest::TearDown();
    }
    static EffectInfo Parse(const std::string& json) {
        EffectInfo info;
        EffectInfo_Parse(&info, json.c_str());
        return info;
    }
    // The definition of one parameter object.
    static EffectParamInfo Param(const std::string& object) {
        // The object becomes the single parameter of a filter named "f", so a test need only spell
        // out the part it is about.
        EffectInfo info = Parse(R"({"name": "f", "type": "filter", "parameters": [)" + object + "]}");
        EXPECT_EQ(info.params.size(), 1u) << object;
        // ASSERT cannot be used in a function that returns a value, and the EXPECT above does not
        // stop, so an empty list gives a default parameter instead of an index past its end.
        return info.params.empty() ? EffectParamInfo{} : info.params[0];
    }
    // Reads the float member of each value, so it suits float parameters; int and bool values are
    // checked through i and sampler values through text.
    static std::vector<float> Floats(const std::vector<EffectParamValue>& v) {
        std::vector<float> out;
        for (const EffectParamValue& e : v) out.push_back(e.f);
        return out;
    }
};

TEST_F(EffectInfoTest, KindsNameTheirShaderOrScript) {
    const EffectInfo filter = Parse(R"({"name": "_filter_wave", "displayname": "Wave", "type": "filter"})");
    EXPECT_EQ(filter.type, kFXKind_Filter);
    // A filter's implName is derived, its name plus "_shader"; an effect's is its "scriptname"
    // taken as it stands.
    EXPECT_EQ(filter.implName, "_filter_wave_shader");
    EXPECT_EQ(filter.displayName, "Wave");
    const EffectInfo effect = Parse(R"({"name": "e", "type": "effect", "scriptname": "EffectScript"})");
    EXPECT_EQ(effect.type, kFXKind_Effect);
    EXPECT_EQ(effect.implName, "EffectScript");
    // The kind is matched exactly: a capital F is no kind, and the shader name is still formed.
    const EffectInfo capital = Parse(R"({"name": "f", "type": "Filter"})");
    EXPECT_EQ(capital.type, kFXKind_None);
    EXPECT_EQ(capital.implName, "f_shader");
    EXPECT_EQ(Parse("[1, 2]").type, kFXKind_None) << "a top-level value that is not an object";
    EXPECT_TRUE(Parse("[1, 2]").name.empty());
    // Declared only here, so the scope covers the broken text alone and Raised() cannot be
    // answering for one of the parses above.
    ErrorSuppressScope quiet;
    EffectInfo bad = Parse("{not json");
    EXPECT_TRUE(quiet.Raised()) << "JSON parse error";
    EXPECT_EQ(bad.type, kFXKind_None);
}

TEST_F(EffectInfoTest, ParametersTakeTheirCountOfDefaults) {
    struct Case {
        const char* object;
        std::vector<float> defaults;  // empty: none
    };
    // The value count is elements times arraysize, an arraysize of 0 or none counting as 1. With 2
    // elements, [1, 2, 3] loses its 3 and [1] is filled up to {1, 0}. A single number is taken
    // only when the count is 1, so 0.5 for 1 x 4 gives nothing, while a list under "default" works
    // like "defaults". Without elements, or with a type that is not known, there are no values.
    const Case cases[] = {
        {R"({"name": "a", "type": "float", "elements": 2, "arraysize": 0, "defaults": [1, 2, 3]})", {1, 2}},
        {R"({"name": "a", "type": "float", "elements": 2, "defaults": [1]})", {1, 0}},
        {R"({"name": "a", "type": "float", "elements": 1, "default": 0.5})", {0.5f}},
        {R"({"name": "a", "type": "float", "elements": 1, "arraysize": 4, "default": 0.5})", {}},
        {R"({"name": "a", "type": "float", "default": 0.5})", {}},
        {R"({"name": "a", "type": "float", "elements": 1, "arraysize": 3, "default": [4, 5]})", {4, 5, 0}},
        {R"({"name": "a", "type": "colour", "elements": 1, "default": 1})", {}},
    };
    for (const Case& c : cases) {
        const EffectParamInfo p = Param(c.object);
        EXPECT_EQ(p.hasDefaults, !c.defaults.empty()) << c.object;
        EXPECT_EQ(Floats(p.defaults), c.defaults) << c.object;
    }
    // Three elements, so [7, 8] becomes 7, 8, 0 and the one-entry list for min becomes three
    // entries starting with 1. The bare 9 for max is not a list and is refused.
    const EffectParamInfo i = Param(R"({"name": "n", "type": "int", "elements": 3, "defaults": [7, 8], "min": [1],
                                        "max": 9})");
    ASSERT_EQ(i.defaults.size(), 3u);
    EXPECT_EQ(i.defaults[1].i, 8);
    EXPECT_EQ(i.defaults[2].i, 0);
    ASSERT_EQ(i.min.size(), 3u);
    EXPECT_EQ(i.min[0].i, 1);
    EXPECT_FALSE(i.hasMax) << "a single bound is only taken for a scalar";
    const EffectParamInfo b = Param(R"({"name": "b", "type": "bool", "elements": 1, "default": true, "min": 1})");
    ASSERT_EQ(b.defaults.size(), 1u);
    EXPECT_EQ(b.defaults[0].i, 1);
    ASSERT_EQ(b.min.size(), 1u);
    EXPECT_EQ(b.min[0].i, 0) << "bounds of bool parameters stay zero";
}

TEST_F(EffectInfoTest, ValueCountsPastAnyShadersUniformsMakeNoArrays) {
    // A definition's counts come from the game data: a product above the bound, or one that overflows 32 bits, is
    // left without value arrays instead of allocating billions of entries (or a wrapped count).
    struct Case {
        const char* counts;
        size_t values;  // entries of defaults, min and max
    };
    // 4 x 16384 = 65536 is the largest count accepted, and one more array entry makes 65540. 65536
    // x 65537 is 2^32 + 65536, which wraps to exactly 65536 in 32 bits, so it is refused only if
    // the product is formed in a wider type. 2147483647 x 2 would wrap to -2, and the last product
    // is negative without any wrap.
    const Case cases[] = {
        {R"("elements": 4, "arraysize": 16384)", 65536},
        {R"("elements": 4, "arraysize": 16385)", 0},
        {R"("elements": 1048576)", 0},
        {R"("elements": 2147483647, "arraysize": 2)", 0},
        {R"("elements": 65536, "arraysize": 65537)", 0},
        {R"("elements": -2, "arraysize": 3)", 0},
    };
    for (const Case& c : cases) {
        // The bounds are written as lists because a bare number would be refused for every count
        // but 1, and min and max would then be empty for the wrong reason.
        const std::string object = std::string(R"({"name": "a", "type": "float", )") + c.counts +
                                   R"(, "defaults": [1, 2], "min": [0], "max": [9]})";
        const EffectParamInfo p = Param(object);
        EXPECT_EQ(p.defaults.size(), c.values) << object;
        EXPECT_EQ(p.min.size(), c.values) << object;
        EXPECT_EQ(p.max.size(), c.values) << object;
        EXPECT_EQ(p.hasDefaults, c.values != 0) << object;
        // The second default shows that the arrays are filled as well as sized; the refused cases
        // have no entry to look at.
        if (c.values) EXPECT_EQ(p.defaults[1].f, 2.0f) << object;
    }
}

TEST_F(EffectInfoTest, ValuesAreReadThroughTheArgumentAccessors) {
    struct Case {
        const char* object;
        const char* error;  // the accessor's type error, or "" when the value converts
        int32_t value;      // the first default, as an integer (floats truncated)
    };
    // A value that does not convert reports its error and leaves 0, without undoing its
    // neighbours: in [1, [2]] the first default is still 1. Digits in a string pass as a number,
    // but "false" does not pass as a boolean.
    const Case cases[] = {
        {R"({"name": "a", "type": "float", "elements": 1, "default": "abc"})",
         "incorrect type (string) expecting a Number", 0},
        {R"({"name": "a", "type": "float", "elements": 1, "default": "12"})", "", 12},
        {R"({"name": "a", "type": "float", "elements": 2, "defaults": [1, [2]]})",
         "incorrect type (array) expecting a Number", 1},
        {R"({"name": "a", "type": "int", "elements": 1, "default": 2.7})", "", 2},
        {R"({"name": "a", "type": "bool", "elements": 1, "default": "false"})",
         "incorrect type (string) expecting a Boolean", 0},
        {R"({"name": "a", "type": "bool", "elements": 1, "default": 0.4})", "", 0},
        {R"({"name": "a", "type": "int", "elements": "2", "defaults": [5, 6]})", "", 5},
    };
    for (const Case& c : cases) {
        // Takes whatever text is left over, so that the message read after the parse belongs to
        // this case alone.
        errors.Take();
        const EffectParamInfo p = Param(c.object);
        const std::string error = errors.Take();
        if (*c.error) EXPECT_NE(error.find(c.error), std::string::npos) << c.object << ": " << error;
        else EXPECT_EQ(error, "") << c.object;
        // A value that failed to convert still has its entry, so the array must not be empty even
        // in the error cases.
        ASSERT_FALSE(p.defaults.empty()) << c.object;
        // The value sits in a different member for each type: f for float, cut to an integer here,
        // and i for int and bool.
        EXPECT_EQ(p.type == kEffectParam_Float ? int32_t(p.defaults[0].f) : p.defaults[0].i, c.value) << c.object;
    }
    // The loop looks at the first default only, which would be 5 for a count of 1 too; the size
    // shows that "2" was read as two.
    const EffectParamInfo counted = Param(R"({"name": "a", "type": "int", "elements": "2", "defaults": [5, 6]})");
    EXPECT_EQ(counted.defaults.size(), 2u) << "a count written as digits";
    const EffectParamInfo s = Param(R"({"name": "t", "type": "sampler", "elements": 1, "default": 5})");
    ASSERT_EQ(s.defaults.size(), 1u);
    EXPECT_EQ(s.defaults[0].text, "5") << "a number becomes its text";
}

TEST_F(EffectInfoTest, SamplerOptionsAndMalformedEntries) {
    const EffectParamInfo s =
        Param(R"({"name": "t", "type": "sampler", "elements": 1, "default": "spr_noise", "options": "filter|repeat"})");
    EXPECT_EQ(s.repeat, 1);
    EXPECT_EQ(s.filter, 1);
    ASSERT_EQ(s.defaults.size(), 1u);
    EXPECT_EQ(s.defaults[0].text, "spr_noise");
    // The options come in the other order here, so neither flag may depend on its place in the
    // text. Without elements the value count is zero and the default is dropped, but the options
    // are still read.
    const EffectParamInfo bare =
        Param(R"({"name": "t", "type": "sampler", "default": "spr_noise", "options": "repeat|filter"})");
    EXPECT_EQ(bare.repeat, 1) << "options of a sampler without elements";
    EXPECT_EQ(bare.filter, 1);
    EXPECT_FALSE(bare.hasDefaults);
    const EffectParamInfo f = Param(R"({"name": "t", "type": "float", "elements": 1, "options": "filter|repeat"})");
    EXPECT_EQ(f.repeat, 0) << "options are read for samplers only";
    EXPECT_EQ(f.filter, 0);
    const EffectParamInfo m = Param(R"({"name": "m", "type": "float", "elements": 1, "convertValueToTimeModulated": 2.5})");
    EXPECT_FLOAT_EQ(m.convertValueToTimeModulated, 2.5f);
    testing::internal::CaptureStdout();
    const EffectInfo info = Parse(R"({"name": "fx", "type": "filter", "parameters": [7, {"name": "a"}, "x", {"name": "b"}]})");
    // The capture ends before the first ASSERT: a return with it still open would make the next
    // CaptureStdout abort the test program.
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(info.params.size(), 2u) << "entries that are not objects are dropped";
    // The kept entries close up in their order, so "a" and "b", second and fourth in the JSON, are
    // found at 0 and 1.
    EXPECT_EQ(info.params[0].name, "a");
    EXPECT_EQ(info.params[1].name, "b");
    EXPECT_EQ(info.params[0].type, kEffectParam_None);
    EXPECT_TRUE(info.params[0].defaults.empty());
    EXPECT_NE(out.find("Malformed parameter in filter/effect fx\n"), std::string::npos) << out;
}

// Without a definition the prefix decides: "effect_" and "_effect_" make an effect whose implName
// is the whole name, "_filter_" a filter whose implName gets "_shader" added.
TEST_F(EffectInfoTest, NamesWithoutDefinitionsFollowTheNamingRules) {
    EffectInfo* effect = EffectInfo_Get("effect_glow");
    EXPECT_EQ(effect->type, kFXKind_Effect);
    EXPECT_EQ(effect->implName, "effect_glow");
    EXPECT_EQ(EffectInfo_Get("_effect_glow")->type, kFXKind_Effect);
    EffectInfo* filter = EffectInfo_Get("_filter_ripple");
    EXPECT_EQ(filter->type, kFXKind_Filter);
    EXPECT_EQ(filter->implName, "_filter_ripple_shader");
    EXPECT_EQ(EffectInfo_Get("_filter_ripple"), filter) << "a second request returns the same record";
}

TEST_F(EffectInfoTest, AnInfoVariableThatDoesNotParseIsReadOnce) {
    if (!g_GlobalObject) Variable_CreateGlobalObject();
    // The variable's name is the requested name followed by "_info".
    const int32_t id = Variable_GetId("_filter_bad_info");
    RValue* slot = Variable_GlobalSlot(id, true);
    ASSERT_NE(slot, nullptr);
    RValue_SetString(slot, "{not json");
    // The parse error is thrown into the game, which may catch it and ask again.
    const bool throws = g_ErrorThrows;
    // The flag is global, so its old value is kept and put back after the catch, before any check
    // that could leave the test.
    g_ErrorThrows = true;
    bool thrown = false;
    try {
        EffectInfo_Get("_filter_bad");
    } catch (const ZQBVLException&) {
        thrown = true;
    }
    g_ErrorThrows = throws;
    EXPECT_TRUE(thrown);
    // The request left by an exception and returned no record, so the cache is asked directly; the
    // record has to be in it despite the throw.
    EffectInfo* cached = EffectInfo_Find("_filter_bad");
    ASSERT_NE(cached, nullptr) << "the empty definition is cached";
    EXPECT_EQ(cached->type, kFXKind_None);
    // This text is valid and would give a filter, so a type that is still none proves the variable
    // was not parsed a second time.
    RValue_SetString(slot, R"({"name": "_filter_bad", "type": "filter"})");
    EXPECT_EQ(EffectInfo_Get("_filter_bad"), cached) << "the variable is not read again";
    EXPECT_EQ(cached->type, kFXKind_None);
    // The global object outlives this test, so the definition is taken out of it again.
    RValue_SetUndefined(slot);
}

TEST_F(EffectInfoTest, TheDefinitionChunkFillsTheCache) {
    // Registered before the load so that the loader has a reader for the FEDS chunk.
    EffectInfo_RegisterChunk();
    GameDataWriter w;
    EffectChunk_Add(w, {{"_filter_a", R"({"name": "_filter_a", "type": "filter"})"},
                        {"", R"({"name": "unnamed", "type": "filter"})"},
                        {"_filter_b", "", false},
                        {"_filter_a", R"({"name": "_filter_a", "type": "effect", "scriptname": "S"})"},
                        {"_filter_bad", "{not json"}});
    std::vector<uint8_t> file = w.Build();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(GameData_LoadBuffer(file.data(), file.size())) << GameData_FailText();
    const std::string out = testing::internal::GetCapturedStdout();
    // Unlike a broken "_info" variable, a broken definition in the chunk is only printed; the load
    // itself succeeds.
    EXPECT_NE(out.find("FEDS: definition \"_filter_bad\": JSON parse error\n"), std::string::npos) << out;
    // Five entries leave two records: both "_filter_a" entries share one and "_filter_bad" has the
    // other. The entry with an empty name and "_filter_b" add none.
    EXPECT_EQ(EffectInfo_CacheCount(), 2);
    ASSERT_NE(EffectInfo_Find("_filter_bad"), nullptr);
    EXPECT_EQ(EffectInfo_Find("_filter_bad")->type, kFXKind_None) << "cached empty";
    EffectInfo* a = EffectInfo_Find("_filter_a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, kFXKind_Effect) << "a later entry of the same name replaces the earlier one";
    EXPECT_EQ(a->implName, "S");
    GameData_Reset();
    EffectInfo_ClearCache();
    // Entries and counts that leave the chunk or the file fail the load with a line naming them.
    struct Case {
        const char* what;
        uint32_t at;     // offset within the chunk's data
        uint32_t value;  // written there
        const char* expected;
    };
    // The definition count is at offset 4 of the chunk's data and the position of the first entry
    // at offset 8. Each case damages one of the two.
    const Case cases[] = {
        {"a count past the chunk", 4, 1000, "FEDS: 1000 definitions do not fit the chunk"},
        {"an entry outside the file", 8, 0x7FFFFFF0u, "FEDS: definition 0 lies outside the file"},
    };
    for (const Case& c : cases) {
        // A new file is built for each case, so the damage of one does not carry over into the
        // next.
        GameDataWriter bad;
        EffectChunk_Add(bad, {{"_filter_a", "{}"}});
        std::vector<uint8_t> f = bad.Build();
        // Walks the chunks to find FEDS. The first starts after the 8-byte outer header; each has
        // a 4-byte name, a 4-byte length and its data, so a chunk at 8 with 20 bytes of data is
        // followed by one at 36.
        uint32_t at = 8;
        while (at + 8 <= f.size() && std::memcmp(f.data() + at, "FEDS", 4) != 0) at += 8 + GameData_U32(f.data() + at + 4);
        ASSERT_LT(at + 8, f.size());
        // The data starts 8 bytes after the chunk's name, so the count is overwritten at at + 12.
        // The chunk lengths stay correct, and the load gets as far as the damaged field.
        GameData_PutU32(f.data() + at + 8 + c.at, c.value);
        testing::internal::CaptureStdout();
        const bool ok = GameData_LoadBuffer(f.data(), f.size());
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok) << c.what;
        EXPECT_NE(std::string(GameData_FailText()).find(c.expected), std::string::npos) << c.what << ": "
                                                                                       << GameData_FailText();
        // Comes after the fail text has been read, and clears the failed load before the next
        // case.
        GameData_Reset();
    }
}

}  // namespace
