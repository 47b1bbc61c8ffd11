// Buffer groups reach the instances of a running room: a save and a load are worked by the step's request pass
// and each instance's Save-Load event sees async_load with {"id", "status", "error"}.
#include "tests/frame/FrameFixture.h"

#include <unistd.h>

#include <filesystem>

#include "game/FileLayer.h"
#include "io/Buffer.h"
#include "io/BufferAsync.h"
#include "io/BufferFunctions.h"
#include "io/BufferHooks.h"
#include "io/BufferTable.h"
#include "io/FileHooks.h"
#include "script/RefHandle.h"

using namespace frametest;

namespace {

// One entry per handled event, copied out while the event runs so that the test can check it after
// the pass.
struct Seen {
    double id, status, error;
};
std::vector<Seen> g_seen;
std::string g_saveArea;

// Reads one number from the map that g_AsyncLoad names at this moment. A missing map or key gives
// -99, which matches neither the 0 nor the 1 the test expects, so an absent key cannot pass for a
// real value.
double MapValue(const char* key) {
    DSMap* m = DSMap_Get(g_AsyncLoad);
    DSMapPair* p = m ? m->Find(key) : nullptr;
    return p ? RValue_GetReal(&p->value) : -99;
}

class BufferEvents : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        char name[] = "/tmp/tavell-bufferevents-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        g_saveArea = root + "/";
        // Both hook tables are copied before the install and the override below, so that TearDown
        // can put them back for later tests.
        savedFiles = g_FileHooks;
        savedBuffers = g_BufferHooks;
        FileLayer_Install();
        // A lambda without captures cannot reach root, and the hook returns a reference, so the
        // path lives in a global.
        g_FileHooks.saveArea = []() -> const std::string& { return g_saveArea; };
        g_seen.clear();
    }
    void TearDown() override {
        // The base class ends the run first, while this test's hooks and directory still exist.
        FrameTest::TearDown();
        g_FileHooks = savedFiles;
        g_BufferHooks = savedBuffers;
        std::filesystem::remove_all(root);
    }
    // Runs a built-in without a self or other instance. The arguments are freed here, including
    // strings made by Text; the result is left to the caller.
    static RValue Call(BuiltinFunction* f, std::vector<RValue> args) {
        RValue r = RValue_Undefined();
        f(r, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        for (RValue& a : args) RValue_Free(&a);
        return r;
    }
    static RValue Text(const char* s) {
        RValue v = RValue_Undefined();
        RValue_SetString(&v, s);
        return v;
    }

    std::string root;
    FileHooks savedFiles{};
    BufferHooks savedBuffers{};
};

}  // namespace

TEST_F(BufferEvents, GroupSaveAndLoadEventsCarryTheirMapsToEveryInstance) {
    Build({{"receiver", {{EVENT_OTHER, 72, kHookCode}}}}, {{{0}, {0}}});
    // The values have to be read inside the event, since the maps no longer exist once the pass
    // has returned.
    g_hook = [](CInstance*) { g_seen.push_back({MapValue("id"), MapValue("status"), MapValue("error")}); };
    RValue made = Call(F_BufferCreate, {RValue_Real(0), RValue_Real(kBufferType_Grow), RValue_Real(1)});
    const RValue buffer = made;
    Call(F_BufferWrite, {buffer, RValue_Real(kBufferData_String), Text("kept")});
    // The group's name becomes a directory: "a.sav" in group "slot" lands in root/slot/a.sav. The
    // load further down runs outside a group and so spells out "slot/a.sav".
    Call(F_BufferAsyncGroupBegin, {Text("slot")});
    Call(F_BufferSaveAsync, {buffer, Text("a.sav"), RValue_Real(0), RValue_Real(-1)});
    RValue saveId = Call(F_BufferAsyncGroupEnd, {});
    Async_ProcessResults();  // worked and delivered by the same pass
    // One finished request gives two entries, one for each instance in the room.
    ASSERT_EQ(g_seen.size(), 2u);
    for (const Seen& s : g_seen) {
        EXPECT_EQ(s.id, saveId.real);
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.error, 0);
    }
    EXPECT_TRUE(std::filesystem::exists(root + "/slot/a.sav"));

    g_seen.clear();
    RValue target = Call(F_BufferCreate, {RValue_Real(0), RValue_Real(kBufferType_Grow), RValue_Real(1)});
    RValue loadId = Call(F_BufferLoadAsync, {target, Text("slot/a.sav"), RValue_Real(0), RValue_Real(-1)});
    Async_ProcessResults();
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].id, loadId.real);
    EXPECT_EQ(g_seen[0].status, 1);
    Buffer* loaded = Buffer_Get(RefHandle_Index(target.bits));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(loaded->data), "kept");
    // A count of zero shows that the finished load no longer holds the buffer, which is freed
    // below.
    EXPECT_EQ(loaded->useCount.load(), 0);
    EXPECT_EQ(DSMap_LiveCount(), 0);  // the maps went with their deliveries
    Buffer_FreeIndex(RefHandle_Index(buffer.bits));
    Buffer_FreeIndex(RefHandle_Index(target.bits));
}
