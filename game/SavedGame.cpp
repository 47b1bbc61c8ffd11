/*
 * Writes a running game into a buffer and restores it from one. A save is five sections back to
 * back, the game state, global variables, cameras, rooms and virtual keys, with no markers between
 * them, so the loader must read them in the order and with the types they were written. A load is
 * queued as a buffer id and carried out later by Game_ProcessPendingSaveLoad. A buffer made from a
 * file belongs to this code and is deleted after the load; a buffer queued by its id is left
 * alone.
 */
#include "game/SavedGame.h"

#include <string>

#include "graphics/backend/FramePacing.h"
#include "core/ByteStream.h"
#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "core/PropertyMap.h"
#include "datafile/GEN8.h"
#include "debug/DebugMessages.h"
#include "game/Frame.h"
#include "game/GlobalVariables.h"
#include "game/RValueBuffer.h"
#include "game/RoomSave.h"
#include "game/SaveStream.h"
#include "game/Startup.h"
#include "input/VirtualKeys.h"
#include "rooms/RoomGoto.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "rooms/CRoom.h"
#include "instances/PendingRoom.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/Variable.h"

namespace {

// Stored first in a save and compared for equality on load. A change to the layout of a section
// needs a new number here, or older saves would be read into the wrong fields.
constexpr int32_t kSaveVersion = 854;
// Global slot i has the id 100000 + i, so the third slot is 100002.
constexpr int32_t kGlobalIdBase = 100000;

int32_t s_QueuedLoad = -1;     // the buffer a load waits for, -1 none
int32_t s_TemporaryLoad = -1;  // the buffer game_load read the file into, deleted after its load

bool DebuggerAllowed() { return g_GeneralInfo.debugByte == 0; }

// A caption held by the game status, replaced by an owned copy of the text.
void HoldCaption(ScriptString** held, const std::string& text) {
    ScriptString_Release(*held);
    *held = ScriptString_Create(text.c_str(), static_cast<uint32_t>(text.size()));
}

// ---- section 1: the game state ----

void WriteGameState(SaveWriter& w) {
    const GameStatus& s = g_GameStatus;
    w.S32(kSaveVersion);
    w.S32(static_cast<int32_t>(g_GeneralInfo.gameId));
    w.S32(g_CurrentRoomIndex);
    w.S32(g_PendingRoom);
    w.S32(g_TransitionKind);
    w.S32(s.score);
    w.Bool(s.showScore);
    w.Bool(s.scoreShown);
    w.Str(ScriptString_Text(s.captionScore));
    w.S32(s.lives);
    w.Bool(s.showLives);
    w.Str(ScriptString_Text(s.captionLives));
    w.F64(s.health);
    w.Bool(s.showHealth);
    w.Str(ScriptString_Text(s.captionHealth));
    w.S32(s.cursorSprite);
    w.S32(g_DrawnFrames);
    w.Bool(g_DisplayTiming.drawEventsEnabled);
}

// Reads the record into locals and changes the game only after the check of r.ok below, so a
// record cut short leaves the state as it was. Declarations with several reads run from left to
// right, which keeps the order of WriteGameState.
bool ReadGameState(SaveReader& r, int32_t* currentRoom) {
    if (r.S32() != kSaveVersion || !r.ok) return false;
    const int32_t gameId = r.S32(), room = r.S32(), pending = r.S32(), transition = r.S32(), score = r.S32();
    const bool showScore = r.Bool(), scoreShown = r.Bool();
    const std::string captionScore = r.Str();
    const int32_t lives = r.S32();
    const bool showLives = r.Bool();
    const std::string captionLives = r.Str();
    const double health = r.F64();
    const bool showHealth = r.Bool();
    const std::string captionHealth = r.Str();
    const int32_t cursor = r.S32(), drawn = r.S32();
    const bool drawEvents = r.Bool();
    if (!r.ok || room < 0) return false;
    GameStatus& s = g_GameStatus;
    g_GeneralInfo.gameId = static_cast<uint32_t>(gameId);
    *currentRoom = room;
    // A pending room is a room of this game or one of the special requests (restart, end, load), never an index
    // the room list would be grown to.
    g_PendingRoom = pending >= 0 && !Room_Exists(pending) ? -1 : pending;
    g_TransitionKind = transition;
    s.score = score;
    s.showScore = showScore;
    s.scoreShown = scoreShown;
    HoldCaption(&s.captionScore, captionScore);
    s.lives = lives;
    s.showLives = showLives;
    HoldCaption(&s.captionLives, captionLives);
    s.health = health;
    s.showHealth = showHealth;
    HoldCaption(&s.captionHealth, captionHealth);
    s.cursorSprite = cursor;
    g_DrawnFrames = drawn;
    g_DisplayTiming.drawEventsEnabled = drawEvents;
    return true;
}

// ---- section 2: the global variables ----

bool Variable_Global_Save(Buffer* b) {
    SaveWriter w(b);
    const int32_t count = static_cast<int32_t>(g_VariableGlobalCount);
    w.S32(count);
    const RValue unset = RValue_Unset();
    // A slot with no value is written as unset, so the loader finds exactly count values.
    // RValue_WriteToBuffer bypasses the writer, so its result is put into w.ok to stop what
    // follows.
    for (int32_t i = 0; i < count && w.ok; ++i) {
        const RValue* v = Variable_GlobalSlot(kGlobalIdBase + i, false);
        w.ok = RValue_WriteToBuffer(v ? v : &unset, b);
    }
    w.S32(static_cast<int32_t>(g_GlobalVariableMarks.size()));
    for (uint8_t mark : g_GlobalVariableMarks) w.Bool(mark != 0);
    const PropertyMap* map = g_GlobalObject ? g_GlobalObject->properties : nullptr;
    w.S32(map ? map->count : 0);
    if (map && w.ok)
        map->ForEach([&](const PropertyMap::Entry& e) {
            // The callback cannot end the walk, so after a failure the remaining entries are
            // skipped here.
            if (!w.ok) return;
            w.S32(static_cast<int32_t>(e.key));
            if (w.ok) w.ok = RValue_WriteToBuffer(e.value ? e.value : &unset, b);
        });
    return w.ok;
}

// Reads a saved value into a global's slot, keeping the slot's property flags; a slot that was unset takes the
// flags of a plain variable.
bool ReadGlobal(int32_t id, Buffer* b) {
    RValue* slot = Variable_GlobalSlot(id, true);
    if (!slot) return false;
    const bool wasUnset = slot->kind == RVK_Unset;
    const uint32_t flags = slot->flags;
    // Arrays made by the read are stored in the global object: its write barrier keeps them alive.
    GCContainerScope container(g_GlobalObject);
    if (!RValue_ReadFromBuffer(slot, b)) return false;
    slot->flags = wasUnset ? 7 : flags;
    return true;
}

bool Variable_Global_Load(Buffer* b) {
    SaveReader r(b);
    const int32_t count = r.S32();
    if (!r.ok) return false;
    // These values are matched to variables by position alone, so a different count would put them
    // into the wrong variables.
    if (count != static_cast<int32_t>(g_VariableGlobalCount)) {
        Error_Raise("Save game format has changed");
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
        if (!ReadGlobal(kGlobalIdBase + i, b)) return false;
    // Each mark was stored as a 4-byte number: 10 marks need 40 bytes left, or the count is
    // refused before the vector is sized by it.
    const int32_t marks = r.Count(4);
    if (!r.ok) return false;
    g_GlobalVariableMarks.assign(static_cast<size_t>(marks), 0);
    for (int32_t i = 0; i < marks; ++i) g_GlobalVariableMarks[size_t(i)] = r.Bool() ? 1 : 0;
    const int32_t entries = r.Count(8);
    if (!r.ok) return false;
    const PropertyMap* map = g_GlobalObject ? g_GlobalObject->properties : nullptr;
    if (entries != (map ? map->count : 0)) Error_Raise("Save game format has changed");
    // These entries carry their ids, unlike the slots above, so the order in which the map was
    // walked does not matter.
    for (int32_t i = 0; i < entries; ++i) {
        const int32_t id = r.S32();
        if (!r.ok || id < 0 || !ReadGlobal(id, b)) return false;
    }
    return r.ok;
}

// ---- section 5: the virtual keys, in their own saved form ----

bool WriteVirtualKeys(Buffer* b) {
    ByteStream s;
    IO_SaveVirtualKeys(&s);
    return b->WriteArray(kBufferData_U8, s.data, static_cast<int32_t>(s.position)) == BufferStatus::Done;
}

bool ReadVirtualKeys(Buffer* b) {
    const int64_t end = b->usedSize > 0 ? b->usedSize : b->size;
    if (b->position < 0 || b->position >= end) return false;
    // The stream reads the buffer's bytes in place. No length is stored with the section, so the
    // buffer moves on by what the stream consumed.
    ByteStream s(b->data + b->position, end - b->position);
    const bool ok = IO_LoadVirtualKeys(&s);
    b->position += static_cast<int32_t>(s.position);
    return ok;
}

void DropTemporaryLoad() {
    if (s_TemporaryLoad < 0) return;
    Buffer_FreeIndex(s_TemporaryLoad);
    s_TemporaryLoad = -1;
}

// The first section that fails stops the rest, while sections already read stay applied. The room
// index is set by ReadGameState before Rooms_Load takes it, since && runs its operands in order.
bool LoadFromBuffer(Buffer* b) {
    SaveReader r(b);
    int32_t room = -1;
    return ReadGameState(r, &room) && Variable_Global_Load(b) && Cameras_Load(b) &&
           Rooms_Load(b, Room_Current(), room) && ReadVirtualKeys(b);
}

}  // namespace

bool Game_Save(int32_t bufferId) {
    Buffer* b = Buffer_Get(bufferId);
    if (!b) return false;
    SaveWriter w(b);
    WriteGameState(w);
    const bool ok = w.ok && Variable_Global_Save(b) && Cameras_Save(b) && Rooms_Save(b) && WriteVirtualKeys(b);
    if (DebuggerAllowed()) Debug_QueueMessage(2, "Save game");
    return ok;
}

bool Game_QueueLoad(int32_t bufferId) {
    // A waiting file load blocks a new request, but a waiting buffer load is replaced: after
    // buffer 5 and then 7 are queued, 7 is the one loaded.
    if (s_TemporaryLoad >= 0) {
        g_DebugConsole.Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (!Buffer_Get(bufferId)) {
        g_DebugConsole.Output("WARNING: No buffer available for %d\n", bufferId);
        return false;
    }
    s_QueuedLoad = bufferId;
    if (DebuggerAllowed()) Debug_QueueMessage(2, "Load game");
    return true;
}

bool Game_Load(const char* fileName) {
    if (!fileName) {
        g_DebugConsole.Output("WARNING: Game load failed, null filename passed\n");
        return false;
    }
    std::string path = File_GetSavePath(fileName);
    if (path.empty() || !File_Exists(path.c_str())) path = File_GetBundlePath(fileName);
    if (path.empty() || !File_Exists(path.c_str())) {
        g_DebugConsole.Output("WARNING: Game load failed, %s not found\n", fileName);
        return false;
    }
    uint32_t size = 0;
    uint8_t* data = File_ReadAll(path.c_str(), &size);
    if (!data) {
        g_DebugConsole.Output("WARNING: Game load failed, %s not found\n", fileName);
        return false;
    }
    const int32_t id = Buffer_Create(static_cast<int32_t>(size), kBufferType_Grow, 1);
    Buffer* b = Buffer_Get(id);
    if (b && size > 0) {
        b->WriteArray(kBufferData_U8, data, static_cast<int32_t>(size));
        b->Seek(kBufferSeek_Start, 0);
    }
    MemoryManager::Free(data);
    // When queuing is refused nothing else holds the new buffer's id, so it is deleted here.
    if (!b || !Game_QueueLoad(id)) {
        if (id >= 0) Buffer_FreeIndex(id);
        return false;
    }
    // Set after queuing has succeeded, because Game_QueueLoad refuses a request while this id is
    // held.
    s_TemporaryLoad = id;
    return true;
}

void Game_ForgetQueuedLoad() {
    s_QueuedLoad = -1;
    DropTemporaryLoad();
}

bool Game_ProcessPendingSaveLoad() {
    if (s_QueuedLoad < 0) return false;
    Buffer* b = Buffer_Get(s_QueuedLoad);
    // Cleared before the load runs, so a load that fails or throws is not tried again in the next
    // frame.
    s_QueuedLoad = -1;
    bool ok = false;
    try {
        if (b) {
            // A buffer just filled by Game_Save stands at the end of the save, so reading begins
            // with a move back to the start.
            if (b->usedSize > 0 || b->size > 0) b->Seek(kBufferSeek_Start, 0);
            ok = LoadFromBuffer(b);
        }
    } catch (...) {
        // A held id would make Game_QueueLoad refuse later loads, so it is dropped before the
        // error goes on.
        DropTemporaryLoad();
        throw;
    }
    DropTemporaryLoad();
    return ok;
}
