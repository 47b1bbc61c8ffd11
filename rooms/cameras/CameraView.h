#pragma once
// The view geometry of a camera as the view events use it.

class CCamera;

// Brings the camera up to date when it is marked dirty, then gives the four corners of its view in room
// coordinates (x, y pairs of the clip-space points (-1, +1), (+1, +1), (+1, -1), (-1, -1) through the inverse
// view-projection matrix). False when the camera has no matrices, or its update script destroyed it.
bool Camera_GetViewCorners(CCamera* camera, float corners[8]);
