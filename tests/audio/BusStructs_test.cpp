// The script-visible bus and effect structs over the running library (null device, test clock): their properties
// and clamps, the mixer effects they make in bus slots and keep in step, the EQ's bands, the collector's view of
// them, and an effect on the main bus heard in the mixed samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "audio/AudioBus.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/Property.h"
#include "script/ScriptArray.h"
#include "script/TempString.h"
#include "script/Variable.h"
#include "tests/audio/LibraryFixture.h"

namespace {

// Each test runs on a clean collector and a clean audio state, then turns audio on itself with
// StartAudio, so a test can add its sounds first. The helpers reach properties by name through the
// object's prototype, the way a script would. The tests compare three views of one setting: the
// struct's own fields, the property read, and what the mixer's ZQAL calls report. SetEffect and an
// indexed write to "effects" both put an effect in a slot, and the struct's handles list then
// holds one mixer effect for each slot it sits in.
class BusStructs : public AudioLibraryTest {
  protected:
    // The library fixture comes up first, then the collector is emptied and given fresh roots, so
    // no object of an earlier test can be marked or released in this one. The audio state is saved
    // here because StartAudio overwrites it.
    void SetUp() override {
        AudioLibraryTest::SetUp();
        GC_Shutdown();
        g_GC.enabled = true;
        g_GC.allocationGeneration = 0;
        GCRoots_Init();
        savedState_ = g_AudioState;
        Audio_ResetWarnings();
    }
    // The buses are released before the collector goes down, and the library fixture goes last,
    // after both have finished with it. noAudio is cleared here because the test that sets it
    // leaves it on.
    void TearDown() override {
        AudioBus_ReleaseAll();
        GC_Shutdown();
        TempString_Reset();
        g_AudioState = savedState_;
        g_AudioHooks.noAudio = false;
        Audio_ResetWarnings();
        AudioLibraryTest::TearDown();
    }
    // The main bus is made only after the library has started and the state says it is up. Sounds
    // are added before this call.
    void StartAudio() {
        Start();
        g_AudioState = kAudioState_Up;
        AudioBus_MakeMain();
    }
    AudioBusStruct* MainBus() { return static_cast<AudioBusStruct*>(AudioBus_GetMain()); }

    // The property object of name on the object's class.
    static RValue* PropertySlot(ScriptObject* obj, const char* name) {
        // A failed EXPECT does not end the helper, so an unknown name is reported with its text
        // and the test goes on with whatever the lookup gave. The null checks on prototype and
        // properties turn an object without properties into a reported failure.
        const int32_t id = Variable_FindId(name);
        EXPECT_GE(id, 0) << name;
        RValue* slot = obj->prototype && obj->prototype->properties ? obj->prototype->properties->Find(uint32_t(id))
                                                                     : nullptr;
        EXPECT_NE(slot, nullptr) << name;
        return slot;
    }
    // Without an index the whole property is read. For "effects" that is a new array, which the
    // caller frees.
    static RValue Get(ScriptObject* obj, const char* name, int32_t index = kArrayNoIndex) {
        RValue out = RValue_Undefined();
        Property_Get(&out, PropertySlot(obj, name), obj, index);
        return out;
    }
    static uint32_t Kind(const RValue& v) { return RValue_GetKind(&v); }
    // Takes the real field without looking at the kind, which is why it also reads a bool property
    // such as bypass as 1.0.
    static double Real(ScriptObject* obj, const char* name) {
        RValue v = Get(obj, name);
        return v.real;
    }
    // The value is taken by copy, so the setter works on this local and the caller's RValue stays
    // as it was.
    static void Set(ScriptObject* obj, const char* name, RValue v, int32_t index = kArrayNoIndex) {
        Property_Set(PropertySlot(obj, name), &v, obj, index);
    }
    static RValue Obj(ScriptObject* o) {
        RValue v;
        v.obj = o;
        v.flags = 0;
        v.kind = RVK_Struct;
        return v;
    }
    // Whether the raised error (errors suppressed) happened.
    template <typename F> static bool Raises(F f) {
        // The scope has to be alive while f runs and be asked before it ends, as it is what
        // records the error.
        ErrorSuppressScope quiet;
        f();
        return quiet.Raised();
    }
    // An empty slot is not a failure: the call still gives ZQAL_OK and the handle is 0xFFFFFFFF.
    static uint32_t SlotHandle(uint32_t bus, uint32_t slot) {
        uint32_t h = 0;
        EXPECT_EQ(ZQAL_BusGetEffect(bus, slot, &h), ZQAL_OK);
        return h;
    }
    static int Peak(const std::vector<int16_t>& s) {
        int p = 0;
        // Widening to int before abs matters for -32768, whose magnitude 32768 does not fit in 16
        // bits.
        for (int16_t v : s) p = std::max(p, std::abs(int(v)));
        return p;
    }

    // The value of g_AudioState from before the test, put back by TearDown.
    int32_t savedState_ = 0;
};

}  // namespace

TEST_F(BusStructs, TheEffectsPropertyReadsCopiesAndGuardsItsSlots) {
    StartAudio();
    AudioBusStruct* bus = Audio_BusCreate();
    ASSERT_NE(bus, nullptr);
    EXPECT_STREQ(bus->className, "AudioBus");
    EXPECT_EQ(bus->objectKind, kObjectKind_AudioBus);
    AudioEffectStruct* fx = Audio_EffectStructCreate(2, nullptr);
    ASSERT_NE(fx, nullptr);
    EXPECT_STREQ(fx->className, "GainEffect");

    Set(bus, "effects", Obj(fx), 2);
    RValue all = Get(bus, "effects");
    ASSERT_EQ(RValue_GetKind(&all), uint32_t(RVK_Array));
    ASSERT_EQ(all.arr->length, 8);
    for (int i = 0; i < 8; ++i) {
        if (i == 2) {
            EXPECT_EQ(all.arr->items[i].obj, fx);
        } else {
            EXPECT_EQ(RValue_GetKind(&all.arr->items[i]), uint32_t(RVK_Undefined)) << i;
        }
    }
    all.arr->items[3] = Obj(fx);  // a copy: the bus's slot 3 stays empty
    EXPECT_EQ(bus->slots[3], nullptr);
    // Frees only the array; the effect it pointed to is still in slot 2, as the next read shows.
    RValue_Free(&all);
    EXPECT_EQ(Get(bus, "effects", 2).obj, fx);
    EXPECT_EQ(Kind(Get(bus, "effects", 0)), uint32_t(RVK_Undefined));
    EXPECT_EQ(Kind(Get(bus, "effects", -1)), uint32_t(RVK_Undefined));

    // The slots are 0 to 7, so 8 is the first index that raises, for reads and writes alike. A
    // write with no index raises too, as does a value that is not an effect.
    EXPECT_TRUE(Raises([&] { Get(bus, "effects", 8); }));
    EXPECT_TRUE(Raises([&] { Set(bus, "effects", Obj(fx), 8); }));
    EXPECT_TRUE(Raises([&] { Set(bus, "effects", RValue_Undefined()); }));
    EXPECT_TRUE(Raises([&] { Set(bus, "effects", RValue_Real(5), 0); }));
    EXPECT_EQ(bus->slots[0], nullptr);
    EXPECT_FALSE(Raises([&] { Set(bus, "effects", Obj(fx), -1); }));  // ignored
    // With an index, undefined is a valid value and empties that slot, unlike the same write
    // without an index above.
    EXPECT_FALSE(Raises([&] { Set(bus, "effects", RValue_Undefined(), 2); }));
    EXPECT_EQ(bus->slots[2], nullptr);
    EXPECT_EQ(SlotHandle(bus->busId, 2), 0xFFFFFFFFu);
    EXPECT_TRUE(fx->handles.empty());  // the emptied slot's mixer effect was freed
}

// The handles list grows in the order the slots are filled, so its entries can be compared with
// the slots one by one.
TEST_F(BusStructs, OneStructInTwoSlotsMakesTwoMixerEffectsKeptInStep) {
    StartAudio();
    AudioBusStruct* bus = Audio_BusCreate();
    ASSERT_NE(bus, nullptr);
    AudioEffectStruct* fx = Audio_EffectStructCreate(1, nullptr);  // delay
    AudioBusStruct::SetEffect(bus, 0, fx);
    AudioBusStruct::SetEffect(bus, 1, fx);
    ASSERT_EQ(fx->handles.size(), 2u);
    const uint32_t first = SlotHandle(bus->busId, 0), second = SlotHandle(bus->busId, 1);
    EXPECT_NE(first, second);
    EXPECT_EQ(fx->handles[0], first);
    EXPECT_EQ(fx->handles[1], second);

    Set(fx, "mix", RValue_Real(0.75));
    EXPECT_EQ(Real(fx, "mix"), 0.75);
    // Both handles still name live mixer effects.
    for (uint32_t h : fx->handles) EXPECT_EQ(ZQAL_EffectSetParameter(h, 3, 0.75), ZQAL_OK);

    AudioEffectStruct* other = Audio_EffectStructCreate(2, nullptr);
    // Replacing the effect in slot 0 removes the first handle from the list, and the handle of
    // slot 1 moves down to index 0.
    AudioBusStruct::SetEffect(bus, 0, other);
    ASSERT_EQ(fx->handles.size(), 1u);  // only the first one was freed
    EXPECT_EQ(fx->handles[0], second);
    EXPECT_EQ(SlotHandle(bus->busId, 1), second);
    EXPECT_EQ(SlotHandle(bus->busId, 0), other->handles.at(0));
}

TEST_F(BusStructs, PropertyWritesAreClampedAndPassThroughSinglePrecision) {
    StartAudio();
    AudioBusStruct* bus = Audio_BusCreate();
    // Gain has a lower limit of 0, so -3 becomes 0 both in the struct's params and in the mixer.
    Set(bus, "gain", RValue_Real(-3));
    EXPECT_EQ(bus->params[1], 0.0);
    EXPECT_EQ(Real(bus, "gain"), 0.0);  // read back from the library
    Set(bus, "gain", RValue_Real(0.5));
    EXPECT_EQ(Real(bus, "gain"), 0.5);
    Set(bus, "bypass", RValue_Real(1));
    EXPECT_EQ(Kind(Get(bus, "bypass")), uint32_t(RVK_Bool));
    EXPECT_EQ(Real(bus, "bypass"), 1.0);

    // One write and the exact value expected back. Factor and shape drop their fraction (7.9 gives
    // 7), and NAN lands on the lower limit, 10. The time 0.1 comes back as the nearest float,
    // widened again. A value that hits a limit gives the limit as a double: 0.000001 has no exact
    // float form, so the rounding has to come before the clamp for these comparisons to hold.
    struct Case {
        int32_t type;
        const char* name;
        double written, stored;
    } cases[] = {
        {0, "factor", 7.9, 7},          {6, "shape", 3.5, 3},         {4, "cutoff", 30000, 21600},
        {4, "cutoff", 1, 10},           {3, "cutoff", NAN, 10},       {1, "time", 0.1, 0.10000000149011612},
        {1, "feedback", 2, 1},          {7, "gain", -1, 0.000001},    {11, "threshold", 0, 0.001},
    };
    for (const Case& c : cases) {
        AudioEffectStruct* fx = Audio_EffectStructCreate(c.type, nullptr);
        ASSERT_NE(fx, nullptr);
        Set(fx, c.name, RValue_Real(c.written));
        EXPECT_EQ(Real(fx, c.name), c.stored) << c.type << " " << c.name;
        EXPECT_EQ(Kind(Get(fx, "type")), uint32_t(RVK_Int32));
        EXPECT_EQ(Get(fx, "type").i32, c.type);
    }
    // Types outside the known range, one past the end and one below zero, give null.
    EXPECT_EQ(Audio_EffectStructCreate(12, nullptr), nullptr);
    EXPECT_EQ(Audio_EffectStructCreate(-1, nullptr), nullptr);
}

TEST_F(BusStructs, AParamsStructGivesTheValuesAndTheEqHasItsDefaultBands) {
    StartAudio();
    RValue params = Obj(ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct));
    Struct_Init(&params);
    params.obj->SetReal("cutoff", 800);
    params.obj->SetString("q", "3");  // not a number: converted
    AudioEffectStruct* lpf = Audio_EffectStructCreate(4, params.obj);
    EXPECT_EQ(lpf->values[1], 800);
    EXPECT_EQ(lpf->values[2], 3);
    // Not named in the params struct, so it keeps its default.
    EXPECT_EQ(lpf->values[0], 0);

    // An unchecked cast, valid only for an effect made with type 10.
    auto eqOf = [](AudioEffectStruct* fx) { return static_cast<EQEffectStruct*>(fx); };
    EQEffectStruct* eq = eqOf(Audio_EffectStructCreate(10, nullptr));
    ASSERT_NE(eq, nullptr);
    EXPECT_STREQ(eq->className, "EQEffect");
    EXPECT_EQ(Get(eq, "loshelf").obj, eq->subs[1]);
    EXPECT_STREQ(eq->subs[0]->className, "HPF2Effect");
    EXPECT_EQ(eq->subs[0]->values[1], 10);
    EXPECT_EQ(eq->subs[0]->values[2], 1.0);
    EXPECT_EQ(eq->subs[1]->values[1], 200);
    // Band gains are stored as linear factors, not decibels: 12 dB is 10^(12/20), about 3.98, -24
    // dB about 0.063 and 18 dB about 7.94.
    EXPECT_NEAR(eq->subs[1]->values[3], std::pow(10.0, 12.0 / 20), 1e-9);
    EXPECT_EQ(eq->subs[2]->values[1], 500);
    EXPECT_NEAR(eq->subs[2]->values[3], std::pow(10.0, -24.0 / 20), 1e-9);
    EXPECT_EQ(eq->subs[6]->values[1], 5000);
    EXPECT_NEAR(eq->subs[6]->values[3], std::pow(10.0, 18.0 / 20), 1e-9);
    EXPECT_EQ(eq->subs[7]->values[1], 21600);  // 0.45 of the 48 kHz output

    // An empty params struct is not the same as none: with null the bands get the shaped defaults
    // above, while here bands 1 to 6 have a gain of 1.0 and leave the level alone.
    RValue empty = Obj(ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct));
    Struct_Init(&empty);
    EQEffectStruct* flat = eqOf(Audio_EffectStructCreate(10, empty.obj));
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(flat->subs[k]->values[3], 1.0) << k;

    RValue locut = Obj(ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct));
    Struct_Init(&locut);
    locut.obj->SetReal("cutoff", 80);
    RValue withLocut = Obj(ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct));
    Struct_Init(&withLocut);
    // A band's settings are nested under the band's name, so "locut" reaches subs[0].
    withLocut.obj->SetObject("locut", locut.obj, 0);
    EQEffectStruct* custom = eqOf(Audio_EffectStructCreate(10, withLocut.obj));
    EXPECT_EQ(custom->subs[0]->values[1], 80);
    EXPECT_EQ(custom->subs[0]->values[2], 1.5);  // the filter's own default, not the band's override

    // The EQ's mixer effect brings its eight bands along.
    AudioBusStruct::SetEffect(MainBus(), 0, eq);
    EXPECT_EQ(eq->handles.size(), 1u);
    for (AudioEffectStruct* sub : eq->subs) EXPECT_EQ(sub->handles.size(), 1u);
    AudioBusStruct::SetEffect(MainBus(), 0, nullptr);
}

TEST_F(BusStructs, ACollectedBusFreesItsMixerBusAndALiveBusKeepsItsEffects) {
    StartAudio();
    AudioBusStruct* kept = Audio_BusCreate();
    // Only the bus is made a root. The effect in slot 4 has to survive through the bus alone.
    GCRoots_Add(kept);
    AudioEffectStruct* fx = Audio_EffectStructCreate(2, nullptr);
    AudioBusStruct::SetEffect(kept, 4, fx);
    const uint32_t keptId = kept->busId;
    // Only the id is kept, so nothing holds this bus when the collector runs.
    const uint32_t goneId = Audio_BusCreate()->busId;
    EXPECT_NE(AudioBus_Find(goneId), nullptr);
    GC_CollectAll();
    GC_CollectAll();
    double out = 0;
    // The parameter read is just a probe; the result code tells whether the mixer bus still
    // exists.
    EXPECT_EQ(ZQAL_BusGetParameter(goneId, 1, &out), ZQAL_INVALID_HANDLE);
    EXPECT_EQ(AudioBus_Find(goneId), nullptr);
    EXPECT_EQ(ZQAL_BusGetParameter(keptId, 1, &out), ZQAL_OK);
    EXPECT_EQ(kept->slots[4], fx);  // marked through the bus
    EXPECT_EQ(fx->handles.size(), 1u);
    EXPECT_EQ(Real(fx, "gain"), 0.5);
    EXPECT_NE(AudioBus_GetMain(), nullptr);  // a root for the whole run
}

// A game that makes a bus every frame and puts its one long-lived effect (and EQ) on it: each collected bus takes
// the mixer effects of its slots with it, the EQ's bands too, so the structs' handle lists and the mixer stay flat.
TEST_F(BusStructs, ACollectedBusFreesTheMixerEffectsOfItsSlotsWhileTheirStructsLiveOn) {
    StartAudio();
    AudioEffectStruct* reverb = Audio_EffectStructCreate(1, nullptr);
    auto* eq = static_cast<EQEffectStruct*>(Audio_EffectStructCreate(10, nullptr));
    // Both are roots, so they outlive every bus and their handle lists can be checked after each
    // collection.
    GCRoots_Add(reverb);
    GCRoots_Add(eq);
    // Collects ten handles a frame, one for the first effect, one for the EQ and eight for its
    // bands, so 50 over the five frames.
    std::vector<uint32_t> made;
    for (int frame = 0; frame < 5; ++frame) {
        AudioBusStruct* bus = Audio_BusCreate();
        ASSERT_NE(bus, nullptr);
        AudioBusStruct::SetEffect(bus, 0, reverb);
        AudioBusStruct::SetEffect(bus, 1, eq);
        made.push_back(SlotHandle(bus->busId, 0));
        made.push_back(SlotHandle(bus->busId, 1));
        // The handle just made for this frame's bus is the last in the band's list.
        for (AudioEffectStruct* band : eq->subs) made.push_back(band->handles.back());
        GC_CollectAll();
        GC_CollectAll();
        EXPECT_TRUE(reverb->handles.empty()) << frame;
        EXPECT_TRUE(eq->handles.empty()) << frame;
        for (AudioEffectStruct* band : eq->subs) EXPECT_TRUE(band->handles.empty()) << frame;
    }
    // Each handle from each frame must be dead by now, not merely gone from the structs' lists.
    for (uint32_t h : made) EXPECT_EQ(ZQAL_EffectSetParameter(h, 0, 0), ZQAL_INVALID_HANDLE) << h;

    // Replacing an EQ in a slot of a live bus frees its bands' effects along with its own.
    AudioBusStruct::SetEffect(MainBus(), 2, eq);
    AudioBusStruct::SetEffect(MainBus(), 2, reverb);
    EXPECT_TRUE(eq->handles.empty());
    for (AudioEffectStruct* band : eq->subs) EXPECT_TRUE(band->handles.empty());
    EXPECT_EQ(reverb->handles.size(), 1u);
    AudioBusStruct::SetEffect(MainBus(), 2, nullptr);
}

TEST_F(BusStructs, AnEffectOnTheMainBusChangesTheMixedSamples) {
    const uint32_t snd = AddSound("snd_tone", kRate);
    StartAudio();
    Play(snd);
    // This block is mixed and dropped, as is one after each later change, so that the peak is
    // taken from a block that starts after the change has been in force for a while.
    Mix(1600);
    const int full = Peak(Mix(1600));
    // A loud enough tone keeps the tolerance well below the steps: with a peak of 10000, a quarter
    // is 2500 and the tolerance 202.
    ASSERT_GT(full, 4000);

    RValue params = Obj(ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct));
    Struct_Init(&params);
    params.obj->SetReal("gain", 0.25);
    AudioEffectStruct* fx = Audio_EffectStructCreate(2, params.obj);
    Set(MainBus(), "effects", Obj(fx), 0);
    Mix(1600);
    EXPECT_NEAR(Peak(Mix(1600)), full / 4, full / 50 + 2);

    Set(fx, "gain", RValue_Real(0.5));  // forwarded to the mixer effect
    Mix(1600);
    EXPECT_NEAR(Peak(Mix(1600)), full / 2, full / 50 + 2);

    // Bypass lets the tone through at its full level although the effect's gain is still 0.5.
    Set(fx, "bypass", RValue_Bool(true));
    Mix(1600);
    EXPECT_NEAR(Peak(Mix(1600)), full, full / 50 + 2);

    Set(fx, "bypass", RValue_Bool(false));
    Set(MainBus(), "gain", RValue_Real(0.5));  // the bus's own gain stage on top
    Mix(1600);
    // The two stages multiply: 0.5 from the effect and 0.5 from the bus make 0.25.
    EXPECT_NEAR(Peak(Mix(1600)), full / 4, full / 50 + 2);
}

TEST_F(BusStructs, WithoutAudioTheStructsKeepTheirValuesAndReadsGiveTheRefusedResult) {
    StartAudio();
    AudioBusStruct* bus = Audio_BusCreate();
    // The bus is made before this switch, because creating one afterwards gives null.
    g_AudioHooks.noAudio = true;
    // Output is captured from here on, so the last check can show that each refused call stayed
    // silent.
    testing::internal::CaptureStdout();
    Set(bus, "gain", RValue_Real(7));
    EXPECT_EQ(bus->params[1], 7.0);
    EXPECT_EQ(Real(bus, "gain"), 0.0);  // reads go to the library
    EXPECT_EQ(Audio_BusCreate(), nullptr);
    EXPECT_EQ(Audio_EffectStructCreate(2, nullptr), nullptr);
    EXPECT_EQ(Audio_EmitterGetBus(0), nullptr);
    EXPECT_TRUE(Audio_BusGetEmitterIds(nullptr).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
