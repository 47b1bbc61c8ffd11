#pragma once
// Touch gesture recognition.

// The per-step gesture recognition.
void Gesture_Process();
