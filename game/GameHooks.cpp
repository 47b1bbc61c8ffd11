/*
 * Connects the lower layers to the game by storing function pointers in global hook records such
 * as g_ScriptHost, g_InstanceHooks and g_RoomHooks. GameHooks_Install does the storing; the small
 * functions before it adapt engine state to the signatures the hooks need. Control later runs the
 * other way: a lower layer calls through its record and lands in one of these adapters or directly
 * in an engine function. The adapters keep no state of their own and read globals such as
 * g_CommandLine, g_DrawState and g_Window at the time of the call. The records therefore have to
 * be filled before a layer calls through them.
 */
#include "game/GameHooks.h"

#include "skeleton/SkeletonHooks.h"
#include "skeleton/SkeletonSprite.h"

#include "core/GameClock.h"
#include "game/Async.h"

#include "builtins/Asset.h"
#include "datafile/GEN8.h"
#include "ds/DSMap.h"
#include "debug/DebuggerRestart.h"
#include "game/ActiveLists.h"
#include "game/CommandLine.h"
#include "game/ErrorDialog.h"
#include "game/Frame.h"
#include "game/ProgramEntry.h"
#include "game/Window.h"
#include "instances/CInstance.h"
#include "builtins/TilesetFunctions.h"
#include "game/EventPass.h"
#include "instances/CEvent.h"
#include "instances/Event.h"
#include "instances/Instance.h"
#include "physics/InstanceGeometry.h"
#include "instances/CollisionHooks.h"
#include "instances/InstanceHooks.h"
#include "instances/InstanceIterator.h"
#include "input/IO.h"
#include "input/VirtualKeys.h"
#include "instances/Object.h"
#include "physics/CPath.h"
#include "physics/Collision.h"
#include "physics/InstancePhysics.h"
#include "os/user32/User32.h"
#include "platform/Extension.h"
#include "graphics/GR_Draw.h"
#include "platform/ExtensionInterface.h"
#include "platform/PlatformHooks.h"
#include "rooms/RoomDraw.h"
#include "rooms/RoomHooks.h"
#include "rooms/RoomInstances.h"
#include "rooms/RoomSequenceHooks.h"
#include "rooms/builtins/LayerBuiltins.h"
#include "sprites/CFont.h"
#include "ui/UILayer.h"
#include "script/ScriptHost.h"
#include "script/ScriptObject.h"
#include "game/InputEvents.h"
#include "multiplayer/RollbackFrame.h"
#include "game/RoomFlow.h"
#include "game/Step.h"
#include "sequences/SpriteSequence.h"
#include "sequences/Sequence.h"
#include "sequences/SequenceStep.h"
#include "sprites/CSprite.h"
#include "sprites/DrawFunctions.h"
#include "sprites/SpriteTable.h"
#include "sprites/TextureBuiltins.h"

namespace {

int32_t FontCount() { return int32_t(g_FontTable.fonts.size()); }
float CurrentDrawDepth() { return g_DrawState.depth; }

// Created and active: the instances a with statement runs for.
bool RunsInWith(ScriptObject* o) {
    // The kind test has to come first: only an object of instance kind may be read as a CInstance
    // on the next line.
    if (!o || o->objectKind != kObjectKind_Instance) return false;
    uint32_t f = reinterpret_cast<CInstance*>(o)->instanceFlags;
    return (f & kInstanceFlag_Created) && !(f & kInstanceFlags_Inactive);
}

// Appends to out without clearing it, so entries the caller left there also count as seen in the
// duplicate check. The order is the iterator's.
void CollectWithTargets(int32_t target, ScriptObject* self, ScriptObject* other, std::vector<ScriptObject*>* out) {
    InstanceIterator it;
    InstanceIterator_Init(&it, target, self, other, false);
    for (ScriptObject* c; (c = InstanceIterator_Current(&it)) != nullptr; InstanceIterator_Advance(&it)) {
        if (!RunsInWith(c)) continue;
        // The room list and the family lists hold an instance once, and the walk yields the pending ones it
        // has not yielded from them; the few pending ones are checked all the same, so that none runs twice.
        bool seen = false;
        // The scan of the collected list is limited to the late phases to keep the cost down. With
        // 1000 instances collected and 3 pending ones, it makes about 3000 comparisons; scanning
        // for each instance would make about 500000 more.
        if (it.phase >= kIteratorPhase_ObjectChanges)
            for (ScriptObject* o : *out) seen = seen || o == c;
        if (!seen) out->push_back(c);
    }
}

// Shortcut for a target that names one instance. Null does not mean that there are no targets: it
// is also the answer for a negative target and for one the iterator does not treat as single,
// which CollectWithTargets can still resolve.
ScriptObject* WithInstance(int32_t target) {
    // The iterator below gets null for self and other, so negative targets are turned away before
    // it is set up.
    if (target < 0) return nullptr;
    InstanceIterator it;
    InstanceIterator_Init(&it, target, nullptr, nullptr, false);
    if (it.phase != kIteratorPhase_Single) return nullptr;
    ScriptObject* c = InstanceIterator_Current(&it);
    return RunsInWith(c) ? c : nullptr;
}

// Takes the iterator's first result as it is, without the RunsInWith test that the two functions
// above apply. Null when the iterator yields nothing.
ScriptObject* FirstOfTarget(int32_t target, ScriptObject* self, ScriptObject* other) {
    InstanceIterator it;
    InstanceIterator_Init(&it, target, self, other, false);
    return InstanceIterator_Current(&it);
}

// The cast does not adjust the address, so here and in InstanceId a CInstance must begin with its
// ScriptObject part.
ScriptObject* InstanceById(int32_t id) { return reinterpret_cast<ScriptObject*>(Instance_FindById(id)); }

int32_t InstanceId(const ScriptObject* instance) {
    return CInstance_GetId(reinterpret_cast<const CInstance*>(instance));
}

void CurrentEvent(int32_t* type, int32_t* number, int32_t* object) {
    *type = g_EventType;
    *number = g_EventNumber;
    *object = g_EventObject;
}

// Extensions are searched in index order, so the first one that has the name wins. On false, id is
// left unwritten.
bool ExtensionFind(const char* name, int32_t* id) {
    for (int32_t e = 0; e < Extension_Count(); ++e) {
        if (ExtensionFunction* f = Extension_FindFunction(e, name)) {
            *id = f->id;
            return true;
        }
    }
    return false;
}

// Read on each call rather than copied at installation, so a command line parsed after the hooks
// are filled still counts.
bool OldExec() { return g_CommandLine.oldExec; }

bool ExtensionsInLiveWallpaper() { return g_CommandLine.wallpaper; }

bool GameFlag16() { return (g_GeneralInfo.windowFlags & 0x10000u) != 0; }

// The flag is cleared first, so the rebuild already runs with trackAll off.
void CollisionsCleared() {
    g_CollisionLists.trackAll = false;
    Collision_RebuildTrees(true);
}

// The frames a skeleton sprite's first animation lasts at the sprite's playback rate (per second, or per game frame
// at the game speed); 0 without an animation, 1 without skeleton data.
int32_t SkeletonFrameCount(const CSprite* s) {
    if (!s->skeleton) return 1;
    const double rate = s->speedType == 1 ? GameSpeed_Get() : double(s->speed);
    // A duration of 2.5 at a rate of 30 gives 75 frames. The cast below drops fractions, so 0.9 of
    // a frame becomes 0.
    const double frames = double(SkeletonSprite_FirstAnimationDuration(s->skeleton)) * rate;
    // Converting a double outside the int32_t range is undefined behaviour, so the range is tested
    // before the cast. A NaN fails the comparisons and also ends as 0.
    return rate > 0 && frames >= 0 && frames < 2147483647.0 ? static_cast<int32_t>(frames) : 0;
}

// On false, for an index without a sprite, out is not touched.
bool SpriteAnimationOf(int32_t spriteIndex, SpriteAnimation* out) {
    const CSprite* s = Sprite_Data(spriteIndex);
    if (!s) return false;
    out->frameCount = s->kind == kSpriteKind_Skeleton ? SkeletonFrameCount(s) : s->frameCount;
    out->speed = s->speed;
    out->speedPerFrame = s->speedType != 0;
    return true;
}

// Gives the stored count for skeleton sprites too, unlike SpriteAnimationOf, which derives theirs
// from the animation's duration.
int32_t SpriteFrameCount(int32_t spriteIndex) {
    const CSprite* s = Sprite_Data(spriteIndex);
    return s ? s->frameCount : 0;
}

bool DrawPath(int32_t index, float x, float y, bool absolute) {
    const CPath* path = Path_Data(index);
    if (!path) return false;
    path->Draw(x, y, absolute);
    return true;
}

}  // namespace

void GameHooks_Install() {
    ScriptHost& h = g_ScriptHost;
    h.collectWithTargets = CollectWithTargets;
    h.withInstance = WithInstance;
    h.firstOfTarget = FirstOfTarget;
    h.instanceById = InstanceById;
    h.instanceId = InstanceId;
    h.currentEvent = CurrentEvent;
    h.eventName = Event_GetName;
    h.objectName = Object_GetName;
    h.assetName = Asset_GetName;
    h.assetFind = Asset_FindByName;
    h.extensionFind = ExtensionFind;
    h.extensionCall = Extension_CallFunction;
    ExtensionHooks& x = g_ExtensionHooks;
    x.liveWallpaper = ExtensionsInLiveWallpaper;
    x.noNativeCalls = [] { return g_CommandLine.noExtensions; };
    x.gameFlag16 = GameFlag16;
    // The entries are untyped and told apart only by position. The compiler cannot notice a
    // changed order or signature here, so both must stay in step with the code that casts them
    // back.
    x.registerCallbacks[0] = reinterpret_cast<const void*>(&Async_PostEventMap);
    x.registerCallbacks[1] = reinterpret_cast<const void*>(&DSMap_CreateFromValues);
    x.registerCallbacks[2] = reinterpret_cast<const void*>(&DSMap_AddReal);
    x.registerCallbacks[3] = reinterpret_cast<const void*>(&DSMap_AddString);
    x.postEventMapBuffer = Async_PostEventMapBuffer;
    x.savePrefix = [] { return GetSavePrefix().c_str(); };
    // The counter is a 32-bit atomic, which has the layout of the plain integer extensions expect.
    static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t));
    // This points at the live counter, not a copy, so a change made through it is seen by the
    // Async side as well.
    g_ExtensionAsyncIdCounter = reinterpret_cast<int32_t*>(Async_RequestIdCounter());
    h.oldExec = OldExec;
    ErrorDialog_Install();

    InstanceHooks& i = g_InstanceHooks;
    i.spriteExists = Sprite_Exists;
    i.debuggerRestartPending = Debug_RestartPending;
    i.spriteFrameCount = SpriteFrameCount;
    // This call and the next receive the same record and add to it; if an entry is set twice, the
    // later assignment stands.
    SkeletonHooks_Fill(&i);
    Room_FillInstanceHooks(&i);

    CollisionTreeHooks& c = g_CollisionTreeHooks;
    c.removeInstance = Collision_RemoveInstance;
    c.resetTrees = Collision_ResetTrees;
    c.dropTrees = Collision_DropTrees;
    c.rebuildTrees = Collision_RebuildTrees;
    WorldPhysicsHooks_Install();

    RollbackFrameHooks& rb = g_RollbackFrameHooks;
    rb.frameBegin = Frame_Begin;
    rb.inputPhase = Frame_IO;
    rb.gameStep = Frame_Update;
    rb.drawPhase = Frame_Draw;
    rb.collectorPass = Frame_GCCollect;
    rb.processPendingRoom = Frame_ProcessPendingRoom;
    rb.mouseState = Instance_GetMouseState;
    rb.setMouseState = Instance_SetMouseState;
    // Switching off stores null instead of an empty function, so g_FrameHook itself tells whether
    // rollback drives the frame.
    rb.setFrameHook = [](bool on) {
        g_FrameHook = on ? static_cast<void (*)(void*)>([](void*) { Rollback_Frame(); }) : nullptr;
    };

    RoomHooks& r = g_RoomHooks;
    r.updateActiveLists = UpdateActiveLists;
    r.clearInput = IO_Clear;
    r.clearVirtualKeys = VirtualKeys_Clear;
    r.collisionsCleared = CollisionsCleared;
    r.spriteAnimation = SpriteAnimationOf;
    r.advanceSpriteSequence = SpriteElement_AdvanceSequence;
    // Filled by position: the four functions must follow the order in which the record declares
    // its members.
    g_SpriteSequenceHooks = {SpriteSequence_Load, SpriteSequence_Release, SpriteSequence_Playback,
                             SpriteSequence_AddInfo};
    r.computeBoundingBox = [](CInstance* instance) { Compute_BoundingBox(instance, true); };
    g_RoomSequenceHooks.exists = Sequence_Exists;
    g_RoomSequenceHooks.createInstance = SequenceInstance_Create;
    g_RoomSequenceHooks.releaseInstance = SequenceInstance_Release;
    g_RoomSequenceHooks.runEvent = SequenceInstance_RunEvent;
    // The map is published in g_AsyncLoad before the events run, so that their code can read it.
    // Sequence instances get the event first, then the general event pass. With map 5, both see 5,
    // and afterwards the variable holds -1, so later code does not find a stale map.
    g_SequenceHooks.deliverBroadcast = [](int32_t map) {
        g_AsyncLoad = map;
        SequenceInstance_RunSubEvent(EVENT_OTHER, 76);
        EventPass_Perform(EVENT_OTHER, 76);
        g_AsyncLoad = -1;
    };
    // Addresses are handed over, so the sequence layer works on the same variables that the
    // broadcast above sets.
    g_SequenceHooks.asyncLoad = &g_AsyncLoad;
    g_SequenceHooks.eventData = &g_EventDataMap;

    LayerBuiltinHooks& l = g_LayerBuiltinHooks;
    l.fontCount = FontCount;
    l.sequenceInstance = SequenceInstance_GetState;
    l.sequenceLength = Sequence_GetLength;
    l.sequenceFromArg = Sequence_FromArg;
    l.sequenceRunEvent = SequenceInstance_RunEvent;
    l.sequencePauseAudio = SequenceInstance_PauseAudio;
    l.sequenceResumeAudio = SequenceInstance_ResumeAudio;
    l.sequenceInstanceValue = SequenceInstance_GetValue;
    l.sequenceValue = Sequence_GetValue;
    l.uiLayerOffset = UILayer_Offsets;
    l.uiLayerRootNode = UILayer_RootNode;
    l.uiLayerLayout = UILayer_LayoutByName;
    g_RoomHooks.uiRoomStart = UILayer_FirstRoomStart;
    g_RoomDrawHooks.layoutUILayers = UILayer_LayoutAll;
    l.uiTextEntryField = UITextEntry_Field;
    l.currentDrawDepth = CurrentDrawDepth;
    l.spriteFrameSequence = Sprite_GetFrameSequence;
    l.spriteFrameKey = Sprite_GetFrameKey;
    // Nothing is registered during installation; both functions run when the hook is called.
    l.registerTilesetBuiltins = [] {
        InitTilesetTextureFunctions();
        InitTilesetFunctions();
    };

    g_DrawPathHook = DrawPath;
    g_PlatformHooks.nextRequestId = Async_NextRequestId;
    g_PlatformHooks.postEventMap = Async_PostEventMap;
    g_PlatformHooks.inputPaused = [] { return g_Paused; };
    // GetForegroundWindow can return null. Without the handle test, a game that has no window yet
    // would compare null with null and report focus.
    g_PlatformHooks.windowHasFocus = [] { return g_Window.handle && GetForegroundWindow() == g_Window.handle; };
    // The handle is looked up on each call, so a window created after installation is found.
    g_PlatformHooks.gameWindow = [] { return g_Window.handle; };
}
