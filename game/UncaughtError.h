#pragma once
// The end of a game that an uncaught script error stops: the one place the game reacts to what no script caught.
// Every path that runs game code catches through Exception_Guard (script/ZQBVLException.h), which reports through
// the error hooks; the game fills the hook here. The program entry keeps a last guard of its own around the main
// loop and the shut-down, for failures that no inner guard met.
#include <cstdint>
#include <exception>

#include "script/ZQBVLException.h"

// Installs the game's end into the error hooks (once per process, before the game's code can run).
void UncaughtError_Install();

// Shows the report (null: none) as an error that ends the game and ends the process with the exit code.
[[noreturn]] void UncaughtError_EndGame(const char* report, int32_t exitCode);

// Ends the game for a native failure that reached a top-level catcher: "ERROR!!! :: " and its text, exit 1.
[[noreturn]] void UncaughtError_EndForNative(const char* what);

// The last guard: runs fn; a script exception goes to the unhandled-exception report, any other failure ends
// the game through UncaughtError_EndForNative. Nothing reaches std::terminate.
template <typename F>
void UncaughtError_LastGuard(F&& fn) {
    try {
        fn();
    } catch (const ZQBVLException& e) {
        Exception_ReportUnhandled(e.Value());
    } catch (const std::exception& e) {
        UncaughtError_EndForNative(e.what());
    } catch (...) {
        UncaughtError_EndForNative("unknown failure");
    }
}
