/*
 * Keeps the audio groups in a map by id and carries each one through the states unloaded, loading,
 * loaded and unloading. LoadGroup starts a loader thread and returns at once; the thread raises
 * loadFinished, and a later Update turns that into the loaded state and queues the id. UnloadGroup
 * stops the group's voices, and Update finishes the unload once none is active. Nothing therefore
 * completes unless Update keeps being called. The ZQAL functions at the end add argument checks
 * and result codes, and two of them hand out the queued ids and data blocks, one entry a call.
 */
#include "audio/library/AudioGroup.h"

#include "audio/library/Audio_Noise.h"
#include "audio/library/Audio_State.h"
#include "audio/library/SoundAsset.h"

AudioGroupManager g_AudioGroupManager;
uint32_t g_NextAudioGroupId = 0;

namespace {

const char* StateName(uint32_t state) {
    switch (state) {
    case kGroupUnloaded: return "Unloaded";
    case kGroupLoading: return "Loading...";
    case kGroupLoaded: return "Loaded";
    case kGroupUnloading: return "Unloading...";
    default: return "Unknown";
    }
}

// Runs on the loader thread and leaves the group's state alone: Update makes the change to loaded.
// The flag is stored last, so whoever reads 1 knows that the preparation is over.
uint32_t LoaderThread(void* argument) {
    auto* group = static_cast<AudioGroup*>(argument);
    Audio_PrepareGroupAssets(int32_t(group->id));
    group->loadFinished.store(1);
    return 0;
}

}  // namespace

AudioGroup::AudioGroup(uint32_t groupId, const char* groupName, const char* file)
    : id(groupId), name(groupName ? groupName : ""), fileName(file ? file : "") {}

AudioGroup::~AudioGroup() {
    // The loader reads the asset list, so it ends before the list and the buffers go.
    loader.Join();
    if (data != nullptr) {
        for (SoundAsset* a : assets) FreeALBuffer(a);
        g_AudioGroupManager.QueueDataRelease(data);
        data = nullptr;
    }
}

void AudioGroup::AddAsset(SoundAsset* asset) {
    if (asset == nullptr) return;
    // A group that is already loaded gets no further loader run until it has been unloaded, so a
    // late asset has to be prepared here.
    if (state == kGroupLoading || state == kGroupLoaded) Prepare(asset);
    assets.push_back(asset);
}

void AudioGroup::SetState(uint32_t newState) {
    // Setting the same state again does nothing, which keeps a loaded group from being queued
    // twice.
    if (newState == state) return;
    state = newState;
    Host_Log(5, "Audio group %d -> %s\n", int(id), StateName(state));
    if (state == kGroupLoaded) {
        // Update calls this only after loadFinished is set, so the join waits just for the thread
        // to return.
        loader.Join();
        g_AudioGroupManager.loaded.push_back(id);
    }
}

void AudioGroup::SetGain(float value, int32_t milliseconds) {
    if (!(value >= 0.0f)) value = 0.0f;  // NaN too
    gain.Start(value, milliseconds < 0 ? 0 : milliseconds);
}

AudioGroup* AudioGroupManager::CreateGroup(const char* name, const char* fileName) {
    // On failure the counter stays where it is, so the next call tries the same id again.
    if (m_groups.count(g_NextAudioGroupId) != 0) return nullptr;
    auto* group = new AudioGroup(g_NextAudioGroupId, name, fileName);
    m_groups[g_NextAudioGroupId] = group;
    ++g_NextAudioGroupId;
    return group;
}

AudioGroup* AudioGroupManager::GetGroup(uint32_t id) {
    auto it = m_groups.find(id);
    return it == m_groups.end() ? nullptr : it->second;
}

const char* AudioGroupManager::GetGroupName(uint32_t id) {
    AudioGroup* g = GetGroup(id);
    return g ? g->name.c_str() : "";
}

const char* AudioGroupManager::GetGroupFileName(uint32_t id) {
    AudioGroup* g = GetGroup(id);
    return g ? g->fileName.c_str() : "";
}

// Group 0 reports 100 without a lookup. For other ids the stored progress counts only while
// loading: an unknown, unloaded or unloading group gives 0, whatever its last load left behind.
double AudioGroupManager::GetLoadProgress(uint32_t id) {
    if (id == 0) return 100.0;
    AudioGroup* g = GetGroup(id);
    if (g == nullptr) return 0.0;
    if (g->state == kGroupLoaded) return 100.0;
    if (g->state == kGroupLoading) return double(g->loadProgress.load());
    return 0.0;
}

bool AudioGroupManager::IsGroupLoaded(uint32_t id) {
    if (id == 0) return true;
    AudioGroup* g = GetGroup(id);
    return g != nullptr && g->state == kGroupLoaded;
}

bool AudioGroupManager::LoadGroup(uint32_t id, void* data) {
    AudioGroup* g = GetGroup(id);
    // Assets must be listed before loading, as an empty group is refused. So is a second call
    // while the first load still runs. On refusal the data pointer is not stored, and the block
    // stays with the caller.
    if (g == nullptr || g->assets.empty() || g->state != kGroupUnloaded) return false;
    g->state = kGroupLoading;
    Host_Log(5, "Audio group %d -> %s\n", int(id), StateName(kGroupLoading));
    g->data = data;
    g->loadProgress.store(0);
    g->loaderStarted = 0;
    // Cleared before the thread starts: a 1 left from an earlier load would let Update declare
    // this one loaded too soon.
    g->loadFinished.store(0);
    g->loader.Join();
    HostThread thread(LoaderThread, g);
    // The running thread moves into the group, where SetState and the destructor can join it; the
    // local object leaves with the old, already joined one.
    g->loader.Swap(thread);
    g->loaderStarted = 1;
    return true;
}

bool AudioGroupManager::UnloadGroup(uint32_t id) {
    AudioGroup* g = GetGroup(id);
    // A group that is still loading cannot be unloaded; the caller has to wait until Update has
    // marked it loaded.
    if (id == 0 || g == nullptr || g->state != kGroupLoaded) return false;
    g->state = kGroupUnloading;
    Host_Log(5, "Audio group %d -> %s\n", int(id), StateName(kGroupUnloading));
    ZQAL_GroupStopAll(id);
    return true;
}

void AudioGroupManager::Update() {
    for (auto& [id, g] : m_groups) {
        // Comes before the test for group 0, whose gain fades like that of the others.
        g->gain.Update();
        if (id == 0) continue;
        if (g->state == kGroupLoading && g->loadFinished.load()) {
            g->SetState(kGroupLoaded);
        } else if (g->state == kGroupUnloading && Audio_GroupHasNoActiveVoices(int32_t(id))) {
            for (SoundAsset* a : g->assets) FreeALBuffer(a);
            if (g->data) QueueDataRelease(g->data);
            // Forgotten once queued, so that the destructor does not queue the same block a second
            // time.
            g->data = nullptr;
            g->state = kGroupUnloaded;
            Host_Log(5, "Audio group %d -> %s\n", int(id), StateName(kGroupUnloaded));
        }
    }
}

uint32_t AudioGroupManager::PopLoadedGroup() {
    if (loaded.empty()) return 0xFFFFFFFFu;
    const uint32_t id = loaded.front();
    loaded.pop_front();
    return id;
}

void* AudioGroupManager::PopReleasedData() {
    if (m_released.empty()) return nullptr;
    void* d = m_released.front();
    m_released.pop_front();
    return d;
}

void AudioGroupManager::Clear() {
    // Each destructor may call QueueDataRelease on the manager during this loop. That changes the
    // released queue and not the map, so the iteration stays valid.
    for (auto& [id, g] : m_groups) delete g;
    m_groups.clear();
    // Ids still waiting here would name deleted groups.
    loaded.clear();
}

// ---- the interface over the group manager

namespace {

ZQAL_Result NullParameter() { return ZQAL_SetLastError(ZQAL_INVALID_PARAMETER, "A given parameter was nullptr\n"); }
ZQAL_Result NoGroup() { return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Index did not map to an existing audio group\n"); }

}  // namespace

ZQAL_Result ZQAL_GroupCreate(const char* name, const char* fileName, uint32_t* outId) {
    if (outId == nullptr) return NullParameter();
    AudioGroup* g = g_AudioGroupManager.CreateGroup(name, fileName);
    if (g == nullptr) return ZQAL_SetLastError(ZQAL_FAILED, "Failed to create audio group\n");
    // Assets may exist before their group does. The new group is unloaded, so AddAsset only lists
    // them and prepares nothing.
    for (SoundAsset* a : g_ZQAL.assets)
        if (a && uint32_t(a->groupId) == g->id) g->AddAsset(a);
    *outId = g->id;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_GroupGetCount(uint32_t* out) {
    if (out == nullptr) return NullParameter();
    *out = uint32_t(g_AudioGroupManager.GetCount());
    return ZQAL_OK;
}

// An unknown id gives an empty string and still succeeds. For a known id the pointer leads into
// the group's own string and ends with the group.
ZQAL_Result ZQAL_GroupGetName(uint32_t id, const char** out) {
    if (out == nullptr) return NullParameter();
    *out = g_AudioGroupManager.GetGroupName(id);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_GroupGetFileName(uint32_t id, const char** out) {
    if (out == nullptr) return NullParameter();
    *out = g_AudioGroupManager.GetGroupFileName(id);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_GroupGetAssetCount(uint32_t id, uint32_t* out) {
    if (out == nullptr) return NullParameter();
    AudioGroup* g = g_AudioGroupManager.GetGroup(id);
    if (g == nullptr) return NoGroup();
    *out = uint32_t(g->assets.size());
    return ZQAL_OK;
}

ZQAL_Result ZQAL_GroupGetAssetIdsByIndex(uint32_t id, uint32_t* out) {
    if (out == nullptr) return NullParameter();
    // Writes asset table positions in rising order, packed from the start of the array. No size is
    // passed, so the caller must provide room for every match.
    size_t k = 0;
    for (size_t i = 0; i < g_ZQAL.assets.size(); ++i)
        if (g_ZQAL.assets[i] && uint32_t(g_ZQAL.assets[i]->groupId) == id) out[k++] = uint32_t(i);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_GroupIsLoaded(uint32_t id, uint32_t* out) {
    if (out == nullptr) return NullParameter();
    // The value written is the state number, not a yes or no: 1 while loading, 2 when loaded.
    AudioGroup* g = g_AudioGroupManager.GetGroup(id);
    if (g == nullptr) return NoGroup();
    *out = g->state;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_GroupGetLoadProgress(uint32_t id, double* out) {
    if (out == nullptr) return NullParameter();
    *out = g_AudioGroupManager.GetLoadProgress(id);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_GroupLoad(uint32_t id, void* data) {
    if (g_AudioGroupManager.GetGroup(id) == nullptr) return NoGroup();
    if (!g_AudioGroupManager.LoadGroup(id, data))
        return ZQAL_SetLastError(ZQAL_INVALID_OPERATION, "Failed to load audio group\n");
    return ZQAL_OK;
}

ZQAL_Result ZQAL_GroupUnload(uint32_t id) {
    if (g_AudioGroupManager.GetGroup(id) == nullptr) return NoGroup();
    if (!g_AudioGroupManager.UnloadGroup(id))
        return ZQAL_SetLastError(ZQAL_INVALID_OPERATION, "Failed to unload audio group\n");
    return ZQAL_OK;
}

ZQAL_Result ZQAL_GroupGetGain(uint32_t id, float* out) {
    if (out == nullptr) return NullParameter();
    AudioGroup* g = g_AudioGroupManager.GetGroup(id);
    if (g == nullptr) return NoGroup();
    *out = g->GetGain();
    return ZQAL_OK;
}

ZQAL_Result ZQAL_GroupSetGain(uint32_t id, float gain, uint32_t milliseconds) {
    AudioGroup* g = g_AudioGroupManager.GetGroup(id);
    if (g == nullptr) return NoGroup();
    // Capped before the cast: 0x80000000 would turn negative, and SetGain would take it as zero
    // milliseconds.
    g->SetGain(gain, int32_t(milliseconds > 0x7FFFFFFFu ? 0x7FFFFFFFu : milliseconds));
    return ZQAL_OK;
}

ZQAL_Result ZQAL_GroupStopAll(uint32_t id) {
    for (AudioNoise* v : g_ZQAL.voices) {
        if (!v->inUse) continue;
        if (SoundAsset* a = Audio_GetAssetById(v->assetId); a && uint32_t(a->groupId) == id) Audio_StopSoundNoise(v, 0);
    }
    return ZQAL_OK;
}

ZQAL_Result ZQAL_GroupPollLoaded(uint32_t* out) {
    if (out == nullptr) return NullParameter();
    const uint32_t id = g_AudioGroupManager.PopLoadedGroup();
    // The all-ones id marks an empty queue; the output is then left untouched.
    if (id == 0xFFFFFFFFu) return ZQAL_NOTHING_PENDING;
    *out = id;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_GroupPollReleasedData(void** out) {
    if (out == nullptr) return NullParameter();
    void* d = g_AudioGroupManager.PopReleasedData();
    if (d == nullptr) return ZQAL_NOTHING_PENDING;
    *out = d;
    return ZQAL_OK;
}
