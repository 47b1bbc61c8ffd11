#include "tools/lib/FrameFuzz.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include "ds/DSMap.h"
#include "game/ActiveLists.h"
#include "game/Async.h"
#include "game/CommandLine.h"
#include "game/Frame.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/InitBVLFunctions.h"
#include "game/ProgramEntry.h"
#include "game/RoomFlow.h"
#include "game/SavedGame.h"
#include "game/Startup.h"
#include "input/InputState.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "instances/CInstance.h"
#include "instances/CTimeLine.h"
#include "instances/Event.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "instances/TimeSource.h"
#include "game/GlobalVariables.h"
#include "builtins/Variable_BuiltIn.h"
#include "rooms/CRoom.h"
#include "rooms/RoomChunk.h"
#include "rooms/RoomLifecycle.h"
#include "rooms/layers/LayerBuild.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptString.h"
#include "script/vm/VM.h"
#include "script/Variable.h"
#include "script/ZQBVLException.h"
#include "tools/lib/FuzzBudget.h"
#include "tools/lib/GameLayout.h"
#include "tools/lib/TestRoom.h"

namespace {

// What the error hooks' end of the game throws here, in place of ending the process.
struct GameOver {};

std::string g_EndText;

[[noreturn]] void EndRun(const char* report, int32_t exitCode) {
    g_EndText = report ? report : "exit code " + std::to_string(exitCode);
    throw GameOver{};
}

int g_PumpCalls = 0;
constexpr int kPumpBudget = 64;  // pump calls of one run: 64 x 4,096 branches
int g_TryHooks = 0;
constexpr int kTryBudget = 2000;
BuiltinFunction* g_TryHook = nullptr;
constexpr uint64_t kTickMicroseconds = 33333;  // the tick-fed time of one frame, as at 30 frames per second

void BudgetPump() { FuzzBudget_Pump(g_PumpCalls, kPumpBudget); }

// A catch position before its try loops without a branch: past a budget of tries, a try sets up nothing.
void BudgetedTryHook(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (g_PumpCalls >= kPumpBudget || ++g_TryHooks > kTryBudget) {
        result = RValue_Undefined();
        return;
    }
    g_TryHook(result, self, other, argc, args);
}

void Inert(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Undefined(); }

// Built-ins that do their work: those of compiled code and the families that only touch game and script state.
bool Allowed(const char* name) {
    static const char* const kPrefixes[] = {
        "@@",        "variable_", "struct_",       "static_",    "is_",        "typeof",       "instanceof",
        "method",    "array_",    "string",        "real",       "int64",      "bool",         "ord",
        "chr",       "abs",       "floor",         "sqrt",       "min",        "max",          "show_debug_message",
        "instance_", "event_",    "room_",         "time_source_", "call_later", "call_cancel", "game_end",
        "game_restart", "exception_unhandled_handler"};
    for (const char* p : kPrefixes)
        if (std::strncmp(name, p, std::strlen(p)) == 0) return true;
    return false;
}

// The player's last guard around its loop: a script exception goes to the unhandled-exception report, whose
// end of the game ends the run; running out of memory ends it too.
template <typename F>
bool Guarded(F&& fn) {
    try {
        Exception_Guard(fn);
        return true;
    } catch (const GameOver&) {
        return false;
    } catch (const std::bad_alloc&) {
        g_EndText = "out of memory";
        return false;
    }
}

// State that one run leaves and the next must not see, including what an ended run left half done.
void ResetRunState() {
    g_PendingRoom = -1;
    g_Running = false;
    g_ExitCode = 0;
    g_ErrorSuppress = false;
    g_ErrorWhileSuppressed = false;
    g_ErrorOccurred = false;
    g_ErrorGameEnding = false;
    g_ErrorThrows = true;
    g_ExceptionPending = false;
    g_ExceptionResume = {};
    RValue_Free(&g_PendingException);
    g_PendingException = RValue_Undefined();
    if (RValue_GetKind(&g_UnhandledExceptionHandler) == RVK_Struct && g_UnhandledExceptionHandler.obj)
        GCRoots_Remove(g_UnhandledExceptionHandler.obj);
    RValue_Free(&g_UnhandledExceptionHandler);
    g_UnhandledExceptionHandler = RValue_Undefined();
    g_GCContainerDepth = 0;
    g_EventDepth = 0;
    g_EventType = 0;
    g_EventNumber = 0;
    g_EventObject = -1;
    g_PumpCalls = 0;
    g_TryHooks = 0;
    g_VMBranchCount = 0;
    g_EndText.clear();
    InputState_Reset();
    Room_ResetRunState();
}

void FreeGame() {
    Async_FreeAll();
    TestRoom_FreeAll();
    TimeLine_FreeAll();
    TimeSource_FreeAll();
    for (CodeBlock* c : g_GlobalInitCode) delete c;
    g_GlobalInitCode.clear();
    Script_FreeTable();
    GameData_Reset();
    DSMap_DestroyAll();
    g_PendingRoom = -1;
    g_Running = false;
    Room_ResetRunState();
}

// Seeds: assembler text and a layout each. Script ids: 100000 + the order of the .script lines.
struct SeedGame {
    const char* source;
    const char* layout;
};

const char* kSeedCode = R"(
.code bvl_GlobalScript_init
.global
    push.i 0
    conv.i.v
    pop.v.v global.count
.code bvl_Script_tick
.script bvl_Script_tick
    push.v global.count
    push.i 1
    add.i.v
    pop.v.v global.count
.code bvl_Script_fails
.script bvl_Script_fails
    push.s "callback boom"
    conv.s.v
    call.i @@throw@@ 1
    popz.v
.code bvl_Script_handler
.script bvl_Script_handler
    push.i 0
    conv.i.v
    ret.v
.code director_create
    push.i 0
    pop.v.i self.timeline_index
    push.i 1
    pop.v.i self.timeline_running
    push.i 3
    conv.i.v
    push.i 0
    pop.v.v self.alarm[]
    push.i 0
    conv.i.v
    push.i 100000
    conv.i.v
    push.i 1
    conv.i.v
    push.i 2
    conv.i.v
    call.i call_later 4
    popz.v
    push.i 100000
    conv.i.v
    push.i 1
    conv.i.v
    push.i 1
    conv.i.v
    push.i 1
    conv.i.v
    call.i time_source_create 4
    call.i time_source_start 1
    popz.v
.code director_step
    call.i bvl_Script_tick 0
    popz.v
.code director_alarm
    call.i room_goto_next 0
    popz.v
.code say_room
    push.v builtin.room
    call.i show_debug_message 1
    popz.v
.code ball_step
    push.v global.count
    push.i 3
    set.i.v lt
    bf no_more
    push.i 1
    conv.i.v
    push.i 0
    conv.i.v
    push.i 10
    conv.i.v
    push.i 10
    conv.i.v
    call.i instance_create_depth 4
    popz.v
no_more:
    push.v global.count
    push.i 5
    set.i.v gt
    bf keep
    call.i instance_destroy 0
    popz.v
keep:
.code moment_say
    push.s "moment"
    conv.s.v
    call.i show_debug_message 1
    popz.v
.code bad_read
    push.v self.nosuchvar
    popz.v
.code throw_boom
    push.s "boom"
    conv.s.v
    call.i @@throw@@ 1
    popz.v
.code end_game
    call.i game_end 0
    popz.v
.code restart_game
    push.v global.count
    push.i 1
    set.i.v eq
    bf later
    call.i game_restart 0
    popz.v
later:
.code fail_later
    push.i 100001
    conv.i.v
    push.i 1
    conv.i.v
    push.i 2
    conv.i.v
    push.i 1
    conv.i.v
    call.i time_source_create 4
    call.i time_source_start 1
    popz.v
.code handle_errors
    push.i 100002
    conv.i.v
    call.i exception_unhandled_handler 1
    popz.v
    push.i 0
    pop.v.i self.timeline_index
    push.i 1
    pop.v.i self.timeline_running
.code post_async
    push.i -1
    conv.i.v
    push.i 72
    conv.i.v
    call.i event_perform_async 2
    popz.v
)";

const SeedGame kSeeds[] = {
    // Two rooms: a persistent director with a timeline, an alarm that changes rooms, a call_later and a time
    // source; balls that create and destroy instances.
    {kSeedCode,
     "object director persistent\n event 0 0 director_create\n event 3 0 director_step\n event 2 0 director_alarm\n"
     " event 7 4 say_room\nobject ball\n event 3 0 ball_step\n"
     "room r0 64 64 30\n instance director 0 0\n instance ball 8 8\n instance ball 16 16\n"
     "room r1 64 64 30\n instance ball 4 4\n creation moment_say\n"
     "timeline tl\n moment 1 moment_say\n moment 2 moment_say\n moment 5 moment_say\n"},
    // Errors in a timeline moment, a time-source callback, Room End and an async event.
    {kSeedCode,
     "object a\n event 0 0 director_create\nroom r 64 64 30\n instance a 0 0\n"
     "timeline tl\n moment 2 bad_read\n"},
    {kSeedCode, "object a\n event 0 0 fail_later\n event 7 72 bad_read\nroom r 64 64 30\n instance a 0 0\n"},
    {kSeedCode, "object a\n event 3 0 end_game\n event 7 5 throw_boom\n event 7 3 moment_say\nroom r 64 64 30\n"
                " instance a 0 0\n"},
    {kSeedCode, "object a\n event 0 0 post_async\n event 7 72 throw_boom\nroom r 64 64 30\n instance a 0 0\n"},
    // The handler of uncaught errors takes a timeline's error; a restart in the second frame.
    {kSeedCode, "object a\n event 0 0 handle_errors\nroom r 64 64 30\n instance a 0 0\ntimeline tl\n moment 3 "
                "throw_boom\n"},
    {kSeedCode, "object a persistent\n event 3 0 director_step\n event 3 1 restart_game\n event 0 0 say_room\n"
                "room r 64 64 30\n instance a 0 0 moment_say\n"},
};

}  // namespace

void FrameFuzz_Init() {
    // The built-in variables, as the start-up registers them.
    Variable_BuiltIn_Clear();
    Variable_BuiltIn_InitInstance();
    Variable_BuiltIn_BeginGlobals();
    Variable_BuiltIn_Init();
    if (BuiltinFunctionCount == 0) InitBVLFunctions();
    for (int32_t i = 0; i < BuiltinFunctionCount; i++) {
        BuiltinFunctionEntry& e = BuiltinFunctionTable[i];
        if (e.name == nullptr || !Allowed(e.name)) {
            e.function = Inert;
        } else if (std::strcmp(e.name, "@@try_hook@@") == 0 && e.function != BudgetedTryHook) {
            g_TryHook = e.function;
            e.function = BudgetedTryHook;
        }
    }
    Object_RegisterChunk();
    Room_RegisterChunk();
    TimeLine_RegisterChunk();
    g_CommandLine.headless = true;
    g_CommandLine.noAudio = true;
    g_ScriptArrayMaxLength = kFrameFuzzMaxArrayLength;
    g_ErrorHooks.uncaught = EndRun;
}

namespace {

// One run of a game file; beforeFrame (when given) is called with each frame's number before it runs.
void RunGame(const uint8_t* data, size_t size, std::string* outcome, const std::function<void(int32_t)>& beforeFrame) {
    ResetRunState();
    TimeSource_InitSystem();
    if (!GameData_LoadBuffer(data, size)) {
        FreeGame();
        if (outcome) *outcome = "refused";
        return;
    }
    g_VMPumpHook = BudgetPump;
    int32_t frames = 0;
    bool going = Guarded([] { Script_Prepare(); }) && g_PendingRoom != -100;
    if (going) {
        g_Running = true;
        going = Guarded([] { Run_Start(); });
    }
    while (going && g_Running && frames < kFrameFuzzFrames) {
        ++frames;
        if (beforeFrame) beforeFrame(frames);
        going = Guarded([] {
            TimeSource_AddTickTime(kTickMicroseconds);
            Frame_Run();
            if (Frame_ProcessPendingRoom()) g_Running = false;
        });
    }
    // The game end work, as the player runs it after its loop (also after the last frame).
    if (going && Room_Current()) going = Guarded([] { Game_EndRun(); });
    g_VMPumpHook = nullptr;
    if (outcome) {
        if (going) {
            *outcome = "ended after " + std::to_string(frames) + " frames";
        } else {
            // The report's message: the line after the one that names the event ("of ... for object ...:").
            std::string text = g_EndText;
            for (size_t at = 0, next; at < g_EndText.size(); at = next + 1) {
                next = g_EndText.find('\n', at);
                if (next == std::string::npos) break;
                const std::string line = g_EndText.substr(at, next - at);
                if (line.rfind("of ", 0) == 0 || line.rfind("at time step", 0) == 0) {
                    size_t end = g_EndText.find('\n', next + 1);
                    text = g_EndText.substr(next + 1, end == std::string::npos ? std::string::npos : end - next - 1);
                    break;
                }
            }
            *outcome = "error after " + std::to_string(frames) + " frames: " + text;
        }
    }
    FreeGame();
    static uint32_t runs = 0;
    if (++runs % 64 == 0) GC_Step(4);
}

}  // namespace

void FrameFuzz_Run(const uint8_t* data, size_t size, std::string* outcome) { RunGame(data, size, outcome, nullptr); }

namespace {

// The game that saved games are loaded into: the first seed (two rooms, a persistent director, timelines).
const std::vector<uint8_t>& SaveGameFile() {
    static const std::vector<uint8_t> file = [] {
        std::string error;
        return GameLayout_BuildFile("FrameFuzz", kSeeds[0].source, kSeeds[0].layout, &error);
    }();
    return file;
}

}  // namespace

void FrameFuzz_RunSave(const uint8_t* save, size_t size, std::string* outcome) {
    const std::vector<uint8_t>& game = SaveGameFile();
    int32_t id = -1;
    RunGame(game.data(), game.size(), outcome, [&](int32_t frame) {
        if (frame != 2 || size > size_t(INT32_MAX)) return;
        id = Buffer_Create(static_cast<int32_t>(size), kBufferType_Grow, 1);
        if (Buffer* b = Buffer_Get(id)) {
            if (size > 0) b->WriteArray(kBufferData_U8, save, static_cast<int32_t>(size));
            b->Seek(kBufferSeek_Start, 0);
            Game_QueueLoad(id);
        }
    });
    // A load the run ended before is dropped with its buffer.
    Game_ProcessPendingSaveLoad();
    if (id >= 0) Buffer_FreeIndex(id);
}

std::vector<std::vector<uint8_t>> FrameFuzz_SaveSeeds() {
    std::vector<std::vector<uint8_t>> saves;
    for (const SeedGame& s : kSeeds) {
        std::string error;
        const std::vector<uint8_t> file = GameLayout_BuildFile("FrameFuzz", s.source, s.layout, &error);
        if (file.empty()) continue;
        for (int32_t at : {1, 3}) {
            RunGame(file.data(), file.size(), nullptr, [&](int32_t frame) {
                if (frame != at) return;
                const int32_t id = Buffer_Create(4096, kBufferType_Grow, 1);
                Buffer* b = Buffer_Get(id);
                if (b && Game_Save(id)) saves.emplace_back(b->data, b->data + b->position);
                Buffer_FreeIndex(id);
            });
        }
    }
    return saves;
}

std::vector<std::vector<uint8_t>> FrameFuzz_SeedFiles() {
    std::vector<std::vector<uint8_t>> files;
    for (const SeedGame& s : kSeeds) {
        std::string error;
        std::vector<uint8_t> file = GameLayout_BuildFile("FrameFuzz", s.source, s.layout, &error);
        if (file.empty()) {
            std::fprintf(stderr, "frame fuzz seed: %s\n", error.c_str());
            continue;
        }
        files.push_back(std::move(file));
    }
    return files;
}
