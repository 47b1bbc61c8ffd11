#pragma once
// Event dispatch: the current event, saved and restored around every handler.
#include <cstdint>

// The event whose code is running: type, number and object index. Besides the object events the type is 100000
// while a timeline moment runs (number: the moment's time, object: the timeline), -2 while a room's creation code
// runs and -1 after a shader failed to compile on first use.
extern int32_t g_EventType;
extern int32_t g_EventNumber;
extern int32_t g_EventObject;

// The name of the current event, in a static buffer overwritten by the next call.
const char* Event_GetName();
