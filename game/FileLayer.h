#pragma once
// Tells the file layer where this game's files are: its folder, its save area, the launch directory, the
// sandbox switch of its options and the command-line tokens (io/FileHooks.h).

void FileLayer_Install();
