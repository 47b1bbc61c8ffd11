#pragma once
// Registration of every built-in function, group by group; each group's name goes to the start-up log first.

// "Game..", "Math..", "Graphic..", "File..", "Resource..", "Interaction..", "3D..", "Particle..", "Misc..",
// "Time..", "DS..", "Sound..", "Physics..", "Gamepad..", "Buffers..", "Networking..", "Shaders..", "Nubo..",
// "Multiplayer..", then wallpaper_set_config and wallpaper_set_subscriptions, then "Fini\n".
void InitBVLFunctions();
// The group names in registration order; null beyond them.
int InitBVLFunctions_GroupCount();
const char* InitBVLFunctions_GroupName(int i);
