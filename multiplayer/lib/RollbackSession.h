#pragma once
// The rollback session library's interfaces: the session that drives the managed frames, the callbacks through
// which it reaches the game, the event record it reports with, the holder of the current session, and the
// single-player session.
//
//   g_RollbackSessionHolder = new RollbackSessionHolder();
//   g_RollbackSessionHolder->Replace(new LocalSession(&callbacks, false, false));
//   session->Poll();                       // raises event 1003 once it runs
#include <cstdint>
#include <cstring>

enum RollbackResult : int32_t {
    kRollback_Ok = 0,
    kRollback_PlayerOutOfRange = 3,
    kRollback_Unsupported = 5,
    kRollback_NotRunning = 6,
    kRollback_OutOfOrder = 11,
    kRollback_PrefsTooLarge = 14,
};

enum RollbackSessionKind : int32_t {
    kRollbackKind_SinglePlayer = 0,
    kRollbackKind_SyncTest = 1,
    kRollbackKind_Networked = 2,
    kRollbackKind_None = 3,
};

enum RollbackEventCode : uint32_t {
    kRollbackEvent_Connected = 1000,
    kRollbackEvent_Synchronizing = 1001,
    kRollbackEvent_Synchronized = 1002,
    kRollbackEvent_Running = 1003,
    kRollbackEvent_Disconnected = 1004,
    kRollbackEvent_TimeSync = 1005,
    kRollbackEvent_Interrupted = 1006,
    kRollbackEvent_Resumed = 1007,
    kRollbackEvent_GameFull = 1008,
    kRollbackEvent_PlayerAssigned = 1009,
    kRollbackEvent_VersionUnsupported = 1010,
    kRollbackEvent_ProtocolUnsupported = 1011,
    kRollbackEvent_GameEnded = 1012,
    kRollbackEvent_Chat = 1013,
    kRollbackEvent_Preferences = 1014,
    kRollbackEvent_LatencyTooHigh = 1015,
    kRollbackEvent_PlayerJoined = 1016,
};

constexpr int32_t kRollbackMaxPrefsSize = 800;
constexpr int32_t kRollbackChatTextSize = 128;
constexpr int32_t kRollbackEventPayloadSize = 808;

struct RollbackPlayer {
    uint32_t type;         // 0 for player index 0, 1 for the others
    int32_t playerNumber;  // counted from 1
};

struct RollbackEvent {
    uint32_t code;
    uint8_t payload[kRollbackEventPayloadSize];

    int32_t Int(int32_t index) const {
        int32_t v;
        std::memcpy(&v, payload + 4 * index, 4);
        return v;
    }
    void SetInt(int32_t index, int32_t v) { std::memcpy(payload + 4 * index, &v, 4); }
};

// Implemented by the game side; the sessions hold a non-owning pointer.
class RollbackCallbacks {
  public:
    virtual bool SaveState(uint8_t** state, int32_t* length, uint8_t** ids, int32_t* idsLength) = 0;
    virtual bool CompressState(uint8_t* data, int32_t length, uint8_t** result, int32_t* resultLength) = 0;
    virtual bool LoadState(uint8_t* state, int32_t length, uint8_t* ids, int32_t idsLength) = 0;
    virtual bool DecompressState(uint8_t* data, int32_t length, uint8_t** result, int32_t* resultLength) = 0;
    virtual bool LogState(const char* name, uint8_t* state, int32_t length) = 0;
    virtual bool CompareStates(uint8_t* first, int32_t firstLength, uint8_t* second, int32_t secondLength) = 0;
    virtual void* Allocate(int32_t size) = 0;
    virtual void Free(void* pointer) = 0;
    virtual bool AdvanceFrame() = 0;
    virtual bool OnEvent(const RollbackEvent* event) = 0;
    virtual bool PlayersReady() = 0;
    virtual ~RollbackCallbacks() = default;
};

class RollbackSession {
  public:
    virtual ~RollbackSession() = default;
    virtual int32_t Poll() { return kRollback_Ok; }
    virtual int32_t AddPlayer(const RollbackPlayer* player, int32_t* handle) = 0;
    virtual int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) = 0;
    virtual int32_t SyncInput(uint8_t* destination, int32_t size, int32_t* disconnectFlags) = 0;
    virtual int32_t IncrementFrame() { return kRollback_Ok; }
    virtual int32_t SetFrameDelay(int32_t) { return kRollback_Unsupported; }
    virtual int32_t SetRandomInput(bool) { return kRollback_Unsupported; }
    virtual int32_t SyncOnFrame(bool) { return kRollback_Unsupported; }
    virtual int32_t Start() { return kRollback_Unsupported; }
    virtual int32_t Chat(const char*, int32_t) { return kRollback_Unsupported; }
    virtual int32_t SetPlayerPrefs(const uint8_t*, int32_t, int32_t) { return kRollback_Unsupported; }
    virtual int32_t SetLocalPrefs(const uint8_t*, int32_t) { return kRollback_Unsupported; }
    virtual int32_t SetExtraLatency(int32_t) { return kRollback_Unsupported; }
    virtual int32_t ConfirmedFrame() { return -1; }
    virtual void UpdateStats(uint32_t* /*stats*/) {}
};

// The start rules that LocalSession and SyncTestSession share: manual start and player preferences.
struct RollbackStartRules {
    RollbackCallbacks* callbacks = nullptr;
    bool running = false;
    bool manualStart = false;
    bool usePlayerPrefs = false;
    bool prefsSet = false;
    bool startAccepted = false;

    // Raises event 1003 and runs once the start conditions hold.
    void Poll();
    int32_t Start();
    int32_t Chat(const char* text, int32_t recipient);
    // Event 1014 for the player (0 for the local one).
    int32_t SetPrefs(const uint8_t* data, int32_t size, int32_t player);
};

class LocalSession : public RollbackSession {
  public:
    LocalSession(RollbackCallbacks* callbacks, bool manualStart, bool usePlayerPrefs);
    int32_t Poll() override;
    int32_t AddPlayer(const RollbackPlayer* player, int32_t* handle) override;
    int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) override;
    int32_t SyncInput(uint8_t* destination, int32_t size, int32_t* disconnectFlags) override;
    int32_t IncrementFrame() override;
    int32_t SyncOnFrame(bool) override { return kRollback_Ok; }
    int32_t Start() override { return rules.Start(); }
    int32_t Chat(const char* text, int32_t recipient) override { return rules.Chat(text, recipient); }
    int32_t SetLocalPrefs(const uint8_t* data, int32_t size) override;
    int32_t ConfirmedFrame() override { return frame; }

    bool Running() const { return rules.running; }
    const uint8_t* Input() const { return input; }

  private:
    RollbackStartRules rules;
    int32_t frame = -1;
    uint8_t input[30] = {};
};

// One per created game; the session is owned.
struct RollbackSessionHolder {
    RollbackSession* session = nullptr;
    uint32_t stats[16] = {};

    ~RollbackSessionHolder() { delete session; }
    void Replace(RollbackSession* next) {
        if (next == session) return;
        delete session;
        session = next;
    }
};

// The holder of the current game, null when no game exists.
extern RollbackSessionHolder* g_RollbackSessionHolder;
