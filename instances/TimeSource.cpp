#include "instances/TimeSource.h"

// No time sources exist yet: no roots are made and nothing is freed or registered.
void TimeSource_InitSystem() {}
void TimeSource_FreeAll() {}
void InitTimeFunctions() {}
