/*
 * Keeps sprites and their names in two parallel arrays indexed by sprite id, with a name map
 * beside them. Loading fills the slots in chunk order; at run time a new slot goes at the end,
 * gets its default name and then receives a sprite bound to both. The map's keys point at the name
 * strings, so a map entry is dropped before its string is freed. Ids from callers are checked
 * through Sprite_Data, where null means that no sprite has the id.
 */
#include "sprites/SpriteTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/NameMap.h"
#include "graphics/CBitmap.h"
#include "graphics/GR_Draw.h"
#include "graphics/Surface.h"
#include "graphics/TPE.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RefHandle.h"
#include "sprites/CSprite.h"

namespace {

// Name -> sprite id; the keys point at the names of g_SpriteTable.names.
NameMap<int32_t>& Names() {
    static NameMap<int32_t> map;
    return map;
}

char* CopyName(const char* text) {
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Appends a slot named "__newsprite<id>" (no sprite in it yet); its id.
int32_t AppendSlot() {
    const int32_t id = int32_t(g_SpriteTable.items.size());
    // Both arrays grow together so that an id indexes either: in a table of 12 slots the new id is
    // 12 and its name "__newsprite12".
    g_SpriteTable.items.push_back(nullptr);
    g_SpriteTable.names.resize(g_SpriteTable.items.size(), nullptr);
    char name[32];
    std::snprintf(name, sizeof name, "__newsprite%d", id);
    g_SpriteTable.names[size_t(id)] = CopyName(name);
    return id;
}

void Bind(CSprite* s, int32_t id) {
    s->index = id;
    s->name = g_SpriteTable.names[size_t(id)];
}

} // namespace

void Sprite_ClearNameMap() {
    Names().Destroy();
}

void Sprite_FreeAll() {
    // The map goes first, since its keys point at the strings freed below.
    Sprite_ClearNameMap();
    for (CSprite* s : g_SpriteTable.items)
        delete s;
    for (char* n : g_SpriteTable.names)
        delete[] n;
    g_SpriteTable.items.clear();
    g_SpriteTable.names.clear();
}

bool Sprite_Load(const GR_DataChunk& chunk, GR_ReadError* error) {
    // The old table goes before anything is read, so an empty chunk or a failed load leaves no
    // earlier sprites behind.
    Sprite_FreeAll();
    uint32_t count = 0;
    if (chunk.size == 0)
        return true;
    if (!chunk.U32(0, &count))
        return error->Fail("SPRT: the sprite count lies outside the chunk");
    // Dividing the space left after the count avoids the overflow that multiplying a 32-bit count
    // by 4 could have: a 24-byte chunk admits at most (24 - 4) / 4 = 5 offsets.
    if (count > (chunk.size - 4) / 4)
        return error->Fail("SPRT: " + std::to_string(count) + " sprite offsets do not fit the chunk");
    g_SpriteTable.items.assign(count, nullptr);
    g_SpriteTable.names.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0;
        chunk.U32(4 + 4ull * i, &entry);
        // An empty slot still uses up its id, so later sprites keep the ids that their place in
        // the chunk gives them.
        if (entry == 0)
            continue;
        uint32_t nameOffset = 0;
        const char* name = nullptr;
        if (!chunk.FileU32(entry, &nameOffset) || !chunk.Text(nameOffset, &name))
            return error->Fail("SPRT: the name of sprite " + std::to_string(i) + " lies outside the file");
        auto* s = new CSprite;
        // The table owns the sprite before it is read, so an entry that fails to load is freed by
        // the next Sprite_FreeAll.
        g_SpriteTable.items[i] = s;
        g_SpriteTable.names[i] = CopyName(name ? name : "");
        Bind(s, int32_t(i));
        GR_ReadError entryError;
        if (!s->LoadFromChunk(chunk, entry, &entryError))
            return error->Fail("SPRT: sprite " + std::to_string(i) + " (" + g_SpriteTable.names[i] +
                               "): " + entryError.text);
        Names().Insert(g_SpriteTable.names[i], int32_t(i));
    }
    return true;
}

const char* Sprite_GetName(int32_t id) {
    if (!Sprite_Data(id) || size_t(id) >= g_SpriteTable.names.size() || !g_SpriteTable.names[size_t(id)])
        return "<undefined>";
    return g_SpriteTable.names[size_t(id)];
}

int32_t Sprite_Find(const char* name) {
    if (!name)
        return -1;
    const auto* e = Names().Find(name);
    return e ? e->value : -1;
}

int32_t Sprite_CreateNew() {
    const int32_t id = AppendSlot();
    auto* s = new CSprite;
    g_SpriteTable.items[size_t(id)] = s;
    Bind(s, id);
    Names().Insert(g_SpriteTable.names[size_t(id)], id);
    return id;
}

int32_t Sprite_Duplicate(int32_t id) {
    const CSprite* source = Sprite_Data(id);
    if (!source)
        return -1;
    const int32_t copyId = AppendSlot();
    Names().Insert(g_SpriteTable.names[size_t(copyId)], copyId);
    auto* copy = new CSprite;
    g_SpriteTable.items[size_t(copyId)] = copy;
    // The slot may have moved the source's table entry, not the source itself.
    copy->Assign(Sprite_Data(id));
    if (copy->kind == kSpriteKind_Bitmap && copy->frameImages.empty() && copy->frameCount > 0) {
        if (copy->GenerateFrameImages()) {
            // The copy gets textures and entries of its own; an entry stored scaled on its page keeps its scale.
            std::vector<TPE> remembered(size_t(copy->frameCount), TPE{});
            std::vector<bool> had(size_t(copy->frameCount), false);
            for (int32_t f = 0; f < copy->frameCount; ++f)
                if (const TPE* t = copy->FrameTPE(f)) {
                    // Copied by value, since FrameTPE may no longer give the old entry once the
                    // entries are rebuilt below.
                    remembered[size_t(f)] = *t;
                    had[size_t(f)] = true;
                }
            if (!copy->ownsTPEs)
                copy->tpes.clear();
            copy->CreateTextures(false);
            copy->RebuildOwnedTPEs();
            for (int32_t f = 0; f < copy->frameCount && size_t(f) < copy->ownedTPEs.size(); ++f) {
                // Frames that had no entry stay as built, and a width of 0 would divide by zero
                // below.
                if (!had[size_t(f)] || remembered[size_t(f)].width <= 0)
                    continue;
                // A scale below one would leave the entry empty: the frame's own size is kept then.
                const int32_t scale =
                    std::max(1, int32_t(int16_t(remembered[size_t(f)].cropWidth / remembered[size_t(f)].width)));
                // The horizontal ratio serves both axes: a remembered crop 128 wide for a width of
                // 64 gives scale 2, so a rebuilt crop of 64 x 32 becomes 128 x 64.
                TPE& e = copy->ownedTPEs[size_t(f)];
                e.cropWidth = uint16_t(e.cropWidth * scale);
                e.cropHeight = uint16_t(e.cropHeight * scale);
                e.frameWidth = e.cropWidth;
                e.frameHeight = e.cropHeight;
            }
            copy->BuildMasksFromFrames();
        } else {
            copy->FreeFrameImages();
        }
    }
    // Binding comes last, so the copy ends up with its own id and name whatever Assign brought
    // over from the source.
    Bind(copy, copyId);
    return copyId;
}

bool Sprite_Delete(int32_t id) {
    CSprite* s = Sprite_Data(id);
    if (!s)
        return false;
    if (g_TextureLoadManager) {
        // Requests are only marked under the loader's lock, not unlinked, so the walk does not
        // change the list.
        std::lock_guard<std::recursive_mutex> hold(g_TextureLoadManager->lock);
        for (ImageLoadRequest* r = g_TextureLoadManager->images.head; r; r = r->next)
            if (r->sprite == id)
                r->failed = 1; // the loader posts status -2 for it
    }
    delete s;
    // The slot is emptied, not erased, as erasing would shift the ids of all later sprites.
    g_SpriteTable.items[size_t(id)] = nullptr;
    if (size_t(id) < g_SpriteTable.names.size() && g_SpriteTable.names[size_t(id)]) {
        Names().Remove(g_SpriteTable.names[size_t(id)]);
        delete[] g_SpriteTable.names[size_t(id)];
        g_SpriteTable.names[size_t(id)] = nullptr;
    }
    return true;
}

int32_t Sprite_MakeCircle(int32_t id) {
    constexpr int32_t kSide = 64;
    const int32_t surface = GR_Surface_Create(kSide, kSide, -1, kTexFormat_RGBA8);
    if (surface < 0)
        return -1;
    const bool drawn = GR_Surface_SetTarget(0, surface, -1);
    if (drawn) {
        const uint32_t colour = g_DrawState.colour;
        GR_DrawEllipse(0, 0, float(kSide), float(kSide), colour, colour, false);
        // The pixels are read back while the surface is still the target. The bitmap belongs to
        // this function, which deletes it whether or not the id names a sprite.
        if (CBitmap32* bitmap = GR_Surface_Screenshot_Part(surface, 0, 0, kSide, kSide)) {
            if (CSprite* s = Sprite_Data(id))
                s->CreateFromSurface(bitmap, true, true, 0, 0, false);
            delete bitmap;
        }
        GR_Surface_ResetTarget();
    }
    GR_Batch_Flush();
    GR_Surface_Free(surface);
    GR_Surface_Remove(surface);
    return drawn ? id : -1;
}

// Until Sprite_EnterName runs, the name map has no entry for this slot, so a load that fails can
// still drop it.
int32_t Sprite_AppendSlot() {
    const int32_t id = AppendSlot();
    g_SpriteTable.items[size_t(id)] = new CSprite;
    Bind(g_SpriteTable.items[size_t(id)], id);
    return id;
}

void Sprite_DropLastSlot() {
    if (g_SpriteTable.items.empty())
        return;
    const size_t last = g_SpriteTable.items.size() - 1;
    // The name may be absent from the map or lead to another sprite there, so the entry is removed
    // only when it gives this slot.
    if (g_SpriteTable.names[last] && Sprite_Find(g_SpriteTable.names[last]) == int32_t(last))
        Names().Remove(g_SpriteTable.names[last]);
    delete g_SpriteTable.items[last];
    delete[] g_SpriteTable.names[last];
    g_SpriteTable.items.pop_back();
    g_SpriteTable.names.pop_back();
}

void Sprite_EnterName(int32_t id) {
    CSprite* s = Sprite_Data(id);
    if (!s || !g_SpriteTable.names[size_t(id)])
        return;
    Bind(s, id);
    // Nothing is inserted when the map already gives this id, so entering a name twice is the same
    // as once.
    if (Sprite_Find(g_SpriteTable.names[size_t(id)]) != id)
        Names().Insert(g_SpriteTable.names[size_t(id)], id);
}

CSprite* Sprite_FromArg(RValue* args, int32_t index, int32_t* id) {
    // A reference's index is its low 32 bits.
    *id = int32_t(Arg_GetRef(args, index, REF_Sprite));
    CSprite* s = Sprite_Data(*id);
    // The message counts arguments from one: args[0] is reported as argument 1.
    if (!s)
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(),
                    index + 1, "sprite", *id, int32_t(g_SpriteTable.items.size()));
    return s;
}

bool Sprite_Exists(int32_t index) {
    return Sprite_Data(index) != nullptr;
}

int32_t Sprite_GetFrames(int32_t index, bool* isSkeleton) {
    const CSprite* s = Sprite_Data(index);
    bool skeleton = s && s->kind == kSpriteKind_Skeleton;
    if (isSkeleton)
        *isSkeleton = skeleton;
    return s && !skeleton ? s->frameCount : 0;
}

bool Sprite_GetPlayback(int32_t index, float* speed, int32_t* speedType) {
    const CSprite* s = Sprite_Data(index);
    if (!s)
        return false;
    // Either output may be null when the caller wants only the other; both stay untouched when the
    // call returns false.
    if (speed)
        *speed = s->speed;
    if (speedType)
        *speedType = s->speedType;
    return true;
}
