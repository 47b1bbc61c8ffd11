// seed_savedgames DIR: writes the saved-game fuzzer's corpus (the saves that the frame fuzzer's seed games write at
// their first and third frames) into DIR.
#include <cstdio>

#include "tools/lib/FrameFuzz.h"
#include "tools/lib/SeedCorpus.h"

int main(int argc, char** argv) {
    // The games print as they run: their console lines are not part of the corpus listing.
    std::FILE* devnull = std::freopen("/dev/null", "w", stdout);
    (void)devnull;
    FrameFuzz_Init();
    return SeedCorpus_Main(argc, argv, FrameFuzz_SaveSeeds());
}
