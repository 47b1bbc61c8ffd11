#pragma once
// The player's own locations on this platform: the executable and the per-user data folders.
#include <string>

// Full path of the running executable ("" when the platform cannot say).
std::string OS_GetExecutablePath();
// The per-user data folder without a trailing '/': the local one ($XDG_DATA_HOME, else ~/.local/share)
// or, for roaming, the configuration one ($XDG_CONFIG_HOME, else ~/.config). "" when neither the variable
// nor a home directory is known. Relative variable values are ignored, as the folder rules ask.
std::string OS_GetUserDataFolder(bool roaming);
// The system's font folders (the fonts folder of the per-user data folder, ~/.fonts, then "fonts" under each
// folder of $XDG_DATA_DIRS, by default /usr/local/share and /usr/share) searched, with their subfolders, for a
// file of exactly that name; its full path, or "" when none has it or the name holds a path separator.
std::string OS_FindSystemFont(const std::string& fileName);
