#include "platform/DisplayFunctions.h"

#include <cmath>

#include "graphics/backend/Display.h"
#include "datafile/GEN8.h"
#include "graphics/Surface.h"
#include "rooms/GUISpace.h"
#include "rooms/RoomDraw.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"

namespace {

void ResetGui() {
    g_GUIScaleX = g_GUIScaleY = 1;
    g_GUIOffsetX = g_GUIOffsetY = kGUIOffsetUnset;
    g_GUISizeInUse = true;
}

// The GUI extent along one axis: the size set, else the back buffer's (maximised) or the application surface's.
double GuiExtent(bool horizontal) {
    int32_t w = horizontal ? g_GUIWidth : g_GUIHeight;
    if (w < 0) {
        const int32_t back = horizontal ? g_GRDisplay.swapWidth : g_GRDisplay.swapHeight;
        const int32_t app = g_AppSurfaceState.id;
        if (!g_GUIMaximise && app != kNoAppSurface)
            w = horizontal ? GR_Surface_GetWidth(app) : GR_Surface_GetHeight(app);
        else
            w = back;
    }
    const float scale = horizontal ? g_GUIScaleX : g_GUIScaleY;
    return std::trunc(double(w) / double(scale == 0 ? 1.0f : scale));
}

}  // namespace

void Display_GetApplicationPosition(int32_t out[4]) {
    const float bw = float(g_GRDisplay.swapWidth), bh = float(g_GRDisplay.swapHeight);
    out[0] = out[1] = 0;
    out[2] = int32_t(bw);
    out[3] = int32_t(bh);
    if (!(g_GeneralInfo.windowFlags & kWindowFlag_KeepAspect)) return;
    const float w = float(g_AppSurfaceState.width), h = float(g_AppSurfaceState.height);
    if (w <= 0 || h <= 0) return;
    float fit[4];
    AppSurface_FitRect(w, h, true, 0, 0, bw, bh, fit);
    const float x1 = std::nearbyint(fit[0]), y1 = std::nearbyint(fit[1]);
    out[0] = int32_t(x1);
    out[1] = int32_t(y1);
    out[2] = int32_t(std::nearbyint(fit[2] + x1));
    out[3] = int32_t(std::nearbyint(fit[3] + y1));
}

void F_DisplaySetGuiSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t w = Arg_GetInt32(args, 0), h = Arg_GetInt32(args, 1);
    g_GUIWidth = w;
    g_GUIHeight = h;
    g_GUIMaximise = false;
    ResetGui();
    if (g_InGUIPass) Gui_ApplyMatrices();
    result = RValue_Real(0);
}

void F_DisplaySetGuiMaximise(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    g_GUIMaximise = true;
    ResetGui();
    g_GUIWidth = g_GUIHeight = -1;
    const bool reset = argc == 2 && Arg_GetFloat(args, 0) == -1.0f && Arg_GetFloat(args, 1) == -1.0f;
    if (!reset) {
        if (argc > 0) g_GUIScaleX = Arg_GetFloat(args, 0);
        if (argc > 1) g_GUIScaleY = Arg_GetFloat(args, 1);
        if (argc > 2) g_GUIOffsetX = Arg_GetFloat(args, 2);
        if (argc > 3) g_GUIOffsetY = Arg_GetFloat(args, 3);
    }
    if (g_InGUIPass) Gui_ApplyMatrices();
}

void F_DisplayGetGuiWidth(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(GuiExtent(true));
}

void F_DisplayGetGuiHeight(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(GuiExtent(false));
}

void F_ApplicationSurfaceDrawEnable(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    g_AppSurfaceState.autoDraw = Arg_GetReal(args, 0) > 0.5;
}

void F_ApplicationSurfaceEnable(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const bool on = Arg_GetReal(args, 0) > 0.5;
    AppSurfaceState& a = g_AppSurfaceState;
    if (a.enabled) {
        a.savedWidth = a.width;
        a.savedHeight = a.height;
    }
    a.enabled = on;
}

void F_ApplicationSurfaceIsEnabled(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(g_AppSurfaceState.enabled ? 1 : 0);
}

void F_ApplicationGetPosition(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    int32_t p[4];
    Display_GetApplicationPosition(p);
    const double values[4] = {double(p[0]), double(p[1]), double(p[2]), double(p[3])};
    Array_CreateReals(&result, 4, values);
}
