#include "instances/Event.h"

int32_t g_EventType = 0;
int32_t g_EventNumber = 0;
int32_t g_EventObject = -1;

// The event name tables come with event dispatch, which is not built yet.
const char* Event_GetName() { return "<Unknown Event>"; }
