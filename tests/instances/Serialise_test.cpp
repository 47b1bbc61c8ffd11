// The saved-game record of an instance: a round trip through a grow buffer and truncated records.
#include <cstring>

#include "InstancesFixture.h"
#include "game/InstanceSerialise.h"
#include "io/Buffer.h"
#include "script/ScriptString.h"

namespace {

// The float fields of the record other than x and y, each with a value away from its default.
struct FloatField {
    const char* name;
    // A pointer to member lets one table serve both sides: MakeSource writes through it and the
    // round trip reads through it. A float field added to the record is not covered until it has a
    // row here.
    float CInstance::*field;
    float value;
};
// The values do not agree with each other on purpose of the check: a speed of 3 in direction 90
// would not give hspeed -1 and vspeed 6. A load that recomputed one field from another, instead of
// reading it, would fail.
const FloatField kFloatFields[] = {
    {"image_index", &CInstance::image_index, 2.5f},
    {"image_speed", &CInstance::image_speed, 0.25f},
    {"image_xscale", &CInstance::image_xscale, 2.0f},
    {"image_yscale", &CInstance::image_yscale, -1.5f},
    {"image_angle", &CInstance::image_angle, 45.0f},
    {"image_alpha", &CInstance::image_alpha, 0.5f},
    {"depth", &CInstance::depth, -20.0f},
    {"xstart", &CInstance::xstart, 1},
    {"ystart", &CInstance::ystart, 2},
    {"xprevious", &CInstance::xprevious, 3},
    {"yprevious", &CInstance::yprevious, 4},
    {"direction", &CInstance::direction, 90},
    {"speed", &CInstance::speed, 3},
    {"friction", &CInstance::friction, 0.125f},
    {"gravity_direction", &CInstance::gravity_direction, 180},
    {"gravity", &CInstance::gravity, 0.5f},
    {"hspeed", &CInstance::hspeed, -1},
    {"vspeed", &CInstance::vspeed, 6},
    {"bboxLeft", &CInstance::bboxLeft, 10},
    {"bboxRight", &CInstance::bboxRight, 30},
    {"bboxTop", &CInstance::bboxTop, 5},
    {"bboxBottom", &CInstance::bboxBottom, 25},
};

// The float fields of the path and timeline record, set through their setters.
struct PathField {
    const char* name;
    // The setter takes the instance, not the record, because MakeSource never creates a
    // PathTimelineRecord itself. The values are read back from the record directly through the
    // member pointer below.
    void (*set)(CInstance*, float);
    float PathTimelineRecord::*field;
    float value;
};
const PathField kPathFields[] = {
    {"pathPosition", Instance_SetPathPosition, &PathTimelineRecord::pathPosition, 0.75f},
    {"pathPositionPrevious", Instance_SetPathPositionPrevious, &PathTimelineRecord::pathPositionPrevious, 0.5f},
    {"pathSpeed", Instance_SetPathSpeed, &PathTimelineRecord::pathSpeed, 2},
    {"pathScale", Instance_SetPathScale, &PathTimelineRecord::pathScale, 1.5f},
    {"pathOrientation", Instance_SetPathOrientation, &PathTimelineRecord::pathOrientation, 30},
    {"pathOriginX", Instance_SetPathOriginX, &PathTimelineRecord::pathOriginX, 11},
    {"pathOriginY", Instance_SetPathOriginY, &PathTimelineRecord::pathOriginY, 12},
    {"timelinePositionPrevious", Instance_SetTimelinePositionPrevious, &PathTimelineRecord::timelinePositionPrevious,
     4},
    {"timelinePosition", Instance_SetTimelinePosition, &PathTimelineRecord::timelinePosition, 5},
    {"timelineSpeed", Instance_SetTimelineSpeed, &PathTimelineRecord::timelineSpeed, 0.5f},
};

} // namespace

// Two objects are loaded so that a source of object 1 can be read into a destination built as
// object 0. No room is entered; the instances are made with new and are not placed in one.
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
        // The id is given explicitly so that the byte test can expect it in the record.
        CInstance* i = new CInstance(12.5f, -3.0f, 100321, 1, false);
        i->sprite_index = 4;
        i->image_blend = 0x123456;
        i->mask_index = 7;
        for (const FloatField& f : kFloatFields)
            i->*f.field = f.value;
        // Twelve different values, 100 to 111, so an alarm that is dropped or shifted by one slot
        // is noticed.
        for (int32_t k = 0; k < 12; ++k) i->alarm[k] = 100 + k;
        // Assigned, not combined with what the constructor left, because the byte test expects the
        // whole word to be exactly 0x64.
        i->instanceFlags = kInstanceFlag_Persistent | kInstanceFlag_Solid | kInstanceFlag_Created;
        i->layer = 42;
        Instance_SetPathIndex(i, 3);
        Instance_SetPathEndAction(i, 2);
        Instance_SetTimelineIndex(i, 1);
        for (const PathField& f : kPathFields)
            f.set(i, f.value);
        // One property for each of three value kinds. 2^40 does not fit in 32 bits, so a narrowed
        // integer would be caught; the cast must come before the shift, which would overflow a
        // plain int.
        RValue_SetReal(i->GetOrAddProperty(3000), 9.75);
        RValue_SetString(i->GetOrAddProperty(3001), "saved");
        RValue_SetInt64(i->GetOrAddProperty(3002), int64_t(1) << 40);
        return i;
    }
};

TEST_F(SerialiseTest, RoundTripsEveryField) {
    CInstance* src = MakeSource();
    // Eight bytes cannot hold even the first three fields, which take twelve, so the buffer has to
    // grow while the record is written.
    GeneralBuffer buffer(8, kBufferType_Grow, 1);
    ASSERT_TRUE(Instance_Serialise(src, &buffer));
    // Writing leaves the position behind the record, so it must go back to the start before the
    // load.
    buffer.Seek(kBufferSeek_Start, 0);
    CInstance* dst = new CInstance(0, 0, 100999, 0, false);
    // The flag is set on the destination alone. The load has to take over the source's flags and
    // still keep this bit, so overwriting the whole word would fail the check below.
    dst->instanceFlags |= kInstanceFlag_OnLayer;
    ASSERT_TRUE(Instance_Deserialise(dst, &buffer, false));
    // The reader must use up exactly what the writer produced; a leftover or missing field at the
    // end shows here even if the values above it match.
    EXPECT_EQ(buffer.position, buffer.usedSize);

    EXPECT_EQ(dst->id, 100321);
    EXPECT_EQ(dst->instanceFlags, src->instanceFlags | kInstanceFlag_OnLayer);
    EXPECT_EQ(dst->object_index, 1);
    // The record holds only the object index, so the pointer has to be looked up again and moved
    // from object 0 to object 1.
    EXPECT_EQ(dst->object, src->object);
    EXPECT_EQ(dst->lastImageNumber, -1.0f);
    EXPECT_EQ(dst->sprite_index, 4);
    EXPECT_EQ(dst->image_blend, 0x123456u);
    EXPECT_EQ(dst->mask_index, 7);
    EXPECT_EQ(dst->x, 12.5f);
    EXPECT_EQ(dst->y, -3.0f);
    for (const FloatField& f : kFloatFields)
        EXPECT_EQ(dst->*f.field, f.value) << f.name;
    for (int32_t k = 0; k < 12; ++k) EXPECT_EQ(dst->alarm[k], 100 + k);
    EXPECT_EQ(dst->layer, 42);
    ASSERT_NE(dst->pathRecord, nullptr);
    const PathTimelineRecord& r = *dst->pathRecord;
    EXPECT_EQ(r.pathIndex, 3);
    EXPECT_EQ(r.pathEndAction, 2);
    EXPECT_EQ(r.timelineIndex, 1);
    for (const PathField& f : kPathFields)
        EXPECT_EQ(r.*f.field, f.value) << f.name;
    const RValue* a = dst->FindOwnById(3000);
    const RValue* s = dst->FindOwnById(3001);
    const RValue* n = dst->FindOwnById(3002);
    ASSERT_TRUE(a && s && n);
    // The kind is checked as well as the value: 2^40 is also exact as a double, so an integer that
    // came back as a real could otherwise go unnoticed.
    EXPECT_EQ(RValue_GetKind(a), RVK_Number);
    EXPECT_EQ(a->real, 9.75);
    EXPECT_EQ(RValue_GetKind(s), RVK_String);
    EXPECT_STREQ(Value_GetStringOrEmpty(s), "saved");
    EXPECT_EQ(RValue_GetKind(n), RVK_Int64);
    EXPECT_EQ(n->i64, int64_t(1) << 40);
}

// A round trip still passes when writer and reader change in the same way. Comparing with fixed
// bytes catches that for the first three fields: 100321 is 0x000187E1, so e1 comes first.
TEST_F(SerialiseTest, RecordStartsWithIdFlagsAndObject) {
    CInstance* src = MakeSource();
    GeneralBuffer buffer(0, kBufferType_Grow, 1);
    ASSERT_TRUE(Instance_Serialise(src, &buffer));
    // s32 id 100321, u32 flags 0x64, s32 object 1, little-endian and unpadded.
    const uint8_t head[] = {0xe1, 0x87, 0x01, 0x00, 0x64, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    // Stops the test before memcmp could read beyond a record that is too short.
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
        // With a cut of 0 there is nothing to copy, and memcpy requires valid pointers even for a
        // length of zero.
        if (cut > 0) std::memcpy(part.data, full.data, static_cast<size_t>(cut));
        // A new destination for every cut, so fields filled in by one partial load cannot affect
        // the next.
        CInstance* dst = new CInstance(0, 0, 100998, 0, false);
        EXPECT_FALSE(Instance_Deserialise(dst, &part, false)) << "cut at " << cut;
        EXPECT_LE(part.position, cut + 1);
    }
}

TEST(BufferTest, TypedWriteAndReadAreLittleEndianAndAligned) {
    // The first write fills the two bytes of capacity. The second starts at 2, is aligned up to 4
    // and ends at 8, so the buffer must grow and bytes 2 and 3 become zero padding.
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
    // The read skips the same padding as the write. An unsigned 32-bit value comes back as Int64,
    // because its upper half would not fit in an Int32.
    ASSERT_EQ(b.Read(kBufferData_U32, &out), BufferStatus::Done);
    EXPECT_EQ(RValue_GetKind(&out), RVK_Int64);
    EXPECT_EQ(out.i64, 0x01020304);
    ASSERT_EQ(b.Read(kBufferData_F64, &out), BufferStatus::Done);
    EXPECT_EQ(out.real, 1.5);
    EXPECT_EQ(b.Read(kBufferData_S32, &out), BufferStatus::Failed);  // past the end
    GeneralBuffer fixed(3, kBufferType_Fixed, 1);
    // Four bytes do not fit into three, and a fixed buffer does not grow. The refused write must
    // leave the position at 0.
    EXPECT_EQ(fixed.Write(kBufferData_U32, &v), BufferStatus::NoRoom);
    EXPECT_EQ(fixed.position, 0);
}
