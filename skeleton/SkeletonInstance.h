#pragma once
// The posed, animated state of one skeleton over a skeleton sprite's shared data: sprite frames map onto
// animation seconds, the pose is advanced lazily by the frames passed since it was last applied, and key-frame
// events reach the instance being updated or drawn as its Other event 59.
//
//   CSkeletonInstance* k = new CSkeletonInstance(sprite->skeleton);
//   k->SetAnimation("walk", 0, true, nullptr);
//   k->Update(frame, x, y, 1, 1, 0, nullptr, sprite);   // true when the pose moved
#include <cstdint>
#include <string>
#include <vector>

#include "skeleton/SkeletonRuntime.h"

class CInstance;
class CSprite;
struct SkeletonSpriteData;
class SkeletonSkin;

class CSkeletonInstance {
  public:
    float frame = 0;
    int32_t direction = 0;
    uint8_t collisionDraw = 0;
    uint8_t dirty = 0;
    float angle = 0;
    std::vector<skel::AttachmentPtr> customAttachments;
    std::vector<skel::Atlas*> customAtlases; // same index
    skel::Skeleton* skeleton = nullptr;
    skel::SkeletonBounds* bounds = nullptr;
    const skel::Animation* currentAnimation = nullptr;
    skel::AnimationState* state = nullptr;
    skel::AnimationStateData* stateData = nullptr;
    const skel::SkeletonData* data = nullptr;
    SkeletonSpriteData* spriteData = nullptr;
    SkeletonSkin* customSkin = nullptr;

    explicit CSkeletonInstance(SkeletonSpriteData* sprite);
    CSkeletonInstance() = default;
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    void Init(SkeletonSpriteData* sprite);
    void CopyFrom(const CSkeletonInstance& source);

    bool SetAnimation(const char* name, int32_t track, bool loop, CInstance* instance);
    void SetMix(const char* from, const char* to, float seconds);
    std::string GetAnimationName(int32_t track) const;
    float GetTrackFrame(int32_t track) const;
    void SetTrackFrame(int32_t track, float frame);

    bool Update(float frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance,
                CSprite* sprite);
    bool UpdateFromInstance(CInstance* instance);
    // The animation length in frames (track 0's animation; 0 without one).
    float AnimationFrames(CSprite* sprite) const;

    // Skins and attachments.
    void SetSkin(const char* name);
    void SetSkinObject(SkeletonSkin* skin);
    SkeletonSkin* CreateSkin(const char* name, const std::vector<std::string>& names);
    void DropCustomSkin();
    void SetAttachment(const char* slot, const char* attachment, bool customOnly);
    const char* FindAttachment(const char* slot, const char* attachment, bool customOnly) const;
    bool CreateAttachmentFromSprite(const char* name, CSprite* sprite, int32_t image, float x, float y,
                                    float xscale, float yscale, float rotation, uint32_t colour, float alpha,
                                    bool replace);
    void CreateCustomAttachment(const char* name, const char* pageName, int32_t texture, int32_t width,
                                int32_t height, float left, float top, float right, float bottom, float x, float y,
                                float xscale, float yscale, float rotation, const skel::Colour& colour, bool replace);
    int32_t FindCustomAttachment(const std::string& name) const;
    void ClearSlotsShowing(const skel::Attachment* a);

    // Bones.
    bool GetBoneData(const char* bone, int32_t map) const;
    bool GetBoneState(CInstance* instance, const char* bone, int32_t map) const;
    bool SetBoneState(CInstance* instance, const char* bone, int32_t map);

    // Bounds (room space after every update).
    void ComputeBounds();
    bool GetBoundingBox(float* box, float frame, float x, float y, float xscale, float yscale, float angle);
    bool CollideSpriteMask(float frame, float x, float y, float xscale, float yscale, float angle, CSprite* other,
                           const float* otherBox, float otherFrame, float ox, float oy, float oxs, float oys,
                           float oangle);
    bool CollideEllipse(float frame, float x, float y, float xscale, float yscale, float angle, const float* box);
};

// The instance being updated or drawn: the target of key-frame events (set by the sprite drawing too).
extern CInstance* g_CurrentSkeletonInstance;

// The name of a skeleton's current skin ("" without one).
const char* Skeleton_SkinName(const CSkeletonInstance* k);
// Restores slot colours, draw order and the setup attachments of the current skin.
void Skeleton_SetSlotsToSetupPose(skel::Skeleton* skeleton);
// A number from a ds_map's string key; false when the key is missing.
bool Skeleton_MapFindValue(int32_t map, const char* key, float* out);
