/*
 * Holds the getters and setters behind the game-wide built-in variables and registers them by name
 * from one table. A getter writes its result through r and a setter takes its value from v; a
 * false result tells the caller that the access failed, as after a raised error. Most setters
 * convert the value first and then store it in the engine state that the matching getter reads:
 * the current room, the input state, the argument list or g_GameStatus. With no current room, the
 * room and view setters that write a record succeed without storing anything.
 * Variable_BuiltIn_Init walks the table once, after making sure that the captions exist.
 */
#include "game/GlobalVariables.h"
#include "debug/DebugOverlay.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/MemoryManager.h"
#include "audio/AudioBus.h"
#include "builtins/DateTimeZone.h"
#include "core/ConsoleOutput.h"
#include "datafile/GEN8.h"
#include "core/GameClock.h"
#include "core/UTF8.h"
#include "game/ProgramEntry.h"
#include "game/TempDirectory.h"
#include "core/Timing.h"
#include "graphics/AppSurfaceState.h"
#include "input/InputState.h"
#include "instances/CEvent.h"
#include "instances/CInstance.h"
#include "instances/Event.h"
#include "rooms/RoomGoto.h"
#include "builtins/Variable_BuiltIn.h"
#include "io/FileSandbox.h"
#include "multiplayer/RollbackVariables.h"
#include "net/WallpaperVariables.h"
#include "os/kernel32/OS_Directory.h"
#include "platform/OSVariables.h"
#include "rooms/CRoom.h"
#include "rooms/MouseRoomPosition.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/vm/VMFrame.h"
#include "script/Variable.h"
#include "sprites/GlyphCache.h"

// Starts with null captions. Variable_BuiltIn_Init takes a null score caption as the sign that
// Game_ResetStatus has not run yet.
GameStatus g_GameStatus;
int32_t g_FramesPerSecond = 0;
float g_FpsReal = 0;
std::string g_WorkingDirectory;

namespace {

// True only once s_cacheDirectory names a directory that exists and is on both sandbox lists. A
// failed attempt leaves it false, so the next read of cache_directory tries again.
bool s_cacheMade = false;
std::string s_cacheDirectory;

inline void Number(RValue* r, double d) { *r = RValue_Real(d); }
// The cast keeps the bits of a negative number, so "no room" (-1) goes into the handle as
// 0xFFFFFFFF.
inline void Ref(RValue* r, uint32_t type, int32_t n) {
    *r = RValue_Ref(RefHandle_Make(type, static_cast<uint32_t>(n)));
}
inline void Undefined(RValue* r) { RValue_Clear(r); }
inline void String(RValue* r, const char* text) { RValue_SetString(r, text); }

// Plain numbers are read straight from the value; RValue_ToReal is needed only for the other
// kinds.
inline double Real(const RValue* v) { return RValue_GetKind(v) == RVK_Number ? v->real : RValue_ToReal(v); }
inline double Rounded(const RValue* v) { return std::nearbyint(Real(v)); }
// Converting an out-of-range double to an integer is undefined in C++, so the range is tested
// first. NaN, the infinities and a value such as 3e9 all become INT32_MIN, while -2.5 becomes -2.
inline int32_t RoundedI32(const RValue* v) {
    const double r = Rounded(v);
    return (std::isnan(r) || r < INT32_MIN || r > INT32_MAX) ? INT32_MIN : static_cast<int32_t>(r);
}
// A flag from the value: the value rounded, true above 0.5.
inline bool FlagOf(const RValue* v) { return Rounded(v) > 0.5; }

// Both macros spell out the signatures that the function pointers in Entry expect, so an accessor
// written with them fits the table without a cast.
#define GETTER(name) bool name(CInstance* self, int32_t index, RValue* r)
#define SETTER(name) bool name(CInstance* self, int32_t index, RValue* v)
#define UNUSED (void)self, (void)index

// ---- arguments of the running script ----

constexpr const char* kArgumentMessage = "illegal access of argument, argument is not provided to script";

GETTER(Get_argument_relative) { UNUSED; Number(r, g_ArgumentRelative ? 1 : 0); return true; }
// Strict about its index: a missing argument raises an error here, while argument0 to argument15
// read as undefined when they were not passed.
GETTER(Get_argument) {
    (void)self;
    if (index < 0 || index >= VM_ArgCount() || VM_Args() == nullptr) {
        Error_Raise("%s", kArgumentMessage);
        return false;
    }
    RValue_Copy(r, &VM_Args()[index]);
    return true;
}
// Writes reach only slots of the current argument list: a slot beyond it is not the running script's.
SETTER(Set_argument) {
    // The unsigned comparison catches negative numbers too: -1 turns into 4294967295 and selects
    // slot 0, as does 16. An index from 0 to 15 is kept, and raises below if the script received
    // fewer arguments.
    const int32_t k = static_cast<uint32_t>(index) < 16 ? index : 0;
    if (k >= VM_ArgCount() || VM_Args() == nullptr) {
        Error_Raise("%s", kArgumentMessage);
        return false;
    }
    (void)self;
    RValue_Assign(&VM_Args()[k], v);
    return true;
}
// Shared body of the argument0 to argument15 getters. A missing argument is not an error: with two
// arguments passed, argument2 (k = 2) reads as undefined and the call succeeds.
bool GetArgumentK(int32_t k, CInstance* self, int32_t index, RValue* r) {
    if (VM_ArgCount() <= k || VM_Args() == nullptr) {
        Undefined(r);
        return true;
    }
    // Without an array index the variable means the argument itself; with one, as in argument0[3],
    // it means an element of the array held in that argument.
    if (index == kArrayNoIndex) {
        RValue_Copy(r, &VM_Args()[k]);
        return true;
    }
    // The result is handed on as it is, so a failed element read also fails the variable read.
    return ScriptArray_Index(r, &VM_Args()[k], reinterpret_cast<ScriptObject*>(self), index, false, false);
}
// Unlike the read, a write to a missing argument has to fail, because there is no slot to keep the
// value.
bool SetArgumentK(int32_t k, CInstance* self, int32_t index, RValue* v) {
    if (k >= VM_ArgCount() || VM_Args() == nullptr) {
        Error_Raise("%s", kArgumentMessage);
        return false;
    }
    // The index goes on unchanged, kArrayNoIndex included, so telling a whole write from an
    // element write is left to RValue_SetIndexed.
    RValue_SetIndexed(&VM_Args()[k], v, reinterpret_cast<ScriptObject*>(self), index);
    return true;
}
// The accessor signature has no room for the argument number, so it is fixed at compile time:
// argument3 is registered with Get_argumentK<3>, which passes 3 as k.
template <int K>
bool Get_argumentK(CInstance* self, int32_t index, RValue* r) {
    return GetArgumentK(K, self, index, r);
}
template <int K>
bool Set_argumentK(CInstance* self, int32_t index, RValue* v) {
    return SetArgumentK(K, self, index, v);
}
GETTER(Get_argument_count) { UNUSED; Number(r, VM_ArgCount()); return true; }

// ---- constants ----

GETTER(Get_debug_mode) { UNUSED; Number(r, (g_GeneralInfo.debugByte & 1) == 0 ? 1 : 0); return true; }
// The invalid pointer has all its bits set, which keeps it distinct from pointer_null.
GETTER(Get_pointer_invalid) { UNUSED; *r = RValue_Ptr(reinterpret_cast<void*>(intptr_t(-1))); return true; }
GETTER(Get_pointer_null) { UNUSED; *r = RValue_Ptr(nullptr); return true; }
GETTER(Get_undefined) { UNUSED; Undefined(r); return true; }
GETTER(Get_NaN) {
    UNUSED;
    // The fields are written directly below, so whatever r held must be released first or its
    // reference would be lost.
    RValue_Free(r);
    // The bits of a quiet NaN in IEEE 754 double format: sign clear, exponent all ones, top
    // fraction bit set. Writing them out gives the same pattern on each read.
    r->bits = 0x7FF8000000000000ull;
    r->flags = 0;
    r->kind = RVK_Number;
    return true;
}
GETTER(Get_infinity) { UNUSED; Number(r, INFINITY); return true; }

// ---- room ----

GETTER(Get_room) { UNUSED; Ref(r, REF_Room, g_CurrentRoomIndex); return true; }
// Assigning room goes through Room_Goto and does not touch g_CurrentRoomIndex here, so what the
// getter returns next depends on when that index is updated.
SETTER(Set_room) { UNUSED; Room_Goto(Arg_GetInt32(v, 0)); return true; }
// With an empty room order both name no room (-1).
GETTER(Get_room_first) { UNUSED; Ref(r, REF_Room, g_RoomOrder.empty() ? -1 : g_RoomOrder.front()); return true; }
GETTER(Get_room_last) { UNUSED; Ref(r, REF_Room, g_RoomOrder.empty() ? -1 : g_RoomOrder.back()); return true; }
GETTER(Get_room_width) { UNUSED; CRoom* room = Room_Current(); Number(r, room ? room->width : -1); return true; }
GETTER(Get_room_height) { UNUSED; CRoom* room = Room_Current(); Number(r, room ? room->height : -1); return true; }
SETTER(Set_room_width) {
    UNUSED;
    // Rounded before it is stored, so 639.6 gives a width of 640.
    const int32_t w = RoundedI32(v);
    if (CRoom* room = Room_Current()) room->width = w;
    return true;
}
SETTER(Set_room_height) {
    UNUSED;
    const int32_t h = RoundedI32(v);
    if (CRoom* room = Room_Current()) room->height = h;
    return true;
}
GETTER(Get_room_caption) {
    UNUSED;
    CRoom* room = Room_Current();
    // A room without a caption reads as empty text, just as when there is no room at all.
    String(r, room && room->caption ? room->caption : "");
    return true;
}
SETTER(Set_room_caption) {
    UNUSED;
    CRoom* room = Room_Current();
    if (room == nullptr) return true;
    // The copy is made before the old caption is freed, so the room is never left pointing at
    // released text. A value that is not a string gives null, which clears the caption.
    char* copy = RValue_GetKind(v) == RVK_String ? MemoryManager::StrDup(ScriptString_Text(v->str)) : nullptr;
    MemoryManager::Free(room->caption);
    room->caption = copy;
    return true;
}
GETTER(Get_room_speed) { UNUSED; Number(r, GameSpeed_Get()); return true; }
SETTER(Set_room_speed) {
    UNUSED;
    const double d = Real(v);
    // The limit is tested on the rounded speed, but the unrounded one is passed on: 0.6 rounds to
    // 1 and is accepted as 0.6, while 0.5 rounds to 0 and raises the error.
    if (std::nearbyint(d) < 1) {
        Error_Raise("Trying to set the room speed to a value <= 0.");
        return false;
    }
    GameSpeed_Set(d);
    return true;
}
GETTER(Get_room_persistent) {
    UNUSED;
    CRoom* room = Room_Current();
    Number(r, room ? (room->persistent ? 1 : 0) : -1);
    return true;
}
SETTER(Set_room_persistent) {
    UNUSED;
    const bool on = FlagOf(v);
    if (CRoom* room = Room_Current()) room->persistent = on;
    return true;
}
GETTER(Get_instance_count) {
    UNUSED;
    CRoom* room = Room_Current();
    // A count of 0 means an empty room, and -1 means that there is no room.
    Number(r, room ? room->activeInstances.count : -1);
    return true;
}
// Finds the instance by walking the active list from its head, so the cost grows with the index
// and a script loop over all of them takes quadratic time.
GETTER(Get_instance_id) {
    (void)self;
    CRoom* room = Room_Current();
    // Stays -4 when there is no room or the index lies outside the active list.
    int32_t id = -4;
    if (room && index >= 0 && index < room->activeInstances.count) {
        CInstance* inst = room->activeInstances.head;
        // The null test ends the walk early should the list hold fewer links than its count says.
        for (int32_t n = 0; inst && n < index; ++n) inst = inst->roomNext;
        if (inst) id = inst->id;
    }
    Ref(r, REF_Instance, id);
    return true;
}

// ---- transitions, score, lives, health ----

GETTER(Get_transition_kind) { UNUSED; Number(r, g_TransitionKind); return true; }
// Whatever is written, the stored kind ends up as 0 and a message goes to the debug console. The
// assignment still counts as a success, so the script runs on.
SETTER(Set_transition_kind) {
    UNUSED;
    g_TransitionKind = RoundedI32(v);
    g_DebugConsole.Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    g_TransitionKind = 0;
    return true;
}
GETTER(Get_transition_steps) { UNUSED; Number(r, 0); return true; }
// The write is accepted and dropped, so assigning the variable is no error although it reads back
// as 0.
SETTER(Set_transition_steps) { UNUSED; (void)v; return true; }

GETTER(Get_score) { UNUSED; Number(r, g_GameStatus.score); return true; }
SETTER(Set_score) { UNUSED; g_GameStatus.score = RoundedI32(v); return true; }
GETTER(Get_lives) { UNUSED; Number(r, g_GameStatus.lives); return true; }
SETTER(Set_lives) {
    UNUSED;
    const int32_t old = g_GameStatus.lives;
    g_GameStatus.lives = RoundedI32(v);
    // Fires only on the step from positive to zero or below: 1 to 0 fires, 0 to -1 does not, and
    // neither does leaving the start value of -1 for 0. The new value is stored first, so the
    // event handlers already read it.
    if (old >= 1 && g_GameStatus.lives <= 0) Event_PerformAll(EVENT_OTHER, 6);
    return true;
}
GETTER(Get_health) { UNUSED; Number(r, g_GameStatus.health); return true; }
SETTER(Set_health) {
    UNUSED;
    const double old = g_GameStatus.health;
    // Health keeps its fraction, unlike lives: 0.4 is still above zero and fires nothing, whereas
    // 0.4 written to lives is stored as 0.
    g_GameStatus.health = Real(v);
    // The same crossing rule as for lives: further damage at or below zero does not fire the event
    // again.
    if (old > 0 && g_GameStatus.health <= 0) Event_PerformAll(EVENT_OTHER, 9);
    return true;
}
GETTER(Get_show_score) { UNUSED; Number(r, g_GameStatus.showScore); return true; }
SETTER(Set_show_score) {
    UNUSED;
    g_GameStatus.showScore = FlagOf(v);
    g_GameStatus.scoreShown = true;
    return true;
}
GETTER(Get_show_lives) { UNUSED; Number(r, g_GameStatus.showLives); return true; }
SETTER(Set_show_lives) { UNUSED; g_GameStatus.showLives = FlagOf(v); return true; }
GETTER(Get_show_health) { UNUSED; Number(r, g_GameStatus.showHealth); return true; }
SETTER(Set_show_health) { UNUSED; g_GameStatus.showHealth = FlagOf(v); return true; }

// A held counted string: the setter takes a reference to a string value's string and releases the old one;
// a value of another kind is turned into its text first, so the held text always follows the write.
void HoldString(ScriptString** held, const RValue* v) {
    ScriptString* s;
    if (RValue_GetKind(v) == RVK_String && v->str) {
        s = v->str;
        // This reference belongs to the holder. The other branch needs no such call, since it
        // keeps the reference it gets by creating the string.
        ScriptString_AddRef(s);
    } else {
        const std::string text = RValue_ToTextString(v);
        s = ScriptString_Create(text.c_str(), static_cast<uint32_t>(text.size()));
    }
    // The old string is released only after the new reference is taken. If a caption is assigned
    // to itself, both are the same string, and releasing it first could destroy it.
    if (*held) ScriptString_Release(*held);
    *held = s;
}
GETTER(Get_caption_score) { UNUSED; String(r, ScriptString_Text(g_GameStatus.captionScore)); return true; }
SETTER(Set_caption_score) { UNUSED; HoldString(&g_GameStatus.captionScore, v); return true; }
GETTER(Get_caption_lives) { UNUSED; String(r, ScriptString_Text(g_GameStatus.captionLives)); return true; }
SETTER(Set_caption_lives) { UNUSED; HoldString(&g_GameStatus.captionLives, v); return true; }
GETTER(Get_caption_health) { UNUSED; String(r, ScriptString_Text(g_GameStatus.captionHealth)); return true; }
SETTER(Set_caption_health) { UNUSED; HoldString(&g_GameStatus.captionHealth, v); return true; }
GETTER(Get_cursor_sprite) { UNUSED; Number(r, g_GameStatus.cursorSprite); return true; }
SETTER(Set_cursor_sprite) { UNUSED; g_GameStatus.cursorSprite = RoundedI32(v); return true; }

// ---- game identity and directories ----

// A directory text with its trailing separator; an empty text stays empty (it names no directory).
std::string WithSeparator(std::string s) {
    // Either kind of slash counts as a separator, so "save" becomes "save/" while a text already
    // ending in a backslash is left alone.
    if (!s.empty() && s.back() != '/' && s.back() != '\\') s += '/';
    return s;
}
GETTER(Get_game_id) { UNUSED; Number(r, g_GeneralInfo.gameId); return true; }
GETTER(Get_game_display_name) {
    UNUSED;
    String(r, g_GeneralInfo.displayName ? g_GeneralInfo.displayName : "Made with Brickvane");
    return true;
}
GETTER(Get_game_project_name) { UNUSED; String(r, g_GeneralInfo.gameName ? g_GeneralInfo.gameName : ""); return true; }
GETTER(Get_game_save_id) { UNUSED; String(r, WithSeparator(GetSavePrefix()).c_str()); return true; }
GETTER(Get_working_directory) { UNUSED; String(r, WithSeparator(g_WorkingDirectory).c_str()); return true; }
GETTER(Get_temp_directory) {
    UNUSED;
    // Reads as undefined until the temporary directory has been made; the read itself does not
    // create it.
    if (g_TempDirectoryMade)
        String(r, WithSeparator(g_TempDirectory).c_str());
    else
        Undefined(r);
    return true;
}
// The cache directory is named after the game's project name: a name that could leave the temporary folder
// (a separator, or "." / "..") makes none.
bool SafeDirectoryName(const char* name) {
    // These two names contain no separator, so the search below would let them through. Only the
    // whole name is compared: "a..b" remains acceptable.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strpbrk(name, "/\\") == nullptr;
}
// Makes the directory on the first successful read and answers from the stored path afterwards.
// Each failure gives undefined but still returns true, so a script can test the result and go on
// without a cache.
GETTER(Get_cache_directory) {
    UNUSED;
    if (s_cacheMade) {
        String(r, s_cacheDirectory.c_str());
        return true;
    }
    const char* project = g_GeneralInfo.gameName;
    // With an empty name the path would be the temporary folder itself, and the sandbox entries
    // added below would then open that whole shared folder to the game.
    if (project == nullptr || *project == 0 || !SafeDirectoryName(project)) {
        Undefined(r);
        return true;
    }
    std::error_code ec;
    // This overload reports failure through ec and does not throw, so ec has to be checked before
    // the text is used.
    std::string temp = std::filesystem::temp_directory_path(ec).string();
    if (ec) {
        g_DebugConsole.Output("Unable to create cache directory - GetTempPath() failed with error %u\n",
                              static_cast<unsigned>(ec.value()));
        Undefined(r);
        return true;
    }
    temp = WithSeparator(temp);
    if (temp.size() > 261) {
        g_DebugConsole.Output("Unable to create cache directory - buffer too short for GetTempPath() path\n");
        Undefined(r);
        return true;
    }
    // With "/tmp/" and a project called "Demo" this gives "/tmp/Demo/", 10 characters long. The
    // trailing separator is part of the remembered path.
    const std::string dir = temp + project + "/";
    // Judged on the finished path, separator included, so the longest one accepted has 259
    // characters.
    if (dir.size() >= 260) {
        g_DebugConsole.Output("Unable to create cache directory - buffer too short for GetTempPath() path\n");
        Undefined(r);
        return true;
    }
    // The temporary folder is shared: what already has the name is taken only when it is this user's own
    // directory and not a link (then made private), else the game has no cache directory.
    if (int error = OS_CreatePrivateDirectory(dir.c_str())) {
        g_DebugConsole.Output("Unable to create cache directory %s (%u)\n", dir.c_str(), static_cast<unsigned>(error));
        Undefined(r);
        return true;
    }
    // Access is granted only now that the directory is known to be the user's own. Moving this
    // above the creation step would open a path that may belong to somebody else.
    PathList_Add(&g_FileSandbox.readList, dir.c_str(), true);
    PathList_Add(&g_FileSandbox.writeList, dir.c_str(), true);
    s_cacheDirectory = dir;
    s_cacheMade = true;
    String(r, dir.c_str());
    return true;
}
GETTER(Get_program_directory) {
    UNUSED;
    const std::string& exe = GetExecutablePath();
    const size_t slash = exe.find_last_of("/\\");
    // The separator is kept: "/opt/game/run" gives "/opt/game/". A path without any separator
    // gives empty text.
    String(r, slash == std::string::npos ? "" : exe.substr(0, slash + 1).c_str());
    return true;
}

// ---- views ----

// The view record of an index (outside 0-7: view 0), or null with no room.
CView* View(int32_t index) {
    CRoom* room = Room_Current();
    if (room == nullptr) return nullptr;
    // The record belongs to the room, so the accessors look it up again on each call and keep no
    // pointer to it.
    return room->views[static_cast<uint32_t>(index) < 8 ? index : 0];
}
GETTER(Get_view_enabled) {
    UNUSED;
    CRoom* room = Room_Current();
    Number(r, room ? (room->enableViews ? 1 : 0) : -1);
    return true;
}
SETTER(Set_view_enabled) {
    UNUSED;
    const bool on = FlagOf(v);
    if (CRoom* room = Room_Current()) room->enableViews = on;
    return true;
}
GETTER(Get_view_current) {
    UNUSED;
    Number(r, Room_Current() ? g_ViewCurrent : -1);
    return true;
}

// Makes the getter and setter of one view field. readExpr and store are pasted in as text, which
// is why they can use the local view and the setter's parameter v. The store expression comes
// after the null test, so without a room the value is not even converted.
#define VIEW_FIELD(name, field, readExpr, store)                \
    GETTER(Get_##name) {                                        \
        (void)self;                                             \
        CView* view = View(index);                              \
        Number(r, view ? (readExpr) : -1);                      \
        return true;                                            \
    }                                                           \
    SETTER(Set_##name) {                                        \
        (void)self;                                             \
        CView* view = View(index);                              \
        if (view == nullptr) return true;                       \
        view->field = store;                                    \
        return true;                                            \
    }
// Fields of the view in the room, and the angle, keep fractions as floats; port, border, speed and
// object fields are rounded to integers. Writing 320.5 leaves 320.5 in view_wview but 320 in
// view_wport.
VIEW_FIELD(view_visible, visible, view->visible ? 1 : 0, FlagOf(v) ? 1 : 0)
VIEW_FIELD(view_xview, xview, view->xview, static_cast<float>(Real(v)))
VIEW_FIELD(view_yview, yview, view->yview, static_cast<float>(Real(v)))
VIEW_FIELD(view_wview, wview, view->wview, static_cast<float>(Real(v)))
VIEW_FIELD(view_hview, hview, view->hview, static_cast<float>(Real(v)))
VIEW_FIELD(view_xport, xport, view->xport, RoundedI32(v))
VIEW_FIELD(view_yport, yport, view->yport, RoundedI32(v))
VIEW_FIELD(view_wport, wport, view->wport, RoundedI32(v))
VIEW_FIELD(view_hport, hport, view->hport, RoundedI32(v))
VIEW_FIELD(view_angle, angle, view->angle, static_cast<float>(Real(v)))
VIEW_FIELD(view_hborder, hborder, view->hborder, RoundedI32(v))
VIEW_FIELD(view_vborder, vborder, view->vborder, RoundedI32(v))
VIEW_FIELD(view_hspeed, hspeed, view->hspeed, RoundedI32(v))
VIEW_FIELD(view_vspeed, vspeed, view->vspeed, RoundedI32(v))
VIEW_FIELD(view_object, object, view->object, RoundedI32(v))
#undef VIEW_FIELD
// With no room there is no view record: the surface reads -1 and writes do nothing.
GETTER(Get_view_surface_id) {
    (void)self;
    CView* view = View(index);
    if (view == nullptr)
        Number(r, -1);
    else
        Ref(r, REF_Surface, view->surfaceId);
    return true;
}
SETTER(Set_view_surface_id) {
    (void)self;
    // Converted before the view is looked up, so the value goes through Arg_GetRef even when there
    // is no room to store it in.
    const int32_t id = static_cast<int32_t>(Arg_GetRef(v, 0, REF_Surface));
    if (CView* view = View(index)) view->surfaceId = id;
    return true;
}
GETTER(Get_view_camera) {
    (void)self;
    CView* view = View(index);
    // Without a room this reads 0, not the -1 that the other view fields give.
    Number(r, view ? view->cameraID : 0);
    return true;
}
SETTER(Set_view_camera) {
    (void)self;
    const int32_t id = RoundedI32(v);
    if (CView* view = View(index)) view->cameraID = id;
    return true;
}

// ---- input ----

GETTER(Get_mouse_x) {
    UNUSED;
    // Both coordinates are fetched although one is returned, because Mouse_GetRoomPosition
    // converts the pair in place. With no room there is nothing to convert to, and the device
    // position is returned as it is.
    int32_t x = g_InputState.deviceX[0], y = g_InputState.deviceY[0];
    if (Room_Current()) Mouse_GetRoomPosition(&x, &y);
    Number(r, x);
    return true;
}
GETTER(Get_mouse_y) {
    UNUSED;
    int32_t x = g_InputState.deviceX[0], y = g_InputState.deviceY[0];
    if (Room_Current()) Mouse_GetRoomPosition(&x, &y);
    Number(r, y);
    return true;
}
GETTER(Get_mouse_button) { UNUSED; Number(r, g_InputState.frame.mouseButton[0]); return true; }
SETTER(Set_mouse_button) {
    UNUSED;
    const int32_t b = RoundedI32(v);
    // Only buttons 1 to 5 are taken; other values, 0 included, leave the state as it was and raise
    // no error. The write changes the frame state alone, not the live one.
    if (b >= 1 && b <= 5) g_InputState.frame.mouseButton[0] = b;
    return true;
}
GETTER(Get_mouse_lastbutton) { UNUSED; Number(r, g_InputState.frame.lastButton[0]); return true; }
SETTER(Set_mouse_lastbutton) {
    UNUSED;
    const int32_t b = RoundedI32(v);
    if (b >= 1 && b <= 5) g_InputState.frame.lastButton[0] = b;
    return true;
}
GETTER(Get_keyboard_key) { UNUSED; Number(r, g_InputState.frame.currentKey); return true; }
SETTER(Set_keyboard_key) {
    UNUSED;
    const int32_t k = RoundedI32(v);
    // The unsigned comparison rejects negative keys together with those above 255, and a rejected
    // write changes nothing.
    if (static_cast<uint32_t>(k) < 256) g_InputState.frame.currentKey = k;
    return true;
}
GETTER(Get_keyboard_lastkey) { UNUSED; Number(r, g_InputState.frame.lastKey); return true; }
SETTER(Set_keyboard_lastkey) {
    UNUSED;
    const int32_t k = RoundedI32(v);
    g_InputState.frame.lastKey = k;
    // The live state gets the same key, so the two copies agree, and its current key is cleared
    // along with the write.
    g_InputState.live.lastKey = k;
    g_InputState.live.currentKey = 0;
    return true;
}

// The encoding of a typed character; values past U+10FFFF (never typed) write U+FFFD.
int EncodeTyped(uint32_t c, char* out) { return UTF8_Encode(out, c > 0x10FFFF ? kUTF8Replacement : c); }

GETTER(Get_keyboard_lastchar) {
    UNUSED;
    // Room for the longest UTF-8 sequence, four bytes, and a terminator; the zero fill supplies
    // the terminator.
    char buf[5] = {};
    EncodeTyped(g_InputState.frame.lastChar, buf);
    String(r, buf);
    return true;
}
SETTER(Set_keyboard_lastchar) {
    UNUSED;
    if (RValue_GetKind(v) != RVK_String || v->str == nullptr || v->str->text == nullptr) return true;
    // Only the first character counts: assigning "abc" stores 97, the code of "a".
    const uint32_t c = UTF8_Decode(v->str->text);
    g_InputState.frame.lastChar = c;
    g_InputState.live.lastChar = c;
    return true;
}
// Built in one static buffer: two reads must not overlap.
char s_keyboardString[(kInputTextSize - 1) * 4 + 1];
GETTER(Get_keyboard_string) {
    UNUSED;
    char* out = s_keyboardString;
    // Stops at the zero that ends the typed text, or after kInputTextSize - 1 characters. Each
    // character takes at most four bytes, so the result and its terminator fit the buffer exactly
    // in the worst case.
    for (int32_t n = 0; n < kInputTextSize - 1 && g_InputState.frame.typedText[n]; ++n)
        out += EncodeTyped(g_InputState.frame.typedText[n], out);
    *out = 0;
    String(r, s_keyboardString);
    return true;
}
SETTER(Set_keyboard_string) {
    UNUSED;
    // Stays 0 for a value that is not a string, so such a write clears the typed text.
    int32_t n = 0;
    if (RValue_GetKind(v) == RVK_String && v->str) {
        const char* p = ScriptString_Text(v->str);
        while (*p && n < kInputTextSize - 1) g_InputState.frame.typedText[n++] = UTF8_DecodeNext(&p);
    }
    // The loop stops at kInputTextSize - 1, which leaves a place for this zero even when a longer
    // text was cut off.
    g_InputState.frame.typedText[n] = 0;
    // Counts characters, not bytes: a two-byte "é" adds one.
    g_InputState.typedLength = n;
    // The whole array is copied, terminator included, so the frame and live texts stay equal after
    // the write.
    std::memcpy(g_InputState.live.typedText, g_InputState.frame.typedText, sizeof(g_InputState.live.typedText));
    return true;
}

// ---- timing and the calendar ----

GETTER(Get_fps) { UNUSED; Number(r, g_FramesPerSecond); return true; }
GETTER(Get_fps_real) { UNUSED; Number(r, DebugOverlay_RealFps); return true; }
// The integer division drops the unfinished millisecond: 1999 microseconds read as 1.
GETTER(Get_current_time) { UNUSED; Number(r, static_cast<double>(Timing_Microseconds() / 1000)); return true; }
// Samples the clock anew on each call, so a script reading the hour and then the minute gets two
// separate moments. The choice between local time and UTC is also made anew each time.
std::tm Now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    if (g_DateLocalTimeZone)
        localtime_r(&t, &tm);
    else
        gmtime_r(&t, &tm);
    return tm;
}
// The C library counts years from 1900, so a tm_year of 124 reads as 2024.
GETTER(Get_current_year) { UNUSED; Number(r, Now().tm_year + 1900); return true; }
// Months are counted from 0 in std::tm, so January needs the added 1.
GETTER(Get_current_month) { UNUSED; Number(r, Now().tm_mon + 1); return true; }
GETTER(Get_current_day) { UNUSED; Number(r, Now().tm_mday); return true; }
// Left as the C library counts it: 0 is Sunday and 6 is Saturday.
GETTER(Get_current_weekday) { UNUSED; Number(r, Now().tm_wday); return true; }
GETTER(Get_current_hour) { UNUSED; Number(r, Now().tm_hour); return true; }
GETTER(Get_current_minute) { UNUSED; Number(r, Now().tm_min); return true; }
GETTER(Get_current_second) { UNUSED; Number(r, Now().tm_sec); return true; }

// ---- event and error ----

int32_t s_eventAction = 0;  // nothing sets it
GETTER(Get_event_type) { UNUSED; Number(r, g_EventType); return true; }
GETTER(Get_event_number) { UNUSED; Number(r, g_EventNumber); return true; }
GETTER(Get_event_object) { UNUSED; Ref(r, REF_Object, g_EventObject); return true; }
GETTER(Get_event_action) { UNUSED; Number(r, s_eventAction); return true; }
GETTER(Get_error_occurred) { UNUSED; Number(r, g_ErrorOccurred ? 1 : 0); return true; }
// Compares the unrounded value, so 0.5 sets the flag here, whereas FlagOf rounds 0.5 down to 0 and
// gives false.
SETTER(Set_error_occurred) { UNUSED; g_ErrorOccurred = Real(v) >= 0.5; return true; }
// Before any message is held, error_last reads as the empty string.
GETTER(Get_error_last) { UNUSED; String(r, ScriptString_Text(g_ErrorLast)); return true; }
SETTER(Set_error_last) { UNUSED; HoldString(&g_ErrorLast, v); return true; }

// ---- graphics, fonts and audio ----

GETTER(Get_application_surface) { UNUSED; Ref(r, REF_Surface, g_AppSurfaceState.id); return true; }
GETTER(Get_font_texture_page_size) { UNUSED; *r = RValue_Int64(g_FontTexturePageSize); return true; }
SETTER(Set_font_texture_page_size) { UNUSED; g_FontTexturePageSize = Arg_GetInt32(v, 0); return true; }
GETTER(Get_audio_bus_main) {
    UNUSED;
    ScriptObject* bus = AudioBus_GetMain();
    // With no main bus the variable reads as undefined, which a script can test for.
    if (bus == nullptr) {
        Undefined(r);
        return true;
    }
    RValue_SetObject(r, bus);
    return true;
}

#undef GETTER
#undef SETTER
#undef UNUSED

// One row of the registration table. A null setter marks a variable without write access.
struct Entry {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
};
// The one name given here serves as both the script name and the suffix of the functions, so score
// needs Get_score and Set_score to exist under exactly those names.
#define RW(n) {#n, Get_##n, Set_##n}
#define RO(n) {#n, Get_##n, nullptr}
// The number must be a literal: it is joined to the text to give "argument3" and also used as the
// template argument.
#define ARG(k) {"argument" #k, Get_argumentK<k>, Set_argumentK<k>}
// An accessor is unreachable from scripts until it has a row here. Choosing RO for a variable that
// has a setter would leave that setter unregistered.
const Entry kEntries[] = {
    RO(argument_relative), RW(argument), ARG(0), ARG(1), ARG(2), ARG(3), ARG(4), ARG(5), ARG(6), ARG(7), ARG(8),
    ARG(9), ARG(10), ARG(11), ARG(12), ARG(13), ARG(14), ARG(15), RO(argument_count), RO(debug_mode),
    RO(pointer_invalid), RO(pointer_null), RO(undefined), RO(NaN), RO(infinity), RW(room), RO(room_first),
    RO(room_last), RW(transition_kind), RW(transition_steps), RW(score), RW(lives), RW(health), RO(game_id),
    RO(game_display_name), RO(game_project_name), RO(game_save_id), RO(working_directory), RO(temp_directory),
    RO(cache_directory), RO(program_directory), RO(instance_count), RO(instance_id), RW(room_width),
    RW(room_height), RW(room_caption), RW(room_speed), RW(room_persistent), RW(view_enabled), RO(view_current),
    RW(view_visible), RW(view_xview), RW(view_yview), RW(view_wview), RW(view_hview), RW(view_xport),
    RW(view_yport), RW(view_wport), RW(view_hport), RW(view_angle), RW(view_hborder), RW(view_vborder),
    RW(view_hspeed), RW(view_vspeed), RW(view_object), RW(view_surface_id), RW(view_camera), RO(mouse_x),
    RO(mouse_y), RW(mouse_button), RW(mouse_lastbutton), RW(keyboard_key), RW(keyboard_lastkey),
    RW(keyboard_lastchar), RW(keyboard_string), RW(cursor_sprite), RW(show_score), RW(show_lives),
    RW(show_health), RW(caption_score), RW(caption_lives), RW(caption_health), RO(fps), RO(fps_real),
    RO(current_time), RO(current_year), RO(current_month), RO(current_day), RO(current_weekday),
    RO(current_hour), RO(current_minute), RO(current_second), RO(event_type), RO(event_number), RO(event_object),
    RO(event_action), RW(error_occurred), RW(error_last), RO(application_surface), RW(font_texture_page_size),
    RO(audio_bus_main),
};
#undef RW
#undef RO
#undef ARG

}  // namespace

void Game_ResetStatus() {
    ScriptString** held[] = {&g_GameStatus.captionScore, &g_GameStatus.captionLives, &g_GameStatus.captionHealth};
    for (ScriptString** h : held)
        if (*h) ScriptString_Release(*h);
    // Overwriting the status sets the caption pointers to null, so the references have to be
    // released before this line.
    g_GameStatus = GameStatus{};
    // The lengths passed here leave out the terminator and must follow the text: "Lives: " has 7
    // characters with its space.
    g_GameStatus.captionScore = ScriptString_Create("Score: '", 8);
    g_GameStatus.captionLives = ScriptString_Create("Lives: ", 7);
    g_GameStatus.captionHealth = ScriptString_Create("Health: ", 8);
}

void Game_InitWorkingDirectory() {
    // A directory that is already set is kept, so later calls neither change it nor log it again.
    if (!g_WorkingDirectory.empty()) return;
    const std::string& path = g_GameDataPath;
    size_t sep = path.find_last_of('/');
    // Backslashes are considered only when the path has no forward slash at all.
    if (sep == std::string::npos) sep = path.find_last_of('\\');
    // A bare file name, or a file directly under the root such as "/game.dat", leaves the
    // directory empty and logs nothing.
    if (sep == std::string::npos || sep == 0) return;
    g_WorkingDirectory = path.substr(0, sep + 1);
    const char* line = "#########################################################################\n";
    g_StartupLog->Output("%s", line);
    g_StartupLog->Output("####!!!!$$$$$$ pwd - %s\n", g_WorkingDirectory.c_str());
    g_StartupLog->Output("%s", line);
}

// Forgets the path only: the directory on disk and its sandbox entries are not touched here. The
// next read of cache_directory goes through the whole creation again.
void Game_ResetCacheDirectory() {
    s_cacheMade = false;
    s_cacheDirectory.clear();
}

void Variable_BuiltIn_Init() {
    // Creates the captions on the first start. A status that was already set up keeps its score,
    // lives and captions.
    if (g_GameStatus.captionScore == nullptr) Game_ResetStatus();
    for (const Entry& e : kEntries) Variable_BuiltIn_Add(e.name, e.getter, e.setter);
    InitOSVariables();
    InitRollbackVariables();
    InitWallpaperVariables();
}
