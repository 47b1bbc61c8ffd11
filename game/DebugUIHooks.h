#pragma once
// What the remote debugger reads of the UI layers (debug/DebugHooks.h): the struct form of a flex-panel node and
// the nodes of the UI layers with their creation code.
void DebugUIHooks_Install();
