#pragma once
// Skins combined by scripts from several skins of a skeleton: a script-visible object (class "SkeletonSkin",
// object kind 23) holding a runtime skin and the number of skeleton instances using it. While used it stays in
// the collector's root set; when the last use goes, the collector may free it.
#include <cstdint>
#include <memory>

#include "skeleton/SkeletonRuntime.h"
#include "script/ScriptObject.h"

constexpr uint32_t kObjectKind_SkeletonSkin = 23;

class SkeletonSkin : public ScriptObject {
  public:
    SkeletonSkin();
    ~SkeletonSkin() override;
    void Free(bool keepSmallMaps) override;
    void FreeWithContext(bool keepSmallMaps, GCFreeContext* context) override;
    void ClearWeakRefs() override;

    void AddRef();
    void Release();

    skel::Skin* skin = nullptr;
    uint8_t ownsSkin = 0;
    int32_t uses = 0;
};
