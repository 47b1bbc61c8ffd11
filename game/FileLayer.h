#pragma once
// Tells the file layer where this game's files are: its folder, its save area, the launch directory, the
// sandbox switch of its options and the command-line tokens (io/FileHooks.h); and gives the buffers the
// asynchronous-request list, event maps, surfaces and vertex buffers they work with (io/BufferHooks.h).

void FileLayer_Install();
