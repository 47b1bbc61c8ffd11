// The debugger's packet reader and writers: bounded reads of lying lengths and counts, the header check, the
// breakpoint list, the value and struct layouts, the notice queue and the data commands that need no game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/DebugMessages.h"
#include "debug/DebugPacket.h"
#include "debug/DebugServerInternal.h"
#include "script/RValue.h"
#include "script/ScriptString.h"

namespace {

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    DebugReplyWriter w;
    for (uint32_t v : words) w.U32(v);
    return w.bytes;
}

}  // namespace

TEST(DebugPacket, ReadsPastTheEndGiveZeroAndMarkTheOverrun) {
    const std::vector<uint8_t> b = {1, 0, 0, 0, 2, 0};
    DebugPacketReader r(b.data(), b.size());
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_FALSE(r.Overrun());
    EXPECT_EQ(r.U32(), 0u) << "two bytes left are no u32";
    EXPECT_TRUE(r.Overrun());
    EXPECT_EQ(r.U8(), 0u) << "an overrun reader stays at the end";
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(DebugPacket, TextsAndSkipsWithLengthsBeyondThePacketOverrun) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
        bool overrun;
    };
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
    EXPECT_FALSE(r.Skip(size_t(0xFFFFFFFF) * 8));
    EXPECT_TRUE(r.Overrun());
    EXPECT_EQ(r.Bytes(1), nullptr);
}

TEST(DebugPacket, TheHeaderNeedsMagicMarkerAndASizeWithinTheBytes) {
    DebugRequestHeader h;
    std::vector<uint8_t> ok = Words({kDebugMagic, 44, 20, 6, 1});
    EXPECT_TRUE(DebugPacket_ParseHeader(ok.data(), ok.size(), &h));
    EXPECT_EQ(h.command, 6u);
    EXPECT_EQ(h.size, 20u);
    std::vector<uint8_t> bare = Words({kDebugMagic, 44, 12});
    EXPECT_TRUE(DebugPacket_ParseHeader(bare.data(), bare.size(), &h));
    EXPECT_EQ(h.command, 0u) << "a packet without a command word names command 0";
    for (const std::vector<uint8_t>& bad : {Words({kDebugMagic, 43, 16, 1}), Words({0xDEADC0DE, 44, 16, 1}),
                                            Words({kDebugMagic, 44, 32, 1}), Words({kDebugMagic, 44, 8, 1}),
                                            std::vector<uint8_t>{0xDE, 0xC0}})
        EXPECT_FALSE(DebugPacket_ParseHeader(bad.data(), bad.size(), &h));
}

TEST(DebugPacket, ABreakpointListStopsAtTheFirstEntryThatDoesNotFit) {
    DebugReplyWriter w;
    w.U32(3);  // says three
    w.U64(0x1000);
    w.U32(1);
    w.U32(2);
    w.U8(7);
    w.U8(8);
    w.U64(0x2000);
    w.U32(0);
    w.U32(0);
    w.U64(0x3000);
    w.U32(1);
    w.U32(100);  // a condition longer than what is left
    DebugPacketReader r(w.bytes.data(), w.bytes.size());
    std::vector<DebugBreakpointRequest> list = DebugPacket_ReadBreakpoints(r);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].position, 0x1000u);
    EXPECT_TRUE(list[0].enabled);
    EXPECT_EQ(list[0].condition, (std::vector<uint8_t>{7, 8}));
    EXPECT_EQ(list[1].position, 0x2000u);
    EXPECT_FALSE(list[1].enabled);
}

TEST(DebugPacket, ValuesAreWrittenByKind) {
    DebugReplyWriter w;
    RValue n = RValue_Real(1.5), i = RValue_Int32(-3), u = RValue_Undefined(), l = RValue_Int64(1ll << 40);
    ScriptString* s = ScriptString_CreateUnowned("x");
    RValue t;
    t.str = s;
    t.flags = 0;
    t.kind = RVK_String;
    RValue empty;
    empty.str = nullptr;
    empty.flags = 0;
    empty.kind = RVK_String;
    for (const RValue* v : {&n, &i, &u, &l, &t, &empty}) Debug_WriteValue(w, v);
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
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(DebugPacket, TheNoticeQueueHoldsAtMost4096AndEmptiesWithItsReply) {
    for (int i = 0; i < 4097; ++i) Debug_QueueMessage(1, i == 4096 ? "lost" : "kept");
    EXPECT_EQ(Debug_QueuedMessageCount(), 4096);
    DebugReplyWriter w;
    Debug_WriteQueuedMessages(w);
    EXPECT_EQ(Debug_QueuedMessageCount(), 0);
    DebugPacketReader r(w.bytes.data(), w.bytes.size());
    EXPECT_EQ(r.U16(), 4096u);
    EXPECT_EQ(r.U16(), 1u);
    EXPECT_EQ(r.Text(), "kept");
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
    EXPECT_EQ(wd.bytes, Words({2, 9, 1, 4, 0, 3, 0, 0xFFFFFFFF}));
}

TEST(DebugPacket, ABatchAnswersEachItemInOrderAndNothingForAnItem19) {
    // Batch of three: UI nodes (none asked), a nested batch (answered with its number only), instances (none).
    std::vector<uint8_t> packet = Words({kDebugMagic, 44, 0, 19, 3, 22, 0, 19, 7, 0});
    packet[8] = static_cast<uint8_t>(packet.size());
    DebugReplyWriter w = Debug_BuildDataReply(19, packet.data(), packet.size());
    EXPECT_EQ(w.bytes, Words({kDebugMagic, 36, 19, 3, 22, 0, 19, 7, 0}));
}

TEST(DebugPacket, WithoutACompanionFileCommand21AnswersASingleZero) {
    DebugReplyWriter w = Debug_BuildCompanionReply();
    EXPECT_EQ(w.bytes, Words({kDebugMagic, 12, 0}));
}

TEST(DebugPacket, AStructHandleThatNamesNoLiveObjectAnswersZero) {
    std::vector<uint8_t> req = Words({1, 0x12345678, 0x1});
    DebugPacketReader r(req.data(), req.size());
    DebugReplyWriter w;
    Debug_ReadCommand(8, r, w);
    EXPECT_EQ(w.bytes, Words({1, 0x12345678, 0x1, 0}));
}
