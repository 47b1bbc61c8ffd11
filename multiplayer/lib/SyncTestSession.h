/*
 * Holds the data needed to run a frame twice. Input goes from current to last when SyncInput hands
 * it out, then into saved.inputs for the rerun, while sync holds the loadable states. The
 * callbacks object must outlive the session, because sync frees its states through it on
 * destruction.
 */
#pragma once
// The sync-test session: every player on this machine; after each frame it loads the frame before, runs it
// again and compares the checksum of the re-run state with that of the first run.
#include <cstdint>
#include <vector>

#include "multiplayer/lib/RollbackSession.h"
#include "multiplayer/lib/game_input.h"
#include "multiplayer/lib/sync.h"

class SyncTestSession : public RollbackSession {
  public:
    SyncTestSession(RollbackCallbacks* callbacks, int32_t playerCount, int32_t inputSize, bool manualStart,
                    bool usePlayerPrefs);
    ~SyncTestSession() override;

    int32_t Poll() override;
    int32_t AddPlayer(const RollbackPlayer* player, int32_t* handle) override;
    int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) override;
    int32_t SyncInput(uint8_t* destination, int32_t size, int32_t* disconnectFlags) override;
    int32_t IncrementFrame() override;
    int32_t SetRandomInput(bool on) override;
    int32_t SyncOnFrame(bool) override;
    int32_t Start() override { return rules.Start(); }
    int32_t Chat(const char* text, int32_t recipient) override { return rules.Chat(text, recipient); }
    int32_t SetPlayerPrefs(const uint8_t* data, int32_t size, int32_t player) override;
    int32_t SetLocalPrefs(const uint8_t* data, int32_t size) override { return rules.SetPrefs(data, size, 0); }
    int32_t ConfirmedFrame() override;

    int32_t FrameCount() const { return sync.frameCount; }
    bool RollingBack() const { return rollingBack; }
    bool Running() const { return rules.running; }

  private:
    RollbackCallbacks* callbacks;
    RollbackSync sync;
    int32_t playerCount;
    int32_t inputSize;
    // The frame the next rerun starts from; it moves up to frameCount after each accepted or
    // repeated step.
    int32_t lastVerified = 0;
    // Set by SyncOnFrame to the frame current at the call.
    int32_t syncFrame = -1;
    bool rollingBack = false;
    // While on, every player but the first gets random bytes in place of the gathered input.
    bool randomInput = true;
    RollbackStartRules rules;
    std::vector<GameInput> current;
    std::vector<GameInput> last;
    // The first run's result, against which the rerun is compared; state is an owned array, freed
    // in the destructor.
    struct {
        int32_t frame = 0;
        uint32_t checksum = 0;
        uint8_t* state = nullptr;
        int32_t length = 0;
        std::vector<GameInput> inputs;
    } saved;
};
