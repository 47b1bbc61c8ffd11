#pragma once
// The shared body of the seed programs: writes each file as DIR/seed_N.
#include <cstdint>
#include <vector>

// main() of a seed program given its files; returns the process exit status (2 on bad usage).
int SeedCorpus_Main(int argc, char** argv, const std::vector<std::vector<uint8_t>>& files);
