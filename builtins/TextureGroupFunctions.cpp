// Texture pages and groups for scripts: whether pages are on the GPU, prefetching and flushing them, the lists of
// a group, loading and unloading dynamic groups through the texture loader, and the same for a sprite's pages.
#include "builtins/TextureGroupFunctions.h"

#include <strings.h>

#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "builtins/AssetArg.h"
#include "core/ConsoleOutput.h"
#include "graphics/TPE.h"
#include "graphics/TextureGroup.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TexturePage.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "sprites/CSprite.h"
#include "skeleton/SkeletonSprite.h"
#include "sprites/SpriteTable.h"

namespace {

bool IsString(const RValue* v) {
    return RValue_GetKind(v) == RVK_String;
}

// A page counts as resident only when its table entry is not a placeholder, has a texture, and
// that texture carries the resident flag; a missing entry simply answers false.
bool PageResident(int32_t id) {
    const TexturePage* p = GR_Texture_Entry(id);
    return p && !p->placeholder && p->texture && (p->texture->flags & kTexFlag_Resident);
}

// Makes a page resident as drawing would; the page's group, or -1 when no usable entry came back.
int32_t PrefetchPage(int32_t id) {
    TexturePage* p = GR_Texture_Get(id, false, false, false, true);
    // Callers treat -1 as "no group to update", so a missing entry, a placeholder or an entry
    // without a texture ends here, before GR_Texture_Prepare is given a texture pointer.
    if (!p || p->placeholder || !p->texture)
        return -1;
    GR_Texture_Prepare(p->texture, false, 0);
    return p->group;
}

// Evicts the texture but leaves the table entry alone, unlike TextureGroup_UnloadGroup, which
// calls GR_Texture_Release on the id. Pages with nothing to evict are passed over silently.
void EvictPage(int32_t id) {
    const TexturePage* p = GR_Texture_Entry(id);
    if (p && !p->placeholder && p->texture)
        GR_Texture_Evict(p->texture);
}

// The group named by a string argument, or -1 after the built-in's "not found" line.
int32_t GroupArg(RValue* args, const char* format) {
    // The format must hold exactly one %s, filled with the name as the script gave it. Callers
    // pass the returned -1 on to TextureGroup_Get or test it themselves, so the message is printed
    // once, here.
    const char* name = Arg_GetString(args, 0);
    const int32_t group = TextureGroup_FindByName(name);
    if (group < 0)
        Console_Output(&g_DebugConsole, format, name);
    return group;
}

enum GroupList { kTextures, kSprites, kFonts, kTilesets };

// Shared body of the four list built-ins. The result starts as -1 and keeps that value only when
// the argument count is wrong; a name that matches no group leaves ids empty and still produces an
// array, so scripts can loop over the answer without a special case.
void ListOf(RValue& result, int32_t argc, RValue* args, GroupList which, const char* builtin) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("%s() - needs the name of the texture group", builtin);
        return;
    }
    const TextureGroup* g = TextureGroup_Get(TextureGroup_FindByName(Arg_GetString(args, 0)));
    std::vector<double> ids;
    if (g) {
        if (which == kTextures) {
            for (int32_t id : g->textures)
                ids.push_back(id);
        } else {
            // The list pointer and its count are picked by the same tests and must stay paired;
            // kTilesets is the remaining case of both. Entries are read through
            // TextureGroup_ListEntry because the pointer is to raw bytes, and a null list gives no
            // entries whatever the count says.
            const uint8_t* list = which == kSprites ? g->sprites : which == kFonts ? g->fonts : g->tilesets;
            const int32_t n = which == kSprites ? g->spriteCount : which == kFonts ? g->fontCount : g->tilesetCount;
            for (int32_t i = 0; list && i < n; ++i)
                ids.push_back(TextureGroup_ListEntry(list, i));
        }
    }
    Array_CreateReals(&result, int32_t(ids.size()), ids.data());
}

// ---- sprites ----

enum SpriteOutcome { kHandled, kMissing, kEndsCall };

// Prefetches or flushes one sprite's pages; messages carry the built-in's name.
SpriteOutcome SpritePages(RValue* value, bool flush, const char* builtin, int32_t* lastGroup) {
    // The outcome tells the caller how to go on: kHandled means the frames were walked, kMissing
    // means no sprite data was found but the call continues, and kEndsCall makes the caller return
    // at once, leaving its result at -1.
    const int32_t id = AssetArg_Index(value, 0, REF_Sprite, int32_t(g_SpriteTable.items.size()), Sprite_Exists, true);
    const CSprite* s = Sprite_Data(id);
    if (!s) {
        Console_Output(&g_DebugConsole, "%s: Sprite id %d not found\n", builtin,
                       int32_t(Arg_GetRef(value, 0, REF_Sprite, true)));
        return kMissing;
    }
    if (s->kind == kSpriteKind_Vector || s->kind == kSpriteKind_Vector2) {
        Console_Output(&g_DebugConsole, "%s: not supported for vector sprites (sprite id %d)\n", builtin, id);
        return kEndsCall;
    }
    if (s->kind == kSpriteKind_Skeleton) {
        // The atlas pages are textures of the texture table: each is made resident (its group's state recomputed
        // at once) or evicted like a bitmap sprite's page.
        if (!s->skeleton) {
            Console_Output(&g_DebugConsole, "%s: spine sprite does not have skeleton (sprite id %d)\n", builtin, id);
            return kEndsCall;
        }
        for (int32_t texture : SkeletonSprite_AtlasTextures(s->skeleton)) {
            // One bad atlas index is reported and skipped, so the remaining atlas pages are still
            // handled.
            if (texture < 0 || !GR_Texture_Entry(texture)) {
                Console_Output(&g_DebugConsole, "%s: spine sprite atlas texture not valid (sprite id %d)\n", builtin,
                               id);
                continue;
            }
            if (flush) {
                EvictPage(texture);
            } else {
                // The state is updated here, page by page, because the caller returns on kEndsCall
                // before it reaches its own TextureGroup_UpdateState.
                const int32_t group = PrefetchPage(texture);
                if (group >= 0)
                    TextureGroup_UpdateState(group);
            }
        }
        return kEndsCall;
    }
    // A frame's texture comes from its TPE when it has one, otherwise from FrameTexture. Several
    // frames may share a page, in which case that page is prefetched or evicted again for each of
    // them.
    for (int32_t f = 0; f < s->frameCount; ++f) {
        const TPE* t = s->FrameTPE(f);
        const int32_t texture = t ? t->texture : s->FrameTexture(f);
        if (flush) {
            EvictPage(texture);
        } else {
            const int32_t group = PrefetchPage(texture);
            // After the loop this holds the group of the last frame whose texture has an entry.
            // For example, frames on pages of groups 2 and then 5 leave 5; a frame without an
            // entry does not disturb the earlier value.
            if (group >= 0 || GR_Texture_Entry(texture))
                *lastGroup = group;
        }
    }
    return kHandled;
}

void SpriteSingle(RValue& result, RValue* args, bool flush, const char* builtin) {
    result = RValue_Real(-1);
    // Batched drawing may still refer to the pages about to be evicted, so it is sent out first.
    // Prefetching takes nothing away and needs no flush.
    if (flush)
        GR_Batch_Flush();
    int32_t group = -1;
    const SpriteOutcome o = SpritePages(args, flush, builtin, &group);
    // Only kEndsCall keeps the -1. A missing sprite has been reported by SpritePages, leaves group
    // at -1 so no state is updated, and the call still answers 0.
    if (o == kEndsCall)
        return;
    if (!flush && group >= 0)
        TextureGroup_UpdateState(group);
    result = RValue_Real(0);
}

void SpriteMulti(RValue& result, RValue* args, bool flush, const char* builtin) {
    result = RValue_Real(-1);
    if (RValue_GetKind(&args[0]) != RVK_Array) {
        Console_Output(&g_DebugConsole, "%s: parameter should be array of sprite indices\n", builtin);
        return;
    }
    const ScriptArray* a = args[0].arr;
    // Checked before the batch flush, so a bad argument has no side effect. An empty array passes
    // even without an items pointer: the loop runs zero times and the result is 0.
    if (!a || (a->length > 0 && !a->items)) {
        Console_Output(&g_DebugConsole, "%s: array parameter invalid\n", builtin);
        return;
    }
    if (flush)
        GR_Batch_Flush();
    for (int32_t i = 0; i < a->length; ++i) {
        RValue item = a->items[i];
        // Reset for each element, so a sprite that sets no group cannot cause another update of
        // the group left by the sprite before it.
        int32_t group = -1;
        // Stops the whole list, not just this element: later elements are not touched and the
        // result stays -1, while the work done for earlier elements remains.
        if (SpritePages(&item, flush, builtin, &group) == kEndsCall)
            return;
        if (!flush && group >= 0)
            TextureGroup_UpdateState(group);
    }
    result = RValue_Real(0);
}

} // namespace

int32_t TextureGroup_FindByName(const char* name) {
    if (!name)
        return -1;
    // Unnamed groups are skipped before the comparison, since strcasecmp must not be given a null
    // pointer. The index returned is the group number the other functions take.
    for (size_t i = 0; i < g_TextureGroups.size(); ++i)
        if (g_TextureGroups[i].name && strcasecmp(g_TextureGroups[i].name, name) == 0)
            return int32_t(i);
    return -1;
}

int32_t TextureGroup_LoadGroup(int32_t group, bool prefetch) {
    const TextureGroup* g = TextureGroup_Get(group);
    if (!g) {
        Console_Output(&g_DebugConsole, "TextureLoadManager::LoadGroup(): Texture group with index %d not found\n",
                       group);
        return -1;
    }
    // A Default group is reported but answers 0, not -1, so a script that looks only at the number
    // does not see a failure.
    if (g->loadType == kTextureGroup_Default) {
        Console_Output(&g_DebugConsole,
                       "TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with texturegroup_load() - "
                       "\"%s\" is of type Default\n",
                       g->name ? g->name : "");
        return 0;
    }
    // Being loaded is enough unless the caller also wants the pages prefetched. A group with
    // loaded set and resident clear returns here when prefetch is false, but goes on to make a
    // request when prefetch is true.
    if (g->loaded && (!prefetch || g->resident))
        return 0;
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m)
        return -1;
    if (TextureLoadManager::FindGroupRequest(group, prefetch ? 1 : 0) >= 0)
        return -1;
    TextureLoadManager::ProcessRequest(m->NewGroupRequest(group, prefetch), true);
    return 0;
}

int32_t TextureGroup_UnloadGroup(int32_t group) {
    TextureGroup* g = TextureGroup_Get(group);
    if (!g) {
        Console_Output(&g_DebugConsole, "TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n",
                       group);
        return -1;
    }
    if (g->loadType == kTextureGroup_Default) {
        Console_Output(&g_DebugConsole,
                       "TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n",
                       g->name ? g->name : "");
        return -1;
    }
    // The order matters. Requests are cancelled first so that a pending load does not bring pages
    // back, then batched drawing that may use the pages goes out, then the pages are released. The
    // group's state is recomputed last, when it can reflect the released pages.
    TextureLoadManager::CancelGroup(group);
    GR_Batch_Flush();
    for (int32_t id : g->textures)
        if (GR_Texture_Entry(id))
            GR_Texture_Release(id);
    TextureGroup_UpdateState(group);
    return 0;
}

void F_TextureIsReady(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    // A string names a group and anything else is read as a page number; texture_prefetch and
    // texture_flush split their argument in the same way.
    if (!IsString(&args[0])) {
        result = RValue_Real(PageResident(Arg_GetInt32(args, 0)) ? 1 : 0);
        return;
    }
    const TextureGroup* g = TextureGroup_Get(GroupArg(args, "texture_is_ready(): Texture group %s not found\n"));
    if (!g)
        return;
    // The first page that is not resident leaves the 0 set at the start. A group with no pages has
    // none that fails, so it is reported as ready.
    for (int32_t id : g->textures)
        if (!PageResident(id))
            return;
    result = RValue_Real(1);
}

void F_TexturePrefetch(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The result is -1 on every path, including success; a script that needs to know whether the
    // pages arrived has to ask texture_is_ready.
    result = RValue_Real(-1);
    if (!IsString(&args[0])) {
        const int32_t group = PrefetchPage(Arg_GetInt32(args, 0));
        if (group >= 0)
            TextureGroup_UpdateState(group);
        return;
    }
    const int32_t group = GroupArg(args, "texture_prefetch(): Texture group %s not found\n");
    const TextureGroup* g = TextureGroup_Get(group);
    if (!g)
        return;
    // The group returned for each page is ignored here, because the state is recomputed once after
    // the loop instead of once per page.
    for (int32_t id : g->textures)
        PrefetchPage(id);
    TextureGroup_UpdateState(group);
}

void F_TextureFlush(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (!IsString(&args[0])) {
        const int32_t id = Arg_GetInt32(args, 0);
        if (TextureLoadManager* m = g_TextureLoadManager) {
            // The lock covers the walk over both request lists and is released at the end of this
            // block, before the page is evicted. Requests are only flagged as cancelled, not
            // unlinked, so following next stays valid during the walk.
            std::lock_guard<std::recursive_mutex> hold(m->lock);
            for (TexturePageRequest* r = m->pages.head; r; r = r->next) {
                if (r->textureId != id)
                    continue;
                r->cancelled = 1;
                // Without a page there is no group number to match against the group requests, so
                // only the page request itself is flagged.
                if (!r->page)
                    continue;
                // Flushing one page also flags the requests for its whole group. If the page
                // belongs to group 4, each queued request for group 4 is marked, even though the
                // other pages of that group were not named.
                for (TextureGroupRequest* g = m->groups.head; g; g = g->next)
                    if (g->group == r->page->group)
                        g->cancelled = 1;
            }
        }
        EvictPage(id);
        return;
    }
    const int32_t group = GroupArg(args, "texture_flush(): Texture group %s not found\n");
    const TextureGroup* g = TextureGroup_Get(group);
    if (!g)
        return;
    // Pending loads are cancelled before the pages are evicted, so that they do not make the same
    // pages resident again afterwards.
    TextureLoadManager::CancelGroup(group);
    for (int32_t id : g->textures)
        EvictPage(id);
}

void F_TextureGroupGetTextures(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ListOf(result, argc, args, kTextures, "texturegroup_get_textures");
}
void F_TextureGroupGetSprites(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ListOf(result, argc, args, kSprites, "texturegroup_get_sprites");
}
void F_TextureGroupGetFonts(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ListOf(result, argc, args, kFonts, "texturegroup_get_fonts");
}
void F_TextureGroupGetTilesets(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ListOf(result, argc, args, kTilesets, "texturegroup_get_tilesets");
}

void F_TextureGroupGetNames(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    // With no groups the result is left as the caller set it; no empty array is made.
    if (g_TextureGroups.empty())
        return;
    ScriptArray* a = ScriptArray_CreateLength(int32_t(g_TextureGroups.size()));
    RValue_SetArray(&result, a);
    // The test runs before the decrement, so three groups fill slots 2, 1 and 0 and the unsigned
    // index never wraps inside the loop. Unnamed groups get an empty string, which keeps each
    // array position equal to the group number.
    for (size_t i = g_TextureGroups.size(); i-- > 0;)
        RValue_SetString(&a->items[i], g_TextureGroups[i].name ? g_TextureGroups[i].name : "");
}

void F_TextureGroupLoad(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc < 1 || !IsString(&args[0]))
        return;
    const int32_t group = GroupArg(args, "texturegroup_load(): Texture group \"%s\" not found\n");
    if (group < 0)
        return;
    // The second argument is optional: leaving it out means the pages are prefetched as well as
    // loaded.
    const bool prefetch = argc < 2 || Arg_GetBool(args, 1);
    result = RValue_Real(TextureGroup_LoadGroup(group, prefetch));
}

void F_TextureGroupUnload(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (!IsString(&args[0]))
        return;
    const int32_t group = GroupArg(args, "texturegroup_load(): Texture group %s not found\n");
    if (group >= 0)
        result = RValue_Real(TextureGroup_UnloadGroup(group));
}

// Answers 3 for resident, 2 for loaded, 1 for a request still under way and 0 for none of these.
// It stays at -1 when the argument is not a string, the group is unknown, or there is no load
// manager to ask.
void F_TextureGroupGetStatus(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (!IsString(&args[0]))
        return;
    const int32_t group = GroupArg(args, "texturegroup_load(): Texture group %s not found\n");
    const TextureGroup* g = TextureGroup_Get(group);
    if (!g)
        return;
    // Tested before the manager is needed, so a resident group gets its answer even when there is
    // no load manager.
    if (g->resident) {
        result = RValue_Real(3);
        return;
    }
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m) {
        Console_Output(&g_DebugConsole, "texturegroup_load(): Texture group %s status can't be determined\n",
                       g->name ? g->name : "");
        return;
    }
    bool pending = false;
    {
        std::lock_guard<std::recursive_mutex> hold(m->lock);
        // A finished request may still be in the list and must not count as pending. The walk ends
        // at the first unfinished request for this group.
        for (TextureGroupRequest* r = m->groups.head; r && !pending; r = r->next)
            pending = r->group == group && r->state.load() != kGroupRequest_Finished;
    }
    // Loaded wins over pending: a loaded group with a prefetch request still running answers 2,
    // not 1.
    result = RValue_Real(g->loaded ? 2 : pending ? 1 : 0);
}

void (*g_TextureGroupDebugDisplay)(bool on) = nullptr;

// Each argument is optional and sets one thing; those left out keep their present setting. Without
// a load manager the arguments are still read and checked, but only the debug display can change.
// The result is -1 in every case.
void F_TextureGroupSetMode(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    TextureLoadManager* m = g_TextureLoadManager;
    if (argc >= 1) {
        const bool explicitMode = Arg_GetBool(args, 0);
        // The script passes "explicit" while the manager stores "implicit", hence the negation:
        // true turns implicit loading off.
        if (m)
            m->implicitLoading = !explicitMode;
    }
    if (argc >= 2) {
        const bool debug = Arg_GetBool(args, 1);
        if (m)
            m->debug = debug;
        // The overlay's texture-group status follows it.
        if (g_TextureGroupDebugDisplay)
            g_TextureGroupDebugDisplay(debug);
    }
    if (argc >= 3) {
        const int32_t sprite = Arg_GetInt32(args, 2);
        int32_t placeholder = sprite;
        if (!Sprite_Exists(sprite)) {
            Console_Output(&g_DebugConsole,
                           "texturegroup_mode: Specified sprite %d does not exist, switching back to default\n",
                           sprite);
            // -1 stands for the default placeholder, so a bad sprite number also replaces a
            // placeholder chosen by an earlier call.
            placeholder = -1;
        }
        if (m)
            m->defaultPlaceholderSprite = placeholder;
    }
}

void F_TextureDebugMessages(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    g_TextureDebugLevel = Arg_GetInt32(args, 0);
}

// The four sprite built-ins differ only in the flush flag and in the name that appears in
// messages.
void F_SpritePrefetch(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    SpriteSingle(result, args, false, "sprite_prefetch");
}
void F_SpriteFlush(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    SpriteSingle(result, args, true, "sprite_flush");
}
void F_SpritePrefetchMulti(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    SpriteMulti(result, args, false, "sprite_prefetch_multi");
}
void F_SpriteFlushMulti(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    SpriteMulti(result, args, true, "sprite_flush_multi");
}
