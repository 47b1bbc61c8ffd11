// The saved-game record of an instance: a round trip through a grow buffer and truncated records.
#include <cstring>

#include "InstancesFixture.h"
#include "game/InstanceSerialise.h"
#include "io/Buffer.h"
#include "script/ScriptString.h"

class SerialiseTest : public InstancesTest {
  protected:
    void SetUp() override {
        InstancesTest::SetUp();
        ObjectSpec a, b;
        a.name = "A";
        b.name = "B";
        ASSERT_TRUE(Load("", {a, b}));
    }

    // An instance of object 1 with every field of the record away from its default.
    CInstance* MakeSource() {
        CInstance* i = new CInstance(12.5f, -3.0f, 100321, 1, false);
        i->sprite_index = 4;
        i->image_index = 2.5f;
        i->image_speed = 0.25f;
        i->image_xscale = 2.0f;
        i->image_yscale = -1.5f;
        i->image_angle = 45.0f;
        i->image_alpha = 0.5f;
        i->image_blend = 0x123456;
        i->mask_index = 7;
        i->depth = -20.0f;
        i->xstart = 1;
        i->ystart = 2;
        i->xprevious = 3;
        i->yprevious = 4;
        i->direction = 90;
        i->speed = 3;
        i->friction = 0.125f;
        i->gravity_direction = 180;
        i->gravity = 0.5f;
        i->hspeed = -1;
        i->vspeed = 6;
        i->bboxLeft = 10;
        i->bboxRight = 30;
        i->bboxTop = 5;
        i->bboxBottom = 25;
        for (int32_t k = 0; k < 12; ++k) i->alarm[k] = 100 + k;
        i->instanceFlags = kInstanceFlag_Persistent | kInstanceFlag_Solid | kInstanceFlag_Created;
        i->layer = 42;
        Instance_SetPathIndex(i, 3);
        Instance_SetPathPosition(i, 0.75f);
        Instance_SetPathPositionPrevious(i, 0.5f);
        Instance_SetPathSpeed(i, 2);
        Instance_SetPathScale(i, 1.5f);
        Instance_SetPathOrientation(i, 30);
        Instance_SetPathEndAction(i, 2);
        Instance_SetPathOriginX(i, 11);
        Instance_SetPathOriginY(i, 12);
        Instance_SetTimelineIndex(i, 1);
        Instance_SetTimelinePositionPrevious(i, 4);
        Instance_SetTimelinePosition(i, 5);
        Instance_SetTimelineSpeed(i, 0.5f);
        RValue_SetReal(i->GetOrAddProperty(3000), 9.75);
        RValue_SetString(i->GetOrAddProperty(3001), "saved");
        RValue_SetInt64(i->GetOrAddProperty(3002), int64_t(1) << 40);
        return i;
    }
};

TEST_F(SerialiseTest, RoundTripsEveryField) {
    CInstance* src = MakeSource();
    GeneralBuffer buffer(8, kBufferType_Grow, 1);
    ASSERT_TRUE(Instance_Serialise(src, &buffer));
    buffer.Seek(kBufferSeek_Start, 0);
    CInstance* dst = new CInstance(0, 0, 100999, 0, false);
    dst->instanceFlags |= kInstanceFlag_OnLayer;
    ASSERT_TRUE(Instance_Deserialise(dst, &buffer, false));
    EXPECT_EQ(buffer.position, buffer.usedSize);

    EXPECT_EQ(dst->id, 100321);
    EXPECT_EQ(dst->instanceFlags, src->instanceFlags | kInstanceFlag_OnLayer);
    EXPECT_EQ(dst->object_index, 1);
    EXPECT_EQ(dst->object, src->object);
    EXPECT_EQ(dst->lastImageNumber, -1.0f);
    EXPECT_EQ(dst->sprite_index, 4);
    EXPECT_EQ(dst->image_index, 2.5f);
    EXPECT_EQ(dst->image_speed, 0.25f);
    EXPECT_EQ(dst->image_xscale, 2.0f);
    EXPECT_EQ(dst->image_yscale, -1.5f);
    EXPECT_EQ(dst->image_angle, 45.0f);
    EXPECT_EQ(dst->image_alpha, 0.5f);
    EXPECT_EQ(dst->image_blend, 0x123456u);
    EXPECT_EQ(dst->mask_index, 7);
    EXPECT_EQ(dst->depth, -20.0f);
    EXPECT_EQ(dst->x, 12.5f);
    EXPECT_EQ(dst->y, -3.0f);
    EXPECT_EQ(dst->xstart, 1.0f);
    EXPECT_EQ(dst->ystart, 2.0f);
    EXPECT_EQ(dst->xprevious, 3.0f);
    EXPECT_EQ(dst->yprevious, 4.0f);
    EXPECT_EQ(dst->direction, 90.0f);
    EXPECT_EQ(dst->speed, 3.0f);
    EXPECT_EQ(dst->friction, 0.125f);
    EXPECT_EQ(dst->gravity_direction, 180.0f);
    EXPECT_EQ(dst->gravity, 0.5f);
    EXPECT_EQ(dst->hspeed, -1.0f);
    EXPECT_EQ(dst->vspeed, 6.0f);
    EXPECT_EQ(dst->bboxLeft, 10.0f);
    EXPECT_EQ(dst->bboxRight, 30.0f);
    EXPECT_EQ(dst->bboxTop, 5.0f);
    EXPECT_EQ(dst->bboxBottom, 25.0f);
    for (int32_t k = 0; k < 12; ++k) EXPECT_EQ(dst->alarm[k], 100 + k);
    EXPECT_EQ(dst->layer, 42);
    ASSERT_NE(dst->pathRecord, nullptr);
    const PathTimelineRecord& r = *dst->pathRecord;
    EXPECT_EQ(r.pathIndex, 3);
    EXPECT_EQ(r.pathPosition, 0.75f);
    EXPECT_EQ(r.pathPositionPrevious, 0.5f);
    EXPECT_EQ(r.pathSpeed, 2.0f);
    EXPECT_EQ(r.pathScale, 1.5f);
    EXPECT_EQ(r.pathOrientation, 30.0f);
    EXPECT_EQ(r.pathEndAction, 2);
    EXPECT_EQ(r.pathOriginX, 11.0f);
    EXPECT_EQ(r.pathOriginY, 12.0f);
    EXPECT_EQ(r.timelineIndex, 1);
    EXPECT_EQ(r.timelinePositionPrevious, 4.0f);
    EXPECT_EQ(r.timelinePosition, 5.0f);
    EXPECT_EQ(r.timelineSpeed, 0.5f);
    const RValue* a = dst->FindOwnById(3000);
    const RValue* s = dst->FindOwnById(3001);
    const RValue* n = dst->FindOwnById(3002);
    ASSERT_TRUE(a && s && n);
    EXPECT_EQ(RValue_GetKind(a), RVK_Number);
    EXPECT_EQ(a->real, 9.75);
    EXPECT_EQ(RValue_GetKind(s), RVK_String);
    EXPECT_STREQ(Value_GetStringOrEmpty(s), "saved");
    EXPECT_EQ(RValue_GetKind(n), RVK_Int64);
    EXPECT_EQ(n->i64, int64_t(1) << 40);
}

TEST_F(SerialiseTest, RecordStartsWithIdFlagsAndObject) {
    CInstance* src = MakeSource();
    GeneralBuffer buffer(0, kBufferType_Grow, 1);
    ASSERT_TRUE(Instance_Serialise(src, &buffer));
    // s32 id 100321, u32 flags 0x64, s32 object 1, little-endian and unpadded.
    const uint8_t head[] = {0xe1, 0x87, 0x01, 0x00, 0x64, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    ASSERT_GE(buffer.usedSize, 12);
    EXPECT_EQ(std::memcmp(buffer.data, head, sizeof head), 0);
}

TEST_F(SerialiseTest, TruncatedRecordFailsCleanly) {
    CInstance* src = MakeSource();
    GeneralBuffer full(0, kBufferType_Grow, 1);
    ASSERT_TRUE(Instance_Serialise(src, &full));
    // Every cut short of the whole record fails without reading past the end (a string cut short reads to the
    // end and leaves the position one past it).
    for (int32_t cut = 0; cut < full.usedSize; ++cut) {
        GeneralBuffer part(cut, kBufferType_Fixed, 1);
        if (cut > 0) std::memcpy(part.data, full.data, static_cast<size_t>(cut));
        CInstance* dst = new CInstance(0, 0, 100998, 0, false);
        EXPECT_FALSE(Instance_Deserialise(dst, &part, false)) << "cut at " << cut;
        EXPECT_LE(part.position, cut + 1);
    }
}

TEST(BufferTest, TypedWriteAndReadAreLittleEndianAndAligned) {
    GeneralBuffer b(2, kBufferType_Grow, 4);
    RValue v = RValue_Int32(-2);
    ASSERT_EQ(b.Write(kBufferData_S16, &v), BufferStatus::Done);
    v = RValue_Int32(0x01020304);
    ASSERT_EQ(b.Write(kBufferData_S32, &v), BufferStatus::Done);  // placed at 4
    EXPECT_EQ(b.position, 8);
    const uint8_t bytes[] = {0xfe, 0xff, 0, 0, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(std::memcmp(b.data, bytes, sizeof bytes), 0);
    v = RValue_Real(1.5);
    ASSERT_EQ(b.Write(kBufferData_F64, &v), BufferStatus::Done);
    b.Seek(kBufferSeek_Start, 0);
    RValue out = RValue_Undefined();
    ASSERT_EQ(b.Read(kBufferData_S16, &out), BufferStatus::Done);
    EXPECT_EQ(RValue_GetKind(&out), RVK_Int32);
    EXPECT_EQ(out.i32, -2);
    ASSERT_EQ(b.Read(kBufferData_U32, &out), BufferStatus::Done);
    EXPECT_EQ(RValue_GetKind(&out), RVK_Int64);
    EXPECT_EQ(out.i64, 0x01020304);
    ASSERT_EQ(b.Read(kBufferData_F64, &out), BufferStatus::Done);
    EXPECT_EQ(out.real, 1.5);
    EXPECT_EQ(b.Read(kBufferData_S32, &out), BufferStatus::Failed);  // past the end
    GeneralBuffer fixed(3, kBufferType_Fixed, 1);
    EXPECT_EQ(fixed.Write(kBufferData_U32, &v), BufferStatus::NoRoom);
    EXPECT_EQ(fixed.position, 0);
}
