// The core library's built-ins are in the table once each, with the argument counts compiled code relies on.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "game/InitBVLFunctions.h"
#include "script/Function.h"

namespace {

TEST(CoreLibraryRegistration, EachNameOnceWithItsArgumentCount) {
    if (BuiltinFunctionCount == 0) InitBVLFunctions();
    std::map<std::string, int> seen;
    std::map<std::string, int32_t> counts;
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i) {
        ++seen[BuiltinFunctionTable[i].name];
        counts[BuiltinFunctionTable[i].name] = BuiltinFunctionTable[i].argCount;
    }
    const std::pair<const char*, int32_t> expected[] = {
        {"string", -1},           {"@@string@@", -1},       {"string_format", 3},      {"string_ext", 2},
        {"string_trim", 1},       {"string_trim_start", 1}, {"string_split", -1},      {"string_foreach", -1},
        {"chr", 1},               {"ord", 1},               {"string_copy", 3},        {"string_pos_ext", 3},
        {"is_real", 1},           {"typeof", 1},            {"instanceof", 1},         {"is_instanceof", 2},
        {"method", 2},            {"method_call", -1},      {"weak_ref_create", 1},    {"weak_ref_any_alive", -1},
        {"angle_difference", 1},  {"choose", -1},           {"random_set_seed", 1},    {"randomise", 0},
        {"math_get_epsilon", 0},  {"handle_parse", 1},      {"dot_product_normalized", 4},
        {"point_distance_3d", 6}, {"min", -1},              {"real", 1},
    };
    for (const auto& [name, count] : expected) {
        EXPECT_EQ(seen[name], 1) << name;
        EXPECT_EQ(counts[name], count) << name;
    }
}

}  // namespace
