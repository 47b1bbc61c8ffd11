#pragma once
// Built-in registrar of the "Networking.." group.

#include <cstdint>

void InitNetworkingFunctions();
// The core of network_create_socket: a new socket of the kind in the socket table; its id, or -1.
int32_t NetworkSocket_Create(int32_t kind);
