// Drawing particle systems, and the fourteen built-in shape textures (64 x 64, white, the shape in alpha) that
// the game's own embedded images named "pt_shape_..." may replace.
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "graphics/EmbeddedImages.h"
#include "graphics/GR_Draw.h"
#include "graphics/RenderStateManager.h"
#include "graphics/TPE.h"
#include "particles/CParticleSystem.h"
#include "particles/CParticleType.h"
#include "particles/ParticleShapes.h"
#include "rooms/layers/CLayer.h"
#include "sprites/CSprite.h"
#include "skeleton/SkeletonSprite.h"
#include "sprites/SpriteTable.h"

ParticleShapeTables g_ParticleShapes;

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr int32_t kBlendOne = 2, kBlendSrcAlpha = 5;

using Vertex = GR_BatchVertex24;

// Multiplies one channel with 255 standing for one: 128 by 255 stays 128, and 128 by 128 gives 64.
inline uint32_t Channel(uint32_t a, uint32_t b, int shift) {
    return ((((a >> shift) & 0xFF) * ((b >> shift) & 0xFF)) / 255) << shift;
}
// The top byte comes out as zero; alpha travels separately as a float.
inline uint32_t Multiply(uint32_t a, uint32_t b) { return Channel(a, b, 0) | Channel(a, b, 8) | Channel(a, b, 16); }

// Sets the world matrix and everything derived from it (nothing without a device).
void SetWorld(const Matrix& m) { GR_D3D_SetMatrix(kMatrix_World, &m); }

} // namespace

// Clears just the cached pointers, so that Particle_ShapeTexture makes a texture again on the next
// use. The image bytes are kept.
void Particle_CreateShapeTextures() {
    // A start's textures are made when a shape is first drawn: most games never draw one, and making the fourteen
    // images is a part of a short run's start.
    for (D3DTexture*& texture : g_ParticleShapes.builtin) texture = nullptr;
}

// The shape must be from 0 to kParticleShapeCount - 1, which the draw loop tests before calling. A
// failed creation leaves the slot null, so the next call tries again.
D3DTexture* Particle_ShapeTexture(int32_t shape) {
    D3DTexture*& texture = g_ParticleShapes.builtin[shape];
    if (texture) return texture;
    // The texture keeps using the image's pixels: an image is made once and kept for every later start.
    std::vector<uint8_t>& image = g_ParticleShapes.images[shape];
    if (image.empty()) image = ParticleShape_MakeImage(shape);
    GR_ImageInfo info;
    texture = GR_Texture_CreateFromImage(image.data(), image.size(), &info, false);
    return texture;
}

// A name matches if it contains the shape's name anywhere, and the first match in the list wins.
// Clearing the slot first means that a rerun drops an earlier match, and drawing falls back to the
// built-in texture.
void Particle_FindShapeTextures() {
    for (int32_t i = 0; i < kParticleShapeCount; ++i) {
        g_ParticleShapes.game[i] = nullptr;
        for (const EmbeddedImage& e : g_EmbeddedImages)
            if (e.name && std::strstr(e.name, kParticleShapeNames[i])) {
                g_ParticleShapes.game[i] = e.entry;
                break;
            }
    }
}

// Draws one emitter's particles from first up to, but not including, end. The loop stops on
// equality, so step must land exactly on end: 0 to count by 1, or count - 1 to -1 by -1.
void ParticleSystem_DrawCore(CParticleSystem* ps, CParticleEmitter* e, int32_t first, int32_t end, int32_t step,
                             uint32_t colour, float alpha) {
    // Without global_space, particle positions are relative to the system, so its position is
    // added here.
    const float ox = ps->global_space ? 0.0f : ps->x, oy = ps->global_space ? 0.0f : ps->y;
    // The caller's blend state is kept for particles that are not additive and for the restore
    // after the loop.
    const uint32_t src = RenderStateManager::GetRenderState(kRS_SrcBlend),
                   dst = RenderStateManager::GetRenderState(kRS_DestBlend),
                   srcA = RenderStateManager::GetRenderState(kRS_SrcBlendAlpha),
                   dstA = RenderStateManager::GetRenderState(kRS_DestBlendAlpha);
    bool additive = false;
    auto setBlend = [](uint32_t s, uint32_t d, uint32_t sa, uint32_t da) {
        RenderStateManager::SetRenderState(kRS_SrcBlend, s);
        RenderStateManager::SetRenderState(kRS_DestBlend, d);
        RenderStateManager::SetRenderState(kRS_SrcBlendAlpha, sa);
        RenderStateManager::SetRenderState(kRS_DestBlendAlpha, da);
    };
    for (int32_t i = first; i != end; i += step) {
        const Particle* p = e->particles[i];
        if (p->life < 1) continue;
        const CParticleType* t = ParticleType_Get(p->type);
        if (!t) continue;
        CSprite* sprite = Sprite_Data(t->sprite);
        TPE* gameShape = nullptr;
        D3DTexture* builtin = nullptr;
        bool skeleton = false;
        // A valid sprite takes precedence over the shape, and the game's own shape image over the
        // built-in texture. A particle with none of these is not drawn.
        if (sprite) {
            const int32_t frames = Sprite_GetFrames(t->sprite, &skeleton);
            // A skeleton sprite is drawn even when it reports no frames.
            if (!skeleton && frames < 1) continue;
        } else if (t->shape >= 0 && t->shape < kParticleShapeCount) {
            gameShape = g_ParticleShapes.game[t->shape];
            if (!gameShape) builtin = Particle_ShapeTexture(t->shape);
            if (!gameShape && !builtin) continue;
        } else {
            continue;
        }
        float angle = p->angle;
        if (t->ang_relative) angle += p->direction;
        // Uses twice the phase where the size wiggle below uses it once, so angle and size do not
        // swing in step unless the phase is 0.
        angle += Particle_WiggleBy(t->ang_wiggle, double(p->age) + 2.0 * p->phase, 16);
        const float s = t->size_xwiggle == 0 && t->size_ywiggle == 0 ? 0.0f : Particle_Wiggle(double(p->age) + p->phase, 16);
        // For example, an xsize of 0.5 plus a full wiggle of 0.1, times an xscale of 2, gives 1.2,
        // so a built-in shape is drawn 76.8 wide.
        const float xs = (p->xsize + s * t->size_xwiggle) * t->xscale;
        const float ys = (p->ysize + s * t->size_ywiggle) * t->yscale;
        // The blend state is touched only where additive and normal particles meet, so a run of
        // the same kind causes no further changes.
        if (t->additive && !additive) {
            setBlend(kBlendSrcAlpha, kBlendOne, kBlendSrcAlpha, kBlendOne);
            additive = true;
        } else if (!t->additive && additive) {
            setBlend(src, dst, srcA, dstA);
            additive = false;
        }
        const uint32_t c = Multiply(Multiply(p->colour, colour), ps->colour);
        const float a = ps->alpha * p->alpha * alpha;
        const float px = ox + p->x, py = oy + p->y;
        if (sprite) {
            // A skeleton particle's image counts seconds of the animation; the sprite drawing takes frames.
            const double frameSeconds = skeleton ? SkeletonSprite_FrameSeconds(sprite) : 0.0;
            // At 0.05 seconds a frame, an image of 1.5 becomes frame 30. A frame length of zero or
            // less leaves the image unchanged and avoids the division.
            const float image = frameSeconds > 0 ? float(double(p->image) / frameSeconds) : p->image;
            sprite->DrawExt(image, px, py, xs, ys, angle, c, a);
        } else if (gameShape) {
            // The origin 32, 32 is the middle of a 64 by 64 image, as in the built-in quads. The
            // angle goes in as radians here but as degrees to the sprite.
            GR_TPE_DrawExt(gameShape, 32, 32, px, py, xs, ys, angle * kDegToRad, c, a);
        } else {
            auto* v = static_cast<Vertex*>(GR_Batch_Alloc(kPrimitive_QuadList, builtin, 24, 4));
            if (!v) continue;
            // The centre is cut to a whole number towards zero: 10.7 becomes 10 and -10.7 becomes
            // -10.
            const float cx = std::trunc(px), cy = std::trunc(py);
            // With positive scales the corners run clockwise from the top left. The texture
            // coordinates below follow the same order and must change with it.
            const float dx[4] = {-32 * xs, 32 * xs, 32 * xs, -32 * xs}, dy[4] = {-32 * ys, -32 * ys, 32 * ys, 32 * ys};
            float x[4], y[4];
            if (std::fabs(angle) >= 0.0001f) {
                const float ca = std::cos(angle * kDegToRad), sa = std::sin(angle * kDegToRad);
                for (int k = 0; k < 4; ++k) {
                    // With y growing downwards this turns counter-clockwise: at 90 degrees the
                    // offset (32, 0) becomes (0, -32), straight up.
                    x[k] = cx + ca * dx[k] + sa * dy[k];
                    y[k] = cy - sa * dx[k] + ca * dy[k];
                }
            } else {
                for (int k = 0; k < 4; ++k) {
                    x[k] = cx + dx[k];
                    y[k] = cy + dy[k];
                }
            }
            const uint32_t* q = GR_SetQuadColours(c, a);
            const float z = g_DrawState.depth;
            const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
            for (int corner = 0; corner < 4; ++corner)
                v[corner] = Vertex{us[corner], vs[corner], q[corner], x[corner], y[corner], z};
        }
    }
    // Without this, additive blending would carry over to whatever is drawn next.
    if (additive) setBlend(src, dst, srcA, dstA);
}

// Global particles already hold room coordinates, so a world matrix set by the layer is swapped
// for the identity during the draw and then put back.
void ParticleSystem_Draw(int32_t index, uint32_t colour, float alpha) {
    CParticleSystem* ps = ParticleSystem_Get(index);
    if (!ps) return;
    Matrix saved = g_GRState.matrices[kMatrix_World];
    if (ps->global_space) {
        Matrix identity;
        Matrix_Identity(&identity);
        SetWorld(identity);
    }
    for (int32_t i = 0; i < ps->emitterCount; ++i) {
        CParticleEmitter* e = ps->emitters[i];
        if (!e || !e->enabled || (!e->inUse && !e->dying) || e->particleCount == 0) continue;
        // Later particles cover earlier ones, so the direction decides which end up on top. The
        // backward walk ends at -1 so that particle 0 is included.
        if (ps->oldtonew) ParticleSystem_DrawCore(ps, e, 0, e->particleCount, 1, colour, alpha);
        else ParticleSystem_DrawCore(ps, e, e->particleCount - 1, -1, -1, colour, alpha);
    }
    if (ps->global_space) SetWorld(saved);
}

// Applies the element's position, scale and angle through the world matrix. For a global_space
// system ParticleSystem_Draw replaces that matrix, leaving just the element's blend and alpha in
// effect.
void Layer_DrawParticleSystem(CLayerParticleSystemElement* element) {
    CParticleSystem* ps = element ? ParticleSystem_Get(element->systemId) : nullptr;
    if (!ps || !ps->automaticDraw) return;
    const float a = (ps->angle + element->angle) * kDegToRad, c = std::cos(a), s = std::sin(a);
    // translate(-x, -y) x scale x rotate x translate(x + element x, y + element y), for row vectors.
    Matrix t;
    Matrix_Identity(&t);
    t(0, 0) = element->xscale * c;
    t(0, 1) = -element->xscale * s;
    t(1, 0) = element->yscale * s;
    t(1, 1) = element->yscale * c;
    const float x = ps->x, y = ps->y;
    // Keeps the system's position as the pivot. With scale 2, no rotation, x 100 and element x 10,
    // this is -200 + 100 + 10 = -90: the pivot at 100 lands on 110, and a point at 105 lands on
    // 120.
    t(3, 0) = -x * t(0, 0) - y * t(1, 0) + x + element->x;
    t(3, 1) = -x * t(0, 1) - y * t(1, 1) + y + element->y;
    const Matrix saved = g_GRState.matrices[kMatrix_World];
    SetWorld(t);
    ps->transform = t;
    ParticleSystem_Draw(element->systemId, element->blend, element->alpha);
    SetWorld(saved);
}
