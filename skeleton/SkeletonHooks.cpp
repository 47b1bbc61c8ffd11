/*
 * Adapts skeleton instances and skeleton sprites to plain function pointers, so that lower layers
 * can use them without knowing their classes. SkeletonHooks_Fill writes the instance operations
 * into the record it is given and the sprite operations into the global g_SkeletonSpriteHooks.
 * Sprite data travels through the hooks as an untyped pointer: the lookup hands it out and the
 * create hook casts it back.
 */
#include "skeleton/SkeletonHooks.h"

#include "instances/InstanceHooks.h"
#include "skeleton/SkeletonBuiltins.h"
#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonSprite.h"
#include "sprites/CSprite.h"

namespace {

int32_t SpriteKind(int32_t sprite) {
    const CSprite* s = Sprite_Data(sprite);
    return s ? s->kind : -1;
}

int32_t SpriteCollisionKind(int32_t sprite) {
    const CSprite* s = Sprite_Data(sprite);
    return s ? s->collisionKind : -1;
}

void* SpriteSkeletonData(int32_t sprite) {
    CSprite* s = Sprite_Data(sprite);
    // Null unless the sprite is of the skeleton kind and its data is present; Create casts this
    // pointer back, so it must be given nothing else.
    return s && s->kind == kSpriteKind_Skeleton && s->skeleton && s->skeleton->data ? s->skeleton : nullptr;
}

CSkeletonInstance* Create(void* data) {
    return new CSkeletonInstance(static_cast<SkeletonSpriteData*>(data));
}

void Free(CSkeletonInstance* k) {
    delete k;
}

CSkeletonInstance* Copy(const CSkeletonInstance* k) {
    auto* copy = new CSkeletonInstance;
    copy->CopyFrom(*k);
    return copy;
}

const void* DataOf(const CSkeletonInstance* k) {
    return k->spriteData;
}

float ImageNumber(CSkeletonInstance* k, int32_t sprite) {
    return k->AnimationFrames(Sprite_Data(sprite));
}

void ScaleFrame(CSkeletonInstance* k, float factor) {
    // Just the number changes here; the pose follows at the next Update.
    k->frame *= factor;
}

} // namespace

void SkeletonHooks_Fill(InstanceHooks* h) {
    h->spriteKind = SpriteKind;
    h->spriteCollisionKind = SpriteCollisionKind;
    h->spriteSkeletonData = SpriteSkeletonData;
    h->skeletonCreate = Create;
    h->skeletonFree = Free;
    h->skeletonCopy = Copy;
    h->skeletonDataOf = DataOf;
    h->skeletonImageNumber = ImageNumber;
    h->skeletonScaleFrame = ScaleFrame;

    SkeletonSpriteHooks& s = g_SkeletonSpriteHooks;
    s.lastError = Skeleton_LastError;
    s.build = SkeletonSprite_Build;
    s.load = SkeletonSprite_Load;
    s.loadAsync = SkeletonSprite_LoadAsync;
    s.createTextures = SkeletonSprite_CreateTextures;
    s.draw = SkeletonSprite_Draw;
    s.bounds = SkeletonSprite_Bounds;
    s.clear = SkeletonSprite_Clear;
    s.addInfo = SkeletonSprite_AddInfo;
    s.registerBuiltins = InitSkeletonFunctions;
}
