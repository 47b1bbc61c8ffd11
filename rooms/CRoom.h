#pragma once
// Rooms: the room record with its eight views, the room assets read from the ROOM chunk (RoomList), the
// run-time rooms (KeptRooms, the current room is the entry at the current room index) and the room names.
//
//   if (Room_Exists(i)) printf("%s\n", Room_GetName(i));
//   CRoom* room = Room_Current();            // null between rooms
#include <cstdint>

#include "core/PointerArray.h"
#include "core/PrefetchTrail.h"
#include "core/PtrArray.h"
#include "instances/CObject.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/IntHashMap.h"

class CInstance;
class CodeBlock;
class CPhysicsWorld;

// An instance list linked through the instances' roomNext/roomPrev fields.
struct RoomInstanceList {
    CInstance* head = nullptr;
    CInstance* tail = nullptr;
    int32_t count = 0;
    int32_t deleteMode = 1;
    // The walks of the frame over the list, over each instance's first line from its object kind.
    PrefetchTrail<kInstanceWalkBytes> trail;
};
void RoomInstanceList_Append(RoomInstanceList* list, CInstance* instance);
void RoomInstanceList_PushHead(RoomInstanceList* list, CInstance* instance);
void RoomInstanceList_Unlink(RoomInstanceList* list, CInstance* instance);
bool RoomInstanceList_Contains(const RoomInstanceList* list, const CInstance* instance);

// A growable i32 array {items, count, capacity}.
struct RoomIdArray {
    int32_t* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
// Appends, growing by `growBy` entries (0: doubling, at least 1).
void RoomIdArray_Append(RoomIdArray* a, int32_t value, int32_t growBy = 0);
void RoomIdArray_Free(RoomIdArray* a);
// Drops the first entry equal to value; the last entry takes its place.
void RoomIdArray_RemoveSwap(RoomIdArray* a, int32_t value);

struct CView {
    uint8_t visible = 0;
    float xview = 0, yview = 0, wview = 640, hview = 480;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    float angle = 0;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t object = -1;
    int32_t surfaceId = -1;
    int32_t cameraID = -1;
};

// The 48-byte instance record of a ROOM entry, as laid out in the file.
struct __attribute__((packed)) RoomInstanceRecord {
    int32_t x, y;
    int32_t objectIndex;
    int32_t id;
    int32_t creationCode;  // after loading: an index into the code table
    float xscale, yscale;
    float imageSpeed;
    int32_t imageIndex;
    uint32_t colour;
    float angle;
    int32_t preCreationCode;  // after loading: an index into the code table
};
static_assert(sizeof(RoomInstanceRecord) == 48, "room instance record layout");

// A room's instance records: count, then that many record pointers (null entries allowed).
struct RoomInstanceRecords {
    int32_t count;
    RoomInstanceRecord* records[1];
};

class CRoom {
  public:
    char* caption = nullptr;
    int32_t speed = 30;
    int32_t width = 640, height = 480;
    uint8_t persistent = 0;
    uint8_t enableViews = 0;
    uint8_t clearViewportBackground = 0;
    uint8_t clearDisplayBuffer = 0;
    CView* views[8] = {};
    char* creationCodeText = nullptr;
    CodeBlock* creationCode = nullptr;
    // The room template read from the game data owns its creation code; the run-time copies share it.
    bool ownsCreationCode = false;
    uint8_t physicsWorld = 0;
    int32_t physicsGravityX = 0, physicsGravityY = 0;
    float physicsPixToMeters = 0.1f;
    RoomInstanceList activeInstances;
    RoomInstanceList deactivatedInstances;
    RoomIdArray creationOrder;
    const void* roomData = nullptr;  // the ROOM entry in the loaded data, or the room's own block
    CPhysicsWorld* physicsWorldObject = nullptr;
    RoomInstanceRecords* instanceRecords = nullptr;
    char* name = nullptr;
    uint8_t ownsRoomData = 0;
    LayerList layers;
    RoomIdMap layerMap;
    RoomIdMap elementMap;
    CLayerElement* lastFoundElement = nullptr;
    RoomIdMap instanceElementMap;
    RoomIdArray sequenceElementIds;
    RoomIdArray effectLayerIds;
    uint8_t ownsRecordList = 0;  // instanceRecords is this room's block (records copied into it)

    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;
};

// Back to the defaults; removes the instances and clears the layers.
void Room_Reset(CRoom* room);
// Destroys the room's contents (Clean Up events of its own instances, carried instances kept).
void Room_Clear(CRoom* room);
// Room_Clear, then frees the record.
void Room_Delete(CRoom* room);

// The room lists: releasing a slot destroys its room.
class RoomListArray : public PointerArray {
  public:
    ~RoomListArray() override;
    bool ReleaseElement(uint64_t i) override;
    CRoom* At(int64_t i) const {
        return i >= 0 && static_cast<uint64_t>(i) < count ? static_cast<CRoom*>(items[i]) : nullptr;
    }
};
extern RoomListArray RoomList;   // room assets by room index
extern RoomListArray KeptRooms;  // run-time rooms by room index
extern PtrArray RoomNames;       // owned texts by room index

extern int32_t g_CurrentRoomIndex;
// The current room: the KeptRooms entry at the current room index (null between rooms).
CRoom* Room_Current();

bool RoomList_Resize(RoomListArray* list, int64_t n);
bool RoomList_InsertAt(RoomListArray* list, int64_t index, CRoom* room);

bool Room_Exists(int32_t index);
// Whether every room, asset or kept, clears the display buffer: then each frame that draws a room begins with a
// clear of the whole window.
bool Room_EveryRoomClearsDisplay();
const char* Room_GetName(int32_t index);
// True when the first room of the room order exists and shares the room's roomData.
bool Room_IsFirstRoom(const CRoom* room);
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
int32_t Room_InstanceAdd(CRoom* room, float x, float y, int32_t objectIndex);

// A new room record with its defaults.
CRoom* Room_New();
// One block holding a list of `count` records and room for their copies: records[i] points at the
// i-th copy slot (contents uncleared).
RoomInstanceRecords* RoomRecords_Alloc(int32_t count);
// Gives a room a room-data block of its own holding a copy of the records (none: an empty list).
void Room_GiveOwnRoomData(CRoom* room, const RoomInstanceRecords* records);

// Drops every room asset, kept room and name (game data reset, exit).
void Room_FreeAll();
