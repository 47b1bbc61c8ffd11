// The current two-dimensional view: position, size and angle in room coordinates, and the visible area (left, top,
// right, bottom) derived from them.
//
//   GR_SetView(0, 0, 640, 480, 0);   // the view and projection of a 640 x 480 view, when a device exists
#pragma once

struct Matrix;

struct GR_ViewState {
    float x = -1, y = -1, width = -1, height = -1, angle = -1;
    float visible[4] = {0, 0, 0, 0};
};
extern GR_ViewState g_View;

// Sets the visible area from a rectangle and an angle in degrees.
void GR_SetViewCullRect(float x, float y, float width, float height, float angle);
// Records the view, sets the visible area and, with a device, makes the matching view and projection current.
void GR_SetView(float x, float y, float width, float height, float angle);
// Records the view that a view and a projection matrix describe and sets the visible area; the inverses of the
// view and of view x projection may be passed when the caller has them (null: computed here). A perspective
// projection shows the whole current room.
void GR_ExtractViewFromMatrices(const Matrix* view, const Matrix* projection, const Matrix* inverseView,
                                const Matrix* inverseViewProjection);
