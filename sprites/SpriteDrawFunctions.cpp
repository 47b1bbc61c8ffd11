// The sprite drawing built-ins: draw_self and draw_sprite with its variants, the sprite and frame arguments they
// share, and the sprite kinds each refuses.
#include <cstdint>

#include "script/BuiltinAdd.h"
#include "graphics/GR_Draw.h"
#include "instances/CInstance.h"
#include "instances/InstanceImage.h"
#include "rooms/CRoom.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptObject.h"
#include "sprites/CSprite.h"
#include "sprites/DrawFunctions.h"

namespace {

#define SPRITE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)

constexpr uint32_t kWhite = 0xFFFFFF;

bool IsInstance(const CInstance* self) { return self != nullptr && self->objectKind == kObjectKind_Instance; }

float F(RValue* args, int32_t i) { return Arg_GetFloat(args, i); }
uint32_t C(RValue* args, int32_t i) { return uint32_t(Arg_GetInt32(args, i)); }
float DrawAlpha() { return float(g_DrawState.alpha) / 255.0f; }

// The sprite id (argument 0) and the frame (argument 1; below 0 the calling instance's current image); a
// sprite id that names no sprite is reported, and the id is handed back all the same.
int32_t Sprite_ResolveDrawArgs(CInstance* self, RValue* args, float* frame) {
    *frame = Arg_GetFloat(args, 1);
    if (IsInstance(self) && *frame < 0)
        *frame = Instance_GetImageIndex(self);
    // The index is the low 32 bits of a ref (or the number itself, or -1 after an error).
    const int32_t id = int32_t(uint32_t(uint64_t(Arg_GetRef(args, 0, REF_Sprite))));
    const int32_t count = int32_t(g_SpriteTable.items.size());
    if (id < 0 || id >= count || !g_SpriteTable.items[size_t(id)])
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), 1,
                    "sprite", id, count);
    return id;
}

// The sprite to draw, or null after "Unable to render sprite %d\n" when the id names none.
CSprite* Rendered(int32_t id) {
    CSprite* s = Sprite_Data(id);
    if (!s)
        Error_Raise("Unable to render sprite %d\n", id);
    return s;
}

bool IsVectorKind(int32_t kind) { return kind == kSpriteKind_Vector || kind == kSpriteKind_Vector2; }

// Raises the refusal of a built-in that does not take the sprite's kind; true when the built-in may go on
// (the kind is taken, or the error did not end the call and the built-in draws all the same).
bool Refuse(const CSprite* s, const char* name, bool refusesVector, bool drawsAfterRefusal) {
    const char* what = nullptr;
    if (s->kind == kSpriteKind_Skeleton)
        what = "skeleton based sprites";
    else if (refusesVector && IsVectorKind(s->kind))
        what = "vector sprites";
    if (!what)
        return true;
    Error_Raise("%s: not supported for %s", name, what);
    return drawsAfterRefusal;
}

// Sets the current drawing instance for the lifetime of the scope and gives the previous one back.
struct DrawInstanceScope {
    CInstance* previous;
    explicit DrawInstanceScope(CInstance* inst) : previous(g_CurrentSkeletonInstance) {
        g_CurrentSkeletonInstance = inst;
    }
    ~DrawInstanceScope() { g_CurrentSkeletonInstance = previous; }
};

SPRITE_BUILTIN(F_DrawSelf) {
    (void)result, (void)args, (void)argc;
    if (!IsInstance(self))
        return;
    CSprite* s = Sprite_Data(self->sprite_index);
    if (!s)
        return;
    const float frame = self->image_index + self->pendingFrameOffset;
    self->pendingFrameOffset = 0;
    g_CurrentSkeletonInstance = self;
    s->DrawExt(frame, self->x, self->y, self->image_xscale, self->image_yscale, self->image_angle, self->image_blend,
               self->image_alpha);
    g_CurrentSkeletonInstance = nullptr;
}

SPRITE_BUILTIN(F_DrawSprite) {
    (void)result, (void)argc;
    float frame = 0;
    CSprite* s = Rendered(Sprite_ResolveDrawArgs(self, args, &frame));
    if (s)
        s->Draw(frame, F(args, 2), F(args, 3));
}

SPRITE_BUILTIN(F_DrawSpriteExt) {
    (void)result, (void)argc;
    float frame = 0;
    const int32_t id = Sprite_ResolveDrawArgs(self, args, &frame);
    CSprite* s = Rendered(id);
    if (!s)
        return;
    DrawInstanceScope scope(IsInstance(self) && self->sprite_index == id ? self : nullptr);
    s->DrawExt(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), C(args, 7), F(args, 8));
}

SPRITE_BUILTIN(F_DrawSpritePos) {
    (void)result, (void)argc;
    float frame = 0;
    CSprite* s = Sprite_Data(Sprite_ResolveDrawArgs(self, args, &frame));
    if (!s) {
        Error_Raise("Trying to draw non-existing sprite.");
        return;
    }
    if (!Refuse(s, "draw_sprite_pos", true, false))
        return;
    s->DrawPos(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8), F(args, 9),
               F(args, 10));
}

SPRITE_BUILTIN(F_DrawSpriteStretched) {
    (void)result, (void)argc;
    float frame = 0;
    CSprite* s = Rendered(Sprite_ResolveDrawArgs(self, args, &frame));
    if (!s || !Refuse(s, "draw_sprite_stretched", false, true))
        return;
    s->DrawStretched(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), kWhite, DrawAlpha());
}

SPRITE_BUILTIN(F_DrawSpriteStretchedExt) {
    (void)result, (void)argc;
    float frame = 0;
    CSprite* s = Rendered(Sprite_ResolveDrawArgs(self, args, &frame));
    if (!s || !Refuse(s, "draw_sprite_stretched_ext", false, true))
        return;
    s->DrawStretched(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), F(args, 7));
}

// The part built-ins have no existence check of their own: the resolver has reported a bad id.
SPRITE_BUILTIN(F_DrawSpritePart) {
    (void)result, (void)argc;
    float frame = 0;
    CSprite* s = Sprite_Data(Sprite_ResolveDrawArgs(self, args, &frame));
    if (!s || !Refuse(s, "draw_sprite_part", true, false))
        return;
    s->DrawPart(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), 1, 1, kWhite,
                DrawAlpha());
}

SPRITE_BUILTIN(F_DrawSpritePartExt) {
    (void)result, (void)argc;
    float frame = 0;
    CSprite* s = Sprite_Data(Sprite_ResolveDrawArgs(self, args, &frame));
    if (!s || !Refuse(s, "draw_sprite_part_ext", true, false))
        return;
    s->DrawPart(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                F(args, 9), C(args, 10), F(args, 11));
}

SPRITE_BUILTIN(F_DrawSpriteGeneral) {
    (void)result, (void)argc;
    float frame = 0;
    CSprite* s = Sprite_Data(Sprite_ResolveDrawArgs(self, args, &frame));
    if (!s || !Refuse(s, "draw_sprite_general", true, false))
        return;
    s->DrawGeneral(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                   F(args, 9), F(args, 10), C(args, 11), C(args, 12), C(args, 13), C(args, 14), F(args, 15));
}

void Tiled(CInstance* self, RValue* args, const char* name, bool ext) {
    float frame = 0;
    CSprite* s = Rendered(Sprite_ResolveDrawArgs(self, args, &frame));
    if (!s || !Refuse(s, name, false, true))
        return;
    const CRoom* room = Room_Current();
    if (!room)
        return;
    const float xs = ext ? F(args, 4) : 1, ys = ext ? F(args, 5) : 1;
    const uint32_t colour = ext ? C(args, 6) : kWhite;
    const float alpha = ext ? F(args, 7) : DrawAlpha();
    s->DrawTiled(frame, F(args, 2), F(args, 3), xs, ys, true, true, 0, 0, float(room->width), float(room->height),
                 colour, alpha);
}

SPRITE_BUILTIN(F_DrawSpriteTiled) {
    (void)result, (void)argc;
    Tiled(self, args, "draw_sprite_tiled", false);
}

SPRITE_BUILTIN(F_DrawSpriteTiledExt) {
    (void)result, (void)argc;
    Tiled(self, args, "draw_sprite_tiled_ext", true);
}

} // namespace

void SpriteDraw_RegisterBuiltins() {
    Builtin_Add<F_DrawSelf, 0>("draw_self");
    Builtin_Add<F_DrawSprite, 4>("draw_sprite");
    Builtin_Add<F_DrawSpriteExt, 9>("draw_sprite_ext");
    Builtin_Add<F_DrawSpritePos, 11>("draw_sprite_pos");
    Builtin_Add<F_DrawSpriteStretched, 6>("draw_sprite_stretched");
    Builtin_Add<F_DrawSpriteStretchedExt, 8>("draw_sprite_stretched_ext");
    Builtin_Add<F_DrawSpritePart, 8>("draw_sprite_part");
    Builtin_Add<F_DrawSpritePartExt, 12>("draw_sprite_part_ext");
    Builtin_Add<F_DrawSpriteGeneral, 16>("draw_sprite_general");
    Builtin_Add<F_DrawSpriteTiled, 4>("draw_sprite_tiled");
    Builtin_Add<F_DrawSpriteTiledExt, 8>("draw_sprite_tiled_ext");
}
