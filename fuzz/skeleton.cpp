// The skeleton runtime on outside text: an atlas text (its length in the first two bytes) and a skeleton JSON text.
// What reads is posed: every animation played on two tracks with mixing, stepped forward and back, with bounds,
// the world vertices of every attachment and clipping of the meshes and regions against clipping attachments.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "skeleton/SkeletonRuntime.h"

using namespace skel;

namespace {

// Locals are destroyed in reverse order, so the animation state goes before the mix data and
// skeleton it was given, and all of them before the caller deletes data.
void Pose(const SkeletonData* data) {
    Skeleton sk(data);
    AnimationStateData sd(data);
    sd.defaultMix = 0.1f;
    AnimationState st(&sd);
    int events = 0;
    st.listener = [&events](AnimationState*, EventKind, TrackEntry*, const Event*) { ++events; };
    SkeletonBounds bounds;
    SkeletonClipping clipper;
    std::vector<float> world;
    // The skins are applied in turn and the last one stays on for every pose below.
    for (const auto& skin : data->skins) {
        sk.SetSkin(skin.get());
        sk.SetSlotsToSetupPose();
    }
    // Even indices go to track 0 and odd ones to track 1, so animation 2 replaces animation 0 and
    // mixes with it. Indices 0, 3 and 6 pass false as the last argument.
    for (size_t i = 0; i < data->animations.size() && i < 8; ++i) {
        st.SetAnimation(int(i % 2), data->animations[i].get(), i % 3 != 0);
        for (float step : {0.0f, 0.3f, 0.7f, 1.5f}) {
            st.Update(step);
            st.Apply(&sk);
            // The steps 0 and 0.3 run with the flag off, 0.7 and 1.5 with it on, so both axis
            // directions are computed for each animation.
            g_YDown = step > 0.5f;
            sk.UpdateWorldTransform();
            bounds.Update(sk, true);
            bounds.ContainsPoint(0, 0);
            for (Slot* slot : sk.drawOrder) {
                Attachment* a = slot->attachment;
                if (!a)
                    continue;
                if (a->kind == kAttachment_Region) {
                    // Four corners of x and y.
                    world.resize(8);
                    static_cast<RegionAttachment*>(a)->ComputeWorldVertices(*slot->bone, world.data());
                    static const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
                    if (clipper.IsClipping())
                        clipper.ClipTriangles(world.data(), quad, 2, static_cast<RegionAttachment*>(a)->uvs);
                } else if (a->kind == kAttachment_Mesh) {
                    auto* m = static_cast<MeshAttachment*>(a);
                    world.resize(size_t(m->worldVerticesLength) + 2);
                    m->ComputeWorldVertices(*slot, world.data());
                    // Both counts are in floats, two per vertex, so this ensures a texture
                    // coordinate pair for every world vertex.
                    if (clipper.IsClipping() && m->uvs.size() * 1 >= size_t(m->worldVerticesLength))
                        clipper.ClipTriangles(world.data(), m->triangles.data(), m->triangles.size() / 3,
                                              m->uvs.data());
                } else if (a->kind == kAttachment_Clipping) {
                    // The clip stays active for later slots in the draw order, so only those are
                    // cut by it.
                    clipper.ClipStart(*slot, static_cast<ClippingAttachment*>(a));
                }
                clipper.ClipEnd(*slot);
            }
            // Ends a clip whose end slot was not reached, or was skipped above for having no
            // attachment, before the next step.
            clipper.ClipEnd();
        }
    }
    st.SetEmptyAnimation(0, 0.2f);
    st.Update(0.5f);
    st.Apply(&sk);
    // The listener refers to events, which is destroyed before st, so the tracks are cleared while
    // the counter still exists.
    st.ClearTracks();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // Little-endian length, clamped to the bytes present: 05 01 means 261, but with a size of 100
    // it becomes 98 and the JSON is empty.
    const size_t atlasLength = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
    const char* atlasText = reinterpret_cast<const char*>(data + 2);
    const char* json = atlasText + atlasLength;
    const size_t jsonLength = size - 2 - atlasLength;
    Atlas* atlas = Atlas_Create(atlasText, atlasLength, "", nullptr);
    std::string error;
    SkeletonData* sd = SkeletonData_ReadJson(json, jsonLength, atlas, 1.0f, &error);
    if (sd)
        Pose(sd);
    delete sd;
    Atlas_Release(atlas);
    // Pose may leave this global set, which would carry over into the next input.
    g_YDown = false;
    return 0;
}
