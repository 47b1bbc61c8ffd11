// The overlay's pieces that need no window: references to variables read and written through the dbgref
// records, buttons and the sections' copy and paste clicked through the frame's input, the text of the menu bar
// and the Memory window, the console's tokenizer, log, command runner and completion, and the virtual-key map.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/backend/Display.h"
#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "datafile/GEN8.h"
#include "datafile/OPTN.h"
#include "debug/DebugOverlay.h"
#include "debug/DebugPacket.h"
#include "debug/DebugServerInternal.h"
#include "debug/DebugViews.h"
#include "game/Window.h"
#include "os/user32/Clipboard.h"
#include "input/InputState.h"
#include "script/ObjectModel.h"
#include "script/RefHandle.h"
#include "script/Variable.h"
#include "script/VariableAccess.h"
#include "tests/script/VM_Harness.h"

namespace {

class DebugViewsTest : public VMTest {
  protected:
    void SetUp() override {
        VMTest::SetUp();
        DebugOverlay_ResetForTests();
        ASSERT_TRUE(Load(".code noop\n    exit.i\n"));
        ASSERT_NE(g_GlobalObject, nullptr);
    }
    void TearDown() override {
        Console_SetOutputHook(nullptr);
        DebugOverlay_ResetForTests();
        VMTest::TearDown();
    }

    // Calls a built-in by name with the values; the result is the caller's.
    RValue Call(const char* name, std::vector<RValue> args, std::string* error = nullptr) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        RValue result = RValue_Undefined();
        CInstance* global = reinterpret_cast<CInstance*>(g_GlobalObject);
        try {
            BuiltinFunctionTable[id].function(result, global, global, int32_t(args.size()), args.data());
        } catch (const ZQBVLException& e) {
            if (error)
                *error = Message(e);
            else
                ADD_FAILURE() << name << " raised " << Message(e);
        }
        for (RValue& a : args)
            RValue_Free(&a);
        return result;
    }
    static RValue ArrayOf(std::vector<RValue> items) {
        RValue a = RValue_Undefined();
        for (size_t i = 0; i < items.size(); ++i)
            RValue_SetIndexed(&a, &items[i], g_GlobalObject, int32_t(i));
        return a;
    }
    static RValue Text(const char* s) {
        RValue v = RValue_Unset();
        RValue_SetString(&v, s);
        return v;
    }
    void SetGlobal(const char* name, RValue v) {
        Variable_Global_SetIndexed(Variable_FindOrAddName(name), kArrayNoIndex, &v);
        RValue_Free(&v);
    }
    static double GlobalReal(const char* name) {
        RValue v = RValue_Unset();
        Variable_Global_Get(Variable_FindId(name), kArrayNoIndex, &v, false, false);
        const double d = RValue_GetReal(&v);
        RValue_Free(&v);
        return d;
    }
    static double Read(DbgRef* r) {
        RValue v = RValue_Unset();
        if (!DbgRef_GetValue(r, &v))
            return -999;
        const double d = RValue_GetReal(&v);
        RValue_Free(&v);
        return d;
    }
    static DbgRef* RefOf(const RValue& handle) {
        EXPECT_EQ(RValue_GetKind(&handle), uint32_t(RVK_Ref));
        EXPECT_EQ(RefHandle_Type(handle.bits), kDbgRefType);
        return DbgRef_Get(RefHandle_Index(handle.bits));
    }
};

TEST_F(DebugViewsTest, ReferencesReadAndWriteGlobalsArrayElementsAndStructMembers) {
    SetGlobal("score", RValue_Real(3));
    RValue arr = RValue_Undefined();
    for (int i = 0; i < 3; ++i) {
        RValue e = RValue_Real(10 + i);
        RValue_SetIndexed(&arr, &e, g_GlobalObject, i);
    }
    SetGlobal("list", arr);
    SetGlobal("slot", RValue_Real(1));

    RValue score = Call("ref_create", {RValue_Real(-5), Text("score")});
    DbgRef* s = RefOf(score);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "score");
    EXPECT_EQ(Read(s), 3);
    RValue seven = RValue_Real(7);
    EXPECT_TRUE(DbgRef_SetValue(s, &seven));
    RValue back = RValue_Unset();
    Variable_Global_Get(Variable_FindId("score"), kArrayNoIndex, &back, false, false);
    EXPECT_EQ(RValue_GetReal(&back), 7);

    // An element by a fixed index, and one whose index is another reference's value.
    RValue list = Call("ref_create", {RValue_Real(-5), Text("list")});
    RValue second = Call("ref_create", {list, RValue_Real(2)});
    EXPECT_STREQ(RefOf(second)->name, "list@2");
    EXPECT_EQ(Read(RefOf(second)), 12);
    RValue slot = Call("ref_create", {RValue_Real(-5), Text("slot")});
    RValue byRef = Call("ref_create", {list, slot});
    EXPECT_STREQ(RefOf(byRef)->name, "list@slot");
    EXPECT_EQ(Read(RefOf(byRef)), 11);
    RValue fifty = RValue_Real(50);
    EXPECT_TRUE(DbgRef_SetValue(RefOf(byRef), &fifty));
    EXPECT_EQ(Read(RefOf(second)), 12) << "only element 1 changed";
    RValue first = Call("ref_create", {list, RValue_Real(1)});
    EXPECT_EQ(Read(RefOf(first)), 50);
    // Past the array's end the read fails.
    RValue past = Call("ref_create", {list, RValue_Real(9)});
    EXPECT_EQ(Read(RefOf(past)), -999);
    RValue_Free(&back);

    // A member of a struct held in a global.
    RValue player = RValue_Undefined();
    ScriptObject* o = Object_InitStruct(&player);
    const RValue four = RValue_Real(4);
    o->SetValue("hp", &four, kRValueFlagsDefault);
    SetGlobal("player", player);
    RValue p = Call("ref_create", {RValue_Real(-5), Text("player")});
    RValue hp = Call("ref_create", {p, Text("hp")});
    EXPECT_EQ(Read(RefOf(hp)), 4);
    RValue nine = RValue_Real(9);
    EXPECT_TRUE(DbgRef_SetValue(RefOf(hp), &nine));
    EXPECT_EQ(Read(RefOf(hp)), 9);
    // Once the global holds no struct, the member reference no longer resolves.
    SetGlobal("player", RValue_Real(0));
    EXPECT_EQ(Read(RefOf(hp)), -999);
    EXPECT_FALSE(DbgRef_SetValue(RefOf(hp), &nine));
}

// A reference the variable layer cannot resolve fails its read and raises nothing: the overlay draws its controls
// from these reads, between the game's frames.
TEST_F(DebugViewsTest, ReferencesThatDoNotResolveFailWithoutRaising) {
    SetGlobal("num", RValue_Real(5));
    SetGlobal("list", ArrayOf({RValue_Real(1), RValue_Real(2)}));
    const struct {
        const char* variable;
        double index;  // -1000: no index
        const char* what;
    } cases[] = {
        {"nosuchvariable", -1000, "a variable never set"},
        {"num", 3, "an index on a number"},
        {"list", 9, "an index past the array's end"},
        {"list", -2, "a negative index"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args = {RValue_Real(-5), Text(c.variable)};
        if (c.index != -1000)
            args.push_back(RValue_Real(c.index));
        RValue handle = Call("ref_create", args);
        DbgRef* r = RefOf(handle);
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_EQ(Read(r), -999) << c.what;
        std::string error;
        RValue watch = Call("dbg_watch", {handle}, &error);
        EXPECT_TRUE(error.empty()) << c.what << ": " << error;
        RValue_Free(&watch);
    }
}

TEST_F(DebugViewsTest, BadHandlesAndCallablesRaiseTheirMessages) {
    std::string error;
    RValue r = Call("dbg_watch", {RValue_Ref(RefHandle_Make(kDbgRefType, 40))}, &error);
    EXPECT_NE(error.find("invalid reference to (dbgref) - requested 40 max is 0"), std::string::npos) << error;
    RValue_Free(&r);
    error.clear();
    r = Call("dbg_button", {Text("Go"), RValue_Real(123456)}, &error);
    EXPECT_NE(error.find("argument 1 needs to be function"), std::string::npos) << error;
    RValue_Free(&r);
    error.clear();
    // A string makes nothing and gives undefined.
    r = Call("dbg_button", {Text("Go"), Text("nothing")}, &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(RValue_GetKind(&r), uint32_t(RVK_Undefined));
    error.clear();
    r = Call("ref_create", {RValue_Real(-5), Text("x"), RValue_Undefined()}, &error);
    RValue_Free(&r);
    r = Call("dbg_drop_down", {RValue_Real(0), Text("a,b"), ArrayOf({RValue_Real(1)})}, &error);
    EXPECT_NE(error.find("when value array is not provided, label array is not supported"), std::string::npos) << error;
    RValue_Free(&r);
}

TEST_F(DebugViewsTest, CreatingControlsShowsTheOverlayWithItsViews) {
    DebugOverlay_OpenMask = 0;
    SetGlobal("hp", RValue_Real(1));
    RValue ref = Call("ref_create", {RValue_Real(-5), Text("hp")});
    RValue w = Call("dbg_watch", {ref});
    EXPECT_EQ(RValue_GetKind(&w), uint32_t(RVK_Ptr));
    EXPECT_NE(w.ptr, nullptr);
    EXPECT_EQ(DebugOverlay_OpenMask, kDebugOverlay_Shown | kDebugOverlay_ViewsBit);
    // The control went into a "Default" section of a "Default" view.
    RValue exists = Call("dbg_control_exists", {w});
    EXPECT_EQ(RValue_GetReal(&exists), 1);
    RValue shown = Call("show_debug_log", {RValue_Bool(false)});
    EXPECT_EQ(DebugOverlay_OpenMask & kDebugOverlay_Shown, 0u);
    shown = Call("show_debug_overlay", {RValue_Bool(true), RValue_Bool(false), RValue_Real(9), RValue_Real(-1)});
    EXPECT_EQ(DebugOverlay_OpenMask & (kDebugOverlay_Shown | kDebugOverlay_FpsBit),
              kDebugOverlay_Shown | kDebugOverlay_FpsBit);
    EXPECT_EQ(DebugOverlay_CollapsedMask & kDebugOverlay_FpsBit, 0u) << "shown expanded";
    EXPECT_EQ(DebugOverlay_Scale, 4.0f);
    EXPECT_EQ(DebugOverlay_Alpha, 0.0f);
    shown = Call("show_debug_overlay", {RValue_Bool(false)});
    EXPECT_EQ(DebugOverlay_OpenMask & kDebugOverlay_FpsBit, kDebugOverlay_FpsBit) << "the windows' bits stay";
}

// show_debug_message and debug_event pass their text on to the remote debugger only when the game data allows
// debugging; in a game that does not, no debugger ever takes the queued notices.
TEST_F(DebugViewsTest, MessagesAndDebugEventsQueueNoticesOnlyWhenTheGameAllowsDebugging) {
    const uint8_t saved = g_GeneralInfo.debugByte;
    DebugReplyWriter before;
    Debug_WriteQueuedMessages(before);
    struct Case {
        uint8_t debugByte;
        int32_t queued;
    };
    for (const Case& c : {Case{1, 0}, Case{0, 2}}) {
        g_GeneralInfo.debugByte = c.debugByte;
        RValue shown = Call("show_debug_message", {Text("hello")});
        RValue event = Call("debug_event", {Text("NoSuchCommand")});
        RValue_Free(&shown);
        RValue_Free(&event);
        EXPECT_EQ(Debug_QueuedMessageCount(), c.queued) << "debug byte " << int(c.debugByte);
        DebugReplyWriter w;
        Debug_WriteQueuedMessages(w);
    }
    g_GeneralInfo.debugByte = saved;
}

// The overlay laid out without a device (nothing is drawn) and clicked through the frame's input state.
TEST_F(DebugViewsTest, APressedButtonCallsItsFunctionInTheNextAsynchronousPhase) {
    g_GRDisplay.windowWidth = 640;
    g_GRDisplay.windowHeight = 480;
    int32_t record = -1;
    ASSERT_TRUE(Function_Find("vmtest_record", &record));
    Call("dbg_view", {Text("Buttons"), RValue_Bool(true), RValue_Real(0), RValue_Real(100), RValue_Real(400),
                      RValue_Real(300)});
    RValue button = Call("dbg_button", {Text("Press"), RValue_Real(record), RValue_Real(150), RValue_Real(100)});
    ASSERT_EQ(RValue_GetKind(&button), uint32_t(RVK_Ptr));
    ASSERT_NE(button.ptr, nullptr);
    auto frame = [](bool down) {
        g_InputState.frame.mouseX = 50;
        g_InputState.frame.mouseY = 200;
        g_InputState.frame.buttonDown[0][0] = down;
        DebugOverlay_Init();
        DebugOverlay_Update();
    };
    frame(false);
    frame(false);
    frame(true);
    frame(false);
    EXPECT_TRUE(VMTest_Recorded().empty()) << "no call inside the overlay's frame";
    DebugOverlay_RunCallbacks();
    ASSERT_EQ(VMTest_Recorded().size(), 1u);
    EXPECT_EQ(RValue_GetReal(&VMTest_Recorded()[0]), 0) << "the one argument is 0";
    DebugOverlay_RunCallbacks();
    EXPECT_EQ(VMTest_Recorded().size(), 1u) << "the queue was emptied";
    frame(false);
    g_GRDisplay.windowWidth = g_GRDisplay.windowHeight = 0;
}

// What the GUI and the reference table hold, once a game that makes and deletes views every frame has run for a
// while: the windows with their settings and per-window state, the dbgref records and the variable names.
struct HeldState {
    int windows = 0, settings = 0, stateEntries = 0, columns = 0, refs = 0, names = 0;
    bool operator==(const HeldState& o) const {
        return windows == o.windows && settings == o.settings && stateEntries == o.stateEntries &&
               columns == o.columns && refs == o.refs && names == o.names;
    }
};

HeldState HeldNow() {
    HeldState h;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGui::SaveIniSettingsToMemory();  // settings for every window that keeps them, as the settings file gets
    h.windows = g.Windows.Size;
    for (ImGuiWindowSettings* w = g.SettingsWindows.begin(); w; w = g.SettingsWindows.next_chunk(w))
        ++h.settings;
    for (ImGuiWindow* w : g.Windows) {
        h.stateEntries += w->StateStorage.Data.Size;
        h.columns += w->ColumnsStorage.Size;
    }
    h.refs = DbgRef_Count();
    h.names = Variable_NameCount();
    return h;
}

std::ostream& operator<<(std::ostream& out, const HeldState& h) {
    return out << h.windows << " windows, " << h.settings << " settings, " << h.stateEntries << " state entries, "
               << h.columns << " column sets, " << h.refs << " refs, " << h.names << " names";
}

// Views made under a new name each frame, sections of a kept view made again each frame and buttons on callables
// leave the GUI's windows, settings and per-window state, the dbgref table and the variable names as they were
// after the first frames; the views are still laid out.
TEST_F(DebugViewsTest, ViewsSectionsAndButtonsMadeEveryFrameLeaveNothingBehind) {
    g_GRDisplay.windowWidth = 640;
    g_GRDisplay.windowHeight = 480;
    int32_t record = -1;
    ASSERT_TRUE(Function_Find("vmtest_record", &record));
    SetGlobal("score", RValue_Real(3));
    RValue kept = Call("dbg_view", {Text("Kept"), RValue_Bool(true), RValue_Real(320), RValue_Real(20),
                                    RValue_Real(300), RValue_Real(400)});
    RValue view = RValue_Undefined(), section = RValue_Undefined();
    auto frame = [&](int i) {
        RValue gone = Call("dbg_view_delete", {view});
        view = Call("dbg_view", {Text(("View " + std::to_string(i)).c_str()), RValue_Bool(true), RValue_Real(0),
                                 RValue_Real(20), RValue_Real(300), RValue_Real(400)});
        Call("dbg_section", {Text(("Section " + std::to_string(i)).c_str())});
        RValue score = Call("ref_create", {RValue_Real(-5), Text("score")});
        Call("dbg_slider", {score, RValue_Real(0), RValue_Real(10)});
        Call("dbg_checkbox", {Call("ref_create", {RValue_Real(-5), Text("score")})});
        Call("dbg_button", {Text("Go"), RValue_Real(record)});
        Call("dbg_watch", {Call("ref_create", {RValue_Real(-5), Text("score")})});
        Call("dbg_section_delete", {section});
        Call("dbg_set_view", {kept});
        section = Call("dbg_section", {Text(("Kept " + std::to_string(i)).c_str())});
        Call("dbg_slider_int", {Call("ref_create", {RValue_Real(-5), Text("score")}), RValue_Real(0),
                                RValue_Real(10)});
        Call("dbg_button", {Text("Again"), RValue_Real(record)});
        DebugOverlay_Init();
        DebugOverlay_Update();
        (void)gone;
    };
    for (int i = 0; i < 5; ++i)
        frame(i);
    const HeldState early = HeldNow();
    for (int i = 5; i < 200; ++i)
        frame(i);
    EXPECT_EQ(HeldNow(), early);
    EXPECT_GT(early.columns, 0) << "the sections' columns are kept while their controls live";
    ImGuiWindow* last = ImGui::FindWindowByName("View 199###DebugView1");
    ASSERT_NE(last, nullptr) << "the view's window, named after its slot";
    EXPECT_EQ(last->LastFrameActive, ImGui::GetFrameCount()) << "laid out in the last frame";
    g_GRDisplay.windowWidth = g_GRDisplay.windowHeight = 0;
}

// A header the user closed keeps its flag in the GUI while its section lives, and not after.
TEST_F(DebugViewsTest, AClosedHeadersFlagGoesWithItsSection) {
    g_GRDisplay.windowWidth = 640;
    g_GRDisplay.windowHeight = 480;
    Call("dbg_view", {Text("Headers"), RValue_Bool(true), RValue_Real(0), RValue_Real(100), RValue_Real(400),
                      RValue_Real(300)});
    RValue section = Call("dbg_section", {Text("Closable")});
    Call("dbg_text", {Text("inside")});
    auto frame = [](bool down) {
        g_InputState.frame.mouseX = 40;
        g_InputState.frame.mouseY = 130;  // on the header, below the view's title bar
        g_InputState.frame.buttonDown[0][0] = down;
        DebugOverlay_Init();
        DebugOverlay_Update();
    };
    frame(false);
    frame(false);
    const int before = HeldNow().stateEntries;
    frame(true);
    frame(false);
    ASSERT_EQ(HeldNow().stateEntries, before + 1) << "the click closed the header";
    RValue found = Call("dbg_section_delete", {section});
    EXPECT_EQ(RValue_GetReal(&found), 1);
    EXPECT_EQ(HeldNow().stateEntries, before);
    frame(false);
    g_GRDisplay.windowWidth = g_GRDisplay.windowHeight = 0;
}

// The overlay's own windows opened and closed every other frame while the log takes a line a frame: once the
// histories are full, the GUI's windows and state and the memory the player holds stay where they were.
TEST_F(DebugViewsTest, OverlayWindowsOpenedAndClosedEveryFrameKeepTheMemoryFlat) {
    g_GRDisplay.windowWidth = 640;
    g_GRDisplay.windowHeight = 480;
    const uint32_t windows = kDebugOverlay_FpsBit | kDebugOverlay_LogBit | kDebugOverlay_MemoryBit |
                             kDebugOverlay_TextureBit | kDebugOverlay_FlexPanelBit | kDebugOverlay_TextureGroupBit;
    auto frame = [&](int i) {
        DebugOverlay_OpenMask = kDebugOverlay_Shown | (i % 2 ? windows : 0);
        DebugOverlay_LogAppend(("line " + std::to_string(i) + " of the log\n").c_str());
        DebugOverlay_Init();
        DebugOverlay_Update();
    };
    auto used = [] {
        int64_t total = 0;
        MemoryManager::DumpMemory(
            [](void* context, const char* name, int64_t value) {
                if (std::strcmp(name, "totalUsed") == 0)
                    *static_cast<int64_t*>(context) = value;
            },
            &total, true);
        return total;
    };
    // The Memory window keeps its last 999 samples, one per frame it is drawn.
    for (int i = 0; i < 2100; ++i)
        frame(i);
    const HeldState early = HeldNow();
    const int64_t earlyUsed = used();
    for (int i = 2100; i < 4100; ++i)
        frame(i);
    EXPECT_EQ(HeldNow(), early);
    EXPECT_LT(std::llabs(used() - earlyUsed), 16 * 1024) << earlyUsed << " then " << used();
    EXPECT_LE(std::strlen(DebugOverlay_LogText()), 10240u);
    DebugOverlay_OpenMask = 0;
    g_GRDisplay.windowWidth = g_GRDisplay.windowHeight = 0;
}

// A button made from a callable holds it in a hidden global of its own while it lives: live buttons have distinct
// ones, each calling its own function, and a deleted button lets its value go and gives its number to the next.
TEST_F(DebugViewsTest, AButtonsHiddenGlobalLivesAsLongAsTheButton) {
    int32_t record = -1;
    ASSERT_TRUE(Function_Find("vmtest_record", &record));
    auto hidden = [](int n) {
        const int32_t id = Variable_FindId(("@@DbgRef" + std::to_string(n) + "@@").c_str());
        RValue v = RValue_Unset();
        const bool set = id >= 0 && Variable_Global_Get(id, kArrayNoIndex, &v, false, false) && !RValue_IsUnset(&v);
        const double d = set ? RValue_GetReal(&v) : -1;
        RValue_Free(&v);
        return d;
    };
    RValue a = Call("dbg_button", {Text("A"), RValue_Real(record)});
    RValue b = Call("dbg_button", {Text("B"), RValue_Real(0)});
    EXPECT_EQ(hidden(0), record);
    EXPECT_EQ(hidden(1), 0);
    const int32_t refs = DbgRef_Count();
    RValue found = Call("dbg_control_delete", {a});
    EXPECT_EQ(hidden(0), -1) << "the deleted button's global no longer holds its callable";
    EXPECT_EQ(hidden(1), 0);
    RValue c = Call("dbg_button", {Text("C"), RValue_Real(1)});
    EXPECT_EQ(hidden(0), 1) << "the next button takes the free number";
    EXPECT_EQ(DbgRef_Count(), refs) << "and the free table slot";
    // A sprite button whose sprite reference is refused makes nothing and keeps no hidden global.
    std::string error;
    RValue bad = Call("dbg_sprite_button", {RValue_Real(record), RValue_Ref(RefHandle_Make(kDbgRefType, 900)),
                                            RValue_Ref(RefHandle_Make(kDbgRefType, 901))},
                      &error);
    EXPECT_NE(error.find("invalid reference to (dbgref)"), std::string::npos) << error;
    EXPECT_EQ(hidden(2), -1);
    ASSERT_EQ(DbgRef_Count(), refs + 1);
    EXPECT_EQ(DbgRef_Get(refs), nullptr) << "the record it made is gone, its slot free";
    (void)found, (void)b, (void)c, (void)bad;
}

// A reference asked for again is the same record: its handle names the same table entry, and references to other
// variables, objects, elements or members still get records of their own.
TEST_F(DebugViewsTest, TheSameReferenceAskedForAgainIsTheSameRecord) {
    SetGlobal("score", RValue_Real(3));
    SetGlobal("list", ArrayOf({RValue_Real(1), RValue_Real(2)}));
    RValue score = Call("ref_create", {RValue_Real(-5), Text("score")});
    RValue list = Call("ref_create", {RValue_Real(-5), Text("list")});
    const struct {
        const char* what;
        std::vector<RValue> args;
        bool same;
    } cases[] = {
        {"the same variable", {RValue_Real(-5), Text("score")}, true},
        {"another variable", {RValue_Real(-5), Text("lives")}, false},
        {"an element of it", {RValue_Real(-5), Text("score"), RValue_Real(0)}, false},
        {"an element of list", {list, RValue_Real(1)}, false},
        {"that element again", {list, RValue_Real(1)}, true},
        {"an element by a reference", {list, score}, false},
        {"that element again", {list, score}, true},
        {"a member", {list, Text("hp")}, false},
    };
    int32_t previous = -1;
    for (const auto& c : cases) {
        const int32_t before = DbgRef_Count();
        RValue r = Call("ref_create", c.args);
        ASSERT_EQ(RValue_GetKind(&r), uint32_t(RVK_Ref)) << c.what;
        const int32_t index = RefHandle_Index(r.bits);
        EXPECT_EQ(DbgRef_Count() == before, c.same) << c.what;
        if (c.same)
            EXPECT_TRUE(index == previous || index == RefHandle_Index(score.bits)) << c.what;
        previous = index;
    }
}

// A root reference whose object the collector has freed names nothing. A reference to the same variable of a new
// object takes that record when no control shows it (so a game that refers to new objects every frame keeps a
// record per live object); a record a control shows goes on naming nothing, and references to objects alive, or
// to other variables, get records of their own.
TEST_F(DebugViewsTest, ARootWhoseObjectWasCollectedIsGivenTheNextObjectUnlessAControlShowsIt) {
    const int32_t hp = Variable_FindOrAddName("hp");
    // A struct with hp set, held by nothing but the value given to ref_create.
    auto dying = [hp](double value) {
        RValue s = RValue_Undefined();
        VMTest_Struct(s, nullptr, nullptr, 0, nullptr);
        RValue v = RValue_Real(value);
        Variable_SetValue(s.obj, hp, kArrayNoIndex, &v);
        return s;
    };
    auto kept = [&](double value) {
        ScriptObject* o = NewStruct();
        RValue v = RValue_Real(value);
        Variable_SetValue(o, hp, kArrayNoIndex, &v);
        RValue s = VMTest_StructValue(o);
        RValue copy = RValue_Unset();
        RValue_Copy(&copy, &s);
        return copy;
    };
    auto index = [](const RValue& handle) { return RefHandle_Index(handle.bits); };

    RValue shown = Call("ref_create", {dying(1), Text("hp")});
    RValue watch = Call("dbg_watch", {shown});
    RValue unshown = Call("ref_create", {dying(2), Text("hp")});
    EXPECT_NE(index(shown), index(unshown));
    EXPECT_EQ(Read(RefOf(unshown)), 2);
    GC_CollectAll();
    ASSERT_EQ(Read(RefOf(shown)), -999) << "its object is collected";
    ASSERT_EQ(Read(RefOf(unshown)), -999);
    const int32_t count = DbgRef_Count();

    RValue next = Call("ref_create", {kept(3), Text("hp")});
    EXPECT_EQ(index(next), index(unshown)) << "the record no control shows";
    EXPECT_EQ(DbgRef_Count(), count);
    EXPECT_EQ(Read(RefOf(next)), 3);
    EXPECT_EQ(Read(RefOf(shown)), -999) << "the shown record still names nothing";
    RValue alive = Call("ref_create", {kept(4), Text("hp")});
    EXPECT_NE(index(alive), index(next)) << "a record whose object lives is its own";
    EXPECT_NE(index(alive), index(shown));
    RValue other = Call("ref_create", {kept(5), Text("mp")});
    EXPECT_NE(index(other), index(shown)) << "another variable";
    EXPECT_EQ(DbgRef_Count(), count + 2);

    // Once its control is deleted the shown record is free to take a new object too.
    Call("dbg_control_delete", {watch});
    RValue last = Call("ref_create", {kept(6), Text("hp")});
    EXPECT_EQ(index(last), index(shown));
    EXPECT_EQ(Read(RefOf(last)), 6);
    EXPECT_EQ(DbgRef_Count(), count + 2);
}

// A section's Copy puts its controls' values on the player's clipboard as JSON and its Paste sets them from the
// clipboard's JSON; the GUI's own copy and paste (text fields, the log's copy) use the same clipboard.
TEST_F(DebugViewsTest, SectionCopyAndPasteAndTheGuiUseTheClipboard) {
    g_GRDisplay.windowWidth = 640;
    g_GRDisplay.windowHeight = 480;
    SetGlobal("speed", RValue_Real(3));
    Call("dbg_view", {Text("Tuning"), RValue_Bool(true), RValue_Real(0), RValue_Real(100), RValue_Real(400),
                      RValue_Real(300)});
    Call("dbg_section", {Text("Motion")});
    RValue slider = Call("dbg_slider", {Call("ref_create", {RValue_Real(-5), Text("speed")}), RValue_Real(0),
                                        RValue_Real(10)});
    ASSERT_NE(slider.ptr, nullptr);
    auto frame = [](float x, float y, bool down) {
        g_InputState.frame.mouseX = int32_t(x);
        g_InputState.frame.mouseY = int32_t(y);
        g_InputState.frame.buttonDown[0][0] = down;
        DebugOverlay_Init();
        DebugOverlay_Update();
    };
    // The section's header row in a 400 pixels wide view at y 100: Copy, then Paste at its right end.
    constexpr float kHeaderY = 137, kCopyX = 300, kPasteX = 360;
    auto click = [&](float x) {
        frame(x, kHeaderY, false);
        frame(x, kHeaderY, true);
        frame(x, kHeaderY, false);
    };
    frame(0, 0, false);
    frame(0, 0, false);
    OS_Clipboard_SetText("");
    click(kCopyX);
    const std::string copied = OS_Clipboard_GetText();
    EXPECT_NE(copied.find("\"speed\""), std::string::npos) << copied;
    SetGlobal("speed", RValue_Real(9));
    click(kPasteX);
    EXPECT_EQ(GlobalReal("speed"), 3) << "pasted back from " << copied;
    OS_Clipboard_SetText("{ \"speed\": 5 }");
    click(kPasteX);
    EXPECT_EQ(GlobalReal("speed"), 5);
    OS_Clipboard_SetText("not JSON");
    click(kPasteX);
    EXPECT_EQ(GlobalReal("speed"), 5);

    ImGui::SetClipboardText("from a text field");
    EXPECT_EQ(OS_Clipboard_GetText(), "from a text field");
    OS_Clipboard_SetText("into a text field");
    EXPECT_STREQ(ImGui::GetClipboardText(), "into a text field");
    frame(0, 0, false);
    g_GRDisplay.windowWidth = g_GRDisplay.windowHeight = 0;
}

// The text a GUI window drew in the last frame, read back from its draw list: a glyph's quad starts with the
// glyph's texture corners. Blanks draw nothing, so words run together.
std::string DrawnText(const char* window) {
    const ImGuiWindow* w = ImGui::FindWindowByName(window);
    if (!w || ImGui::GetIO().Fonts->Fonts.empty())
        return "";
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
    std::string text;
    for (int i = 0; i + 3 < v.Size; ++i)
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible && g.Codepoint < 128 && v[i].uv.x == g.U0 && v[i].uv.y == g.V0 && v[i + 2].uv.x == g.U1 &&
                v[i + 2].uv.y == g.V1) {
                text += char(g.Codepoint);
                i += 3;
                break;
            }
    return text;
}

// After the engine's version the menu bar shows the game's (major, minor, revision, build) and name, once the
// game's general information has been read.
TEST_F(DebugViewsTest, TheMenuBarShowsTheGamesVersionAndNameOnceItsInformationIsRead) {
    g_GRDisplay.windowWidth = 1000;
    g_GRDisplay.windowHeight = 480;
    const GeneralInfo savedInfo = g_GeneralInfo;
    const GameOptions savedOptions = g_GameOptions;
    g_GameOptions.versionMajor = 2;
    g_GameOptions.versionMinor = 3;
    g_GameOptions.versionRevision = 4;
    g_GameOptions.versionBuild = 5;
    static const uint8_t chunk[4] = {};
    struct Case {
        const uint8_t* chunk;
        const char* shown;
    } cases[] = {{nullptr, "Brickvanev1.0.0.1"}, {chunk, "Brickvanev1.0.0.1-v2.3.4.5OverlayGame"}};
    for (const Case& c : cases) {
        g_GeneralInfo.chunk = c.chunk;
        g_GeneralInfo.gameName = "OverlayGame";
        DebugOverlay_OpenMask = kDebugOverlay_Shown;
        DebugOverlay_Init();
        DebugOverlay_Update();
        const std::string text = DrawnText("##MainMenuBar");
        const size_t at = text.find("Brickvane");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.substr(at), c.shown);
    }
    g_GeneralInfo = savedInfo;
    g_GameOptions = savedOptions;
    g_GRDisplay.windowWidth = g_GRDisplay.windowHeight = 0;
}

// The Memory window lists the memory figures with a graph of their history, the collector's figures of its last
// collection as gc_get_stats names them, the live objects of each generation and a graph of the objects touched
// and collected.
TEST_F(DebugViewsTest, TheMemoryWindowListsTheCollectorsFiguresAndGraphsTheHistories) {
    g_GRDisplay.windowWidth = 640;
    g_GRDisplay.windowHeight = 1200;
    DebugOverlay_OpenMask = kDebugOverlay_Shown | kDebugOverlay_MemoryBit;
    for (int frame = 0; frame < 3; ++frame) {
        DebugOverlay_Init();
        DebugOverlay_Update();
        ImGui::SetWindowSize("Memory", ImVec2(500, 1000));
    }
    const std::string text = DrawnText("Memory");
    size_t at = 0;
    for (const char* label : {"Allocatedmemory", "Freememory", "MemoryGraph", "frames", "MB", "alloc", "free",
                              "ForceCollection", "ToggleGC", "GCEnabled", "ObjectsTouched", "ObjectsCollected",
                              "TraversalTime", "CollectionTime", "GCFrame", "GenerationCollected", "Generation0",
                              "Generation4", "GCgraph", "frames", "numobjects", "touched", "collected"}) {
        const size_t found = text.find(label, at);
        EXPECT_NE(found, std::string::npos) << label << " after " << at << " in " << text;
        if (found != std::string::npos)
            at = found;
    }
    g_GRDisplay.windowWidth = g_GRDisplay.windowHeight = 0;
}

TEST(DebugConsole, TokensSplitAtBlanksOutsideQuotes) {
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"instance_count", {"instance_count"}},
        {"  room_goto   rm_a ", {"room_goto", "rm_a"}},
        {"show_debug_message \"a b\" 3", {"show_debug_message", "\"a b\"", "3"}},
        {"f \"", {"f", "\""}},
    };
    for (const Case& c : cases) {
        std::string copy = c.line;
        int32_t count = -1;
        char** tokens = Console_Tokenize(copy.data(), &count);
        std::vector<std::string> got(tokens, tokens + count);
        EXPECT_EQ(got, c.tokens) << c.line;
        delete[] tokens;
    }
}

TEST(DebugConsole, TheLogKeepsWholeLinesUnderItsLimit) {
    DebugOverlay_LogClear();
    const std::string line(99, 'x');
    for (int i = 0; i < 103; ++i)
        DebugOverlay_LogAppend((line + "\n").c_str()); // 10,300 characters
    const std::string log = DebugOverlay_LogText();
    EXPECT_LT(log.size(), 10240u);
    EXPECT_EQ(log.size() % 100, 0u) << "only whole lines were dropped";
    EXPECT_EQ(log.front(), 'x');
    // One line longer than the limit is never cut.
    DebugOverlay_LogClear();
    DebugOverlay_LogAppend(std::string(12000, 'y').c_str());
    EXPECT_EQ(std::strlen(DebugOverlay_LogText()), 12000u);
    DebugOverlay_LogClear();
}

TEST(DebugConsole, VirtualKeysMapToGuiKeys) {
    const struct {
        int32_t code;
        bool mapped;
    } cases[] = {{7, false},  {8, true},    {9, true},   {10, false},  {13, true},  {33, true},  {40, true},
                 {41, false}, {48, true},   {65, true},  {90, true},   {93, false}, {96, true},  {108, false},
                 {123, true}, {124, false}, {160, true}, {166, false}, {186, true}, {222, true}, {223, false}};
    for (const auto& c : cases)
        EXPECT_EQ(DebugOverlay_MapVirtualKey(c.code) != 0, c.mapped) << c.code;
}

TEST_F(DebugViewsTest, CommandsCallBuiltinsPrintVariablesAndReportErrors) {
    Console_SetOutputHook(DebugOverlay_LogAppend);
    DebugOverlay_LogClear();
    auto run = [](std::string line) {
        int32_t count = 0;
        char** tokens = Console_Tokenize(line.data(), &count);
        DebugOverlay_ExecuteCommand(count, tokens);
        delete[] tokens;
    };
    run("string_length \"a b\"");
    run("no_such_thing 1");
    run("real 0x10");
    run("is_struct global");
    run("string_upper true");
    const std::string log = DebugOverlay_LogText();
    EXPECT_NE(log.find("3\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR : unknown command \"no_such_thing\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find("16\n"), std::string::npos) << log;
    EXPECT_NE(log.find("1\n"), std::string::npos) << log;
}

TEST_F(DebugViewsTest, CompletionListsPrefixMatchesFirstAndShorterNamesFirst) {
    const char** names = nullptr;
    int32_t count = 0;
    Console_BuildCandidates("dr", &names, &count);
    ASSERT_GT(count, 2);
    // Every name that starts with the word comes before those that only contain it, shorter ones first.
    bool prefixDone = false;
    size_t lastLength = 0;
    for (int32_t i = 0; i < count; ++i) {
        const bool prefix = std::strncmp(names[i], "dr", 2) == 0;
        if (!prefix)
            prefixDone = true;
        EXPECT_FALSE(prefix && prefixDone) << names[i];
        if (prefix) {
            EXPECT_GE(std::strlen(names[i]), lastLength) << names[i];
            lastLength = std::strlen(names[i]);
        }
    }
    EXPECT_EQ(std::strncmp(names[0], "draw_", 5), 0) << names[0] << ": draw_* built-ins first";
    delete[] names;
    // A second word begins with its blank, which no name holds.
    Console_BuildCandidates(" dr", &names, &count);
    EXPECT_EQ(count, 0);
    delete[] names;
}

TEST_F(DebugViewsTest, CompletionOffersTheGameStringsWithoutBlanksOrAtSignsOnce) {
    ASSERT_TRUE(Load(".code noop\n"
                     "    push.s \"zqx_drone_speed\"\n    popz.v\n"
                     "    push.s \"zqx_drone hover\"\n    popz.v\n"
                     "    push.s \"zqx_drone@home\"\n    popz.v\n"
                     "    push.s \"zqx_drone\"\n    popz.v\n"
                     "    exit.i\n"));
    const char** names = nullptr;
    int32_t count = 0;
    Console_BuildCandidates("zqx_dr", &names, &count);
    std::vector<std::string> got(names, names + count);
    delete[] names;
    EXPECT_EQ(got, (std::vector<std::string>{"zqx_drone", "zqx_drone_speed"}));
}

// Typed into the console's command line: Up and Down move the open completion list's selection, which the list
// scrolls into its middle.
TEST_F(DebugViewsTest, TheCompletionListScrollsToItsSelection) {
    g_GRDisplay.windowWidth = 640;
    g_GRDisplay.windowHeight = 800;
    DebugOverlay_OpenMask = kDebugOverlay_Shown | kDebugOverlay_LogBit;
    auto frame = [](int key, const char* typed) {
        for (const char* c = typed; *c; ++c)
            DebugOverlay_AddInputCharacter(uint8_t(*c));
        std::memset(g_InputState.frame.keyDown, 0, sizeof g_InputState.frame.keyDown);
        if (key)
            g_InputState.frame.keyDown[key] = 1;
        DebugOverlay_Init();
        DebugOverlay_Update();
    };
    constexpr int kTab = 9, kDown = 40;
    frame(0, "");
    frame(0, "");
    frame(0, "dr");
    frame(kTab, "");
    frame(0, "");
    const char** names = nullptr;
    int32_t count = 0;
    Console_BuildCandidates("dr", &names, &count);
    ASSERT_GT(count, 12);
    const std::string first = names[0], ninth = names[8], tenth = names[9], eleventh = names[10];
    delete[] names;
    ASSERT_NE(DrawnText("input_popup").find(first), std::string::npos) << "the list opened at its first name";
    for (int i = 0; i < 9; ++i) {
        frame(kDown, "");
        frame(0, "");
    }
    const std::string shown = DrawnText("input_popup");
    // The tenth name, selected, stands between its neighbours.
    EXPECT_NE(shown.find(ninth + tenth + eleventh), std::string::npos) << shown;
    EXPECT_EQ(shown.find(first), std::string::npos) << shown;
    std::memset(g_InputState.frame.keyDown, 0, sizeof g_InputState.frame.keyDown);
    g_GRDisplay.windowWidth = g_GRDisplay.windowHeight = 0;
}

// Typed characters reach the overlay's queue, which only the frames of a shown overlay use up: while it is hidden
// they are left out, however long the game runs.
TEST_F(DebugViewsTest, TypingIntoAHiddenOverlayQueuesNothing) {
    g_GRDisplay.windowWidth = 640;
    g_GRDisplay.windowHeight = 800;
    DebugOverlay_OpenMask = 0;
    for (int frame = 0; frame < 3; ++frame) {
        for (int i = 0; i < 50; ++i)
            Window_HandleThreadMessage(WM_CHAR, 'a', 1);
        DebugOverlay_Init();
        DebugOverlay_Update();
    }
    EXPECT_EQ(ImGui::GetIO().InputQueueCharacters.Size, 0);
    EXPECT_EQ(g_InputState.typedLength, 150) << "the game's typed text has them all";
    DebugOverlay_OpenMask = kDebugOverlay_Shown | kDebugOverlay_LogBit;
    Window_HandleThreadMessage(WM_CHAR, 'b', 1);
    EXPECT_EQ(ImGui::GetIO().InputQueueCharacters.Size, 1);
    DebugOverlay_Init();
    DebugOverlay_Update();
    EXPECT_EQ(ImGui::GetIO().InputQueueCharacters.Size, 0);
    InputState_Reset();
    DebugOverlay_OpenMask = 0;
    g_GRDisplay.windowWidth = g_GRDisplay.windowHeight = 0;
}

} // namespace
