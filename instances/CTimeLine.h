#pragma once
// Timelines: moments (ascending times) with a handler each. A handler word is a CEvent pointer, or, with its
// lowest bit set, a script index stored as index x 2 + 1; 0 is no handler.
#include <cstdint>

class CTimeLine {
  public:
    int32_t momentCount = 0;
    int32_t* times = nullptr;
    uint64_t* actions = nullptr;
};

// The timeline of an index, or null.
CTimeLine* TimeLine_Find(int32_t index);
