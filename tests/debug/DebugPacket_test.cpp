// The debugger's packet reader and writers: bounded reads of lying lengths and counts, the header check, the
// breakpoint list, the value and struct layouts, the notice queue and the data commands that need no game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/DebugMessages.h"
#include "debug/DebugPacket.h"
#include "debug/DebugHooks.h"
#include "debug/DebugServer.h"
#include "debug/DebugServerInternal.h"
#include "ds/DSGrid.h"
#include "ds/DSList.h"
#include "ds/DSQueue.h"
#include "ds/DSStack.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "script/RValue.h"
#include "script/ScriptString.h"

namespace {

// Builds packet bytes with DebugReplyWriter itself, so requests and expected replies are laid out
// word by word in the same byte order the writer uses. The header's size word is not computed:
// callers pass it or patch it in.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    DebugReplyWriter w;
    for (uint32_t v : words) w.U32(v);
    return w.bytes;
}

}  // namespace

TEST(DebugPacket, ReadsPastTheEndGiveZeroAndMarkTheOverrun) {
    // One whole little-endian u32 of value 1, then two bytes that are too few for a second one.
    const std::vector<uint8_t> b = {1, 0, 0, 0, 2, 0};
    DebugPacketReader r(b.data(), b.size());
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_FALSE(r.Overrun());
    EXPECT_EQ(r.U32(), 0u) << "two bytes left are no u32";
    EXPECT_TRUE(r.Overrun());
    // The first of the two left-over bytes is 2, so a reader that refused the u32 but kept its
    // place would return 2 here. The failed read has to use up the rest instead.
    EXPECT_EQ(r.U8(), 0u) << "an overrun reader stays at the end";
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(DebugPacket, TextsAndSkipsWithLengthsBeyondThePacketOverrun) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
        bool overrun;
    };
    // Each row is a u32 length followed by its characters. The last row is too short even for the
    // length word, so the overrun comes from reading the length and not from the characters.
    const std::vector<Case> cases = {
        {{3, 0, 0, 0, 'a', 'b', 0}, "ab", false},
        {{0, 0, 0, 0}, "", false},
        {{2, 0, 0, 0, 'a', 'b'}, "ab", false},  // no terminating zero inside the length: cut at the length
        {{9, 0, 0, 0, 'a'}, "", true},
        {{0xFF, 0xFF, 0xFF, 0xFF, 'a'}, "", true},
        {{1, 0}, "", true},
    };
    for (const Case& c : cases) {
        DebugPacketReader r(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(r.Text(), c.text);
        EXPECT_EQ(r.Overrun(), c.overrun);
    }
    const std::vector<uint8_t> four = {1, 2, 3, 4};
    DebugPacketReader r(four.data(), four.size());
    // With a 64-bit size_t the product is 0x7FFFFFFF8, the kind of distance that a lying count
    // times an item size produces. The skip has to fail as a whole and not move by a part of it.
    EXPECT_FALSE(r.Skip(size_t(0xFFFFFFFF) * 8));
    EXPECT_TRUE(r.Overrun());
    // Four bytes were there before the failed skip, yet not even one can be read after it. A null
    // pointer is how Bytes reports this, so callers must test it before use.
    EXPECT_EQ(r.Bytes(1), nullptr);
}

TEST(DebugPacket, TheHeaderNeedsMagicMarkerAndASizeWithinTheBytes) {
    DebugRequestHeader h;
    // The words are magic, marker 44, total size in bytes, command and one word of arguments: five
    // words, hence size 20.
    std::vector<uint8_t> ok = Words({kDebugMagic, 44, 20, 6, 1});
    EXPECT_TRUE(DebugPacket_ParseHeader(ok.data(), ok.size(), &h));
    EXPECT_EQ(h.command, 6u);
    EXPECT_EQ(h.size, 20u);
    std::vector<uint8_t> bare = Words({kDebugMagic, 44, 12});
    EXPECT_TRUE(DebugPacket_ParseHeader(bare.data(), bare.size(), &h));
    EXPECT_EQ(h.command, 0u) << "a packet without a command word names command 0";
    // In order: a wrong marker, a wrong magic, a size of 32 when only 16 bytes are held, a size of
    // 8 that is less than the three leading words, and a packet too short for its first word.
    for (const std::vector<uint8_t>& bad : {Words({kDebugMagic, 43, 16, 1}), Words({0xDEADC0DE, 44, 16, 1}),
                                            Words({kDebugMagic, 44, 32, 1}), Words({kDebugMagic, 44, 8, 1}),
                                            std::vector<uint8_t>{0xDE, 0xC0}})
        EXPECT_FALSE(DebugPacket_ParseHeader(bad.data(), bad.size(), &h));
}

TEST(DebugPacket, ABreakpointListStopsAtTheFirstEntryThatDoesNotFit) {
    DebugReplyWriter w;
    w.U32(3);  // says three
    // An entry is a u64 position, a u32 enabled flag, a u32 condition length and then that many
    // condition bytes. This one carries the two bytes 7 and 8.
    w.U64(0x1000);
    w.U32(1);
    w.U32(2);
    w.U8(7);
    w.U8(8);
    w.U64(0x2000);
    // Disabled and with a condition length of 0, so the next entry must start right after this
    // word.
    w.U32(0);
    w.U32(0);
    w.U64(0x3000);
    w.U32(1);
    w.U32(100);  // a condition longer than what is left
    DebugPacketReader r(w.bytes.data(), w.bytes.size());
    std::vector<DebugBreakpointRequest> list = DebugPacket_ReadBreakpoints(r);
    // The third entry is dropped whole, although its position and flag could be read. The two
    // before it are kept, and the count of 3 is not trusted.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].position, 0x1000u);
    EXPECT_TRUE(list[0].enabled);
    EXPECT_EQ(list[0].condition, (std::vector<uint8_t>{7, 8}));
    EXPECT_EQ(list[1].position, 0x2000u);
    EXPECT_FALSE(list[1].enabled);
}

TEST(DebugPacket, ValuesAreWrittenByKind) {
    DebugReplyWriter w;
    // The Int64 value needs more than 32 bits, so writing only its low word would give 0 and fail
    // the read below.
    RValue n = RValue_Real(1.5), i = RValue_Int32(-3), u = RValue_Undefined(), l = RValue_Int64(1ll << 40);
    ScriptString* s = ScriptString_CreateUnowned("x");
    RValue t;
    t.str = s;
    t.flags = 0;
    t.kind = RVK_String;
    // A value of string kind with a null pointer must still yield a readable text, which is why
    // the reply holds the placeholder checked at the end.
    RValue empty;
    empty.str = nullptr;
    empty.flags = 0;
    empty.kind = RVK_String;
    for (const RValue* v : {&n, &i, &u, &l, &t, &empty}) Debug_WriteValue(w, v);
    // The value t only borrows this pointer, so the release has to wait until the writer has
    // copied the characters.
    ScriptString_Release(s);
    DebugPacketReader r(w.bytes.data(), w.bytes.size());
    EXPECT_EQ(r.U32(), uint32_t(RVK_Number));
    EXPECT_EQ(r.F64(), 1.5);
    EXPECT_EQ(r.U32(), uint32_t(RVK_Int32));
    EXPECT_EQ(r.S32(), -3);
    EXPECT_EQ(r.U32(), uint32_t(RVK_Undefined)) << "undefined has no payload";
    EXPECT_EQ(r.U32(), uint32_t(RVK_Int64));
    EXPECT_EQ(r.U64(), 1ull << 40);
    EXPECT_EQ(r.U32(), uint32_t(RVK_String));
    EXPECT_EQ(r.U32(), 2u) << "a text's length counts its zero byte";
    EXPECT_EQ(r.U8(), 'x');
    EXPECT_EQ(r.U8(), 0u);
    EXPECT_EQ(r.U32(), uint32_t(RVK_String));
    EXPECT_EQ(r.Text(), "<null>");
    EXPECT_FALSE(r.Overrun());
    // Nothing left over proves that each value wrote its kind word and payload and no padding,
    // which is what lets values follow one another without a length.
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(DebugPacket, TheNoticeQueueHoldsAtMost4096AndEmptiesWithItsReply) {
    // The notice with index 4096 is the 4097th and finds the queue full. The queue is shared by
    // the whole process, so this test counts on starting with it empty and drains it again before
    // it ends.
    for (int i = 0; i < 4097; ++i) Debug_QueueMessage(1, i == 4096 ? "lost" : "kept");
    EXPECT_EQ(Debug_QueuedMessageCount(), 4096);
    DebugReplyWriter w;
    Debug_WriteQueuedMessages(w);
    EXPECT_EQ(Debug_QueuedMessageCount(), 0);
    DebugPacketReader r(w.bytes.data(), w.bytes.size());
    // The reply opens with a u16 count, and each notice is a u16 number, the first argument given
    // when it was queued, followed by its text.
    EXPECT_EQ(r.U16(), 4096u);
    EXPECT_EQ(r.U16(), 1u);
    EXPECT_EQ(r.Text(), "kept");
    // A notice of 600 characters comes back as 511, so long texts are cut when queued or written
    // and do not fail.
    Debug_QueueMessage(2, std::string(600, 'a').c_str());
    DebugReplyWriter again;
    Debug_WriteQueuedMessages(again);
    DebugPacketReader r2(again.bytes.data(), again.bytes.size());
    EXPECT_EQ(r2.U16(), 1u) << "the queue takes notices again after a status reply";
    EXPECT_EQ(r2.U16(), 2u);
    EXPECT_EQ(r2.Text().size(), 511u);
}

TEST(DebugPacket, DataCommandsAnswerEveryItemTheyCouldReadAndNoMore) {
    // Instances: a count of 1,000 with two ids behind it answers the two.
    std::vector<uint8_t> req = Words({1000, 0xFFFFFFFF, 7});
    DebugPacketReader r(req.data(), req.size());
    DebugReplyWriter w;
    Debug_ReadCommand(7, r, w);
    // The first word counts the items answered, not the 1,000 claimed. Each item is its id echoed
    // and a 0 word.
    EXPECT_EQ(w.bytes, Words({2, 0xFFFFFFFF, 0, 7, 0}));
    // An unknown data command appends nothing.
    DebugPacketReader none(req.data(), req.size());
    DebugReplyWriter empty;
    Debug_ReadCommand(5, none, empty);
    EXPECT_TRUE(empty.bytes.empty());
    // Data structures: a kind outside 0-5 appends nothing more than the echo; a negative start echoes as 0.
    std::vector<uint8_t> ds = Words({2, 9, 1, 4, 0, 3, 0xFFFFFFFF});
    DebugPacketReader rd(ds.data(), ds.size());
    DebugReplyWriter wd;
    Debug_ReadCommand(13, rd, wd);
    // The first item, kind 9, ends after its three echoed words. The second asks for list 3 from
    // start -1: the start is echoed as 0, and 0xFFFFFFFF says that there is no such list.
    EXPECT_EQ(wd.bytes, Words({2, 9, 1, 4, 0, 3, 0, 0xFFFFFFFF}));
}

TEST(DebugPacket, ABatchAnswersEachItemInOrderAndNothingForAnItem19) {
    // Batch of three: UI nodes (none asked), a nested batch (answered with its number only), instances (none).
    std::vector<uint8_t> packet = Words({kDebugMagic, 44, 0, 19, 3, 22, 0, 19, 7, 0});
    // The size is the third word, at byte 8. The packet is ten words, 40 bytes, so setting the low
    // byte is enough; a packet of 256 bytes or more would need the other bytes too.
    packet[8] = static_cast<uint8_t>(packet.size());
    DebugReplyWriter w = Debug_BuildDataReply(19, packet.data(), packet.size());
    // Nine words make the size 36. Were the nested 19 run as a batch, it would take the following
    // 7 as its own item count; since it reads nothing, the instances command after it is still
    // found in its place.
    EXPECT_EQ(w.bytes, Words({kDebugMagic, 36, 19, 3, 22, 0, 19, 7, 0}));
}

TEST(DebugPacket, WithoutACompanionFileCommand21AnswersASingleZero) {
    DebugReplyWriter w = Debug_BuildCompanionReply();
    // The size of 12 covers the whole reply: magic, the size word itself and the zero.
    EXPECT_EQ(w.bytes, Words({kDebugMagic, 12, 0}));
}

TEST(DebugPacket, AStructHandleThatNamesNoLiveObjectAnswersZero) {
    // The u64 handle is sent low word first, so these two words name 0x112345678. The reply echoes
    // both before its 0.
    std::vector<uint8_t> req = Words({1, 0x12345678, 0x1});
    DebugPacketReader r(req.data(), req.size());
    DebugReplyWriter w;
    Debug_ReadCommand(8, r, w);
    EXPECT_EQ(w.bytes, Words({1, 0x12345678, 0x1, 0}));
}

TEST(DebugPacket, HandlesOfNothingAnswerTheirNotFoundFormsAndCutItemsAreDropped) {
    // Each request claims 1,000 items but holds one and a half: the answer holds the one.
    struct Case {
        uint32_t command;
        std::vector<uint8_t> request, reply;
    };
    const std::vector<Case> cases = {
        // Arrays: u64 handle, s32 unused; a handle of nothing has length 0.
        {12, Words({1000, 0x10, 0, 0, 0x20}), Words({1, 0x10, 0, 0, 0, 0})},
        // Buffers: s32 id, u32 page; an id of nothing answers 0xFFFFFFFF.
        {16, Words({1000, 77, 0, 78}), Words({1, 77, 0xFFFFFFFF})},
        // Texture pixels: a surface of nothing, or a texture without a graphics device, answers -1.
        {18, Words({1000, 999, 0, 5}), Words({1, 0xFFFFFFFF})},
        {18, Words({1000, 0, 1, 5}), Words({1, 0xFFFFFFFF})},
        // UI nodes: u64 handle; an index outside the node table answers 0.
        {22, Words({1000, 4000, 0, 4001}), Words({1, 4000, 0, 0})},
    };
    // The reply to command 18 does not repeat its item as the others here do, so its reader has to
    // match answers to requests by their order.
    for (const Case& c : cases) {
        DebugPacketReader r(c.request.data(), c.request.size());
        DebugReplyWriter w;
        Debug_ReadCommand(c.command, r, w);
        EXPECT_EQ(w.bytes, c.reply) << "command " << c.command;
    }
}

TEST(DebugPacket, BufferPagesAre1024BytesAndAPagePastTheEndGivesTheLastOne) {
    // The 2500 bytes split into pages at offsets 0, 1024 and 2048, the last holding 2500 - 2048 =
    // 452 bytes. The empty buffer covers the case where there is no last page to fall back on.
    const int32_t id = Buffer_Create(2500, kBufferType_Fixed, 1), empty = Buffer_Create(0, kBufferType_Grow, 4);
    ASSERT_GE(id, 0);
    ASSERT_GE(empty, 0);
    // Marks the first byte of the last page, so the loop can tell that the bytes sent really begin
    // at the offset reported.
    Buffer_Get(id)->data[2048] = 0xAB;
    // The rows for this buffer all expect position 9 again, so sending a page must not move the
    // buffer's own read and write position.
    Buffer_Get(id)->position = 9;
    struct Case {
        int32_t buffer;
        uint32_t page, size, type, alignment, position, offset, count;
    };
    // Pages 5 and 0xFFFFFFFF both fall back to page 2. The largest page number matters because
    // multiplying it by 1024 overflows 32 bits, so it has to be limited before it becomes an
    // offset.
    const Case cases[] = {
        {id, 0, 2500, 0, 1, 9, 0, 1024},       {id, 2, 2500, 0, 1, 9, 2048, 452},
        {id, 5, 2500, 0, 1, 9, 2048, 452},     {id, 0xFFFFFFFF, 2500, 0, 1, 9, 2048, 452},
        {empty, 0, 0, 1, 4, 0, 0, 0},          {empty, 3, 0, 1, 4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> req = Words({1, uint32_t(c.buffer), c.page});
        DebugPacketReader r(req.data(), req.size());
        DebugReplyWriter w;
        Debug_ReadCommand(16, r, w);
        DebugPacketReader out(w.bytes.data(), w.bytes.size());
        EXPECT_EQ(out.U32(), 1u);
        EXPECT_EQ(out.U32(), uint32_t(c.buffer));
        EXPECT_EQ(out.U32(), c.size);
        EXPECT_EQ(out.U32(), c.type);
        EXPECT_EQ(out.U32(), c.alignment);
        EXPECT_EQ(out.U32(), c.position);
        EXPECT_EQ(out.U32(), c.offset) << "page " << c.page;
        // Stops the test on a wrong count, because the next lines fetch that many bytes and look
        // into them.
        ASSERT_EQ(out.U32(), c.count) << "page " << c.page;
        const uint8_t* bytes = out.Bytes(c.count);
        if (c.offset == 2048) EXPECT_EQ(bytes[0], 0xAB);
        EXPECT_EQ(out.Remaining(), 0u);
    }
    Buffer_FreeIndex(id);
    Buffer_FreeIndex(empty);
}

namespace {

// A structure of the pool at a new id.
template <typename T> int32_t Pooled(DSPool<T>& pool, T* structure) {
    // The pool's slot owns the structure from here on. Unpool must be called with the same id to
    // delete it.
    int32_t id = pool.AllocIndex();
    pool.slots[id] = structure;
    return id;
}
template <typename T> void Unpool(DSPool<T>& pool, int32_t id) {
    delete pool.slots[id];
    // Clearing the slot keeps the pool from holding a pointer to the deleted structure.
    pool.slots[id] = nullptr;
}

// The numbers of a command 13 reply for one item: total, count, then the values (all numbers).
std::vector<double> ReadPage(uint32_t kind, int32_t id, int32_t start, uint32_t* total) {
    std::vector<uint8_t> req = Words({1, kind, uint32_t(id), uint32_t(start)});
    DebugPacketReader r(req.data(), req.size());
    DebugReplyWriter w;
    Debug_ReadCommand(13, r, w);
    DebugPacketReader out(w.bytes.data(), w.bytes.size());
    // Passes over the echo of four words: item count, kind, id and start.
    out.Skip(16);
    *total = out.U32();
    std::vector<double> values;
    // The overrun test ends the loop if the reply's count is larger than its contents, where the
    // reads would otherwise go on giving zeros.
    for (uint32_t n = out.U32(); n > 0 && !out.Overrun(); --n) {
        // Drops the kind word. With the f64 after it, a number takes 12 bytes; a value of another
        // kind would throw the reading out of step.
        out.U32();
        values.push_back(out.F64());
    }
    EXPECT_EQ(out.Remaining(), 0u);
    return values;
}

}  // namespace

TEST(DebugPacket, DataStructuresArePagedFiftyAtATime) {
    DSList* list = new DSList();
    for (int i = 0; i < 120; ++i) {
        RValue v = RValue_Real(i);
        list->Add(&v);
    }
    const int32_t id = Pooled(g_DSListPool, list);
    struct Case {
        int32_t start;
        size_t count;
        double first;
    };
    // A start of -1 asks for the total alone. Start 100 of 120 leaves 20 values, fewer than a full
    // page, and start 130 is past the end, which gives no values but still the right total.
    for (const Case& c : {Case{-1, 0, 0}, Case{0, 50, 0}, Case{100, 20, 100}, Case{130, 0, 0}}) {
        uint32_t total = 0;
        std::vector<double> v = ReadPage(0, id, c.start, &total);
        EXPECT_EQ(total, 120u);
        ASSERT_EQ(v.size(), c.count) << "start " << c.start;
        if (!v.empty()) EXPECT_EQ(v[0], c.first);
    }
    Unpool(g_DSListPool, id);

    DSStack* stack = new DSStack();
    for (double d : {1.0, 2.0, 3.0}) {
        RValue v = RValue_Real(d);
        stack->Push(&v);
    }
    const int32_t sid = Pooled(g_DSStackPool, stack);
    uint32_t total = 0;
    EXPECT_EQ(ReadPage(2, sid, 0, &total), (std::vector<double>{3, 2, 1})) << "from the top down";
    Unpool(g_DSStackPool, sid);

    // A structure that does not exist answers 0xFFFFFFFF after the echo.
    std::vector<uint8_t> req = Words({1, 3, 77, 0});
    DebugPacketReader r(req.data(), req.size());
    DebugReplyWriter w;
    Debug_ReadCommand(13, r, w);
    // The single word stands in place of both total and count, so a reader must test it before it
    // reads a count.
    EXPECT_EQ(w.bytes, Words({1, 3, 77, 0, 0xFFFFFFFF}));
}

TEST(DebugPacket, AGridSendsAllColumnsOnlyUpTo400CellsOrTheColumnAsked) {
    struct Case {
        int32_t width, start;
        uint32_t columns;
    };
    // A grid of 20 by 20 has exactly 400 cells and is sent whole for start -1. One of 21 by 20 has
    // 420, so -1 gives only its dimensions and a column has to be asked for by number; 21 is one
    // past its last column, 20.
    for (const Case& c : {Case{20, -1, 20}, Case{21, -1, 0}, Case{21, 3, 1}, Case{21, 21, 0}}) {
        DSGrid* grid = new DSGrid();
        grid->Reset(c.width, 20);
        const int32_t id = Pooled(g_DSGridPool, grid);
        std::vector<uint8_t> req = Words({1, 5, uint32_t(id), uint32_t(c.start)});
        DebugPacketReader r(req.data(), req.size());
        DebugReplyWriter w;
        Debug_ReadCommand(13, r, w);
        DebugPacketReader out(w.bytes.data(), w.bytes.size());
        out.Skip(16);
        // A grid answers with width, height and the number of columns sent, where the other kinds
        // give total and count.
        EXPECT_EQ(out.U32(), uint32_t(c.width));
        EXPECT_EQ(out.U32(), 20u);
        EXPECT_EQ(out.U32(), c.columns) << c.width << " " << c.start;
        // Each cell is a kind word and an f64, 12 bytes, so the 20 columns of the first case take
        // 4800 bytes.
        EXPECT_EQ(out.Remaining(), c.columns * 20u * 12u);
        Unpool(g_DSGridPool, id);
    }
}

TEST(DebugPacket, SettingAnElementNeedsAPositionInsideTheStructure) {
    DSQueue* queue = new DSQueue();
    for (double d : {1.0, 2.0, 3.0}) {
        RValue v = RValue_Real(d);
        queue->Enqueue(&v);
    }
    const int32_t id = Pooled(g_DSQueuePool, queue);
    // Sends one command 17 request, which has no leading item count: kind 3, id, position, a zero
    // word, the value's kind and the value. It returns true only if the reply is exactly the word
    // 1, so any other answer counts as refused.
    auto set = [&](uint32_t position, bool text) {
        DebugReplyWriter req;
        for (uint32_t v : {3u, uint32_t(id), position, 0u, text ? 1u : 0u}) req.U32(v);
        if (text) {
            req.U32(3);
            // The length of 3 takes in the zero byte after the two letters, as texts in this
            // protocol do.
            req.Raw(reinterpret_cast<const uint8_t*>("hi"), 3);
        } else {
            req.F64(9.5);
        }
        DebugPacketReader r(req.bytes.data(), req.bytes.size());
        DebugReplyWriter w;
        Debug_ReadCommand(17, r, w);
        return w.bytes == Words({1});
    };
    // With three elements the positions are 0 to 2, so 3 is the first one outside. Position 0 is
    // the head and 2 the tail, as the checks below show.
    EXPECT_FALSE(set(3, false));
    EXPECT_TRUE(set(2, false));
    EXPECT_EQ(queue->Tail()->real, 9.5);
    EXPECT_TRUE(set(0, true));
    // The kind is compared under its mask, so other bits in that field do not matter. The
    // assertion has to come first because the next line follows the string pointer.
    ASSERT_EQ(queue->Head()->kind & kRValueKindMask, uint32_t(RVK_String));
    EXPECT_STREQ(queue->Head()->str->text, "hi");
    Unpool(g_DSQueuePool, id);
}

// The server runs game code for its peer: only this machine and the configured debugger host may connect.
TEST(DebugServerPeers, OnlyLoopbackAndTheConfiguredDebuggerHostConnect) {
    const char* saved = g_DebugHooks.pingAddress;
    // The setting carries a port but the peer's address does not, so only the host part may be
    // compared.
    g_DebugHooks.pingAddress = "192.168.7.9:6510";
    // Covers loopback beyond its usual address, in IPv6 and as IPv4 mapped into IPv6. The address
    // that merely adds a digit to the configured host must be refused, which rules out a plain
    // prefix match.
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {{"127.0.0.1", true},    {"127.3.2.1", true},   {"::1", true},     {"::ffff:127.0.0.1", true},
                 {"192.168.7.9", true},  {"192.168.7.90", false}, {"10.0.0.5", false}, {"", false},
                 {"fe80::1", false}};
    for (const auto& c : cases) EXPECT_EQ(Debug_PeerAllowed(c.address), c.allowed) << c.address;
    g_DebugHooks.pingAddress = "";
    // The same address passed above, so the check has to read the setting at each call and not
    // keep an earlier result.
    EXPECT_FALSE(Debug_PeerAllowed("192.168.7.9"));
    // The hooks are shared by the whole process, so the pointer is put back for the tests that run
    // afterwards.
    g_DebugHooks.pingAddress = saved;
}
