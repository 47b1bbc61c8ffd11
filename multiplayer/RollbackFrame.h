#pragma once
// The rollback game on the game side: the frame hook that runs in place of the ordinary frame, the frame
// advance, the reset, the callbacks through which a session saves, loads, prints and compares states, the
// events a session reports and the player objects.
//
//   g_RollbackFrameHooks.gameStep = Frame_Update;      // filled by the game at start-up
//   Rollback_Frame();                                   // each frame while a rollback game exists
#include <cstdint>
#include <map>
#include <string>

#include "core/Random.h"
#include "multiplayer/lib/RollbackSession.h"
#include "script/RValue.h"

class CInstance;
class ScriptObject;

// What the frame hook asks of the frame loop above.
struct RollbackFrameHooks {
    void (*frameBegin)() = nullptr;
    void (*inputPhase)() = nullptr;
    void (*gameStep)() = nullptr;
    void (*drawPhase)() = nullptr;
    void (*collectorPass)() = nullptr;
    // Acts on the pending room; true when the game stops running.
    bool (*processPendingRoom)() = nullptr;
    // Installs (true) or removes the rollback frame hook.
    void (*setFrameHook)(bool on) = nullptr;
    // The instance's mouse-over state word, kept by the input phase, and its restore.
    uint16_t (*mouseState)(const CInstance* instance) = nullptr;
    void (*setMouseState)(CInstance* instance, uint16_t state) = nullptr;
};
extern RollbackFrameHooks g_RollbackFrameHooks;

struct RollbackPreferences {
    int32_t length = 0;
    bool valid = false;
    uint8_t bytes[kRollbackMaxPrefsSize] = {};
};

struct RollbackPlayerRecord {
    std::string name, avatarUrl, status, userId;
    int32_t avatarSprite = -1;
    bool guest = false;
};

struct RollbackFrameState {
    int64_t currentFrame = 0;
    RandomState managedRandom{};
    bool gameStarted = false, firstStartDone = false, createPlayerObjectsPending = true, joinedLate = false,
         resetPending = false, connected = false;
    int32_t localPlayer = -1, playerCount = 0;
    uint32_t managedSeed = 0;
    int64_t startDelayDeadline = 0;
    int64_t eventId = 0;
    RValue eventParam = RValue_Undefined();
    bool syncRequested = false;
    // A room change made by the frame loop (asked for by a draw event): the next frame performs the start event
    // of the new room, as the advance does after a change of the managed step.
    bool roomStartPending = false;
};
extern RollbackFrameState g_RollbackFrame;

// Settings made by the built-ins before the game is created.
struct RollbackSettings {
    bool gameCreated = false, manualStart = false, lateJoin = false, randomInput = true, displayEvents = true,
         usePlayerPrefs = false;
    RollbackPreferences ownPrefs;
    int32_t playerObject = -1;
    std::string playerLayer;
    int32_t frameDelay = -1, extraLatency = 0;
    int32_t sessionKind = kRollbackKind_None;
    std::string apiHost = "api.rollback.invalid";
};
extern RollbackSettings g_RollbackSettings;
extern std::map<int32_t, RollbackPreferences> g_RollbackReceivedPrefs;
extern std::map<int32_t, RollbackPlayerRecord> g_RollbackPlayers;
extern std::map<int32_t, int32_t> g_RollbackPlayerInstances;

class GameSessionCallbacks : public RollbackCallbacks {
  public:
    bool SaveState(uint8_t** state, int32_t* length, uint8_t** ids, int32_t* idsLength) override;
    bool CompressState(uint8_t* data, int32_t length, uint8_t** result, int32_t* resultLength) override;
    bool LoadState(uint8_t* state, int32_t length, uint8_t* ids, int32_t idsLength) override;
    bool DecompressState(uint8_t* data, int32_t length, uint8_t** result, int32_t* resultLength) override;
    bool LogState(const char* name, uint8_t* state, int32_t length) override;
    bool CompareStates(uint8_t* first, int32_t firstLength, uint8_t* second, int32_t secondLength) override;
    void* Allocate(int32_t size) override;
    void Free(void* pointer) override;
    bool AdvanceFrame() override;
    bool OnEvent(const RollbackEvent* event) override;
    bool PlayersReady() override;
};
extern GameSessionCallbacks g_GameSessionCallbacks;

void Rollback_Frame();
bool Rollback_AdvanceFrame();
void Rollback_Reset();
// The game's run ends (it restarts or stops): a rollback game ends with it, reset at once.
void Rollback_EndWithRun();
// Makes next the current holder. The holder it replaces may be inside a session operation further up the stack (a
// game created from a step that a sync test runs again, or from an event that a session raises), so it is deleted
// at the start of the next frame, not here.
void Rollback_ReplaceHolder(RollbackSessionHolder* next);
// The active flag of rollback play: managed instances kept out of the bulk collision insertions while on.
void Rollback_SetActive(bool on);
// The value of rollback_event_param (undefined for null), kept from the collector.
void Rollback_SetEventParam(const RValue* param);
// The managed-objects lock at a depth with a reason.
void Rollback_SetLock(int32_t depth, const char* reason);
int32_t Rollback_LockDepth();
void Rollback_PrintStateSummary(const uint8_t* state, int32_t length);

void Rollback_AddPlayerRecord(int32_t player, bool guest);
void Rollback_SetPlayerStatus(int32_t player, const char* status);
void Rollback_CreatePlayerObjects();
// The preference record of an encoded value (at most 800 bytes kept).
RollbackPreferences Rollback_EncodePrefs(const RValue* value);
void Rollback_DecodePrefs(const RollbackPreferences& prefs, RValue* out);
