// Compiled into every program that links the tools library (tests, benchmarks, fuzzers, command-line tools): they
// run the layers without the player's start-up, so the hooks that the start-up fills are filled here, before main.
#include "game/GameHooks.h"

namespace {
const bool s_installed = (GameHooks_Install(), true);
}  // namespace
