// The ds_queue_* built-ins (main thread; no lock).
#include "core/MemoryManager.h"
#include "ds/DSQueue.h"
#include "script/Function.h"

namespace {

// Turns the handle in args[index] into its queue. Handlers that call it stop on null, so result
// then stays as it was passed in. The optional id receives the pool slot, which destroy needs.
DSQueue* QueueArg(RValue* args, int32_t index = 0, int32_t* id = nullptr) {
    return DS_Resolve(g_DSQueuePool, args, index, REF_DsQueue, id);
}

void F_DsQueueCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    const int32_t id = g_DSQueuePool.AllocIndex();
    if (id < 0) return;
    g_DSQueuePool.slots[id] = new DSQueue();
    result = DS_MakeHandle(REF_DsQueue, id);
}

void F_DsQueueDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    DSQueue* q = QueueArg(args, 0, &id);
    if (q == nullptr) return;
    delete q;
    // The slot has to become null once the object is deleted: DSQueue_DestroyAll deletes whatever
    // the slots still hold, so a stale pointer would be deleted twice.
    g_DSQueuePool.slots[id] = nullptr;
}

void F_DsQueueClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSQueue* q = QueueArg(args)) q->Clear();
}

void F_DsQueueCopy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    DSQueue* destination = QueueArg(args, 0);
    if (destination == nullptr) return;
    DSQueue* source = QueueArg(args, 1);
    if (source == nullptr) return;
    destination->Assign(source);
}

void F_DsQueueSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSQueue* q = QueueArg(args)) result = RValue_Real(q->Size());
}

void F_DsQueueEmpty(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Compares the two positions rather than testing end for 0: three enqueues followed by three
    // dequeues leave start = end = 3, which is an empty queue.
    if (DSQueue* q = QueueArg(args)) result = RValue_Real(q->end == q->start ? 1 : 0);
}

void F_DsQueueEnqueue(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    DSQueue* q = QueueArg(args);
    if (q == nullptr) return;
    // Values go in from left to right: with 5, 6, 7 after the handle, argc is 4 and 5 is the first
    // to come out.
    for (int32_t i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}

void F_DsQueueDequeue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSQueue* q = QueueArg(args)) q->Dequeue(&result);
}

void F_DsQueueHead(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSQueue* q = QueueArg(args);
    if (q == nullptr) return;
    if (const RValue* v = q->Head()) DS_CopyOut(&result, v);
}

void F_DsQueueTail(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSQueue* q = QueueArg(args);
    if (q == nullptr) return;
    if (const RValue* v = q->Tail()) DS_CopyOut(&result, v);
}

void F_DsQueueWrite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSQueue* q = QueueArg(args);
    if (q == nullptr) return;
    char* text = q->Write();
    // Even an empty queue writes four header words (16 bytes, 32 hex digits), so null here means
    // the text could not be made, and script gets an empty string instead.
    RValue_SetString(&result, text ? text : "");
    MemoryManager::Free(text);
}

void F_DsQueueRead(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    DSQueue* q = QueueArg(args);
    if (q == nullptr) return;
    const char* text = Arg_GetString(args, 1);
    const bool legacy = argc == 3 && Arg_GetInt32(args, 2) > 0;
    // Fetching the arguments can run script, and that script may destroy this very queue, so the
    // handle is resolved again before q is used.
    if (DS_ArgsRunScript(args, 1, argc == 3 ? 3 : 2) && (q = QueueArg(args)) == nullptr) return;
    q->Read(text, legacy);
}

}  // namespace

void DSQueue_RegisterBuiltins() {
    Function_Add("ds_queue_create", F_DsQueueCreate, 0);
    Function_Add("ds_queue_destroy", F_DsQueueDestroy, 1);
    Function_Add("ds_queue_clear", F_DsQueueClear, 1);
    Function_Add("ds_queue_copy", F_DsQueueCopy, 2);
    Function_Add("ds_queue_size", F_DsQueueSize, 1);
    Function_Add("ds_queue_empty", F_DsQueueEmpty, 1);
    Function_Add("ds_queue_enqueue", F_DsQueueEnqueue, -1);
    Function_Add("ds_queue_dequeue", F_DsQueueDequeue, 1);
    Function_Add("ds_queue_head", F_DsQueueHead, 1);
    Function_Add("ds_queue_tail", F_DsQueueTail, 1);
    Function_Add("ds_queue_write", F_DsQueueWrite, 1);
    Function_Add("ds_queue_read", F_DsQueueRead, 2);
}
