// lives and health reaching zero perform No More Lives (Other 6) and No More Health (Other 9) for every
// instance of the room, once per crossing.
#include <utility>

#include "instances/CEvent.h"
#include "instances/Event.h"
#include "instances/Object.h"
#include "tests/geometry/GeometryFixture.h"
#include "tools/lib/ObjectChunkWriter.h"

namespace {

// A native function has no access to the fixture, so the log is static: pairs of event type and
// number in the order performed.
std::vector<std::pair<int32_t, int32_t>>& Seen() {
    static std::vector<std::pair<int32_t, int32_t>> seen;
    return seen;
}
// Reads the current event from the globals, which is why a single code block can serve both
// handlers.
void GTest_LogEvent(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    Seen().emplace_back(g_EventType, g_EventNumber);
    result = RValue_Real(0);
}

// The setters write the built-in variables from code, as a game would, so that the crossing check
// runs; each returns 0.
const char* kCode = R"(
.code on_event
    call.i gtest_log_event 0
    popz.v
.code set_lives
    push.v argument.argument0
    pop.v.v builtin.lives
    push.i.e 0
    conv.i.v
    ret.v
.code set_health
    push.v argument.argument0
    pop.v.v builtin.health
    push.i.e 0
    conv.i.v
    ret.v
)";

class GameStatusEventsTest : public GeometryTest {
  protected:
    void SetUp() override {
        GeometryTest::SetUp();
        int32_t id;
        // The function table outlives a test, so the name is added only the first time.
        if (!Function_Find("gtest_log_event", &id)) Function_Add("gtest_log_event", GTest_LogEvent, 0);
        // Has to precede the load below, which reads the object written to the file.
        Object_RegisterChunk();
        // Index the code first, then load it with an object whose Other 6 and Other 9 events log.
        ASSERT_TRUE(Load(kCode));
        const int handler = index_["on_event"];
        // The first load served only to learn the handler's index. The same text is assembled
        // again, so the index still holds.
        GameData_Reset();
        GameDataWriter w;
        std::string err;
        ASSERT_TRUE(Assembler_Assemble(kCode, w, &err, &index_)) << err;
        ObjectSpec o;
        o.name = "Watcher";
        o.events = {{EVENT_OTHER, 6, handler}, {EVENT_OTHER, 9, handler}};
        ObjectChunk_Add(w, {o});
        file_ = w.Build();
        ASSERT_TRUE(GameData_LoadBuffer(file_.data(), file_.size())) << GameData_FailText();
        codes_.clear();
        EnterRoom();
        watcher_ = Instance_CreateDepth(0, 0, 0, 0, nullptr, nullptr);
        ASSERT_NE(watcher_, nullptr);
        // Cleared last, so whatever creation logged does not count.
        Seen().clear();
    }
    // The watcher is not in instances_, so it is deleted here, before its object type is freed.
    // The base class then calls LeaveRoom again, which does nothing without a room.
    void TearDown() override {
        LeaveRoom();
        Instance_DeleteAll();
        Object_FreeAll();
        GeometryTest::TearDown();
        Seen().clear();
    }
    // With no error string passed, a raised error fails the test.
    void Set(const char* code, double value) { Run(code, watcher_, nullptr, {RValue_Real(value)}); }
    CInstance* watcher_ = nullptr;
};

TEST_F(GameStatusEventsTest, LivesCrossingZeroPerformsNoMoreLivesOnce) {
    Set("set_lives", 1);
    EXPECT_TRUE(Seen().empty());
    Set("set_lives", 0);
    const std::vector<std::pair<int32_t, int32_t>> once = {{EVENT_OTHER, 6}};
    EXPECT_EQ(Seen(), once);
    Set("set_lives", -1);
    EXPECT_EQ(Seen(), once) << "from 0 to -1 is no crossing";
}

TEST_F(GameStatusEventsTest, HealthCrossingZeroPerformsNoMoreHealth) {
    Set("set_health", 0.5);
    // 0.5 is still above zero and must not be rounded down to it.
    EXPECT_TRUE(Seen().empty());
    Set("set_health", 0);
    const std::vector<std::pair<int32_t, int32_t>> once = {{EVENT_OTHER, 9}};
    EXPECT_EQ(Seen(), once);
    Set("set_health", -3);
    EXPECT_EQ(Seen(), once);
}

}  // namespace
