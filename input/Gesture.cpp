#include "input/Gesture.h"

// No gestures are recognised yet: nothing to dispatch.
void Gesture_Process() {}
