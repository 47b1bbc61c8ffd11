#include "debug/Profiler.h"

// No profiler exists yet: nothing is measured and there is nothing to write.
void Profiler_Init(const char*, int32_t) {}
void Profiler_DumpToFile() {}
