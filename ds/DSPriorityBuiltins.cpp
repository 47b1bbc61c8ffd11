// The ds_priority_* built-ins (main thread; no lock).
#include "core/MemoryManager.h"
#include "ds/DSPriority.h"
#include "script/Function.h"

namespace {

// Null means that the handle named no live queue, and callers then return with their result
// untouched. When id is given it receives the slot number, which F_DsPriorityDestroy needs.
DSPriority* QueueArg(RValue* args, int32_t index = 0, int32_t* id = nullptr) {
    return DS_Resolve(g_DSPriorityPool, args, index, REF_DsPriority, id);
}

void F_DsPriorityCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    const int32_t id = g_DSPriorityPool.AllocIndex();
    // Without a free id no queue is made and the script gets no handle.
    if (id < 0) return;
    g_DSPriorityPool.slots[id] = new DSPriority();
    result = DS_MakeHandle(REF_DsPriority, id);
}

void F_DsPriorityDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    DSPriority* q = QueueArg(args, 0, &id);
    if (q == nullptr) return;
    delete q;
    // Must follow the delete: the pool would otherwise keep a dangling pointer that later calls
    // with this id would resolve to.
    g_DSPriorityPool.slots[id] = nullptr;
}

void F_DsPriorityClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSPriority* q = QueueArg(args)) q->Clear();
}

// Both queues are resolved before Assign empties the destination, so a bad source costs it
// nothing. Copying a queue onto itself changes nothing.
void F_DsPriorityCopy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    DSPriority* destination = QueueArg(args, 0);
    if (destination == nullptr) return;
    DSPriority* source = QueueArg(args, 1);
    if (source == nullptr) return;
    destination->Assign(source);
}

void F_DsPrioritySize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSPriority* q = QueueArg(args)) result = RValue_Real(q->count);
}

void F_DsPriorityEmpty(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSPriority* q = QueueArg(args)) result = RValue_Real(q->count == 0 ? 1 : 0);
}

// The value comes first and the priority second. Adding a value that is already queued makes a
// second pair, and the lookups by value then see the one in the lower slot.
void F_DsPriorityAdd(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSPriority* q = QueueArg(args)) q->Add(&args[1], &args[2]);
}

void F_DsPriorityChangePriority(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSPriority* q = QueueArg(args)) q->ChangePriority(&args[1], &args[2]);
}

void F_DsPriorityFindPriority(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSPriority* q = QueueArg(args);
    if (q == nullptr) return;
    // A value that is not queued leaves the result unset, so it cannot be mistaken for a stored
    // priority of 0.
    const int32_t i = q->FindValue(&args[1]);
    if (i >= 0) DS_CopyOut(&result, &q->priorities[i]);
}

void F_DsPriorityDeleteValue(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSPriority* q = QueueArg(args)) q->DeleteValue(&args[1]);
}

// On an empty queue this gives the number 0, while ds_priority_find_min leaves its result unset;
// the same holds for the maximum pair of built-ins.
void F_DsPriorityDeleteMin(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSPriority* q = QueueArg(args)) q->DeleteMin(&result);
}

void F_DsPriorityDeleteMax(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSPriority* q = QueueArg(args)) q->DeleteMax(&result);
}

void F_DsPriorityFindMin(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSPriority* q = QueueArg(args);
    if (q == nullptr) return;
    const int32_t i = q->FindMin();
    // Returns the value of the chosen pair, not its priority, and leaves the pair queued.
    if (i >= 0) DS_CopyOut(&result, &q->values[i]);
}

void F_DsPriorityFindMax(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSPriority* q = QueueArg(args);
    if (q == nullptr) return;
    const int32_t i = q->FindMax();
    if (i >= 0) DS_CopyOut(&result, &q->values[i]);
}

void F_DsPriorityWrite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSPriority* q = QueueArg(args);
    if (q == nullptr) return;
    // The text belongs to this function, so it is freed once the result has been set from it.
    char* text = q->Write();
    RValue_SetString(&result, text ? text : "");
    MemoryManager::Free(text);
}

void F_DsPriorityRead(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    DSPriority* q = QueueArg(args);
    if (q == nullptr) return;
    const char* text = Arg_GetString(args, 1);
    // The flag is read only when exactly three arguments came; with any other number the text is
    // read as not legacy.
    const bool legacy = argc == 3 && Arg_GetBool(args, 2);
    // Reading the arguments may have run script code that destroyed the queue, so q is resolved
    // again before use. Argument 2 is part of the test only when it was read.
    if (DS_ArgsRunScript(args, 1, argc == 3 ? 3 : 2) && (q = QueueArg(args)) == nullptr) return;
    q->Read(text, legacy);
}

}  // namespace

// The counts follow what the handlers read: F_DsPriorityAdd uses args[1] and args[2] without
// looking at argc, so it is registered with 3. A handler that starts reading another argument
// needs its number raised here.
void DSPriority_RegisterBuiltins() {
    Function_Add("ds_priority_create", F_DsPriorityCreate, 0);
    Function_Add("ds_priority_destroy", F_DsPriorityDestroy, 1);
    Function_Add("ds_priority_clear", F_DsPriorityClear, 1);
    Function_Add("ds_priority_copy", F_DsPriorityCopy, 2);
    Function_Add("ds_priority_size", F_DsPrioritySize, 1);
    Function_Add("ds_priority_empty", F_DsPriorityEmpty, 1);
    Function_Add("ds_priority_add", F_DsPriorityAdd, 3);
    Function_Add("ds_priority_change_priority", F_DsPriorityChangePriority, 3);
    Function_Add("ds_priority_find_priority", F_DsPriorityFindPriority, 2);
    Function_Add("ds_priority_delete_value", F_DsPriorityDeleteValue, 2);
    Function_Add("ds_priority_delete_min", F_DsPriorityDeleteMin, 1);
    Function_Add("ds_priority_find_min", F_DsPriorityFindMin, 1);
    Function_Add("ds_priority_delete_max", F_DsPriorityDeleteMax, 1);
    Function_Add("ds_priority_find_max", F_DsPriorityFindMax, 1);
    Function_Add("ds_priority_write", F_DsPriorityWrite, 1);
    Function_Add("ds_priority_read", F_DsPriorityRead, 2);
}
