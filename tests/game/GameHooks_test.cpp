// The start-up fills every hook through which the world reaches the layers above it: a null entry does nothing
// (no tree removal, no physics body, no sequence), so a record left half filled would fail silently.
#include <gtest/gtest.h>

#include "game/GameHooks.h"
#include "instances/CollisionHooks.h"
#include "instances/InstanceHooks.h"
#include "instances/WorldPhysicsHooks.h"
#include "rooms/RoomHooks.h"
#include "rooms/RoomSequenceHooks.h"
#include "rooms/builtins/LayerBuiltins.h"

namespace {

// Every member of a record of function pointers is set.
template <typename Record>
bool AllFilled(const Record& r) {
    const auto* p = reinterpret_cast<void (*const*)()>(&r);
    for (size_t i = 0; i < sizeof(Record) / sizeof(void (*)()); ++i)
        if (p[i] == nullptr) return false;
    return true;
}

TEST(GameHooks, FillEveryEntryOfTheWorldsRecords) {
    GameHooks_Install();
    EXPECT_TRUE(AllFilled(g_InstanceHooks));
    EXPECT_TRUE(AllFilled(g_CollisionTreeHooks));
    EXPECT_TRUE(AllFilled(g_WorldPhysicsHooks));
    EXPECT_TRUE(AllFilled(g_RoomHooks));
    EXPECT_TRUE(AllFilled(g_RoomSequenceHooks));
    EXPECT_TRUE(AllFilled(g_LayerBuiltinHooks));
}

}  // namespace
