#pragma once
// The frame fuzzer's game runs, shared by the fuzz target, the program that writes its seeds and the tests.
//
// An input is a whole game data file. It goes through the loader with the object, room and timeline readers;
// a file the loader takes is started as the player starts it (the scripts prepared and the global scripts run,
// the first room entered) and runs a fixed number of frames, each fed a fixed tick of time, then ends as a game
// ends (the game end work) and is freed.
//
// The runs are bounded: a budget of branches over the whole run (past it every branch raises an error), a
// budget of tries, arrays of at most kFrameFuzzMaxArrayLength items and kFrameFuzzFrames frames. Only the
// built-ins of compiled code and the families that touch game and script state do their work (instances,
// events, rooms, time sources, game end and restart, values); every other built-in returns undefined, so that
// no input writes files, sleeps, opens windows or starts processes.
//
// Errors are reported as in the player: every path that runs game code reports an uncaught error through the
// error hooks, whose end of the game here ends the run instead of the process. A script exception that reaches
// the run itself passes the last guard the player has around its loop; anything else that escapes is a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kFrameFuzzFrames = 8;
constexpr int32_t kFrameFuzzMaxArrayLength = 1 << 16;

// Registers the built-ins and the chunk readers and sets the bounds; call once before the first run.
void FrameFuzz_Init();
// Runs one input. *outcome, when given, receives "refused" (the loader took no file), "ended after N frames"
// (the game ended by itself or after the last frame) or "error after N frames: TEXT" (an uncaught error ended it;
// TEXT is the report's first line of message).
void FrameFuzz_Run(const uint8_t* data, size_t size, std::string* outcome = nullptr);
// Runs the first seed game and, before its second frame, queues the bytes as a saved game to load; the run goes
// on as FrameFuzz_Run's does.
void FrameFuzz_RunSave(const uint8_t* save, size_t size, std::string* outcome = nullptr);
// Saved games written by each seed game at its first and third frames.
std::vector<std::vector<uint8_t>> FrameFuzz_SaveSeeds();
// The seed corpus: writer-made games with object types, rooms, timelines and time sources.
std::vector<std::vector<uint8_t>> FrameFuzz_SeedFiles();
