/*
 * Implements the room and game control functions that scripts call, and registers them by name
 * together with motion, path, collision and instance functions defined elsewhere. The handlers are
 * thin: they read their arguments and pass the work to the room, saved-game or relaunch code. Room
 * changes, restarts and buffer loads are requests that the main loop carries out later, while
 * saving happens within the call. The real logic here is the search in the room order, the
 * ownership of the temporary save buffer and the check of game_change's directory.
 */
#include "game/GameBuiltins.h"

#include <filesystem>
#include <vector>

#include "core/ConsoleOutput.h"
#include "debug/DebugMessages.h"
#include "datafile/GEN8.h"
#include "game/GameChange.h"
#include "game/ProgramEntry.h"
#include "game/RoomFlow.h"
#include "game/SavedGame.h"
#include "game/TimerResolution.h"
#include "core/Timing.h"
#include "builtins/ActivationBuiltins.h"
#include "builtins/InstanceBuiltins.h"
#include "rooms/RoomGoto.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "instances/PendingRoom.h"
#include "os/kernel32/OS_Process.h"
#include "physics/MotionFunctions.h"
#include "sprites/SpriteBuiltins.h"
#include "rooms/CRoom.h"
#include "script/BuiltinAdd.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"

namespace {

constexpr int32_t kSaveBufferSize = 131072;

// The -1 for no neighbour is wrapped too, its bits passed on as 0xFFFFFFFF, so scripts get a room
// reference in that case as well.
RValue RoomRef(int32_t index) { return RValue_Ref(RefHandle_Make(REF_Room, static_cast<uint32_t>(index))); }

// Reads the room argument; an index outside the room table raises the invalid-reference message. The index is
// returned either way.
int32_t RoomArgument(RValue* args) {
    const int32_t index = static_cast<int32_t>(Arg_GetRef(args, 0, REF_Room));
    const int32_t count = static_cast<int32_t>(RoomList.count);
    if (index < 0 || index >= count)
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), 1,
                    RefType_GetName(REF_Room), index, count);
    return index;
}

// The entry before (step -1) or after (step 1) the room in the room order, searched as the room-goto
// relatives search it; -1 at the ends, for an empty slot, or with fewer than two entries.
int32_t NeighbourInOrder(int32_t room, int32_t step) {
    // The range is tested again because RoomArgument hands back a bad index too, and it must be
    // tested before RoomList.At is asked for the slot.
    if (room < 0 || room >= static_cast<int32_t>(RoomList.count) || RoomList.At(room) == nullptr) return -1;
    const std::vector<int32_t>& order = g_RoomOrder;
    const int32_t n = static_cast<int32_t>(order.size());
    if (n < 2) return -1;
    if (step < 0) {
        if (order[0] == room) return -1;
        // The search runs forward and stops at the last entry without comparing it. In the order
        // 4, 7, 2 the room before 2 is found by stopping at index 2 and returning entry 1, which
        // is 7. A room that is not in the order ends at the same place. Starting at 1 keeps i - 1
        // in range.
        int32_t i = 1;
        while (i < n - 1 && order[i] != room) ++i;
        return order[i - 1];
    }
    if (order[n - 1] == room) return -1;
    // This one runs backward and stops at index 0, so i + 1 stays in range. The direction matters
    // when a room is listed twice: in 4, 7, 2, 7, 9 the room before 7 is 4, from its first entry,
    // and the room after it is 9, from its last.
    int32_t i = n - 2;
    while (i > 0 && order[i] != room) --i;
    return order[i + 1];
}

}  // namespace

void F_RoomGoto(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Room_Goto(RoomArgument(args)); }

void F_RoomGotoPrevious(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Room_GotoPrevious(); }

void F_RoomGotoNext(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Room_GotoNext(); }

void F_RoomPrevious(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RoomRef(NeighbourInOrder(RoomArgument(args), -1));
}

void F_RoomNext(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RoomRef(NeighbourInOrder(RoomArgument(args), 1));
}

// Restarting a room is a plain goto to the room that is already current.
void F_RoomRestart(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Room_Goto(g_CurrentRoomIndex); }

void F_GameEnd(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The exit code is stored before the guard, so a call made while the game is already ending
    // can still change it without entering Game_End a second time.
    if (argc > 0) g_ExitCode = Arg_GetInt32(args, 0);
    if (g_GameEndRunning) return;
    Game_End();
    g_OutputConsole.Output("###game_end###%d\n", g_ExitCode);
}

void F_GameRestart(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    // A game that has been asked to end in this frame ends: its game-end scripts have run and its end was told.
    if (PendingRoom_GameEnding()) return;
    // This special value stands where a room index would, so it replaces a room change queued
    // earlier in the frame. As it is not -1, Frame_Draw and Frame_GCCollect skip their work until
    // it has been handled.
    g_PendingRoom = -200;
    if (g_GeneralInfo.debugByte == 0) Debug_QueueMessage(2, "Game restarted");
}

void F_GameLoad(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Game_Load(Arg_GetString(args, 0)); }

void F_GameSave(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    // The save is built in memory first, in a buffer that starts at 131072 bytes and can grow. The
    // file is written after Game_Save has succeeded, so a failed save leaves an existing file as
    // it was.
    const int32_t id = Buffer_Create(kSaveBufferSize, kBufferType_Grow, 1);
    if (id < 0) return;
    // A run-time error raised while saving (a room with physics) leaves through the script: the buffer goes first.
    bool saved = false;
    try {
        saved = Game_Save(id);
    } catch (...) {
        Buffer_FreeIndex(id);
        throw;
    }
    if (saved) {
        // The record is the bytes up to the position the save left.
        const Buffer* b = Buffer_Get(id);
        // The smaller of position and size bounds the write to bytes the buffer really holds. A
        // position of 0 writes no file.
        if (b && b->position > 0)
            File_WriteAll(name, b->data, static_cast<size_t>(b->position < b->size ? b->position : b->size));
    }
    // The buffer belongs to this call, so it is freed here whether or not the save succeeded; the
    // catch block above covers the exit by exception.
    Buffer_FreeIndex(id);
}

// Here the script owns the buffer, so it is neither created nor freed, and the outcome of the save
// is not reported back.
void F_GameSaveBuffer(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Game_Save(Arg_GetInt32(args, 0)); }

void F_GameLoadBuffer(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // The load is queued because replacing the game's state must not happen under a running
    // script; Frame_Run handles it between the frame begin and the input.
    Game_QueueLoad(Arg_GetInt32(args, 0));
}

bool GameChange_ResolveWorkingDirectory(const char* text, const std::string& currentDirectory, std::string* out) {
    namespace fs = std::filesystem;
    // A null text counts as empty, which resolves to the current directory itself.
    std::string given = text ? text : "";
    for (char& c : given)
        if (c == '\\') c = '/';
    // The real paths are compared, links resolved: a link inside the current directory may lead out of it.
    std::error_code ec;
    // Weakly canonical resolves the part of a path that exists and normalises the rest, so a
    // folder that does not exist yet can still be judged.
    const fs::path base = fs::weakly_canonical(fs::path(currentDirectory), ec);
    if (ec) return false;
    // With the base /games/a, the text sub\..\data becomes /games/a/data and gives "/data", while
    // ../b becomes /games/b and is refused. An absolute text skips the base but must pass the same
    // test below.
    const fs::path real = fs::weakly_canonical(fs::path(given).is_absolute() ? fs::path(given) : base / given, ec);
    if (ec) return false;
    // Trailing slashes are dropped so that "data/" and "data" give the same result.
    std::string relative = real.lexically_relative(base).generic_string();
    while (!relative.empty() && relative.back() == '/') relative.pop_back();
    if (relative == ".") {
        out->clear();
        return true;
    }
    // An empty result means that no relative path exists between the two. The slash in the tested
    // prefix matters: a folder named "..data" inside the base is accepted.
    if (relative.empty() || relative == ".." || relative.rfind("../", 0) == 0) return false;
    *out = "/" + relative;
    return true;
}

void F_GameChange(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const std::string directory = Arg_GetString(args, 0);
    const std::string parameters = Arg_GetString(args, 1);
    std::string resolved;
    // The check comes before the relaunch, so a refused directory leaves the running game
    // untouched. The resolved text is empty or starts with a slash because the relaunch code
    // appends it directly to the current directory.
    if (!GameChange_ResolveWorkingDirectory(directory.c_str(), OS_GetCurrentDirectory(), &resolved)) {
        g_DebugConsole.Output("game_change() - working directory \"%s\" is not inside the current directory\n",
                              directory.c_str());
        return;
    }
    Game_ChangeRelaunch(parameters.c_str(), resolved.c_str());
}

void F_Sleep(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    Console_Flush();  // what the game printed is seen while it sleeps
    // Scripts give milliseconds and the timer takes microseconds: 16 becomes 16000.
    Timing_Sleep(static_cast<int32_t>(Arg_GetInt32(args, 0) * 1000LL), false);
}

void F_SchedulerResolutionSet(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    SetTimerResolution(Arg_GetInt32(args, 0));
}

void F_SchedulerResolutionGet(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    const int32_t current = TimerResolution_Current();
    // Zero or a negative value from the timer code reaches scripts as -1.
    result = RValue_Real(current > 0 ? current : -1);
}

// The number is the argument count a script call must supply, and -1 leaves it open. Handlers such
// as F_GameChange read their arguments without looking at argc, so a count lower than what the
// handler reads would let it read past them.
void InitGameFunctions() {
    Function_Add("move_random", F_MoveRandom, 2);
    Function_Add("place_free", F_PlaceFree, 2);
    Function_Add("place_empty", F_PlaceEmpty, 2);
    Function_Add("place_meeting", F_PlaceMeeting, 3);
    Function_Add("place_snapped", F_PlaceSnapped, 2);
    Function_Add("move_snap", F_MoveSnap, 2);
    Function_Add("move_towards_point", F_MoveTowardsPoint, 3);
    Function_Add("move_contact_solid", F_MoveContactSolid, 2);
    Function_Add("move_contact_all", F_MoveContactAll, 2);
    Function_Add("move_outside_solid", F_MoveOutsideSolid, 2);
    Function_Add("move_outside_all", F_MoveOutsideAll, 2);
    Function_Add("move_and_collide", F_MoveAndCollide, 5);
    Function_Add("move_bounce_solid", F_MoveBounceSolid, 1);
    Function_Add("move_bounce_all", F_MoveBounceAll, 1);
    Function_Add("move_wrap", F_MoveWrap, 3);
    Function_Add("motion_set", F_MotionSet, 2);
    Function_Add("motion_add", F_MotionAdd, 2);
    Function_Add("distance_to_point", F_DistanceToPoint, 2);
    Function_Add("distance_to_object", F_DistanceToObject, 1);
    Function_Add("sphere_is_visible", F_SphereIsVisible, 4);
    Function_Add("path_start", F_PathStart, 4);
    Function_Add("path_end", F_PathEnd, 0);
    Function_Add("mp_linear_step", F_MpLinearStep, 4);
    Function_Add("mp_linear_path", F_MpLinearPath, 5);
    Function_Add("mp_linear_step_object", F_MpLinearStepObject, 4);
    Function_Add("mp_linear_path_object", F_MpLinearPathObject, 5);
    Function_Add("mp_potential_settings", F_MpPotentialSettings, 4);
    Function_Add("mp_potential_step", F_MpPotentialStep, 4);
    Function_Add("mp_potential_path", F_MpPotentialPath, 6);
    Function_Add("mp_potential_step_object", F_MpPotentialStepObject, 4);
    Function_Add("mp_potential_path_object", F_MpPotentialPathObject, 6);
    Function_Add("mp_grid_create", F_MpGridCreate, 6);
    Function_Add("mp_grid_destroy", F_MpGridDestroy, 1);
    Function_Add("mp_grid_clear_all", F_MpGridClearAll, 1);
    Function_Add("mp_grid_clear_cell", F_MpGridClearCell, 3);
    Function_Add("mp_grid_clear_rectangle", F_MpGridClearRectangle, 5);
    Function_Add("mp_grid_add_cell", F_MpGridAddCell, 3);
    Function_Add("mp_grid_get_cell", F_MpGridGetCell, 3);
    Function_Add("mp_grid_add_rectangle", F_MpGridAddRectangle, 5);
    Function_Add("mp_grid_add_instances", F_MpGridAddInstances, 3);
    Function_Add("mp_grid_path", F_MpGridPath, 7);
    Function_Add("mp_grid_draw", F_MpGridDraw, 1);
    // Registered with one argument, it reads two (source, destination): a call with one reads undefined there.
    Builtin_Add<F_MpGridToDsGrid, 2>("mp_grid_to_ds_grid", 1);
    // In this collision group the list forms take two arguments more than the plain ones, for
    // instance 5 and 7 for a point.
    Function_Add("collision_point", F_CollisionPoint, 5);
    Function_Add("collision_point_list", F_CollisionPointList, 7);
    Function_Add("collision_rectangle", F_CollisionRectangle, 7);
    Function_Add("collision_rectangle_list", F_CollisionRectangleList, 9);
    Function_Add("collision_circle", F_CollisionCircle, 6);
    Function_Add("collision_circle_list", F_CollisionCircleList, 8);
    Function_Add("collision_ellipse", F_CollisionEllipse, 7);
    Function_Add("collision_ellipse_list", F_CollisionEllipseList, 9);
    Function_Add("collision_line", F_CollisionLine, 7);
    Function_Add("collision_line_list", F_CollisionLineList, 9);
    Function_Add("instance_find", F_InstanceFind, 2);
    Function_Add("instance_exists", F_InstanceExists, 1);
    Function_Add("instance_number", F_InstanceNumber, 1);
    Function_Add("instance_position", F_InstancePosition, 3);
    Function_Add("instance_position_list", F_InstancePositionList, 4);
    Function_Add("instance_nearest", F_InstanceNearest, 3);
    Function_Add("instance_furthest", F_InstanceFurthest, 3);
    Function_Add("instance_place", F_InstancePlace, 3);
    Function_Add("instance_place_list", F_InstancePlaceList, 5);
    Function_Add("instance_create_depth", F_InstanceCreateDepth, 4);
    Function_Add("instance_create_layer", F_InstanceCreateLayer, 4);
    Function_Add("instance_copy", F_InstanceCopy, 1);
    Function_Add("instance_change", F_InstanceChange, 2);
    Function_Add("instance_destroy", F_InstanceDestroy, -1);
    Function_Add("position_empty", F_PositionEmpty, 2);
    Function_Add("position_meeting", F_PositionMeeting, 3);
    Function_Add("position_destroy", F_PositionDestroy, 2);
    Function_Add("position_change", F_PositionChange, 4);
    Function_Add("instance_id_get", F_InstanceIdGet, 1);
    Function_Add("instance_deactivate_all", F_InstanceDeactivateAll, 1);
    Function_Add("instance_deactivate_object", F_InstanceDeactivateObject, 1);
    Function_Add("instance_deactivate_region", F_InstanceDeactivateRegion, 6);
    Function_Add("instance_activate_all", F_InstanceActivateAll, 0);
    Function_Add("instance_activate_object", F_InstanceActivateObject, 1);
    Function_Add("instance_activate_region", F_InstanceActivateRegion, 5);
    Function_Add("room_goto", F_RoomGoto, 1);
    Function_Add("room_goto_previous", F_RoomGotoPrevious, 0);
    Function_Add("room_goto_next", F_RoomGotoNext, 0);
    Function_Add("room_previous", F_RoomPrevious, 1);
    Function_Add("room_next", F_RoomNext, 1);
    Function_Add("room_restart", F_RoomRestart, 0);
    // The count is open because the exit code is optional; F_GameEnd tests argc before it reads
    // one.
    Function_Add("game_end", F_GameEnd, -1);
    Function_Add("game_restart", F_GameRestart, 0);
    Function_Add("game_load", F_GameLoad, 1);
    Function_Add("game_save", F_GameSave, 1);
    Function_Add("game_save_buffer", F_GameSaveBuffer, 1);
    Function_Add("game_load_buffer", F_GameLoadBuffer, 1);
    Function_Add("game_change", F_GameChange, 2);
    Function_Add("sleep", F_Sleep, 1);
    Function_Add("scheduler_resolution_set", F_SchedulerResolutionSet, 1);
    Function_Add("scheduler_resolution_get", F_SchedulerResolutionGet, 0);
    // The counts are sums of the shapes' numbers: a point has 2, a rectangle 4, a triangle 6 and a
    // circle 3, so rectangle_in_triangle takes 4 + 6 = 10.
    Function_Add("point_in_rectangle", F_PointInRectangle, 6);
    Function_Add("point_in_triangle", F_PointInTriangle, 8);
    Function_Add("point_in_circle", F_PointInCircle, 5);
    Function_Add("rectangle_in_rectangle", F_RectangleInRectangle, 8);
    Function_Add("rectangle_in_triangle", F_RectangleInTriangle, 10);
    Function_Add("rectangle_in_circle", F_RectangleInCircle, 7);
}
