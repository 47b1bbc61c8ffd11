// Every registered built-in variable read, and every settable one written, through assembled code on an
// instance in a room and with no room: each access either works or raises its error, and none crashes.
#include "game/RoomFlow.h"
#include "tests/geometry/GeometryFixture.h"

namespace {

class SweepTest : public GeometryTest {
  protected:
    void Sweep() {
        std::string text;
        for (int32_t id = 0; id < g_BuiltinVariableCount; ++id) {
            const BuiltinVariable& v = g_BuiltinVariables[id];
            const std::string scope = id < g_BuiltinInstanceVariableCount ? "self." : "builtin.";
            text += ".code r" + std::to_string(id) + "\n    push.v " + scope + v.name + "\n    ret.v\n";
            if (v.settable)
                text += ".code w" + std::to_string(id) + "\n    push.d 1\n    conv.d.v\n    pop.v.v " + scope +
                        v.name + "\n    push.i.e 0\n    conv.i.v\n    ret.v\n";
        }
        ASSERT_TRUE(Load(text));
        CInstance* i = Make(10, 10, AddSprite(8, 8, 4, 4));
        for (int32_t id = 0; id < g_BuiltinVariableCount; ++id) {
            std::string err;
            RValue r = Run("r" + std::to_string(id), i, &err);
            RValue_Free(&r);
            if (g_BuiltinVariables[id].settable) {
                r = Run("w" + std::to_string(id), i, &err);
                RValue_Free(&r);
            }
            g_PendingRoom = -1;  // writing room asks for a room change
        }
        ++swept_;
    }
    int swept_ = 0;
};

TEST_F(SweepTest, EveryVariableWithAndWithoutARoom) {
    Sweep();
    EnterRoom();
    Sweep();
    EXPECT_EQ(swept_, 2);
    EXPECT_GE(g_BuiltinVariableCount, 91 + 105);
}

}  // namespace
