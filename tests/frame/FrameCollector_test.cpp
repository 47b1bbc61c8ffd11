// The frame's collector step runs every frame: what the game keeps (global variables, instance variables)
// survives it.
#include "tests/frame/FrameFixture.h"

#include "script/Variable.h"

using namespace frametest;

class FrameCollectorTest : public FrameTest {};

TEST_F(FrameCollectorTest, GlobalAndInstanceVariablesSurviveFrames) {
    ObjectDef o{"o",
                {{EVENT_CREATE, 0,
                  "    push.i 7\n    conv.i.v\n    pop.v.v global.kept\n"
                  "    push.i 8\n    conv.i.v\n    pop.v.v self.mine\n"}}};
    Build({o}, {{{0}}});
    const int32_t kept = Variable_FindId("kept"), mine = Variable_FindId("mine");
    ASSERT_GE(kept, 0);
    for (int i = 0; i < 20; ++i) Frame_Run();
    RValue* g = Variable_GlobalSlot(kept, false);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(RValue_GetReal(g), 7.0);
    RValue* m = First()->FindOwnById(mine);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(RValue_GetReal(m), 8.0);
}
