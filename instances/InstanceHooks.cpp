#include "instances/InstanceHooks.h"

InstanceHooks g_InstanceHooks = {};
