// Buffers saved and loaded at once and asynchronously, groups and their options, and the zip built-ins that run
// over asynchronous loads and saves: the request list of the game works them, and the Save-Load events they
// post are recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "core/JobManager.h"
#include "game/Async.h"
#include "io/ZipFile.h"
#include "tests/io/BufferFixture.h"
#include "tests/io/ZipTestTools.h"

namespace {

// Holds the keys and numbers of one posted event. Get returns the first matching key, or -99 when
// there is none, a number that none of the ids or statuses compared below can equal, so an absent
// key fails its check instead of reading as 0.
struct Event {
    std::vector<std::pair<std::string, double>> values;
    double Get(const std::string& key) const {
        for (const auto& [k, v] : values)
            if (k == key) return v;
        return -99;
    }
};
// Background jobs post their events from worker threads: the list is changed and counted under its lock.
std::vector<Event> g_events;
std::mutex g_eventsLock;
constexpr int32_t kRecordedMap = 1 << 30;  // no map of the pool has this id

// Stands in for the hook that creates an event map. The keys are copied into strings, so the event
// stays readable after the caller's arrays are gone, and it is built before the lock is taken. An
// event therefore counts from the moment its map is created, because IgnorePost does nothing with
// the id.
int32_t RecordMap(int32_t count, const char* const* keys, const double* values) {
    Event e;
    for (int32_t i = 0; i < count; ++i) e.values.push_back({keys[i], values[i]});
    std::lock_guard<std::mutex> hold(g_eventsLock);
    g_events.push_back(e);
    return kRecordedMap;
}
size_t EventCount() {
    std::lock_guard<std::mutex> hold(g_eventsLock);
    return g_events.size();
}
void IgnorePost(int32_t, int32_t) {}

class BufferFiles : public BufferTest {
  protected:
    // The event list outlives each test, so it has to be cleared here: an event left from an
    // earlier test would satisfy RunUntilEvents(1) at once.
    void SetUp() override {
        BufferTest::SetUp();
        g_events.clear();
        g_BufferHooks.createEventMap = RecordMap;
        g_BufferHooks.postEventMap = IgnorePost;
        // The job manager is made by the first test that finds none and is then shared, as
        // TearDown does not take it down.
        if (!g_JobManager) JobManager::Init();
    }
    // The request list is freed first, while the base fixture is still set up.
    void TearDown() override {
        Async_FreeAll();
        BufferTest::TearDown();
    }
    // Passes of the request list and of the main-thread jobs until n events were posted (a hang fails the test).
    bool RunUntilEvents(size_t n) {
        // The deadline uses the steady clock, so a change of the system time can neither shorten
        // nor stretch the wait. Note that n is the total since SetUp, not a number of further
        // events: a test that has seen one event waits for the next with 2.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (EventCount() < n) {
            if (std::chrono::steady_clock::now() > until) return false;
            {
                // The frame holds the buffer-table lock, so workers reach the table only between frames.
                std::lock_guard<std::recursive_mutex> frame(BufferTableLock());
                Async_ProcessResults();
                g_JobManager->RunMainThreadJobs(1000);
            }
            // The sleep stands outside the block above, so the table lock is free during it and
            // workers can get on with their part.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::lock_guard<std::recursive_mutex> frame(BufferTableLock());
        // An event is counted when its map is created, which can be before the request list is
        // done with the request. One more pass under the lock lets it finish before the test looks
        // at buffers and use counts.
        Async_ProcessResults();
        return true;
    }
    // Copying straight into data does not touch the buffer's bookkeeping, so usedSize is set by
    // hand. Saves and Text go by usedSize, and with 0 there both would see an empty buffer.
    int32_t WithBytes(const std::string& bytes, int32_t type = kBufferType_Grow) {
        const int32_t id = Create(static_cast<int32_t>(bytes.size()), type, 1);
        Buffer* b = Buffer_Get(id);
        std::memcpy(b->data, bytes.data(), bytes.size());
        b->usedSize = b->size;
        return id;
    }
    static std::string Text(int32_t id) {
        const Buffer* b = Buffer_Get(id);
        return b ? std::string(reinterpret_cast<const char*>(b->data), static_cast<size_t>(b->usedSize)) : "<none>";
    }
    using FileTest::Text;
};

}  // namespace

TEST_F(BufferFiles, SavedRegionsAreTheRawUsedBytes) {
    const int32_t b = WithBytes("0123456789");
    // Only the used size is lowered. The ten bytes are still in memory, so "012345" shows that the
    // save goes by usedSize and not by size.
    Buffer_Get(b)->usedSize = 6;
    Call(F_BufferSave, {Ref(b), FileTest::Text("whole.bin")});
    EXPECT_EQ(Read(save / "whole.bin"), "012345");
    // With 6 bytes used, offset 40 is brought back to 5, and the size of 3 is then cut to the
    // single byte that remains.
    Call(F_BufferSaveExt, {Ref(b), FileTest::Text("last.bin"), Num(40), Num(3)});
    EXPECT_EQ(Read(save / "last.bin"), "5");  // an offset past the used size keeps the last used byte
    // A size of -1 means everything up to the used end: from offset 2 of 6 used bytes that is
    // bytes 2 to 5.
    Call(F_BufferSaveExt, {Ref(b), FileTest::Text("tail.bin"), Num(2), Num(-1)});
    EXPECT_EQ(Read(save / "tail.bin"), "2345");
    // Nothing was written to this buffer, so its used size is 0 although it has room for 8 bytes.
    // The save returns 0, yet the file must exist with no content.
    const int32_t empty = Create(8, kBufferType_Fixed, 1);
    EXPECT_EQ(CallReal(F_BufferSave, {Ref(empty), FileTest::Text("empty.bin")}), 0);
    EXPECT_TRUE(fs::exists(save / "empty.bin"));
    EXPECT_EQ(Read(save / "empty.bin"), "");
}

TEST_F(BufferFiles, LoadsReadTheSaveAreaFirstAndCopyByTheBufferRules) {
    Write(game / "ten.bin", "abcdefghij");
    Write(game / "both.bin", "from the game");
    // The same name in both areas with different content shows which area is read first.
    Write(save / "both.bin", "from the save area");
    const int32_t whole = IdOf(CallValue(F_BufferLoad, {FileTest::Text("ten.bin")}));
    ASSERT_GE(whole, 0);
    EXPECT_EQ(Buffer_Get(whole)->size, 10);
    EXPECT_EQ(Buffer_Get(whole)->type, kBufferType_Grow);
    EXPECT_EQ(Text(whole), "abcdefghij");
    EXPECT_EQ(Text(IdOf(CallValue(F_BufferLoad, {FileTest::Text("both.bin")}))), "from the save area");
    ::testing::internal::CaptureStdout();
    // A load that fails gives the id -1 and prints the name it was asked for. A name in the form
    // of a web address ends the same way as a file that is not there.
    EXPECT_EQ(IdOf(CallValue(F_BufferLoad, {FileTest::Text("http://example.invalid/x.bin")})), -1);
    EXPECT_EQ(IdOf(CallValue(F_BufferLoad, {FileTest::Text("none.bin")})), -1);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("ERROR!!! :: Failed to open file: http://example.invalid/x.bin for buffer_load()"),
              std::string::npos);
    EXPECT_NE(printed.find("ERROR!!! :: Failed to open file: none.bin for buffer_load()"), std::string::npos);
    // A fixed buffer of size 8 takes 2 of the 10 bytes at destination 6.
    const int32_t fixed = Create(8, kBufferType_Fixed, 1);
    Call(F_BufferLoadPartial, {Ref(fixed), FileTest::Text("ten.bin"), Num(0), Num(-1), Num(6)});
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(fixed)->data), 8), std::string("\0\0\0\0\0\0ab", 8));
    EXPECT_EQ(Buffer_Get(fixed)->usedSize, 8);
    // Loading at an explicit destination raises the used size but leaves the buffer's own position
    // where it was.
    EXPECT_EQ(Buffer_Get(fixed)->position, 0);
    // A wrap buffer continues at its start; a source offset and size pick the bytes.
    const int32_t ring = Create(4, kBufferType_Wrap, 1);
    // Offset 2 and size 3 pick "cde". Written from destination 3 in a ring of 4, 'c' lands at 3,
    // 'd' at 0 and 'e' at 1, while index 2 keeps its zero.
    Call(F_BufferLoadPartial, {Ref(ring), FileTest::Text("ten.bin"), Num(2), Num(3), Num(3)});
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(ring)->data), 4), std::string("de\0c", 4));
    // Ten bytes at destination 4 need 14, and the buffer grows from 2 to exactly that size.
    const int32_t grow = Create(2, kBufferType_Grow, 1);
    Call(F_BufferLoadExt, {Ref(grow), FileTest::Text("ten.bin"), Num(4)});
    EXPECT_EQ(Buffer_Get(grow)->size, 14);
}

TEST_F(BufferFiles, AsyncSavesGoToDefaultOrToTheirGroupsFolder) {
    const int32_t b = WithBytes("snapshot");
    const double id = CallReal(F_BufferSaveAsync, {Ref(b), FileTest::Text("one.sav"), Num(0), Num(-1)});
    EXPECT_GE(id, 0);
    // The bytes are taken when the save is requested. This change shows up only in the group
    // further down, whose file reads "Xnapshot".
    Buffer_Get(b)->data[0] = 'X';  // later changes do not reach the file
    ASSERT_TRUE(RunUntilEvents(1));
    EXPECT_EQ(Read(save / "default" / "one.sav"), "snapshot");
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].Get("id"), id);
    // Buffer events report success as 1 and failure as 0. The zip events in the later tests use 0
    // for success and -1 for failure, so the two must not be checked alike.
    EXPECT_EQ(g_events[0].Get("status"), 1);
    EXPECT_EQ(g_events[0].Get("error"), 0);

    Call(F_BufferAsyncGroupBegin, {FileTest::Text("slot2")});
    // Inside a group a request has no id of its own and returns -1; the id comes from closing the
    // group, and both files share one event. The buffer now holds "Xnapshot", so offset 1 and size
    // 3 save "nap".
    EXPECT_EQ(CallReal(F_BufferSaveAsync, {Ref(b), FileTest::Text("a.sav"), Num(1), Num(3)}), -1);
    EXPECT_EQ(CallReal(F_BufferSaveAsync, {Ref(b), FileTest::Text("b.sav"), Num(0), Num(-1)}), -1);
    const double group = CallReal(F_BufferAsyncGroupEnd, {});
    EXPECT_GE(group, 0);
    EXPECT_FALSE(BufferAsync_GroupOpen());
    ASSERT_TRUE(RunUntilEvents(2));
    EXPECT_EQ(Read(save / "slot2" / "a.sav"), "nap");
    EXPECT_EQ(Read(save / "slot2" / "b.sav"), "Xnapshot");
    EXPECT_EQ(g_events[1].Get("id"), group);
    EXPECT_EQ(g_events[1].Get("status"), 1);
}

TEST_F(BufferFiles, AsyncLoadsHoldTheirBufferUntilTheEvent) {
    Write(save / "default" / "data.bin", "loaded!");
    const int32_t b = Create(0, kBufferType_Grow, 1);
    const double id = CallReal(F_BufferLoadAsync, {Ref(b), FileTest::Text("data.bin"), Num(2), Num(-1)});
    EXPECT_GE(id, 0);
    // The pending load counts as one user of the buffer, which is why the delete is refused until
    // the event has been posted.
    EXPECT_EQ(ErrorOf(F_BufferDelete, {Ref(b)}), "Cannot delete buffer, it's in use by 1 others");
    ASSERT_TRUE(RunUntilEvents(1));
    EXPECT_EQ(g_events[0].Get("status"), 1);
    // The 7 bytes go to destination 2 of an empty grow buffer, so two zero bytes come first and
    // the used size is 9.
    EXPECT_EQ(Text(b), std::string("\0\0loaded!", 9));
    EXPECT_EQ(Buffer_Get(b)->useCount.load(), 0);
    // A missing file: status 0, the buffer unchanged, and it can be deleted after the event.
    const int32_t other = WithBytes("keep");
    CallReal(F_BufferLoadAsync, {Ref(other), FileTest::Text("missing.bin"), Num(0), Num(-1)});
    ASSERT_TRUE(RunUntilEvents(2));
    EXPECT_EQ(g_events[1].Get("status"), 0);
    EXPECT_EQ(Text(other), "keep");
    EXPECT_EQ(ErrorOf(F_BufferDelete, {Ref(other)}), "");
    EXPECT_EQ(Buffer_Get(other), nullptr);
    // A load whose buffer went meanwhile drops its data.
    const int32_t gone = Create(0, kBufferType_Grow, 1);
    CallReal(F_BufferLoadAsync, {Ref(gone), FileTest::Text("data.bin"), Num(0), Num(-1)});
    // Clearing the count by hand is the only way here to get past the refusal shown above and
    // delete the buffer while its load is pending. The load then finds no buffer, prints the
    // message about the count, and still posts its event, the third.
    Buffer_Get(gone)->useCount = 0;
    Call(F_BufferDelete, {Ref(gone)});
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(RunUntilEvents(3));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Attempting to dec buffer ref count on buffer that doesn't exist"),
              std::string::npos);
}

TEST_F(BufferFiles, GroupedLoadsComeFromTheGroupsFolderAndMayNotMixWithTheBundle) {
    Write(save / "slot" / "a.bin", "AAA");
    // The group name is the folder under the save area that is tried first.
    Write(save / "b.bin", "BB");  // not in the folder: the bare name is tried next
    const int32_t a = Create(0, kBufferType_Grow, 1);
    const int32_t b = Create(0, kBufferType_Grow, 1);
    Call(F_BufferAsyncGroupBegin, {FileTest::Text("slot")});
    EXPECT_EQ(CallReal(F_BufferLoadAsync, {Ref(a), FileTest::Text("a.bin"), Num(0), Num(-1)}), -1);
    EXPECT_EQ(CallReal(F_BufferLoadAsync, {Ref(b), FileTest::Text("b.bin"), Num(0), Num(-1)}), -1);
    ::testing::internal::CaptureStdout();
    const double id = CallReal(F_BufferAsyncGroupEnd, {});
    // The counts are printed when the group is closed, so the capture has to surround that call
    // and not the two load calls.
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("LOAD: numFiles 2, numBundleFiles 0"), std::string::npos);
    ASSERT_TRUE(RunUntilEvents(1));
    EXPECT_EQ(g_events[0].Get("id"), id);
    EXPECT_EQ(g_events[0].Get("status"), 1);
    EXPECT_EQ(Text(a), "AAA");
    EXPECT_EQ(Text(b), "BB");
    // One of the files beside the game refuses the whole group and gives the counts back.
    Write(game / "asset.bin", "asset");
    Call(F_BufferAsyncGroupBegin, {FileTest::Text("slot")});
    CallReal(F_BufferLoadAsync, {Ref(a), FileTest::Text("a.bin"), Num(0), Num(-1)});
    // asset.bin exists only beside the game, so it counts as a bundle file: 1 of 2, which makes
    // the group mixed. The check comes at the end of the group, after both loads have been
    // accepted.
    CallReal(F_BufferLoadAsync, {Ref(b), FileTest::Text("asset.bin"), Num(0), Num(-1)});
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ErrorOf(F_BufferAsyncGroupEnd, {}), "Do not mix buffer loads from bundle and savedata in one group.");
    EXPECT_FALSE(BufferAsync_GroupOpen());  // the refused group is closed
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("LOAD: numFiles 2, numBundleFiles 1"), std::string::npos);
    // Each accepted load had raised the count of its buffer. No event will come for a refused
    // group, so the refusal itself must lower them again, or the buffers could not be deleted.
    EXPECT_EQ(Buffer_Get(a)->useCount.load(), 0);
    EXPECT_EQ(Buffer_Get(b)->useCount.load(), 0);
}

TEST_F(BufferFiles, GroupMisuseIsRefused) {
    const int32_t b = WithBytes("x");
    EXPECT_EQ(ErrorOf(F_BufferAsyncGroupBegin, {FileTest::Text("my slot")}),
              "Group name should not contain whitespace or slash characters.");
    EXPECT_EQ(ErrorOf(F_BufferAsyncGroupBegin, {FileTest::Text("a/b")}),
              "Group name should not contain whitespace or slash characters.");
    EXPECT_EQ(ErrorOf(F_BufferAsyncGroupEnd, {}), "no matching buffer_group_begin");
    Call(F_BufferAsyncGroupBegin, {FileTest::Text("g")});
    EXPECT_EQ(ErrorOf(F_BufferAsyncGroupBegin, {FileTest::Text("h")}), "only one buffer group at a time");
    // Closing a group without requests is an error that leaves the group open, and the following
    // lines rely on that.
    EXPECT_EQ(ErrorOf(F_BufferAsyncGroupEnd, {}), "no content in group to save");
    EXPECT_TRUE(BufferAsync_GroupOpen());
    // The first request decides whether the group saves or loads; after this save, a load is
    // refused.
    EXPECT_EQ(CallReal(F_BufferSaveAsync, {Ref(b), FileTest::Text("s.bin"), Num(0), Num(-1)}), -1);
    EXPECT_EQ(ErrorOf(F_BufferLoadAsync, {Ref(b), FileTest::Text("l.bin"), Num(0), Num(-1)}),
              "mixing async save and loads in the same group");
    EXPECT_EQ(ErrorOf(F_BufferSaveAsync, {Num(31), FileTest::Text("s.bin"), Num(0), Num(-1)}), "Illegal Buffer Index 31");
    // Zip work is refused inside a group.
    RValue zip = CallValue(F_ZipCreate);
    RValue copy = RValue_Undefined();
    // The call gets its own copy of the zip value, while the original is kept and released at the
    // end of the test.
    RValue_Copy(&copy, &zip);
    EXPECT_EQ(ErrorOf(F_ZipSave, {copy, FileTest::Text("out.zip")}),
              "zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
    EXPECT_EQ(ErrorOf(F_ZipUnzipAsync, {FileTest::Text("a.zip"), FileTest::Text("d")}),
              "zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
    RValue_Free(&zip);
}

TEST_F(BufferFiles, GroupOptionsAreStoredAndTempLocationsAllowWrites) {
    struct Case {
        const char* option;
        RValue value;
        double result;
    };
    // The rows run in order against the same options. A result of 0 does not mean that the option
    // was refused: savepadindex returns 0 and its value 3 is stored all the same. Joining "" to
    // the outside path adds a trailing separator, which makes the temporary location a directory.
    const Case cases[] = {
        {"subtitle", FileTest::Text("Slot one"), 1},   {"slottitle", FileTest::Text("Save"), 1},
        {"ps4_titleid", FileTest::Text("T"), 1},       {"ps5_fingerprint", FileTest::Text("F"), 1},
        {"ps4_titleid", FileTest::Text(""), 1},        {"showdialog", Num(1), 1},
        {"savepadindex", Num(3), 0},                   {"saveslotsize", Num(9), 0},
        {"temprloc", FileTest::Text((outside / "").string()), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallReal(F_BufferAsyncGroupOption, {FileTest::Text(c.option), c.value}), c.result) << c.option;
    const BufferAsyncOptions& o = BufferAsync_Options();
    EXPECT_STREQ(o.subtitle, "Slot one");
    EXPECT_STREQ(o.slotTitle, "Save");
    // The title id was set to "T" and then to an empty text, which clears it to null instead of
    // storing an empty string.
    EXPECT_EQ(o.ps4TitleId, nullptr);
    EXPECT_STREQ(o.ps5Fingerprint, "F");
    EXPECT_EQ(o.padIndex, 3);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(CallReal(F_BufferAsyncGroupOption, {FileTest::Text("colour"), Num(1)}), 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("unknown option colour passed to F_BUFFER_Async_Group_Option"),
              std::string::npos);
    // An option name that is a number and not a string also gives 0.
    EXPECT_EQ(CallReal(F_BufferAsyncGroupOption, {Num(4), Num(1)}), 0);
    // The temporary location is a directory entry of the write allow list.
    const int32_t b = WithBytes("out");
    Call(F_BufferSave, {Ref(b), FileTest::Text((outside / "t.bin").string())});
    EXPECT_EQ(Read(outside / "t.bin"), "out");
}

// An empty temporary location names no folder: it allows no write outside the save area.
TEST_F(BufferFiles, AnEmptyTempLocationAllowsNothing) {
    // The result is 0 for a usable location as well, so it proves nothing by itself. The save
    // below shows the effect.
    EXPECT_EQ(CallReal(F_BufferAsyncGroupOption, {FileTest::Text("temprloc"), FileTest::Text("")}), 0);
    const int32_t b = WithBytes("out");
    ::testing::internal::CaptureStdout();
    Call(F_BufferSave, {Ref(b), FileTest::Text((outside / "t.bin").string())});
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_NE(printed.find("Error! not allowing file operation with filename"), std::string::npos) << printed;
}

TEST_F(BufferFiles, UnzipAsyncWritesEveryAcceptedEntryAndPostsOneEvent) {
    // The archive holds a plain file, a directory entry, a file inside that directory and a name
    // that climbs out of the destination. Only the last is skipped, and the status still reports
    // success.
    ASSERT_TRUE(MakeZip((game / "pack.zip").string(),
                        {{"a.txt", "alpha"}, {"dir/", ""}, {"dir/b.txt", "beta"}, {"../evil.txt", "x"}}));
    ::testing::internal::CaptureStdout();
    const double id = CallReal(F_ZipUnzipAsync, {FileTest::Text("pack.zip"), FileTest::Text("out")});
    ASSERT_GE(id, 0);
    // The outcome is kept until the capture has ended, because an assertion that returned earlier
    // would leave stdout captured for the tests that follow.
    const bool done = RunUntilEvents(1);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    EXPECT_EQ(g_events[0].Get("id"), id);
    EXPECT_EQ(g_events[0].Get("status"), 0);
    EXPECT_EQ(Read(save / "out" / "a.txt"), "alpha");
    EXPECT_EQ(Read(save / "out" / "dir" / "b.txt"), "beta");
    EXPECT_FALSE(fs::exists(save / "evil.txt"));
    EXPECT_NE(printed.find("UNZIP: Suspicious zip entry file will be ignored"), std::string::npos);
    // Every buffer the unzip made is gone again.
    for (int32_t i = 0; i < g_BufferTableCapacity; ++i) EXPECT_EQ(Buffer_Get(i), nullptr) << i;

    // With directory entries only there is no file to write, but the request must still post its
    // event, or a game waiting for it would never go on.
    ASSERT_TRUE(MakeZip((game / "dirs.zip").string(), {{"x/", ""}, {"x/y/", ""}}));
    const double dirs = CallReal(F_ZipUnzipAsync, {FileTest::Text("dirs.zip"), FileTest::Text("d")});
    ASSERT_TRUE(RunUntilEvents(2));
    EXPECT_EQ(g_events[1].Get("id"), dirs);
    EXPECT_EQ(g_events[1].Get("status"), 0);

    ::testing::internal::CaptureStdout();
    // An archive that cannot be found is reported through the event, with the id that the call
    // returned and status -1.
    const double missing = CallReal(F_ZipUnzipAsync, {FileTest::Text("none.zip"), FileTest::Text("d")});
    ASSERT_TRUE(RunUntilEvents(3));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Couldn't load zip file:"), std::string::npos);
    EXPECT_EQ(g_events[2].Get("id"), missing);
    EXPECT_EQ(g_events[2].Get("status"), -1);

    // This file exists and can be loaded, so it gets past the previous failure and fails one step
    // later, when it is opened as an archive. The different message tells the two apart.
    Write(game / "junk.zip", "PK\x03\x04 not really");
    ::testing::internal::CaptureStdout();
    CallReal(F_ZipUnzipAsync, {FileTest::Text("junk.zip"), FileTest::Text("d")});
    ASSERT_TRUE(RunUntilEvents(4));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Unable to open"), std::string::npos);
    EXPECT_EQ(g_events[3].Get("status"), -1);
}

// The write rule gives no path for an empty destination: the targets would be "/" and the entry's name, which
// with the sandbox off is any absolute place. Neither form writes there; the background one fails its event.
TEST_F(BufferFiles, UnzipIntoADestinationWithoutAPathWritesNothing) {
    TestAreas().sandboxOff = true;
    // The leading slash is dropped so that "/" plus the entry's name gives the place back: an
    // outside folder /tmp/o yields the entry "tmp/o/x.txt", and the target would be /tmp/o/x.txt.
    const std::string escaping = (outside / "x.txt").string().substr(1);
    ASSERT_TRUE(MakeZip((game / "pack.zip").string(), {{escaping, "x"}}));
    ::testing::internal::CaptureStdout();
    // The direct form returns 1 even here, so the check that it wrote nothing is the empty outside
    // folder below.
    EXPECT_EQ(CallReal(F_ZipUnzip, {FileTest::Text("pack.zip"), FileTest::Text("")}), 1);
    const double id = CallReal(F_ZipUnzipAsync, {FileTest::Text("pack.zip"), FileTest::Text("")});
    ASSERT_GE(id, 0);
    const bool done = RunUntilEvents(1);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    EXPECT_EQ(g_events[0].Get("id"), id);
    EXPECT_EQ(g_events[0].Get("status"), -1);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_NE(printed.find("Couldn't write file: /" + escaping), std::string::npos) << printed;
    for (int32_t i = 0; i < g_BufferTableCapacity; ++i) EXPECT_EQ(Buffer_Get(i), nullptr) << i;
}

TEST_F(BufferFiles, ZipSaveBuildsTheArchiveFromItsLoadedFiles) {
    Write(game / "one.txt", "first file");
    Write(save / "two.txt", "second");
    RValue zip = CallValue(F_ZipCreate);
    ZipFile* z = ZipFile_FromValue(&zip);
    ASSERT_NE(z, nullptr);
    // Hands every call a fresh copy of the zip value, so the original keeps its reference until it
    // is released at the end. The pointer z is read after the saves and relies on that.
    auto copy = [&zip] {
        RValue c = RValue_Undefined();
        RValue_Copy(&c, &zip);
        return c;
    };
    EXPECT_EQ(CallReal(F_ZipSave, {copy(), FileTest::Text("empty.zip")}), -1);  // no files: no event
    // The name inside the archive comes first and the source file second. One source lies beside
    // the game and the other in the save area, so both places are searched.
    Call(F_ZipAddFile, {copy(), FileTest::Text("in/one.txt"), FileTest::Text("one.txt")});
    Call(F_ZipAddFile, {copy(), FileTest::Text("two.txt"), FileTest::Text("two.txt")});
    const double id = CallReal(F_ZipSave, {copy(), FileTest::Text("made.zip")});
    ASSERT_GE(id, 0);
    // The saving flag is up as soon as zip_save returns, before any request pass has run, and it
    // stays up until the save is done. The list of files cannot change under a running save.
    EXPECT_EQ(ErrorOf(F_ZipAddFile, {copy(), FileTest::Text("c"), FileTest::Text("c")}),
              "zip_add_file() - can't add new file as specified zip file is currently being saved");
    ASSERT_TRUE(RunUntilEvents(1));
    EXPECT_EQ(g_events[0].Get("id"), id);
    EXPECT_EQ(g_events[0].Get("status"), 0);
    EXPECT_FALSE(z->saving.load());
    // Python's zipfile reads the result as an independent check of the format. The names are
    // sorted because their order in the archive is not part of what is tested.
    ASSERT_TRUE(RunPython("import sys, zipfile\n"
                          "z = zipfile.ZipFile(sys.argv[1])\n"
                          "assert sorted(z.namelist()) == ['in/one.txt', 'two.txt'], z.namelist()\n"
                          "assert z.read('in/one.txt') == b'first file'\n"
                          "assert z.read('two.txt') == b'second'\n",
                          {(save / "made.zip").string()}));
    // Adding a file does not look for its source; the call returns 0, and a name that leads
    // nowhere is noticed only by the save.
    EXPECT_EQ(CallReal(F_ZipAddFile, {copy(), FileTest::Text("c"), FileTest::Text("missing.txt")}), 0);
    // A source that is nowhere fails the save with one event.
    ::testing::internal::CaptureStdout();
    const double failing = CallReal(F_ZipSave, {copy(), FileTest::Text("bad.zip")});
    ASSERT_TRUE(RunUntilEvents(2));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Couldn't load file: missing.txt to add to zip: bad.zip"),
              std::string::npos);
    EXPECT_EQ(g_events[1].Get("id"), failing);
    EXPECT_EQ(g_events[1].Get("status"), -1);
    EXPECT_FALSE(fs::exists(save / "bad.zip"));
    // The flag has to come down after a failed save too, otherwise the zip could never be added to
    // or saved again.
    EXPECT_FALSE(z->saving.load());
    RValue_Free(&zip);
}
