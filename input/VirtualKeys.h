#pragma once
// The on-screen virtual keys.

// Draws the visible virtual keys after the frame.
void VirtualKeys_Draw();
