#pragma once
// What the file layer needs to know of the running game, which the game fills at start-up: the places the path
// rules map names into, the sandbox switch of the game's options, and the command-line tokens the parameter
// built-ins read. A null entry counts as unknown (an empty directory, the sandbox on, no tokens).
#include <cstdint>
#include <string>

struct FileHooks {
    // The game's folder (the game data file's directory) with its trailing '/'; "" while no game file is known.
    const std::string& (*gameDirectory)();
    // The save area with its trailing '/'; "" while the game's name is not known or no user folder exists.
    const std::string& (*saveArea)();
    // The launch directory (working_directory) with its trailing separator; "" before the game file is loaded.
    const std::string& (*launchDirectory)();
    // Whether the game's options turn the sandbox off (never in live-wallpaper mode).
    bool (*sandboxOff)();
    // The command-line tokens, the program's own path first; null for an index out of range.
    int32_t (*parameterCount)();
    const char* (*parameterString)(int32_t index);
};
extern FileHooks g_FileHooks;
