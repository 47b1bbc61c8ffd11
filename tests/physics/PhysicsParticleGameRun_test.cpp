// The particle built-ins played through the player in a room without gravity: the system's settings read back,
// single particles removed by index, circle, box, polygon, flags and category at the next step, particle groups
// made from circles and polygons with their statistics, joined and deleted; and the reports of the particle
// built-ins in a room without a world, under the names the player gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/Base64.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"
#include "tests/physics/PhysicsGame.h"

namespace {

using gamesrc::InFrame;

constexpr const char* kLayout = "object obj_ctl\n  event 0 0 ctl_create\n  event 3 0 ctl_step\n"
                                "room rm 400 100 60\n  instance obj_ctl 0 0\n";

class PhysicsParticleRun : public GameRun {
  protected:
    // Writes and plays a game of the room without gravity whose controller's Create sets frame to 0 and runs the
    // create script, and whose Step k + 1 runs the script frames[k] and then the assembler code[k] (none where code
    // is shorter); the last ends the game. locals is the Step's locals declaration (" locals=1").
    EntryRunResult PlayFrames(const std::string& file, const std::string& create,
                              const std::vector<std::string>& frames, const std::string& locals = "",
                              const std::vector<std::string>& code = {}) {
        std::string step = ".code ctl_step" + locals + "\n" + kPhysicsGame_CountFrame;
        for (size_t k = 0; k < frames.size(); ++k)
            step += InFrame("f", int(k) + 1,
                            ScriptText::Body(frames[k]) + (k < code.size() ? code[k] : "") +
                                (k + 1 == frames.size() ? gamesrc::End() : ""));
        const std::string path = (dir / file).string();
        PhysicsGame_Write(path, ".code ctl_create\n" + ScriptText::Body("frame = 0\n" + create) + step, kLayout, 0);
        return Play(path);
    }
};

std::string Show(const std::string& label, const std::string& value) {
    return "show_debug_message(\"> " + label + " {0}\", " + value + ")\n";
}

// Prints "> <label> data <base64>": the positions of group g's particles, which physics_particle_group_get_data
// fills into a buffer (Positions reads them back).
std::string ShowData(const std::string& label, const std::string& g) {
    return "buf = buffer_create(8, 1, 1)\nphysics_particle_group_get_data(" + g + ", buf, 2)\n" +
           Show(label + " data", "buffer_base64_encode(buf, 0, buffer_get_size(buf))");
}

// The numbers of the printed lines "label value" by label, in order (the last space parts label and value); the
// lines that begin with skip are left out.
std::map<std::string, std::vector<double>> NumbersByLabel(const std::vector<std::string>& printed,
                                                          const std::string& skip = "") {
    std::map<std::string, std::vector<double>> values;
    for (const std::string& line : printed) {
        if (!skip.empty() && line.rfind(skip, 0) == 0) continue;
        const size_t space = line.rfind(' ');
        values[line.substr(0, space)].push_back(std::stod(line.substr(space + 1)));
    }
    return values;
}

// The value of each label of the printed lines "label value", its last where a label was printed more than once.
std::map<std::string, std::string> LastByLabel(const std::vector<std::string>& printed) {
    std::map<std::string, std::string> values;
    for (const std::string& line : printed) {
        const size_t space = line.rfind(' ');
        values[line.substr(0, space)] = line.substr(space + 1);
    }
    return values;
}

TEST_F(PhysicsParticleRun, ParticlesAndGroupsAreMadeQueriedAndRemoved) {
    const std::string count = Show("count", "physics_particle_count()");
    const std::vector<std::string> frames = {
        // 1: the settings, then three particles 10 pixels apart (apart by more than their diameter of 8); the
        // first (index 0 too) and the last are removed at the next step; an index past the end changes nothing.
        Show("radius", "physics_particle_get_radius()") + Show("density", "physics_particle_get_density()") +
            Show("damping", "physics_particle_get_damping()") +
            Show("gravity", "physics_particle_get_gravity_scale()") +
            Show("max", "physics_particle_get_max_count()") +
            "physics_particle_create(0, 10, 10, 0, 0, 255, 1, 1)\nphysics_particle_create(0, 20, 10, 0, 0, 255, 1, 2)\n"
            "physics_particle_create(0, 30, 10, 0, 0, 255, 1, 1)\n" + count +
            "physics_particle_delete(0)\nphysics_particle_delete(2)\nphysics_particle_delete(7)\n",
        // 2: two more; the one at (20, 10) in a circle.
        count + "physics_particle_create(0, 40, 10, 0, 0, 255, 1, 3)\n"
                "physics_particle_create(0, 60, 10, 0, 0, 255, 1, 3)\n" + count +
            "physics_particle_delete_region_circle(20, 10, 3)\n",
        // 3: the one at (40, 10) in a box.
        count + "physics_particle_delete_region_box(40, 10, 2, 2)\n",
        // 4: the one at (60, 10) in a polygon given as a list of x, y pairs.
        count + "l = ds_list_create()\nds_list_add(l, 55)\nds_list_add(l, 5)\nds_list_add(l, 65)\nds_list_add(l, 5)\n"
                "ds_list_add(l, 65)\nds_list_add(l, 15)\nds_list_add(l, 55)\nds_list_add(l, 15)\n"
                "physics_particle_delete_region_poly(l)\n",
        // 5: two of category 5 flagged for removal by their category (flag 2), one of category 6 kept.
        count + "physics_particle_create(0, 70, 10, 0, 0, 255, 1, 5)\n"
                "physics_particle_create(0, 80, 10, 0, 0, 255, 1, 5)\n"
                "physics_particle_create(0, 90, 10, 0, 0, 255, 1, 6)\nphysics_particle_set_category_flags(5, 2)\n",
        // 6: that one flagged by its index.
        count + "physics_particle_set_flags(0, 2)\n",
        // 7: none left. A group from a circle moving right at 60 px/s, one from a square turned by 30 degrees
        // and turning at 90 degrees a second.
        count +
            "physics_particle_group_begin(0, 0, 200, 50, 0, 60, 0, 0, 255, 1, 1, 0)\n"
            "physics_particle_group_circle(10)\na = physics_particle_group_end()\n"
            "physics_particle_group_begin(0, 0, 300, 50, 30, 0, 0, 90, 255, 1, 1, 0)\n"
            "physics_particle_group_polygon()\nphysics_particle_group_add_point(-10, -10)\n"
            "physics_particle_group_add_point(10, -10)\nphysics_particle_group_add_point(10, 10)\n"
            "physics_particle_group_add_point(-10, 10)\nb = physics_particle_group_end()\n" +
            Show("slots", "a") + Show("slot", "b") + Show("xy", "physics_particle_group_get_x(a)") +
            Show("xy", "physics_particle_group_get_y(a)") + Show("xy", "physics_particle_group_get_x(b)") +
            Show("xy", "physics_particle_group_get_y(b)") + Show("vel", "physics_particle_group_get_vel_x(a)") +
            Show("vel", "physics_particle_group_get_vel_y(a)") + Show("angle", "physics_particle_group_get_angle(a)") +
            Show("angle", "physics_particle_group_get_angle(b)") +
            Show("spin", "physics_particle_group_get_ang_vel(a)") +
            Show("spin", "physics_particle_group_get_ang_vel(b)") +
            Show("centre", "physics_particle_group_get_centre_x(a)") +
            Show("centre", "physics_particle_group_get_centre_y(b)") +
            Show("in a", "physics_particle_group_count(a)") + Show("in b", "physics_particle_group_count(b)") +
            Show("mass", "physics_particle_group_get_mass(a)") +
            Show("inertia", "physics_particle_group_get_inertia(a)") + Show("total", "physics_particle_count()") +
            "physics_particle_set_group_flags(a, 2)\n" + Show("flags", "physics_particle_get_group_flags(a)") +
            Show("flags", "physics_particle_get_group_flags(9)") + Show("none", "physics_particle_group_count(9)") +
            Show("none", "physics_particle_group_get_mass(9)"),
        // 8: a step later the circle's centre has moved a pixel; then b joins a.
        Show("moved", "physics_particle_group_get_centre_x(a)") + "physics_particle_group_join(a, b)\n" +
            Show("joined", "physics_particle_group_count(a)") + Show("emptied", "physics_particle_group_count(b)") +
            "physics_particle_group_delete(a)\n",
        // 9: the group's particles are gone.
        count,
    };
    const std::string settings = "physics_particle_set_radius(4)\nphysics_particle_set_density(2)\n"
                                 "physics_particle_set_damping(0.5)\nphysics_particle_set_gravity_scale(0.25)\n"
                                 "physics_particle_set_max_count(100)";
    const EntryRunResult r = PlayFrames("particles.win", settings, frames);
    ASSERT_EQ(r.status, 0) << r.output;
    std::map<std::string, std::vector<double>> values = NumbersByLabel(Marked(r.output));
    auto near = [&](const std::string& label, const std::vector<double>& expected, double tolerance) {
        ASSERT_EQ(values[label].size(), expected.size()) << label << "\n" << r.output;
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_NEAR(values[label][k], expected[k], tolerance) << label << " " << k << "\n" << r.output;
    };
    near("radius", {4}, 1e-4);
    near("density", {2}, 1e-6);
    near("damping", {0.5}, 1e-6);
    near("gravity", {0.25}, 1e-6);
    near("max", {100}, 0);
    near("count", {3, 1, 3, 2, 1, 0, 1, 0, 0}, 0);
    near("slots", {0}, 0);
    near("slot", {1}, 0);
    near("xy", {200, 50, 300, 50}, 1e-3);
    near("vel", {60, 0}, 1e-3);
    // The group's angle reads back turned the other way from the one its definition was given.
    near("angle", {0, -30}, 1e-3);
    near("spin", {0, 90}, 0.5);
    near("centre", {200, 50}, 0.5);
    ASSERT_EQ(values["in a"].size(), 1u) << r.output;
    ASSERT_EQ(values["in b"].size(), 1u) << r.output;
    const double inA = values["in a"][0], inB = values["in b"][0];
    EXPECT_GT(inA, 0) << r.output;
    EXPECT_GT(inB, 0) << r.output;
    near("total", {inA + inB}, 0);
    EXPECT_GT(values["mass"].at(0), 0) << r.output;
    EXPECT_GT(values["inertia"].at(0), 0) << r.output;
    near("flags", {2, 0}, 0);
    near("none", {0, 0}, 0);
    near("moved", {201}, 0.05);
    near("joined", {inA + inB}, 0);
    near("emptied", {0}, 0);
}

TEST_F(PhysicsParticleRun, TheMaximumCountRepeatedGroupsAndAnOddPolygonList) {
    const std::vector<std::string> frames = {
        // 1: at most two particles: the third is refused with -1. Two groups from one definition, the second
        // with a point added to its circle, which a circle does not take.
        "physics_particle_set_max_count(2)\n" + Show("made", "physics_particle_create(0, 10, 10, 0, 0, 255, 1, 0)") +
            Show("made", "physics_particle_create(0, 20, 10, 0, 0, 255, 1, 0)") +
            Show("made", "physics_particle_create(0, 30, 10, 0, 0, 255, 1, 0)") +
            Show("count", "physics_particle_count()") + "physics_particle_set_max_count(0)\n" +
            "physics_particle_group_begin(0, 0, 100, 50, 0, 0, 0, 0, 255, 1, 1, 0)\n"
            "physics_particle_group_circle(10)\na = physics_particle_group_end()\n"
            "physics_particle_group_add_point(40, 40)\nb = physics_particle_group_end()\n" +
            Show("slots", "a") + Show("slots", "b") + Show("a", "physics_particle_group_count(a)") +
            Show("b", "physics_particle_group_count(b)") +
            // A group joined to itself stays as it was.
            "physics_particle_group_join(a, a)\n" + Show("b", "physics_particle_group_count(a)") +
            // Seven entries: the last one is left over, the first six are a triangle round (20, 10).
            "l = ds_list_create()\nds_list_add(l, 15)\nds_list_add(l, 5)\nds_list_add(l, 25)\nds_list_add(l, 5)\n"
            "ds_list_add(l, 20)\nds_list_add(l, 15)\nds_list_add(l, 99)\nphysics_particle_delete_region_poly(l)\n"
            "e = ds_list_create()\nphysics_particle_delete_region_poly(e)\n",
        // 2: the particle at (20, 10) is gone. A list that does not exist is refused.
        Show("left", "physics_particle_count()") +
            "physics_particle_group_delete(a)\nphysics_particle_group_delete(b)\n",
        "",
    };
    const EntryRunResult r =
        PlayFrames("limits.win", "physics_particle_set_radius(4)", frames, " locals=1",
                   {"", gamesrc::TryPrintError("t", ScriptText::Body("physics_particle_delete_region_poly(99)"))});
    ASSERT_EQ(r.status, 0) << r.output;
    std::map<std::string, std::vector<double>> values = NumbersByLabel(Marked(r.output), "caught: ");
    EXPECT_EQ(values["made"], (std::vector<double>{0, 1, -1})) << r.output;
    EXPECT_EQ(values["count"], (std::vector<double>{2})) << r.output;
    EXPECT_EQ(values["slots"], (std::vector<double>{0, 1})) << r.output;
    ASSERT_EQ(values["a"].size(), 1u) << r.output;
    EXPECT_GT(values["a"][0], 0) << r.output;
    EXPECT_EQ(values["b"], (std::vector<double>{values["a"][0], values["a"][0]})) << r.output;
    EXPECT_EQ(values["left"], (std::vector<double>{1 + 2 * values["a"][0]})) << r.output;
    EXPECT_NE(r.output.find("> caught: Data structure with index does not exist."), std::string::npos) << r.output;
}

TEST_F(PhysicsParticleRun, ParticleBuiltinsInARoomWithoutAWorldAreReportedUnderTheirNames) {
    struct {
        const char* call;
        const char* name;
    } cases[] = {
        {"physics_particle_create(0, 10, 10, 0, 0, 255, 1, 0)", "physics_particle_create"},
        {"physics_particle_delete(1)", "physics_particle_delete"},
        {"physics_particle_delete_region_circle(0, 0, 5)", "physics_particle_delete_region_circle"},
        {"physics_particle_delete_region_box(0, 0, 5, 5)", "physics_particle_delete_region_box"},
        {"physics_particle_delete_region_poly(0)", "physics_particle_delete_region_poly"},
        {"physics_particle_set_flags(0, 2)", "physics_particle_set_flags"},
        {"physics_particle_set_category_flags(0, 2)", "physics_particle_set_category_flags"},
        {"physics_particle_set_group_flags(0, 2)", "physics_particle_set_group_flags"},
        {"physics_particle_get_group_flags(0)", "physics_particle_get_group_flags"},
        {"physics_particle_group_circle(4)", "physics_particle_group_circle"},
        {"physics_particle_group_polygon()", "physics_particle_group_polygon"},
        {"physics_particle_group_add_point(1, 1)", "physics_particle_group_add_point"},
        {"physics_particle_group_join(0, 1)", "physics_particle_group_join"},
        {"physics_particle_group_delete(0)", "physics_particle_group_delete"},
        {"physics_particle_group_count(0)", "physics_particle_group_count"},
        {"physics_particle_group_get_mass(0)", "physics_particle_group_get_mass"},
        {"physics_particle_group_get_inertia(0)", "physics_particle_group_get_inertia"},
        {"physics_particle_group_get_centre_x(0)", "physics_particle_group_get_centre_x"},
        {"physics_particle_group_get_vel_x(0)", "physics_particle_group_get_vel_x"},
        {"physics_particle_group_get_vel_y(0)", "physics_particle_group_get_vel_y"},
        {"physics_particle_group_get_ang_vel(0)", "physics_particle_group_get_ang_vel"},
        {"physics_particle_group_get_x(0)", "physics_particle_group_get_x"},
        {"physics_particle_group_get_y(0)", "physics_particle_group_get_y"},
        {"physics_particle_group_get_angle(0)", "physics_particle_group_get_angle"},
        {"physics_particle_get_max_count()", "physics_particle_max_count"},
        {"physics_particle_get_radius()", "physics_particle_radius"},
        {"physics_particle_get_density()", "physics_particle_density"},
        {"physics_particle_get_damping()", "physics_particle_damping"},
        {"physics_particle_get_gravity_scale()", "physics_particle_gravity_scale"},
        {"physics_particle_set_max_count(10)", "physics_particle_set_max_count"},
        {"physics_particle_set_density(1)", "physics_particle_set_density"},
        {"physics_particle_set_damping(1)", "physics_particle_set_damping"},
        {"physics_particle_set_gravity_scale(1)", "physics_particle_set_gravity_scale"},
    };
    std::string create;
    for (size_t k = 0; k < std::size(cases); ++k)
        create += gamesrc::TryPrintError("t" + std::to_string(k),
                                         ScriptText::Body(cases[k].call) + gamesrc::Say("not reached"));
    const std::string path = (dir / "noworld.win").string();
    PhysicsGame_Write(path, ".code ctl_create locals=1\n" + create + gamesrc::End() + ".code ctl_step\n", kLayout, 0,
                      false);
    const EntryRunResult r = Play(path);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> printed = Marked(r.output);
    ASSERT_EQ(printed.size(), std::size(cases)) << r.output;
    for (size_t k = 0; k < printed.size(); ++k)
        EXPECT_EQ(printed[k], std::string("caught: ") + cases[k].name +
                                  "() The current room does not have a physics world representation")
            << cases[k].call << "\n" << r.output;
}

// The first count particles' x, y in pixels, read back from the base64 text of a buffer that
// physics_particle_group_get_data filled with their positions (fields 2).
std::vector<std::pair<double, double>> Positions(const std::string& text, size_t count) {
    std::vector<uint8_t> bytes(Base64_DecodedLength(text.c_str()) + 1);
    base64_decode(text.c_str(), bytes.data(), int32_t(bytes.size()), false);
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < count && (i + 1) * 8 <= bytes.size(); ++i) {
        float x, y;
        std::memcpy(&x, &bytes[i * 8], 4);
        std::memcpy(&y, &bytes[i * 8 + 4], 4);
        out.push_back({x, y});
    }
    return out;
}

TEST_F(PhysicsParticleRun, GroupMassAndInertiaComeFromTheirParticlesInMetres) {
    // Three groups of particles of radius 4 and density 2: a square, a circle and a square turned by 30 degrees
    // and moving; each prints its particle count, mass, inertia, centre and its particles' positions.
    struct Group {
        const char* label;
        const char* make;
    };
    const Group groups[] = {
        {"square", "physics_particle_group_begin(0, 0, 100, 50, 0, 0, 0, 0, 255, 1, 1, 0)\n"
                   "physics_particle_group_box(20, 20)\n"},
        {"circle", "physics_particle_group_begin(0, 0, 200, 50, 0, 0, 0, 0, 255, 1, 1, 0)\n"
                   "physics_particle_group_circle(15)\n"},
        {"turned", "physics_particle_group_begin(0, 0, 300, 50, 30, 40, 0, 45, 255, 1, 1, 0)\n"
                   "physics_particle_group_box(12, 20)\n"},
    };
    std::string script = "physics_particle_set_radius(4)\nphysics_particle_set_density(2)\n";
    for (const Group& g : groups) {
        const std::string l = g.label;
        script += g.make + std::string("g = physics_particle_group_end()\n") +
                  Show(l + " count", "physics_particle_group_count(g)") +
                  Show(l + " mass", "physics_particle_group_get_mass(g)") +
                  Show(l + " inertia", "physics_particle_group_get_inertia(g)") +
                  Show(l + " cx", "physics_particle_group_get_centre_x(g)") +
                  Show(l + " cy", "physics_particle_group_get_centre_y(g)") + ShowData(l, "g");
    }
    const EntryRunResult r = PlayFrames("mass.win", "", {script});
    ASSERT_EQ(r.status, 0) << r.output;
    std::map<std::string, std::string> printed = LastByLabel(Marked(r.output));
    const double scale = 0.1, density = 2;
    for (const Group& g : groups) {
        const std::string l = g.label;
        ASSERT_EQ(printed.count(l + " data"), 1u) << l << "\n" << r.output;
        const size_t n = size_t(std::stod(printed[l + " count"]));
        const std::vector<std::pair<double, double>> ps = Positions(printed[l + " data"], n);
        ASSERT_EQ(ps.size(), n) << l << "\n" << r.output;
        ASSERT_GT(n, 4u) << l << "\n" << r.output;
        // The group is filled on a grid: its spacing is the nearest distance between two of its particles.
        double spacing = INFINITY, cx = 0, cy = 0;
        for (size_t i = 0; i < n; ++i) {
            cx += ps[i].first / double(n);
            cy += ps[i].second / double(n);
            for (size_t j = i + 1; j < n; ++j)
                spacing = std::min(spacing, std::hypot(ps[i].first - ps[j].first, ps[i].second - ps[j].second));
        }
        // Each particle stands for one grid cell of the density: a mass of density x spacing^2 in kilograms,
        // and the inertia the sum of those masses times their squared distances from the centre, in metres.
        const double m = density * std::pow(spacing * scale, 2);
        double inertia = 0;
        for (const auto& p : ps)
            inertia += m * (std::pow((p.first - cx) * scale, 2) + std::pow((p.second - cy) * scale, 2));
        EXPECT_NEAR(std::stod(printed[l + " mass"]), m * double(n), 1e-3 * m * double(n)) << l << "\n" << r.output;
        EXPECT_NEAR(std::stod(printed[l + " inertia"]), inertia, 1e-3 * inertia) << l << "\n" << r.output;
        EXPECT_NEAR(std::stod(printed[l + " cx"]), cx, 1e-3) << l << "\n" << r.output;
        EXPECT_NEAR(std::stod(printed[l + " cy"]), cy, 1e-3) << l << "\n" << r.output;
    }
}

TEST_F(PhysicsParticleRun, AGroupBoxOfZeroHalfSizeTakesOnePixel) {
    // Particles of radius 0.5 (0.1 m apart once filled at three quarters of a diameter, 0.075 m); each box is a
    // group of its own whose particle count and extent are printed, beside the box a half size of 1 gives.
    struct Case {
        const char* box;
        const char* same;  // the box with every 0 given as 1
    };
    const Case cases[] = {
        {"0, 0", "1, 1"},
        {"0, 3", "1, 3"},
        {"3, 0", "3, 1"},
    };
    std::string script = "physics_particle_set_radius(0.5)\n";
    auto group = [](const std::string& label, const std::string& box) {
        return "physics_particle_group_begin(0, 0, 200, 50, 0, 0, 0, 0, 255, 1, 1, 0)\n"
               "physics_particle_group_box(" + box + ")\ng = physics_particle_group_end()\n" +
               Show(label + " count", "physics_particle_group_count(g)") + ShowData(label, "g") +
               "physics_particle_group_delete(g)\n";
    };
    for (size_t k = 0; k < std::size(cases); ++k)
        script += group("case" + std::to_string(k), cases[k].box) + group("same" + std::to_string(k), cases[k].same);
    const EntryRunResult r = PlayFrames("box.win", "", {script});
    ASSERT_EQ(r.status, 0) << r.output;
    std::map<std::string, std::string> printed = LastByLabel(Marked(r.output));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const std::string c = "case" + std::to_string(k), s = "same" + std::to_string(k);
        ASSERT_EQ(printed.count(c + " data") + printed.count(s + " data"), 2u) << cases[k].box << "\n" << r.output;
        const size_t n = size_t(std::stod(printed[c + " count"]));
        EXPECT_EQ(printed[c + " count"], printed[s + " count"]) << cases[k].box << "\n" << r.output;
        EXPECT_GE(n, 3u) << "a box a pixel across on its zero side holds more than a line\n" << r.output;
        const auto a = Positions(printed[c + " data"], n), b = Positions(printed[s + " data"], n);
        EXPECT_EQ(a, b) << cases[k].box << "\n" << r.output;
        // Every particle lies within the box's half sizes of the group's position (200, 50).
        double w = 0, h = 0;
        std::sscanf(cases[k].same, "%lf, %lf", &w, &h);
        for (const auto& p : a) {
            EXPECT_LE(std::fabs(p.first - 200), w + 1e-3) << cases[k].box;
            EXPECT_LE(std::fabs(p.second - 50), h + 1e-3) << cases[k].box;
        }
    }
}

TEST_F(PhysicsParticleRun, AGroupPolygonTakesThirtyTwoPointsAndNoMore) {
    // Polygons of points on a circle of radius 10 about the group's origin, with or without a spike out to
    // (30, 0) as their last point; the spike widens the group's hull when the polygon takes it.
    auto circle = [](int n) { return PhysicsGame_CirclePoints("physics_particle_group_add_point(", n, 10, 0.5); };
    const std::string spike = "physics_particle_group_add_point(30, 0)\n";
    struct Case {
        const char* label;
        std::string points;
    };
    const Case cases[] = {
        {"31", circle(31)},
        {"31 and the spike as the 32nd", circle(31) + spike},
        {"32", circle(32)},
        {"32 and the spike as the 33rd", circle(32) + spike},
    };
    std::string script = "physics_particle_set_radius(1)\n";
    for (size_t k = 0; k < std::size(cases); ++k)
        script += "physics_particle_group_begin(0, 0, " + std::to_string(50 + 80 * k) +
                  ", 50, 0, 0, 0, 0, 255, 1, 1, 0)\nphysics_particle_group_polygon()\n" + cases[k].points +
                  "g = physics_particle_group_end()\n" + Show("count", "physics_particle_group_count(g)");
    const EntryRunResult r = PlayFrames("points.win", "", {script});
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<double> counts;
    for (const std::string& line : Marked(r.output))
        if (line.rfind("count ", 0) == 0) counts.push_back(std::stod(line.substr(6)));
    ASSERT_EQ(counts.size(), std::size(cases)) << r.output;
    EXPECT_GT(counts[0], 20) << r.output;
    EXPECT_GT(counts[1], counts[0] + 5) << "the 32nd point is taken\n" << r.output;
    EXPECT_EQ(counts[3], counts[2]) << "the 33rd point is not\n" << r.output;
}

TEST_F(PhysicsParticleRun, AGroupAfterAnotherKeepsItsParticlesWhenTheFirstLosesSome) {
    // Group a, a square of half size 20 at (100, 50), is made before group b, a circle of radius 15 at
    // (200, 50); a circle of radius 8 at a's centre removes some of a's particles at the next step. Then each
    // group's count and mass follow its own particles, and b's range still holds b's particles.
    auto report = [](const std::string& when) {
        std::string out;
        for (const char* g : {"a", "b"}) {
            const std::string l = when + " " + g;
            out += Show(l + " count", std::string("physics_particle_group_count(") + g + ")") +
                   Show(l + " mass", std::string("physics_particle_group_get_mass(") + g + ")") +
                   Show(l + " cx", std::string("physics_particle_group_get_centre_x(") + g + ")") + ShowData(l, g);
        }
        return out + Show(when + " total", "physics_particle_count()");
    };
    const std::vector<std::string> frames = {
        "physics_particle_set_radius(4)\n"
        "physics_particle_group_begin(0, 0, 100, 50, 0, 0, 0, 0, 255, 1, 1, 0)\nphysics_particle_group_box(20, 20)\n"
        "a = physics_particle_group_end()\n"
        "physics_particle_group_begin(0, 0, 200, 50, 0, 0, 0, 0, 255, 1, 1, 0)\nphysics_particle_group_circle(15)\n"
        "b = physics_particle_group_end()\n" + report("before") + "physics_particle_delete_region_circle(100, 50, 8)\n",
        report("after"),
    };
    const EntryRunResult r = PlayFrames("removed.win", "", frames);
    ASSERT_EQ(r.status, 0) << r.output;
    std::map<std::string, std::string> printed = LastByLabel(Marked(r.output));
    ASSERT_EQ(printed.count("after b data"), 1u) << r.output;
    auto number = [&](const std::string& key) { return std::stod(printed[key]); };
    EXPECT_LT(number("after a count"), number("before a count")) << "the circle took some of a\n" << r.output;
    EXPECT_GT(number("after a count"), 0) << r.output;
    EXPECT_EQ(number("after b count"), number("before b count")) << r.output;
    EXPECT_EQ(number("after total"), number("after a count") + number("after b count")) << r.output;
    // A particle's mass is the same before and after, in either group.
    const double m = number("before a mass") / number("before a count");
    for (const char* key : {"before b", "after a", "after b"})
        EXPECT_NEAR(number(std::string(key) + " mass"), m * number(std::string(key) + " count"), 1e-4 * m)
            << key << "\n" << r.output;
    EXPECT_NEAR(number("after b cx"), number("before b cx"), 0.01) << r.output;
    // None of a's particles left lies in the circle; b's range holds b's particles, each where it was a step
    // before give or take what one step of their own pressure moves them.
    for (const auto& p : Positions(printed["after a data"], size_t(number("after a count"))))
        EXPECT_GE(std::hypot(p.first - 100, p.second - 50), 8 - 0.5);
    const size_t nb = size_t(number("after b count"));
    const auto before = Positions(printed["before b data"], nb), after = Positions(printed["after b data"], nb);
    ASSERT_EQ(after.size(), nb) << r.output;
    ASSERT_EQ(before.size(), nb) << r.output;
    for (size_t i = 0; i < nb; ++i)
        EXPECT_LE(std::hypot(after[i].first - before[i].first, after[i].second - before[i].second), 0.5)
            << "particle " << i << " of b\n" << r.output;
}

}  // namespace
