// A sync group: several sounds (tracks) started on the same sample and kept together. All voices are taken and set
// up first, their sources tied to the first track's source, then all are started by one call; the group pauses,
// resumes and stops as a whole and reports one play position. The groups live in the decoding manager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class AudioNoise;

enum SyncGroupState : uint32_t {
    kSyncStopped = 0,
    kSyncPlaying = 1,
    kSyncPaused = 2,
    kSyncStopping = 3,
};

struct SyncTrack {
    uint32_t assetId;
    AudioNoise* voice = nullptr;
    int32_t soundInstanceId = -1;
};

class SyncGroup {
  public:
    explicit SyncGroup(uint8_t looping) : m_looping(looping) {}
    ~SyncGroup();
    SyncGroup(const SyncGroup&) = delete;
    SyncGroup& operator=(const SyncGroup&) = delete;

    void AddAsset(uint32_t assetId);
    size_t GetTrackCount() const { return m_tracks.size(); }
    uint32_t GetState() const { return m_state; }
    void Play();
    void Pause();
    void Resume();
    void Stop();
    void ForceStop();
    void Update();
    float GetPlaybackPosition() const;
    // The voices are about to be destroyed: the group lets go of them and is stopped, its sources untouched.
    void ForgetVoices() { ResetTracks(); }
    const std::vector<SyncTrack>& Tracks() const { return m_tracks; }

  private:
    void ResetTracks();
    // Tracks whose sound ended let go of their voices; the source list keeps the sources of the others.
    void DropEndedTracks();

    std::vector<SyncTrack> m_tracks;
    std::vector<uint32_t> m_sources;
    std::vector<uint8_t> m_stoppedAtOnce;
    uint32_t m_state = kSyncStopped;
    uint8_t m_looping;
};

// The first empty slot of the table, else a new one; the group's id.
uint32_t SyncGroup_Create(uint8_t looping);
SyncGroup* SyncGroup_Get(int32_t index);
bool SyncGroup_Free(int32_t index);
void SyncGroup_UpdateAll();
