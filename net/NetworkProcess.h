#pragma once
// The per-frame network work of the step: socket polling (the socket phase), the HTTP worker upkeep (the
// asynchronous phase, net/HttpClient.h) and the live-wallpaper host link's poll (the end of the step,
// net/Wallpaper.h).
#include "net/HttpClient.h"
#include "net/Wallpaper.h"

// The per-frame socket polling: connects and handshakes advance, servers are polled, client sockets read, and the
// reliable-UDP timers run.
void Network_Process();
