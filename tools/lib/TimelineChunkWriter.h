#pragma once
// Writes the TMLN chunk (timelines) into a game data file made by GameDataWriter.
//
//   GameDataWriter w;
//   int code = w.AddCode("bvl_Timeline_tl_a_0", {...});
//   TimelineSpec tl;
//   tl.name = "tl_a";
//   tl.moments = {{0, code}, {5, code}, {10, -1}};   // step 10: an action without code
//   TimelineChunk_Add(w, {tl});
//   std::vector<uint8_t> file = w.Build();
#include <cstdint>
#include <string>
#include <vector>

class GameDataWriter;

struct TimelineMomentSpec {
    int32_t time;
    int32_t code = -1;       // code index, -1 for an action without code
    bool noActionList = false;  // an action list offset of 0
};

struct TimelineSpec {
    bool present = true;  // false: a zero entry offset (no timeline at that index)
    std::string name;     // empty: name offset 0
    std::vector<TimelineMomentSpec> moments;
};

// Adds the TMLN chunk with these entries (timeline index = position in the list).
void TimelineChunk_Add(GameDataWriter& writer, const std::vector<TimelineSpec>& timelines);
