// The end-of-playback notices: every play registers an entry under its core source; the mixing thread reports the
// sources that stopped in each block, and a stop marks its entry and reports the source itself; once per tick each
// reported source is paired with its oldest entry. A source's entries form a queue in play order, and a source is
// never reported more times than it has entries, so a stop followed by the mixer's report gives one notice.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "audio/library/HostServices.h"
#include "audio/library/ZQAL.h"

class PlaybackEventQueue {
  public:
    // By source index (through the source table); nothing without a source table.
    void Register(int32_t sourceIndex, uint32_t soundInstanceId, uint32_t assetId);
    void MarkStopped(int32_t sourceIndex);
    // Called by the mixing thread after a block with the sources that stopped in it; empties the list.
    void CollectFinished(std::vector<uint32_t>& sourceIds);
    // Turns each reported source into a notice of its oldest entry (game thread).
    void Update();
    // Every entry becomes a stopped notice; the registrations are forgotten.
    void Reset();
    // Game thread only: the ready queue is not locked.
    bool Pop(ZQAL_EndOfPlaybackNotice* out);
    size_t ReadyCount() const { return m_ready.size(); }

  private:
    size_t CopiesLocked(uint32_t sourceId) const;

    std::map<uint32_t, std::deque<ZQAL_EndOfPlaybackNotice>> m_entries;
    std::deque<uint32_t> m_finished;
    std::deque<ZQAL_EndOfPlaybackNotice> m_ready;
    HostMutex m_lock;
};

// The one queue of the library, null while the library is not running.
extern PlaybackEventQueue* g_PlaybackEventQueue;
