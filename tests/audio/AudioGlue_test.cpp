// The engine's guard of calls into the audio library and its report of the library's results: silent with no
// audio, one warning per operation while the library is not running, the library's last error printed for a
// failure; built-ins called through their table entries read only their arguments and give back what they read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/Audio.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/ObjectModel.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/ZQBVLException.h"
#include "tests/audio/AudioFixture.h"

namespace {

class AudioGlue : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallDefaultHost();
        Audio_ResetWarnings();
        saved_ = g_AudioState;
    }
    void TearDown() override {
        g_AudioState = saved_;
        g_AudioHooks.noAudio = false;
        Audio_ResetWarnings();
    }
    int32_t saved_ = 0;
};

const BuiltinFunctionEntry& Entry(const char* name) {
    int32_t fn = -1;
    if (!Function_Find(name, &fn)) Audio_RegisterBuiltins();
    EXPECT_TRUE(Function_Find(name, &fn)) << name;
    return BuiltinFunctionTable[fn];
}

// Calls the table entry as the interpreter does; true when the call raised an error.
bool CallRaises(const BuiltinFunctionEntry& entry, int32_t argc, RValue* args) {
    RValue result = RValue_Undefined();
    bool raised = false;
    {
        ErrorSuppressScope quiet;
        try {
            Function_Call(entry.function, entry.argCount, result, nullptr, nullptr, argc, args);
        } catch (const ZQBVLException&) {
            raised = true;
        }
        raised = raised || quiet.Raised();
    }
    RValue_Free(&result);
    return raised;
}

}  // namespace

TEST_F(AudioGlue, TheGuardRefusesSilentlyWithoutAudioAndWarnsOnceWhileNotRunning) {
    g_AudioHooks.noAudio = true;
    g_AudioState = kAudioState_None;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Audio_Guard("Audio_SoundStop"));
    EXPECT_EQ(Audio_SoundPlay(ZQAL_PlayParams{}), -1);
    Audio_Quit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    g_AudioHooks.noAudio = false;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Audio_Guard("Audio_SoundStop"));
    EXPECT_FALSE(Audio_Guard("Audio_SoundStop"));
    EXPECT_FALSE(Audio_Guard("Audio_SoundPause"));
    g_AudioState = kAudioState_Quit;
    Audio_Quit();  // after the shut-down: nothing at all
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Warning: Prevented call into an uninitialised zqal from Audio_SoundStop\n"
              "Warning: Prevented call into an uninitialised zqal from Audio_SoundPause\n");
    g_AudioState = kAudioState_Up;
    EXPECT_TRUE(Audio_Guard("Audio_SoundStop"));
}

TEST_F(AudioGlue, FailuresPrintTheLibrarysLastErrorAndPassTheirCodeOn) {
    float out = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Audio_CheckResult(ZQAL_OK), ZQAL_OK);
    EXPECT_EQ(Audio_CheckResult(ZQAL_NOTHING_PENDING), ZQAL_NOTHING_PENDING);
    EXPECT_EQ(Audio_CheckResult(ZQAL_AudioGetGain(12345, &out)), ZQAL_INVALID_HANDLE);
    EXPECT_EQ(Audio_CheckResult(ZQAL_AudioGetGain(400000 + 99999, &out)), ZQAL_INVALID_INSTANCE);
    EXPECT_EQ(Audio_CheckResult(99), 99u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: Index did not map to an existing audio asset\n"
              "Error: Index did not map to an existing sound instance\n"
              "Error: Unknown zqal error - please report this as a bug!\n");
}

TEST_F(AudioGlue, BuiltInsRegisteredWithoutTheirArgumentReadNoValueBeyondTheArguments) {
    // Registered with no arguments, each reads one. Called through its table entry with none, the slot after the
    // arguments belongs to the caller: the argument must read as missing (a type error), not as that slot's number.
    g_AudioHooks.noAudio = true;
    for (const char* name : {"audio_free_play_queue", "audio_get_listener_info"}) {
        const BuiltinFunctionEntry& entry = Entry(name);
        EXPECT_EQ(entry.argCount, 0) << name;
        RValue slot = RValue_Real(200000);
        EXPECT_TRUE(CallRaises(entry, 0, &slot)) << name;
        EXPECT_EQ(RValue_GetReal(&slot), 200000) << name;
        EXPECT_FALSE(CallRaises(entry, 1, &slot)) << name;
    }
}

TEST_F(AudioGlue, PlayingFromAStructReleasesTheMembersItRead) {
    // Members given as strings are read through their conversions; the copies read must be released, or every
    // call leaves each such string (and any array member) one reference higher.
    g_AudioHooks.noAudio = true;
    RValue params = RValue_Undefined(), position = RValue_Undefined();
    ScriptObject* p = Object_InitStruct(&params);
    ScriptObject* at = Object_InitStruct(&position);
    std::vector<RValue> texts;
    auto text = [&](ScriptObject* o, const char* member, const char* value) {
        RValue v = RValue_Undefined();
        RValue_SetString(&v, value);
        o->SetValue(member, &v, kRValueFlagsDefault);
        texts.push_back(v);
    };
    for (const char* member : {"sound", "priority", "loop", "gain", "offset", "pitch", "listener_mask"})
        text(p, member, "1");
    text(at, "x", "10");
    text(at, "falloff_max", "300");
    p->SetValue("position", &position, kRValueFlagsDefault);
    std::vector<uint32_t> before;
    for (const RValue& v : texts) before.push_back(v.str->refCount.load());
    const BuiltinFunctionEntry& entry = Entry("audio_play_sound_ext");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(CallRaises(entry, 1, &params));
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].str->refCount.load(), before[i]) << i;
    for (RValue& v : texts) RValue_Free(&v);
    RValue_Free(&position);
    RValue_Free(&params);
}
