#pragma once
// Options of the game data file (OPTN): switches, the window colour and the named constants. The reader fills the
// record; the subsystems that the switches steer take them from it when the game is loaded.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datafile/GameData.h"

struct GameOptions {
    uint64_t flags = 0;                  // the option flags word as read (0 without the chunk)
    bool read = false;                   // a layout-2 chunk was read
    bool bit1 = false;                   // kept; not used by the player
    bool showCursor = true;              // bit 4
    bool altEnterFullscreen = true;      // bit 9
    bool pauseWhenInactive = false;      // bit 15
    bool abortOnAnyError = false;        // bit 21
    bool altCollisionEdges = false;      // bit 27
    bool sandboxOff = false;             // bit 28 (the live-wallpaper mode keeps the sandbox all the same)
    bool copyOnWriteArrays = true;       // bit 29
    bool strictJSON = true;              // bit 30 clear
    bool strictNumberText = true;        // bit 31 clear
    bool methodOtherIsCallerSelf = true; // bit 32 clear
    bool audioErrorsRaise = true;        // bit 33 clear
    bool instanceChangeAllowed = true;   // bit 34
    uint32_t windowColour = 0xFF000000u; // colour outside the room, alpha 0xFF
    uint32_t drawColour = 0xFFFFFFFFu;   // the start draw colour ("@@DrawColour")
    int32_t versionMajor = 0, versionMinor = 0, versionBuild = 0, versionRevision = 0;
    std::vector<std::pair<std::string, std::string>> constants;  // every other named constant
};
extern GameOptions g_GameOptions;

// Gives every option its value without the chunk.
void OPTN_SetDefaults();
// False only for a layout version other than 2 (the chunk is then ignored) or a malformed chunk (reported).
bool OPTN_Load(const ChunkView& chunk);
void OPTN_Reset();
