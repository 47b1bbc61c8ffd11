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

#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/TimelineChunkWriter.h"

class GameDataWriter;

// A sprite line: a one-frame box or disc of one colour.
struct GameLayoutSprite {
    std::string name;
    int32_t width = 1, height = 1;
    bool disc = false;
    uint32_t colour = 0;  // a pixel word: red in the low byte, opaque
};

// A layout as read, before it is written: a caller may add to its object types and rooms in between.
struct GameLayout {
    // The names that sprite= flags take. A caller that writes the sprites itself names them here before reading;
    // the layout then has no sprite lines of its own.
    std::map<std::string, int32_t> spriteIndex;
    std::vector<GameLayoutSprite> sprites;
    std::vector<ObjectSpec> objects;
    std::vector<RoomSpec> rooms;
    std::vector<TimelineSpec> timelines;

    // The index of the object type of that name, -1 when there is none.
    int32_t ObjectIndex(const std::string& name) const;
};

// Reads the layout into *layout (the window and debugger lines and the room order go to the writer's general
// information); code names the assembled code blocks. False with "line N: what was wrong" in *error.
bool GameLayout_Read(const std::string& text, const std::map<std::string, int>& code, GameDataWriter& writer,
                     GameLayout* layout, std::string* error);
// Writes the layout's sprites, object types, rooms and timelines; the last instance id is the highest of the rooms.
void GameLayout_Write(GameDataWriter& writer, const GameLayout& layout);
// Reads and writes the layout.
bool GameLayout_Add(const std::string& text, const std::map<std::string, int>& code, GameDataWriter& writer,
                    std::string* error);

// A whole game data file named `name` from assembler source and a layout; empty with *error on failure.
std::vector<uint8_t> GameLayout_BuildFile(const std::string& name, const std::string& source, const std::string& layout,
                                          std::string* error);
