// Audio groups: group 0 holds the sounds of the game data and counts as always loaded; every other group has its
// audio file images in a data file of its own that the engine reads and hands in. Loading prepares the group's
// assets on a loader thread; unloading waits until none of its sounds plays, then frees the core buffers and gives
// the data block back to the engine. A group's gain multiplies the gain of all its sounds.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "audio/library/GainFade.h"
#include "audio/library/HostServices.h"

class SoundAsset;

enum AudioGroupState : uint32_t {
    kGroupUnloaded = 0,
    kGroupLoading = 1,
    kGroupLoaded = 2,
    kGroupUnloading = 3,
};

class AudioGroup {
  public:
    AudioGroup(uint32_t id, const char* name, const char* fileName);
    ~AudioGroup();
    AudioGroup(const AudioGroup&) = delete;
    AudioGroup& operator=(const AudioGroup&) = delete;

    // Prepares the asset at once when the group is loading or loaded, then keeps it in the group's list.
    void AddAsset(SoundAsset* asset);
    void SetState(uint32_t state);
    float GetGain() const { return gain.GetValue(); }
    void SetGain(float value, int32_t milliseconds);

    uint32_t state = kGroupUnloaded;
    uint32_t id;
    std::atomic<uint32_t> loadProgress{0};
    uint8_t loaderStarted = 0;
    std::atomic<uint8_t> loadFinished{0};
    void* data = nullptr;  // not owned: handed back through the released-data queue
    std::string name;
    std::string fileName;
    HostThread loader;
    std::vector<SoundAsset*> assets;
    GainFade gain{1.0f};
};

class AudioGroupManager {
  public:
    // A new group numbered by the run's counter; null when that id is taken.
    AudioGroup* CreateGroup(const char* name, const char* fileName);
    AudioGroup* GetGroup(uint32_t id);
    size_t GetCount() const { return m_groups.size(); }
    const char* GetGroupName(uint32_t id);
    const char* GetGroupFileName(uint32_t id);
    double GetLoadProgress(uint32_t id);
    bool IsGroupLoaded(uint32_t id);
    bool LoadGroup(uint32_t id, void* data);
    bool UnloadGroup(uint32_t id);
    void Update();
    uint32_t PopLoadedGroup();
    void* PopReleasedData();
    void QueueDataRelease(void* data) { m_released.push_back(data); }
    // Destroys every group (their data joins the released queue first, and is then dropped with the queues).
    void Clear();

    std::deque<uint32_t> loaded;

  private:
    std::map<uint32_t, AudioGroup*> m_groups;
    std::deque<void*> m_released;
};

extern AudioGroupManager g_AudioGroupManager;
// The run's group counter (0 at program start); ZQAL_Quit does not reset it.
extern uint32_t g_NextAudioGroupId;
