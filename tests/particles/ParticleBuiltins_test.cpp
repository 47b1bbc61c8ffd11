// The part_* built-ins called through the function table: handle checks and their messages, the existence tests'
// kinds, the setters that write a type's fields, the emitter built-ins on dying slots, and the information structs.
#include "tests/particles/ParticleFixture.h"

#include "rooms/CRoom.h"
#include "rooms/layers/LayerPools.h"

namespace {

// Each sampled name must resolve through Function_Find, both the color and the colour spelling
// among them. The ids of the first and the last name then serve to measure the whole block.
TEST_F(ParticleTest, RegistersEveryNameOnce) {
    const char* names[] = {"part_type_create", "part_type_color_mix", "part_type_colour3", "part_type_blend",
                           "particle_get_info", "part_system_create", "part_system_colour", "part_system_color",
                           "part_system_get_info", "part_particles_create_colour", "part_emitter_relative",
                           "effect_create_depth", "effect_clear"};
    for (const char* n : names) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(n, &id)) << n;
    }
    int32_t first = -1, last = -1;
    ASSERT_TRUE(Function_Find("part_type_create", &first));
    ASSERT_TRUE(Function_Find("effect_clear", &last));
    // Ids follow the order of registration, so the distance between the two ends counts the block.
    // A built-in added or dropped anywhere between part_type_create and effect_clear changes 78,
    // and one added before part_system_create also shifts the 36 below.
    EXPECT_EQ(last - first + 1, 78);
    int32_t create = -1;
    ASSERT_TRUE(Function_Find("part_system_create", &create));
    EXPECT_EQ(create - first, 36) << "after the 34 type built-ins and the two asset ones";
    // Tests in this file call it with no argument and with one, which no fixed count would fit.
    EXPECT_EQ(BuiltinFunctionTable[create].argCount, -1);
}

// All setters run first and the fields are read afterwards, so each check also shows that a later
// setter left the earlier fields alone.
TEST_F(ParticleTest, TypeSettersWriteTheirFields) {
    RValue t = Call("part_type_create", {});
    ASSERT_EQ(Describe(t), "ref particle_type 0");
    // Only the two ends are given. The middle stop becomes their mean, (1 + 0) / 2 = 0.5, which is
    // what alpha2 is checked for.
    Do("part_type_alpha2", {Dup(t), Num(1), Num(0)});
    Do("part_type_size", {Dup(t), Num(0.5), Num(2), Num(0.1), Num(0.2)});
    // Follows part_type_size on purpose: size_ymin must become 3 while size_xmin stays at the 0.5
    // written before.
    Do("part_type_size_y", {Dup(t), Num(3), Num(4), Num(0), Num(0)});
    // Has to come before part_type_color1. The single colour then overwrites colour[0] (1 becomes
    // 255) and sets the mode back to 0, and the 2 left in colour[1] shows that the other entries
    // were not cleared.
    Do("part_type_colour_rgb", {Dup(t), Num(1), Num(2), Num(3), Num(4), Num(5), Num(6)});
    Do("part_type_color1", {Dup(t), Num(255)});
    Do("part_type_step", {Dup(t), Num(1), Dup(t)});
    const CParticleType* type = ParticleType_Get(0);
    EXPECT_EQ(type->alpha1, 1.0f);
    EXPECT_EQ(type->alpha2, 0.5f);
    EXPECT_EQ(type->alpha3, 0.0f);
    EXPECT_EQ(type->size_xmin, 0.5f);
    EXPECT_EQ(type->size_xwiggle, 0.2f);
    EXPECT_EQ(type->size_ymin, 3.0f);
    EXPECT_EQ(type->color_mode, 0);
    EXPECT_EQ(type->colour[0], 255u);
    EXPECT_EQ(type->colour[1], 2u) << "values the colour built-in does not name keep theirs";
    EXPECT_EQ(type->step_type, 0) << "its own type is accepted here";
    // part_type_shape makes a sprite type a shape type again.
    ParticleType_Get(0)->sprite = 4;
    // The sprite was set to 4 by hand because a new type already has sprite -1; without that the
    // check below would pass even if the shape setter never touched the field.
    Do("part_type_shape", {Dup(t), Num(6)});
    EXPECT_EQ(type->sprite, -1);
    EXPECT_EQ(type->shape, 6);
    RValue_Free(&t);
}

// Handle messages carry the built-in's name, the argument's position, the table and the index
// asked for. For the instance tables they end with the size of the table, which is not the highest
// valid index.
TEST_F(ParticleTest, HandleErrorsNameTheBuiltinArgumentAndTable) {
    ParticleType_Create();
    ParticleType_Create();
    // Destroying type 1 empties its slot but does not shrink the table, so the message for index 1
    // still says "max is 2".
    Do("part_type_destroy", {Num(1)});
    EXPECT_EQ(Raised("part_type_life", {Num(1), Num(1), Num(2)}),
              "part_type_life argument 1 invalid reference to (particle_type) - requested 1 max is 2");
    EXPECT_EQ(Raised("part_system_clear", {Num(0)}),
              "part_system_clear argument 1 invalid reference to (particle_system_instance) - requested 0 max is 0");
    EXPECT_EQ(Raised("part_system_destroy", {Num(0)}), "") << "destroy ignores a missing system";
    // The argument is looked up among the particle assets, not the running systems, and this
    // message has no maximum.
    EXPECT_EQ(Raised("part_system_create", {Num(3)}),
              "part_system_create argument 1 invalid reference to (particle_system_resource) - requested 3");
    const int32_t s = NewSystem();
    // The system handle is valid here, so the complaint moves on to argument 2, and the maximum is
    // the emitter count of that one system.
    EXPECT_EQ(Raised("part_emitter_enable", {SystemRef(s), EmitterRef(2), Num(1)}),
              "part_emitter_enable argument 2 invalid reference to (particle_emitter) - requested 2 max is 0");
    EXPECT_EQ(Raised("part_emitter_destroy", {SystemRef(s), EmitterRef(2)}), "");
    ParticleSystem_AddEmitter(s);
    // Emitter 0 was added just before so that both handles resolve and the unit, 2, is the only
    // bad argument.
    EXPECT_EQ(Raised("part_emitter_delay", {SystemRef(s), EmitterRef(0), Num(1), Num(3), Num(2)}),
              "part_emitter_delay invalid argument 5 expecting a time source unit");
    EXPECT_EQ(Raised("part_type_exists", {SystemRef(0)}), "");
}

// Type 0 and system 0 both exist, so a reference of the wrong kind can't be turned down by its
// index alone: SystemRef(0) must give "0" for a type although slot 0 is filled. The type and
// system tests answer with the numbers 1 and 0, particle_exists with a bool.
TEST_F(ParticleTest, ExistenceTestsAnswerNumbersOrBoolsWithoutErrors) {
    ParticleType_Create();
    NewSystem();
    struct Case {
        const char* name;
        RValue arg;
        const char* expected;
    } cases[] = {
        {"part_type_exists", TypeRef(0), "1"},
        {"part_type_exists", Num(0), "1"},
        {"part_type_exists", SystemRef(0), "0"},
        {"part_type_exists", Undef(), "0"},
        {"part_type_exists", Num(5), "0"},
        {"part_system_exists", SystemRef(0), "1"},
        {"part_system_exists", TypeRef(0), "0"},
        {"part_system_exists", Undef(), "0"},
        {"particle_exists", Undef(), "false"},
        {"particle_exists", Num(0), "false"},
    };
    for (Case& c : cases) EXPECT_EQ(Text(c.name, {c.arg}), c.expected) << c.name;
}

// The steps build on each other. Emitter 0 ends up disabled with 3 particles, emitter 1 disabled
// and empty, and emitter 2 dying with 3 particles; the later counts depend on that.
TEST_F(ParticleTest, EmitterBuiltinsOnNewDyingAndDisabledEmitters) {
    const int32_t t = ParticleType_Create();
    const int32_t s = NewSystem();
    // The system has no emitter yet, so the call adds emitter 0 and puts the 3 particles there.
    Do("part_particles_create", {SystemRef(s), Num(0), Num(0), TypeRef(t), Num(3)});
    EXPECT_EQ(Text("part_emitter_exists", {SystemRef(s), Num(0)}), "1") << "the emitter it made";
    EXPECT_EQ(Text("part_emitter_create", {SystemRef(s)}), "ref particle_emitter 1");
    Do("part_emitter_enable", {SystemRef(s), EmitterRef(0), Num(0)});
    Do("part_emitter_enable", {SystemRef(s), EmitterRef(1), Num(0)});
    // Disabled emitters are passed over. With 0 and 1 both off, a new emitter 2 takes the one
    // particle.
    Do("part_particles_create", {SystemRef(s), Num(0), Num(0), TypeRef(t), Num(1)});
    EXPECT_EQ(ParticleSystem_Get(s)->emitterCount, 3) << "every emitter disabled: a further one";
    Do("part_emitter_burst", {SystemRef(s), EmitterRef(0), TypeRef(t), Num(5)});
    EXPECT_EQ(Emitter(s, 0)->particleCount, 3) << "a disabled emitter emits nothing";
    // Emitter 2 already holds one particle, so 1 + 2 = 3; rounding 2.9 up would give 4.
    Do("part_emitter_burst", {SystemRef(s), EmitterRef(2), TypeRef(t), Num(2.9)});
    EXPECT_EQ(Emitter(s, 2)->particleCount, 3) << "2.9 is cut to 2";
    // The emitter still has particles, so it keeps its slot and only counts as dying. The second
    // call must find it in that state and change nothing.
    Do("part_emitter_destroy", {SystemRef(s), EmitterRef(2)});
    Do("part_emitter_destroy", {SystemRef(s), EmitterRef(2)});
    EXPECT_EQ(Text("part_emitter_exists", {SystemRef(s), EmitterRef(2)}), "0");
    Do("part_emitter_enable", {SystemRef(s), EmitterRef(2), Num(0)});
    EXPECT_EQ(Emitter(s, 2)->enabled, 1) << "a dying emitter is left as it is";
    // 3 in emitter 0, none in emitter 1 and 3 in the dying emitter 2.
    EXPECT_EQ(Text("part_particles_count", {SystemRef(s)}), "6") << "dying emitters' particles count";
    // The cut goes towards zero, so -2.5 becomes -2 and not -3. The number is stored although the
    // emitter is disabled.
    Do("part_emitter_stream", {SystemRef(s), EmitterRef(1), TypeRef(t), Num(-2.5)});
    EXPECT_EQ(Emitter(s, 1)->number, -2.0f);
    Do("part_particles_clear", {SystemRef(s)});
    EXPECT_EQ(Text("part_particles_count", {SystemRef(s)}), "0");
}

// The system is described twice, first empty and then with one emitter, because the emitters entry
// changes from a number to an array; script code has to handle both.
TEST_F(ParticleTest, InfoStructsDescribeSystemsEmittersAndTypes) {
    const int32_t s = NewSystem();
    RValue info = Call("part_system_get_info", {SystemRef(s)});
    ASSERT_EQ(RValue_GetKind(&info), uint32_t(RVK_Struct));
    EXPECT_EQ(Describe(*info.obj->FindProperty("name")), "");
    EXPECT_EQ(Describe(*info.obj->FindProperty("emitters")), "0") << "no emitters: the number 0";
    Do("part_type_create", {});
    // The six numbers are minimum and maximum for red, green and blue in turn, so the third, 3, is
    // what color3 must show.
    Do("part_type_colour_rgb", {Num(0), Num(1), Num(2), Num(3), Num(4), Num(5), Num(6)});
    Do("part_particles_create", {SystemRef(s), Num(0), Num(0), Num(0), Num(1)});
    Do("part_system_position", {SystemRef(s), Num(7), Num(9)});
    // Given a reference to a running system, particle_get_info describes that instance; a plain
    // number is taken as an asset index, as the chunk tests do.
    RValue again = Call("particle_get_info", {SystemRef(s)});
    ScriptObject* o = again.obj;
    EXPECT_EQ(Describe(*o->FindProperty("xorigin")), "7");
    EXPECT_EQ(Describe(*o->FindProperty("oldtonew")), "true");
    RValue* emitters = o->FindProperty("emitters");
    ASSERT_EQ(RValue_GetKind(emitters), uint32_t(RVK_Array));
    RValue first = RValue_Undefined();
    ASSERT_TRUE(ScriptArray_Index(&first, emitters, nullptr, 0, false, false));
    EXPECT_EQ(Describe(*first.obj->FindProperty("ind")), "ref particle_emitter 0");
    EXPECT_EQ(Describe(*first.obj->FindProperty("mode")), "-1");
    ScriptObject* type = first.obj->FindProperty("parttype")->obj;
    EXPECT_EQ(Describe(*type->FindProperty("sprite")), "ref sprite -1");
    EXPECT_EQ(Describe(*type->FindProperty("color3")), "3") << "the green minimum";
    EXPECT_EQ(Describe(*type->FindProperty("additive")), "false");
    // The pointers o and type lead into the struct held by again, so that value is freed last,
    // after the final read through them.
    RValue_Free(&first);
    RValue_Free(&info);
    RValue_Free(&again);
}

TEST_F(ParticleTest, WithoutARoomAnEffectTakesNoLayerAndASystemWaitsForOne) {
    ASSERT_EQ(Room_Current(), nullptr);
    LayerPools_Init();
    // Taken after the pools are set up, as the baseline. Three effects follow, so a layer taken by
    // each would leave the count three lower.
    const int32_t freeLayers = LayerPool_FreeCount();
    for (int i = 0; i < 3; ++i) Do("effect_create_depth", {Num(5), Num(1), Num(20), Num(20), Num(0), Num(255)});
    EXPECT_EQ(LayerPool_FreeCount(), freeLayers) << "a layer made for no room is never freed";
    // Created and destroyed only to learn which slot comes free next; the effects above have made
    // systems of their own, so the index is not written out as a constant.
    const int32_t s = ParticleSystem_Create(-1, true, nullptr);
    ParticleSystem_Destroy(s);
    ASSERT_EQ(Text("part_system_create", {}), "ref particle_system_instance " + std::to_string(s));
    EXPECT_EQ(ParticleSystem_Get(s)->elementId, -1) << "placed by the next room start";
}

} // namespace
