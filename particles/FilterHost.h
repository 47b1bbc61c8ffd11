#pragma once
// The host of a filter's FX object: a script object bound to one shader of the game and the filter's definition.
// Room drawing calls its layer_begin and layer_end methods around the layer carrying the filter; between them the
// filter turns what was drawn into the shader's input and draws the shader's output back. With the host property
// bvAffectsSingleLayerOnly set, the layer is drawn into a pooled temporary surface of its own, which is then drawn
// onto the target through the shader as premultiplied colour; otherwise everything on the current target (the
// layer included) goes through the shader into a temporary surface that is copied back over the target.
#include <cstdint>
#include <vector>

#include "core/Matrix.h"
#include "script/ScriptObject.h"

struct EffectInfo;

class FilterHost : public ScriptObject {
  public:
    int32_t shader = -1;  // shader id of the game's shader table
    EffectInfo* info = nullptr;
    int32_t temporarySurface = -1;
    int64_t startTime = -1;  // microseconds
    int64_t elapsed = 0;
    // bv_vTime, bv_pTime, bv_pSurfaceDimensions, bv_pSurfaceTexelSize, bv_pCamOffset, bv_pPreMultiplyAlpha.
    int32_t builtinUniforms[6] = {-1, -1, -1, -1, -1, -1};
    std::vector<int32_t> paramHandles, dimensionHandles, texelSizeHandles;
    Matrix savedWorld{}, savedView{}, savedProjection{};

    FilterHost(int32_t shaderId, EffectInfo* definition);
    void Free(bool keepSmallMaps) override;
    void FreeWithContext(bool keepSmallMaps, GCFreeContext* context) override;

    void ResolveUniforms();
    void BeginLayer();
    void EndLayer();
    void Step();
    void RoomEnd();
};
