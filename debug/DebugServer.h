#pragma once
// The remote-debugger server.

// Creates and starts the debug server; false when it could not start.
bool Debug_CreateServer();
