/*
 * Keeps render-target surfaces as records in a hash map from id to texture-table ids and size, and
 * creates, resizes, binds, draws and reads them back. A surface's pixels live in the texture
 * table, so lookups go from id to record to texture, and freeing the textures is a separate step
 * from removing the record. Setting a stage 0 target pushes the viewport, view and bound targets
 * onto a stack in the shared state, and resetting pops them, so the two calls must be paired. The
 * application surface is an ordinary surface whose size is mirrored in g_AppSurfaceState, and
 * changes to its size here must update both.
 */
#include "graphics/Surface.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/backend/Display.h"
#include "graphics/backend/PixelTransfer.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "graphics/AppSurfaceState.h"
#include "graphics/CBitmap.h"
#include "graphics/GR_Draw.h"
#include "graphics/GR_View.h"
#include "graphics/TPE.h"
#include "graphics/TexturePage.h"
#include "rooms/GUISpace.h"
#include "rooms/cameras/CCamera.h"
#include "script/Error.h"

GR_SurfaceState g_Surfaces;

namespace {

// Pi / 180: an angle of 90 becomes about 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;
// A texture must support all four to be a surface: 2-D texture, shader sample, render target, blendable.
constexpr UINT kSurfaceFormatSupport = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_SHADER_SAMPLE |
                                       D3D11_FORMAT_SUPPORT_RENDER_TARGET | D3D11_FORMAT_SUPPORT_BLENDABLE;

// The mask picks a valid bucket for any id, negative ones included, because the cast makes -1 all
// one bits and so selects the last bucket. It reaches all buckets only while kSurfaceMapBuckets is
// a power of two.
GR_SurfaceState::Bucket& BucketOf(int32_t id) {
    return g_Surfaces.buckets[uint32_t(id) & (kSurfaceMapBuckets - 1)];
}

GR_SurfaceState::Node* FindNode(int32_t id) {
    for (GR_SurfaceState::Node* n = BucketOf(id).head; n; n = n->next)
        if (n->id == id)
            return n;
    return nullptr;
}

// The first test keeps the "none" value from matching while no application surface exists and
// g_AppSurfaceState.id holds that same value.
bool IsApplicationSurface(int32_t id) {
    return id != kNoApplicationSurface && id == g_AppSurfaceState.id;
}

// The first id at or after the counter that no record holds; the counter moves past it.
int32_t NewId() {
    // With the counter at 5 and id 5 taken, the loop tries 6, returns it if free and leaves the
    // counter at 7. After INT32_MAX both the search and the counter wrap to 0, so a new id is
    // never negative, which GR_Surface_Create relies on to tell "make one" from "reuse this one".
    int32_t id = g_Surfaces.nextId < 0 ? 0 : g_Surfaces.nextId;
    for (;;) {
        const GR_SurfaceState::Node* n = FindNode(id);
        if (!n || !n->record)
            break;
        id = id == INT32_MAX ? 0 : id + 1;
    }
    g_Surfaces.nextId = id == INT32_MAX ? 0 : id + 1;
    return id;
}

// A texture-table entry holding a resident back-end target of the format (a depth texture for code 8), or -1.
int32_t CreateTargetTexture(int32_t width, int32_t height, bool renderTarget, uint32_t format) {
    if (!GR_D3D_Device || width < 1 || height < 1)
        return -1;
    // The table entry exists before its back-end texture does, so a failure to make it resident
    // has to release the entry again or the id would stay taken.
    const int32_t id = GR_Texture_CreateTarget(width, height, renderTarget, format);
    D3DTexture* t = GR_Texture_GetD3D(id);
    GR_Texture_MakeResident(t);
    if (!t || !t->d3d) {
        GR_Texture_Release(id);
        return -1;
    }
    return id;
}

D3DTexture* ColourTexture(const SurfaceEntry* s) {
    return s ? GR_Texture_GetD3D(s->colourTexture) : nullptr;
}

void ApplyView(float x, float y, float width, float height, float angle) {
    Camera_ApplyCurrentView(x, y, width, height, angle);
    // Without a camera to hold it, the 2-D view is set directly.
    if (!Camera_GetActive())
        GR_SetView(x, y, width, height, angle);
}

// Tells whether popping this entry would alter what is bound. GR_Surface_ResetTarget leaves the
// device alone when it would not.
bool SameTargets(const SurfaceStackEntry& e) {
    if (e.depthSurface != g_Surfaces.depthSurface)
        return false;
    for (int32_t s = 0; s < kSurfaceStages; ++s)
        if (e.stageTargets[s] != g_Surfaces.stageTargets[s])
            return false;
    return true;
}

// Unused slots hold -1, so asking about -1 can answer true. Callers rule that out first, by
// refusing negative ids or by finding the record.
bool IsCurrentTarget(int32_t id) {
    if (id == g_Surfaces.depthSurface)
        return true;
    for (int32_t s : g_Surfaces.stageTargets)
        if (s == id)
            return true;
    return false;
}

} // namespace

// The default string doubles as the "not a surface format" marker that GR_Surface_FormatIsValid
// compares against, so a new format needs a case here to count as valid, and that string must stay
// the same in both places.
const char* GR_Surface_FormatName(uint32_t format) {
    switch (format) {
    case kTexFormat_RGBA8:
        return "surface_rgba8unorm";
    case kTexFormat_R16F:
        return "surface_r16float";
    case kTexFormat_R32F:
        return "surface_r32float";
    case kTexFormat_RGBA4:
        return "surface_rgba4unorm";
    case kTexFormat_R8:
        return "surface_r8unorm";
    case kTexFormat_RG8:
        return "surface_rg8unorm";
    case kTexFormat_RGBA16F:
        return "surface_rgba16float";
    case kTexFormat_RGBA32F:
        return "surface_rgba32float";
    default:
        return "surface_unknown";
    }
}

bool GR_Surface_FormatIsValid(uint32_t format) {
    return std::strcmp(GR_Surface_FormatName(format), "surface_unknown") != 0;
}

// Without a device the answer comes from the list of names, with RGBA4 left out. With one, the
// driver's flags are masked and all four bits must remain: a format that can be sampled but not
// rendered to is refused.
bool GR_Texture_FormatSupported(uint32_t format) {
    if (!GR_D3D_Device)
        return GR_Surface_FormatIsValid(format) && format != kTexFormat_RGBA4;
    UINT support = 0;
    if (FAILED(GR_D3D_Device->CheckFormatSupport(GR_Texture_DXGIFormat(format), &support)))
        return false;
    return (support & kSurfaceFormatSupport) == kSurfaceFormatSupport;
}

// The map owns the record, so the pointer is good until the id is removed or the map is cleared.
// That includes a failed GR_Surface_Create for the id.
SurfaceEntry* GR_Surface_Get(int32_t id) {
    GR_SurfaceState::Node* n = FindNode(id);
    return n ? n->record : nullptr;
}

bool GR_Surface_Exists(int32_t id) {
    return GR_Surface_Get(id) != nullptr;
}

// The application surface answers from g_AppSurfaceState without a map lookup. Other ids answer
// from their record, or -1 when there is none.
int32_t GR_Surface_GetWidth(int32_t id) {
    if (IsApplicationSurface(id))
        return g_AppSurfaceState.width;
    const SurfaceEntry* s = GR_Surface_Get(id);
    return s ? s->width : -1;
}

int32_t GR_Surface_GetHeight(int32_t id) {
    if (IsApplicationSurface(id))
        return g_AppSurfaceState.height;
    const SurfaceEntry* s = GR_Surface_Get(id);
    return s ? s->height : -1;
}

int32_t GR_Surface_GetTextureId(int32_t id) {
    const SurfaceEntry* s = GR_Surface_Get(id);
    return s ? s->colourTexture : -1;
}

int32_t GR_Surface_GetDepthTextureId(int32_t id) {
    const SurfaceEntry* s = GR_Surface_Get(id);
    return s ? s->depthTexture : -1;
}

// Returns 0 when the surface or its colour texture is gone, which GR_Surface_Resize takes as
// "format not known".
uint32_t GR_Surface_GetFormat(int32_t id) {
    const D3DTexture* t = ColourTexture(GR_Surface_Get(id));
    return t ? t->format : 0;
}

// Takes ownership of the record and appends it to the bucket. Duplicates are not checked for: a
// lookup walks from the head, so a second node with the same id would be hidden behind the first.
void GR_Surface_Insert(int32_t id, SurfaceEntry* record) {
    GR_SurfaceState::Bucket& b = BucketOf(id);
    auto* n = new GR_SurfaceState::Node{b.tail, nullptr, id, record};
    if (b.tail)
        b.tail->next = n;
    else
        b.head = n;
    b.tail = n;
    ++g_Surfaces.count;
}

// Deletes the node and its record but releases no textures. Those belong to the texture table, so
// GR_Surface_Free has to run first for a surface that holds any.
void GR_Surface_Remove(int32_t id) {
    GR_SurfaceState::Node* n = FindNode(id);
    if (!n)
        return;
    // Each neighbour is relinked around the node, and where there is no neighbour the bucket's
    // head or tail moves instead. Removing a sole node thus leaves both null.
    GR_SurfaceState::Bucket& b = BucketOf(id);
    (n->previous ? n->previous->next : b.head) = n->next;
    (n->next ? n->next->previous : b.tail) = n->previous;
    delete n->record;
    delete n;
    --g_Surfaces.count;
}

void GR_Surface_ClearMap() {
    for (GR_SurfaceState::Bucket& b : g_Surfaces.buckets) {
        for (GR_SurfaceState::Node* n = b.head; n;) {
            // Read before the node is deleted, as the loop could not step on from freed memory.
            GR_SurfaceState::Node* next = n->next;
            delete n->record;
            delete n;
            n = next;
        }
        b = GR_SurfaceState::Bucket{};
    }
    g_Surfaces.count = 0;
}

// A negative id makes a new record; any other id must already have one and gets new textures in
// it. Textures such a record still holds are overwritten, not released, so they have to be freed
// beforehand. Returns the id, or -1 on failure.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, uint32_t format) {
    SurfaceEntry* s = nullptr;
    if (id < 0) {
        id = NewId();
        // The zeros are placeholders: further down either the textures and size are filled in or
        // the record is removed.
        s = new SurfaceEntry{id, 0, 0, 0, 0};
        GR_Surface_Insert(id, s);
    } else if (!(s = GR_Surface_Get(id))) {
        return -1;
    }
    // Failure removes the record even when it existed before the call, so the id stops being valid
    // and pointers to the record dangle. The application surface's mirrored size falls to 1 by 1
    // rather than keeping the size of a surface that is gone.
    auto fail = [id] {
        if (IsApplicationSurface(id))
            g_AppSurfaceState.width = g_AppSurfaceState.height = 1;
        GR_Surface_Remove(id);
        return -1;
    };
    const int32_t colour = CreateTargetTexture(width, height, true, format);
    if (colour < 0)
        return fail();
    int32_t depth = -1;
    if (g_Surfaces.depthEnabled) {
        depth = CreateTargetTexture(width, height, false, kTexFormat_Depth);
        if (depth < 0) {
            // The record does not hold the colour texture yet, so removing the record would leak
            // it.
            GR_Texture_Release(colour);
            return fail();
        }
    }
    s->colourTexture = colour;
    s->depthTexture = depth;
    s->width = width;
    s->height = height;
    // Width and height queries for the application surface read this copy, not the record.
    if (IsApplicationSurface(id)) {
        g_AppSurfaceState.width = width;
        g_AppSurfaceState.height = height;
    }
    return id;
}

// Releases the textures but leaves the record in the map and returns it, so that the caller can
// either fill it again, as GR_Surface_Resize does, or remove it. Returns null for an unknown id.
SurfaceEntry* GR_Surface_Free(int32_t id) {
    SurfaceEntry* s = GR_Surface_Get(id);
    if (!s)
        return nullptr;
    // Unbinding comes before the release, so that the textures are not still the current target
    // when they go.
    if (IsCurrentTarget(id)) {
        // A target that no stack entry set (a stage 1-3 target set without a push) is only forgotten: a reset
        // would report an unbalanced stack.
        if (g_Surfaces.stackCount > 0)
            GR_Surface_ResetTarget();
        for (int32_t& t : g_Surfaces.stageTargets)
            if (t == id)
                t = -1;
        if (g_Surfaces.depthSurface == id)
            g_Surfaces.depthSurface = -1;
    }
    GR_Texture_Release(s->colourTexture);
    GR_Texture_Release(s->depthTexture);
    // The released ids may be taken by other textures at once: the record keeps none of them.
    s->colourTexture = s->depthTexture = -1;
    return s;
}

// Looks at the targets in force and at those saved in the stack. After setting A and then B, A is
// no longer bound but sits in B's entry, waiting to be restored, and so still counts.
bool GR_Surface_IsOnStack(int32_t id) {
    if (id < 0)
        return false;
    // Negative ids were turned away above because empty slots hold -1 and would match here.
    if (IsCurrentTarget(id))
        return true;
    for (int32_t e = 0; e < g_Surfaces.stackCount; ++e) {
        const SurfaceStackEntry& entry = g_Surfaces.stack[e];
        if (entry.depthSurface == id)
            return true;
        for (int32_t t : entry.stageTargets)
            if (t == id)
                return true;
    }
    return false;
}

// Keeps the id, record and format but not the contents, as the textures are made anew. If creation
// fails the record is removed, so a false result can mean that the surface no longer exists.
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height) {
    if (GR_Surface_IsOnStack(id)) {
        Error_Raise("Surface in use via surface_set_target(). It can not be resized until it has been removed from "
                    "the surface stack.");
        return false;
    }
    SurfaceEntry* s = GR_Surface_Get(id);
    if (!s)
        return false;
    // Must be read before the free, which drops the colour texture that the format is taken from.
    uint32_t format = GR_Surface_GetFormat(id);
    if (!format)
        format = kTexFormat_RGBA8;
    // Queued draws may still use the old texture, so they go out before it is released.
    GR_Batch_Flush();
    GR_Surface_Free(id);
    s->colourTexture = -1;
    s->width = s->height = 0;
    if (IsApplicationSurface(id))
        g_AppSurfaceState.width = g_AppSurfaceState.height = 1;
    return GR_Surface_Create(width, height, id, format) >= 0;
}

// Walking the buckets while freeing works because GR_Surface_Free keeps the nodes in place; the
// records go afterwards in one sweep.
void GR_Surface_FreeAll() {
    for (const GR_SurfaceState::Bucket& b : g_Surfaces.buckets)
        for (GR_SurfaceState::Node* n = b.head; n; n = n->next)
            if (n->record)
                GR_Surface_Free(n->id);
    GR_Surface_ClearMap();
    // No target can outlive its surface.
    g_Surfaces.stackCount = 0;
    for (int32_t& t : g_Surfaces.stageTargets)
        t = -1;
    g_Surfaces.depthSurface = -1;
    g_AppSurfaceState.id = kNoApplicationSurface;
}

// Stage 0 pushes a stack entry and changes the viewport and view. Higher stages just replace their
// target and have no entry of their own: the next reset restores all stages from the entry it
// pops, undoing them along with stage 0.
bool GR_Surface_SetTarget(int32_t stage, int32_t id, int32_t depthId) {
    GR_SurfaceState& st = g_Surfaces;
    // At stage 0 a depth id of -1 means the surface's own depth buffer. Passing another surface's
    // id borrows that one's depth instead.
    if (stage == 0 && depthId == -1)
        depthId = id;
    if (stage < 0 || stage >= kSurfaceStages) {
        g_DebugConsole.Output("surface_set_target failing as stage not valid %d %d\n", stage, st.stackCount);
        return false;
    }
    const bool changed = id != st.stageTargets[stage] || (stage == 0 && depthId != st.depthSurface);
    if (changed) {
        if (!GR_D3D_Device) {
            g_DebugConsole.Output("surface_set_target failing as graphics are not valid %d\n", st.stackCount);
            return false;
        }
        // Draws queued so far belong to the old target and must reach it before the switch.
        GR_Batch_Flush();
    }
    const SurfaceEntry* s = GR_Surface_Get(id);
    if (!s) {
        Error_Raise("Trying to set a surface target that does not exist.");
        return false;
    }
    D3DTexture* depth = nullptr;
    if (depthId != -1) {
        const SurfaceEntry* d = GR_Surface_Get(depthId);
        if (!d) {
            Error_Raise("Trying to use a depth buffer of a surface target that does not exist.");
            return false;
        }
        // The depth texture may be null, as when the surface was made with depth disabled; the
        // target is then bound without one.
        depth = GR_Texture_GetD3D(d->depthTexture);
    }
    D3DTexture* colour = ColourTexture(s);
    if (!colour) {
        g_DebugConsole.Output("surface_set_target failing as texture is NULL\n");
        return false;
    }
    if (st.stackCount >= kSurfaceStackSize) {
        Error_Raise("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (stage > 0) {
        if (!changed)
            return true;
        st.stageTargets[stage] = id;
        return GR_Target_Set(stage, colour, nullptr);
    }
    // An entry is taken even when the target does not change, so that each successful stage 0 set
    // is matched by one reset. Setting A twice stores A as the previous target in the second
    // entry, and popping that entry rebinds nothing.
    SurfaceStackEntry& e = st.stack[st.stackCount++];
    const GR_Viewport vp = g_GRDisplay.viewport;
    e.viewportX = vp.x;
    e.viewportY = vp.y;
    e.viewportWidth = vp.width;
    e.viewportHeight = vp.height;
    // The view comes from the active camera when it can supply one, and the camera is remembered
    // by id. Otherwise the plain view rectangle and the current matrices are saved, with -1 as the
    // camera.
    CCamera* camera = Camera_GetActive();
    if (camera && Camera_GetView(camera, &e.viewX, &e.viewY, &e.viewWidth, &e.viewHeight, &e.viewAngle, e.view.m,
                                 e.projection.m)) {
        e.camera = Camera_GetId(camera);
    } else {
        e.viewX = g_View.x;
        e.viewY = g_View.y;
        e.viewWidth = g_View.width;
        e.viewHeight = g_View.height;
        e.viewAngle = g_View.angle;
        e.view = g_GRState.matrices[kMatrix_View];
        e.projection = g_GRState.matrices[kMatrix_Projection];
        e.camera = -1;
    }
    e.spriteCullingOff = g_DrawState.spriteCullingOff;
    // These are the targets in force before this call, since stageTargets[0] and depthSurface are
    // updated at the very end.
    std::copy(st.stageTargets, st.stageTargets + kSurfaceStages, e.stageTargets);
    e.depthSurface = st.depthSurface;
    if (!changed)
        return true;
    // The back end keeps its own target stack. It is pushed before the new target is bound so that
    // the later pop can return to the old one.
    if (!GR_Target_Push()) {
        Error_Raise("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (!GR_Target_Set(0, colour, depth)) {
        g_DebugConsole.Output("surface_set_target failing as SetRenderTarget failed %d\n", st.stackCount);
        return false;
    }
    // Drawing now covers the whole surface: a 256 by 128 surface gets a viewport and a view of 0,
    // 0, 256, 128.
    GR_SetViewport(0, 0, s->width, s->height);
    ApplyView(0, 0, float(s->width), float(s->height), 0);
    st.stageTargets[0] = id;
    st.depthSurface = depthId;
    return true;
}

// Undoes the latest stage 0 set. The entry leaves the stack only after the device check, so a
// reset refused for lack of a device can be repeated.
bool GR_Surface_ResetTarget() {
    GR_SurfaceState& st = g_Surfaces;
    if (st.stackCount == 0) {
        Error_Raise("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    const SurfaceStackEntry e = st.stack[st.stackCount - 1];
    const bool changed = !SameTargets(e);
    if (changed) {
        if (!GR_D3D_Device) {
            g_DebugConsole.Output("surface_reset_target failing as graphics not valid %d\n", st.stackCount);
            return false;
        }
        GR_Batch_Flush();
        GR_Batch_Flush();
        // With nothing left on the back end's own stack, the display's default targets are bound
        // instead.
        if (GR_Target_TopIndex() > 0)
            GR_Target_Pop();
        else
            GR_D3D_BindTargets();
    }
    --st.stackCount;
    std::copy(e.stageTargets, e.stageTargets + kSurfaceStages, st.stageTargets);
    st.depthSurface = e.depthSurface;
    g_DrawState.spriteCullingOff = e.spriteCullingOff;
    // Once the last surface is popped while the GUI size is in use, the window's own setup
    // replaces the saved viewport and view.
    if (g_GUISizeInUse && st.stackCount == 0) {
        Draw_ResetToWindow();
        return true;
    }
    // Popping to the same targets restores neither viewport nor view; those stay as they are now.
    if (!changed)
        return true;
    GR_SetViewport(e.viewportX, e.viewportY, e.viewportWidth, e.viewportHeight);
    // The camera is looked up by id because it may have been destroyed since the push, when a
    // stored pointer would dangle. If it is not found, the saved rectangle and matrices are
    // applied further down.
    if (CCamera* saved = e.camera >= 0 ? Camera_Find(e.camera) : nullptr) {
        Camera_SetViewMat(saved, e.view.m);
        Camera_SetProjMat(saved, e.projection.m);
        Camera_Apply(saved);
        return true;
    }
    // A camera destroyed while saved (-2): the camera now current takes the saved view.
    CCamera* current = e.camera == -2 ? Camera_GetActive() : nullptr;
    if (current) {
        Camera_Build2DView(e.viewX, e.viewY, e.viewWidth, e.viewHeight, e.viewAngle, current);
        Camera_SetViewMat(current, e.view.m);
        Camera_SetProjMat(current, e.projection.m);
        Camera_Apply(current);
        return true;
    }
    // No camera: the saved view rectangle comes back with the exact matrices that were in force, and no camera
    // is current, as before the push.
    if (e.camera == -1)
        Camera_SetActive(nullptr);
    // The matrices are set after the rectangle so that the saved ones are what finally applies.
    GR_SetView(e.viewX, e.viewY, e.viewWidth, e.viewHeight, e.viewAngle);
    GR_D3D_SetMatrix(kMatrix_View, &e.view);
    GR_D3D_SetMatrix(kMatrix_Projection, &e.projection);
    return true;
}

bool GR_Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                        float alpha) {
    const SurfaceEntry* s = GR_Surface_Get(id);
    if (!s)
        return false;
    return GR_Texture_DrawExt(s->colourTexture, 0, 0, x, y, xScale, yScale, angle * kDegreesToRadians, colour, alpha);
}

// Turns a target size into scales: a surface 100 wide drawn 250 wide gets 2.5. Empty surfaces are
// refused because their size is the divisor.
bool GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha) {
    const SurfaceEntry* s = GR_Surface_Get(id);
    if (!s || width <= 0 || height <= 0 || s->width < 1 || s->height < 1)
        return false;
    return GR_Texture_DrawExt(s->colourTexture, 0, 0, x, y, width / float(s->width), height / float(s->height), 0,
                              colour, alpha);
}

// Unlike the other draw calls here, a missing surface raises a script error instead of just
// returning false.
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, uint32_t colour, float alpha) {
    const SurfaceEntry* s = GR_Surface_Get(id);
    if (!s) {
        Error_Raise("Trying to use non-existing surface.");
        return false;
    }
    return GR_Texture_DrawPart(s->colourTexture, left, top, width, height, x, y, xScale, yScale, 0, colour, alpha);
}

bool GR_Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, float areaLeft, float areaTop,
                          float areaWidth, float areaHeight, uint32_t colour, float alpha) {
    const SurfaceEntry* s = GR_Surface_Get(id);
    if (!s)
        return false;
    return GR_Texture_DrawTiled(s->colourTexture, 0, 0, x, y, xScale, yScale, true, true, areaLeft, areaTop, areaWidth,
                                areaHeight, colour, alpha);
}

// Returns a new 32-bit bitmap of the requested size, or null without a device, a colour texture, a
// positive size or the RGBA8 format. A rectangle that reaches outside the surface is logged but
// still read.
CBitmap32* GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!GR_D3D_Device)
        return nullptr;
    // Queued draws may target this surface and must land before its pixels are read.
    GR_Batch_Flush();
    const SurfaceEntry* s = GR_Surface_Get(id);
    D3DTexture* t = ColourTexture(s);
    if (!t || width < 1 || height < 1)
        return nullptr;
    if (t->format != kTexFormat_RGBA8) {
        g_DebugConsole.Output("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n",
                              GR_Surface_FormatName(t->format), GR_Surface_FormatName(kTexFormat_RGBA8));
        return nullptr;
    }
    // The sums are done in 64 bits because x + width can exceed the 32-bit range, and a wrapped
    // negative sum would pass as inside.
    if (x < 0 || y < 0 || int64_t(x) + width > s->width || int64_t(y) + height > s->height)
        g_DebugConsole.Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
                              width, height);
    // The back end's read fills what lies outside the texture with zeros; a rectangle wholly outside reads nothing.
    uint8_t* pixels = GR_Texture_ReadPixels(t, x, y, width, height);
    CBitmap32* bitmap = CBitmap32::Create();
    bitmap->SetFormat(kBitmap_32Bit);
    bitmap->SetWidth(uint32_t(width));
    bitmap->SetHeight(uint32_t(height));
    const size_t rowBytes = size_t(width) * 4;
    // Copied row by row because the bitmap chooses where each row lies, whereas the pixels read
    // are packed tightly. When nothing was read the rows are zeroed, giving a blank bitmap rather
    // than none.
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* out = nullptr;
        uint32_t stride = 0;
        if (!bitmap->Lock(uint32_t(row), &out, &stride) || !out)
            break;
        if (pixels)
            std::memcpy(out, pixels + size_t(row) * rowBytes, rowBytes);
        else
            std::memset(out, 0, rowBytes);
    }
    bitmap->Unlock();
    delete[] pixels;
    return bitmap;
}

// Fixes the packed layout that the read and write functions share: a 100 by 50 RGBA8 surface takes
// 100 * 50 * 4 = 20000 bytes. The outputs are written only on success.
bool GR_Surface_GetPixelLayout(int32_t id, bool depth, int32_t* width, int32_t* height, int32_t* bytesPerPixel) {
    const SurfaceEntry* s = GR_Surface_Get(id);
    const D3DTexture* t = s ? GR_Texture_GetD3D(depth ? s->depthTexture : s->colourTexture) : nullptr;
    if (!t)
        return false;
    *width = GR_Surface_GetWidth(id);
    *height = GR_Surface_GetHeight(id);
    *bytesPerPixel = depth ? int32_t(sizeof(float)) : int32_t(GR_Texture_BytesPerPixel(t->format));
    return true;
}

// Returns a tightly packed copy allocated by MemoryManager, so it must be released there and not
// with delete[]. Null when the surface, the requested texture or the read is missing.
uint8_t* GR_Surface_ReadPixels(int32_t id, bool depth) {
    int32_t w = 0, h = 0, bpp = 0;
    if (!GR_Surface_GetPixelLayout(id, depth, &w, &h, &bpp) || w < 1 || h < 1)
        return nullptr;
    const SurfaceEntry* s = GR_Surface_Get(id);
    D3DTexture* t = GR_Texture_GetD3D(depth ? s->depthTexture : s->colourTexture);
    uint8_t* read = depth ? reinterpret_cast<uint8_t*>(GR_Surface_ReadDepth(t)) : GR_Texture_ReadPixels(t, 0, 0, w, h);
    if (!read)
        return nullptr;
    // The depth read covers the depth texture's own size.
    const size_t bytes = size_t(w) * size_t(h) * size_t(bpp);
    // The depth texture's size can differ from the reported one, so the copy stops at the smaller
    // of the two byte counts instead of running past what was read.
    const size_t available = depth ? size_t(t->width) * size_t(t->height) * sizeof(float) : bytes;
    auto* out = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
    if (out)
        std::memcpy(out, read, std::min(bytes, available));
    if (depth)
        delete[] reinterpret_cast<float*>(read);
    else
        delete[] read;
    return out;
}

// Expects data in the layout that GR_Surface_GetPixelLayout reports; the length is not passed, so
// the caller must make sure there is enough.
bool GR_Surface_WritePixels(int32_t id, bool depth, const uint8_t* pixels) {
    int32_t w = 0, h = 0, bpp = 0;
    if (!pixels || !GR_Surface_GetPixelLayout(id, depth, &w, &h, &bpp) || w < 1 || h < 1)
        return false;
    const SurfaceEntry* s = GR_Surface_Get(id);
    D3DTexture* t = GR_Texture_GetD3D(depth ? s->depthTexture : s->colourTexture);
    if (!depth) {
        if (!GR_D3D_Device)
            return false;
        GR_Texture_WritePixels(pixels, t, w, h);
        return true;
    }
    // A depth write needs the texture to match the reported size exactly, whereas a read tolerates
    // a difference.
    if (w != t->width || h != t->height)
        return false;
    // Buffer data need not be aligned for floats.
    std::vector<float> depths(size_t(w) * size_t(h));
    std::memcpy(depths.data(), pixels, depths.size() * sizeof(float));
    return GR_Surface_WriteDepth(depths.data(), t);
}
