// What a skeleton instance shows: skins by name or combined into skin objects, attachments set by name, custom
// region attachments made from sprite frames, bone setup data and pose through ds_maps.
#include <cmath>
#include <cstring>

#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonSkin.h"
#include "core/ConsoleOutput.h"
#include "ds/DS.h"
#include "ds/DSMap.h"
#include "graphics/TPE.h"
#include "graphics/TexturePage.h"
#include "instances/CInstance.h"
#include "script/Error.h"
#include "sprites/CSprite.h"
#include "skeleton/SkeletonSprite.h"

namespace {

// Skins and attachments are looked up by name in the skeleton's data, while the instance keeps its
// own extras: one reference-counted skin object and a list of custom attachments, each with a
// one-page atlas at the same index. Slots and the skeleton point at these with raw pointers, so
// whatever is shown is detached or redirected before its owner lets go. The bone methods exchange
// setup values and the live pose with ds_maps, turning world positions by the instance's
// image_angle about the skeleton's origin.
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

} // namespace

// Gives "" rather than null when there is no skin; otherwise the text belongs to the skin and
// lasts no longer than it.
const char* Skeleton_SkinName(const CSkeletonInstance* k) {
    return k && k->skeleton && k->skeleton->skin ? k->skeleton->skin->name.c_str() : "";
}

void Skeleton_SetSlotsToSetupPose(skel::Skeleton* sk) {
    if (sk)
        sk->SetSlotsToSetupPose();
}

// The skeleton lets go of the skin before Release, which may destroy it. Without a custom skin
// nothing changes, so a skin chosen by name stays.
void CSkeletonInstance::DropCustomSkin() {
    if (!customSkin)
        return;
    if (skeleton && skeleton->skin) {
        skeleton->skin = nullptr;
        skeleton->UpdateCache();
    }
    customSkin->Release();
    customSkin = nullptr;
}

// A null name asks for the default skin. Any custom skin is dropped first, even if the name then
// proves unknown; in that case the skeleton is left without a skin, while a skin chosen by name
// before would stay. The slots return to the setup pose in both cases.
void CSkeletonInstance::SetSkin(const char* name) {
    DropCustomSkin();
    if (!skeleton || !data)
        return;
    std::string wanted;
    if (!name) {
        if (!data->defaultSkin || data->defaultSkin->name.empty())
            return;
        wanted = data->defaultSkin->name;
    } else {
        wanted = name;
    }
    // Asking for the skin already shown leaves the slots as they are.
    if (skeleton->skin && skeleton->skin->name == wanted)
        return;
    if (const skel::Skin* s = data->FindSkin(wanted))
        skeleton->skin = s;
    Skeleton_SetSlotsToSetupPose(skeleton);
}

void CSkeletonInstance::SetSkinObject(SkeletonSkin* skin) {
    if (!skeleton || !skin || (skin->skin && skeleton->skin == skin->skin))
        return;
    skin->AddRef(); // before the old one goes: the same object may be set again
    DropCustomSkin();
    customSkin = skin;
    // Must follow DropCustomSkin, which clears the skeleton's skin.
    skeleton->skin = skin->skin;
    Skeleton_SetSlotsToSetupPose(skeleton);
}

// Only builds the object; SetSkinObject puts it on the instance. Unknown names are reported and
// skipped, so the result can be an empty skin but not null.
SkeletonSkin* CSkeletonInstance::CreateSkin(const char* name, const std::vector<std::string>& names) {
    auto* s = new SkeletonSkin;
    s->skin = new skel::Skin;
    s->skin->name = name ? name : "";
    s->ownsSkin = 1;
    for (const std::string& n : names) {
        const skel::Skin* part = data ? data->FindSkin(n) : nullptr;
        if (!part) {
            g_DebugConsole.Output("Skin %s not found in skeleton\n", n.c_str());
            continue;
        }
        s->skin->AddSkin(*part);
    }
    return s;
}

// The index is valid for customAtlases too, since both vectors grow and are replaced together.
// Names match exactly and the first match wins.
int32_t CSkeletonInstance::FindCustomAttachment(const std::string& name) const {
    for (size_t i = 0; i < customAttachments.size(); ++i)
        if (customAttachments[i]->name == name)
            return int32_t(i);
    return -1;
}

// Looks in the current skin, then the data's other skins in order, then the custom attachments;
// customOnly goes straight to the last. A null attachment empties the slot, and a name found
// nowhere leaves it unchanged. A skin must be set even for the custom and emptying cases.
void CSkeletonInstance::SetAttachment(const char* slotName, const char* attachment, bool customOnly) {
    if (!skeleton) {
        g_DebugConsole.Output("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                              attachment ? attachment : "", slotName ? slotName : "");
        return;
    }
    if (!skeleton->skin) {
        g_DebugConsole.Output(
            "Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
            attachment ? attachment : "", slotName ? slotName : "");
        return;
    }
    skel::Slot* slot = slotName ? skeleton->FindSlot(slotName) : nullptr;
    if (!slot)
        return;
    if (!attachment) {
        slot->SetAttachment(nullptr, skeleton->time);
        return;
    }
    if (!customOnly) {
        const int idx = slot->data->index;
        if (skel::Attachment* a = skeleton->skin->GetAttachment(idx, attachment)) {
            slot->SetAttachment(a, skeleton->time);
            return;
        }
        // A skin built by CreateSkin is not among the data's skins, so with one set all of these
        // are searched.
        for (const auto& s : data->skins)
            if (s.get() != skeleton->skin)
                if (skel::Attachment* a = s->GetAttachment(idx, attachment)) {
                    slot->SetAttachment(a, skeleton->time);
                    return;
                }
    }
    const int32_t i = FindCustomAttachment(attachment);
    if (i >= 0) {
        slot->SetAttachment(customAttachments[size_t(i)].get(), skeleton->time);
        // The slot's attachment is a raw pointer; sharing ownership here keeps the object alive
        // even after its entry in customAttachments is replaced.
        slot->hold = customAttachments[size_t(i)];
    }
}

// Needs only the data, not a live skeleton, and does not put the current skin first as
// SetAttachment does. The result is the attachment's own name string, not the caller's, or null
// when nothing matches.
const char* CSkeletonInstance::FindAttachment(const char* slotName, const char* attachment, bool customOnly) const {
    if (!attachment)
        return nullptr;
    if (!customOnly && data && slotName) {
        if (const skel::SlotData* sd = data->FindSlot(slotName))
            for (const auto& s : data->skins)
                if (skel::Attachment* a = s->GetAttachment(sd->index, attachment))
                    return a->name.c_str();
    }
    const int32_t i = FindCustomAttachment(attachment);
    return i >= 0 ? customAttachments[size_t(i)]->name.c_str() : nullptr;
}

// Compares addresses, so another attachment with the same name stays in its slot.
void CSkeletonInstance::ClearSlotsShowing(const skel::Attachment* a) {
    if (!skeleton)
        return;
    for (const auto& s : skeleton->slots)
        if (s->attachment == a)
            s->SetAttachment(nullptr, skeleton->time);
}

bool CSkeletonInstance::CreateAttachmentFromSprite(const char* name, CSprite* sprite, int32_t image, float x,
                                                   float y, float xscale, float yscale, float rotation,
                                                   uint32_t colour, float alpha, bool replace) {
    if (!sprite || sprite->tpes.empty() || sprite->frameCount < 1) {
        g_OutputConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                               sprite && sprite->name ? sprite->name : "");
        return false;
    }
    // The image wraps around: image 5 of a sprite with 4 entries uses entry 1.
    TPE* tpe = sprite->tpes[size_t(image) % sprite->tpes.size()];
    if (!tpe)
        return false;
    TexturePage* page = GR_Texture_Get(tpe->texture, false, false, false, true);
    // Without a page the texel sizes are 0, so all four UVs become 0 and the attachment is still
    // made.
    const float tw = page ? page->texelWidth : 0, th = page ? page->texelHeight : 0;
    // Example: with a texel width of 1/256, an entry at x = 64 that is 32 wide spans 0.25 to
    // 0.375.
    const float left = float(tpe->x) * tw, top = float(tpe->y) * th;
    const float right = float(tpe->x + tpe->width) * tw, bottom = float(tpe->y + tpe->height) * th;
    // Only a warning: the attachment goes on with the cropped width and height.
    if (tpe->width != tpe->frameWidth || tpe->height != tpe->frameHeight)
        g_DebugConsole.Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
                              sprite->name ? sprite->name : "");
    // The lowest byte is the first channel: 0x0080FF gives 1.0, 0.502 and 0.0. Alpha arrives as a
    // fraction and is brought into range by Clamp.
    skel::Colour c{float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                   float((colour >> 16) & 0xFF) / 255.0f, alpha};
    c.Clamp();
    CreateCustomAttachment(name, sprite->name ? sprite->name : "", tpe->texture, tpe->width, tpe->height, left, top,
                           right, bottom, x - float(tpe->xOffset), y - float(tpe->yOffset), xscale, yscale,
                           rotation, c, replace);
    return true;
}

// Builds a one-page atlas and a region attachment pointing into it, then either appends both or
// swaps them in at the index of the attachment being replaced.
void CSkeletonInstance::CreateCustomAttachment(const char* name, const char* pageName, int32_t texture,
                                               int32_t width, int32_t height, float left, float top, float right,
                                               float bottom, float x, float y, float xscale, float yscale,
                                               float rotation, const skel::Colour& colour, bool replace) {
    const std::string n = name ? name : "";
    int32_t index = FindCustomAttachment(n);
    if (index >= 0 && !replace) {
        Error_Raise("Custom attachment with name '%s' already exists", n.c_str());
        index = -1;
    }
    // The page carries this as an untyped pointer, so whoever frees it must cast it back to
    // AtlasPageTexture, as the replacement below does.
    auto* record = new AtlasPageTexture{nullptr, texture, 1};
    skel::AtlasPage page;
    page.name = pageName ? pageName : "";
    if (TexturePage* tp = GR_Texture_Get(texture, false, false, false, true)) {
        page.width = tp->width;
        page.height = tp->height;
    }
    page.rendererObject = record;
    skel::AtlasRegion region;
    region.name = n;
    region.width = region.originalWidth = width;
    region.height = region.originalHeight = height;
    region.u = left;
    region.v = top;
    region.u2 = right;
    region.v2 = bottom;
    skel::Atlas* atlas = skel::Atlas_CreateSingle(page, region);
    auto att = std::make_shared<skel::RegionAttachment>();
    att->name = att->path = n;
    att->atlas = atlas;
    // Points at the atlas's own copy, since the local region ends with this call; the atlas has to
    // outlive the attachment's use.
    att->region = &atlas->regions[0];
    att->x = x;
    att->y = y;
    att->scaleX = xscale;
    att->scaleY = yscale;
    att->rotation = rotation;
    att->width = float(width);
    att->height = float(height);
    att->colour = colour;
    // Comes after region, placement and size are set, because the corner offsets are worked out
    // from them.
    att->UpdateOffset();
    if (index < 0) {
        customAttachments.push_back(att);
        customAtlases.push_back(atlas);
        return;
    }
    // Slots still showing the old attachment are switched over now, while it is alive; the list
    // drops its reference further down.
    const skel::Attachment* old = customAttachments[size_t(index)].get();
    if (skeleton)
        for (const auto& s : skeleton->slots)
            if (s->attachment == old) {
                s->SetAttachment(att.get(), skeleton->time);
                s->hold = att;
            }
    skel::Atlas* oldAtlas = customAtlases[size_t(index)];
    if (oldAtlas && !oldAtlas->pages.empty())
        delete static_cast<AtlasPageTexture*>(oldAtlas->pages[0].rendererObject);
    // Cleared so that the releasePage hook called by Atlas_Release does not meet the record just
    // deleted.
    if (oldAtlas)
        oldAtlas->pages[0].rendererObject = nullptr;
    skel::Atlas_Release(oldAtlas);
    customAttachments[size_t(index)] = att;
    customAtlases[size_t(index)] = atlas;
}

// ---- Bones -------------------------------------------------------------------------------------------------

bool Skeleton_MapFindValue(int32_t map, const char* key, float* out) {
    // *out is written only on success, so a caller can preload it or keep its own value. A missing
    // map and a missing key both give false.
    DSMap* m = DSMap_Get(map);
    if (!m)
        return false;
    DSMapPair* p = m->Find(key);
    if (!p)
        return false;
    *out = float(RValue_GetReal(&p->value));
    return true;
}

// Reports the setup pose from the data, so it works without a live skeleton. The map is cleared
// only once bone and map are both found. A root bone gets an empty "parent", whereas GetBoneState
// leaves that key out.
bool CSkeletonInstance::GetBoneData(const char* name, int32_t map) const {
    const skel::BoneData* b = data && name ? data->FindBone(name) : nullptr;
    if (!b)
        return false;
    // Held from the lookup to the last write, so the map cannot change hands in between for code
    // that takes the same lock.
    DSLockGuard lock(DS_Lock());
    DSMap* m = DSMap_Get(map);
    if (!m)
        return false;
    m->Clear();
    m->AddKeyValue("length", b->length, nullptr);
    m->AddKeyValue("x", b->x, nullptr);
    m->AddKeyValue("y", b->y, nullptr);
    m->AddKeyValue("angle", b->rotation, nullptr);
    m->AddKeyValue("xscale", b->scaleX, nullptr);
    m->AddKeyValue("yscale", b->scaleY, nullptr);
    m->AddKeyValue("parent", 0, b->parent ? b->parent->name.c_str() : "");
    return true;
}

// Reports the live pose: local values as stored, world values as they appear with the instance's
// image_angle applied. A null instance counts as angle 0.
bool CSkeletonInstance::GetBoneState(CInstance* inst, const char* name, int32_t map) const {
    const skel::Bone* b = skeleton && name ? skeleton->FindBone(name) : nullptr;
    if (!b)
        return false;
    DSLockGuard lock(DS_Lock());
    DSMap* m = DSMap_Get(map);
    if (!m)
        return false;
    m->Clear();
    const float a = inst ? inst->image_angle : 0;
    const float sx = skeleton->x, sy = skeleton->y;
    // The turn is about the skeleton's origin. Example: origin 100,100, bone at 110,100 and angle
    // 90 give c = 0 and s = -1, so the map receives 100,90.
    const float r = -a * kDegRad, c = std::cos(r), s = std::sin(r);
    const float wx = sx + (b->worldX - sx) * c - (b->worldY - sy) * s;
    const float wy = sy + (b->worldY - sy) * c + (b->worldX - sx) * s;
    constexpr float F = 57.2957763671875f;
    m->AddKeyValue("x", b->x, nullptr);
    m->AddKeyValue("y", b->y, nullptr);
    m->AddKeyValue("angle", b->rotation, nullptr);
    m->AddKeyValue("xscale", b->scaleX, nullptr);
    m->AddKeyValue("yscale", b->scaleY, nullptr);
    m->AddKeyValue("worldX", wx, nullptr);
    m->AddKeyValue("worldY", wy, nullptr);
    // The bone's x axis is the matrix column (a, c) and its y axis (b, d): their directions give
    // the angles and their lengths the scales. With a = 0 and c = 2 the x axis has angle 90 and
    // scale 2, before a is subtracted. As lengths, these scales are never negative.
    m->AddKeyValue("worldAngleX", std::atan2(b->c, b->a) * F - a, nullptr);
    m->AddKeyValue("worldAngleY", std::atan2(b->d, b->b) * F - a, nullptr);
    m->AddKeyValue("worldScaleX", std::sqrt(b->a * b->a + b->c * b->c), nullptr);
    m->AddKeyValue("worldScaleY", std::sqrt(b->b * b->b + b->d * b->d), nullptr);
    m->AddKeyValue("appliedAngle", b->appliedRotation, nullptr);
    if (b->parent)
        m->AddKeyValue("parent", 0, b->parent->data->name.c_str());
    return true;
}

// Takes the map GetBoneState fills, but any key may be absent and then keeps the bone's value.
// Only local values are written; worldX and worldY serve as the reference for the move and are not
// updated here.
bool CSkeletonInstance::SetBoneState(CInstance* inst, const char* name, int32_t map) {
    skel::Bone* b = skeleton && name ? skeleton->FindBone(name) : nullptr;
    if (!b)
        return false;
    DSLockGuard lock(DS_Lock());
    if (!DSMap_Get(map))
        return false;
    float v;
    if (Skeleton_MapFindValue(map, "angle", &v))
        b->rotation = v;
    if (Skeleton_MapFindValue(map, "xscale", &v))
        b->scaleX = v;
    if (Skeleton_MapFindValue(map, "yscale", &v))
        b->scaleY = v;
    const float a = inst ? inst->image_angle : 0;
    const float sx = skeleton->x, sy = skeleton->y;
    // Starts from the position GetBoneState would report, so a map with only one of "worldX" and
    // "worldY" moves the bone along that axis alone.
    float r = -a * kDegRad, c = std::cos(r), s = std::sin(r);
    float px = sx + (b->worldX - sx) * c - (b->worldY - sy) * s;
    float py = sy + (b->worldY - sy) * c + (b->worldX - sx) * s;
    if (Skeleton_MapFindValue(map, "worldX", &v))
        px = v;
    if (Skeleton_MapFindValue(map, "worldY", &v))
        py = v;
    // Undoes the turn: with origin 100,100 and angle 90, the map's 100,90 becomes 110,100 again.
    r = a * kDegRad;
    c = std::cos(r);
    s = std::sin(r);
    const float wx = sx + (px - sx) * c - (py - sy) * s, wy = sy + (py - sy) * c + (px - sx) * s;
    // A world position that has not really moved lets the local "x" and "y" through; a moved one
    // wins over them. The tolerance absorbs the rounding of turning there and back, so a map read,
    // given a new "x" and written back still works.
    if (std::fabs(wx - b->worldX) <= 0.01f && std::fabs(wy - b->worldY) <= 0.01f) {
        if (Skeleton_MapFindValue(map, "x", &v))
            b->x = v;
        if (Skeleton_MapFindValue(map, "y", &v))
            b->y = v;
        return true;
    }
    // Into the parent's space; a root bone's world position is its local one scaled by the skeleton's scale
    // (y flipped when world y points down), so the move is undone through that scale.
    if (const skel::Bone* p = b->parent) {
        // A parent squashed to zero area cannot be inverted. The position then stays, though angle
        // and scale have already been applied.
        const float det = p->a * p->d - p->b * p->c;
        if (det == 0)
            return true;
        const float dx = wx - p->worldX, dy = wy - p->worldY;
        // Multiplies by the inverse of the parent's matrix. Example: a = d = 2, b = c = 0, dx = 10
        // and dy = 4 give det = 4, x = 20/4 = 5 and y = 8/4 = 2.
        b->x = (dx * p->d - dy * p->b) / det;
        b->y = (dy * p->a - dx * p->c) / det;
    } else {
        // Here the move is added to the local position instead of replacing it: 10 units at scale
        // 2 add 5 to x. An axis with scale 0 is left alone, which avoids dividing by zero.
        const float ksx = skeleton->scaleX, ksy = skel::g_YDown ? -skeleton->scaleY : skeleton->scaleY;
        if (ksx != 0)
            b->x += (wx - b->worldX) / ksx;
        if (ksy != 0)
            b->y += (wy - b->worldY) / ksy;
    }
    return true;
}
