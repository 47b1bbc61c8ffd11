#pragma once
// The ring of saved frames that a session rolls back to, the state checksum, the library's log and its
// assertion stop.
//
//   RollbackSync sync;
//   sync.Init({&callbacks, 0, 0});
//   sync.SaveCurrentFrame();              // SaveState into slot frameCount % 22, with its checksum
//   sync.LoadFrame(sync.frameCount - 1);  // LoadState of a remembered frame
#include <cstdint>

#include "multiplayer/lib/RollbackSession.h"
#include "multiplayer/lib/game_input.h"

constexpr int32_t kRollbackSavedFrames = 22;

struct SavedFrame {
    uint8_t* state = nullptr;
    int32_t stateLength = 0;
    uint8_t* ids = nullptr;
    int32_t idsLength = 0;
    int32_t frame = -1;
    uint32_t checksum = 0;
};

struct RollbackSyncConfig {
    RollbackCallbacks* callbacks = nullptr;
    int32_t playerCount = 0;
    int32_t inputSize = 0;
};

class RollbackSync {
  public:
    RollbackCallbacks* callbacks = nullptr;
    SavedFrame frames[kRollbackSavedFrames];
    int32_t lastSavedFrame = -1;
    RollbackSyncConfig config;
    int32_t frameCount = 0;
    InputQueue* queues = nullptr;

    RollbackSync() = default;
    RollbackSync(const RollbackSync&) = delete;
    RollbackSync& operator=(const RollbackSync&) = delete;
    ~RollbackSync();

    void Init(const RollbackSyncConfig& configuration);
    void SaveCurrentFrame();
    void LoadFrame(int32_t frame);
    SavedFrame& LastSavedFrame() { return frames[(lastSavedFrame < 0 ? 0 : lastSavedFrame) % kRollbackSavedFrames]; }
};

// Fletcher-32 over little-endian signed 16-bit words.
uint32_t Rollback_Checksum(const uint8_t* bytes, int32_t length);
// A diagnostic line when the environment variable rollback_log is on.
void Rollback_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports the failed check and ends the process.
[[noreturn]] void Rollback_Assert(const char* expression, const char* file, int32_t line);

// Tests: forget the log decision so that the environment is read again.
void Rollback_LogResetForTests();
