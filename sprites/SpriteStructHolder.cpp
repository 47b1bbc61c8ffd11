/*
 * Ties a sprite's nine-slice struct to the garbage collector through a holder that roots itself
 * when built and greys the struct whenever it is marked.
 */
#include "sprites/SpriteStructHolder.h"

#include "script/GC.h"
#include "script/ScriptProxy.h"
#include "sprites/CSprite.h"
#include "sprites/NineSlice.h"

class SpriteStructHolder : public ScriptProxy {
  public:
    explicit SpriteStructHolder(CSprite* s) : sprite(s) { GCRoots_Add(this); }
    bool Mark(bool forced) override {
        if (!ScriptObject::Mark(forced)) return false;
        if (sprite && sprite->nineSlice) GC_MarkGray(sprite->nineSlice, false);
        return true;
    }
    CSprite* sprite;  // null once the sprite let it go
};

void Sprite_SetNineSliceStruct(CSprite* sprite, NineSlice* settings) {
    sprite->nineSlice = settings;
    if (settings) {
        if (!sprite->structHolder) sprite->structHolder = new SpriteStructHolder(sprite);
        GC_WriteBarrier(sprite->structHolder, settings);
    } else if (SpriteStructHolder* holder = sprite->structHolder) {
        // The holder is not deleted here: once out of the roots it is the collector's, so it must
        // no longer point at the sprite.
        holder->sprite = nullptr;
        GCRoots_Remove(holder);
        sprite->structHolder = nullptr;
    }
}
