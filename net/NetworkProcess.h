#pragma once
// The per-frame network work of the step: socket polling, the HTTP worker upkeep and the live-wallpaper host
// link's poll.

// The per-frame socket polling.
void Network_Process();
// The HTTP worker table's upkeep: finished workers are removed and their requests completed, and a waiting
// request is started when a worker is free.
void Http_ProcessWorkers();

// The live-wallpaper host link.
class NetworkManager {
  public:
    // The per-frame poll.
    static void Process();
};
