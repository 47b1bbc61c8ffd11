#pragma once
// Built-in registrar of the "Networking.." group.

void InitNetworkingFunctions();
