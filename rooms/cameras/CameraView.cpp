#include "rooms/cameras/CameraView.h"

// No camera can be made yet, so no camera has matrices.
bool Camera_GetViewCorners(CCamera*, float*) { return false; }
