/*
 * Owns the table of object types and fills it from the OBJT chunk. A load first frees the former
 * types, then adds each entry under its position in the chunk, prepares the events once all types
 * are present, and appends one internal object. Object_FreeAll undoes all of this, including the
 * event lists built from the table.
 */
#include "instances/Object.h"

#include <cstdio>
#include <cstring>

#include "core/MemoryManager.h"
#include "datafile/GEN8.h"
#include "datafile/GameData.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/InstanceLookup.h"
#include "instances/ObjectLists.h"
#include "script/GC.h"

ChainedMap<CObject>* g_ObjectTable = nullptr;
int32_t g_ObjectCount = 0;
int32_t g_InternalObjectIndex = -1;

void Object_RegisterChunk() {
    GameData_RegisterChunk("OBJT", Object_Load);
    InstanceLookup_InstallHooks();
}

bool Object_Load(const ChunkView& chunk) {
    Object_FreeAll();
    g_ObjectTable = new ChainedMap<CObject>(512);
    uint32_t count = 0;
    if (!GameData_ChunkCount(chunk, 4, &count)) return false;
    // One more index is needed for the internal object: the largest accepted count, 0x7FFFFFFE,
    // becomes 0x7FFFFFFF, which still fits an int32_t.
    if (count > 0x7FFFFFFEu) {
        GameData_Fail("OBJT: object count %u is too large", count);
        return false;
    }
    // Set before Object_PrepareEvents, which bounds its walks up the parents by this count.
    g_ObjectCount = static_cast<int32_t>(count);
    const uint32_t version = g_GeneralInfo.version;
    for (uint32_t i = 0; i < count; ++i) {
        // The offsets follow the 4-byte count, so the entry of object 2 is read at byte 12. The
        // 64-bit factor keeps the sum from wrapping for large indices.
        const uint32_t entry = GameData_U32(chunk.data + 4 + 4ull * i);
        // A zero offset leaves a gap: the index names no type, and the later objects keep their
        // own indices.
        if (entry == 0) continue;
        CObject* o = new CObject(static_cast<int32_t>(i));
        if (!o->LoadFromChunk(entry, version)) {
            // Not in the table yet, so it has to be deleted here; types already added stay there
            // until Object_FreeAll.
            delete o;
            return false;
        }
        const char* name = nullptr;
        if (!GameData_InFile(entry, 4) || !GameData_Name(GameData_U32(g_GameFile.base + entry), &name, "OBJT name")) {
            delete o;
            return false;
        }
        if (name && name[0]) o->name = MemoryManager::StrDup(name);
        g_ObjectTable->Add(static_cast<int32_t>(i), o);
    }
    Object_PrepareEvents();

    // With 40 chunk entries, 0 to 39, the internal object gets index 40 and the count becomes 41.
    // It is added after the preparation and so takes no part in it.
    CObject* internal = new CObject(g_ObjectCount);
    char name[48];
    std::snprintf(name, sizeof name, "__ZQInternalObject__%d", g_ObjectCount);
    internal->name = MemoryManager::StrDup(name);
    g_ObjectTable->Add(g_ObjectCount, internal);
    g_InternalObjectIndex = g_ObjectCount;
    g_ObjectCount += 1;
    return true;
}

int32_t Object_Count() { return g_ObjectCount; }

void Object_FreeAll() {
    // Instances can outlive the object types: those left to the collector, or carried out of the last room. They
    // must not keep a pointer to a freed type, which their sweep would unlink them from.
    for (int32_t i = 0; i < g_GCObjectCapacity; ++i)
        if (ScriptObject* o = g_GCObjects[i]; o != nullptr && o->objectKind == kObjectKind_Instance)
            static_cast<CInstance*>(o)->object = nullptr;
    if (g_ObjectTable) {
        g_ObjectTable->Clear();
        delete g_ObjectTable;
        g_ObjectTable = nullptr;
    }
    g_ObjectCount = 0;
    g_InternalObjectIndex = -1;
    g_ManagedObjectsExist = false;
    // The lists hold indices of the types just destroyed, so they must go along with the table.
    ObjectLists_Free();
}

CObject* Object_FindByIndex(int32_t index) { return g_ObjectTable ? g_ObjectTable->Find(index) : nullptr; }

bool Object_Exists(int32_t index) { return Object_FindByIndex(index) != nullptr; }

const char* Object_GetName(int32_t objectIndex) {
    if (g_ObjectTable == nullptr) return "<undefined>";
    ChainedMap<CObject>::Node* n = g_ObjectTable->FindNode(objectIndex);
    if (n == nullptr || n->object == nullptr) return "<undefined>";
    return n->object->name;
}
