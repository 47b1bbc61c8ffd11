#pragma once
// Drawing the current room.

// Draws the current room's layers through its views, then the GUI pass.
void Room_Draw();
