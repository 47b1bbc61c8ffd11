// The "Resource.." group: the asset built-ins in their registration order, which fixes each one's function index.
// The sequence and animation-curve built-ins that the group holds between asset_get_ids and the effect built-ins
// belong to a subsystem that does not register any yet.
#include "builtins/ResourceFunctions.h"

#include "builtins/Asset.h"
#include "builtins/AssetBuiltins.h"
#include "builtins/AssetTags.h"
#include "builtins/TextureGroupFunctions.h"
#include "particles/FXFunctions.h"
#include "script/BuiltinAdd.h"
#include "script/Function.h"
#include "sprites/FontBuiltins.h"
#include "sprites/SpriteRuntimeBuiltins.h"

// Each line adds one entry: the handler, its argument count and the name scripts call. Where a
// second number follows the name, it is the fewest arguments accepted and the rest are optional.
// Adding, removing or moving a line shifts the index of the entries after it, so a tidier grouping
// is not a harmless edit.
void InitResourceFunctions() {
    // The plain sprite queries take just the sprite. The entries that change a sprite come further
    // down, mixed with others, because position follows the index and not the topic.
    Builtin_Add<F_SpriteExists, 1>("sprite_exists");
    Builtin_Add<F_SpriteGetName, 1>("sprite_get_name");
    Builtin_Add<F_SpriteGetNumber, 1>("sprite_get_number");
    Builtin_Add<F_SpriteGetWidth, 1>("sprite_get_width");
    Builtin_Add<F_SpriteGetHeight, 1>("sprite_get_height");
    Builtin_Add<F_SpriteGetXOffset, 1>("sprite_get_xoffset");
    Builtin_Add<F_SpriteGetYOffset, 1>("sprite_get_yoffset");
    Builtin_Add<F_SpriteGetBBoxMode, 1>("sprite_get_bbox_mode");
    Builtin_Add<F_SpriteGetBBoxLeft, 1>("sprite_get_bbox_left");
    Builtin_Add<F_SpriteGetBBoxRight, 1>("sprite_get_bbox_right");
    Builtin_Add<F_SpriteGetBBoxTop, 1>("sprite_get_bbox_top");
    Builtin_Add<F_SpriteGetBBoxBottom, 1>("sprite_get_bbox_bottom");
    Builtin_Add<F_SpriteCollisionMask, 9>("sprite_collision_mask");
    // One handler serves both names: the plain form passes two arguments and the _ext form three.
    // A change to F_SpriteSetCacheSize therefore affects both.
    Builtin_Add<F_SpriteSetCacheSize, 2>("sprite_set_cache_size");
    Builtin_Add<F_SpriteSetCacheSize, 3>("sprite_set_cache_size_ext");
    // A font built-in among the sprite ones. It holds this index, so it must not be moved down to
    // the other font entries.
    Builtin_Add<F_FontSetCacheSize, 2>("font_set_cache_size");
    Builtin_Add<F_SpriteGetTPE, 2>("sprite_get_tpe");
    Builtin_Add<F_SpriteSetOffset, 3>("sprite_set_offset");
    Builtin_Add<F_SpriteSetBBoxMode, 2>("sprite_set_bbox_mode");
    Builtin_Add<F_SpriteSetBBox, 5>("sprite_set_bbox");
    Builtin_Add<F_SpriteSetAlphaFromSprite, 2>("sprite_set_alpha_from_sprite");
    // sprite_add and sprite_add_ext have separate handlers, and the _ext form takes one argument
    // fewer, not more, so the two argument lists can't be treated as one extending the other.
    Builtin_Add<F_SpriteAdd, 6>("sprite_add");
    Builtin_Add<F_SpriteAddExt, 5>("sprite_add_ext");
    // These two surface entries differ in handler and count as well: nine arguments to create a
    // sprite, eight to add to one.
    Builtin_Add<F_SpriteCreateFromSurface, 9>("sprite_create_from_surface");
    Builtin_Add<F_SpriteAddFromSurface, 8>("sprite_add_from_surface");
    Builtin_Add<F_SpriteReplace, 7>("sprite_replace");
    Builtin_Add<F_SpriteSaveStrip, 2>("sprite_save_strip");
    Builtin_Add<F_SpriteDelete, 1>("sprite_delete");
    Builtin_Add<F_SpriteDuplicate, 1>("sprite_duplicate");
    Builtin_Add<F_SpriteAssign, 2>("sprite_assign");
    Builtin_Add<F_SpriteMerge, 2>("sprite_merge");
    Builtin_Add<F_SpriteSave, 3>("sprite_save");
    // The single and _multi forms both take one argument, so only the name picks the handler; the
    // count can't tell them apart.
    Builtin_Add<F_SpritePrefetch, 1>("sprite_prefetch");
    Builtin_Add<F_SpritePrefetchMulti, 1>("sprite_prefetch_multi");
    Builtin_Add<F_SpriteFlush, 1>("sprite_flush");
    Builtin_Add<F_SpriteFlushMulti, 1>("sprite_flush_multi");
    Builtin_Add<F_SpriteSetSpeed, 3>("sprite_set_speed");
    Builtin_Add<F_SpriteGetSpeedType, 1>("sprite_get_speed_type");
    Builtin_Add<F_SpriteGetSpeed, 1>("sprite_get_speed");
    Builtin_Add<F_SpriteGetNineSlice, 1>("sprite_get_nineslice");
    Builtin_Add<F_SpriteSetNineSlice, 2>("sprite_set_nineslice");
    // Takes no argument, unlike the getter and setter above it, which need a sprite.
    Builtin_Add<F_SpriteNineSliceCreate, 0>("sprite_nineslice_create");
    Builtin_Add<F_TextureIsReady, 1>("texture_is_ready");
    Builtin_Add<F_TexturePrefetch, 1>("texture_prefetch");
    Builtin_Add<F_TextureFlush, 1>("texture_flush");
    Builtin_Add<F_TextureGroupGetTextures, 1>("texturegroup_get_textures");
    Builtin_Add<F_TextureGroupGetSprites, 1>("texturegroup_get_sprites");
    Builtin_Add<F_TextureGroupGetFonts, 1>("texturegroup_get_fonts");
    Builtin_Add<F_TextureGroupGetTilesets, 1>("texturegroup_get_tilesets");
    Builtin_Add<F_TextureGroupGetNames, 0>("texturegroup_get_names");
    // A count of -1 registers a handler that takes a varying number of arguments. Function_Add is
    // called directly here, without the fixed count that Builtin_Add has as a template argument,
    // so the handler has to go by argc. texturegroup_set_mode below is registered the same way.
    Function_Add("texturegroup_load", F_TextureGroupLoad, -1);
    Builtin_Add<F_TextureGroupUnload, 1>("texturegroup_unload");
    Builtin_Add<F_TextureGroupGetStatus, 1>("texturegroup_get_status");
    Function_Add("texturegroup_set_mode", F_TextureGroupSetMode, -1);
    Builtin_Add<F_TextureDebugMessages, 1>("texture_debug_messages");
    Builtin_Add<F_FontExists, 1>("font_exists");
    Builtin_Add<F_FontGetName, 1>("font_get_name");
    Builtin_Add<F_FontGetFontName, 1>("font_get_fontname");
    Builtin_Add<F_FontGetSize, 1>("font_get_size");
    Builtin_Add<F_FontGetBold, 1>("font_get_bold");
    Builtin_Add<F_FontGetItalic, 1>("font_get_italic");
    Builtin_Add<F_FontGetFirst, 1>("font_get_first");
    Builtin_Add<F_FontGetLast, 1>("font_get_last");
    // The setter and getter of one setting: the first takes the new value, the second nothing.
    // Neither takes a font.
    Builtin_Add<F_FontAddEnableAa, 1>("font_add_enable_aa");
    Builtin_Add<F_FontAddGetEnableAa, 0>("font_add_get_enable_aa");
    Builtin_Add<F_FontAdd, 6>("font_add");
    // The add and add_ext forms take four arguments each, and the matching replace forms take
    // five.
    Builtin_Add<F_FontAddSprite, 4>("font_add_sprite");
    Builtin_Add<F_FontAddSpriteExt, 4>("font_add_sprite_ext");
    Builtin_Add<F_FontReplaceSprite, 5>("font_replace_sprite");
    Builtin_Add<F_FontReplaceSpriteExt, 5>("font_replace_sprite_ext");
    Builtin_Add<F_FontDelete, 1>("font_delete");
    Builtin_Add<F_ScriptExists, 1>("script_exists");
    Builtin_Add<F_ScriptGetName, 1>("script_get_name");
    // Both script_execute forms are variadic, since the number of values given along with the
    // script differs from call to call.
    Function_Add("script_execute", F_ScriptExecute, -1);
    Function_Add("script_execute_ext", F_ScriptExecuteExt, -1);
    Builtin_Add<F_PathExists, 1>("path_exists");
    Builtin_Add<F_PathGetName, 1>("path_get_name");
    Builtin_Add<F_PathGetLength, 1>("path_get_length");
    Builtin_Add<F_PathGetKind, 1>("path_get_kind");
    Builtin_Add<F_PathGetClosed, 1>("path_get_closed");
    Builtin_Add<F_PathGetPrecision, 1>("path_get_precision");
    Builtin_Add<F_PathGetNumber, 1>("path_get_number");
    // The point getters and the path_get_x, path_get_y and path_get_speed entries below all take
    // two arguments, so mixing up their handlers would still register without complaint.
    Builtin_Add<F_PathGetPointX, 2>("path_get_point_x");
    Builtin_Add<F_PathGetPointY, 2>("path_get_point_y");
    Builtin_Add<F_PathGetPointSpeed, 2>("path_get_point_speed");
    Builtin_Add<F_PathGetX, 2>("path_get_x");
    Builtin_Add<F_PathGetY, 2>("path_get_y");
    Builtin_Add<F_PathGetSpeed, 2>("path_get_speed");
    Builtin_Add<F_PathSetKind, 2>("path_set_kind");
    Builtin_Add<F_PathSetClosed, 2>("path_set_closed");
    Builtin_Add<F_PathSetPrecision, 2>("path_set_precision");
    // path_add needs no argument, while path_duplicate takes the path to copy and path_assign
    // takes two.
    Builtin_Add<F_PathAdd, 0>("path_add");
    Builtin_Add<F_PathDuplicate, 1>("path_duplicate");
    Builtin_Add<F_PathAssign, 2>("path_assign");
    Builtin_Add<F_PathAppend, 2>("path_append");
    Builtin_Add<F_PathDelete, 1>("path_delete");
    // Adding a point takes four arguments; inserting or changing one takes five.
    Builtin_Add<F_PathAddPoint, 4>("path_add_point");
    Builtin_Add<F_PathInsertPoint, 5>("path_insert_point");
    Builtin_Add<F_PathChangePoint, 5>("path_change_point");
    Builtin_Add<F_PathDeletePoint, 2>("path_delete_point");
    Builtin_Add<F_PathClearPoints, 1>("path_clear_points");
    Builtin_Add<F_PathReverse, 1>("path_reverse");
    Builtin_Add<F_PathMirror, 1>("path_mirror");
    Builtin_Add<F_PathFlip, 1>("path_flip");
    Builtin_Add<F_PathRotate, 2>("path_rotate");
    Builtin_Add<F_PathRescale, 3>("path_rescale");
    Builtin_Add<F_PathShift, 3>("path_shift");
    Builtin_Add<F_TimelineExists, 1>("timeline_exists");
    Builtin_Add<F_TimelineGetName, 1>("timeline_get_name");
    // As with path_add, the new timeline is made without arguments; the other timeline entries
    // take at least one.
    Builtin_Add<F_TimelineAdd, 0>("timeline_add");
    Builtin_Add<F_TimelineDelete, 1>("timeline_delete");
    Builtin_Add<F_TimelineMomentClear, 2>("timeline_moment_clear");
    Builtin_Add<F_TimelineClear, 1>("timeline_clear");
    Builtin_Add<F_TimelineMomentAddScript, 3>("timeline_moment_add_script");
    Builtin_Add<F_TimelineSize, 1>("timeline_size");
    Builtin_Add<F_TimelineMaxMoment, 1>("timeline_max_moment");
    Builtin_Add<F_ObjectExists, 1>("object_exists");
    Builtin_Add<F_ObjectGetName, 1>("object_get_name");
    Builtin_Add<F_ObjectGetSprite, 1>("object_get_sprite");
    Builtin_Add<F_ObjectGetSolid, 1>("object_get_solid");
    Builtin_Add<F_ObjectGetVisible, 1>("object_get_visible");
    Builtin_Add<F_ObjectGetPersistent, 1>("object_get_persistent");
    Builtin_Add<F_ObjectGetMask, 1>("object_get_mask");
    Builtin_Add<F_ObjectGetParent, 1>("object_get_parent");
    Builtin_Add<F_ObjectGetPhysics, 1>("object_get_physics");
    Builtin_Add<F_ObjectIsAncestor, 2>("object_is_ancestor");
    // The setters cover sprite, solid, visible, persistent and mask. Parent and physics have
    // getters above but no setter in this list.
    Builtin_Add<F_ObjectSetSprite, 2>("object_set_sprite");
    Builtin_Add<F_ObjectSetSolid, 2>("object_set_solid");
    Builtin_Add<F_ObjectSetVisible, 2>("object_set_visible");
    Builtin_Add<F_ObjectSetPersistent, 2>("object_set_persistent");
    Builtin_Add<F_ObjectSetMask, 2>("object_set_mask");
    Builtin_Add<F_RoomExists, 1>("room_exists");
    Builtin_Add<F_RoomGetName, 1>("room_get_name");
    // Only the room is required. The five optional arguments are switches that F_RoomGetInfo takes
    // as true when left out.
    Builtin_Add<F_RoomGetInfo, 6>("room_get_info", 1);
    Builtin_Add<F_RoomSetWidth, 2>("room_set_width");
    Builtin_Add<F_RoomSetHeight, 2>("room_set_height");
    Builtin_Add<F_RoomSetPersistent, 2>("room_set_persistent");
    // Both spellings share a handler but hold an index each, so dropping one would shift the
    // entries after it.
    Builtin_Add<F_RoomSetBackgroundColour, 3>("room_set_background_color");
    Builtin_Add<F_RoomSetBackgroundColour, 3>("room_set_background_colour");
    // The setter takes room, view, visible, x, y, width and height; the getter takes room and view
    // and returns the other five in that same order.
    Builtin_Add<F_RoomSetViewport, 7>("room_set_viewport");
    Builtin_Add<F_RoomGetViewport, 2>("room_get_viewport");
    Builtin_Add<F_RoomSetViewEnabled, 2>("room_set_view_enabled");
    Builtin_Add<F_RoomAdd, 0>("room_add");
    Builtin_Add<F_RoomDuplicate, 1>("room_duplicate");
    Builtin_Add<F_RoomAssign, 2>("room_assign");
    // Takes the room, x, y and the object index, in that order.
    Builtin_Add<F_RoomInstanceAdd, 4>("room_instance_add");
    Builtin_Add<F_RoomInstanceClear, 1>("room_instance_clear");
    Builtin_Add<F_RoomGetCamera, 2>("room_get_camera");
    Builtin_Add<F_RoomSetCamera, 3>("room_set_camera");
    Builtin_Add<F_AssetGetIndex, 1>("asset_get_index");
    Builtin_Add<F_AssetGetType, 1>("asset_get_type");
    Builtin_Add<F_AssetGetIds, 1>("asset_get_ids");
    // Whatever this call registers takes the next indices, so it has to stay between asset_get_ids
    // and the tag built-ins.
    FX_RegisterBuiltins();
    Builtin_Add<F_TagGetAssetIds, 2>("tag_get_asset_ids");
    Builtin_Add<F_TagGetAssets, 1>("tag_get_assets");
    // In the asset tag entries the last argument may be left out: asset_get_tags works with one or
    // two, asset_add_tags with two or three. The two tag_get entries above have fixed counts.
    Builtin_Add<F_AssetGetTags, 2>("asset_get_tags", 1);
    Builtin_Add<F_AssetAddTags, 3>("asset_add_tags", 2);
    Builtin_Add<F_AssetRemoveTags, 3>("asset_remove_tags", 2);
    Builtin_Add<F_AssetHasTags, 3>("asset_has_tags", 2);
    Builtin_Add<F_AssetHasAnyTag, 3>("asset_has_any_tag", 2);
    Builtin_Add<F_AssetClearTags, 2>("asset_clear_tags", 1);
}
