/*
 * Ties a runtime skin's lifetime to the script collector: the first use puts the object in the
 * root set and the last one takes it out. The skin is deleted along with the object only while
 * ownsSkin is set.
 */
#include "skeleton/SkeletonSkin.h"

#include "script/GC.h"

namespace {
ScriptObject* g_SkeletonSkinPrototype = nullptr;
}

SkeletonSkin::SkeletonSkin() {
    objectKind = kObjectKind_SkeletonSkin;
    ScriptObject_Register(this);
    InitClass(&g_SkeletonSkinPrototype, "SkeletonSkin", "SkeletonSkinPrototype", nullptr, 0);
}

SkeletonSkin::~SkeletonSkin() {
    if (ownsSkin)
        delete skin;
    skin = nullptr;
}

void SkeletonSkin::Free(bool keepSmallMaps) {
    ClearWeakRefs();
    FreeProperties(keepSmallMaps, nullptr);
    Delete(1);
}

void SkeletonSkin::FreeWithContext(bool keepSmallMaps, GCFreeContext* context) {
    FreeProperties(keepSmallMaps, context);
    Delete(1);
}

void SkeletonSkin::ClearWeakRefs() {
    ScriptObject::ClearWeakRefs();
    if (ownsSkin) {
        delete skin;
        // Pointer and flag are cleared together, so the destructor finds nothing left to delete.
        skin = nullptr;
        ownsSkin = 0;
    }
}

void SkeletonSkin::AddRef() {
    if (++uses == 1 && g_GCRootHolder)
        GCRoots_Add(this);
}

void SkeletonSkin::Release() {
    if (uses > 0 && --uses == 0 && g_GCRootHolder)
        ScriptObject_Unroot(this);
}
