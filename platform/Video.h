#pragma once
// Video playback as the frame loop uses it.

// True while a video player exists.
bool Video_PlayerExists();
// The video player's per-frame update (volume, playback clock, end-of-playback event).
void Video_PostEndEvent();
