/*
 * Implements the buffer built-ins that scripts call and registers them by name and argument count.
 * A handler turns script arguments into a Buffer and plain integers, raises a script error for bad
 * ones and leaves most byte work to Buffer's methods, the copy helper, the async queue or the
 * hooks; the strided copy is done here. Where later arguments may run script, a BufferHold is
 * taken before they are read, so that the buffer pointer outlives them. Deletion and resizing
 * check the counts those holds raise: useCount has every user, holdCount the part that comes from
 * holds.
 */
#include "io/BufferFunctions.h"

#include <climits>
#include <cstring>
#include <mutex>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "io/Buffer.h"
#include "io/BufferAsync.h"
#include "io/BufferCopy.h"
#include "io/BufferHooks.h"
#include "io/BufferTable.h"
#include "script/ArgMayRunScript.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"

namespace {

// Used as a format with the id as its one value, so a message passed to BufferArg in its place
// needs exactly one %d for an integer.
constexpr const char* kIllegalIndex = "Illegal Buffer Index %d";

// Handle(-1) is the "no buffer" result of the built-ins that return a new buffer: the index
// becomes 0xFFFFFFFF in the ref.
RValue Handle(int32_t id) { return RValue_Ref(RefHandle_Make(REF_Buffer, static_cast<uint32_t>(id))); }

// The id a buffer argument names: the low word of a buffer ref, or a number.
int32_t BufferIdArg(RValue* args, int32_t index) { return static_cast<int32_t>(Arg_GetRef(args, index, REF_Buffer)); }

// The buffer of a buffer argument. An id outside the table raises the reference error (with argNumber) and then
// the empty-slot message, an empty slot the empty-slot message; null after either.
Buffer* BufferArg(RValue* args, int32_t index, int32_t argNumber = 1, const char* emptyMessage = kIllegalIndex) {
    const int32_t id = BufferIdArg(args, index);
    if (!Buffer_IdInTable(id)) {
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(),
                    argNumber, "buffer", id, g_BufferTableCapacity);
        Error_Raise(emptyMessage, id);
        return nullptr;
    }
    // The id is inside the table here, so a null means an empty slot and gets the second message
    // alone.
    Buffer* b = Buffer_Get(id);
    if (!b) Error_Raise(emptyMessage, id);
    return b;
}

// A buffer that a built-in keeps using while it reads arguments that may run script (Arg_MayRunScript). That
// script may delete the buffer, so while such arguments are read and used the buffer counts one user more and
// buffer_delete refuses it as a buffer in use. Arguments of other kinds cost nothing here.
class BufferHold {
  public:
    BufferHold() = default;
    // A copy would lower the same counts a second time when it is destroyed.
    BufferHold(const BufferHold&) = delete;
    BufferHold& operator=(const BufferHold&) = delete;
    ~BufferHold() {
        // Nothing was held, so there is nothing to give back and the table lock is not taken.
        if (id_ < 0) return;
        std::lock_guard<std::recursive_mutex> lock(BufferTableLock());
        Buffer* b = Buffer_Get(id_);
        // The slot is looked up again instead of keeping a pointer. If it is empty by now, or
        // holds a buffer with another serial, the counts raised earlier are not there to lower.
        // Both counts go down together, as Of raised them together.
        if (b && b->serial == serial_) {
            b->useCount.fetch_sub(1);
            --b->holdCount;
        }
    }
    // b (the buffer of id), held when one of args[from .. to - 1] may run script.
    Buffer* Of(Buffer* b, int32_t id, const RValue* args, int32_t from, int32_t to) {
        // One object holds one buffer: once id_ is set, a further call returns its buffer unheld,
        // so a handler with two buffers needs two holds. A null b passes through, which lets
        // callers look up and hold in one expression and test for null afterwards.
        if (!b || id_ >= 0 || !Arg_MayRunScript(args, from, to)) return b;
        b->useCount.fetch_add(1);
        ++b->holdCount;
        id_ = id;
        // The serial is noted along with the id because a slot can be given to another buffer
        // later.
        serial_ = b->serial;
        return b;
    }

  private:
    int32_t id_ = -1;
    uint64_t serial_ = 0;
};

// BufferArg, with the buffer held while the arguments from .. to - 1 are read and used.
Buffer* HeldBufferArg(BufferHold* hold, RValue* args, int32_t index, int32_t from, int32_t to, int32_t argNumber = 1,
                      const char* emptyMessage = kIllegalIndex) {
    Buffer* b = BufferArg(args, index, argNumber, emptyMessage);
    // The id is taken from the argument again because the hold finds its buffer by id when it lets
    // go. from and to are argument indexes, with to one past the last: 1, 3 covers args[1] and
    // args[2].
    return hold->Of(b, b ? BufferIdArg(args, index) : -1, args, from, to);
}

// The buffer of buffer_get_type and buffer_get_alignment: other kinds give null without an error, an id outside
// the table raises the reference error only.
Buffer* QueryArg(RValue* args) {
    // The kinds listed are those read as an id below; for the rest the caller keeps the -1 it has
    // already put in the result.
    switch (RValue_GetKind(&args[0])) {
        case RVK_Number: case RVK_String: case RVK_Int32: case RVK_Int64: case RVK_Bool: case RVK_Ref: break;
        default: return nullptr;
    }
    const int32_t id = BufferIdArg(args, 0);
    if (!Buffer_IdInTable(id)) {
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), 1,
                    "buffer", id, g_BufferTableCapacity);
        return nullptr;
    }
    // An empty slot inside the table gives null with no error, unlike BufferArg, so type and
    // alignment queries answer -1 for it.
    return Buffer_Get(id);
}

// A surface argument that exists, else the error and -1.
int32_t SurfaceArg(RValue* args, int32_t index) {
    const int32_t surface = static_cast<int32_t>(Arg_GetRef(args, index, REF_Surface));
    // With no hook installed, no surface counts as existing and the caller gets the same error.
    if (!g_BufferHooks.surfaceExists || !g_BufferHooks.surfaceExists(surface)) {
        Error_Raise("surface does not exist %d", surface);
        return -1;
    }
    return surface;
}

// A new table buffer made from a block that a compression or decompression returned.
void ResultFromBlock(RValue& result, const Buffer* source, uint8_t* block, int32_t length) {
    // No new buffer comes of a null or empty block; the result keeps the value the caller set
    // before, a -1 handle in both uses.
    if (!block || length <= 0) {
        MemoryManager::Free(block);
        return;
    }
    // The new buffer takes the type and alignment of the source, so compressing a fast buffer
    // gives a fast one. The true asks to wrap the block rather than copy it, which decides who
    // frees it below.
    const int32_t id = Buffer_CreateFromMemory(block, length, true, source->type, source->alignment);
    // A fast buffer copied the block; a wrapping buffer owns it (and freed nothing when it could not be made).
    if (source->type == kBufferType_Fast || id < 0) MemoryManager::Free(block);
    if (id >= 0) result = Handle(id);
}

}  // namespace

// ---- the table ----

void F_BufferCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    const int32_t size = Arg_GetInt32(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    const int32_t alignment = Arg_GetInt32(args, 2);
    // Zero is accepted as a size; only negative ones are refused.
    if (size < 0) {
        Error_Raise("buffer_create: Illegal size %d", size);
        return;
    }
    // Both ends are allowed: 1 and kBufferMaxAlignment pass, 0 and kBufferMaxAlignment + 1 do not.
    if (alignment < 1 || alignment > kBufferMaxAlignment) {
        Error_Raise("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    const int32_t id = Buffer_Create(size, type, alignment);
    if (id >= 0) result = Handle(id);
}

// Frees a buffer that has no users. A script that runs while a built-in holds the buffer, for
// example from inside an argument conversion, finds useCount at 1 or more and gets the in-use
// error. An empty slot inside the table leaves users at 0 and raises nothing.
void F_BufferDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t id = BufferIdArg(args, 0);
    bool inTable;
    int32_t users = 0;
    {
        // The lookup, the count and the free happen under one lock, so no other holder of the lock
        // can empty or refill the slot between the test and the free.
        std::lock_guard<std::recursive_mutex> lock(BufferTableLock());
        inTable = Buffer_IdInTable(id);
        if (Buffer* b = inTable ? Buffer_Get(id) : nullptr) {
            users = b->useCount.load();
            if (users < 1) Buffer_FreeIndex(id);
        }
    }
    // The errors are raised after the lock is left.
    if (!inTable) {
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), 1,
                    "buffer", id, g_BufferTableCapacity);
        Error_Raise(kIllegalIndex, id);
    } else if (users > 0) {
        Error_Raise("Cannot delete buffer, it's in use by %d others", users);
    }
}

// Answers without BufferArg, since a missing buffer is a normal answer here and not an error. A
// number is taken as an id; a ref must be a buffer ref, so a surface ref whose index matches a
// live buffer still gives false. Other kinds, strings among them, give false.
void F_BufferExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Bool(false);
    int64_t id;
    switch (RValue_GetKind(&args[0])) {
        case RVK_Number:
        case RVK_Int32:
        case RVK_Int64: id = Arg_GetInt32(args, 0); break;
        case RVK_Ref:
            if (RefHandle_Type(args[0].bits) != REF_Buffer) return;
            id = RefHandle_Index(args[0].bits);
            break;
        default: return;
    }
    result = RValue_Bool(Buffer_Get(static_cast<int32_t>(id)) != nullptr);
}

void F_BufferGetType(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (Buffer* b = QueryArg(args)) result = RValue_Real(b->type);
}

void F_BufferGetAlignment(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (Buffer* b = QueryArg(args)) result = RValue_Real(b->alignment);
}

void F_BufferGetSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (Buffer* b = BufferArg(args, 0)) result = RValue_Real(b->size);
}

void F_BufferTell(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (Buffer* b = BufferArg(args, 0)) result = RValue_Real(b->position);
}

void F_BufferGetUsedSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (Buffer* b = BufferArg(args, 0)) result = RValue_Real(b->usedSize);
}

// Raises the used size, cut to the size. With size 100 and used size 40, asking for 60 gives 60,
// asking for 500 gives 100 and asking for 20 leaves 40.
void F_BufferSetUsedSize(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    BufferHold hold;
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 2);
    if (!b) return;
    const int32_t size = Arg_GetInt32(args, 1);
    if (size < 0) {
        Error_Raise("Illegal size passed to buffer_set_used_size %d", size);
        return;
    }
    // The used size is only ever raised, and never past the size.
    if (size > b->usedSize) b->usedSize = size < b->size ? size : b->size;
}

// Resizes a buffer that no lasting user reads in place. The hold taken here counts as a user too,
// so holdCount is subtracted: held by this call alone, the buffer has 1 - 1 = 0 users and is
// resized; with a sound made from it as well, 2 - 1 = 1 refuses it.
void F_BufferResize(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    BufferHold hold;
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 2);
    if (!b) return;
    const int32_t size = Arg_GetInt32(args, 1);
    if (size < 0) {
        Error_Raise("buffer_resize: Illegal size %d", size);
        return;
    }
    // Its users (a sound made from it, a region queued from it, a pending load) read its storage in place, which
    // a resize frees; the built-ins that hold it meanwhile read it anew.
    if (const int32_t users = b->useCount.load() - b->holdCount; users > 0) {
        Error_Raise("Cannot resize buffer, it's in use by %d others", users);
        return;
    }
    // Must come after the size argument is read and the users are counted, because script run by
    // that argument may have added a user.
    b->Resize(size);
}

void F_BufferSizeof(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(Buffer_DataTypeSize(Arg_GetInt32(args, 0)));
}

// Hands out the storage itself, not a copy, so the address is stale once the buffer is resized.
void F_BufferGetAddress(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (Buffer* b = BufferArg(args, 0)) result = RValue_Ptr(b->data);
}

// ---- typed values ----

void F_BufferWrite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    BufferHold hold;
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 3);
    if (!b) return;
    const int32_t type = Arg_GetInt32(args, 1);
    if (RValue_GetKind(&args[2]) == RVK_Undefined)
        Error_Raise("%s: argument 3 incorrect type (%s) expecting a Number (ZQGR)", Function_CurrentName(),
                    RValue_KindName(&args[2]));
    // The write's status goes back to the script as a number; the -1 set at the start remains when
    // the buffer was not found.
    result = RValue_Real(static_cast<int32_t>(b->Write(type, &args[2])));
}

void F_BufferRead(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    BufferHold hold;
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 2);
    if (!b) return;
    const int32_t type = Arg_GetInt32(args, 1);
    // An outside read is known by two signs together: a status other than Done and the marker
    // number in the result. The status is needed because the data may hold that same number, and a
    // read that is Done must return it unchanged. After other failures the result stays as Read
    // left it.
    if (b->Read(type, &result) != BufferStatus::Done && RValue_GetKind(&result) == RVK_Number &&
        result.real == kBufferReadOutside) {
        result = RValue_Real(0);
        Error_Raise("Attempting to read from outside the buffer, returning 0");
    }
}

void F_BufferPoke(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    BufferHold hold;
    // The range runs to 4 so that it takes in the value, args[3], which is handed to Poke as it
    // came and is still in use there.
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 4);
    if (!b) return;
    const int32_t offset = Arg_GetInt32(args, 1);
    const int32_t type = Arg_GetInt32(args, 2);
    b->Poke(offset, type, &args[3]);
}

void F_BufferPeek(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    BufferHold hold;
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 3);
    if (!b) return;
    const int32_t offset = Arg_GetInt32(args, 1);
    const int32_t type = Arg_GetInt32(args, 2);
    // Set just before the peek, so a peek that stores nothing gives undefined.
    RValue_SetUndefined(&result);
    b->Peek(offset, type, &result);
}

void F_BufferSeek(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    BufferHold hold;
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 3);
    if (!b) return;
    const int32_t base = Arg_GetInt32(args, 1);
    const int32_t offset = Arg_GetInt32(args, 2);
    result = RValue_Real(b->Seek(base, offset));
}

void F_BufferFill(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    BufferHold hold;
    // args[3] is passed on as it came, so the hold has to cover it as well as the numbers around
    // it.
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 5);
    if (!b) return;
    const int32_t offset = Arg_GetInt32(args, 1);
    const int32_t type = Arg_GetInt32(args, 2);
    // The script's order is offset, type, value, size, while Fill takes offset, size, type, value.
    const int32_t size = Arg_GetInt32(args, 4);
    b->Fill(offset, size, type, &args[3], -1, true);
}

// ---- files ----

void F_BufferSave(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The result is 0 whether or not Save succeeds. The offset 0 and count -1 passed below select
    // all used bytes.
    result = RValue_Real(0);
    BufferHold hold;
    if (Buffer* b = HeldBufferArg(&hold, args, 0, 1, 2)) b->Save(Arg_GetString(args, 1), 0, -1);
}

// Saves part of the used bytes. Save clamps the range: with 10 used bytes, offset 8 and size 5
// write 2 bytes, and a negative size writes from the offset to the end of the used bytes.
void F_BufferSaveExt(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    BufferHold hold;
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 4);
    if (!b) return;
    const int32_t offset = Arg_GetInt32(args, 2);
    const int32_t size = Arg_GetInt32(args, 3);
    // The name is fetched after the numbers, so no later argument conversion runs between getting
    // its text and using it.
    b->Save(Arg_GetString(args, 1), offset, size);
}

void F_BufferLoad(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    const char* name = Arg_GetString(args, 0);
    // The buffer stays outside the table until the file is loaded, so a failed load takes no slot
    // and can simply delete it. Buffer_Store then hands it to the table.
    auto* b = new GeneralBuffer(0, kBufferType_Grow, 1);
    if (b->Load(name, 0, -1, 0)) {
        const int32_t id = Buffer_AllocIndex();
        if (id >= 0) {
            Buffer_Store(id, b);
            result = Handle(id);
            return;
        }
    }
    // Both a failed load and a negative index from Buffer_AllocIndex come here, with the same
    // console message and a result of -1.
    delete b;
    g_DebugConsole.Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
}

// Loads the whole file, from its byte 0 on, to the given offset of an existing buffer. Load lets a
// grow buffer grow for it and a wrap buffer wrap.
void F_BufferLoadExt(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    BufferHold hold;
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 3);
    if (!b) return;
    const int32_t offset = Arg_GetInt32(args, 2);
    b->Load(Arg_GetString(args, 1), 0, -1, offset);
}

// Loads size bytes of the file from sourceOffset to destinationOffset of an existing buffer. The
// first offset counts in the file, the second in the buffer.
void F_BufferLoadPartial(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    BufferHold hold;
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 5);
    if (!b) return;
    const int32_t sourceOffset = Arg_GetInt32(args, 2);
    const int32_t size = Arg_GetInt32(args, 3);
    const int32_t destinationOffset = Arg_GetInt32(args, 4);
    b->Load(Arg_GetString(args, 1), sourceOffset, size, destinationOffset);
}

void F_BufferSaveAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    // The queue gets the id rather than a Buffer pointer, so no lookup or hold is made here; its
    // return value becomes the script's result. The load form below works the same way.
    const int32_t id = BufferIdArg(args, 0);
    const int32_t offset = Arg_GetInt32(args, 2);
    const int32_t size = Arg_GetInt32(args, 3);
    result = RValue_Real(BufferAsync_AddSave(id, Arg_GetString(args, 1), offset, size, nullptr, 0, 0, true, nullptr));
}

void F_BufferLoadAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    const int32_t id = BufferIdArg(args, 0);
    const int32_t offset = Arg_GetInt32(args, 2);
    const int32_t size = Arg_GetInt32(args, 3);
    result = RValue_Real(BufferAsync_AddLoad(id, Arg_GetString(args, 1), offset, size, nullptr, 0, 0, true, nullptr));
}

// ---- copies ----

void F_BufferCopy(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    // Two holds, since each keeps one buffer. The source is held from argument 1 on, because
    // reading the destination argument may run script too; the destination needs cover just for
    // args[4], read after it.
    BufferHold holdSource, holdDestination;
    Buffer* source = HeldBufferArg(&holdSource, args, 0, 1, 5, 1, "Illegal Source Buffer Index %d");
    if (!source) return;
    const int32_t sourceOffset = Arg_GetInt32(args, 1);
    const int32_t size = Arg_GetInt32(args, 2);
    // The index 3 counts from zero, while the 4 near the end is the argument number shown in the
    // error and counts from one.
    Buffer* destination = HeldBufferArg(&holdDestination, args, 3, 4, 5, 4, "Illegal Destination Buffer Index %d");
    if (!destination) return;
    const int32_t destinationOffset = Arg_GetInt32(args, 4);
    if (source == destination) {
        Error_Raise("Source and Destination buffers can't be the same");
        return;
    }
    source->CopyTo(sourceOffset, size, destination, destinationOffset, true);
}

// Copies count items of size bytes, each side with its own stride, which may be zero or negative.
// Ids are read as plain integers, so a bad one raises the source or destination message alone,
// without the reference error. Arguments are checked in the order they are read, so the first bad
// one decides the error.
void F_BufferCopyStride(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    const int32_t sourceId = Arg_GetInt32(args, 0);
    BufferHold holdSource, holdDestination;
    Buffer* source = holdSource.Of(Buffer_Get(sourceId), sourceId, args, 1, 8);
    if (!source) {
        Error_Raise("Illegal Source Buffer Index %d", sourceId);
        return;
    }
    int64_t sourceOffset = Arg_GetInt32(args, 1);
    // A negative offset counts back from the end, taken modulo the size: with size 10, -3 gives 7
    // and -23 also gives 7, while -10 gives (10 + 0) % 10 = 0, which is why the outer modulo is
    // needed. An empty buffer gives 0 and avoids a division by zero.
    if (sourceOffset < 0)
        sourceOffset = source->size > 0 ? ((source->size + sourceOffset % source->size) % source->size) : 0;
    const int32_t size = Arg_GetInt32(args, 2);
    if (size < 0) {
        Error_Raise("Size cannot be a negative number");
        return;
    }
    // Kept in 64 bits so that the item number times the stride cannot overflow in the loop below.
    const int64_t sourceStride = Arg_GetInt32(args, 3);
    const int32_t count = Arg_GetInt32(args, 4);
    if (count < 0) {
        Error_Raise("Count cannot be a negative number");
        return;
    }
    const int32_t destinationId = Arg_GetInt32(args, 5);
    Buffer* destination = holdDestination.Of(Buffer_Get(destinationId), destinationId, args, 6, 8);
    if (!destination) {
        Error_Raise("Illegal Destination Buffer Index %d", destinationId);
        return;
    }
    if (source == destination) {
        Error_Raise("Source and Destination buffers can't be the same");
        return;
    }
    int64_t destinationOffset = Arg_GetInt32(args, 6);
    const int64_t destinationStride = Arg_GetInt32(args, 7);
    // An empty copy ends before the grow step, so it does not change the destination, but all
    // argument checks above have been made.
    if (size == 0 || count == 0) return;
    if (destinationOffset < 0)
        destinationOffset = destination->size > 0
                                ? ((destination->size + destinationOffset % destination->size) % destination->size)
                                : 0;
    // A grow buffer is enlarged once, up front, to the end of its farthest item. With offset 4,
    // count 3, stride 8 and size 2 the last item starts at 20 and 22 bytes are needed; with stride
    // -2 the first item is the farthest and 6 are needed. When the need is over the limit no
    // resize is made and the copy ends at the buffer's end.
    if (destination->type == kBufferType_Grow) {
        const int64_t last = destinationOffset + (int64_t)(count - 1) * destinationStride;
        const int64_t needed = (last > destinationOffset ? last : destinationOffset) + size;
        if (needed > destination->size && needed <= INT32_MAX - kBufferMaxAlignment) destination->Resize((int32_t)needed);
    }
    // Item i copies its size bytes from sourceOffset + i x sourceStride to destinationOffset + i x
    // destinationStride. An index outside a buffer that does not wrap ends the whole copy; a wrapping buffer takes
    // it modulo its size. Runs of bytes inside both blocks are copied at once.
    const bool sourceWraps = source->type == kBufferType_Wrap && source->size > 0;
    // The size test keeps the modulo below from dividing by zero; an empty wrap buffer ends the
    // copy like any other.
    const bool destinationWraps = destination->type == kBufferType_Wrap && destination->size > 0;
    for (int64_t i = 0; i < count; ++i) {
        int64_t j = 0;
        while (j < size) {
            // Both positions are worked out from j anew for each run, so a wrap on one side does
            // not shift the other.
            int64_t s = sourceOffset + i * sourceStride + j;
            int64_t d = destinationOffset + i * destinationStride + j;
            if (s < 0 || s >= source->size) {
                if (!sourceWraps) return;
                // The remainder takes the sign of the position, so a negative one is moved up by
                // the size: in a block of 10, -3 becomes 7.
                s %= source->size;
                if (s < 0) s += source->size;
            }
            if (d < 0 || d >= destination->size) {
                if (!destinationWraps) return;
                d %= destination->size;
                if (d < 0) d += destination->size;
            }
            // The run is the least of the bytes left in the item, in the source block and in the
            // destination block. Both positions lie inside their blocks, so it is at least 1 and
            // the loop moves on. An item of 6 bytes from position 8 of a wrapping source of 10
            // copies 2 bytes, then 4 from position 0.
            int64_t run = size - j;
            if (run > source->size - s) run = source->size - s;
            if (run > destination->size - d) run = destination->size - d;
            std::memmove(destination->data + d, source->data + s, (size_t)run);
            // Raised after each run, so it covers what was copied even when a later index ends the
            // call early.
            if (d + run > destination->usedSize) destination->usedSize = (int32_t)(d + run);
            j += run;
        }
    }
}

// ---- digests, base64 and compression ----

namespace {

// buffer_md5, buffer_sha1, buffer_crc32 and buffer_base64_encode: the member's digest or text of the buffer's bytes
// [offset, offset + size).
void OverRange(RValue& result, RValue* args, void (Buffer::*over)(RValue*, int32_t, int32_t)) {
    // Holding, checking and argument reading are the same for the four built-ins; just the member
    // function differs. When the buffer is refused the result is not touched.
    BufferHold hold;
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 3);
    if (!b) return;
    const int32_t offset = Arg_GetInt32(args, 1);
    const int32_t size = Arg_GetInt32(args, 2);
    (b->*over)(&result, offset, size);
}

}  // namespace

void F_BufferMD5(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    OverRange(result, args, &Buffer::MD5);
}

void F_BufferSHA1(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    OverRange(result, args, &Buffer::SHA1);
}

void F_BufferCRC32(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    OverRange(result, args, &Buffer::CRC32);
}

void F_BufferBase64Encode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    OverRange(result, args, &Buffer::Base64Encode);
}

void F_BufferBase64Decode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Stays the result when the text does not decode or no table index is had; in both cases the
    // new buffer is deleted below.
    result = Handle(-1);
    const char* text = Arg_GetString(args, 0);
    auto* b = new GeneralBuffer(0, kBufferType_Grow, 1);
    if (b->Base64Decode(text, 0, -1)) {
        const int32_t id = Buffer_AllocIndex();
        if (id >= 0) {
            Buffer_Store(id, b);
            result = Handle(id);
            return;
        }
    }
    delete b;
}

// Decodes into an existing buffer at the given offset. It sets no result, so a failed decode is
// not reported here.
void F_BufferBase64DecodeExt(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    BufferHold hold;
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 3);
    if (!b) return;
    const int32_t offset = Arg_GetInt32(args, 2);
    b->Base64Decode(Arg_GetString(args, 1), offset, -1);
}

void F_BufferCompress(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = Handle(-1);
    const int32_t id = BufferIdArg(args, 0);
    // The hold lasts until the handler returns, as ResultFromBlock still reads the type and
    // alignment of b after the compression.
    BufferHold hold;
    Buffer* b = hold.Of(Buffer_Get(id), id, args, 1, 3);
    if (!b) {
        Error_Raise("Error in buffer_compress(): Illegal Buffer Index");
        return;
    }
    const int32_t offset = Arg_GetInt32(args, 1);
    const int32_t size = Arg_GetInt32(args, 2);
    int32_t length = 0;
    uint8_t* block = b->Compress(offset, size, &length);
    ResultFromBlock(result, b, block, length);
}

void F_BufferDecompress(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = Handle(-1);
    // The buffer is the sole argument, so no later argument can run script and no hold is needed.
    Buffer* b = Buffer_Get(BufferIdArg(args, 0));
    if (!b) {
        Error_Raise("Error in buffer_decompress(): Illegal Buffer Index");
        return;
    }
    int32_t length = 0;
    uint8_t* block = b->Decompress(&length);
    ResultFromBlock(result, b, block, length);
}

// ---- surfaces ----

void F_BufferGetSurface(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    BufferHold hold;
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 3);
    if (!b) return;
    const int32_t surface = SurfaceArg(args, 1);
    // Leaving before the seek keeps the buffer's position as it was when the surface is refused.
    if (surface < 0) return;
    // GetSurface takes no offset, so the offset is handed over through the buffer's position; the
    // call therefore moves the position the script sees. The depth form does the same.
    b->Seek(kBufferSeek_Start, Arg_GetInt32(args, 2));
    b->GetSurface(surface);
}

void F_BufferGetSurfaceDepth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Bool(false);
    BufferHold hold;
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 3);
    if (!b) return;
    const int32_t surface = SurfaceArg(args, 1);
    if (surface < 0) return;
    b->Seek(kBufferSeek_Start, Arg_GetInt32(args, 2));
    result = RValue_Bool(b->GetSurfaceDepth(surface));
}

void F_BufferSetSurface(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    BufferHold hold;
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 3);
    if (!b) return;
    const int32_t surface = SurfaceArg(args, 1);
    if (surface < 0) return;
    // The offset is passed directly here, so this handler makes no seek.
    b->SetSurface(surface, Arg_GetInt32(args, 2));
}

void F_BufferSetSurfaceDepth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Bool(false);
    BufferHold hold;
    Buffer* b = HeldBufferArg(&hold, args, 0, 1, 3);
    if (!b) return;
    const int32_t surface = SurfaceArg(args, 1);
    if (surface < 0) return;
    // False also covers a refused buffer or surface, since the result was set to it at the start.
    result = RValue_Bool(b->SetSurfaceDepth(surface, Arg_GetInt32(args, 2)));
}

// ---- vertex buffers ----

namespace {

// The messages of a transfer's checks of its vertex buffer.
struct VertexMessages {
    // Put before each of the three texts below, and before the range errors of VertexRange.
    const char* prefix;
    const char* missing;
    const char* frozen;
    const char* empty;
};
constexpr const char* kCreateMissing = "Specified vertex buffer doesn't exist.";
constexpr const char* kCreateFrozen = "Can't create buffer from frozen vertex buffer.";
constexpr const char* kCreateEmpty = "Can't create buffer from empty vertex buffer.";

// The checks shared by the vertex-buffer transfers, in their order; false after the error (prefix + text).
bool VertexSourceArg(RValue* args, const VertexMessages& m, BufferVertexSource* out) {
    const int32_t id = static_cast<int32_t>(Arg_GetRef(args, 0, REF_VertexBuffer));
    // The hook fills out with a view: its data pointer still belongs to the vertex buffer and is
    // good just as long as that buffer keeps its storage.
    if (!g_BufferHooks.vertexBuffer || !g_BufferHooks.vertexBuffer(id, out)) {
        Error_Raise("%s%s", m.prefix, m.missing);
        return false;
    }
    if (out->frozen) {
        Error_Raise("%s%s", m.prefix, m.frozen);
        return false;
    }
    // A missing format or null data is reported as empty, so past this point there is at least one
    // vertex and a data pointer.
    if (out->vertexCount <= 0 || !out->hasFormat || !out->data) {
        Error_Raise("%s%s", m.prefix, m.empty);
        return false;
    }
    return true;
}

// The first vertex and count of the _ext and copy forms, the count cut to the vertices left; false after the
// error.
bool VertexRange(const char* prefix, const BufferVertexSource& v, int32_t first, int32_t* count) {
    if (*count <= 0) {
        Error_Raise("%sSpecified number of verts invalid.", prefix);
        return false;
    }
    if (first < 0 || first >= v.vertexCount) {
        Error_Raise("%sSpecified start vertex out of range.", prefix);
        return false;
    }
    // With 10 vertices, first 7 and a count of 5, the count becomes 3. Subtracting first avoids
    // the sum first + count, which could overflow 32 bits.
    if (*count > v.vertexCount - first) *count = v.vertexCount - first;
    // The byte offsets and lengths are products with this size, so it has to be positive before
    // they are formed.
    if (v.vertexSize <= 0) {
        Error_Raise("%svertex format is invalid.", prefix);
        return false;
    }
    return true;
}

// A new buffer of count vertices from the first one; the handle, or the error.
void CreateFromVertices(RValue& result, const BufferVertexSource& v, int32_t type, int32_t alignment, int32_t first,
                        int32_t count) {
    // Widened before multiplying: 100 million vertices of 36 bytes are 3.6 billion bytes, past the
    // 32-bit range, and must reach the limit check below with their true value.
    const int64_t bytes = (int64_t)count * v.vertexSize;
    const int64_t from = (int64_t)first * v.vertexSize;
    Buffer* b = nullptr;
    if (bytes <= INT32_MAX - kBufferMaxAlignment) {
        const int32_t id = Buffer_Create((int32_t)bytes, type, alignment);
        b = Buffer_Get(id);
        if (b) {
            // The source pointer is already moved to the first vertex, so the copy starts at
            // source offset 0 and fills the new buffer from its start.
            Buffer_CopyMemoryToBuffer(b, v.data + from, (int32_t)bytes, 0, (int32_t)bytes, 0, false, false, false);
            result = Handle(id);
            return;
        }
    }
    // Reached for a block that is too large and for a buffer that could not be created; the result
    // keeps the -1 handle.
    Error_Raise("buffer_create_from_vertex_buffer: Error occurred created buffer");
}

// The vertex buffer looked at again once arguments from .. to - 1 that may have run script are read: that script
// may have deleted the buffer or filled it anew, freeing the data v points at. The checks, and the range of the
// forms that take one (count as asked, cut again), are those of the first look, so plain arguments raise nothing
// new; false after the error.
bool VertexSourceAgain(RValue* args, int32_t from, int32_t to, const VertexMessages& m, BufferVertexSource* v,
                       int32_t first = 0, int32_t askedCount = 0, int32_t* count = nullptr) {
    // When none of these arguments can run script, the first look still holds and v is used as it
    // is.
    if (!Arg_MayRunScript(args, from, to)) return true;
    if (!VertexSourceArg(args, m, v)) return false;
    // A null count marks the form that takes the whole vertex buffer and has no range to check.
    if (!count) return true;
    *count = askedCount;
    // The cut starts from the count as asked, not from the one already cut. If 8 were asked and
    // cut to 3, and script then refilled the buffer with 100 vertices, a start of 7 now gives 8.
    return VertexRange(m.prefix, *v, first, count);
}

// The vertex buffer, type and alignment both buffer_create_from_vertex_buffer forms begin with; false once the
// error is raised.
bool VertexCreateArgs(RValue* args, const VertexMessages& m, BufferVertexSource* v, int32_t* type,
                      int32_t* alignment) {
    // Checked before type and alignment are read, so a bad vertex buffer is reported ahead of a
    // bad alignment.
    if (!VertexSourceArg(args, m, v)) return false;
    *type = Arg_GetInt32(args, 1);
    *alignment = Arg_GetInt32(args, 2);
    if (*alignment < 1 || *alignment > kBufferMaxAlignment) {
        Error_Raise("%sIllegal alignment size", m.prefix);
        return false;
    }
    return true;
}

}  // namespace

void F_BufferCreateFromVertexBuffer(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = Handle(-1);
    constexpr VertexMessages kMessages = {"buffer_create_from_vertex_buffer: ", kCreateMissing, kCreateFrozen,
                                          kCreateEmpty};
    BufferVertexSource v;
    int32_t type, alignment;
    if (!VertexCreateArgs(args, kMessages, &v, &type, &alignment)) return;
    // Has to follow the reading of type and alignment and come before v is used, since either
    // argument may have run script that replaced the vertex data.
    if (!VertexSourceAgain(args, 1, 3, kMessages, &v)) return;
    // A format id that no longer resolves is refused as the other forms refuse it.
    if (v.vertexSize <= 0) {
        Error_Raise("buffer_create_from_vertex_buffer: vertex format is invalid.");
        return;
    }
    CreateFromVertices(result, v, type, alignment, 0, v.vertexCount);
}

void F_BufferCreateFromVertexBufferExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = Handle(-1);
    constexpr VertexMessages kMessages = {"buffer_create_from_vertex_buffer_ext: ", kCreateMissing, kCreateFrozen,
                                          kCreateEmpty};
    BufferVertexSource v;
    int32_t type, alignment;
    if (!VertexCreateArgs(args, kMessages, &v, &type, &alignment)) return;
    const int32_t first = Arg_GetInt32(args, 3);
    // The count as asked is kept apart from the cut one because the second look cuts it afresh.
    const int32_t asked = Arg_GetInt32(args, 4);
    int32_t count = asked;
    if (!VertexRange(kMessages.prefix, v, first, &count)) return;
    // The second look covers arguments 1 to 4, and the copy follows with no argument read in
    // between.
    if (!VertexSourceAgain(args, 1, 5, kMessages, &v, first, asked, &count)) return;
    CreateFromVertices(result, v, type, alignment, first, count);
}

void F_BufferCopyFromVertexBuffer(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    constexpr VertexMessages kMessages = {"buffer_copy_from_vertex_buffer: ", "Illegal Vertex Buffer Index",
                                          "Can't copy from frozen vertex buffer.",
                                          "Can't copy from empty vertex buffer."};
    // The destination's id is checked before the vertex buffer, but whether its slot is filled
    // only after the vertex range, which sets the order of the errors.
    const int32_t destinationId = BufferIdArg(args, 3);
    if (!Buffer_IdInTable(destinationId)) {
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), 4,
                    "buffer", destinationId, g_BufferTableCapacity);
        return;
    }
    BufferVertexSource v;
    if (!VertexSourceArg(args, kMessages, &v)) return;
    const int32_t first = Arg_GetInt32(args, 1);
    const int32_t asked = Arg_GetInt32(args, 2);
    int32_t count = asked;
    if (!VertexRange(kMessages.prefix, v, first, &count)) return;
    BufferHold hold;
    // The buffer is looked up after arguments 1 and 2 are read, so the hold has just the offset,
    // args[4], left to cover.
    Buffer* destination = hold.Of(Buffer_Get(destinationId), destinationId, args, 4, 5);
    if (!destination) {
        Error_Raise("%sIllegal Destination Buffer Index", kMessages.prefix);
        return;
    }
    const int32_t destinationOffset = Arg_GetInt32(args, 4);
    // The hold protects the destination, not the vertex buffer, so the vertex data is looked up
    // again after the last argument.
    if (!VertexSourceAgain(args, 1, 5, kMessages, &v, first, asked, &count)) return;
    // The size of the whole vertex buffer is checked, not just the part to copy. As first + count
    // is at most vertexCount, the 32-bit products in the call below then fit as well.
    const int64_t total = (int64_t)v.vertexCount * v.vertexSize;
    if (total > INT32_MAX) return;
    // The whole vertex data is the source and the range picks the part: with 24-byte vertices,
    // first 2 and count 3 take 72 bytes from byte 48. A destination of size 0 may grow whatever
    // its type.
    Buffer_CopyMemoryToBuffer(destination, v.data, (int32_t)total, first * v.vertexSize, count * v.vertexSize,
                              destinationOffset, destination->type == kBufferType_Grow || destination->size == 0,
                              destination->type == kBufferType_Wrap, false);
}

// ---- registration ----

void InitBuffersFunctions() {
    // A game starts with no buffer group of the previous one open: its collected entries are dropped unstarted.
    BufferAsync_Reset();
    struct Entry {
        const char* name;
        BuiltinFunction* function;
        int32_t argc;
    };
    // Handlers index args without looking at how many were passed, so the count must cover the
    // highest index read: buffer_copy_stride reads args[7] and is entered with 8. A change to a
    // handler's arguments needs the same change here.
    static const Entry kEntries[] = {
        {"buffer_create", F_BufferCreate, 3},
        {"buffer_delete", F_BufferDelete, 1},
        {"buffer_write", F_BufferWrite, 3},
        {"buffer_read", F_BufferRead, 2},
        {"buffer_poke", F_BufferPoke, 4},
        {"buffer_peek", F_BufferPeek, 3},
        {"buffer_seek", F_BufferSeek, 3},
        {"buffer_save", F_BufferSave, 2},
        {"buffer_save_ext", F_BufferSaveExt, 4},
        {"buffer_load", F_BufferLoad, 1},
        {"buffer_load_ext", F_BufferLoadExt, 3},
        {"buffer_load_partial", F_BufferLoadPartial, 5},
        {"buffer_save_async", F_BufferSaveAsync, 4},
        {"buffer_load_async", F_BufferLoadAsync, 4},
        {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
        {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
        {"buffer_async_group_option", F_BufferAsyncGroupOption, 2},
        {"buffer_copy", F_BufferCopy, 5},
        {"buffer_copy_stride", F_BufferCopyStride, 8},
        {"buffer_exists", F_BufferExists, 1},
        {"buffer_get_type", F_BufferGetType, 1},
        {"buffer_get_alignment", F_BufferGetAlignment, 1},
        {"buffer_fill", F_BufferFill, 5},
        {"buffer_get_size", F_BufferGetSize, 1},
        {"buffer_tell", F_BufferTell, 1},
        {"buffer_resize", F_BufferResize, 2},
        {"buffer_md5", F_BufferMD5, 3},
        {"buffer_sha1", F_BufferSHA1, 3},
        {"buffer_crc32", F_BufferCRC32, 3},
        {"buffer_base64_encode", F_BufferBase64Encode, 3},
        {"buffer_base64_decode", F_BufferBase64Decode, 1},
        {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
        {"buffer_sizeof", F_BufferSizeof, 1},
        {"buffer_get_address", F_BufferGetAddress, 1},
        {"buffer_get_surface", F_BufferGetSurface, 3},
        {"buffer_get_surface_depth", F_BufferGetSurfaceDepth, 3},
        {"buffer_set_surface", F_BufferSetSurface, 3},
        {"buffer_set_surface_depth", F_BufferSetSurfaceDepth, 3},
        {"buffer_get_used_size", F_BufferGetUsedSize, 1},
        {"buffer_set_used_size", F_BufferSetUsedSize, 2},
        {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
        {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
        {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
        {"buffer_compress", F_BufferCompress, 3},
        {"buffer_decompress", F_BufferDecompress, 1},
    };
    for (const Entry& e : kEntries) Function_Add(e.name, e.function, e.argc);
}
