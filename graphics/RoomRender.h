#pragma once
// Fills the rooms' hook record for the renderer, the window and the surfaces (rooms/cameras/CameraRender.h).
void RoomRender_InstallHooks();
