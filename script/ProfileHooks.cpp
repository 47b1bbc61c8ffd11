/*
 * Defines the profiler's hooks, empty at start, and their switch.
 */
#include "script/ProfileHooks.h"

ProfileHooks g_ProfileHooks = {nullptr, nullptr};
QuickCallSwitch g_ProfileActive;
