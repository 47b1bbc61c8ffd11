// The ds_list_* built-ins. Creation, clearing and destruction take the data-structure lock; the others take none
// (lists belong to the main thread).
#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "ds/DSList.h"
#include "script/Function.h"

namespace {

// Gives nullptr when the handle does not resolve, and the built-ins then return without writing a
// result. Pass id when the number behind the handle is needed later, as F_DsListSet does for its
// message.
DSList* ListArg(RValue* args, int32_t index = 0, int32_t* id = nullptr) {
    return DS_Resolve(g_DSListPool, args, index, REF_DsList, id);
}

// Answers with the number 1.0 or 0.0, unlike MarkTest below, which answers with a bool.
inline RValue Flag(bool b) { return RValue_Real(b ? 1.0 : 0.0); }

// The list and its position argument (argument 2). A struct position runs its valueOf, which may destroy the
// list: the handle is then resolved again.
DSList* ListAndIndex(RValue* args, int32_t* index, int32_t* id = nullptr) {
    // The list is resolved before the position is converted, so with a bad handle the position's
    // valueOf does not run and *index stays unset. Callers may read the index only after a
    // non-null return.
    DSList* l = ListArg(args, 0, id);
    if (l == nullptr) return nullptr;
    *index = Arg_GetInt32(args, 1);
    // Without the second lookup the pointer could refer to a list deleted during the conversion. A
    // plain position keeps the pointer already found.
    return DS_ArgRunsScript(&args[1]) ? ListArg(args, 0, id) : l;
}

void F_DsListCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    // Held from the allocation of the id until its slot is filled, so no other thread taking the
    // lock meets an id whose list is still missing.
    DSLockGuard lock(DS_Lock());
    const int32_t id = g_DSListPool.AllocIndex();
    // A negative id means none was available; the result then stays as the caller set it.
    if (id < 0) return;
    g_DSListPool.slots[id] = new DSList();
    result = DS_MakeHandle(REF_DsList, id);
}

void F_DsListDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    // Reads the id itself instead of going through ListArg, so that an id outside the pool, which
    // raises an error, can be told apart from an empty slot inside it, which does not.
    const int32_t id = DS_ReadHandle(args, 0, REF_DsList);
    if (id < 0 || id >= g_DSListPool.count) {
        DS_RaiseInvalidReference(0, REF_DsList, id, g_DSListPool.count);
        return;
    }
    if (DSList* l = g_DSListPool.slots[id]) {  // an empty slot in range is passed over silently
        delete l;
        // With the slot emptied, a second destroy of the same id finds null above and does
        // nothing.
        g_DSListPool.slots[id] = nullptr;
    }
}

void F_DsListClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    DSLockGuard lock(DS_Lock());
    if (DSList* l = ListArg(args)) l->Clear();
}

void F_DsListCopy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    DSList* destination = ListArg(args, 0);
    // A bad destination ends the call before the source handle is looked at.
    if (destination == nullptr) return;
    DSList* source = ListArg(args, 1);
    if (source == nullptr) return;
    destination->Assign(source);
}

void F_DsListSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSList* l = ListArg(args)) result = RValue_Real(l->count);
}

void F_DsListEmpty(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSList* l = ListArg(args)) result = Flag(l->count == 0);
}

void F_DsListAdd(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // With a handle alone there is nothing to add, and the handle is not even resolved.
    if (argc < 2) return;
    DSList* l = ListArg(args);
    if (l == nullptr) return;
    // For the arguments (list, 5, 6, 7) argc is 4, and Add runs for args[1] to args[3] in that
    // order.
    for (int32_t i = 1; i < argc; ++i) l->Add(&args[i]);
}

void F_DsListInsert(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t position;
    if (DSList* l = ListAndIndex(args, &position)) l->Insert(position, &args[2]);
}

void F_DsListSet(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1, index;
    DSList* l = ListAndIndex(args, &index, &id);
    if (l == nullptr) return;
    // Only the negative side is tested here; a position past the end goes on to DSList::Set. The
    // pre and post variants have no such test and pass the index straight on.
    if (index < 0) {
        g_OutputConsole.Output("LIST %d index is negative (%d)\n", id, index);
        return;
    }
    l->Set(index, &args[2], nullptr);
}

void F_DsListSetPre(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t index;
    DSList* l = ListAndIndex(args, &index);
    if (l == nullptr) return;
    // Answers with the new value, and only when Set reports success; otherwise result stays
    // untouched.
    if (l->Set(index, &args[2], nullptr)) DS_CopyOut(&result, &args[2]);
}

void F_DsListSetPost(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t index;
    // Here Set itself fills the result through its third argument, where the other two setters
    // pass nullptr.
    if (DSList* l = ListAndIndex(args, &index)) l->Set(index, &args[2], &result);
}

void F_DsListReplace(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t index;
    if (DSList* l = ListAndIndex(args, &index)) l->Replace(index, &args[2]);
}

void F_DsListDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t index;
    if (DSList* l = ListAndIndex(args, &index)) l->Delete(index);
}

void F_DsListFindIndex(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // args[1] is the value to look for, not a position, so ListAndIndex has no part in this.
    if (DSList* l = ListArg(args)) result = RValue_Real(l->FindIndex(&args[1]));
}

void F_DsListFindValue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t index;
    DSList* l = ListAndIndex(args, &index);
    if (l == nullptr) return;
    // When At finds no element, result keeps what the caller put there.
    if (const RValue* v = l->At(index)) DS_CopyOut(&result, v);
}

void MarkTest(RValue& result, RValue* args, uint32_t mark) {
    int32_t index;
    DSList* l = ListAndIndex(args, &index);
    if (l == nullptr) return;
    // The marks are bits kept in kind beside the kind number. Where there is no element, result
    // stays untouched rather than turning false.
    if (const RValue* v = l->At(index)) result = RValue_Bool((v->kind & mark) != 0);
}

void F_DsListIsMap(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { MarkTest(result, args, kDSMarkMap); }
void F_DsListIsList(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    MarkTest(result, args, kDSMarkList);
}

void MarkAs(RValue& result, RValue* args, uint32_t mark) {
    int32_t index;
    DSList* l = ListAndIndex(args, &index);
    if (l == nullptr) return;
    // items is indexed directly below, so the range is checked here: with a count of 3, positions
    // 0 to 2 pass and 3 answers -1.
    if (index < 0 || index >= l->count) {
        result = RValue_Real(-1);
        return;
    }
    // OR leaves the kind and earlier marks in place, so a new mark does not remove an old one.
    l->items[index].kind |= mark;
    DS_CopyOut(&result, &l->items[index]);
}

void F_DsListMarkAsList(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    MarkAs(result, args, kDSMarkList);
}

void F_DsListMarkAsMap(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    MarkAs(result, args, kDSMarkMap);
}

void F_DsListSort(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    DSList* l = ListArg(args);
    if (l == nullptr) return;
    l->Sort(Arg_GetBool(args, 1));
}

void F_DsListShuffle(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSList* l = ListArg(args)) l->Shuffle();
}

void F_DsListWrite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSList* l = ListArg(args);
    if (l == nullptr) return;
    char* text = l->Write();
    // The text from Write has to be freed here, and only after the string has been set from it.
    // Null becomes an empty string.
    RValue_SetString(&result, text ? text : "");
    MemoryManager::Free(text);
}

void F_DsListRead(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    DSList* l = ListArg(args);
    if (l == nullptr) return;
    const char* text = Arg_GetString(args, 1);
    // argc is tested first because args[2] may be read only when it was passed.
    const bool legacy = argc == 3 && Arg_GetInt32(args, 2) > 0;
    // Either conversion above may run script that destroys the list, so it is resolved again
    // before use. The upper bound follows argc, so that only arguments actually passed are
    // inspected.
    if (DS_ArgsRunScript(args, 1, argc == 3 ? 3 : 2) && (l = ListArg(args)) == nullptr) return;
    l->Read(text, legacy);
}

}  // namespace

// The last number is the argument count, with -1 for ds_list_add, which works from argc. Handlers
// that read args[2] without testing argc, such as F_DsListInsert, rely on their 3.
void DSList_RegisterBuiltins() {
    Function_Add("ds_list_create", F_DsListCreate, 0);
    Function_Add("ds_list_destroy", F_DsListDestroy, 1);
    Function_Add("ds_list_clear", F_DsListClear, 1);
    Function_Add("ds_list_copy", F_DsListCopy, 2);
    Function_Add("ds_list_size", F_DsListSize, 1);
    Function_Add("ds_list_empty", F_DsListEmpty, 1);
    Function_Add("ds_list_add", F_DsListAdd, -1);
    Function_Add("ds_list_insert", F_DsListInsert, 3);
    Function_Add("ds_list_set", F_DsListSet, 3);
    Function_Add("ds_list_set_pre", F_DsListSetPre, 3);
    Function_Add("ds_list_set_post", F_DsListSetPost, 3);
    Function_Add("ds_list_replace", F_DsListReplace, 3);
    Function_Add("ds_list_delete", F_DsListDelete, 2);
    Function_Add("ds_list_find_index", F_DsListFindIndex, 2);
    Function_Add("ds_list_find_value", F_DsListFindValue, 2);
    Function_Add("ds_list_is_map", F_DsListIsMap, 2);
    Function_Add("ds_list_is_list", F_DsListIsList, 2);
    Function_Add("ds_list_mark_as_list", F_DsListMarkAsList, 2);
    Function_Add("ds_list_mark_as_map", F_DsListMarkAsMap, 2);
    Function_Add("ds_list_sort", F_DsListSort, 2);
    Function_Add("ds_list_shuffle", F_DsListShuffle, 1);
    Function_Add("ds_list_write", F_DsListWrite, 1);
    Function_Add("ds_list_read", F_DsListRead, 2);
}
