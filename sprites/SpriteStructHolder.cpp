#include "sprites/SpriteStructHolder.h"

#include "script/GC.h"
#include "script/ScriptObject.h"
#include "sprites/CSprite.h"
#include "sprites/NineSlice.h"

class SpriteStructHolder : public ScriptObject {
  public:
    explicit SpriteStructHolder(CSprite* s) : sprite(s) {
        objectKind = kObjectKind_Proxy;
        ScriptObject_Register(this);
        GCRoots_Add(this);
    }
    bool Mark(bool forced) override {
        if (!ScriptObject::Mark(forced)) return false;
        if (sprite && sprite->nineSlice) GC_MarkGray(sprite->nineSlice, false);
        return true;
    }
    void Free(bool keepSmallMaps) override {
        FreeProperties(keepSmallMaps, nullptr);
        Delete(1);
    }
    void FreeWithContext(bool keepSmallMaps, GCFreeContext* context) override {
        FreeProperties(keepSmallMaps, context);
        Delete(1);
    }
    CSprite* sprite;  // null once the sprite let it go
};

void Sprite_SetNineSliceStruct(CSprite* sprite, NineSlice* settings) {
    sprite->nineSlice = settings;
    if (settings) {
        if (!sprite->structHolder) sprite->structHolder = new SpriteStructHolder(sprite);
        GC_WriteBarrier(sprite->structHolder, settings);
    } else if (SpriteStructHolder* holder = sprite->structHolder) {
        holder->sprite = nullptr;
        GCRoots_Remove(holder);
        sprite->structHolder = nullptr;
    }
}
