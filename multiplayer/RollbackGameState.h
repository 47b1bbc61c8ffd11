#pragma once
// The rollback game state: the managed instances of the current room written as one byte string with a list
// of their ids, read back into the room, read into detached records for reports, and the value encoding that
// the player preferences share.
//
//   GeneralBuffer b(128, kBufferType_Grow, 1);
//   Rollback_SaveInstances(&b, &ids, &idsLength, &count);      // s32 N, then N records
//   b.Seek(kBufferSeek_Start, 0);
//   Rollback_RestoreInstances(&b, ids, idsLength);             // the room's managed instances become the saved ones
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "instances/CInstance.h"
#include "script/RValue.h"

class Buffer;
class ScriptObject;
struct ScriptArray;

// The deepest nesting of values inside values that a state is written and read with.
constexpr int32_t kRollbackMaxNesting = 4096;

struct Rollback_WriterContext {
    int32_t depth = 0;  // values being written, one inside the other
    uint32_t nextNumber = 0;
    std::unordered_map<const void*, uint32_t> numbers;
    std::unordered_map<int32_t, int32_t> positions;  // instance id -> position in the instance section
};

struct Rollback_ReaderContext {
    std::vector<int32_t> ids;  // position -> instance id; mapping on when not empty
    struct Numbered {
        ScriptObject* object = nullptr;
        RValue array = RValue_Undefined();  // an array value for array numbers
    };
    std::map<int32_t, Numbered> objects;
    // Where the value being read goes, so that a reference resolved later can be stored there.
    struct Target {
        ScriptObject* object = nullptr;
        int32_t variable = -1;
        ScriptArray* array = nullptr;
        int32_t index = -1;
    } target;
    struct Pending {
        Target target;
        int32_t id;
        int32_t objectIndex;
    };
    std::vector<Pending> pending;
    bool failed = false;  // the bytes ran out or were malformed
    int32_t depth = 0;    // values being read, one inside the other

    ~Rollback_ReaderContext();
};

// The fields of one instance record, as a report reads them.
struct RollbackInstanceRecord {
    uint32_t flags = 0;
    int32_t objectIndex = 0, spriteIndex = 0;
    float sequencePos = 0, lastSequencePos = 0, sequenceDir = 0;
    float imageIndex = 0, imageSpeed = 0, imageScaleX = 0, imageScaleY = 0, imageAngle = 0, imageAlpha = 0;
    uint32_t imageBlend = 0;
    int32_t maskIndex = 0;
    float depth = 0, x = 0, y = 0, xstart = 0, ystart = 0, xprevious = 0, yprevious = 0, direction = 0, speed = 0,
          friction = 0, gravityDirection = 0, gravity = 0, hspeed = 0, vspeed = 0;
    float bboxLeft = 0, bboxRight = 0, bboxTop = 0, bboxBottom = 0;
    int32_t persistent = 0;
    int32_t alarm[12] = {};
    bool hasPath = false;
    PathTimelineRecord path;
    int16_t mouseOver = 0;
    float lastImageNumber = -1;
    ScriptObject* variables = nullptr;  // a plain struct holding the record's variables, or null
};

// The managed instances of the current room (managed, neither destroyed nor destroyed in a managed way), in
// the room's all-instances order.
std::vector<CInstance*> Rollback_SelectInstances();
bool Rollback_SaveInstances(Buffer* buffer, uint8_t** ids, int32_t* idsLength, int32_t* count);
bool Rollback_SerializeInstance(Rollback_WriterContext* context, Buffer* buffer, CInstance* instance);
bool Rollback_SerializeValue(Rollback_WriterContext* context, Buffer* buffer, ScriptObject* root, const RValue* value);

// The frame being restored (read from the state by LoadState); instances destroyed at or before it stay gone.
extern int64_t g_RollbackRestoreFrame;
bool Rollback_RestoreInstances(Buffer* buffer, const uint8_t* ids, int32_t idsLength);
bool Rollback_ReadValue(Rollback_ReaderContext* context, Buffer* buffer, ScriptObject* root, ScriptObject* container,
                        RValue* out);
// s32 N and N records into detached records; false when the bytes were malformed or ran out.
bool Rollback_ReadInstancesDetached(Buffer* buffer, std::vector<RollbackInstanceRecord>* out);

// The value encoding of preferences: no instances, no root.
std::vector<uint8_t> Rollback_SerializeStandalone(const RValue* value);
void Rollback_ReadStandalone(const uint8_t* bytes, int32_t length, RValue* out);

// Warns about instance references in persistent managed instances that the state cannot carry.
struct Rollback_CheckContext {
    std::unordered_map<const void*, bool> visited;
    std::unordered_map<int32_t, bool> managed;
    int32_t depth = 0;  // values being checked, one inside the other
};
void Rollback_CheckInstanceReferences(Rollback_CheckContext* context, CInstance* root, int32_t variable,
                                      const RValue* value);
void Rollback_CheckRoomReferences();

// Prints how two states differ on the debug console.
void Rollback_DiffStates(const uint8_t* first, int32_t firstLength, const uint8_t* second, int32_t secondLength);
// Lets the collector have the variables of detached records again.
void Rollback_ReleaseRecords(std::vector<RollbackInstanceRecord>* records);
