/*
 * Holds the switch's only definition; it starts out as local time.
 */
#include "builtins/DateTimeZone.h"

bool g_DateLocalTimeZone = true;
