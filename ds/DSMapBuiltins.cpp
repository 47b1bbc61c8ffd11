// The ds_map_* built-ins. Each holds the data-structure lock for its whole run, so a worker thread never sees a
// half-changed map, and resolves its map handle with the invalid-reference error.
#include "core/MemoryManager.h"
#include "ds/DSList.h"
#include "ds/DSMap.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/ScriptArray.h"

namespace {

// Call this with the data-structure lock held: the pointer stays good only while no other thread
// can destroy the map, and the lock does not stop a script run on this thread. A null return means
// the handle named no live map, so callers simply return and leave their result as it came.
DSMap* MapArg(RValue* args, int32_t index = 0, int32_t* id = nullptr) {
    return DS_Resolve(g_DSMapPool, args, index, REF_DsMap, id);
}

// Answers go out as the numbers 1 and 0, not as bool values; MarkTest is the exception and answers
// with RValue_Bool.
inline RValue Flag(bool b) { return RValue_Real(b ? 1.0 : 0.0); }

// The value a nesting built-in stores: the argument as given, bits 28 to 31 of its kind word replaced by the mark.
RValue Marked(const RValue* v, uint32_t mark) {
    // A plain struct copy that takes no reference of its own. The marked value is therefore a
    // borrowed view of the argument: it must not be freed, and it is good only as long as the
    // argument is. Add and Replace store copies of it.
    RValue m = *v;
    m.kind = (m.kind & ~kDSMarkClearBits) | mark;
    return m;
}

// Takes ownership of text, which comes from the memory manager. The result has to be set before
// the text is freed, and callers must not touch the pointer afterwards.
void TextResult(RValue& result, char* text) {
    RValue_SetString(&result, text ? text : "");
    MemoryManager::Free(text);
}

void F_DsMapCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    DSLockGuard lock(DS_Lock());
    // Converting the argument comes before a slot is asked for, because a conversion may run
    // script code, and that code could create maps and take the slot first.
    const int32_t buckets = argc >= 1 ? Arg_GetInt32(args, 0) : DSMap::kDefaultBuckets;
    const int32_t id = g_DSMapPool.AllocIndex();
    // No id could be had, so no map is made and the result is left as it came.
    if (id < 0) return;
    // The slot is filled under the same lock that AllocIndex ran under, so no other thread can be
    // given this id in between.
    g_DSMapPool.slots[id] = new DSMap(buckets);
    result = DS_MakeHandle(REF_DsMap, id);
}

void F_DsMapDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    // Reads only the number of the handle rather than resolving it through MapArg, so that two
    // cases can be told apart: with 4 slots, id 4 or -1 raises the error, while id 2 with an empty
    // slot goes on to DSMap_Destroy.
    const int32_t id = DS_ReadHandle(args, 0, REF_DsMap);
    if (id < 0 || id >= g_DSMapPool.count) {
        DS_RaiseInvalidReference(0, REF_DsMap, id, g_DSMapPool.count);
        return;
    }
    DSMap_Destroy(id);  // an empty slot in range is passed over silently
}

void F_DsMapClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    if (DSMap* m = MapArg(args)) m->Clear();
}

// Both handles are resolved before anything changes, so a bad source leaves the destination with
// its entries.
void F_DsMapCopy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    DSMap* destination = MapArg(args, 0);
    if (destination == nullptr) return;
    DSMap* source = MapArg(args, 1);
    if (source == nullptr) return;
    destination->Assign(source);
}

void F_DsMapSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    if (DSMap* m = MapArg(args)) result = RValue_Real(m->Count());
}

void F_DsMapEmpty(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    if (DSMap* m = MapArg(args)) result = Flag(m->Count() == 0);
}

// Answers 0 when the key is already there and leaves its value alone; ds_map_set and
// ds_map_replace are the ones that overwrite.
void F_DsMapAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    if (DSMap* m = MapArg(args)) result = Flag(m->Add(&args[1], &args[2]));
}

void F_DsMapSet(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    if (DSMap* m = MapArg(args)) m->Set(&args[1], &args[2], nullptr);
}

// Returns the value being stored, where ds_map_set_post returns the one it displaces. With 5
// stored under a key and 6 being set, this gives 6 and the other gives 5.
void F_DsMapSetPre(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    DSMap* m = MapArg(args);
    if (m == nullptr) return;
    // Taken from the argument and not from the map, so the result is filled even when Set refuses
    // the key and stores nothing.
    DS_CopyOut(&result, &args[2]);
    m->Set(&args[1], &args[2], nullptr);
}

void F_DsMapSetPost(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    if (DSMap* m = MapArg(args)) m->Set(&args[1], &args[2], &result);
}

// Shared body of ds_map_add_list and ds_map_add_map. It takes the lock itself, which is why those
// two do not. The mark it puts on the stored value is what makes a later clear or destroy of this
// map destroy the nested structure too.
void AddNested(RValue& result, RValue* args, uint32_t refType, uint32_t mark) {
    DSLockGuard lock(DS_Lock());
    DSMap* m = MapArg(args);
    if (m == nullptr) return;
    // The nested handle must name a live structure of the right type at this moment. Otherwise
    // nothing is added and the result stays unset, which differs from the 0 given for a duplicate
    // key.
    const bool live = refType == REF_DsList ? DS_Resolve(g_DSListPool, args, 2, refType) != nullptr
                                            : DS_Resolve(g_DSMapPool, args, 2, refType) != nullptr;
    if (!live) return;
    RValue v = Marked(&args[2], mark);
    result = Flag(m->Add(&args[1], &v));
}

void F_DsMapAddList(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    AddNested(result, args, REF_DsList, kDSMarkList);
}

void F_DsMapAddMap(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    AddNested(result, args, REF_DsMap, kDSMarkMap);
}

void F_DsMapReplace(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    if (DSMap* m = MapArg(args)) result = Flag(m->Replace(&args[1], &args[2]));
}

void F_DsMapReplaceList(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    DSMap* m = MapArg(args);
    if (m == nullptr) return;
    const int32_t list = Arg_GetInt32(args, 2);
    // Converting argument 2 may have run script code that destroyed the map, leaving m dangling,
    // so the handle is resolved again before m is used.
    if (DS_ArgRunsScript(&args[2]) && (m = MapArg(args)) == nullptr) return;
    if (g_DSListPool.Get(list) == nullptr) {
        Error_Raise("Invalid list index for value");
        return;
    }
    // The argument itself is stored with the mark, not the converted integer, so the value keeps
    // the kind the script passed.
    RValue v = Marked(&args[2], kDSMarkList);
    result = Flag(m->Replace(&args[1], &v));
}

void F_DsMapReplaceMap(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    int32_t id = -1;
    DSMap* m = MapArg(args, 0, &id);
    if (m == nullptr) return;
    const int32_t other = Arg_GetInt32(args, 2);
    // Resolving again refreshes id along with m, so the comparison below uses the map that is
    // about to be changed.
    if (DS_ArgRunsScript(&args[2]) && (m = MapArg(args, 0, &id)) == nullptr) return;
    // A map holding its own id under a mark would name itself when its nested structures are
    // destroyed. With id 3, passing 3 as the value stops here; longer cycles, such as 3 holding 4
    // and 4 holding 3, are not looked for.
    if (other == id) {
        Error_Raise("Unable to use same map for replace");
        return;
    }
    if (g_DSMapPool.Get(other) == nullptr) {
        Error_Raise("Invalid map index for value");
        return;
    }
    RValue v = Marked(&args[2], kDSMarkMap);
    result = Flag(m->Replace(&args[1], &v));
}

// Gives the script no answer, so a missing key goes unnoticed. A list or map nested under the key
// is not destroyed with the entry, and its id stays usable.
void F_DsMapDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    if (DSMap* m = MapArg(args)) m->Delete(&args[1]);
}

void F_DsMapExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    if (DSMap* m = MapArg(args)) result = Flag(m->Find(&args[1]) != nullptr);
}

void F_DsMapFindValue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    DSMap* m = MapArg(args);
    if (m == nullptr) return;
    // A missing key leaves the result untouched, the same as for an invalid map; ds_map_exists
    // tells a missing key from a stored value.
    if (DSMapPair* p = m->Find(&args[1])) DS_CopyOut(&result, &p->value);
}

// Looks at the mark on the stored value, not at whether its handle names a live structure. A map
// id stored by ds_map_add from an unmarked argument answers false, while one stored by
// ds_map_add_map answers true, even after that nested map was destroyed on its own.
void MarkTest(RValue& result, RValue* args, uint32_t mark) {
    DSLockGuard lock(DS_Lock());
    DSMap* m = MapArg(args);
    if (m == nullptr) return;
    if (DSMapPair* p = m->Find(&args[1])) result = RValue_Bool((p->value.kind & mark) != 0);
}

void F_DsMapIsMap(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { MarkTest(result, args, kDSMarkMap); }
void F_DsMapIsList(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    MarkTest(result, args, kDSMarkList);
}

// Turns the pair a traversal step found into its key. A null pair, at either end or for an unknown
// key, leaves the result unset, which is how a script's loop sees that it is done.
void KeyResult(RValue& result, const DSMapPair* p) {
    if (p) DS_CopyOut(&result, &p->key);
}

void F_DsMapFindFirst(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    if (DSMap* m = MapArg(args)) KeyResult(result, m->First());
}

void F_DsMapFindLast(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    if (DSMap* m = MapArg(args)) KeyResult(result, m->Last());
}

void F_DsMapFindNext(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    // The position is looked up afresh from the key on each call, so no iterator is kept between
    // calls. Deleting the current key before asking for the next one therefore ends the walk.
    if (DSMap* m = MapArg(args)) KeyResult(result, m->FindNext(&args[1]));
}

void F_DsMapFindPrevious(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    if (DSMap* m = MapArg(args)) KeyResult(result, m->FindPrevious(&args[1]));
}

// Keys (values false) or values of the map stored after the elements of the given array, or into a new one.
void ToArray(RValue& result, int32_t argc, RValue* args, bool keys) {
    DSLockGuard lock(DS_Lock());
    DSMap* m = MapArg(args);
    if (m == nullptr) return;
    int32_t start = 0;
    if (argc >= 2) {
        if (RValue_GetKind(&args[1]) != RVK_Array) {
            Error_Raise("expected array got %s\n", RValue_KindName(&args[1]));
            return;
        }
        RValue_Copy(&result, &args[1]);
        // New elements go after the existing ones: with 2 elements given and 3 entries in the map,
        // indexes 2, 3 and 4 are written. An array value without storage counts as length 0.
        start = args[1].arr ? args[1].arr->length : 0;
    } else {
        RValue_SetArray(&result, ScriptArray_Create());
    }
    int32_t i = 0;
    // ForEach reads a node's next link after the visit returns, so the visitor must not remove
    // entries from this map.
    m->ForEach([&](const DSMapPair& p) {
        RValue item = RValue_Undefined();
        RValue_Copy(&item, keys ? &p.key : &p.value);  // values whole, marks included
        // Strips the flag bits so that a key reaches the script with its bare kind.
        if (keys) item.kind &= kRValueKindMask;
        RValue_SetIndexed(&result, &item, nullptr, start + i++);
        // Releases this loop's own copy; leaving it out would leak a reference for each string,
        // array or object copied.
        RValue_Free(&item);
    });
}

void F_DsMapKeysToArray(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ToArray(result, argc, args, true);
}

void F_DsMapValuesToArray(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ToArray(result, argc, args, false);
}

void F_DsMapWrite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    if (DSMap* m = MapArg(args)) TextResult(result, m->Write());
}

void F_DsMapRead(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    DSLockGuard lock(DS_Lock());
    DSMap* m = MapArg(args);
    if (m == nullptr) return;
    const char* text = Arg_GetString(args, 1);
    if (argc >= 3) Arg_GetInt32(args, 2);  // read, and of no effect
    // The conversions above may have run script code that destroyed this map, so it is resolved
    // once more. Argument 2 is included in the test only when it was passed.
    if (DS_ArgsRunScript(args, 1, argc >= 3 ? 3 : 2) && (m = MapArg(args)) == nullptr) return;
    // Whether the text could be read is not reported to the script.
    m->Read(text);
}

}  // namespace

// The number beside each name has to agree with what the handler reads from args: F_DsMapSet uses
// args[1] and args[2] without looking at argc, so it is registered with 3.
void DSMap_RegisterBuiltins() {
    Function_Add("ds_map_create", F_DsMapCreate, 0);
    Function_Add("ds_map_destroy", F_DsMapDestroy, 1);
    Function_Add("ds_map_clear", F_DsMapClear, 1);
    Function_Add("ds_map_copy", F_DsMapCopy, 2);
    Function_Add("ds_map_size", F_DsMapSize, 1);
    Function_Add("ds_map_empty", F_DsMapEmpty, 1);
    Function_Add("ds_map_add", F_DsMapAdd, 3);
    Function_Add("ds_map_set", F_DsMapSet, 3);
    Function_Add("ds_map_set_pre", F_DsMapSetPre, 3);
    Function_Add("ds_map_set_post", F_DsMapSetPost, 3);
    Function_Add("ds_map_add_list", F_DsMapAddList, 3);
    Function_Add("ds_map_add_map", F_DsMapAddMap, 3);
    Function_Add("ds_map_replace", F_DsMapReplace, 3);
    Function_Add("ds_map_replace_list", F_DsMapReplaceList, 3);
    Function_Add("ds_map_replace_map", F_DsMapReplaceMap, 3);
    Function_Add("ds_map_delete", F_DsMapDelete, 2);
    Function_Add("ds_map_exists", F_DsMapExists, 2);
    Function_Add("ds_map_find_value", F_DsMapFindValue, 2);
    Function_Add("ds_map_is_map", F_DsMapIsMap, 2);
    Function_Add("ds_map_is_list", F_DsMapIsList, 2);
    Function_Add("ds_map_find_first", F_DsMapFindFirst, 1);
    Function_Add("ds_map_find_last", F_DsMapFindLast, 1);
    Function_Add("ds_map_find_next", F_DsMapFindNext, 2);
    Function_Add("ds_map_find_previous", F_DsMapFindPrevious, 2);
    // Registered with -1 instead of a count because the array argument is optional; ToArray tells
    // the two forms apart by argc.
    Function_Add("ds_map_keys_to_array", F_DsMapKeysToArray, -1);
    Function_Add("ds_map_values_to_array", F_DsMapValuesToArray, -1);
    Function_Add("ds_map_write", F_DsMapWrite, 1);
    Function_Add("ds_map_read", F_DsMapRead, 2);
}
