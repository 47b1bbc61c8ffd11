#pragma once
// The records of hooks through which the lower layers reach the layers above them: the script runtime's host, the
// error dialog and the game's reaction to errors, and the hooks of the instances and the rooms. Start-up fills them first; programs that run the layers
// without the start-up (tests, benchmarks, fuzzers, tools) call it themselves.
void GameHooks_Install();
