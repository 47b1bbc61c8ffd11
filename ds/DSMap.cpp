#include "ds/DSMap.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "core/ConsoleOutput.h"
#include "script/ScriptString.h"

namespace {

std::vector<DSMap*> g_mapPool;
int32_t g_mapPoolCount = 0;

// CRC-32 register without the final inversion over the key: a string's bytes, else the value's 8 bytes as a
// double.
uint32_t HashKey(const RValue* key) {
    uint32_t crc = 0xFFFFFFFFu;
    auto update = [&crc](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            crc ^= p[i];
            for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    };
    const uint32_t kind = RValue_GetKind(key);
    if (kind == RVK_String) {
        const char* text = key->str ? ScriptString_Text(key->str) : nullptr;
        if (text) update(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
        return crc;
    }
    if (kind == RVK_Undefined || kind == RVK_Unset) return 0;
    double d = RValue_GetReal(key);
    update(reinterpret_cast<const uint8_t*>(&d), sizeof d);
    return crc;
}

bool KeysEqual(const RValue* a, const RValue* b) {
    const bool sa = RValue_GetKind(a) == RVK_String, sb = RValue_GetKind(b) == RVK_String;
    if (sa != sb) return false;
    if (sa) {
        const char* ta = a->str ? ScriptString_Text(a->str) : "";
        const char* tb = b->str ? ScriptString_Text(b->str) : "";
        return std::strcmp(ta ? ta : "", tb ? tb : "") == 0;
    }
    return RValue_GetReal(a) == RValue_GetReal(b);
}

}  // namespace

DSMap::DSMap() : buckets(new Bucket[256]()), mask(255), count(0) {}

DSMap::~DSMap() {
    for (int32_t b = mask; b >= 0; --b) {
        for (Node* n = buckets[b].first; n;) {
            Node* next = n->next;
            RValue_Free(&n->pair.key);
            RValue_Free(&n->pair.value);
            delete n;
            n = next;
        }
    }
    delete[] buckets;
}

DSMapPair* DSMap::Find(const RValue* key) const {
    const uint32_t h = HashKey(key);
    for (Node* n = buckets[h & mask].first; n; n = n->next)
        if (n->hash == h && KeysEqual(&n->pair.key, key)) return &n->pair;
    return nullptr;
}

DSMapPair* DSMap::Find(const char* key) const {
    RValue k = RValue_Undefined();
    RValue_InitString(&k, key);
    DSMapPair* p = Find(&k);
    RValue_Free(&k);
    return p;
}

bool DSMap::Add(const RValue* key, const RValue* value) {
    if (Find(key)) return false;
    Node* n = new Node{nullptr, HashKey(key), {RValue_Undefined(), RValue_Undefined()}};
    RValue_Copy(&n->pair.key, key);
    RValue_Copy(&n->pair.value, value);
    Bucket& b = buckets[n->hash & mask];
    if (b.last) b.last->next = n;
    else b.first = n;
    b.last = n;
    ++count;
    return true;
}

bool DSMap::AddKeyValue(const char* key, double number, const char* value) {
    RValue k = RValue_Undefined(), v = RValue_Real(number);
    RValue_InitString(&k, key ? key : "");
    if (value) RValue_InitString(&v, value);
    const bool added = Add(&k, &v);
    RValue_Free(&k);
    RValue_Free(&v);
    return added;
}

// The data-structure lock is the one global lock that GlobalLock_Enter takes.
std::recursive_mutex& DS_Lock() { return GlobalLock_Mutex(); }

int32_t DSMap_AllocIndex() {
    std::lock_guard<std::recursive_mutex> guard(DS_Lock());
    for (int32_t i = 0; i < g_mapPoolCount; ++i)
        if (g_mapPool[i] == nullptr) return i;
    if (g_mapPoolCount >= static_cast<int32_t>(g_mapPool.size())) g_mapPool.resize(g_mapPool.size() + 16, nullptr);
    return g_mapPoolCount++;
}

void DSMap_Store(int32_t id, DSMap* map) {
    std::lock_guard<std::recursive_mutex> guard(DS_Lock());
    if (id >= 0 && id < g_mapPoolCount) g_mapPool[id] = map;
}

int32_t DSMap_CreateFromValues(int32_t n, ...) {
    DSMap* map = new DSMap();
    va_list args;
    va_start(args, n);
    for (int32_t i = 0; i < n; ++i) {
        const char* key = va_arg(args, const char*);
        const double number = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddKeyValue(key, number, text);
    }
    va_end(args);
    std::lock_guard<std::recursive_mutex> guard(DS_Lock());
    const int32_t id = DSMap_AllocIndex();
    g_mapPool[id] = map;
    return id;
}

DSMap* DSMap_Get(int32_t id) {
    std::lock_guard<std::recursive_mutex> guard(DS_Lock());
    return id >= 0 && id < g_mapPoolCount ? g_mapPool[id] : nullptr;
}

void DSMap_Destroy(int32_t id) {
    DSMap* map = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(DS_Lock());
        if (id < 0 || id >= g_mapPoolCount) return;
        map = g_mapPool[id];
        g_mapPool[id] = nullptr;
    }
    delete map;
}

void DSMap_DestroyAll() {
    std::lock_guard<std::recursive_mutex> guard(DS_Lock());
    for (int32_t i = 0; i < g_mapPoolCount; ++i) {
        delete g_mapPool[i];
        g_mapPool[i] = nullptr;
    }
    g_mapPoolCount = 0;
}

int32_t DSMap_LiveCount() {
    std::lock_guard<std::recursive_mutex> guard(DS_Lock());
    int32_t n = 0;
    for (int32_t i = 0; i < g_mapPoolCount; ++i) n += g_mapPool[i] != nullptr;
    return n;
}
