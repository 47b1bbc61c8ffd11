// Physics particles: the physics_particle_* built-ins over the world's particle kit (creation, removal, flags,
// groups, data in buffers, statistics, settings), their registration among the physics built-ins, the kit's
// solver against the world's fixtures (settling on a floor, pushing a body, not crossing a thin edge), and the
// behaviours of the barrier, reactive, repulsive and static-pressure flags against particles without them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ds/DS.h"
#include "ds/DSList.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "physics/particlekit/ParticleKit.h"
#include "tests/geometry/PhysicsWorldFixture.h"

namespace {

class PhysicsParticlesTest : public PhysicsWorldTest {
  protected:
    double P(const char* name, std::vector<double> values = {}) {
        std::string error;
        const double r = Call(name, nullptr, std::move(values), &error);
        EXPECT_EQ(error, "") << name;
        return r;
    }
    ParticleKit* Kit() { return world_->Particles(); }
    // A group of the given flags filling a box of half size (hw, hh) pixels at (x, y); its slot.
    int32_t BoxGroup(double x, double y, double hw, double hh, double flags = 0, double groupFlags = 0,
                     double xv = 0, double angle = 0, double spin = 0, double category = 0) {
        P("physics_particle_group_begin", {flags, groupFlags, x, y, angle, xv, 0, spin, 0xFF, 1, 1, category});
        P("physics_particle_group_box", {hw, hh});
        return int32_t(P("physics_particle_group_end"));
    }
    void Step(int frames = 1) {
        for (int k = 0; k < frames; ++k) world_->Update(60, false);
    }
};

TEST_F(PhysicsParticlesTest, RegisteredInTheirPlaceAmongTheHundredPhysicsBuiltins) {
    const char* order[] = {
        "physics_world_create", "physics_world_gravity", "physics_world_update_speed",
        "physics_world_update_iterations", "physics_world_draw_debug", "physics_pause_enable",
        "physics_fixture_create", "physics_fixture_set_kinematic", "physics_fixture_set_awake",
        "physics_fixture_set_density", "physics_fixture_set_restitution", "physics_fixture_set_friction",
        "physics_fixture_set_collision_group", "physics_fixture_set_sensor", "physics_fixture_set_linear_damping",
        "physics_fixture_set_angular_damping", "physics_fixture_set_circle_shape", "physics_fixture_set_box_shape",
        "physics_fixture_set_edge_shape", "physics_fixture_set_polygon_shape", "physics_fixture_set_chain_shape",
        "physics_fixture_add_point", "physics_fixture_bind", "physics_fixture_bind_ext", "physics_fixture_delete",
        "physics_apply_force", "physics_apply_impulse", "physics_apply_angular_impulse", "physics_apply_local_force",
        "physics_apply_local_impulse", "physics_apply_torque", "physics_mass_properties", "physics_draw_debug",
        "physics_test_overlap", "physics_remove_fixture", "physics_get_friction", "physics_get_density",
        "physics_get_restitution", "physics_set_friction", "physics_set_density", "physics_set_restitution",
        "physics_joint_distance_create", "physics_joint_rope_create", "physics_joint_revolute_create",
        "physics_joint_prismatic_create", "physics_joint_pulley_create", "physics_joint_wheel_create",
        "physics_joint_gear_create", "physics_joint_weld_create", "physics_joint_friction_create",
        "physics_joint_enable_motor", "physics_joint_get_value", "physics_joint_set_value", "physics_joint_delete",
        "physics_particle_create", "physics_particle_delete", "physics_particle_delete_region_circle",
        "physics_particle_delete_region_box", "physics_particle_delete_region_poly", "physics_particle_set_flags",
        "physics_particle_set_category_flags", "physics_particle_draw", "physics_particle_draw_ext",
        "physics_particle_count", "physics_particle_get_data", "physics_particle_get_data_particle",
        "physics_particle_group_begin", "physics_particle_group_circle", "physics_particle_group_box",
        "physics_particle_group_polygon", "physics_particle_group_add_point", "physics_particle_group_end",
        "physics_particle_group_join", "physics_particle_group_delete", "physics_particle_group_count",
        "physics_particle_group_get_data", "physics_particle_group_get_mass", "physics_particle_group_get_inertia",
        "physics_particle_group_get_centre_x", "physics_particle_group_get_centre_y",
        "physics_particle_group_get_vel_x", "physics_particle_group_get_vel_y", "physics_particle_group_get_ang_vel",
        "physics_particle_group_get_x", "physics_particle_group_get_y", "physics_particle_group_get_angle",
        "physics_particle_set_group_flags", "physics_particle_get_group_flags", "physics_particle_get_max_count",
        "physics_particle_get_radius", "physics_particle_get_density", "physics_particle_get_damping",
        "physics_particle_get_gravity_scale", "physics_particle_set_max_count", "physics_particle_set_radius",
        "physics_particle_set_density", "physics_particle_set_damping", "physics_particle_set_gravity_scale",
        "physics_raycast", "physics_debug"};
    ASSERT_EQ(std::size(order), 100u);
    int32_t first = -1;
    ASSERT_TRUE(Function_Find(order[0], &first));
    for (size_t k = 0; k < std::size(order); ++k) {
        int32_t id = -1;
        ASSERT_TRUE(Function_Find(order[k], &id)) << order[k];
        EXPECT_EQ(id, first + int32_t(k)) << order[k];
    }
    // Registered counts that differ from the arguments read.
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("physics_particle_get_data_particle", &id));
    EXPECT_EQ(BuiltinFunctionTable[id].argCount, 2);
    ASSERT_TRUE(Function_Find("physics_particle_group_circle", &id));
    EXPECT_EQ(BuiltinFunctionTable[id].argCount, 2);
}

TEST_F(PhysicsParticlesTest, WithoutAWorldEachBuiltinRaisesItsNameAndNumbersStayMinusOne) {
    room_->physicsWorldObject = nullptr;
    const struct {
        const char* builtin;
        const char* named;
        std::vector<double> args;
    } cases[] = {
        {"physics_particle_create", "physics_particle_create", {0, 1, 1, 0, 0, 0, 1, 0}},
        {"physics_particle_count", "physics_particle_count", {}},
        {"physics_particle_draw", "physics_particles_draw", {0, 0, 0, 0}},
        {"physics_particle_draw_ext", "physics_particles_draw", {0, 0, 0, 0, 1, 1, 0, 0, 1}},
        {"physics_particle_get_data", "physics_particle_data", {0, 2}},
        {"physics_particle_get_max_count", "physics_particle_max_count", {}},
        {"physics_particle_get_radius", "physics_particle_radius", {}},
        {"physics_particle_get_density", "physics_particle_density", {}},
        {"physics_particle_get_damping", "physics_particle_damping", {}},
        {"physics_particle_get_gravity_scale", "physics_particle_gravity_scale", {}},
        {"physics_particle_group_end", "physics_particle_group_end", {}},
        {"physics_particle_group_get_mass", "physics_particle_group_get_mass", {0}},
    };
    for (const auto& c : cases) {
        std::string error;
        const double r = Call(c.builtin, nullptr, c.args, &error);
        EXPECT_EQ(error, std::string(c.named) + "() The current room does not have a physics world representation");
        if (!std::isnan(r)) {
            EXPECT_EQ(r, -1) << c.builtin;
        }
    }
    room_->physicsWorldObject = world_;
}

TEST_F(PhysicsParticlesTest, CreatedParticlesWriteTheirFieldsInPixelsAndLeaveTheBufferPosition) {
    EXPECT_EQ(P("physics_particle_create", {0, 10, 20, 30, -40, 0x332211, 0.5, 7}), 0);
    EXPECT_EQ(P("physics_particle_create", {4, 11, 21, 0, 0, 0, 1, -3}), 1);
    EXPECT_EQ(P("physics_particle_create", {0, 12, 22, 0, 0, 0, 1, 0}), 2);
    EXPECT_EQ(P("physics_particle_count"), 3);

    const int32_t id = Buffer_Create(1, kBufferType_Grow, 1);
    Buffer* b = Buffer_Get(id);
    b->Seek(kBufferSeek_Start, 4);
    P("physics_particle_get_data", {double(id), 2});
    EXPECT_EQ(b->position, 4);
    EXPECT_EQ(b->usedSize, 4 + 24) << "six 32-bit floats";
    float xy[6];
    std::memcpy(xy, b->data + 4, sizeof xy);
    const float expected[6] = {10, 20, 11, 21, 12, 22};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(xy[k], expected[k], 1e-4) << k;

    // Every field of particle 0: flags, position, velocity, colour (alpha, red, green, blue), category.
    b->Seek(kBufferSeek_Start, 0);
    P("physics_particle_get_data_particle", {0, double(id), 31});
    uint32_t flags, colour;
    float pv[4];
    int32_t category;
    std::memcpy(&flags, b->data, 4);
    std::memcpy(pv, b->data + 4, 16);
    std::memcpy(&colour, b->data + 20, 4);
    std::memcpy(&category, b->data + 24, 4);
    EXPECT_EQ(flags, 0u);
    EXPECT_NEAR(pv[0], 10, 1e-4);
    EXPECT_NEAR(pv[2], 30, 1e-4);
    EXPECT_NEAR(pv[3], -40, 1e-4);
    EXPECT_EQ(colour, 127u << 24 | 0x11u << 16 | 0x22u << 8 | 0x33u);
    EXPECT_EQ(category, 7);
    // Out-of-range particles and a missing field mask write nothing.
    const int32_t used = b->usedSize;
    P("physics_particle_get_data_particle", {3, double(id), 31});
    P("physics_particle_get_data_particle", {-1, double(id), 31});
    std::string error;
    Call("physics_particle_get_data_particle", nullptr, {0, double(id)}, &error);
    EXPECT_EQ(b->usedSize, used);
    Call("physics_particle_get_data", nullptr, {double(id + 1), 2}, &error);
    EXPECT_EQ(error, "Illegal Buffer Index " + std::to_string(id + 1));
    Buffer_FreeIndex(id);

    // A broken position never reaches the solver.
    EXPECT_EQ(Call("physics_particle_create", nullptr, {0, NAN, 0, 0, 0, 0, 1, 0}, &error), -1);
    EXPECT_NE(error, "");
    EXPECT_EQ(P("physics_particle_count"), 3);
}

TEST_F(PhysicsParticlesTest, RemovalTakesEffectAtTheNextStep) {
    world_->SetGravity(0, 0);
    for (int k = 0; k < 6; ++k) P("physics_particle_create", {0, 10.0 + 40 * k, 10, 0, 0, 0, 1, 0});
    P("physics_particle_delete", {0});  // the first particle too
    P("physics_particle_delete", {5});
    P("physics_particle_delete", {6});
    P("physics_particle_delete", {-1});
    EXPECT_EQ(P("physics_particle_count"), 6) << "marked, not yet removed";
    Step();
    ASSERT_EQ(P("physics_particle_count"), 4);
    EXPECT_NEAR(Kit()->positions[0].x / 0.1f, 50, 1e-3);
    EXPECT_NEAR(Kit()->positions[3].x / 0.1f, 170, 1e-3);

    // Regions: a circle, a box and a polygon list, each around one particle (x = 50, 90, 130, 170).
    P("physics_particle_delete_region_circle", {50, 10, 5});
    P("physics_particle_delete_region_box", {90, 10, 5, 5});
    const int32_t list = DSList_CreateId();
    for (double v : {125.0, 5.0, 135.0, 5.0, 135.0, 15.0, 125.0, 15.0, 999.0}) {  // the odd last entry is unused
        RValue r = RValue_Real(v);
        DSList_Get(list)->Add(&r);
    }
    P("physics_particle_delete_region_poly", {double(list)});
    Step();
    ASSERT_EQ(P("physics_particle_count"), 1);
    EXPECT_NEAR(Kit()->positions[0].x / 0.1f, 170, 1e-3);
    std::string error;
    Call("physics_particle_delete_region_poly", nullptr, {double(list + 100)}, &error);
    EXPECT_EQ(error, "Data structure with index does not exist.");
    DSList_DestroyAll();
}

TEST_F(PhysicsParticlesTest, FlagsByIndexByCategoryAndOfGroups) {
    P("physics_particle_create", {0, 10, 10, 0, 0, 0, 1, 3});
    P("physics_particle_create", {0, 50, 10, 0, 0, 0, 1, 4});
    P("physics_particle_set_flags", {1, 32});
    P("physics_particle_set_flags", {2, 64});  // out of range: nothing
    EXPECT_EQ(Kit()->flags[1], 32u);
    P("physics_particle_set_category_flags", {3, 8});
    EXPECT_EQ(Kit()->flags[0], 8u);
    EXPECT_EQ(Kit()->flags[1], 32u);
    P("physics_particle_set_category_flags", {0, 256});
    EXPECT_EQ(Kit()->flags[0], 256u);
    EXPECT_EQ(Kit()->flags[1], 256u);

    const int32_t g = BoxGroup(100, 100, 4, 4, 0, 1);
    EXPECT_EQ(P("physics_particle_get_group_flags", {double(g)}), 1);
    P("physics_particle_set_group_flags", {double(g), 3});
    EXPECT_EQ(P("physics_particle_get_group_flags", {double(g)}), 3);
    EXPECT_EQ(P("physics_particle_get_group_flags", {double(g + 1)}), 0);
    EXPECT_EQ(P("physics_particle_group_count", {-1}), 0);
}

TEST_F(PhysicsParticlesTest, GroupShapesAndTheDefinitionTheyLeave) {
    P("physics_particle_set_radius", {0.1});
    // A box of half sizes 0 is one of half sizes 1 pixel.
    const int32_t g = BoxGroup(100, 100, 0, 0);
    const int32_t n = int32_t(P("physics_particle_group_count", {double(g)}));
    EXPECT_GT(n, 10);
    for (int32_t i = 0; i < Kit()->Count(); ++i) {
        EXPECT_LE(std::fabs(Kit()->positions[size_t(i)].x / 0.1f - 100), 1.0001f);
        EXPECT_LE(std::fabs(Kit()->positions[size_t(i)].y / 0.1f - 100), 1.0001f);
    }
    // The shape stays: a second end makes a second group of the same size.
    const int32_t g2 = int32_t(P("physics_particle_group_end"));
    EXPECT_NE(g2, g);
    EXPECT_EQ(P("physics_particle_group_count", {double(g2)}), n);

    // Points go only into a polygon, at most 32 of them.
    P("physics_particle_group_circle", {3});
    P("physics_particle_group_add_point", {1, 1});
    EXPECT_EQ(world_->groupDef.shape.kind, ParticleKitShape::kCircle);
    EXPECT_TRUE(world_->groupDef.shape.vertices.empty());
    P("physics_particle_group_polygon");
    for (int k = 0; k < 40; ++k) {
        const double a = k * 2 * 3.14159265 / 40;
        P("physics_particle_group_add_point", {100 + 5 * std::cos(a), 100 + 5 * std::sin(a)});
    }
    EXPECT_EQ(world_->groupDef.shape.vertices.size(), 32u);
    P("physics_particle_group_begin", {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 1, 1, 0});
    const int32_t g3 = int32_t(P("physics_particle_group_end"));
    EXPECT_GT(P("physics_particle_group_count", {double(g3)}), 0);
    // A polygon of two points spans nothing: an empty group, which goes at the next step with its slot.
    P("physics_particle_group_polygon");
    P("physics_particle_group_add_point", {0, 0});
    P("physics_particle_group_add_point", {10, 0});
    const int32_t g4 = int32_t(P("physics_particle_group_end"));
    EXPECT_EQ(P("physics_particle_group_count", {double(g4)}), 0);
    Step();
    EXPECT_EQ(world_->groupSlots[size_t(g4)], nullptr);
}

TEST_F(PhysicsParticlesTest, SlotsGrowAndJoinAndDeleteFreeThem) {
    world_->SetGravity(0, 0);
    P("physics_particle_set_radius", {1});
    const int32_t a = BoxGroup(50, 50, 4, 4), b = BoxGroup(150, 50, 4, 4), c = BoxGroup(250, 50, 4, 4);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(world_->groupSlots.size(), 3u) << "grown 0 -> 1 -> 3";
    const double na = P("physics_particle_group_count", {double(a)}), nb = P("physics_particle_group_count", {double(b)});
    const double nc = P("physics_particle_group_count", {double(c)});
    P("physics_particle_group_join", {double(c), double(a)});
    EXPECT_EQ(P("physics_particle_group_count", {double(a)}), 0);
    EXPECT_EQ(P("physics_particle_group_count", {double(c)}), na + nc);
    EXPECT_EQ(world_->groupSlots[size_t(a)], nullptr);
    // The joined group's particles are one index range, and its own come first.
    ParticleKitGroup* joined = world_->groupSlots[size_t(c)];
    for (int32_t i = joined->first; i < joined->first + int32_t(nc); ++i)
        EXPECT_GT(Kit()->positions[size_t(i)].x / 0.1f, 240);
    for (int32_t i = joined->first + int32_t(nc); i < joined->last; ++i)
        EXPECT_LT(Kit()->positions[size_t(i)].x / 0.1f, 60);
    EXPECT_EQ(BoxGroup(350, 50, 4, 4), a) << "the freed slot is used again";

    // A group's data: its own particles only (x, y, category each).
    const int32_t buf = Buffer_Create(1, kBufferType_Grow, 1);
    P("physics_particle_group_get_data", {double(b), double(buf), 2 | 16});
    EXPECT_EQ(Buffer_Get(buf)->usedSize, int32_t(nb) * 12);
    for (int32_t k = 0; k < int32_t(nb); ++k) {
        float x;
        std::memcpy(&x, Buffer_Get(buf)->data + 12 * k, 4);
        EXPECT_NEAR(x, 150, 5);
    }
    Buffer_FreeIndex(buf);

    P("physics_particle_group_delete", {double(b)});
    EXPECT_EQ(world_->groupSlots[size_t(b)], nullptr);
    EXPECT_EQ(P("physics_particle_count"), na + nb + nc + na);
    Step();
    EXPECT_EQ(P("physics_particle_count"), na + nc + na);
}

// A deleted group goes once its particles have gone, one whose flags let it be empty too: a game that makes and
// deletes such groups keeps none of them.
TEST_F(PhysicsParticlesTest, DeletedGroupsAreFreedWhenEmpty) {
    world_->SetGravity(0, 0);
    P("physics_particle_set_radius", {1});
    for (double groupFlags : {0.0, double(kParticleGroup_CanBeEmpty)}) {
        const int32_t slot = BoxGroup(50, 50, 4, 4, 0, groupFlags);
        ParticleKitGroup* g = world_->groupSlots[size_t(slot)];
        ASSERT_TRUE(Kit()->HasGroup(g));
        P("physics_particle_group_delete", {double(slot)});
        Step();
        EXPECT_FALSE(Kit()->HasGroup(g)) << groupFlags;
        EXPECT_EQ(P("physics_particle_count"), 0);
    }
}

// A group whose range starts at particle 0 loses every particle, the first one too.
TEST_F(PhysicsParticlesTest, DeletingTheFirstGroupRemovesParticleZeroToo) {
    world_->SetGravity(0, 0);
    P("physics_particle_set_radius", {1});
    const int32_t g = BoxGroup(50, 50, 4, 4);
    P("physics_particle_create", {0, 200, 200, 0, 0, 0, 1, 0});
    ASSERT_EQ(world_->groupSlots[size_t(g)]->first, 0);
    P("physics_particle_group_delete", {double(g)});
    Step();
    ASSERT_EQ(P("physics_particle_count"), 1);
    EXPECT_NEAR(Kit()->positions[0].x / 0.1f, 200, 1e-3);
}

TEST_F(PhysicsParticlesTest, GroupStatisticsAndTransformInPixelsAndDegrees) {
    world_->SetGravity(0, 0);
    P("physics_particle_set_radius", {1});
    const int32_t g = BoxGroup(100, 60, 6, 6, 0, 0, /*xv*/ 30, /*angle*/ 30);
    const double n = P("physics_particle_group_count", {double(g)});
    ASSERT_GT(n, 0);
    EXPECT_NEAR(P("physics_particle_group_get_mass", {double(g)}), n * Kit()->ParticleMass(), 1e-4);
    EXPECT_NEAR(P("physics_particle_group_get_centre_x", {double(g)}), 100, 1.0);
    EXPECT_NEAR(P("physics_particle_group_get_centre_y", {double(g)}), 60, 1.0);
    EXPECT_NEAR(P("physics_particle_group_get_vel_x", {double(g)}), 30, 1e-3);
    EXPECT_NEAR(P("physics_particle_group_get_vel_y", {double(g)}), 0, 1e-3);
    EXPECT_NEAR(P("physics_particle_group_get_x", {double(g)}), 100, 1e-3);
    EXPECT_NEAR(P("physics_particle_group_get_y", {double(g)}), 60, 1e-3);
    EXPECT_NEAR(P("physics_particle_group_get_angle", {double(g)}), -30, 1e-3) << "the library's angle, not negated";
    EXPECT_GT(P("physics_particle_group_get_inertia", {double(g)}), 0);
    EXPECT_NEAR(P("physics_particle_group_get_ang_vel", {double(g)}), 0, 1e-3);
    EXPECT_EQ(P("physics_particle_group_get_mass", {double(g + 5)}), 0);
}

TEST_F(PhysicsParticlesTest, SettingsReadBackAsGiven) {
    P("physics_particle_set_radius", {2.5});
    EXPECT_NEAR(P("physics_particle_get_radius"), 2.5, 1e-5);
    EXPECT_NEAR(Kit()->diameter, 0.5f, 1e-6);
    EXPECT_NEAR(Kit()->inverseDiameter, 2.0f, 1e-5);
    P("physics_particle_set_density", {4});
    EXPECT_EQ(P("physics_particle_get_density"), 4);
    EXPECT_EQ(Kit()->inverseDensity, 0.25f);
    P("physics_particle_set_damping", {0.5});
    EXPECT_EQ(P("physics_particle_get_damping"), 0.5);
    P("physics_particle_set_gravity_scale", {-1});
    EXPECT_EQ(P("physics_particle_get_gravity_scale"), -1);
    P("physics_particle_set_max_count", {2});
    EXPECT_EQ(P("physics_particle_get_max_count"), 2);
    EXPECT_EQ(P("physics_particle_create", {0, 1, 1, 0, 0, 0, 1, 0}), 0);
    EXPECT_EQ(P("physics_particle_create", {0, 9, 1, 0, 0, 0, 1, 0}), 1);
    EXPECT_EQ(P("physics_particle_create", {0, 19, 1, 0, 0, 0, 1, 0}), -1) << "the maximum count";
    // A radius the solver cannot divide by is refused.
    std::string error;
    Call("physics_particle_set_radius", nullptr, {0}, &error);
    EXPECT_NE(error, "");
    EXPECT_NEAR(P("physics_particle_get_radius"), 2.5, 1e-5);
}

// Bad arguments change nothing, raise their message, or give an empty group; none hangs or breaks the solver.
TEST_F(PhysicsParticlesTest, BadArgumentsNeverBreakTheSolver) {
    P("physics_particle_set_radius", {2});
    P("physics_particle_create", {0, 50, 50, 0, 0, 0, 1, 0});
    std::string error;
    const struct {
        const char* name;
        std::vector<double> args;
        bool raises;
    } cases[] = {
        {"physics_particle_group_begin", {0, 0, NAN, 0, 0, 0, 0, 0, 0, 1, 1, 0}, true},
        {"physics_particle_set_radius", {-3}, true},
        {"physics_particle_set_density", {0}, true},
        {"physics_particle_set_gravity_scale", {INFINITY}, true},
        {"physics_particle_draw", {0, 0, 99, 0}, true},
        {"physics_particle_draw_ext", {0, 0, -1, 0, 1, 1, 0, 0, 1}, true},
        {"physics_particle_set_flags", {-5, 2}, false},
        {"physics_particle_delete", {1e12}, false},
        {"physics_particle_group_join", {-1, 99}, false},
        {"physics_particle_group_delete", {12345}, false},
        {"physics_particle_set_group_flags", {7, 1}, false},
        {"physics_particle_group_get_angle", {-2}, false},
        {"physics_particle_delete_region_circle", {NAN, NAN, NAN}, false},
        {"physics_particle_delete_region_box", {0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        Call(c.name, nullptr, c.args, &error);
        EXPECT_EQ(error.empty(), !c.raises) << c.name << ": " << error;
    }
    // Shapes too large, broken or empty make empty groups, which go at the next step.
    P("physics_particle_group_begin", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0});
    P("physics_particle_group_box", {1e7, 1e7});
    EXPECT_EQ(P("physics_particle_group_count", {P("physics_particle_group_end")}), 0);
    P("physics_particle_group_circle", {NAN});
    EXPECT_EQ(P("physics_particle_group_count", {P("physics_particle_group_end")}), 0);
    P("physics_particle_group_polygon");
    for (int k = 0; k < 5; ++k) P("physics_particle_group_add_point", {NAN, double(k)});
    EXPECT_EQ(P("physics_particle_group_count", {P("physics_particle_group_end")}), 0);
    // Many particles on one spot are pushed apart, not lost.
    for (int k = 0; k < 50; ++k) P("physics_particle_create", {0, 200, 50, 0, 0, 0, 1, 0});
    Step(10);
    EXPECT_EQ(P("physics_particle_count"), 51);
    for (int32_t i = 0; i < Kit()->Count(); ++i) {
        EXPECT_TRUE(std::isfinite(Kit()->positions[size_t(i)].x) && std::isfinite(Kit()->positions[size_t(i)].y));
    }
    float spread = 0;
    for (int32_t i = 2; i < Kit()->Count(); ++i) spread = std::max(spread, b2Distance(Kit()->positions[size_t(i)], Kit()->positions[1]));
    EXPECT_GT(spread / 0.1f, 4) << "pushed apart (px)";
    // Every behaviour at once (all flag bits but removal and wall), on one spot and in a spinning group, stays
    // finite and keeps its particles.
    const double every = double(0x3FFFFu & ~(2u | 4u));
    for (int k = 0; k < 30; ++k) P("physics_particle_create", {every, 400, 50, double(k), 0, 0, 1, 0});
    BoxGroup(400, 60, 6, 6, every, 0, 0, 0, 720);
    const double count = P("physics_particle_count");
    Step(60);
    EXPECT_EQ(P("physics_particle_count"), count);
    for (int32_t i = 0; i < Kit()->Count(); ++i)
        EXPECT_TRUE(std::isfinite(Kit()->positions[size_t(i)].x) && std::isfinite(Kit()->positions[size_t(i)].y));
}

// The solver: a block of water dropped into a tank (a static floor and two walls) lands on the floor and settles
// above it, all particles kept.
TEST_F(PhysicsParticlesTest, WaterFallsOntoAStaticFloorAndSettles) {
    CPhysicsFixture* f = Box(60, 5, 0);
    ASSERT_EQ(world_->CreateBody(f, Make(100, 100), 0, 0, false), 0);
    CPhysicsFixture* wall = Box(5, 40, 0);
    ASSERT_EQ(world_->CreateBody(wall, Make(45, 60), 0, 0, false), 0);
    ASSERT_EQ(world_->CreateBody(wall, Make(155, 60), 0, 0, false), 0);
    P("physics_particle_set_radius", {2});
    const int32_t g = BoxGroup(100, 40, 20, 10);
    const int32_t n = int32_t(P("physics_particle_group_count", {double(g)}));
    ASSERT_GT(n, 50);
    Step(240);
    EXPECT_EQ(P("physics_particle_count"), n) << "none lost";
    float top = 1e9f, bottom = -1e9f, speed = 0;
    for (int32_t i = 0; i < n; ++i) {
        const b2Vec2 p = Kit()->positions[size_t(i)];
        top = std::min(top, p.y / 0.1f);
        bottom = std::max(bottom, p.y / 0.1f);
        speed = std::max(speed, Kit()->velocities[size_t(i)].Length() / 0.1f);
        EXPECT_LT(std::fabs(p.x / 0.1f - 100), 200) << "bounded";
    }
    // The floor's top is at y = 95; particles rest with their centres a radius (2 px) above it or higher.
    EXPECT_LE(bottom, 95 - 2 + 0.5f);
    EXPECT_GT(bottom, 90);
    EXPECT_GT(top, 40) << "they fell";
    EXPECT_LT(speed, 30) << "and came to rest (px/s)";
    PhysicsFixture_Delete(f->id);
    PhysicsFixture_Delete(wall->id);
}

// Particles moving right meet a free dynamic box and give it their momentum; a fast particle does not cross a thin
// edge; wall particles never move.
TEST_F(PhysicsParticlesTest, ParticlesPushBodiesAndStopAtThinEdges) {
    world_->SetGravity(0, 0);
    P("physics_particle_set_radius", {1});
    CInstance* box = Make(100, 50);
    CPhysicsFixture* f = Box(5, 5, 1);
    ASSERT_EQ(world_->CreateBody(f, box, 0, 0, false), 0);
    b2Body* body = box->physicsBody->body;
    body->SetType(b2_dynamicBody);
    BoxGroup(70, 50, 5, 5, 0, 0, /*xv*/ 120);
    Step(60);
    EXPECT_GT(body->GetLinearVelocity().x, 0.05f) << "pushed to the right";

    CInstance* wall = Make(300, 50);
    CPhysicsFixture* e = PhysicsFixture_Create();
    PhysicsFixture_SetEdgeShape(e, 0, -0.2f, 0, 0.2f);
    ASSERT_EQ(world_->CreateBody(e, wall, 0, 0, false), 0);
    const int32_t fast = int32_t(P("physics_particle_create", {0, 290, 50, 6000, 0, 0, 1, 0}));
    const int32_t still = int32_t(P("physics_particle_create", {4, 400, 50, 50, 0, 0, 1, 0}));
    Step(30);
    EXPECT_LT(Kit()->positions[size_t(fast)].x / 0.1f, 300) << "stopped by the edge";
    EXPECT_NEAR(Kit()->positions[size_t(still)].x / 0.1f, 400, 1e-4) << "a wall particle";
    PhysicsFixture_Delete(f->id);
    PhysicsFixture_Delete(e->id);
}

// Dropped onto a wide floor, water spreads while an elastic block and a spring block hold together.
TEST_F(PhysicsParticlesTest, ElasticAndSpringBlocksHoldTogetherWhereWaterSpreads) {
    CPhysicsFixture* f = Box(400, 5, 0);
    ASSERT_EQ(world_->CreateBody(f, Make(400, 100), 0, 0, false), 0);
    P("physics_particle_set_radius", {2});
    const int32_t water = BoxGroup(100, 60, 12, 12);
    const int32_t elastic = BoxGroup(400, 60, 12, 12, 16);
    const int32_t spring = BoxGroup(700, 60, 12, 12, 8);
    Step(300);
    auto width = [&](int32_t slot) {
        const ParticleKitGroup* g = world_->groupSlots[size_t(slot)];
        float lo = 1e9f, hi = -1e9f;
        for (int32_t i = g->first; i < g->last; ++i) {
            lo = std::min(lo, Kit()->positions[size_t(i)].x / 0.1f);
            hi = std::max(hi, Kit()->positions[size_t(i)].x / 0.1f);
        }
        return hi - lo;
    };
    EXPECT_GT(width(water), 60) << "spread from 24";
    EXPECT_LT(width(elastic), 36);
    EXPECT_LT(width(spring), 48);
    PhysicsFixture_Delete(f->id);
}

TEST_F(PhysicsParticlesTest, RigidGroupsKeepTheirShapeAndColoursMix) {
    world_->SetGravity(0, 0);
    P("physics_particle_set_radius", {1});
    const int32_t g = BoxGroup(100, 100, 5, 5, 0, 2, 0, 0, /*spin, degrees per second*/ 90);
    ParticleKitGroup* group = world_->groupSlots[size_t(g)];
    const b2Vec2 a0 = Kit()->positions[size_t(group->first)], b0 = Kit()->positions[size_t(group->last - 1)];
    Step(60);
    const b2Vec2 a1 = Kit()->positions[size_t(group->first)], b1 = Kit()->positions[size_t(group->last - 1)];
    EXPECT_NEAR(b2Distance(a1, b1), b2Distance(a0, b0), 0.02f * b2Distance(a0, b0));
    EXPECT_NEAR(P("physics_particle_group_get_angle", {double(g)}), 90, 5) << "a quarter turn in a second";

    const int32_t red = int32_t(P("physics_particle_create", {256, 300, 300, 0, 0, 0x0000FF, 1, 0}));
    const int32_t blue = int32_t(P("physics_particle_create", {256, 301, 300, 0, 0, 0xFF0000, 1, 0}));
    Step(10);
    const ParticleKitColour cr = Kit()->colours[size_t(red)], cb = Kit()->colours[size_t(blue)];
    EXPECT_LT(std::abs(int(cr.r) - int(cb.r)), 40);
    EXPECT_LT(std::abs(int(cr.b) - int(cb.b)), 40);
    EXPECT_GT(cr.b, 60);
}

// A fast particle shot at a row of wall particles passes between them; with the barrier flag the ties between
// the row's particles stop it on its side. Barrier ties pull nothing together: a barrier block moving apart is
// not held the way a spring block is.
TEST_F(PhysicsParticlesTest, BarrierParticlesMakeALineNoParticleCrosses) {
    world_->SetGravity(0, 0);
    P("physics_particle_set_radius", {1});
    for (const double flags : {4.0, 4.0 + 1024}) {
        const bool barrier = flags > 4;
        BoxGroup(100, 50, 20, 0.5, flags);  // one row of particles at y 50
        const int32_t fast = int32_t(P("physics_particle_create", {0, 100.3, 40, 0, 6000, 0, 1, 0}));
        const int32_t slow = int32_t(P("physics_particle_create", {0, 90.7, 40, 0, 200, 0, 1, 0}));
        Step(60);
        for (const int32_t i : {fast, slow}) {
            const float y = Kit()->positions[size_t(i)].y / 0.1f;
            if (barrier) EXPECT_LT(y, 50) << "stopped above the barrier: particle " << i;
            else EXPECT_GT(y, 60) << "through the row of walls: particle " << i;
        }
        P("physics_particle_delete_region_box", {100, 50, 500, 500});
        Step(1);
    }
    // Barrier and spring blocks thrown apart by their spin: the spring ties hold, the barrier ties do not.
    auto spread = [&](double flags) {
        const int32_t g = BoxGroup(300, 50, 4, 4, flags, 0, 0, 0, /*spin*/ 2000);
        Step(60);
        const ParticleKitGroup* group = world_->groupSlots[size_t(g)];
        float far = 0;
        for (int32_t i = group->first; i < group->last; ++i)
            far = std::max(far, b2Distance(Kit()->positions[size_t(i)], b2Vec2(30, 5)) / 0.1f);
        P("physics_particle_group_delete", {double(g)});
        Step(1);
        return far;
    };
    EXPECT_GT(spread(1024), 2 * spread(8));
}

// Two spring particles that touch and move apart fly apart; reactive ones tie themselves on touching and stay
// together, also to a wall particle, but not to a water particle, which cannot be tied.
TEST_F(PhysicsParticlesTest, ReactiveParticlesTieThemselvesToWhatTheyTouch) {
    world_->SetGravity(0, 0);
    P("physics_particle_set_radius", {1});
    struct Case {
        const char* what;
        double a, b;  // the two particles' flags
        bool together;
    };
    const Case cases[] = {
        {"two spring particles", 8, 8, false},
        {"two reactive spring particles", 8 + 4096, 8 + 4096, true},
        {"a reactive spring particle and a plain spring one", 8 + 4096, 8, true},
        {"a reactive elastic particle and a wall", 16 + 4096, 4, true},
        {"a reactive spring particle and water", 8 + 4096, 0, false},
    };
    for (const Case& c : cases) {
        const int32_t a = int32_t(P("physics_particle_create", {c.a, 300, 50, -30, 0, 0, 1, 0}));
        const int32_t b = int32_t(P("physics_particle_create", {c.b, 301.5, 50, 30, 0, 0, 1, 0}));
        Step(60);
        const float d = b2Distance(Kit()->positions[size_t(a)], Kit()->positions[size_t(b)]) / 0.1f;
        if (c.together) EXPECT_LT(d, 3) << c.what;
        else EXPECT_GT(d, 20) << c.what;
        P("physics_particle_delete_region_box", {300, 50, 500, 500});
        Step(1);
    }
}

// Two groups laid side by side at their particles' rest spacing stay where they are; with the repulsive flag they
// push each other away. Particles of no group are all one group: two repulsive single particles do not.
TEST_F(PhysicsParticlesTest, RepulsiveParticlesPushOtherGroupsAway) {
    world_->SetGravity(0, 0);
    P("physics_particle_set_radius", {1});
    for (const double flags : {0.0, 8192.0}) {
        const int32_t left = BoxGroup(500, 50, 3, 3, flags);
        const int32_t right = BoxGroup(507.5, 50, 3, 3, flags);
        auto gap = [&] {
            return P("physics_particle_group_get_centre_x", {double(right)}) -
                   P("physics_particle_group_get_centre_x", {double(left)});
        };
        const double before = gap();
        Step(60);
        if (flags) EXPECT_GT(gap(), before + 4) << "pushed apart";
        else EXPECT_NEAR(gap(), before, 0.5) << "at rest";
        P("physics_particle_delete_region_box", {500, 50, 500, 500});
        Step(1);
    }
    const int32_t a = int32_t(P("physics_particle_create", {8192, 700, 50, 0, 0, 0, 1, 0}));
    const int32_t b = int32_t(P("physics_particle_create", {8192, 701.5, 50, 0, 0, 0, 1, 0}));
    Step(60);
    EXPECT_NEAR(b2Distance(Kit()->positions[size_t(a)], Kit()->positions[size_t(b)]) / 0.1f, 1.5, 0.05);
}

// Two equal columns poured into equal tanks: the static-pressure column carries its weight through its particles
// and stands taller than the water column, which its weight squeezes together: its particles lie higher on average.
TEST_F(PhysicsParticlesTest, StaticPressureParticlesHardlyCompressUnderTheirWeight) {
    CPhysicsFixture* f = Box(400, 5, 0);
    ASSERT_EQ(world_->CreateBody(f, Make(400, 100), 0, 0, false), 0);
    CPhysicsFixture* wall = Box(2, 60, 0);
    for (double x : {80.0, 120.0, 280.0, 320.0}) ASSERT_EQ(world_->CreateBody(wall, Make(x, 40), 0, 0, false), 0);
    P("physics_particle_set_radius", {1});
    const int32_t water = BoxGroup(100, 50, 17, 40, 0);
    const int32_t firm = BoxGroup(300, 50, 17, 40, 2048);
    auto meanY = [&](int32_t slot) {
        const ParticleKitGroup* g = world_->groupSlots[size_t(slot)];
        double sum = 0;
        for (int32_t i = g->first; i < g->last; ++i) sum += Kit()->positions[size_t(i)].y / 0.1f;
        return sum / g->Count();
    };
    Step(240);
    double waterY = 0, firmY = 0, speed = 0;
    for (int k = 0; k < 4; ++k) {
        Step(30);
        waterY += meanY(water) / 4;
        firmY += meanY(firm) / 4;
    }
    for (const b2Vec2& v : Kit()->velocities) speed = std::max(speed, double(v.Length()) / 0.1);
    // The floor's top is at y 95.
    EXPECT_LT(firmY, waterY - 4) << "water " << waterY << ", static pressure " << firmY;
    EXPECT_GT(firmY, 50) << "it settled";
    EXPECT_LT(speed, 120) << "and stays calm (px/s)";
    EXPECT_EQ(P("physics_particle_count"), 2 * P("physics_particle_group_count", {double(water)})) << "none lost";
    PhysicsFixture_Delete(f->id);
    PhysicsFixture_Delete(wall->id);
}

}  // namespace
