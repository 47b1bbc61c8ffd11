#pragma once
// The profiler.
#include <cstdint>

// Starts the profiler; with a file, it writes its data there every periodSeconds.
void Profiler_Init(const char* dumpFile, int32_t periodSeconds);
// Writes the dump file when the profiler is on and has one.
void Profiler_DumpToFile();
