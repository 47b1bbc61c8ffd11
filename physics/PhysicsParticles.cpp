// The physics world's particle operations: group slots, removal by group and by polygon, particle data into
// buffers, and drawing the particles with a sprite frame.
#include <cmath>

#include "graphics/backend/VertexBuilder.h"
#include "graphics/GR_Draw.h"
#include "graphics/TPE.h"
#include "graphics/TexturePage.h"
#include "io/Buffer.h"
#include "physics/CPhysicsWorld.h"
#include "script/RValue.h"
#include "sprites/CSprite.h"

// Returns the lowest empty slot, growing the table when there is none. The slot is not reserved:
// it stays null, and would be returned again, until the caller stores a group in it.
int32_t CPhysicsWorld::FindFreeGroupSlot() {
    for (size_t i = 0; i < groupSlots.size(); ++i)
        if (groupSlots[i] == nullptr) return int32_t(i);
    const int32_t count = int32_t(groupSlots.size());
    // Grows by about half, from 0 to 1, 3, 6 and then 10 slots. The + 1 makes sure that even an
    // empty table gains a slot, so index count is valid afterwards.
    groupSlots.resize(size_t((count + 1) * 3 / 2), nullptr);
    return count;
}

// An index out of range or an empty slot is ignored, so deleting the same group twice is harmless.
void CPhysicsWorld::DeleteParticleGroup(int32_t slot) {
    if (slot < 0 || slot >= int32_t(groupSlots.size()) || groupSlots[size_t(slot)] == nullptr) return;
    ParticleKitGroup* g = groupSlots[size_t(slot)];
    groupSlots[size_t(slot)] = nullptr;
    // HasGroup is asked before g is dereferenced, so a pointer the kit doesn't know is not read.
    if (world_->IsLocked() || !particles_->HasGroup(g)) return;
    // Every particle of the group goes at the next step, the first particle of the system included.
    for (int32_t i = g->first; i < g->last && i < particles_->Count(); ++i)
        if (i >= 0) particles_->flags[size_t(i)] |= kParticle_Zombie;
    // No slot names the group any more: the kit frees it once it is empty, a group that may be empty too.
    g->groupFlags &= ~kParticleGroup_CanBeEmpty;
    // Set again here, since the flag could have been changed after the group was made.
    g->destroyAutomatically = true;
}

// Takes count points as x, y pairs in pixels and returns what RemoveInShape reports, or 0 when
// nothing could be done. Points past kMaxVertices are left out.
int32_t CPhysicsWorld::DeleteParticlesInPolygon(const float* xy, int32_t count) {
    if (xy == nullptr || count <= 0 || world_->IsLocked()) return 0;
    ParticleKitShape shape;
    shape.kind = ParticleKitShape::kPolygon;
    for (int32_t i = 0; i < count && i < ParticleKitShape::kMaxVertices; ++i)
        shape.vertices.push_back(b2Vec2(xy[2 * i] * pixelToMetre, xy[2 * i + 1] * pixelToMetre));
    if (!shape.Complete()) return 0;
    // The vertices are already in world coordinates, so the shape needs no moving.
    b2Transform identity;
    identity.SetIdentity();
    return particles_->RemoveInShape(shape, identity);
}

// Writes the chosen fields particle by particle for the range from first up to but not including
// last. With all five fields that is 4 + 8 + 8 + 4 + 4 = 28 bytes of values each.
void CPhysicsWorld::GetParticleData(Buffer* buffer, uint32_t fields, int32_t first, int32_t last) {
    const int32_t n = particles_->Count();
    // A first equal to the count is refused, which also covers a system without particles; last
    // may equal the count.
    if (buffer == nullptr || first < 0 || first >= n || last < first || last > n) return;
    // Remembered so that the buffer ends up at the position it had before, ready for the script to
    // read what was written.
    const int32_t saved = buffer->position;
    const float k = 1.0f / pixelToMetre;
    // Each value travels as a double, which holds every 32-bit integer exactly, and the type given
    // decides how it is stored.
    auto put = [&](int32_t type, double v) {
        RValue r = RValue_Real(v);
        buffer->Write(type, &r);
    };
    for (int32_t i = first; i < last; ++i) {
        const size_t u = size_t(i);
        if (fields & 1) put(kBufferData_U32, double(particles_->flags[u]));
        if (fields & 2) {
            put(kBufferData_F32, double(particles_->positions[u].x * k));
            put(kBufferData_F32, double(particles_->positions[u].y * k));
        }
        if (fields & 4) {
            put(kBufferData_F32, double(particles_->velocities[u].x * k));
            put(kBufferData_F32, double(particles_->velocities[u].y * k));
        }
        if (fields & 8) {
            const ParticleKitColour& c = particles_->colours[u];
            // Packed with alpha highest and blue lowest: a = 255, r = 1, g = 2, b = 3 gives
            // 0xFF010203. Red and blue are swapped compared with the colours scripts pass in.
            put(kBufferData_U32, double(uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b));
        }
        if (fields & 16) put(kBufferData_S32, double(particles_->userData[u]));
    }
    buffer->Seek(kBufferSeek_Start, saved);
}

namespace {

using Vertex = GR_BatchVertex24;
constexpr int32_t kRunVertices = 16384;

// A particle with no flags passes any mask, and category 0 matches all. With typeFlags 4, flags 0
// and 6 are drawn and flags 2 is not.
bool Selected(const ParticleKit* kit, size_t i, uint32_t typeFlags, int32_t category) {
    const uint32_t f = kit->flags[i];
    return (f == 0 || (f & typeFlags) != 0) && (category == 0 || kit->userData[i] == category);
}

// The frame to draw (subimage modulo the frame count), its page and texture coordinates; false when there is
// nothing to draw with.
struct Frame {
    // Filled in only when FrameOf returns true.
    TPE* tpe = nullptr;
    TexturePage* page = nullptr;
    float uL = 0, vT = 0, uR = 0, vB = 0;
};
bool FrameOf(CSprite* sprite, int32_t subimage, Frame* out) {
    if (sprite == nullptr || sprite->frameCount <= 0 || sprite->tpes.empty()) return false;
    int32_t frame = subimage % sprite->frameCount;
    // The remainder keeps the sign of subimage in C++, so -1 with four frames gives -1 and is
    // moved to 3.
    if (frame < 0) frame += sprite->frameCount;
    if (size_t(frame) >= sprite->tpes.size() || sprite->tpes[size_t(frame)] == nullptr) return false;
    TPE* tpe = sprite->tpes[size_t(frame)];
    TexturePage* page = GR_Texture_Get(tpe->texture, false, false, false, true);
    if (page == nullptr || page->texture == nullptr) return false;
    // Changes the sprite's shared entry, not a copy, so the crop size stays 1 for later users too.
    if (tpe->cropWidth == 0) tpe->cropWidth = 1;
    if (tpe->cropHeight == 0) tpe->cropHeight = 1;
    out->tpe = tpe;
    out->page = page;
    out->uL = float(tpe->x) * page->texelWidth;
    out->vT = float(tpe->y) * page->texelHeight;
    out->uR = float(tpe->x + tpe->width) * page->texelWidth;
    out->vB = float(tpe->y + tpe->height) * page->texelHeight;
    return true;
}

// Writes two triangles from four corners given clockwise from the top left: 0, 1, 2 and 2, 3, 0.
// The caller must have room for six vertices at v.
void PutQuad(Vertex* v, const float (&x)[4], const float (&y)[4], const Frame& f, const uint32_t* colours) {
    const float u[4] = {f.uL, f.uR, f.uR, f.uL}, tv[4] = {f.vT, f.vT, f.vB, f.vB};
    constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    const float z = g_DrawState.depth;
    for (int k = 0; k < 6; ++k) {
        const int c = kOrder[k];
        v[k] = Vertex{u[c], tv[c], colours[c], x[c], y[c], z};
    }
}

}  // namespace

void CPhysicsWorld::DrawParticles(uint32_t typeFlags, int32_t category, CSprite* sprite, int32_t subimage) {
    Frame f;
    if (!FrameOf(sprite, subimage, &f)) return;
    const ParticleKit* kit = particles_;
    const int32_t n = kit->Count();
    int32_t matching = 0;
    // Counted with the same test as the drawing loop below; the two must agree, since the count
    // decides how many vertices are requested.
    for (int32_t i = 0; i < n; ++i) matching += Selected(kit, size_t(i), typeFlags, category) ? 1 : 0;
    if (matching == 0) return;
    const float k = 1.0f / pixelToMetre;
    // Places the cropped image relative to the sprite's origin: an xOffset of 2 and an originX of
    // 16 start the quad 14 pixels left of the particle.
    const float dx = float(f.tpe->xOffset - sprite->originX), dy = float(f.tpe->yOffset - sprite->originY);
    const float w = float(f.tpe->cropWidth), h = float(f.tpe->cropHeight);
    int32_t remaining = matching * 6;
    Vertex* v = nullptr;
    int32_t room = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!Selected(kit, size_t(i), typeFlags, category)) continue;
        if (room == 0) {
            // Runs of whole quads: 16,384 vertices, or 16,380 while more remain.
            const int32_t run = remaining <= kRunVertices ? remaining : kRunVertices / 6 * 6;
            v = static_cast<Vertex*>(g_QuadSink(kPrimitive_TriangleList, f.page->texture, 24, run));
            if (v == nullptr) return;
            room = run;
            remaining -= run;
        }
        const ParticleKitColour& c = kit->colours[size_t(i)];
        const float left = kit->positions[size_t(i)].x * k + dx, top = kit->positions[size_t(i)].y * k + dy;
        const float x[4] = {left, left + w, left + w, left}, y[4] = {top, top, top + h, top + h};
        // Red goes in the low byte here, the order in which scripts give colours.
        const uint32_t rgb = uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
        PutQuad(v, x, y, f, GR_SetQuadColours(rgb, float(c.a) / 255.0f));
        v += 6;
        room -= 6;
    }
}

// Draws every selected particle with one scale, angle in radians, colour and alpha. The corner
// offsets are the same for all, so they are worked out once before the loop.
void CPhysicsWorld::DrawParticlesExt(uint32_t typeFlags, int32_t category, CSprite* sprite, int32_t subimage,
                                     float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    Frame f;
    if (!FrameOf(sprite, subimage, &f)) return;
    const ParticleKit* kit = particles_;
    const int32_t n = kit->Count();
    int32_t matching = 0;
    for (int32_t i = 0; i < n; ++i) matching += Selected(kit, size_t(i), typeFlags, category) ? 1 : 0;
    if (matching == 0) return;
    // Asks for all the vertices in one request, not in runs as DrawParticles does.
    auto* v = static_cast<Vertex*>(g_QuadSink(kPrimitive_TriangleList, f.page->texture, 24, matching * 6));
    if (v == nullptr) return;
    const float k = 1.0f / pixelToMetre;
    // Scaling is done about the sprite's origin, so the origin stays on the particle; a negative
    // scale mirrors the image.
    const float lx0 = float(f.tpe->xOffset - sprite->originX) * xscale, ly0 = float(f.tpe->yOffset - sprite->originY) * yscale;
    const float lx1 = lx0 + float(f.tpe->cropWidth) * xscale, ly1 = ly0 + float(f.tpe->cropHeight) * yscale;
    const float lx[4] = {lx0, lx1, lx1, lx0}, ly[4] = {ly0, ly0, ly1, ly1};
    // Angles under 0.001 radians, about 0.06 degrees, count as none and skip the rotation.
    const bool turned = std::fabs(angle) >= 0.001f;
    const float s = std::sin(angle), c = std::cos(angle);
    const uint32_t* colours = GR_SetQuadColours(colour, alpha);
    const uint32_t quad[4] = {colours[0], colours[1], colours[2], colours[3]};
    for (int32_t i = 0; i < n; ++i) {
        if (!Selected(kit, size_t(i), typeFlags, category)) continue;
        const float px = kit->positions[size_t(i)].x * k, py = kit->positions[size_t(i)].y * k;
        float x[4], y[4];
        for (int q = 0; q < 4; ++q) {
            // With a quarter turn, s = 1 and c = 0, a corner 10 to the right of the particle lands
            // 10 above it, towards smaller y.
            x[q] = turned ? px + lx[q] * c + ly[q] * s : px + lx[q];
            y[q] = turned ? py - lx[q] * s + ly[q] * c : py + ly[q];
        }
        PutQuad(v, x, y, f, quad);
        v += 6;
    }
}
