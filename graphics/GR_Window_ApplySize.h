#pragma once
// Applies the requested client size of the window (window_set_size, a resize by the user) to the window and the view.

void GR_Window_ApplySize();
