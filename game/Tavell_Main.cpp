#include <cstdio>

// Placeholder entry until the program entry and restart loop are built: prints the usage.
int Tavell_Main(int argc, char** argv) {
    (void)argc;
    std::printf("usage: %s -game FILE [options]\n", argv[0]);
    return 0;
}
