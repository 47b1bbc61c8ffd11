// The rollback game state of managed instances: its byte layout, a save and restore that brings the saved values,
// shared structs and references back, the deepest nesting of values, the preference encoding, the diff report (deep
// values too) and the input packing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "builtins/InstanceBuiltins.h"
#include "game/Step.h"
#include "instances/RollbackFlags.h"
#include "input/InputState.h"
#include "io/Buffer.h"
#include "physics/InstanceGeometry.h"
#include "rooms/CRoom.h"
#include "rooms/RoomDraw.h"
#include "rooms/cameras/CCamera.h"
#include "rooms/cameras/CameraRender.h"
#include "multiplayer/RollbackFrame.h"
#include "multiplayer/RollbackGameState.h"
#include "multiplayer/RollbackInput.h"
#include "script/Function.h"
#include "script/ObjectModel.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/Variable.h"
#include "sequences/AnimCurve.h"
#include "tests/builtins/BuiltinsFixture.h"
#include "tools/lib/RollbackStateWriter.h"

namespace {

const char* kCode = R"(
.code base_cleanup
    push.i 3
    conv.i.v
    call.i itest_log 1
    popz.v
.code base_destroy
    push.i 2
    conv.i.v
    call.i itest_log 1
    popz.v
)";

class GameStateTest : public BuiltinsTest {
  protected:
    void Customise(std::vector<ObjectSpec>& objects) override {
        code_ = kCode;
        objects[kBase].managed = true;
        objects[kBase].events = {{EVENT_CLEANUP, 0, Named("base_cleanup")}, {EVENT_DESTROY, 0, Named("base_destroy")}};
    }
    void TearDown() override {
        g_RollbackGameRunning = false;
        g_RollbackDeferredDestroyCount = 0;
        BuiltinsTest::TearDown();
    }

    // s32 N and the records of the room's managed instances, with their id list.
    std::vector<uint8_t> Save(std::vector<uint8_t>* ids) {
        GeneralBuffer b(128, kBufferType_Grow, 1);
        uint8_t* idBytes = nullptr;
        int32_t idLength = 0, count = 0;
        EXPECT_TRUE(Rollback_SaveInstances(&b, &idBytes, &idLength, &count));
        ids->assign(idBytes, idBytes + idLength);
        MemoryManager::Free(idBytes);
        return std::vector<uint8_t>(b.data, b.data + b.position);
    }
    bool Restore(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& ids) {
        GeneralBuffer b(static_cast<int32_t>(bytes.size()), kBufferType_Fixed, 1);
        std::memcpy(b.data, bytes.data(), bytes.size());
        return Rollback_RestoreInstances(&b, ids.data(), static_cast<int32_t>(ids.size()));
    }
    static RValue* Var(ScriptObject* o, const char* name) { return o->FindProperty(name); }
    // Sets the variable to a value holding the object.
    static void SetObjectVar(ScriptObject* o, const char* name, ScriptObject* object) {
        RValue v = RValue_Undefined();
        RValue_SetObject(&v, object);
        o->SetValue(name, &v, 0);
        RValue_Free(&v);
    }
};

TEST_F(GameStateTest, AStructVariableHasTheDocumentedBytes) {
    CInstance* a = At(kBase, 10, 20);
    RValue s = RValue_Undefined();
    ScriptObject* st = Object_InitStruct(&s);
    st->SetReal("b", 1);
    a->SetValue("a", &s, 0);
    RValue_Free(&s);
    std::vector<uint8_t> ids;
    std::vector<uint8_t> bytes = Save(&ids);
    ASSERT_EQ(ids.size(), 8u);
    EXPECT_EQ(ids[0], 1);
    int32_t id;
    std::memcpy(&id, ids.data() + 4, 4);
    EXPECT_EQ(id, a->id);
    RollbackStateWriter w;  // the variables block at the end of the record
    w.Variables(1);
    w.Name("a");
    w.StructStart(0, 1);
    w.Name("b");
    w.Number(1);
    ASSERT_GE(bytes.size(), w.bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<long>(w.bytes.size()), bytes.end()), w.bytes);
    // The record's flags word never carries the tree or layer bits.
    uint32_t flags;
    std::memcpy(&flags, bytes.data() + 4, 4);
    EXPECT_EQ(flags & (0x8000u | 0x400u), 0u);
    EXPECT_NE(flags & kInstanceFlag_Managed, 0u);
}

TEST_F(GameStateTest, ARestoreBringsTheSavedFrameBack) {
    CInstance* a = At(kBase, 10, 20);
    CInstance* b = At(kBase, 30, 40);
    CInstance* plain = At(kOther, 5, 5);
    RValue s = RValue_Undefined();
    ScriptObject* shared = Object_InitStruct(&s);
    shared->SetReal("hp", 3);
    shared->SetValue("me", &s, 0);  // a struct holding itself
    a->SetValue("shared", &s, 0);
    b->SetValue("shared", &s, 0);
    RValue_Free(&s);
    RValue ref = RValue_Ref((uint64_t(REF_Instance) << 32) | uint32_t(b->id));
    a->SetValue("target", &ref, 0);
    SetObjectVar(a, "myself", a);
    std::vector<uint8_t> ids;
    std::vector<uint8_t> saved = Save(&ids);

    // Later frames: a moves, its struct is replaced, b gains a variable, a third managed instance appears.
    a->x = 99;
    a->alarm[3] = 7;
    RValue other = RValue_Real(5);
    a->SetValue("shared", &other, 0);
    b->SetValue("extra", &other, 0);
    CInstance* late = At(kBase, 1, 1);
    plain->x = 77;
    EventLog().clear();
    g_RollbackRestoreFrame = 0;
    ASSERT_TRUE(Restore(saved, ids));

    EXPECT_EQ(a->x, 10);
    EXPECT_EQ(a->alarm[3], -1);
    RValue* sa = Var(a, "shared");
    RValue* sb = Var(b, "shared");
    ASSERT_TRUE(sa && sb);
    ASSERT_EQ(RValue_GetKind(sa), RVK_Struct);
    ASSERT_EQ(RValue_GetKind(sb), RVK_Struct);
    EXPECT_EQ(sa->obj, sb->obj);  // still one struct
    EXPECT_EQ(RValue_GetReal(Var(sa->obj, "hp")), 3);
    EXPECT_EQ(Var(sa->obj, "me")->obj, sa->obj);  // and still holding itself
    RValue* t = Var(a, "target");
    ASSERT_EQ(RValue_GetKind(t), RVK_Ref);
    EXPECT_EQ(static_cast<int32_t>(t->bits & 0xFFFFFFFF), b->id);
    EXPECT_EQ(Var(a, "myself")->obj, a);
    EXPECT_EQ(RValue_GetReal(Var(b, "extra")), 5);  // not in the state: keeps its live value
    EXPECT_EQ(plain->x, 77);                        // unmanaged: not part of the state
    // The late instance is gone: Clean Up ran, Destroy did not.
    EXPECT_NE(late->instanceFlags & kInstanceFlag_Destroyed, 0u);
    std::vector<int> markers;
    for (const EventLogEntry& e : EventLog()) markers.push_back(static_cast<int>(e.arg));
    EXPECT_EQ(markers, std::vector<int>{3});
}

// Destroys deferred since the saved frame are undone or done by the restore, and the count of those waiting to be
// finished follows: a sync-test game that destroys instances every frame would otherwise count up for ever, and
// every frame's clean-up would walk the whole room.
TEST_F(GameStateTest, ARestoreTakesTheDestroysItUndoesOrDoesOffTheWaitingCount) {
    g_RollbackGameRunning = true;
    g_RollbackCurrentFrame = 5;
    CInstance* a = At(kBase, 10, 20);
    std::vector<uint8_t> ids;
    std::vector<uint8_t> saved = Save(&ids);
    CInstance* late = At(kBase, 1, 1);
    Instance_DestroyWithRules(a, a, -1, true, false);
    Instance_DestroyWithRules(late, late, -1, true, false);
    ASSERT_EQ(g_RollbackDeferredDestroyCount, 2);
    ASSERT_NE(a->instanceFlags & kInstanceFlag_DeferredDestroy, 0u);
    g_RollbackRestoreFrame = 0;
    ASSERT_TRUE(Restore(saved, ids));
    EXPECT_EQ(a->instanceFlags & (kInstanceFlag_DeferredDestroy | kInstanceFlag_Destroyed), 0u) << "alive again";
    EXPECT_NE(late->instanceFlags & kInstanceFlag_Destroyed, 0u);
    EXPECT_EQ(g_RollbackDeferredDestroyCount, 0);
    g_RollbackCurrentFrame = 0;
}

// A restore that gives an instance its saved speed in a room where nothing moved any more: the next motion pass
// moves it.
TEST_F(GameStateTest, ARestoredSpeedMovesTheInstanceInTheNextMotionPass) {
    CInstance* a = At(kBase, 10, 20, false);
    a->hspeed = 2;
    Instance_ComputeDirectionSpeed(a);
    std::vector<uint8_t> ids;
    std::vector<uint8_t> saved = Save(&ids);
    a->hspeed = 0;
    Instance_ComputeDirectionSpeed(a);
    HandleInstanceMovement(false);
    HandleInstanceMovement(false);
    EXPECT_EQ(a->x, 10);
    g_RollbackRestoreFrame = 0;
    ASSERT_TRUE(Restore(saved, ids));
    EXPECT_EQ(a->x, 10);
    HandleInstanceMovement(false);
    EXPECT_EQ(a->x, 12);
    EXPECT_EQ(a->y, 20);
}

// An animation curve held by an instance is written with its channels and points and read back as a new curve
// with the same content; the mouse-over state the input phase keeps goes into the record and comes back from it.
TEST_F(GameStateTest, ACurveAndTheMouseOverStateGoThroughTheState) {
    static std::map<int32_t, uint16_t> mouse;
    mouse.clear();
    const RollbackFrameHooks saved = g_RollbackFrameHooks;
    g_RollbackFrameHooks.mouseState = [](const CInstance* i) {
        auto it = mouse.find(i->id);
        return it == mouse.end() ? uint16_t(2) : it->second;
    };
    g_RollbackFrameHooks.setMouseState = [](CInstance* i, uint16_t state) { mouse[i->id] = state; };
    CInstance* a = At(kBase, 10, 20);
    mouse[a->id] = 5;
    AnimationCurve* curve = AnimCurve_Create();
    curve->name = MemoryManager::StrDup("wave");
    auto* ch = new AnimationCurveChannel;
    ch->name = MemoryManager::StrDup("ch");
    ch->type = 1;
    ch->iterations = 8;
    for (float x : {0.0f, 1.0f}) {
        auto* p = new CurvePoint;
        p->posx = x;
        p->value = x * 2;
        p->outY = 0.25f;
        ch->points.push_back(p);
    }
    curve->channels.push_back(ch);
    SetObjectVar(a, "c", curve);

    std::vector<uint8_t> ids;
    std::vector<uint8_t> bytes = Save(&ids);
    RollbackStateWriter w;  // the variables block at the end of the record
    w.Variables(1);
    w.Name("c");
    w.CurveStart(0, "wave", 1);
    w.Channel("ch", 1, 8, 2);
    w.Point(0, 0, 0, 0, 0, 0.25f);
    w.Point(1, 2, 0, 0, 0, 0.25f);
    w.Variables(0);
    ASSERT_GE(bytes.size(), w.bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<long>(w.bytes.size()), bytes.end()), w.bytes);
    int16_t state = 0;
    std::memcpy(&state, bytes.data() + 4 + 184, 2);  // field 48 of the first record
    EXPECT_EQ(state, 5);

    RValue other = RValue_Real(1);
    a->SetValue("c", &other, 0);
    mouse[a->id] = 10;
    g_RollbackRestoreFrame = 0;
    ASSERT_TRUE(Restore(bytes, ids));
    EXPECT_EQ(mouse[a->id], 5);
    RValue* c = Var(a, "c");
    ASSERT_TRUE(c);
    ASSERT_EQ(RValue_GetKind(c), RVK_Struct);
    ASSERT_EQ(c->obj->objectKind, kObjectKind_AnimationCurve);
    auto* back = static_cast<AnimationCurve*>(c->obj);
    EXPECT_NE(back, curve);
    EXPECT_STREQ(back->name, "wave");
    ASSERT_EQ(back->channels.size(), 1u);
    EXPECT_STREQ(back->channels[0]->name, "ch");
    EXPECT_EQ(back->channels[0]->type, 1);
    EXPECT_EQ(back->channels[0]->iterations, 8);
    ASSERT_EQ(back->channels[0]->points.size(), 2u);
    EXPECT_EQ(back->channels[0]->points[1]->posx, 1.0f);
    EXPECT_EQ(back->channels[0]->points[1]->value, 2.0f);
    EXPECT_EQ(back->channels[0]->points[1]->outY, 0.25f);
    g_RollbackFrameHooks = saved;
}

// A curve whose points run out before their count ends the read as a failure.
TEST_F(GameStateTest, ACutCurveFailsTheRead) {
    RollbackStateWriter w;
    w.S32(1);
    w.Record(kBase, 1, 2);
    w.Variables(1);
    w.Name("c");
    w.CurveStart(0, "cut", 1);
    w.Channel("ch", 0, 16, 3);
    w.Point(0, 1);
    GeneralBuffer* b = GeneralBuffer::Wrap(w.bytes.data(), static_cast<int32_t>(w.bytes.size()), kBufferType_Fixed, 1,
                                           false);
    std::vector<RollbackInstanceRecord> records;
    ErrorSuppressScope quiet;
    EXPECT_FALSE(Rollback_ReadInstancesDetached(b, &records));
    Rollback_ReleaseRecords(&records);
    delete b;
}

// Every cut and every flipped byte of a record holding a curve reads without harm (the read may fail).
TEST_F(GameStateTest, DamagedCurveRecordsReadWithoutHarm) {
    RollbackStateWriter w;
    w.S32(1);
    w.Record(kBase, 1, 2);
    w.Variables(1);
    w.Name("c");
    w.CurveStart(0, "wave", 2);
    w.Channel("a", 0, 16, 1);
    w.Point(0, 1);
    w.Channel("b", 2, 4, 2);
    w.Point(0, 0, -1, 0, 1, 0);
    w.Point(1, 1);
    w.Variables(0);
    const std::vector<uint8_t> good = w.bytes;
    auto read = [](std::vector<uint8_t> bytes) {
        GeneralBuffer* b =
            GeneralBuffer::Wrap(bytes.data(), static_cast<int32_t>(bytes.size()), kBufferType_Fixed, 1, false);
        std::vector<RollbackInstanceRecord> records;
        ErrorSuppressScope quiet;
        const bool ok = Rollback_ReadInstancesDetached(b, &records);
        Rollback_ReleaseRecords(&records);
        delete b;
        return ok;
    };
    EXPECT_TRUE(read(good));
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(read(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)))) << cut;
    for (size_t at = 4; at < good.size(); ++at)
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            std::vector<uint8_t> bytes = good;
            bytes[at] ^= flip;
            read(bytes);
        }
}

TEST_F(GameStateTest, ARecordWithoutItsInstanceGetsANewOne) {
    RollbackStateWriter w;
    w.S32(1);
    w.Record(kBase, 12, 34);
    w.Variables(2);
    w.Name("n");
    w.Int32(-4);
    w.Name("who");
    w.InstanceObject(100777, kBase);  // no such instance
    std::vector<uint8_t> ids = {1, 0, 0, 0, 0x09, 0x86, 0x01, 0x00};  // one id (99849) that names nothing live
    ErrorSuppressScope quiet;  // the reference to instance 100777 finds nothing
    ASSERT_TRUE(Restore(w.bytes, ids));
    std::vector<CInstance*> live = Rollback_SelectInstances();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_NE(live[0]->id, 99849);
    EXPECT_EQ(live[0]->object_index, kBase);
    EXPECT_EQ(live[0]->x, 12);
    EXPECT_EQ(RValue_GetKind(Var(live[0], "n")), RVK_Int32);
    EXPECT_EQ(Var(live[0], "n")->i32, -4);
}

TEST_F(GameStateTest, MalformedSectionsEndTheReadWithoutHarm) {
    RollbackStateWriter w;
    w.S32(1);
    w.Record(kBase, 1, 2);
    w.Variables(3);
    w.Name("a");
    w.ArrayBackRef(9);  // no array 9
    w.Name("b");
    w.U32(6);  // a struct value whose object would be an array owner
    w.S32(0);
    w.S32(5);
    w.U8(0);
    w.S32(1);
    w.S32(0);
    w.Name("c");
    w.U32(0x40);  // no such kind
    std::vector<uint8_t> bytes = w.bytes;
    for (size_t cut : {bytes.size(), bytes.size() - 3, size_t(30), size_t(2)}) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        GeneralBuffer* b = GeneralBuffer::Wrap(part.data(), static_cast<int32_t>(part.size()), kBufferType_Fixed, 1, false);
        std::vector<RollbackInstanceRecord> records;
        ErrorSuppressScope quiet;
        EXPECT_FALSE(Rollback_ReadInstancesDetached(b, &records)) << cut;
        Rollback_ReleaseRecords(&records);
        delete b;
    }
    // A count larger than the bytes left is refused at once.
    RollbackStateWriter huge;
    huge.S32(0x7FFFFFFF);
    GeneralBuffer* b = GeneralBuffer::Wrap(huge.bytes.data(), 4, kBufferType_Fixed, 1, false);
    std::vector<RollbackInstanceRecord> records;
    EXPECT_FALSE(Rollback_ReadInstancesDetached(b, &records));
    EXPECT_TRUE(records.empty());
    delete b;
}

// Values nested inside values: bytes nesting deeper than a state is written with end the read with an error instead
// of running the stack out, and a live value nested that deep is refused by the writer; the deepest nesting a
// state may hold reads back whole.
TEST_F(GameStateTest, NestingDeeperThanAStateHoldsIsRefused) {
    struct Case {
        const char* name;
        bool structs;
        int32_t depth;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"arrays at the limit", false, kRollbackMaxNesting, false},
        {"structs at the limit", true, kRollbackMaxNesting, false},
        {"arrays past the limit", false, kRollbackMaxNesting + 1, true},
        {"a hundred thousand arrays", false, 100000, true},
        {"a hundred thousand structs", true, 100000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each level holds the next: an array of one element or a struct of one variable "a".
        RollbackStateWriter w;
        for (int32_t i = 0; i < c.depth; ++i) {
            const bool last = i == c.depth - 1;
            if (c.structs) {
                w.StructStart(i, last ? 0 : 1);
                if (!last) w.Name("a");
            } else {
                w.ArrayStart(i, last ? 0 : 1);
            }
        }
        RValue v = RValue_Undefined();
        {
            ErrorSuppressScope quiet;
            Rollback_ReadStandalone(w.bytes.data(), static_cast<int32_t>(w.bytes.size()), &v);
            EXPECT_EQ(quiet.Raised(), c.refused);
        }
        int32_t depth = 0;
        for (const RValue* at = &v;;) {
            const RValue* next = nullptr;
            if (RValue_GetKind(at) == RVK_Array && at->arr) {
                ++depth;
                if (at->arr->length == 1) next = &at->arr->items[0];
            } else if (RValue_GetKind(at) == RVK_Struct && at->obj) {
                ++depth;
                next = Var(at->obj, "a");
            }
            if (!next) break;
            at = next;
        }
        if (!c.refused) {
            EXPECT_EQ(depth, c.depth);
            // What was read writes back as it was.
            ErrorSuppressScope quiet;
            EXPECT_EQ(Rollback_SerializeStandalone(&v), w.bytes);
            EXPECT_FALSE(quiet.Raised());
            // One level more is refused by the writer.
            RValue outer = RValue_Undefined();
            RValue_SetArray(&outer, ScriptArray_Create());
            ScriptArray_Resize(outer.arr, 1);
            RValue_Assign(&outer.arr->items[0], &v);
            Rollback_SerializeStandalone(&outer);
            EXPECT_TRUE(quiet.Raised());
            RValue_Free(&outer);
        }
        RValue_Free(&v);
    }
}

// Forty arrays, each the first element of the one before and each claiming as many elements as there are bytes
// left, followed by a megabyte of zeros: the read takes room for the elements it reads, not for the lengths the
// bytes claim (forty times sixteen megabytes).
TEST_F(GameStateTest, ArraysTakeRoomForTheElementsReadNotForTheLengthsClaimed) {
    constexpr int32_t kLevels = 40, kPadding = 1 << 20;
    RollbackStateWriter w;
    for (int32_t i = 0; i < kLevels; ++i) w.ArrayStart(i, (kLevels - 1 - i) * 13 + kPadding);
    w.Raw(kPadding);
    const int64_t before = MemoryManager::HeapBytesHeld();
    RValue v = RValue_Undefined();
    int64_t grown = 0;
    {
        ErrorSuppressScope quiet;
        Rollback_ReadStandalone(w.bytes.data(), static_cast<int32_t>(w.bytes.size()), &v);
        grown = MemoryManager::HeapBytesHeld() - before;
        EXPECT_TRUE(quiet.Raised() || RValue_GetKind(&v) == RVK_Array);
    }
    EXPECT_LT(grown, int64_t(64) << 20);
    // The innermost array holds the zeros read as numbers, until the bytes ran out.
    const RValue* at = &v;
    for (int32_t i = 1; i < kLevels && RValue_GetKind(at) == RVK_Array && at->arr && at->arr->length > 0; ++i)
        at = &at->arr->items[0];
    ASSERT_EQ(RValue_GetKind(at), RVK_Array);
    EXPECT_GT(at->arr->length, kPadding / 12 - 2);
    EXPECT_LE(at->arr->length, kPadding / 12 + 1);
    RValue_Free(&v);
}

TEST_F(GameStateTest, PreferencesEncodeAndDecode) {
    RValue s = RValue_Undefined();
    ScriptObject* st = Object_InitStruct(&s);
    st->SetReal("colour", 3);
    st->SetString("name", "blue");
    RollbackPreferences p = Rollback_EncodePrefs(&s);
    RValue_Free(&s);
    EXPECT_TRUE(p.valid);
    RValue back = RValue_Undefined();
    Rollback_DecodePrefs(p, &back);
    ASSERT_EQ(RValue_GetKind(&back), RVK_Struct);
    EXPECT_EQ(RValue_GetReal(Var(back.obj, "colour")), 3);
    EXPECT_STREQ(Value_GetStringOrEmpty(Var(back.obj, "name")), "blue");
    RValue_Free(&back);
    // Longer than a record holds: the record keeps 800 bytes.
    RValue big = RValue_Undefined();
    RValue_SetString(&big, std::string(900, 'x').c_str());
    RollbackPreferences q = Rollback_EncodePrefs(&big);
    RValue_Free(&big);
    EXPECT_GT(q.length, 800);
}

TEST_F(GameStateTest, AMethodReadOnItsOwnLeavesTheUnboundMethodOfItsFunctionAlone) {
    // A method of the first built-in bound to a struct {v: 1}, as a preference value.
    RollbackStateWriter w;
    w.U32(6);
    w.S32(0);  // not null
    w.S32(3);  // a bound method
    w.U8(0);
    w.S32(0);
    w.S32(0);  // function index
    w.S32(1);  // it has a bound self
    w.StructStart(1, 1);
    w.Name("v");
    w.Number(1);
    w.Variables(0);
    RValue read = RValue_Undefined();
    Rollback_ReadStandalone(w.bytes.data(), static_cast<int32_t>(w.bytes.size()), &read);
    ASSERT_EQ(RValue_GetKind(&read), RVK_Struct);
    ASSERT_NE(read.obj, nullptr);
    ASSERT_EQ(read.obj->objectKind, kObjectKind_Method);
    const RValue& self = static_cast<ScriptMethod*>(read.obj)->boundSelf;
    ASSERT_EQ(RValue_GetKind(&self), RVK_Struct);
    EXPECT_EQ(RValue_GetReal(Var(self.obj, "v")), 1);
    // method(undefined, 0) afterwards still gives a method with no self.
    int32_t methodId = -1;
    ASSERT_TRUE(Function_Find("method", &methodId));
    RValue args[2] = {RValue_Undefined(), RValue_Real(0)};
    RValue unbound = RValue_Undefined();
    Function_Call(BuiltinFunctionTable[methodId].function, BuiltinFunctionTable[methodId].argCount, unbound, nullptr,
                  nullptr, 2, args);
    ASSERT_EQ(RValue_GetKind(&unbound), RVK_Struct);
    ASSERT_NE(unbound.obj, nullptr);
    EXPECT_NE(unbound.obj, read.obj);
    EXPECT_TRUE(RValue_IsUnset(&static_cast<ScriptMethod*>(unbound.obj)->boundSelf));
    RValue_Free(&unbound);
    RValue_Free(&read);
}

TEST_F(GameStateTest, TheDiffReportNamesWhatDiffers) {
    auto state = [&](float x, int32_t hp) {
        RollbackStateWriter w;
        w.Header(4, 0);
        w.S32(1);
        w.Record(kBase, x, 20);
        w.Variables(1);
        w.Name("hp");
        w.Int32(hp);
        w.Raw(2);
        w.RandomState();
        return w.bytes;
    };
    std::vector<uint8_t> a = state(10, 5), b = state(11, 6), c = state(10, 5);
    ::testing::internal::CaptureStdout();
    Rollback_DiffStates(a.data(), static_cast<int32_t>(a.size()), c.data(), static_cast<int32_t>(c.size()));
    const std::string same = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(same.find("============= Diff =============\nDiff at byte position " + std::to_string(a.size()) +
                        "\n=========== End Diff ===========\n"),
              std::string::npos)
        << same;
    ::testing::internal::CaptureStdout();
    Rollback_DiffStates(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
    const std::string diff = ::testing::internal::GetCapturedStdout();
    for (const char* line : {"Instance 0 (obj_base) diff in i_x: 10.000000 11.000000",
                             "Instance 0 (obj_base) diff in i_bbox.left: 10.000000 11.000000",
                             "Instance 0 (obj_base) diff in varMap.hp: 5 6"})
        EXPECT_NE(diff.find(line), std::string::npos) << line << "\n" << diff;
    EXPECT_EQ(diff.find("i_y"), std::string::npos) << diff;
    // A prefix of the other: the shorter length and the length line.
    std::vector<uint8_t> cut(a.begin(), a.end() - 10);
    ::testing::internal::CaptureStdout();
    Rollback_DiffStates(a.data(), static_cast<int32_t>(a.size()), cut.data(), static_cast<int32_t>(cut.size()));
    const std::string prefix = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(prefix.find("Diff at byte position " + std::to_string(cut.size())), std::string::npos);
    EXPECT_NE(prefix.find("Diff in state len: base: " + std::to_string(a.size())), std::string::npos);
}

// Two states whose variable holds structs nested 4000 deep, differing only in the innermost number: the report
// names the difference, with its path cut short, since every level of the comparison holds the path to it.
TEST_F(GameStateTest, TheDiffReportCutsTheLongPathsOfDeepValues) {
    auto state = [&](double innermost) {
        RollbackStateWriter w;
        w.Header(4, 0);
        w.S32(1);
        w.Record(kBase, 10, 20);
        w.Variables(1);
        w.Name("a");
        for (int32_t i = 0; i < 4000; ++i) {
            w.StructStart(i, 1);
            w.Name("a");
        }
        w.Number(innermost);
        w.Raw(2);
        w.RandomState();
        return w.bytes;
    };
    std::vector<uint8_t> a = state(1), b = state(2);
    ::testing::internal::CaptureStdout();
    Rollback_DiffStates(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
    const std::string diff = ::testing::internal::GetCapturedStdout();
    const size_t at = diff.find("Instance 0 (obj_base) diff in varMap.a.varMap.a");
    ASSERT_NE(at, std::string::npos) << diff.substr(0, 2000);
    const std::string line = diff.substr(at, diff.find('\n', at) - at);
    EXPECT_LT(line.size(), 1100u);
    EXPECT_NE(line.find("...: 1.000000 2.000000"), std::string::npos) << line;
    EXPECT_EQ(std::count(diff.begin(), diff.end(), '\n'), 4) << diff.substr(0, 2000);
}

TEST_F(GameStateTest, TheDiffReportComparesCurvesPartByPart) {
    auto state = [&](const std::string& channel, float value) {
        RollbackStateWriter w;
        w.Header(4, 0);
        w.S32(1);
        w.Record(kBase, 10, 20);
        w.Variables(1);
        w.Name("c");
        w.CurveStart(0, "wave", 1);
        w.Channel(channel, 0, 16, 2);
        w.Point(0, 0);
        w.Point(1, value);
        w.Variables(0);
        w.Raw(2);
        w.RandomState();
        return w.bytes;
    };
    std::vector<uint8_t> a = state("ch", 2), b = state("other", 3);
    ::testing::internal::CaptureStdout();
    Rollback_DiffStates(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
    const std::string diff = ::testing::internal::GetCapturedStdout();
    for (const char* line : {"Instance 0 (obj_base) diff in varMap.c.channels[0]: ch other",
                             "Instance 0 (obj_base) diff in varMap.c.channels[0].points[1]: 2.000000 3.000000"})
        EXPECT_NE(diff.find(line), std::string::npos) << line << "\n" << diff;
    EXPECT_EQ(diff.find("points[0]"), std::string::npos) << diff;
}

TEST_F(GameStateTest, TheDiffReportComparesASharedStructOnceAndNamesAChangedSharing) {
    // Variables a and b of one record: a struct {v} held by both, or two structs {v} of their own.
    auto state = [&](double v, bool shared) {
        RollbackStateWriter w;
        w.Header(4, 0);
        w.S32(1);
        w.Record(kBase, 10, 20);
        w.Variables(2);
        w.Name("a");
        w.StructStart(0, 1);
        w.Name("v");
        w.Number(v);
        w.Name("b");
        if (shared) {
            w.StructBackRef(0);
        } else {
            w.StructStart(1, 1);
            w.Name("v");
            w.Number(v);
        }
        w.Raw(2);
        w.RandomState();
        return w.bytes;
    };
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> orig, rollback;
        size_t valueLines, graphLines;
    } cases[] = {
        {"both share a changed struct", state(1, true), state(2, true), 1, 0},
        {"the re-run holds two equal structs", state(1, true), state(1, false), 0, 1},
        {"both hold two structs of their own", state(1, false), state(2, false), 2, 0},
    };
    for (const Case& k : cases) {
        ::testing::internal::CaptureStdout();
        Rollback_DiffStates(k.orig.data(), static_cast<int32_t>(k.orig.size()), k.rollback.data(),
                            static_cast<int32_t>(k.rollback.size()));
        const std::string diff = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(count(diff, ".varMap.v: 1.000000 2.000000"), k.valueLines) << k.what << "\n" << diff;
        EXPECT_EQ(count(diff, "Instance 0 (obj_base) diff in graph structure: orig instance seen: 1 rollback instance "
                              "seens: 0"),
                  k.graphLines)
            << k.what << "\n" << diff;
    }
}

TEST_F(GameStateTest, TheDiffReportComparesTheBoundSelfOfEveryMethod) {
    // Variables m1 and m2 of one record, each a method of the first built-in bound to a struct {v}.
    auto state = [&](double v) {
        RollbackStateWriter w;
        w.Header(4, 0);
        w.S32(1);
        w.Record(kBase, 10, 20);
        w.Variables(2);
        int32_t number = 0;
        for (const char* name : {"m1", "m2"}) {
            w.Name(name);
            w.U32(6);
            w.S32(0);  // not null
            w.S32(3);  // a bound method
            w.U8(0);
            w.S32(number++);
            w.S32(0);  // function index
            w.S32(1);  // it has a bound self
            w.StructStart(number++, 1);
            w.Name("v");
            w.Number(v);
            w.Variables(0);  // the method's own variables
        }
        w.Raw(2);
        w.RandomState();
        return w.bytes;
    };
    std::vector<uint8_t> a = state(1), b = state(2);
    ::testing::internal::CaptureStdout();
    Rollback_DiffStates(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
    const std::string diff = ::testing::internal::GetCapturedStdout();
    for (const char* line : {"Instance 0 (obj_base) diff in varMap.m1.varMap.v: 1.000000 2.000000",
                             "Instance 0 (obj_base) diff in varMap.m2.varMap.v: 1.000000 2.000000"})
        EXPECT_NE(diff.find(line), std::string::npos) << line << "\n" << diff;
}

TEST_F(GameStateTest, TheMouseRoomPositionPacksEachCoordinateThroughItsOwnWindowPoint) {
    // A 640x480 window split into two views stacked one over the other: the top one shows room (0, 0, 640, 240),
    // the bottom one room (1000, 2000, 320, 120) at half scale.
    CRoom* room = Room_Current();
    ASSERT_NE(room, nullptr);
    const CameraRenderHooks savedHooks = g_CameraRenderHooks;
    g_CameraRenderHooks.windowSize = [](int32_t* w, int32_t* h) {
        *w = 640;
        *h = 480;
    };
    g_CameraRenderHooks.keepAspect = [] { return false; };
    g_AppSurfaceState.width = 640;
    g_AppSurfaceState.height = 480;
    room->enableViews = 1;
    std::vector<int32_t> cameras;
    auto view = [&](int k, float x, float y, float w, float h, int32_t py) {
        CView* v = room->views[k];
        v->visible = 1;
        v->xview = x;
        v->yview = y;
        v->wview = w;
        v->hview = h;
        v->xport = 0;
        v->yport = py;
        v->wport = 640;
        v->hport = 240;
        CCamera* c = Camera_Create();
        Camera_SetUpForView(c, x, y, w, h, -1, -1, 0, 0, -1);
        v->cameraID = c->id;
        cameras.push_back(c->id);
    };
    view(0, 0, 0, 640, 240, 0);
    view(1, 1000, 2000, 320, 120, 240);
    Room_UpdateCameras();
    // The mouse at window (100, 300), in the bottom view: room (1050, 2030) when both coordinates are converted
    // together. Packed, x comes from window point (100, 0) in the top view and y from (0, 300) in the bottom one.
    g_InputState.deviceX[0] = 100;
    g_InputState.deviceY[0] = 300;
    g_RollbackInputDefinition = {{"mx", 40960}, {"my", 40961}};
    g_RollbackInputSize = 8;
    auto [bytes, size] = Rollback_ReadLocalInput();
    EXPECT_EQ(size, 8);
    if (size == 8) {
        EXPECT_EQ(static_cast<int32_t>(Rollback_ReadBits(bytes, 0, 32)), 100);
        EXPECT_EQ(static_cast<int32_t>(Rollback_ReadBits(bytes, 32, 32)), 2030);
    }

    g_RollbackInputDefinition.clear();
    g_RollbackInputSize = 0;
    Rollback_ClearInputBuffers();
    g_InputState.deviceX[0] = g_InputState.deviceY[0] = 0;
    room->enableViews = 0;
    for (int32_t id : cameras) Camera_Destroy(id);
    g_CameraRenderHooks = savedHooks;
    g_AppSurfaceState = AppSurfaceState{};
    g_PortScale = PortScale{};
    for (ViewSnapshot& v : g_ViewSnapshots) v = ViewSnapshot{};
    g_ViewSnapshotsInUse = 0;
}

TEST(RollbackInputBits, PackMostSignificantBitFirst) {
    // Room x 5 at bit position 3: 29 zero bits, then 1 0 1 at positions 32, 33, 34.
    uint8_t bytes[8] = {};
    Rollback_WriteBits(bytes, 3, 32, 5);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[4], 0x05);
    EXPECT_EQ(Rollback_ReadBits(bytes, 3, 32), 5u);
    uint8_t one[1] = {};
    Rollback_WriteBits(one, 0, 1, 1);
    EXPECT_EQ(one[0], 0x01);
    struct Width {
        int32_t constant, bits;
    } widths[] = {{1, 1}, {5, 1}, {32769, 1}, {32775, 8}, {32785, 9}, {40960, 32}, {40962, 14}, {40964, 1}, {87, 1}, {300, 1}};
    for (const Width& w : widths) EXPECT_EQ(Rollback_InputBitWidth(w.constant), w.bits) << w.constant;
}

}  // namespace
