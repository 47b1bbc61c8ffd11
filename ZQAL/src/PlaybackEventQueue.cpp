#include "ZQAL/src/PlaybackEventQueue.h"

PlaybackEventQueue* g_PlaybackEventQueue = nullptr;

// No plays are registered with the queue yet, and a report for a source without a registered play is ignored.
void PlaybackEventQueue::CollectFinished(std::vector<uint32_t>& sourceIds) { sourceIds.clear(); }
