#pragma once
// The layout of a small game: its sprites, object types, rooms and timelines, one per line ('#' starts a comment):
//
//   window WIDTH HEIGHT                       the size of the game's window
//   debugger [PORT]                           the game data allows debugging (the debugger server on that port,
//                                             6502 without one, and the profiler)
//   sprite NAME WIDTH HEIGHT SHAPE RRGGBB     a one-frame sprite drawn here (sprite index = order of appearance):
//                                             SHAPE box (the whole frame) or disc (the circle the frame holds,
//                                             origin at its centre) in the colour, the rest transparent
//   object NAME [persistent] [managed] [parent=OTHER] [sprite=SPRITE] [depth=N]
//                                             an object type (object index = order of appearance; the parent
//                                             and the sprite are named before it; its instances' depth)
//     event TYPE NUMBER CODE                  one of its events, run by the named code block
//   room NAME WIDTH HEIGHT SPEED              a room (room index and room order = order of appearance)
//     layer NAME [DEPTH]                      an instance layer (ids from 1 in order); the instances after it
//                                             are placed on it
//     instance OBJECT X Y                     an instance placed in it (ids from 100001 in order)
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class GameDataWriter;

// Adds the layout's object types, rooms and timelines to the writer; code names the assembled code blocks. False with
// "line N: what was wrong" in *error.
bool GameLayout_Add(const std::string& text, const std::map<std::string, int>& code, GameDataWriter& writer,
                    std::string* error);

// A whole game data file named `name` from assembler source and a layout; empty with *error on failure.
std::vector<uint8_t> GameLayout_BuildFile(const std::string& name, const std::string& source, const std::string& layout,
                                          std::string* error);
