#pragma once
// Test tooling: the libraries the input tests preload into the player, in place of the system's pads (built as
// tavell_test_pads; its path is TAVELL_PAD_SHIM) and as a touch screen's fingers (tavell_test_touches;
// TAVELL_TOUCH_SHIM), both defined for test_input, and whether this build can preload them.
#include <string>

// The libraries are not built for the sanitizer runtime: a sanitized build skips the games that preload them.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// The environment entry that preloads the pad library.
inline std::string PadShim_Preload() { return std::string("LD_PRELOAD=") + TAVELL_PAD_SHIM; }
// The environment entry that preloads the touch library.
inline std::string TouchShim_Preload() { return std::string("LD_PRELOAD=") + TAVELL_TOUCH_SHIM; }
