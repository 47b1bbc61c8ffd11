/*
 * Runs a rollback game frame by frame and gives the session the callbacks to save, load and replay
 * it. Rollback_Frame polls the session, performs start events, hands over local input and calls
 * Rollback_AdvanceFrame, which fetches the synchronized input, runs one step and counts the frame;
 * the session's AdvanceFrame callback takes the same route. SaveState, LoadState and
 * Rollback_PrintStateSummary share one byte layout and must change together. Managed phases use
 * their own random generator, swapped in and out around them. Ending a game is often deferred,
 * through resetPending and a list of retired holders, because session code may still be on the
 * stack.
 */
#include "multiplayer/RollbackFrame.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "builtins/InstanceBuiltins.h"
#include "core/ConsoleOutput.h"
#include "core/GameClock.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "instances/CObject.h"
#include "instances/Event.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "io/Buffer.h"
#include "multiplayer/RollbackGameState.h"
#include "multiplayer/RollbackInput.h"
#include "instances/RollbackFlags.h"
#include "physics/Collision.h"
#include "rooms/CRoom.h"
#include "instances/PendingRoom.h"
#include "rooms/RoomInstances.h"
#include "rooms/RoomLifecycle.h"
#include "rooms/layers/LayerOperations.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/ObjectModel.h"
#include "script/ScriptObject.h"
#include "script/TextParse.h"
#include "script/VariableAccess.h"
#include "sprites/CSprite.h"
#include "sprites/SpriteTable.h"

// A hook may be null: each use here tests for that, either through Call or directly.
RollbackFrameHooks g_RollbackFrameHooks;
RollbackFrameState g_RollbackFrame;
RollbackSettings g_RollbackSettings;
std::map<int32_t, RollbackPreferences> g_RollbackReceivedPrefs;
std::map<int32_t, RollbackPlayerRecord> g_RollbackPlayers;
// Maps a player index to the id of its instance, or to -1 while it has none.
std::map<int32_t, int32_t> g_RollbackPlayerInstances;
GameSessionCallbacks g_GameSessionCallbacks;

namespace {

constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherRollbackStart = 77;
constexpr int32_t kOtherRollbackEvent = 78;

// Null without a holder or when the holder has no session. Code that runs scripts can replace the
// holder, so callers ask again afterwards rather than trusting an earlier result.
RollbackSession* Session() { return g_RollbackSessionHolder ? g_RollbackSessionHolder->session : nullptr; }

// The generator's state outside the managed phases.
RandomState g_PutAside{};

// Holders replaced by a new game, deleted once no session operation can be running.
std::vector<RollbackSessionHolder*> g_RetiredHolders;

// Everything of the rollback game but its session, as a reset leaves it.
void ResetGameState();

void FreeRetiredHolders() {
    // The list is moved to a local first, so a holder retired while these are being deleted goes
    // into the emptied global list and does not disturb the loop.
    std::vector<RollbackSessionHolder*> retired;
    retired.swap(g_RetiredHolders);
    for (RollbackSessionHolder* h : retired) delete h;
}

// Swaps in the generator that belongs to the synchronized game, so random numbers drawn elsewhere,
// such as in draw events, do not shift its sequence. Calls must alternate with LeaveManaged:
// entering twice would overwrite the generator put aside with the managed one.
void EnterManaged() {
    g_PutAside = g_Random;
    g_Random = g_RollbackFrame.managedRandom;
    Random_SeedLocked = true;
}
void LeaveManaged() {
    Random_SeedLocked = false;
    // The advanced state is stored before g_Random is overwritten, so the next managed phase
    // continues the sequence where this one stopped.
    g_RollbackFrame.managedRandom = g_Random;
    g_Random = g_PutAside;
}

void Call(void (*f)()) {
    if (f) f();
}

void SetEvent(int64_t id, const RValue* param) {
    g_RollbackFrame.eventId = id;
    Rollback_SetEventParam(param);
}

void PerformStartEvent(bool firstStart, bool lateJoin) {
    RValue param = RValue_Undefined();
    ScriptObject* s = Object_InitStruct(&param);
    s->SetReal("num_players", g_RollbackFrame.playerCount);
    s->SetReal("player_id", g_RollbackFrame.localPlayer);
    s->SetBool("first_start", firstStart);
    s->SetBool("late_join", lateJoin);
    SetEvent(0, &param);
    // The event reads the parameter held in g_RollbackFrame, so the local value can be released
    // before the event is performed.
    RValue_Free(&param);
    Event_PerformAll(kEventOther, kOtherRollbackStart);
}

void CopyFramesToInstances() {
    // Instance code reads these two globals instead of the frame state. Without a session the
    // confirmed frame keeps its last value.
    g_RollbackCurrentFrame = g_RollbackFrame.currentFrame;
    if (RollbackSession* s = Session()) g_RollbackConfirmedFrame = s->ConfirmedFrame();
}

}  // namespace

void Rollback_SetEventParam(const RValue* param) {
    // Nothing the collector walks holds this value, so its struct is a root while it is the parameter.
    RValue& held = g_RollbackFrame.eventParam;
    // Noted before the assignment overwrites it, since the old struct's root has to be removed
    // afterwards.
    ScriptObject* before = RValue_GetKind(&held) == RVK_Struct ? held.obj : nullptr;
    if (param) RValue_Assign(&held, param);
    else RValue_Clear(&held);
    ScriptObject* now = RValue_GetKind(&held) == RVK_Struct ? held.obj : nullptr;
    // Assigning the same struct again keeps its one root. Values of other kinds need none, so
    // going from a struct to undefined only removes.
    if (now == before) return;
    if (before) GCRoots_Remove(before);
    if (now) GCRoots_Add(now);
}

void Rollback_SetActive(bool on) {
    g_RollbackGameRunning = on;
    g_ManagedObjects.active = on;
    Collision_RebuildTrees(false);
}

// Sets an absolute depth rather than adding to it, so callers save the old depth and put it back.
// A null reason leaves the previous text in place.
void Rollback_SetLock(int32_t depth, const char* reason) {
    g_ManagedObjects.lockDepth = depth;
    if (reason) g_ManagedObjects.reason = reason;
    g_RollbackManagedLock = depth > 0;
}

int32_t Rollback_LockDepth() { return g_ManagedObjects.lockDepth; }

// ---- the frame hook ----

void Rollback_Frame() {
    RollbackFrameState& f = g_RollbackFrame;
    // Retired holders are deleted here because the frame has not yet called into any session.
    FreeRetiredHolders();
    // A pending reset takes the whole frame: no poll, step or draw runs in it.
    if (f.resetPending) {
        Rollback_Reset();
        return;
    }
    if (!g_RollbackSessionHolder) return;
    EnterManaged();
    Call(g_RollbackFrameHooks.frameBegin);
    // An event during the poll may replace the holder. The session in s outlives that, because
    // Rollback_ReplaceHolder retires the old holder instead of deleting it, and the holder is
    // tested again before its statistics are used.
    if (RollbackSession* s = Session()) {
        s->Poll();
        s->UpdateStats(g_RollbackSessionHolder ? g_RollbackSessionHolder->stats : nullptr);
    }
    // Set by the TimeSync event to let other players catch up; 0 means no delay. While it lasts, a
    // frame polls and collects but neither steps nor draws.
    if (f.startDelayDeadline) {
        if (Timing_Microseconds() < f.startDelayDeadline) {
            Call(g_RollbackFrameHooks.collectorPass);
            LeaveManaged();
            return;
        }
        f.startDelayDeadline = 0;
    }
    Call(g_RollbackFrameHooks.inputPhase);
    // Remembered so that the depth can be put back after the draw, whatever levels are added in
    // between.
    const int32_t lockAtStart = Rollback_LockDepth();
    bool locked = false;
    if (f.gameStarted) {
        bool startRan = false;
        if (!f.firstStartDone) {
            f.firstStartDone = true;
            startRan = true;
            PerformStartEvent(true, f.joinedLate);
        }
        // If the first start event asks for another room, the rest is skipped: no player objects
        // are made in the room being left and no frame is advanced. createPlayerObjectsPending
        // stays set, so a later frame makes them.
        if (!(startRan && g_PendingRoom != -1)) {
            if (f.createPlayerObjectsPending) {
                f.createPlayerObjectsPending = false;
                Rollback_CheckRoomReferences();
                if (!f.joinedLate) Rollback_CreatePlayerObjects();
            }
            bool advance = true;
            if (f.roomStartPending) {
                f.roomStartPending = false;
                PerformStartEvent(false, false);
                // A room change it asks for is made at the end of this frame, as after the first start.
                advance = g_PendingRoom == -1;
            }
            // Without a local player the frame still advances, on the session's input alone. If
            // there is one, its input must be accepted first; a missing session or any result but
            // Ok holds this frame back.
            if (advance && f.localPlayer != -1) {
                auto [bytes, size] = Rollback_ReadLocalInput();
                RollbackSession* s = Session();
                if (!s || s->AddLocalInput(f.localPlayer, bytes, size) != kRollback_Ok) advance = false;
            }
            if (advance) Rollback_AdvanceFrame();
        }
    } else {
        // Before the start the step still runs, but with managed objects locked, so nothing that
        // should begin equal for all players is altered early.
        Rollback_SetLock(lockAtStart + 1, "Managed object can't be changed before the game has started");
        locked = true;
        Call(g_RollbackFrameHooks.gameStep);
    }
    LeaveManaged();
    if (!g_RollbackSessionHolder && !f.resetPending) {
        // The step ended the rollback game (its reset runs next frame); the draw still runs.
    }
    // Both paths draw at a depth of lockAtStart + 1. If the step before the start already raised
    // it, only the reason text changes.
    if (!locked) Rollback_SetLock(lockAtStart + 1, "Managed object can't be changed during the draw event");
    else g_ManagedObjects.reason = "Managed object can't be changed during the draw event";
    Call(g_RollbackFrameHooks.drawPhase);
    Rollback_SetLock(lockAtStart, nullptr);
    // A room change asked for outside the managed step (by a draw event) is made by the frame loop once this frame
    // is over, not by a frame advance: the session is told as an advance tells it, or its next re-run would load a
    // state of the room left behind into the new room. The next frame makes the players' objects in the new room,
    // as after a change of the managed step.
    if (f.gameStarted && f.currentFrame > 0 && g_PendingRoom >= 0) {
        RollbackSession* s = Session();
        if (!s || s->SyncOnFrame(true) != kRollback_Ok) {
            g_DebugConsole.Output("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n",
                                  static_cast<long>(f.currentFrame), g_PendingRoom);
            g_PendingRoom = -1;
        } else {
            f.createPlayerObjectsPending = true;
            f.roomStartPending = true;
        }
    }
    // The draw used the outside generator; the collector pass runs as a managed phase again, as it
    // does in the delay branch above.
    EnterManaged();
    Call(g_RollbackFrameHooks.collectorPass);
    LeaveManaged();
}

// Runs one frame: input, step, a possible room change, then the count. Returning false before the
// count leaves the current frame number as it was, so the same frame can be run again.
bool Rollback_AdvanceFrame() {
    RollbackFrameState& f = g_RollbackFrame;
    RollbackSession* s = Session();
    if (!s) return false;
    RollbackInputBuffers& b = g_RollbackInputBuffers;
    // The block holds the players' inputs back to back, size bytes each: with 4 bytes and 2
    // players it is 8 bytes long and player 1 owns bytes 4 to 7. A block of the wrong size is
    // replaced by zeros, which reads as no earlier input.
    const size_t size = static_cast<size_t>(std::max(g_RollbackInputSize, 0));
    const size_t players = static_cast<size_t>(std::max(b.playerCount, 0));
    if (b.block.size() != size * players) b.block.assign(size * players, 0);
    if (b.previousBlock.size() != size * players) b.previousBlock.assign(size * players, 0);
    int32_t disconnect = 0;
    if (s->SyncInput(b.block.data(), static_cast<int32_t>(b.block.size()), &disconnect) != kRollback_Ok) return false;
    for (size_t p = 0; p < players; ++p) {
        b.previous[p].assign(b.previousBlock.begin() + static_cast<std::ptrdiff_t>(p * size),
                             b.previousBlock.begin() + static_cast<std::ptrdiff_t>((p + 1) * size));
        b.current[p].assign(b.block.begin() + static_cast<std::ptrdiff_t>(p * size),
                            b.block.begin() + static_cast<std::ptrdiff_t>((p + 1) * size));
    }
    // Comes after the loop, which still needs last frame's block for the previous inputs.
    // SaveState writes this block, so a state saved later carries the newest input.
    b.previousBlock = b.block;
    Call(g_RollbackFrameHooks.gameStep);
    // The checks after the step go from the most final to the least: a game that is ending, a
    // replaced session, then a rerun request. None of them counts the frame.
    if (f.resetPending) return false;
    // The step created a new game: this frame belonged to the session it replaced.
    if (Session() != s) return false;
    if (f.syncRequested) {
        g_DebugConsole.Output("sync_on_frame called from user, so rerun frame: %d.\n", static_cast<int32_t>(f.currentFrame));
        // The request is used up and any room change dropped with it, since the step will be run
        // again and can ask for the room anew.
        f.syncRequested = false;
        g_PendingRoom = -1;
        return false;
    }
    const bool roomChange = g_PendingRoom != -1;
    if (roomChange) {
        // The session must agree before the room changes. If it does not, the request is dropped
        // and the frame is left uncounted, to be run again.
        if (Session() && Session()->SyncOnFrame(true) == kRollback_Ok) {
            g_DebugConsole.Output("Success sync_on_frame: %ld, change room to %d.\n", static_cast<long>(f.currentFrame),
                                  g_PendingRoom);
        } else {
            g_DebugConsole.Output("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n",
                                  static_cast<long>(f.currentFrame), g_PendingRoom);
            g_PendingRoom = -1;
            return false;
        }
    }
    // Counted before the room is processed, so code in the new room already sees the new frame
    // number.
    f.currentFrame += 1;
    CopyFramesToInstances();
    if (roomChange) {
        // -1 means no request and values from 0 up are rooms; anything below -1 ends the advance
        // here. The hook is still called first in that case, because it stands on the left of the
        // ||.
        const bool ends = g_PendingRoom < -1;
        if ((g_RollbackFrameHooks.processPendingRoom && g_RollbackFrameHooks.processPendingRoom()) || ends) return false;
        Rollback_CheckRoomReferences();
        // Player instances are made in the new room before the start event, so its handlers can
        // find them. That event has first_start and late_join false.
        Rollback_CreatePlayerObjects();
        PerformStartEvent(false, false);
    }
    // The session is asked for again because the room change ran script code, which could have
    // replaced it.
    if (RollbackSession* now = Session()) now->IncrementFrame();
    return true;
}

void Rollback_ReplaceHolder(RollbackSessionHolder* next) {
    // Passing the current holder again must do nothing, or the live holder would be retired and
    // later deleted. Null is allowed and leaves the game without a holder.
    if (next == g_RollbackSessionHolder) return;
    if (g_RollbackSessionHolder) g_RetiredHolders.push_back(g_RollbackSessionHolder);
    g_RollbackSessionHolder = next;
}

void Rollback_Reset() {
    g_DebugConsole.Output("Resetting the game state\n");
    // Deletes the holder at once, so this may only run while no session call is on the stack.
    // Rollback_Frame calls it before touching the session; Rollback_EndWithRun retires the holder
    // instead.
    delete g_RollbackSessionHolder;
    g_RollbackSessionHolder = nullptr;
    FreeRetiredHolders();
    ResetGameState();
}

void Rollback_EndWithRun() {
    // Nothing is left to end when there is no holder, no created game and no pending reset, so a
    // second call returns here.
    if (!g_RollbackSessionHolder && !g_RollbackSettings.gameCreated && !g_RollbackFrame.resetPending) return;
    g_DebugConsole.Output("Resetting the game state\n");
    if (g_RollbackGameRunning) Rollback_SetActive(false);
    // A session operation may be running further up the stack (a re-run step that restarts the game).
    Rollback_ReplaceHolder(nullptr);
    ResetGameState();
}

namespace {

void ResetGameState() {
    RollbackFrameState& f = g_RollbackFrame;
    // Set, not cleared: the next game must make its player objects on its first running frame.
    f.createPlayerObjectsPending = true;
    f.roomStartPending = false;
    f.firstStartDone = f.resetPending = f.connected = f.gameStarted = f.joinedLate = false;
    g_RollbackSettings.gameCreated = false;
    f.playerCount = 0;
    g_RollbackPlayerInstances.clear();
    g_RollbackPlayers.clear();
    f.localPlayer = -1;
    f.managedSeed = 0;
    g_RollbackSettings.sessionKind = kRollbackKind_None;
    f.currentFrame = 0;
    f.eventId = 0;
    // Clearing the parameter also removes its struct from the collector's roots.
    Rollback_SetEventParam(nullptr);
    f.syncRequested = false;
    g_RollbackSettings.usePlayerPrefs = false;
    g_RollbackSettings.ownPrefs = RollbackPreferences{};
    g_RollbackReceivedPrefs.clear();
    if (g_RollbackFrameHooks.setFrameHook) g_RollbackFrameHooks.setFrameHook(false);
    g_RollbackCurrentFrame = 0;
    // No frame can be rolled back to any more: the next removal finishes every deferred destroy.
    g_RollbackConfirmedFrame = INT64_MAX;
    Rollback_ClearInputBuffers();
}

}  // namespace

// ---- the callbacks ----

bool GameSessionCallbacks::SaveState(uint8_t** state, int32_t* length, uint8_t** ids, int32_t* idsLength) {
    // Layout of a state: the frame number in 8 bytes, the room in 4, the instances, the previous
    // input block, then 72 bytes of generator. The fields carry no names or offsets, so the order
    // is the format.
    GeneralBuffer b(128, kBufferType_Grow, 1);
    RValue v = RValue_Int64(g_RollbackFrame.currentFrame);
    b.Write(kBufferData_U64, &v);
    v = RValue_Real(g_CurrentRoomIndex);
    b.Write(kBufferData_S32, &v);
    // Marks where the instances begin, so the first statistic below measures their bytes alone and
    // not the frame and room before them.
    const int32_t before = b.position;
    int32_t count = 0;
    if (!Rollback_SaveInstances(&b, ids, idsLength, &count)) return false;
    if (g_RollbackSessionHolder) {
        g_RollbackSessionHolder->stats[12] = static_cast<uint32_t>(b.position - before);
        g_RollbackSessionHolder->stats[13] = static_cast<uint32_t>(count);
    }
    std::vector<uint8_t>& input = g_RollbackInputBuffers.previousBlock;
    // Written without a length. LoadState takes the size from the live block, so the input size
    // and player count must be the same at saving and loading.
    if (!input.empty()) b.WriteArray(kBufferData_U8, input.data(), static_cast<int32_t>(input.size()));
    // 16 words of generator state, then index and seed: 18 words of 4 bytes make the 72 bytes that
    // LoadState checks for.
    uint32_t words[18];
    std::memcpy(words, g_Random.state, sizeof g_Random.state);
    words[16] = g_Random.index;
    words[17] = g_Random.seed;
    b.WriteArray(kBufferData_U8, reinterpret_cast<const uint8_t*>(words), sizeof words);
    *length = b.position;
    *state = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(std::max(*length, 1)), __FILE__, __LINE__, false));
    // The bytes are copied out because the buffer b ends with this function; the copy comes from
    // MemoryManager, as does memory from the Allocate callback.
    std::memcpy(*state, b.data, static_cast<size_t>(*length));
    return true;
}

bool GameSessionCallbacks::CompressState(uint8_t* data, int32_t length, uint8_t** result, int32_t* resultLength) {
    GeneralBuffer* b = GeneralBuffer::Wrap(data, length, kBufferType_Fixed, 1, false);
    b->usedSize = length;
    int32_t n = 0;
    uint8_t* out = b->Compress(0, length, &n);
    delete b;
    // On failure a partial result is freed and the output arguments are left untouched; on success
    // the caller receives the memory.
    if (!out || n <= 0) {
        MemoryManager::Free(out);
        return false;
    }
    *result = out;
    *resultLength = n;
    return true;
}

bool GameSessionCallbacks::DecompressState(uint8_t* data, int32_t length, uint8_t** result, int32_t* resultLength) {
    GeneralBuffer* b = GeneralBuffer::Wrap(data, length, kBufferType_Fixed, 1, false);
    b->usedSize = length;
    int32_t n = 0;
    uint8_t* out = b->Decompress(&n);
    delete b;
    // Same contract as CompressState: an empty result counts as failure, and the outputs are
    // written only on success.
    if (!out || n <= 0) {
        MemoryManager::Free(out);
        return false;
    }
    *result = out;
    *resultLength = n;
    return true;
}

bool GameSessionCallbacks::LoadState(uint8_t* state, int32_t length, uint8_t* ids, int32_t idsLength) {
    if (!state || length <= 0) return false;
    GeneralBuffer b(length, kBufferType_Fixed, 1);
    std::memcpy(b.data, state, static_cast<size_t>(length));
    RValue v = RValue_Real(0);
    b.Read(kBufferData_U64, &v);
    // A value that was not read as a 64-bit integer gives frame 0.
    g_RollbackFrame.currentFrame = RValue_GetKind(&v) == RVK_Int64 ? v.i64 : 0;
    g_RollbackCurrentFrame = g_RollbackFrame.currentFrame;
    g_RollbackRestoreFrame = g_RollbackFrame.currentFrame;
    b.Read(kBufferData_S32, &v);
    const int32_t room = Double_Trunc32(RValue_GetReal(&v));
    // Without an id list the whole room is restored: the saved room is entered first, if it exists
    // and differs, and its instances are removed before the saved ones are made. With a list the
    // current room and its instances stay, and the list goes to the restore.
    if (!ids) {
        if (room != g_CurrentRoomIndex && Room_Exists(room)) Room_Switch(room);
        Room_RemoveInstancesForRollback();
    }
    if (!Rollback_RestoreInstances(&b, ids, idsLength)) return false;
    std::vector<uint8_t>& input = g_RollbackInputBuffers.previousBlock;
    const int32_t inputSize = static_cast<int32_t>(input.size());
    // With the position at 500 and 8 bytes of input, the state must be at least 580 bytes long.
    if (b.position + inputSize + 72 > length) return true;  // a truncated state keeps the live input and generator
    if (inputSize) std::memcpy(input.data(), b.data + b.position, input.size());
    b.position += inputSize;
    uint32_t words[18];
    std::memcpy(words, b.data + b.position, sizeof words);
    std::memcpy(g_Random.state, words, sizeof g_Random.state);
    // The mask keeps the index within the 16 state words: 15 stays 15 and 17 becomes 1.
    g_Random.index = words[16] & 15;
    g_Random.seed = words[17];
    return true;
}

// Reads the instances into detached records, so printing does not restore anything into the
// running game. The input size still comes from the live block, so the tail is only split
// correctly while that size matches the state's.
void Rollback_PrintStateSummary(const uint8_t* state, int32_t length) {
    ConsoleOutput& out = g_DebugConsole;
    GeneralBuffer* b = GeneralBuffer::Wrap(const_cast<uint8_t*>(state), std::max(length, 0), kBufferType_Fixed, 1, false);
    RValue frame = RValue_Real(0), room = RValue_Real(0);
    b->Read(kBufferData_U64, &frame);
    b->Read(kBufferData_S32, &room);
    out.Output("** state summary **\n");
    out.Output("current frame: %d, current room: %d\n",
               RValue_GetKind(&frame) == RVK_Int64 ? static_cast<int32_t>(frame.i64) : 0,
               Double_Trunc32(RValue_GetReal(&room)));
    out.Output("size: %d bytes\n\n", length);
    std::vector<RollbackInstanceRecord> records;
    if (!Rollback_ReadInstancesDetached(b, &records)) {
        // A failed read may already have filled some records, so they are released on this path
        // too.
        Rollback_ReleaseRecords(&records);
        delete b;
        return;
    }
    out.Output("number of instances: %d\n", static_cast<int32_t>(records.size()));
    for (const RollbackInstanceRecord& r : records) {
        const char* name = Object_Exists(r.objectIndex) ? Object_GetName(r.objectIndex) : "<undefined>";
        out.Output("- %s, x: %4f, y: %4f\n", name ? name : "", r.x, r.y);
    }
    out.Output("\n");
    out.Output("\ninput data:\n");
    const int32_t inputSize = static_cast<int32_t>(g_RollbackInputBuffers.previousBlock.size());
    // Two limits apply: the expected input size and the end of the state, so a short state prints
    // just the bytes it has.
    for (int32_t i = 0; i < inputSize && b->position + i < length; ++i) out.Output("%02x ", b->data[b->position + i]);
    out.Output("\n");
    const int32_t at = b->position + inputSize;
    if (at + 72 <= length) {
        uint32_t words[18];
        std::memcpy(words, b->data + at, sizeof words);
        out.Output("random state:\n");
        out.Output("seed: %d\n", static_cast<int32_t>(words[17]));
        out.Output("index: %d\n", static_cast<int32_t>(words[16]));
        out.Output("state: ");
        for (int32_t i = 0; i < 16; ++i) out.Output("%04x ", words[i]);
        out.Output("\n");
    }
    Rollback_ReleaseRecords(&records);
    delete b;
}

// Prints the summary and then every byte in hex, 32 to a line: 40 bytes give one full line and a
// last one of 8. Lines are gathered first so that the console is not called for each byte. A null
// or empty state prints only the frame around it.
bool GameSessionCallbacks::LogState(const char*, uint8_t* state, int32_t length) {
    ConsoleOutput& out = g_DebugConsole;
    out.Output("--------------------------\n");
    if (state && length > 0) Rollback_PrintStateSummary(state, length);
    out.Output("\n");
    std::string line;
    for (int32_t i = 0; state && i < length; ++i) {
        // Room for two digits, a space and the terminating zero.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", state[i]);
        line += hex;
        if ((i + 1) % 32 == 0) {
            line += "\n";
            out.Output("%s", line.c_str());
            line.clear();
        }
    }
    if (!line.empty()) out.Output("%s", line.c_str());
    out.Output("\n--------------------------\n");
    return false;
}

bool GameSessionCallbacks::CompareStates(uint8_t* first, int32_t firstLength, uint8_t* second, int32_t secondLength) {
    Rollback_DiffStates(first, firstLength, second, secondLength);
    return true;
}

void* GameSessionCallbacks::Allocate(int32_t size) {
    // A size of zero or less still asks for one byte.
    return MemoryManager::Alloc(static_cast<uint64_t>(std::max(size, 1)), __FILE__, __LINE__, false);
}

void GameSessionCallbacks::Free(void* pointer) { MemoryManager::Free(pointer); }

// Frames re-run by the session go through the same function as live ones, so both take input, step
// and change rooms by the same rules.
bool GameSessionCallbacks::AdvanceFrame() { return Rollback_AdvanceFrame(); }
