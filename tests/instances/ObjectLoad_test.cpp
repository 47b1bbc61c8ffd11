// The OBJT reader: entry layouts by format version, sprite words, holes, names, duplicate events, the internal
// object, table order, and malformed chunks refused with a message.
#include <cstring>

#include "InstancesFixture.h"
#include "instances/CTimeLine.h"
#include "script/CodeBlock.h"

namespace {

// Only the name is set; the rest keeps its ObjectSpec default, which is why obj_a below is
// expected to have a parentIndex of -1.
ObjectSpec Named(const std::string& name) {
    ObjectSpec o;
    o.name = name;
    return o;
}

}  // namespace

TEST_F(InstancesTest, EntryFieldsAndTheInternalObject) {
    ObjectSpec a = Named("obj_a");
    a.solid = true;
    a.persistent = true;
    a.visible = false;
    a.depth = -7;
    a.mask = 4;
    a.spriteWord = 2;
    // A record that is not present still uses up its index, so obj_c lands at 2 rather than 1.
    // Asking for the name of the hole gives the same "<undefined>" as an index beyond the table.
    ObjectSpec hole;
    hole.present = false;
    ASSERT_TRUE(Load("", {a, hole, Named("obj_c")}));

    // Three records plus the internal object, which the load adds after the last one: it takes
    // index 3, and its name ends in that index.
    EXPECT_EQ(Object_Count(), 4);
    EXPECT_EQ(g_InternalObjectIndex, 3);
    EXPECT_STREQ(Object_GetName(3), "__ZQInternalObject__3");
    EXPECT_STREQ(Object_GetName(0), "obj_a");
    EXPECT_STREQ(Object_GetName(1), "<undefined>");
    EXPECT_STREQ(Object_GetName(77), "<undefined>");
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_TRUE(Object_Exists(2));

    CObject* o = Object_FindByIndex(0);
    ASSERT_NE(o, nullptr);
    // An exact compare of the low byte, so an unexpected extra flag fails here just as a missing
    // one does. Constructed and CollisionPrepared have no counterpart in the spec; the load sets
    // them.
    EXPECT_EQ(o->flags & 0xFF, kObjectFlag_Solid | kObjectFlag_Persistent | kObjectFlag_Constructed |
                                   kObjectFlag_CollisionPrepared);
    EXPECT_EQ(o->depth, -7);
    EXPECT_EQ(o->maskIndex, 4);
    EXPECT_EQ(o->spriteIndex, 2);
    EXPECT_EQ(o->parentIndex, -1);
}

// The first word loses bit 31 and gives 5. All ones must stay -1, and a word that also has bit 28
// set is kept whole as 0x90000005, a negative int32. Clearing bit 31 in every case would break the
// last two.
TEST_F(InstancesTest, SpriteWordsKeepOrClearBit31) {
    struct Case {
        uint32_t word;
        int32_t sprite;
    } cases[] = {{5u | 0x80000000u, 5}, {0xFFFFFFFFu, -1}, {5u | 0x80000000u | 0x10000000u, int32_t(0x90000005u)}};
    std::vector<ObjectSpec> objects;
    for (const Case& c : cases) {
        ObjectSpec o = Named("s");
        o.spriteWord = c.word;
        objects.push_back(o);
    }
    ASSERT_TRUE(Load("", objects));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Object_FindByIndex(static_cast<int32_t>(i))->spriteIndex, cases[i].sprite) << i;
}

// One object is written in three format versions. Its friction, awake and kinematic values are
// chosen to differ from what version 8 is expected to give, so a field wrongly read from the file
// shows up.
TEST_F(InstancesTest, PhysicsBlockByFormatVersion) {
    ObjectSpec p = Named("phys");
    p.usesPhysics = true;
    p.shape = 2;
    p.density = 0.75f;
    p.friction = 0.9f;
    p.awake = false;
    p.kinematic = true;
    p.vertices = {1, 2, 3, 4, 5, 6};
    // The code index is -1, yet HasEvent must still report the event. It acts as a marker behind
    // the physics data: a block skipped with the wrong size would make the reader miss it.
    p.events.push_back({EVENT_STEP, 0, -1});
    for (uint8_t version : {5, 8, 9}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(Load("", {p}, version));
        CObject* o = Object_FindByIndex(0);
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->HasEvent(EVENT_STEP, 0)) << "the event lists follow the block of the version";
        if (version == 5) {
            EXPECT_FALSE(o->usesPhysics);
            EXPECT_EQ(o->physicsVertexCount, 0);
            EXPECT_EQ(o->density, 0.0f);
        } else {
            EXPECT_TRUE(o->usesPhysics);
            EXPECT_EQ(o->collisionShape, 2);
            EXPECT_EQ(o->density, 0.75f);
            // The six floats count as three pairs while the array stays flat, so element 4 is the
            // first value of the third pair.
            ASSERT_EQ(o->physicsVertexCount, 3);
            EXPECT_EQ(o->physicsVertices[4], 5.0f);
            if (version == 8) {
                // Version 8 does not take friction from the spec's 0.9: the field must hold
                // exactly the float nearest to 0.2. Copying with memcpy reads the bits without
                // breaking the aliasing rules.
                uint32_t bits;
                std::memcpy(&bits, &o->friction, 4);
                EXPECT_EQ(bits, 0x3E4CCCCDu);
                EXPECT_TRUE(o->awake);
                EXPECT_FALSE(o->kinematic);
            } else {
                EXPECT_EQ(o->friction, 0.9f);
                EXPECT_FALSE(o->awake);
                EXPECT_TRUE(o->kinematic);
            }
        }
        // The next version is loaded within the same test, so the objects and game data of this
        // pass have to go first.
        Object_FreeAll();
        GameData_Reset();
    }
}

TEST_F(InstancesTest, EmptyNameIsNullAndASecondRecordReplacesTheFirst) {
    std::string code = LogHandler("first", 1) + LogHandler("second", 2);
    // The events need code indices before any file has been built, so the text is indexed first.
    // Load must get the same text, or first and second would no longer match its entries.
    IndexCode(code);
    const int first = Code("first"), second = Code("second");

    ObjectSpec o;  // no name
    o.events.push_back({EVENT_STEP, 0, first});
    o.events.push_back({EVENT_STEP, 0, second});
    ASSERT_TRUE(Load(code, {o}));
    // An object without a name gives a null pointer, unlike the "<undefined>" of a hole, so a
    // caller has to handle both.
    EXPECT_EQ(Object_GetName(0), nullptr);
    CObject* obj = Object_FindByIndex(0);
    ASSERT_EQ(obj->events.count, 1);
    EXPECT_EQ(obj->ownEventCount, 1) << "the replaced handler is freed, not kept";
    CEvent* ev = obj->events.Find(Event_Key(EVENT_STEP, 0));
    ASSERT_NE(ev, nullptr);
    ASSERT_NE(ev->code, nullptr);
    EXPECT_EQ(ev->code->codeIndex, second);
}

// The walk goes bucket by bucket, not by rising index. With 512 buckets, 0 and 512 share the first
// and 1 and 513 the second; the 600 records and the internal object put two entries in buckets 0
// to 88.
TEST_F(InstancesTest, TableOrderInterleavesBucketsAboveFiveHundredTwelve) {
    std::vector<ObjectSpec> objects(600, Named("o"));
    ASSERT_TRUE(Load("", objects));
    std::vector<int32_t> order;
    Object_ForEach([&](CObject* o) { order.push_back(o->index); });
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ((std::vector<int32_t>{order[0], order[1], order[2], order[3]}), (std::vector<int32_t>{0, 512, 1, 513}));
    EXPECT_STREQ(Object_GetName(600), "__ZQInternalObject__600");
}

// The search starts at the parent, so no object descends from itself: r at index 2 matches 1 and 0
// but not 2.
TEST_F(InstancesTest, IsDescendantOfWalksAncestorsOnly) {
    ObjectSpec p = Named("p"), q = Named("q"), r = Named("r"), loop = Named("loop");
    q.parent = 0;
    r.parent = 1;
    loop.parent = 3;  // its own parent: the chain never reaches a root
    ASSERT_TRUE(Load("", {p, q, r, loop}));
    CObject* R = Object_FindByIndex(2);
    EXPECT_TRUE(R->IsDescendantOf(0));
    EXPECT_TRUE(R->IsDescendantOf(1));
    EXPECT_FALSE(R->IsDescendantOf(2));
    EXPECT_FALSE(Object_FindByIndex(0)->IsDescendantOf(0));
    EXPECT_EQ(Object_FindByIndex(3)->parent, nullptr) << "an object is not its own parent";
    EXPECT_EQ(R->parent, Object_FindByIndex(1));
    EXPECT_EQ(Object_FindByIndex(1)->children.Find(2), R);
}

// Malformed chunks: each mutation of a good file points something outside it; the load fails and says so.
TEST_F(InstancesTest, MalformedEntriesFailTheLoadWithAMessage) {
    ObjectSpec a = Named("a");
    a.events.push_back({EVENT_STEP, 0, -1});
    ASSERT_TRUE(Load("", {a}));
    // A copy, because each mutation has to start from the intact bytes after the loaded data has
    // been reset.
    const std::vector<uint8_t> good = file_;
    Object_FreeAll();
    GameData_Reset();

    // The OBJT chunk's data: find the tag.
    size_t at = 8;
    // A chunk is a four-byte tag, a little-endian length and that many bytes of data, hence the
    // step of 8 plus the length. The bound keeps both the tag and the length inside the file.
    while (at + 8 <= good.size() && std::memcmp(&good[at], "OBJT", 4) != 0)
        at += 8 + (good[at + 4] | good[at + 5] << 8 | good[at + 6] << 16 | uint32_t(good[at + 7]) << 24);
    ASSERT_LT(at, good.size());
    const size_t body = at + 8;
    // The top byte is widened to uint32_t before the shift, since a value of 0x80 or more would
    // not fit a signed int once moved up by 24.
    auto u32 = [&](const std::vector<uint8_t>& f, size_t p) {
        return f[p] | f[p + 1] << 8 | f[p + 2] << 16 | uint32_t(f[p + 3]) << 24;
    };
    auto put = [](std::vector<uint8_t>& f, size_t p, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[p + i] = uint8_t(v >> (8 * i));
    };
    // The chunk data opens with the object count, followed by one offset per object. The offset is
    // used directly as a position in the file, not relative to the chunk.
    const uint32_t entry = u32(good, body + 4);
    // Each row damages one word. The counts are large enough to upset 32-bit size sums: 0x40000000
    // entries of four bytes come to 2^32, which wraps to 0. The last row patches slot 3 of the
    // event list offsets, which start at entry + 88.
    struct Mutation {
        const char* what;
        size_t at;
        uint32_t value;
    } mutations[] = {
        {"count", body, 0x40000000u},
        {"entry offset", body + 4, 0xFFFFFF00u},
        {"name offset", entry, 0xFFFFFF00u},
        {"vertex count", entry + 68, 0x10000000u},
        {"event type count", entry + 84, 0x20000000u},
        {"event list offset", entry + 88 + 4 * 3, 0xFFFFFFF0u},
    };
    for (const Mutation& m : mutations) {
        SCOPED_TRACE(m.what);
        std::vector<uint8_t> bad = good;
        put(bad, m.at, m.value);
        EXPECT_FALSE(GameData_LoadBuffer(bad.data(), bad.size()));
        // The text is read before GameData_Reset runs, while it still belongs to this failed load.
        EXPECT_NE(std::string(GameData_FailText()), "");
        Object_FreeAll();
        GameData_Reset();
    }
}
