#pragma once
// The remote-debugger server.

// Creates and starts the debug server; false when it could not start.
bool Debug_CreateServer();

// The debugger's per-frame service: polls the server, re-applies breakpoints, sends the ping.
void Debug_Tick();
