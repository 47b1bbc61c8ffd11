// The PSEM and PSYS chunks read through the loader: emitter records with the type each makes, assets with gaps,
// instantiation (emitters in reverse order, bursts at once or after their delay, streams), bursting an asset into
// a system, the information struct of an asset, and malformed chunks that fail the load with a line naming them.
#include "core/MemoryManager.h"
#include "script/GC.h"
#include "particles/CParticleSystem.h"
#include "particles/CParticleType.h"
#include "particles/ParticleAssets.h"
#include "rooms/layers/LayerPools.h"
#include "tests/game/GameDataTest.h"
#include "tests/particles/ParticleFixture.h"
#include "tools/lib/ParticleChunkWriter.h"

namespace {

// Builds a game file in memory, loads it, and keeps what the load and the instances need until the
// end of the test. The file's bytes are a member, so they stay in place through the GameData_Reset
// in TearDown.
class ParticleChunks : public ParticleTest {
  protected:
    // The chunks are registered once per test. Tests that load in a loop call GameData_Reset
    // between loads and rely on the registration still being there.
    void SetUp() override {
        ParticleTest::SetUp();
        GameData_Reset();
        g_CommandLine.headless = true;
        ParticleAssets_RegisterChunks();
    }
    void TearDown() override {
        // No room's layer holds these elements, so nothing else in the fixture would give them
        // back to the pool.
        for (CLayerParticleSystemElement* e : elements_) LayerElementPool_Free(e);
        GameData_Reset();
        ParticleTest::TearDown();
    }
    // On false, GameData_FailText holds the reason. Another Load replaces the bytes of the one
    // before.
    bool Load(const std::vector<ParticleEmitterSpec>& emitters, const std::vector<ParticleSystemSpec>& systems) {
        GameDataWriter w;
        ParticleChunks_Add(w, emitters, systems);
        file_ = w.Build();
        return GameData_LoadBuffer(file_.data(), file_.size());
    }
    // A system made from an asset for an element of no room.
    int32_t Instantiate(int32_t asset) {
        // The element is recorded before the system is made, so it is given back even when the
        // asset slot is empty and the result is -1.
        elements_.push_back(LayerElementPool_AllocParticleSystem());
        return ParticleSystem_CreateFromAsset(asset, -1, true, elements_.back());
    }
    // The region is stored as centre and size and loaded as edges: centre 50 with width 20 gives
    // 40 to 60, centre 40 with height 10 gives 35 to 45.
    static ParticleEmitterSpec Emitter(const char* name, int32_t mode, float number) {
        ParticleEmitterSpec e;
        e.name = name;
        e.mode = mode;
        e.number = number;
        e.centreX = 50;
        e.centreY = 40;
        e.width = 20;
        e.height = 10;
        return e;
    }
    std::vector<uint8_t> file_;
    std::vector<CLayerParticleSystemElement*> elements_;
};

TEST_F(ParticleChunks, RecordsMakeEmittersAndTypes) {
    ParticleEmitterSpec e = Emitter("em_a", 1, 2.5f);
    // The top byte of each colour is its alpha and is loaded as a fraction of 255: 0x80 gives 128
    // / 255, about 0.502, 0xFF gives 1 and 0x00 gives 0. The colour itself keeps all four bytes.
    e.colours[0] = 0x800000FFu;
    e.colours[1] = 0xFF00FF00u;
    e.colours[2] = 0x00FF0000u;
    // Fractions are cut, not rounded: frame 3.9 loads as 3 and the life minimum 10.7 below as 10.
    e.frame = 3.9f;
    e.lifeMin = 10.7f;
    e.lifeMax = 20;
    e.motion[5] = 90;
    e.deathType = 7;
    e.stepNumber = -2;
    e.delayUnit = 0;
    // An absent record keeps its index but makes no type. The real record is therefore emitter 1
    // while its type is 0, so the two indices must not be taken for each other.
    ParticleEmitterSpec hole;
    hole.present = false;
    ASSERT_TRUE(Load({hole, e}, {})) << GameData_FailText();
    ASSERT_EQ(g_ParticleAssets.emitterCount, 2);
    EXPECT_EQ(ParticleEmitterAsset_Get(0), nullptr);
    const CParticleEmitter* em = ParticleEmitterAsset_Get(1);
    ASSERT_NE(em, nullptr);
    EXPECT_STREQ(em->name, "em_a");
    EXPECT_EQ(em->mode, 1);
    EXPECT_EQ(em->number, 2.5f);
    EXPECT_EQ(em->delay_unit, 0);
    EXPECT_EQ(em->xmin, 40.0f);
    EXPECT_EQ(em->xmax, 60.0f);
    EXPECT_EQ(em->ymin, 35.0f);
    EXPECT_EQ(em->ymax, 45.0f);
    const CParticleType* t = ParticleType_Get(em->particleType);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(em->particleType, 0) << "the records' types come first";
    EXPECT_EQ(t->color_mode, kParticleColour_Three);
    EXPECT_EQ(t->colour[0], 0x800000FFu);
    EXPECT_FLOAT_EQ(t->alpha1, 128.0f / 255);
    EXPECT_EQ(t->alpha2, 1.0f);
    EXPECT_EQ(t->alpha3, 0.0f) << "a top byte of 0 is a transparent stop";
    EXPECT_EQ(t->frame, 3);
    EXPECT_EQ(t->life_min, 10);
    EXPECT_EQ(t->grav_dir, 90.0f);
    EXPECT_EQ(t->death_type, 7) << "stored without translation";
    EXPECT_EQ(t->step_number, -2);
}

// Emitter records 0, 1 and 2 are the stream, the burst and the delayed burst. As an instance gets
// them in reverse, its slot 0 is the delayed burst and its slot 2 the stream.
TEST_F(ParticleChunks, AssetsInstantiateInReverseAndEmitByMode) {
    ParticleEmitterSpec stream = Emitter("em_stream", 0, 2), burst = Emitter("em_burst", 1, 5),
                        late = Emitter("em_late", 1, 4);
    late.delayMin = 10;
    late.delayMax = 20;
    ParticleSystemSpec gap;
    gap.present = false;
    ParticleSystemSpec sys;
    sys.name = "ps";
    sys.xorigin = 7;
    sys.drawOrder = 1;
    // Index 9 names no record and must be passed over without failing the load. The third asset
    // has the same list without it and is the one burst further down.
    sys.emitters = {0, 1, 2, 9};
    ParticleSystemSpec whole = sys;
    whole.emitters = {0, 1, 2};
    ASSERT_TRUE(Load({stream, burst, late}, {gap, sys, whole})) << GameData_FailText();
    ASSERT_EQ(g_ParticleAssets.systemCount, 3);
    EXPECT_EQ(ParticleSystemAsset_Get(0), nullptr);
    EXPECT_EQ(Instantiate(0), -1) << "an empty slot makes nothing";
    const int32_t s = Instantiate(1);
    CParticleSystem* ps = ParticleSystem_Get(s);
    ASSERT_NE(ps, nullptr);
    // The instance's field has the opposite sense to the draw order in the file: 1 there becomes 0
    // here.
    EXPECT_EQ(ps->oldtonew, 0);
    EXPECT_EQ(ps->assetIndex, 1);
    ASSERT_EQ(ps->emitterCount, 3) << "an index naming no record is skipped";
    EXPECT_STREQ(ps->emitters[0]->name, "em_late");
    EXPECT_STREQ(ps->emitters[2]->name, "em_stream");
    EXPECT_EQ(ps->emitters[0]->particleCount, 0) << "its delay is still to run";
    EXPECT_EQ(ps->emitters[1]->particleCount, 5) << "a burst emits at once";
    EXPECT_EQ(ps->emitters[2]->particleCount, 0);
    // The delay is drawn once per instance from 10 up to but not including 20, hence the 19. The
    // updates below are counted from the value drawn, so the test holds for any outcome.
    const double delay = ps->emitters[0]->delayRemaining;
    EXPECT_TRUE(delay >= 10 && delay <= 19) << delay;
    // Stops one update short of the delay. With 10, nine updates emit nothing, the tenth emits 4
    // and the eleventh no more; the stream has then run eleven times and holds 22.
    for (int i = 0; i < int(delay) - 1; ++i) ParticleSystem_Update(s);
    EXPECT_EQ(ps->emitters[0]->particleCount, 0);
    ParticleSystem_Update(s);
    EXPECT_EQ(ps->emitters[0]->particleCount, 4) << "once, when the delay runs out";
    ParticleSystem_Update(s);
    EXPECT_EQ(ps->emitters[0]->particleCount, 4);
    EXPECT_EQ(ps->emitters[2]->particleCount, 2 * (int(delay) + 1)) << "the stream emits at every update";
    // Bursting the asset into a system with one enabled emitter adds two, and pours each record into its own.
    const int32_t other = NewSystem();
    ParticleSystem_AddEmitter(other);
    // Every record emits at once here, whatever its mode or delay. In reverse order the existing
    // emitter gets the delayed burst's 4, and the two new ones get 5 and the stream's 2.
    ParticleSystem_Burst(other, 100, 0, 2);
    CParticleSystem* o = ParticleSystem_Get(other);
    ASSERT_EQ(o->emitterCount, 3);
    EXPECT_EQ(o->emitters[0]->particleCount, 4);
    EXPECT_EQ(o->emitters[1]->particleCount, 5);
    EXPECT_EQ(o->emitters[2]->particleCount, 2);
    // The burst position is added to the record's region: 100 + 40 to 100 + 60.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(o->emitters[2]->particles[i]->x >= 140 && o->emitters[2]->particles[i]->x <= 160);
    // The asset's information lists its emitters in the order a new system gets them.
    RValue info = Call("particle_get_info", {Num(1)});
    ASSERT_EQ(RValue_GetKind(&info), uint32_t(RVK_Struct));
    EXPECT_EQ(Describe(*info.obj->FindProperty("name")), "ps");
    EXPECT_EQ(Describe(*info.obj->FindProperty("xorigin")), "7");
    EXPECT_EQ(Describe(*info.obj->FindProperty("oldtonew")), "false");
    RValue first = RValue_Undefined();
    ASSERT_TRUE(ScriptArray_Index(&first, info.obj->FindProperty("emitters"), nullptr, 0, false, false));
    EXPECT_EQ(Describe(*first.obj->FindProperty("name")), "em_late");
    RValue_Free(&first);
    RValue_Free(&info);
    EXPECT_EQ(Raised("particle_get_info", {Num(0)}),
              "particle_get_info argument 1 invalid reference to (particle_system_resource) - requested 0");
}

TEST_F(ParticleChunks, MalformedChunksFailTheLoad) {
    struct Case {
        const char* what;
        const char* tag;
        // Writes a bad value into a valid file. In both chunks the count lies 4 bytes into the
        // data and the record offsets begin at 8.
        std::function<void(std::vector<uint8_t>&, uint32_t)> damage;  // (file, chunk data offset)
        const char* expected;
    };
    // The emitter offset set to 100 bytes before the end starts inside the file, so the record's
    // whole extent has to be checked. The count 0x40000000 times 4 bytes per offset wraps to 0 in
    // 32 bits, so a size worked out at that width would look small enough.
    const Case cases[] = {
        {"a count past the chunk", "PSEM", [](std::vector<uint8_t>& f, uint32_t at) { GameData_PutU32(f.data() + at + 4, 1000); },
         "PSEM: count 1000 larger than the chunk"},
        {"an emitter outside the file", "PSEM",
         [](std::vector<uint8_t>& f, uint32_t at) { GameData_PutU32(f.data() + at + 8, uint32_t(f.size() - 100)); },
         "PSEM: emitter 0 lies outside the file"},
        {"a system count past the chunk", "PSYS",
         [](std::vector<uint8_t>& f, uint32_t at) { GameData_PutU32(f.data() + at + 4, 0x40000000); },
         "PSYS: count 1073741824 larger than the chunk"},
        {"a system's emitter list past the file", "PSYS",
         [](std::vector<uint8_t>& f, uint32_t at) {
             // The first offset leads to system 0's record, whose emitter count lies 20 bytes in.
             const uint32_t record = GameData_U32(f.data() + at + 8);
             GameData_PutU32(f.data() + record + 20, 0x10000000);
         },
         "PSYS: 268435456 emitters of system 0 lie outside the file"},
    };
    for (const Case& c : cases) {
        GameDataWriter w;
        ParticleSystemSpec sys;
        sys.emitters = {0};
        ParticleChunks_Add(w, {Emitter("em", 0, 1)}, {sys});
        std::vector<uint8_t> f = w.Build();
        // The chunks start after 8 bytes of file header. Each is a tag of 4 bytes, a length of 4
        // bytes and the data, so the walk moves on by 8 plus the length and the data begins at +
        // 8.
        uint32_t at = 8;
        while (at + 8 <= f.size() && std::memcmp(f.data() + at, c.tag, 4) != 0) at += 8 + GameData_U32(f.data() + at + 4);
        // Without this stop a missing tag would let the damage function write past the end of the
        // buffer.
        ASSERT_LT(at + 8, f.size()) << c.tag;
        c.damage(f, at + 8);
        // Keeps what the failing load prints out of the test log. The capture must be ended before
        // the next case begins its own.
        testing::internal::CaptureStdout();
        const bool ok = GameData_LoadBuffer(f.data(), f.size());
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok) << c.what;
        EXPECT_NE(std::string(GameData_FailText()).find(c.expected), std::string::npos) << c.what << ": " << GameData_FailText();
        // A load can fail after it has already made types, and these are freed apart from the game
        // data, so each case starts with empty tables.
        GameData_Reset();
        ParticleSystem_FreeAll();
        ParticleType_FreeAll();
    }
}

// The two chunks treat a repeat differently: the second emitter table takes the place of the
// first, leaving 1 record and not 3, while the systems add up to 2.
TEST_F(ParticleChunks, ASecondPairOfChunksReplacesTheEmittersAndAddsSystems) {
    ParticleSystemSpec sys;
    sys.emitters = {0};
    GameDataWriter w;
    ParticleChunks_Add(w, {Emitter("first_a", 0, 1), Emitter("first_b", 0, 1)}, {sys});
    ParticleChunks_Add(w, {Emitter("second", 0, 1)}, {sys});
    file_ = w.Build();
    // The first table is freed with its replacement: loading the file again holds no more than the first time.
    int64_t held = 0;
    // The first run is not measured, since memory taken once and kept would look like growth. The
    // second sets the figure and the third must match it exactly.
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(GameData_LoadBuffer(file_.data(), file_.size())) << GameData_FailText();
        ASSERT_EQ(g_ParticleAssets.emitterCount, 1);
        EXPECT_STREQ(ParticleEmitterAsset_Get(0)->name, "second");
        EXPECT_EQ(g_ParticleAssets.systemCount, 2);
        GameData_Reset();
        // Types and the old global scope must be gone before the heap is read, or they would count
        // as memory held by the load.
        ParticleType_FreeAll();
        GC_CollectAll();  // the global scope each load makes
        if (run == 1) held = MemoryManager::HeapBytesHeld();
        if (run == 2) EXPECT_EQ(MemoryManager::HeapBytesHeld(), held);
    }
}

} // namespace
