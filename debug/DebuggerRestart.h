#pragma once
// A game restart requested by the remote debugger.

// True while a restart that the remote debugger asked for has not been acted on.
bool Debug_RestartPending();
// The game has restarted: breakpoint words may go back into the code.
void Debug_RestartDone();
