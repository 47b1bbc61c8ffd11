/*
 * Holds the shared host record, whose entries all start null.
 */
#include "script/ScriptHost.h"

ScriptHost g_ScriptHost = {};
