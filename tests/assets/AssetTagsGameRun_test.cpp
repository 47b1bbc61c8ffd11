// A game that tags its sprites and object types at run time, the way a game marks its enemies and pickups, finds
// them again by tag and kind and clears their tags, through the built player; the values it shows are read back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/game/ScriptRun.h"

namespace {

using AssetTagsGameRun = ScriptRun;

// Two sprites and, after the controller, two more object types.
const char* const kLayout = R"(
sprite spr_a 4 4 box ff0000
sprite spr_b 4 4 box 00ff00
object obj_ctl
  event 0 0 ctl_create
object obj_a
object obj_b
room rm 64 64 30
  instance obj_ctl 0 0
)";

TEST_F(AssetTagsGameRun, AssetsFoundByTagAndKindAndClearedOfTheirTags) {
    EntryRunResult r = RunInRoom(R"(
show(asset_clear_tags("obj_a"))
show(asset_add_tags("obj_a", "enemy"))
show(asset_add_tags("spr_a", @@NewBVLArray@@("enemy", "small")))
show(asset_add_tags("obj_b", "friend"))
show(tag_get_asset_ids("enemy", 0))
show(tag_get_asset_ids("enemy", 1))
show(array_length(tag_get_asset_ids("enemy", -1)))
show(array_length(tag_get_asset_ids(@@NewBVLArray@@("friend", "small"), -1)))
show(tag_get_asset_ids(@@NewBVLArray@@("friend", 3), 0))
show(array_length(tag_get_asset_ids("nobody", -1)))
show(array_length(tag_get_asset_ids(5, -1)))
show(asset_clear_tags("obj_a"))
show(asset_clear_tags("obj_a"))
show(array_length(tag_get_asset_ids("enemy", 0)))
show(array_length(asset_get_tags("obj_a")))
show(asset_has_tags("obj_a", @@NewBVLArray@@(1)))
show(asset_clear_tags(1, 1))
show(asset_clear_tags(0, 1))
show(asset_get_tags("spr_a"))
show(asset_clear_tags("nothing"))
)",
                                 kLayout);
    EXPECT_EQ(r.status, 0) << r.output;
    // An object, then a sprite by tag and kind; an emptied entry still counts as one for asset_has_tags.
    const std::vector<std::string> expected = {
        "0", "1", "1", "1", "[ ref object obj_a ]", "[ ref sprite spr_a ]", "2", "2", "[ ref object obj_b ]", "0",
        "0", "1", "1", "0", "0", "1", "0", "1", "[  ]", "0"};
    EXPECT_EQ(Shown(r), expected);
    EXPECT_NE(r.output.find("tag_get_asset_ids: parameter 1 should be string or array of strings"), std::string::npos)
        << r.output;
}

TEST_F(AssetTagsGameRun, WrongCountsKindsAndBareIndexesEndTheGame) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tag_get_asset_ids(\"enemy\")", "tag_get_asset_ids() - wrong number of arguments"},
        {"asset_clear_tags(0)", "asset_clear_tags() - asset type argument is required for numeric asset indexes"},
        {"asset_clear_tags(\"spr_a\", 0)",
         "asset_clear_tags() - asset 'spr_a' is a sprite, but optional asset type argument specified a object"},
    };
    for (const auto& [call, message] : cases) {
        EntryRunResult r = RunInRoom(call + "\nshow(\"not reached\")\n", kLayout);
        EXPECT_EQ(r.status, 1) << call << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << call << "\n" << r.output;
        EXPECT_EQ(r.output.find("not reached"), std::string::npos) << call << "\n" << r.output;
    }
}

} // namespace
