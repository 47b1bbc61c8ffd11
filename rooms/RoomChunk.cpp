/*
 * Reads the ROOM chunk into RoomList and RoomNames. Room_LoadChunk clears the previous rooms and
 * walks the offset table, and Room_ReadChunkRecord fills each room: plain fields, physics, views
 * with their cameras, instance records, then the parts that depend on the entry's version. ListAt
 * checks a list before Item reads from it, and a false result stops the whole load.
 */
#include "rooms/RoomChunk.h"

#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "datafile/GEN8.h"
#include "datafile/GameData.h"
#include "core/GameClock.h"
#include "instances/WorldPhysicsHooks.h"
#include "rooms/CRoom.h"
#include "rooms/cameras/CCamera.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "rooms/layers/LayerRecords.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/TextParse.h"
#include "rooms/RoomSequenceHooks.h"

namespace {

// Covers the last field read from an entry, the four bytes at 96.
constexpr uint32_t kEntrySize = 100;

// An offset of 0 is a valid empty list. Otherwise a count word is followed by that many four-byte
// items, so 3 items take 16 bytes.
bool ListAt(uint32_t offset, uint32_t* count, const char* what) {
    *count = 0;
    if (offset == 0) return true;
    if (!GameData_InFile(offset, 4)) {
        GameData_Fail("ROOM: %s at offset %u lies outside the file", what, offset);
        return false;
    }
    *count = GameData_U32(g_GameFile.base + offset);
    // The sums are done in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
    // pass the test.
    if (!GameData_InFile(offset + 4ull, 4ull * *count)) {
        GameData_Fail("ROOM: %s count %u at offset %u runs past the end of the file", what, *count, offset);
        return false;
    }
    return true;
}

// Does no checking: the list must have passed ListAt and i must be below its count.
inline uint32_t Item(uint32_t list, uint32_t i) { return GameData_U32(g_GameFile.base + list + 4ull + 4ull * i); }

inline float F32(uint32_t w) {
    float f;
    // Copies the bits, since the word holds a float's representation and a cast would convert its
    // integer value.
    std::memcpy(&f, &w, 4);
    return f;
}

// -1 stands for no code. When the game has no code at all, every index is accepted.
bool CodeIndexOk(int32_t index, const char* what) {
    if (index == -1 || !g_GameHasCode) return true;
    if (index < 0 || static_cast<uint32_t>(index) >= g_CodeEntryCount) {
        GameData_Fail("ROOM: %s code index %d names no code entry (%u entries)", what, index, g_CodeEntryCount);
        return false;
    }
    return true;
}

}  // namespace

namespace {

// The room named by an error in room creation code.
const char* CurrentRoomName() {
    const CRoom* room = Room_Current();
    return room ? room->name : nullptr;
}

}  // namespace

void Room_RegisterChunk() {
    GameData_RegisterChunk("ROOM", &Room_LoadChunk);
    g_ErrorHooks.currentRoomName = CurrentRoomName;
}

// On failure the room keeps whatever was filled in before the bad field, so a false result means
// it is incomplete.
bool Room_ReadChunkRecord(CRoom* room, uint32_t entry) {
    if (!GameData_InFile(entry, kEntrySize)) {
        GameData_Fail("ROOM: room entry at offset %u runs past the end of the file", entry);
        return false;
    }
    const uint8_t* e = g_GameFile.base + entry;
    // Takes byte offsets and needs no check of its own, because the whole entry was tested above.
    auto W = [e](uint32_t at) { return GameData_U32(e + at); };
    Room_Reset(room);
    // This points into the file image, not to a copy, so the image must stay loaded for as long as
    // roomData is read.
    room->roomData = e;

    const char* name;
    const char* caption;
    if (!GameData_Name(W(0), &name, "ROOM: room name") || !GameData_Name(W(4), &caption, "ROOM: room caption"))
        return false;
    // The room can already own a name at this point, so it is released before being replaced.
    MemoryManager::Free(room->name);
    room->name = name ? MemoryManager::StrDup(name) : nullptr;
    room->caption = caption ? MemoryManager::StrDup(caption) : nullptr;
    room->width = static_cast<int32_t>(W(8));
    room->height = static_cast<int32_t>(W(12));
    room->speed = static_cast<int32_t>(W(16));
    room->persistent = W(20) != 0;

    int32_t codeIndex = static_cast<int32_t>(W(32));
    if (!CodeIndexOk(codeIndex, "creation")) return false;
    if (g_GameHasCode) {
        room->creationCodeText = MemoryManager::StrDup("");
        // An index of -1 makes no block, and the ownership flag is then false too.
        room->creationCode = codeIndex == -1 ? nullptr : new CodeBlock(static_cast<uint32_t>(codeIndex));
        room->ownsCreationCode = room->creationCode != nullptr;
    }

    // The low bits are switches, the third of them inverted, and the upper half is the version
    // that decides which later fields are read. 0x00030005 gives version 3 with views enabled, no
    // viewport background clearing and no display buffer clearing.
    uint32_t flags = W(36);
    room->enableViews = flags & 1;
    room->clearViewportBackground = (flags >> 1) & 1;
    room->clearDisplayBuffer = !((flags >> 2) & 1);
    int16_t version = static_cast<int16_t>(flags >> 16);

    room->physicsWorld = 0;
    // Older data leaves the physics fields unread and the world switched off.
    if (g_GeneralInfo.version >= 6) {
        room->physicsWorld = W(60) != 0;
        // Gravity is stored as a float but kept as a whole number: 9.8 becomes 9.
        room->physicsGravityX = Double_Trunc32(F32(W(80)));  // out of range: the most negative integer
        room->physicsGravityY = Double_Trunc32(F32(W(84)));
        room->physicsPixToMeters = F32(W(88));
        if (room->physicsWorld) {
            room->physicsWorldObject =
                PhysicsWorld_Create(room->physicsPixToMeters, static_cast<int32_t>(GameSpeed_Get()),
                                    float(room->physicsGravityX), float(room->physicsGravityY));
        }
    }

    uint32_t count;
    if (!ListAt(W(40), &count, "background list")) return false;
    // The list must be empty here, as must the tile list further down: a single entry fails the
    // load.
    if (count != 0) {
        GameData_RaiseLoadError("Background found");
        return false;
    }

    uint32_t views = W(44);
    if (!ListAt(views, &count, "view list")) return false;
    // Entries past the eighth are ignored, and views without an entry keep their state from the
    // reset.
    for (uint32_t k = 0; k < count && k < 8; k++) {
        uint32_t rec = Item(views, k);
        // 56 bytes are the 14 four-byte fields, I(0) to I(13).
        if (!GameData_InFile(rec, 56)) {
            GameData_Fail("ROOM: view record at offset %u runs past the end of the file", rec);
            return false;
        }
        const uint8_t* v = g_GameFile.base + rec;
        auto I = [v](int i) { return static_cast<int32_t>(GameData_U32(v + 4 * i)); };
        CView* view = room->views[k];
        view->visible = I(0) != 0;
        view->xview = static_cast<float>(I(1));
        view->yview = static_cast<float>(I(2));
        view->wview = static_cast<float>(I(3));
        view->hview = static_cast<float>(I(4));
        view->xport = I(5);
        view->yport = I(6);
        view->wport = I(7);
        view->hport = I(8);
        view->hborder = I(9);
        view->vborder = I(10);
        view->hspeed = I(11);
        view->vspeed = I(12);
        view->object = I(13);
        view->angle = 0;
        // If no camera can be made, the view keeps its fields and loading goes on.
        if (CCamera* cam = Camera_Create()) {
            Camera_SetUpForView(cam, view->xview, view->yview, view->wview, view->hview, view->hspeed, view->vspeed,
                                view->hborder, view->vborder, view->object);
            view->cameraID = Camera_GetId(cam);
        }
    }

    uint32_t instances = W(48);
    if (!ListAt(instances, &count, "instance list")) return false;
    if (count > 0) {
        // All records are checked before anything is allocated, so a bad one can return at once
        // with no list to free.
        for (uint32_t i = 0; i < count; i++) {
            uint32_t rec = Item(instances, i);
            if (rec == 0 || !GameData_InFile(rec, 48)) {
                GameData_Fail("ROOM: instance record at offset %u lies outside the file", rec);
                return false;
            }
            const auto* r = reinterpret_cast<const RoomInstanceRecord*>(g_GameFile.base + rec);
            if (!CodeIndexOk(r->creationCode, "instance creation") ||
                !CodeIndexOk(r->preCreationCode, "instance pre-creation"))
                return false;
        }
        // The records are copied out of the loaded data before their code indices become code table
        // entries: the data is never written, so records that overlap each other or the list, or a
        // second read of the same data, still see the indices the file holds.
        RoomInstanceRecords* list = RoomRecords_Alloc(static_cast<int32_t>(count));
        for (uint32_t i = 0; i < count; i++)
            std::memcpy(list->records[i], g_GameFile.base + Item(instances, i), sizeof(RoomInstanceRecord));
        // Runs after every record has been copied, and changes the copies alone.
        for (uint32_t i = 0; i < count; i++) {
            RoomInstanceRecord* r = list->records[i];
            r->creationCode = Code_AddEntry(static_cast<uint32_t>(r->creationCode));
            r->preCreationCode = Code_AddEntry(static_cast<uint32_t>(r->preCreationCode));
        }
        // The list is handed over only when complete; the flag marks it as the room's own.
        room->instanceRecords = list;
        room->ownsRecordList = 1;
    }

    if (!ListAt(W(52), &count, "tile list")) return false;
    if (count != 0) {
        GameData_RaiseLoadError("Room tiles found\n");
        return false;
    }

    // Tested ahead of the lower versions because the checks below return early, although this part
    // was the last to join the format's numbering.
    if (version >= 4) {
        uint32_t order = W(56);
        if (!ListAt(order, &count, "creation order list")) return false;
        for (uint32_t i = 0; i < count; i++)
            RoomIdArray_Append(&room->creationOrder, static_cast<int32_t>(Item(order, i)), 256);
    }

    // Entries below version 2 end here successfully, with their layer offset unread.
    if (version < 2) return true;
    if (!Room_ReadLayers(room, W(92))) return false;

    if (version < 3) return true;
    uint32_t sequences = W(96);
    if (!ListAt(sequences, &count, "sequence list")) return false;
    // The extra layer is created only when the list has entries, so other rooms do not get an
    // empty one.
    if (count >= 1) {
        CLayer* layer = Room_CreateLayer(room, 0, "Sequence", kLayerType_Room);
        Layer_NoteRoomLayerId(layer->id);
        for (uint32_t i = 0; i < count; i++) {
            int32_t index = static_cast<int32_t>(Item(sequences, i));
            // An index that names no sequence is skipped without failing the load.
            if (!Room_SequenceExists(index)) continue;
            CLayerSequenceElement* el = LayerElementPool_AllocSequence();
            el->sequence = index;
            el->instanceIndex = -1;
            // Ids come from one running counter shared by all the rooms read, so no two of these
            // elements get the same id.
            el->id = NextElementId++;
            Layer_InsertElement(room, layer, el, false);
        }
    }
    return true;
}

bool Room_LoadChunk(const ChunkView& chunk) {
    uint32_t n;
    // Tested before anything is freed, so a bad count leaves the earlier rooms in place.
    if (!GameData_ChunkCount(chunk, 4, &n)) return false;
    // A second read replaces everything the first made.
    Room_FreeAll();
    // The default camera comes first; the template cameras of the views follow it.
    Camera_LoadBegin();
    RoomData_SetImage(g_GameFile.base, g_GameFile.end);
    RoomList_Resize(&RoomList, n);
    // Both lists get the same length, so one index serves for a room and its name.
    RoomNames.SetLength(static_cast<int32_t>(n));
    for (uint32_t i = 0; i < n; i++) {
        uint32_t offset = GameData_U32(chunk.data + 4 + 4ull * i);
        // An empty slot still uses up its index, which keeps the rooms after it at the positions
        // the file gives them.
        if (offset == 0) continue;
        CRoom* room = Room_New();
        // Stored before it is read, so a room whose entry turns out bad can still be reached
        // through the list.
        RoomList.items[i] = room;
        if (!Room_ReadChunkRecord(room, offset)) return false;
        // The name list gets its own copy, so freeing or replacing the room's string does not
        // affect it.
        RoomNames.items[i] = room->name ? MemoryManager::StrDup(room->name) : nullptr;
    }
    Camera_LoadEnd();
    return true;
}
