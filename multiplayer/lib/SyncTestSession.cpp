/*
 * Tests whether the game is deterministic by running a frame twice from the same state with the
 * same input. Data flows through AddLocalInput, SyncInput and IncrementFrame; the last one saves
 * the new state, copies it, loads the earlier state and calls AdvanceFrame. That callback has to
 * come back through SyncInput and IncrementFrame, where rollingBack selects the recorded input and
 * prevents a nested rerun. A differing checksum is reported, and play goes on from the rerun's
 * state.
 */
#include "multiplayer/lib/SyncTestSession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/kernel32/OS_Output.h"
SyncTestSession::SyncTestSession(RollbackCallbacks* cb, int32_t players, int32_t size, bool manualStart,
                                 bool usePlayerPrefs)
    : callbacks(cb), playerCount(std::clamp(players, 1, 4)), inputSize(std::clamp(size, 0, GAMEINPUT_MAX_BYTES)) {
    // With zero players RollbackSync creates no input queues; this class keeps the inputs and uses
    // sync for the saved states.
    sync.Init({cb, 0, 0});
    rules.callbacks = cb;
    rules.manualStart = manualStart;
    rules.usePlayerPrefs = usePlayerPrefs;
    current.resize(static_cast<size_t>(playerCount));
    last.resize(static_cast<size_t>(playerCount));
    saved.inputs.resize(static_cast<size_t>(playerCount));
    for (auto* list : {&current, &last, &saved.inputs})
        for (GameInput& g : *list) std::memset(g.bits, 0, sizeof g.bits);
}

SyncTestSession::~SyncTestSession() { delete[] saved.state; }

int32_t SyncTestSession::Poll() {
    rules.Poll();
    return kRollback_Ok;
}

int32_t SyncTestSession::AddPlayer(const RollbackPlayer* player, int32_t* handle) {
    if (!player || player->playerNumber < 1 || player->playerNumber > playerCount) return kRollback_PlayerOutOfRange;
    if (handle) *handle = player->playerNumber - 1;
    return kRollback_Ok;
}

int32_t SyncTestSession::AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) {
    if (!rules.running) return kRollback_NotRunning;
    if (handle < 0 || handle >= playerCount || !bytes) return kRollback_PlayerOutOfRange;
    const int32_t n = std::min(size, GAMEINPUT_MAX_BYTES);
    for (int32_t i = 0; i < n; ++i) current[static_cast<size_t>(handle)].bits[i] |= bytes[i];
    return kRollback_Ok;
}

int32_t SyncTestSession::SyncInput(uint8_t* destination, int32_t, int32_t* disconnectFlags) {
    const std::vector<GameInput>* source = &saved.inputs;
    if (!rollingBack) {
        // Later frames are saved by IncrementFrame, so frame 0 needs its save here, before the
        // game advances from it.
        if (sync.frameCount == 0) sync.SaveCurrentFrame();
        // Player 0 keeps its real input. The random bytes are recorded along with it, so the rerun
        // gets the same ones.
        if (randomInput)
            for (int32_t p = 1; p < playerCount; ++p)
                for (uint8_t& b : current[static_cast<size_t>(p)].bits) b = static_cast<uint8_t>(std::rand() & 0xFF);
        source = &current;
    }
    // IncrementFrame clears current before it records the frame, so this copy is what the rerun is
    // fed.
    last = *source;
    for (int32_t p = 0; p < playerCount && destination; ++p)
        std::memcpy(destination + p * inputSize, last[static_cast<size_t>(p)].bits, static_cast<size_t>(inputSize));
    if (disconnectFlags) *disconnectFlags = 0;
    return kRollback_Ok;
}

int32_t SyncTestSession::IncrementFrame() {
    const int32_t oldFrame = sync.frameCount;
    sync.frameCount++;
    sync.SaveCurrentFrame();
    for (GameInput& g : current) std::memset(g.bits, 0, sizeof g.bits);
    if (rollingBack) return kRollback_Ok;

    saved.frame = sync.frameCount;
    saved.inputs = last;
    SavedFrame& slot = sync.LastSavedFrame();
    // The state is copied because the rerun saves the same frame number into the same slot, which
    // frees the first run's buffer.
    delete[] saved.state;
    saved.state = nullptr;
    saved.length = slot.stateLength;
    if (slot.state && slot.stateLength > 0) {
        saved.state = new uint8_t[static_cast<size_t>(slot.stateLength)];
        std::memcpy(saved.state, slot.state, static_cast<size_t>(slot.stateLength));
    }
    saved.checksum = slot.checksum;

    // The steps from syncFrame and from the frame after it are accepted without a rerun. As
    // syncFrame starts at -1, the step from 0 to 1 is accepted, and the first rerun comes with the
    // step from 1 to 2.
    if (oldFrame == syncFrame || oldFrame == syncFrame + 1) {
        lastVerified = sync.frameCount;
        return kRollback_Ok;
    }
    if (sync.frameCount <= lastVerified) return kRollback_Ok;

    // With lastVerified 1 and frameCount 2 this goes back to frame 1, and AdvanceFrame must bring
    // frameCount to 2 again.
    sync.LoadFrame(lastVerified);
    rollingBack = true;
    callbacks->AdvanceFrame();
    if (sync.frameCount != saved.frame)
        OS_Output_Error("Frame number %d does not match saved frame number %d\n", saved.frame, saved.frame);
    SavedFrame& rerun = sync.LastSavedFrame();
    if (rerun.checksum != saved.checksum) {
        callbacks->LogState("state-original.log", saved.state, saved.length);
        callbacks->LogState("state-rollback.log", rerun.state, rerun.stateLength);
        callbacks->CompareStates(saved.state, saved.length, rerun.state, rerun.stateLength);
        OS_Output_Error("Checksum for frame %d does not match saved (%d != %d)\n", saved.frame,
                        static_cast<int32_t>(rerun.checksum), static_cast<int32_t>(saved.checksum));
    }
    rollingBack = false;
    lastVerified = sync.frameCount;
    return kRollback_Ok;
}

int32_t SyncTestSession::SetRandomInput(bool on) {
    randomInput = on;
    return kRollback_Ok;
}

int32_t SyncTestSession::SyncOnFrame(bool) {
    syncFrame = sync.frameCount;
    return kRollback_Ok;
}

int32_t SyncTestSession::SetPlayerPrefs(const uint8_t* data, int32_t size, int32_t player) {
    return rules.SetPrefs(data, size, player);
}

int32_t SyncTestSession::ConfirmedFrame() {
    // In normal play frameCount 5 gives 4; during a rerun it gives 5. Frame 0 gives 0 rather than
    // -1.
    const int32_t f = rollingBack ? sync.frameCount : sync.frameCount - 1;
    return f < 0 ? 0 : f;
}
