#include "net/NetworkProcess.h"

// No sockets, HTTP workers or host link exist yet: there is nothing to poll.
void Network_Process() {}
void Http_ProcessWorkers() {}
void NetworkManager::Process() {}
