/*
 * Hands out small integer ids for buffers and owns the buffers behind them. A slot goes from empty
 * to reserved to filled: Buffer_AllocIndex marks it, the creating function builds the buffer, and
 * Buffer_Store puts it in, while Buffer_FreeIndex gives the id back when building fails. Emptied
 * slots are handed out again, so an id kept for long is checked by serial. Use counts bind
 * Buffer_DeleteIfUnused but not Buffer_FreeIndex, which deletes regardless.
 */
#include "io/BufferTable.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "io/Buffer.h"
#include "script/Error.h"

Buffer** g_BufferTable = nullptr;
int32_t g_BufferTableCapacity = 0;

namespace {

constexpr int32_t kFirstCapacity = 32;

// The mark of a reserved slot: an id handed out whose buffer is not stored yet.
Buffer* const kReserved = reinterpret_cast<Buffer*>(alignof(Buffer));

}  // namespace

// The lock is built on the first call, so it is ready even for code that runs during static
// initialisation. It must be re-entrant: Buffer_FreeIndexIfSerial, for one, calls Buffer_FreeIndex
// while already holding it.
std::recursive_mutex& BufferTableLock() {
    static std::recursive_mutex lock;
    return lock;
}

bool Buffer_IdInTable(int32_t id) { return id >= 0 && id < g_BufferTableCapacity; }

Buffer* Buffer_Get(int32_t id) {
    if (!Buffer_IdInTable(id)) return nullptr;
    Buffer* b = g_BufferTable[id];
    // The reservation mark is non-null but points at no object, so it must not reach a caller that
    // would dereference it.
    return b == kReserved ? nullptr : b;
}

int32_t Buffer_AllocIndex() {
    std::lock_guard<std::recursive_mutex> lock(BufferTableLock());
    // The lowest empty slot wins, so a freed id can come back with the very next creation.
    for (int32_t i = 0; i < g_BufferTableCapacity; ++i) {
        if (!g_BufferTable[i]) {
            g_BufferTable[i] = kReserved;
            return i;
        }
    }
    // Computed in 64 bits so that doubling cannot overflow before the limit check. With 8-byte
    // pointers the limit is 268435455 slots, so growth stops at 134217728.
    const int64_t grown = g_BufferTableCapacity ? (int64_t)g_BufferTableCapacity * 2 : kFirstCapacity;
    if (grown > INT32_MAX / (int64_t)sizeof(Buffer*)) return -1;
    auto* table = static_cast<Buffer**>(MemoryManager::Realloc(g_BufferTable, (uint64_t)grown * sizeof(Buffer*)));
    if (!table) return -1;
    // The old capacity is the first slot of the added part: a full table of 32 grows to 64 and
    // hands out id 32.
    const int32_t id = g_BufferTableCapacity;
    g_BufferTable = table;
    g_BufferTableCapacity = (int32_t)grown;
    g_BufferTable[id] = kReserved;
    return id;
}

// Overwrites the slot without deleting what it held, so the id should come from Buffer_AllocIndex
// and be stored once.
void Buffer_Store(int32_t id, Buffer* buffer) {
    std::lock_guard<std::recursive_mutex> lock(BufferTableLock());
    if (Buffer_IdInTable(id)) g_BufferTable[id] = buffer;
}

void Buffer_FreeIndex(int32_t id) {
    std::lock_guard<std::recursive_mutex> lock(BufferTableLock());
    if (!Buffer_IdInTable(id)) return;
    Buffer* doomed = g_BufferTable[id];
    // The slot is emptied before the delete, so a lookup made while the destructor runs finds no
    // half-destroyed buffer.
    g_BufferTable[id] = nullptr;
    if (doomed != kReserved) delete doomed;
}

uint64_t Buffer_SerialOf(int32_t id) {
    std::lock_guard<std::recursive_mutex> lock(BufferTableLock());
    const Buffer* b = Buffer_Get(id);
    return b ? b->serial : 0;
}

// Comparing and freeing happen under one hold of the lock, so the slot cannot change hands in
// between. If id 5 held serial 8 and now holds serial 9, a call with 8 does nothing.
void Buffer_FreeIndexIfSerial(int32_t id, uint64_t serial) {
    std::lock_guard<std::recursive_mutex> lock(BufferTableLock());
    const Buffer* b = Buffer_Get(id);
    if (b != nullptr && b->serial == serial) Buffer_FreeIndex(id);
}

int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment) {
    if (type < kBufferType_Fixed || type > kBufferType_VBuffer) {
        Error_Raise("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                    "buffer_vbuffer");
        return -1;
    }
    // Reserving first lets the buffer be built without this function holding the lock, as other
    // threads skip the marked slot.
    const int32_t id = Buffer_AllocIndex();
    if (id < 0) return -1;
    Buffer* b = nullptr;
    try {
        if (type == kBufferType_Fast)
            b = new FastBuffer(size, alignment);
        else
            b = new GeneralBuffer(size, type, alignment);
    } catch (...) {
        // An allocation failure raised as a script error: the reserved id goes back before the error leaves.
        Buffer_FreeIndex(id);
        throw;
    }
    // The slot still holds the reservation mark here, so Buffer_FreeIndex would not delete the
    // buffer; it has to be deleted separately.
    if (!b->storage) {
        delete b;
        Buffer_FreeIndex(id);
        return -1;
    }
    Buffer_Store(id, b);
    return id;
}

int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns, int32_t type, int32_t alignment) {
    const int32_t id = Buffer_AllocIndex();
    if (id < 0) return -1;
    Buffer* b = nullptr;
    try {
        if (type == kBufferType_Fast) {
            b = new FastBuffer(size, alignment);
            if (b->storage) b->WriteArray(kBufferData_U8, static_cast<const uint8_t*>(memory), size);
        } else {
            b = GeneralBuffer::Wrap(memory, size, type, alignment, owns);
        }
    } catch (...) {
        Buffer_FreeIndex(id);
        throw;
    }
    // A fast buffer must hold the whole copy, so one without storage or of another size than asked
    // for is given up.
    if (type == kBufferType_Fast && (!b->storage || b->size != size)) {
        delete b;
        Buffer_FreeIndex(id);
        return -1;
    }
    b->usedSize = b->size;
    Buffer_Store(id, b);
    return id;
}

void Buffer_DecUseCount(int32_t id) {
    std::lock_guard<std::recursive_mutex> lock(BufferTableLock());
    if (!Buffer_IdInTable(id)) {
        g_DebugConsole.Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", id);
        return;
    }
    Buffer* b = Buffer_Get(id);
    if (!b) {
        g_DebugConsole.Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", id);
        return;
    }
    int32_t count = b->useCount.load();
    // A failed exchange reloads count, so the zero test runs again on the fresh value and the
    // count cannot drop below zero.
    do {
        if (count <= 0) {
            g_DebugConsole.Output("Decrementing buffer ref count to less than zero\n");
            return;
        }
    } while (!b->useCount.compare_exchange_weak(count, count - 1));
}

bool Buffer_IncUseCount(int32_t id) {
    // Holding the lock across lookup and increment keeps Buffer_DeleteIfUnused from deleting the
    // buffer between the two.
    std::lock_guard<std::recursive_mutex> lock(BufferTableLock());
    Buffer* b = Buffer_Get(id);
    if (!b) return false;
    b->useCount.fetch_add(1);
    return true;
}

bool Buffer_DeleteIfUnused(int32_t id) {
    std::lock_guard<std::recursive_mutex> lock(BufferTableLock());
    Buffer* b = Buffer_Get(id);
    if (!b) return false;
    if (const int32_t users = b->useCount.load(); users > 0) {
        g_DebugConsole.Output("Cannot delete buffer, it's in use by %d others\n", users);
        return false;
    }
    Buffer_FreeIndex(id);
    return true;
}
