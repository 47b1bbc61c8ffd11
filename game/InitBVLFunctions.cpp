/*
 * Brings up the script built-ins at start-up and joins lower libraries to the subsystems they
 * need. InitBVLFunctions first fills the hook records, then walks the group table, logging a
 * group's name and running its registrars, and last adds two wallpaper functions. The rest serves
 * the hooks: an existence check for data structures, timing values for particles, and the resource
 * figures and instance listing for debug events. These run later, when the libraries call back,
 * and read the live tables at that moment.
 */
#include "game/InitBVLFunctions.h"

#include "audio/Audio.h"
#include "physics/MPGrid.h"
#include "builtins/HandleParse.h"
#include "builtins/JSONFunctions.h"
#include "builtins/MapSecureSave.h"
#include "builtins/MathFunctions.h"
#include "builtins/RandomFunctions.h"
#include "builtins/ResourceFunctions.h"
#include "core/ConsoleOutput.h"
#include "debug/DebugFunctions.h"
#include "game/DebugOverlayHooks.h"
#include "debug/DebugOverlay.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "rooms/CRoom.h"
#include "script/ScriptObject.h"
#include <string>
#include "ds/DS.h"
#include "ds/DSFunctions.h"
#include "ds/DSGrid.h"
#include "ds/DSList.h"
#include "ds/DSMap.h"
#include "ds/DSPriority.h"
#include "ds/DSQueue.h"
#include "ds/DSStack.h"
#include "game/Async.h"
#include "core/Timing.h"
#include "graphics/GraphicsFunctions.h"
#include "input/Gamepad.h"
#include "input/InteractionFunctions.h"
#include "game/DisplayWindowFunctions.h"
#include "game/GameBuiltins.h"
#include "game/DialogFunctions.h"
#include "game/HighscoreFunctions.h"
#include "game/MiscBuiltins.h"
#include "instances/TimeSource.h"
#include "io/BufferFunctions.h"
#include "io/CSV.h"
#include "io/FileFunctions.h"
#include "multiplayer/MultiplayerFunctions.h"
#include "net/HttpFunctions.h"
#include "net/NetworkingFunctions.h"
#include "net/Wallpaper.h"
#include "game/Frame.h"
#include "core/GameClock.h"
#include "game/GlobalVariables.h"
#include "particles/CParticleSystem.h"
#include "particles/CParticleType.h"
#include "graphics/Surface.h"
#include "graphics/VertexBuffer.h"
#include "io/BufferTable.h"
#include "instances/CTimeLine.h"
#include "physics/CPath.h"
#include "sprites/CFont.h"
#include "sprites/CSprite.h"
#include <vector>
#include "particles/ParticleFunctions.h"
#include "physics/PhysicsFunctions.h"
#include "platform/Machine.h"
#include "platform/NuboFunctions.h"
#include "rooms/CameraFunctions.h"
#include "script/Function.h"
#include "script/InternalBuiltins.h"
#include "sprites/GraphicFunctions.h"

namespace {

struct Group {
    const char* name;
    // Entries a group does not fill are null and are skipped by the registration loop. A group
    // with more than five registrars needs a larger array here.
    void (*registrars[5])();
};

// The order here is the order of registration and of the names in the start-up log. The group
// count comes from the array's size, so a new group needs no count changed.
const Group kGroups[] = {
    {"Game..", {InitGameFunctions}},
    {"Math..", {InitMathFunctions}},
    {"Graphic..", {InitDisplayWindowFunctions, InitGraphicFunctions, DebugOverlay_RegisterBuiltins}},
    {"File..", {InitFileFunctions, InitHttpFunctions, InitJSONFunctions, InitZipFunctions}},
    {"Resource..", {InitResourceFunctions}},
    {"Interaction..", {InitDialogFunctions, InitInteractionFunctions, InitHighscoreFunctions}},
    {"3D..", {Init3DFunctions}},
    {"Particle..", {InitParticleFunctions}},
    {"Misc..", {InitMiscFunctions}},
    {"Time..", {InitTimeFunctions}},
    {"DS..", {InitDSFunctions, MapSecureSave_Register}},
    {"Sound..", {Audio_RegisterBuiltins}},
    {"Physics..", {InitPhysicsFunctions}},
    {"Gamepad..", {InitGamepadFunctions}},
    {"Buffers..", {InitBuffersFunctions, InitVertexFunctions}},
    {"Networking..", {InitNetworkingFunctions}},
    {"Shaders..", {InitShaderFunctions, InitVertexFormatFunctions}},
    {"Nubo..",
     {InitNuboFunctions, InitWin8Functions, InitLayerFunctions}},
    {"Multiplayer..", {InitMultiplayerFunctions}},
};

// What the core library reads of the subsystems above it.
template <typename T> bool Live(const DSPool<T>& pool, int32_t id) { return pool.Get(id) != nullptr; }

// Each kind has its own pool, so the same index can be live as a list and free as a map; the
// answer holds for the given kind only. An unknown kind counts as not existing. The lock is held
// until the lookup is done.
bool DataStructureExists(int32_t index, int32_t kind) {
    DSLockGuard lock(DS_Lock());
    switch (kind) {
        case DSKind_Map: return Live(g_DSMapPool, index);
        case DSKind_List: return Live(g_DSListPool, index);
        case DSKind_Stack: return Live(g_DSStackPool, index);
        case DSKind_Queue: return Live(g_DSQueuePool, index);
        case DSKind_Grid: return Live(g_DSGridPool, index);
        case DSKind_Priority: return Live(g_DSPriorityPool, index);
        default: return false;
    }
}

// The hook takes a function, so the global is read at each call instead of being fixed when the
// hooks are installed.
int64_t ParticleDeltaTime() { return g_DeltaTime; }
double ParticleMeasuredFps() { return double(g_FramesPerSecond); }


// What debug_event reports of the resource tables and the room.
// A table of slots of which used(i) tells the taken ones: its count, highest taken slot and slot count become
// members named by the prefix, and one log line unless quiet.
template <typename Used> void SlotFigures(int32_t slots, Used used, ScriptObject* out, const char* prefix,
                                          const char* line, bool quiet) {
    // The highest index stays -1 when no slot is taken. With five slots of which 0 and 3 are
    // taken, the figures are count 2, highest index 3 and size 5.
    int32_t count = 0, maxIndex = -1;
    for (int32_t i = 0; i < slots; ++i)
        if (used(i)) ++count, maxIndex = i;
    // The prefix "list" gives the members listCount, listMaxIndex and listArrayAllocatedSize.
    const std::string p = prefix;
    const RValue c = RValue_Real(count), m = RValue_Real(maxIndex), a = RValue_Real(slots);
    out->SetValue((p + "Count").c_str(), &c, kRValueFlagsDefault);
    out->SetValue((p + "MaxIndex").c_str(), &m, kRValueFlagsDefault);
    out->SetValue((p + "ArrayAllocatedSize").c_str(), &a, kRValueFlagsDefault);
    // The format in line must take three integers in this order: count, highest index, slot count.
    if (!quiet) g_DebugConsole.Output(line, count, maxIndex, slots);
}

template <typename T> void PoolFigures(const DSPool<T>& pool, ScriptObject* out, const char* prefix, const char* line,
                                       bool quiet) {
    // Slots from pool.count up to the capacity are treated as free without being read, yet they
    // still count towards the allocated size.
    SlotFigures(pool.capacity, [&](int32_t i) { return i < pool.count && pool.slots[i]; }, out, prefix, line, quiet);
}

// One count as a member and, unless quiet, a log line.
void CountFigure(ScriptObject* out, const char* name, const char* line, int32_t count, bool quiet) {
    const RValue v = RValue_Real(count);
    out->SetValue(name, &v, kRValueFlagsDefault);
    if (!quiet) g_DebugConsole.Output(line, count);
}

// Counts the entries that are not null, since a table can keep empty places. Its size alone would
// report those too.
template <typename V> int32_t UsedEntries(const V& items) {
    int32_t n = 0;
    for (const auto* item : items) n += item != nullptr;
    return n;
}

// Counts the descendants at all depths but not the node itself, so the roots are left out of the
// figure. A root with two children, one of which has a child of its own, gives 3. A null root
// gives 0.
int32_t TimeSourcesBelow(const TimeSourceBase* node) {
    int32_t n = 0;
    // The empty vector stands in for the children of a null node, so the loop needs no separate
    // check. The conditional yields a copy, so the loop walks a copy of the child list.
    for (const TimeSourceBase* child : node ? node->children : std::vector<TimeSourceBase*>{})
        n += 1 + TimeSourcesBelow(child);
    return n;
}

// Writes the figures as members of out in any case; quiet holds back only the console lines. The
// caller must pass a valid object, as out is used without a check.
void ResourceCounts(ScriptObject* out, bool quiet) {
    {
        // One lock covers all six pools, so their figures belong to the same moment. The block
        // ends it before the other tables are counted.
        DSLockGuard lock(DS_Lock());
        PoolFigures(g_DSListPool, out, "list", "DS Lists: %d (Max Index %d Allocated Size %d)\n", quiet);
        PoolFigures(g_DSMapPool, out, "map", "DS Maps: %d (Max Index %d Allocated Size %d)\n", quiet);
        PoolFigures(g_DSQueuePool, out, "queue", "DS Queues: %d (Max Index %d Allocated Size %d)\n", quiet);
        PoolFigures(g_DSGridPool, out, "grid", "DS Grids: %d (Max Index %d Allocated Size %d)\n", quiet);
        PoolFigures(g_DSPriorityPool, out, "priority", "DS Priority: %d (Max Index %d Allocated Size %d)\n", quiet);
        PoolFigures(g_DSStackPool, out, "stack", "DS Stacks: %d (Max Index %d Allocated Size %d)\n", quiet);
    }
    SlotFigures(MPGrid_SlotCount(), [](int32_t i) { return MPGrid_Get(i) != nullptr; }, out, "mpGrid",
                "MPGrids : %d (Max Index %d Allocated Size %d)\n", quiet);
    // Without a buffer table the slot count is 0, so the lookup is never called and the figures
    // are 0, -1 and 0.
    SlotFigures(g_BufferTable ? g_BufferTableCapacity : 0, [](int32_t i) { return Buffer_Get(i) != nullptr; }, out,
                "buffer", "Buffers : %d (Max Index %d Allocated Size %d)\n", quiet);
    SlotFigures(VertexBuffer_Count(), [](int32_t i) { return VertexBuffer_Get(i) != nullptr; }, out, "vertexBuffer",
                "VertexBuffers : %d (Max Index %d Allocated Size %d)\n", quiet);
    {
        // The audio library's own figures; nothing while audio is off or the library is down.
        int32_t highest = -1;
        uint32_t slots = 0, active = 0;
        // The guard comes first, so the library is not asked when the guard refuses. On a refusal
        // or a failed result the three figures are set to those of an empty table, and the members
        // are still written.
        if (!Audio_Guard("Audio_GetEmitterDebugInfo") ||
            Audio_CheckResult(ZQAL_DebugGetEmitterInfo(&highest, &slots, &active)) != ZQAL_OK)
            highest = -1, slots = 0, active = 0;
        const RValue c = RValue_Real(active), m = RValue_Real(highest), a = RValue_Real(slots);
        out->SetValue("audioEmitterCount", &c, kRValueFlagsDefault);
        out->SetValue("audioEmitterMaxIndex", &m, kRValueFlagsDefault);
        out->SetValue("audioEmitterArrayAllocatedSize", &a, kRValueFlagsDefault);
        if (!quiet)
            g_DebugConsole.Output("Audio Emitters : %d (Max Index %d Allocated Size %d)\n", int(active), int(highest),
                                  int(slots));
    }
    SlotFigures(g_ParticleSystems.count, [](int32_t i) { return g_ParticleSystems.items[i] != nullptr; }, out,
                "partSystem", "Particle Systems : %d (Max Index %d Allocated Size %d)\n", quiet);
    SlotFigures(g_ParticleTypes.count, [](int32_t i) { return g_ParticleTypes.items[i] != nullptr; }, out, "partType",
                "Particle Types : %d (Max Index %d Allocated Size %d)\n", quiet);
    CountFigure(out, "surfaceCount", "Surfaces: %d\n", g_Surfaces.count, quiet);
    CountFigure(out, "partEmitterCount", "Particle Emitters: %d\n", g_ParticleEmittersInUse, quiet);
    // Time sources hang in three separate trees, so the figure is the sum over their roots.
    CountFigure(out, "timeSourceCount", "Time Sources: %d\n",
                TimeSourcesBelow(g_TimeSourceGlobalRoot) + TimeSourcesBelow(g_TimeSourceGameRoot) +
                    TimeSourcesBelow(g_TimeSourceCallLaterRoot),
                quiet);
    CountFigure(out, "spriteCount", "Sprites: %d\n", UsedEntries(g_SpriteTable.items), quiet);
    CountFigure(out, "pathCount", "Paths: %d\n", UsedEntries(g_PathTable.items), quiet);
    CountFigure(out, "fontCount", "Fonts: %d\n", UsedEntries(g_FontTable.fonts), quiet);
    // These two lists are read through At, so they are counted here by index rather than with
    // UsedEntries.
    int32_t rooms = 0, timelines = 0;
    for (uint64_t i = 0; i < RoomList.count; ++i) rooms += RoomList.At(int64_t(i)) != nullptr;
    for (uint64_t i = 0; i < g_TimeLines.count; ++i) timelines += g_TimeLines.At(i) != nullptr;
    CountFigure(out, "roomCount", "Rooms: %d\n", rooms, quiet);
    CountFigure(out, "timelineCount", "Timelines: %d\n", timelines, quiet);
    // Without a current room the instanceCount member is not written at all, so a reader must not
    // expect it.
    if (CRoom* room = Room_Current()) CountFigure(out, "instanceCount", "Instances: %d\n", room->activeInstances.count, quiet);
}

// Lists the current room's active instances in list order and prints nothing when there is no
// room.
void DumpInstances() {
    CRoom* room = Room_Current();
    if (!room) return;
    // The number printed is the place in the list, counted from 0, not an instance id. It advances
    // for instances of unknown type too.
    int32_t position = 0;
    for (CInstance* i = room->activeInstances.head; i; i = i->roomNext, ++position) {
        if (i->object && i->object->name) g_DebugConsole.Output("Instance %d of type %s\n", position, i->object->name);
        else g_DebugConsole.Output("Instance %d of unknown type \n", position);
    }
}

// Runs before the registrars, so the hooks are in place by the time a built-in can be called.
void InstallCoreLibraryHooks() {
    g_ParticleHooks.gameSpeed = GameSpeed_Get;
    g_ParticleHooks.deltaTime = ParticleDeltaTime;
    g_ParticleHooks.measuredFps = ParticleMeasuredFps;
    g_RandomHooks.microseconds = Timing_Microseconds;
    g_RandomHooks.startCount = Timing_StartCount;
    g_HandleHooks.dsExists = DataStructureExists;
    g_MapSaveHooks.machineId = Machine_GetId;
    g_DebugEventHooks.resourceCounts = ResourceCounts;
    g_DebugEventHooks.dumpInstances = DumpInstances;
    DebugOverlay_InstallHooks();
}

}  // namespace

int InitBVLFunctions_GroupCount() { return static_cast<int>(sizeof kGroups / sizeof kGroups[0]); }

const char* InitBVLFunctions_GroupName(int i) {
    return i >= 0 && i < InitBVLFunctions_GroupCount() ? kGroups[i].name : nullptr;
}

// Hooks first, then the groups, then the functions that belong to no group.
void InitBVLFunctions() {
    // Destroy-all of the data structures ends the async_load map id the game reports.
    g_DSHooks.clearAsyncLoad = [] { g_AsyncLoad = -1; };
    g_DSHooks.gridToMPGrid = ds_grid_to_mp_grid;
    // The CSV reader fills its grids through the data structures' grid services.
    g_CSVGridHooks = {DSGrid_CreateId, DSGrid_Size, DSGrid_SetCellString, DSGrid_DestroyId};
    InstallCoreLibraryHooks();
    for (const Group& g : kGroups) {
        // The name is logged before its registrars run, so if start-up stops inside a group, that
        // group's name is the last one sent to the log. Passing it through "%s" keeps it from
        // being read as a format.
        g_StartupLog->Output("%s", g.name);
        for (auto* r : g.registrars)
            if (r) r();
    }
    // Registered outside the table, so these two have no group name in the log and do not add to
    // the group count.
    Function_Add("wallpaper_set_config", F_WallpaperSetConfig, 1);
    Function_Add("wallpaper_set_subscriptions", F_WallpaperSetSubscriptions, 1);
    g_StartupLog->Output("Fini\n");
}
