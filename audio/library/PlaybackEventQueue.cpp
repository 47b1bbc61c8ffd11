#include "audio/library/PlaybackEventQueue.h"

#include <algorithm>

#include "audio/library/Audio_State.h"
#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/ALCcontext.h"

PlaybackEventQueue* g_PlaybackEventQueue = nullptr;

namespace {

bool SourceIdOf(int32_t sourceIndex, uint32_t* id) {
    if (g_ZQAL.sources == nullptr || sourceIndex < 0 || uint32_t(sourceIndex) >= g_ZQAL.sourceCount) return false;
    *id = g_ZQAL.sources[sourceIndex];
    return true;
}

}  // namespace

size_t PlaybackEventQueue::CopiesLocked(uint32_t sourceId) const {
    return size_t(std::count(m_finished.begin(), m_finished.end(), sourceId));
}

void PlaybackEventQueue::Register(int32_t sourceIndex, uint32_t soundInstanceId, uint32_t assetId) {
    uint32_t id;
    if (!SourceIdOf(sourceIndex, &id)) return;
    // A stopped source reports itself to the mixer, which hands the report over after its next block. When the
    // source is reused before that, the late report would end the new play: the reports still waiting are taken
    // first (context lock, then this queue's, as the mixer takes them).
    if (ALCcontext* c = zqalcGetCurrentContext()) {
        HostMutexLock context(c->lock);
        if (!c->finished.empty()) CollectFinished(c->finished);
    }
    HostMutexLock hold(m_lock);
    m_entries[id].push_back({soundInstanceId, assetId, 0});
}

void PlaybackEventQueue::MarkStopped(int32_t sourceIndex) {
    uint32_t id;
    if (!SourceIdOf(sourceIndex, &id)) return;
    HostMutexLock hold(m_lock);
    auto it = m_entries.find(id);
    const size_t entries = it == m_entries.end() ? 0 : it->second.size();
    if (CopiesLocked(id) >= entries) return;
    it->second.back().wasStopped = 1;
    m_finished.push_back(id);
}

void PlaybackEventQueue::CollectFinished(std::vector<uint32_t>& sourceIds) {
    if (sourceIds.empty()) return;
    {
        HostMutexLock hold(m_lock);
        for (uint32_t id : sourceIds) {
            auto& entries = m_entries[id];
            if (CopiesLocked(id) < entries.size()) m_finished.push_back(id);
        }
    }
    sourceIds.clear();
}

void PlaybackEventQueue::Update() {
    HostMutexLock hold(m_lock);
    while (!m_finished.empty()) {
        const uint32_t id = m_finished.front();
        m_finished.pop_front();
        auto it = m_entries.find(id);
        if (it == m_entries.end() || it->second.empty()) continue;  // kept out by the invariant
        m_ready.push_back(it->second.front());
        it->second.pop_front();
    }
}

void PlaybackEventQueue::Reset() {
    HostMutexLock hold(m_lock);
    for (auto& [id, entries] : m_entries)
        for (ZQAL_EndOfPlaybackNotice n : entries) {
            n.wasStopped = 1;
            m_ready.push_back(n);
        }
    m_entries.clear();
    m_finished.clear();
}

bool PlaybackEventQueue::Pop(ZQAL_EndOfPlaybackNotice* out) {
    if (m_ready.empty()) return false;
    *out = m_ready.front();
    m_ready.pop_front();
    return true;
}
