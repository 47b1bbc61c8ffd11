#pragma once
// Writes the PATH chunk (paths) into a game data file made by GameDataWriter.
//
//   PathSpec p;
//   p.name = "pth_square";
//   p.points = {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}};
//   PathChunk_Add(w, {p});
#include <cstdint>
#include <string>
#include <vector>

class GameDataWriter;

struct PathPointSpec {
    float x, y, speed;
};

struct PathSpec {
    bool present = true;  // false: a zero entry offset (an empty slot)
    std::string name;     // empty: name offset 0
    int32_t kind = 0;     // 1 smooth
    uint32_t closed = 0;
    int32_t precision = 4;
    std::vector<PathPointSpec> points;
    int32_t pointCountOverride = -1;  // >= 0: this count is written instead of the number of points
};

// Adds the PATH chunk with these entries (path id = position in the list).
void PathChunk_Add(GameDataWriter& writer, const std::vector<PathSpec>& paths);
