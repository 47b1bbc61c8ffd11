#pragma once
// Instances of the game.

// Deletes every instance.
void Instance_DeleteAll();
