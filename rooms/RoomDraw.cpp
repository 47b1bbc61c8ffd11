#include "rooms/RoomDraw.h"

// No drawing exists yet: nothing is drawn.
void Room_Draw() {}
