// Feeds arbitrary bytes to the physics particle kit as a run of operations beside a small rigid-body world (a
// floor, an edge and a falling circle): particles and groups of any flags, sizes, positions and speeds, joins,
// removals by mark and by region, statistics, and steps. Whatever is asked must never read outside the kit's
// arrays, hang, or hand the world a broken impulse.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "physics/particlekit/ParticleKit.h"

namespace {

struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t U8() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    float F(float lo, float hi) { return lo + (hi - lo) * float(U8()) / 255.0f; }
    // A float of any bits now and then (NaN, infinities, huge values).
    float Any(float lo, float hi) {
        if ((U8() & 15) != 0) return F(lo, hi);
        uint32_t bits = uint32_t(U8()) | uint32_t(U8()) << 8 | uint32_t(U8()) << 16 | uint32_t(U8()) << 24;
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in{data, size};
    b2World world(b2Vec2(0, 10));
    b2BodyDef def;
    def.position.Set(5, 10);
    b2PolygonShape floor;
    floor.SetAsBox(6, 0.5f);
    world.CreateBody(&def)->CreateFixture(&floor, 0);
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(0, 0), b2Vec2(0, 10));
    world.CreateBody(&def)->CreateFixture(&edge, 0);
    b2BodyDef ball;
    ball.type = b2_dynamicBody;
    ball.position.Set(5, 6);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    world.CreateBody(&ball)->CreateFixture(&circle, 1);

    ParticleKit kit(&world);
    kit.SetRadius(in.F(0.05f, 0.5f));
    kit.maxCount = 4000;  // bounded work per input
    std::vector<ParticleKitGroup*> groups;
    kit.onGroupDestroyed = [&](ParticleKitGroup* g) {
        for (ParticleKitGroup*& slot : groups)
            if (slot == g) slot = nullptr;
    };
    auto anyGroup = [&]() -> ParticleKitGroup* {
        return groups.empty() ? nullptr : groups[in.U8() % groups.size()];
    };
    for (int op = 0; op < 200 && in.n > 0; ++op) {
        switch (in.U8() % 9) {
        case 0: {
            ParticleKitParticleDef p;
            p.flags = uint32_t(in.U8()) << 1 | in.U8() >> 7 << 8;
            p.position.Set(in.F(-2, 12), in.F(-2, 12));
            p.velocity.Set(in.F(-80, 80), in.F(-80, 80));
            kit.CreateParticle(p);
            break;
        }
        case 1: {
            ParticleKitGroupDef g;
            g.flags = uint32_t(in.U8()) << 1;
            g.groupFlags = in.U8() & 7;
            g.position.Set(in.F(0, 10), in.F(0, 9));
            g.angle = in.F(-4, 4);
            g.angularVelocity = in.F(-10, 10);
            g.strength = in.F(0, 2);
            const uint8_t kind = in.U8() % 3;
            if (kind == 0) g.shape = ParticleKitShape::Circle(b2Vec2(0, 0), in.Any(0, 1.5f));
            if (kind == 1) g.shape = ParticleKitShape::Box(in.Any(0, 1.5f), in.Any(0, 1.5f), b2Vec2(0, 0));
            if (kind == 2) {
                g.shape.kind = ParticleKitShape::kPolygon;
                for (int k = in.U8() % 40; k > 0; --k) g.shape.vertices.push_back(b2Vec2(in.Any(-1, 1), in.Any(-1, 1)));
                g.shape.Complete();
            }
            groups.push_back(kit.CreateGroup(g));
            break;
        }
        case 2: {
            ParticleKitGroup* a = anyGroup();
            ParticleKitGroup* b = anyGroup();
            if (a && b) kit.JoinGroups(a, b);
            break;
        }
        case 3:
            if (kit.Count() > 0) kit.flags[in.U8() % size_t(kit.Count())] |= kParticle_Zombie;
            break;
        case 4: {
            b2Transform xf;
            xf.Set(b2Vec2(in.F(0, 10), in.F(0, 10)), in.F(-3, 3));
            kit.RemoveInShape(ParticleKitShape::Circle(b2Vec2(0, 0), in.Any(0, 3)), xf);
            break;
        }
        case 5:
            if (ParticleKitGroup* g = anyGroup()) kit.UpdateStatistics(g);
            break;
        case 6:
            kit.damping = in.F(0, 1);
            kit.gravityScale = in.F(-2, 2);
            break;
        default:
            kit.Step(in.F(0.001f, 0.05f), world.GetGravity());
            world.Step(1.0f / 60, 8, 3);
            break;
        }
    }
    return 0;
}
