#include "instances/CTimeLine.h"

// The TMLN chunk has no reader yet, so no timeline exists.
CTimeLine* TimeLine_Find(int32_t /*index*/) { return nullptr; }
