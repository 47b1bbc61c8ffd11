#pragma once
// Test tooling: the library the input tests preload into the player in place of the system's pads (built as
// tavell_test_pads; its path is TAVELL_PAD_SHIM, defined for test_input), and whether this build can preload it.
#include <string>

// The library is not built for the sanitizer runtime: a sanitized build skips the games that preload it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// The environment entry that preloads the library.
inline std::string PadShim_Preload() { return std::string("LD_PRELOAD=") + TAVELL_PAD_SHIM; }
