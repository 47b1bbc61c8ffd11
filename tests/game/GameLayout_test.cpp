// A layout read before it is written: object types name sprites that the caller writes itself, the caller adds
// instances of its own, and the written file's last instance id is the highest of them all.
#include <gtest/gtest.h>

#include "tools/lib/GameDataWriter.h"
#include "tools/lib/GameLayout.h"

namespace {

const std::map<std::string, int> kCode = {{"ev", 0}};

TEST(GameLayout, ObjectTypesNameTheCallersSpritesAndItsInstancesCount) {
    GameDataWriter w;
    w.AddCode("ev", {0x9d000000u});
    GameLayout layout;
    layout.spriteIndex = {{"spr_a", 0}, {"spr_b", 1}};
    std::string error;
    ASSERT_TRUE(GameLayout_Read("object o sprite=spr_b\n  event 0 0 ev\nobject p\nroom r 64 64 30\n  instance o 1 2\n",
                                kCode, w, &layout, &error))
        << error;
    ASSERT_EQ(layout.objects.size(), 2u);
    EXPECT_EQ(layout.objects[0].spriteWord, 1u);
    EXPECT_EQ(layout.ObjectIndex("p"), 1);
    EXPECT_EQ(layout.ObjectIndex("q"), -1);
    ASSERT_EQ(layout.rooms.size(), 1u);
    ASSERT_EQ(layout.rooms[0].instances.size(), 1u);
    EXPECT_EQ(layout.rooms[0].instances[0].id, 100001);
    layout.rooms[0].instances.push_back({5, 6, 1, 100040});
    GameLayout_Write(w, layout);
    EXPECT_EQ(w.general.lastInstanceId, 100040u) << "the caller's instance is the last";
    EXPECT_FALSE(w.Build().empty());
}

TEST(GameLayout, ALayoutWhoseSpritesAreWrittenElsewhereHasNoSpriteLines) {
    GameDataWriter w;
    GameLayout layout;
    layout.spriteIndex = {{"spr_a", 0}};
    std::string error;
    EXPECT_FALSE(GameLayout_Read("window 64 64\nsprite spr_c 4 4 box FF0000\n", kCode, w, &layout, &error));
    EXPECT_EQ(error, "line 2: sprite line in a layout whose sprites are written elsewhere");
    GameLayout own;
    EXPECT_FALSE(GameLayout_Read("object o sprite=spr_a\n", kCode, w, &own, &error)) << "no sprite of that name";
    EXPECT_EQ(error, "line 1: no sprite spr_a before this one");
}

} // namespace
