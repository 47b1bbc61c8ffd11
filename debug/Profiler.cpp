#include "debug/Profiler.h"

// No profiler exists yet: nothing is measured and there is nothing to write.
void Profiler_Init(const char*, int32_t) {}
void Profiler_DumpToFile() {}
bool Profiler_IsEnabled() { return false; }
int64_t Profiler_OpenFrame() { return 0; }
void Profiler_SkipFrame() {}
void Profiler_Begin(int32_t, int32_t) {}
void Profiler_End() {}
void Profiler_EndFrame() {}
void Profiler_AddFrameTime(int64_t) {}
