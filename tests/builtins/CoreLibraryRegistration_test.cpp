// The core library's built-ins are in the table once each, with the argument counts compiled code relies on.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "game/InitBVLFunctions.h"
#include "script/Function.h"

namespace {

// Collects the whole table before judging a name, so one comparison with 1 catches both faults: a
// missing name reads 0 and a name registered twice reads 2. Names outside the expected list are
// not checked.
TEST(CoreLibraryRegistration, EachNameOnceWithItsArgumentCount) {
    // Registration runs just when the table is empty, so the test works alone as well as after
    // another test in the same process that has filled the table.
    if (BuiltinFunctionCount == 0) InitBVLFunctions();
    std::map<std::string, int> seen;
    std::map<std::string, int32_t> counts;
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i) {
        ++seen[BuiltinFunctionTable[i].name];
        // For a repeated name the last entry's count wins here; the tally above is what reports
        // the repetition.
        counts[BuiltinFunctionTable[i].name] = BuiltinFunctionTable[i].argCount;
    }
    // A count of -1 stands beside functions that take a varying number of arguments, such as
    // string, min and choose.
    const std::pair<const char*, int32_t> expected[] = {
        {"string", -1},           {"@@string@@", -1},       {"string_format", 3},      {"string_ext", 2},
        {"string_trim", 1},       {"string_trim_start", 1}, {"string_split", -1},      {"string_foreach", -1},
        {"chr", 1},               {"ord", 1},               {"string_copy", 3},        {"string_pos_ext", 3},
        {"is_real", 1},           {"typeof", 1},            {"instanceof", 1},         {"is_instanceof", 2},
        {"method", 2},            {"method_call", -1},      {"weak_ref_create", 1},    {"weak_ref_any_alive", -1},
        {"angle_difference", 1},  {"choose", -1},           {"random_set_seed", 1},    {"randomise", 0},
        {"math_get_epsilon", 0},  {"handle_parse", 1},      {"dot_product_normalized", 4},
        {"point_distance_3d", 6}, {"min", -1},              {"real", 1},
        // Arrays (the two-dimensional forms one below what they read), JSON, variables, the collector, dates and
        // the machine-bound map save.
        {"array_get", 2},         {"array_get_2D", 2},      {"array_set_2D_post", 3},  {"@@array_set_owner@@", 1},
        {"array_create", -1},     {"array_copy", 5},        {"array_sort", 2},         {"array_find_index", -1},
        {"array_reduce", -1},     {"array_concat", -1},     {"json_parse", 1},         {"json_encode", -1},
        {"json_decode", 1},       {"variable_clone", -1},   {"struct_foreach", 2},     {"static_set", 2},
        {"alarm_set", 2},         {"gc_get_target_frame_time", 1},                     {"gc_collect", 0},
        {"date_create_datetime", 6},                        {"date_get_timezone", 0},  {"ds_map_secure_save", 2},
        {"ds_map_secure_load_buffer", 1},
    };
    // Indexing with [] inserts a zero for an unknown name, so a missing built-in fails the first
    // check instead of throwing, and the loop goes on to the other names.
    for (const auto& [name, count] : expected) {
        EXPECT_EQ(seen[name], 1) << name;
        EXPECT_EQ(counts[name], count) << name;
    }
}

}  // namespace
