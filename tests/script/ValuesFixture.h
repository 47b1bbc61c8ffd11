#pragma once
// A clean collector for each test: every object of the previous test is gone, a root holder exists, and
// the arena and the collector's settings are back at their defaults.
#include <gtest/gtest.h>

#include "script/GC.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/TempString.h"

class ValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        GC_Shutdown();
        g_GC.enabled = true;
        g_GC.requested = false;
        g_GC.timeTarget = 100;
        g_GC.allocationGeneration = 0;
        g_GC.backgroundFree = true;
        g_ArrayCopyOnWrite = false;
        ArrayOwner_Current = 0;
        g_GameRunning = false;
        g_DisposeVariableId = -1;
        GCRoots_Init();
    }
    void TearDown() override {
        GC_Shutdown();
        TempString_Reset();
        g_ArrayCopyOnWrite = false;
        g_GameRunning = false;
        g_DisposeVariableId = -1;
    }

    // Values holding an object or an array (flags 0), without touching any count.
    static RValue ValueOf(ScriptObject* obj) {
        RValue v;
        v.obj = obj;
        v.flags = 0;
        v.kind = RVK_Struct;
        return v;
    }
    static RValue ValueOf(ScriptArray* array) {
        RValue v;
        v.arr = array;
        v.flags = 0;
        v.kind = RVK_Array;
        return v;
    }
    // A new plain struct, as a value.
    static RValue NewStruct() {
        RValue v = ValueOf(ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct));
        Struct_Init(&v);
        return v;
    }
    // A struct made in the oldest generation (as objects made while the game data loads are).
    static ScriptObject* NewOldStruct() {
        int32_t saved = g_GC.allocationGeneration;
        g_GC.allocationGeneration = 4;
        ScriptObject* obj = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct);
        g_GC.allocationGeneration = saved;
        return obj;
    }
    // Whether obj is in the object table (the pointer is compared only: a freed object may be deleted).
    static bool Alive(const ScriptObject* obj) {
        for (int32_t i = 0; i < g_GCObjectCapacity; ++i)
            if (g_GCObjects[i] == obj) return true;
        return false;
    }
    // Runs automatic steps until no collection is in progress.
    static int RunToIdle(int limit = 100000) {
        int steps = 0;
        do {
            GC_Step(-1);
            ++steps;
        } while (g_GC.state != GC_Idle && steps < limit);
        return steps;
    }
    // The collector's debt taken as paid: the next steps go as far as the time target takes them, not the debt of
    // the objects the test made.
    static void ForgiveDebt() { g_GCDebt = 0; }
    // An automatic step after a frame that made an object and let it go again: a step that a game's busy frame
    // gets (a frame that made nothing has its step finish the collection), with a debt of that one object.
    static void BusyStep() {
        GC_FreeObject(ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct), true);
        GC_Step(-1);
    }
    // Busy steps until no collection is in progress; the steps taken.
    static int RunBusyToIdle(int limit = 100000) {
        int steps = 0;
        do {
            BusyStep();
            ++steps;
        } while (g_GC.state != GC_Idle && steps < limit);
        return steps;
    }
};
