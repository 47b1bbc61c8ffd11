// The library's queue of end-of-playback notices: the mixer hands it the sources that stopped in each block.
#pragma once

#include <cstdint>
#include <vector>

class PlaybackEventQueue {
  public:
    // Called by the mixing thread after a block with the sources that stopped in it; empties the list.
    void CollectFinished(std::vector<uint32_t>& sourceIds);
};

// The one queue of the library, null while the library is not running.
extern PlaybackEventQueue* g_PlaybackEventQueue;
