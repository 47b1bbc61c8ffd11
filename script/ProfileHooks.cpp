#include "script/ProfileHooks.h"

ProfileHooks g_ProfileHooks = {nullptr, nullptr};
bool g_ProfileActive = false;
