// The debugger's view of the data structures: paged reads of lists, maps, stacks, queues, priority queues and
// grids (command 13), the pool sizes of the run state, and the setting of one element (command 17).
#include <mutex>

#include "debug/DebugPacket.h"
#include "debug/DebugServerInternal.h"
#include "ds/DS.h"
#include "ds/DSGrid.h"
#include "ds/DSList.h"
#include "ds/DSMap.h"
#include "ds/DSPriority.h"
#include "ds/DSQueue.h"
#include "ds/DSStack.h"
#include "core/ConsoleOutput.h"
#include "script/RValue.h"
#include "script/ScriptString.h"

namespace {

constexpr int32_t kPage = 50;

// u32 total, then u32 count: a negative start shows everything when it fits in one page, else nothing.
int32_t PageWindow(DebugReplyWriter& w, int32_t total, int32_t* start) {
    int32_t count;
    if (*start < 0) {
        *start = 0;
        count = total <= kPage ? total : 0;
    } else if (*start >= total) {
        count = 0;
    } else {
        count = total - *start < kPage ? total - *start : kPage;
    }
    w.U32(static_cast<uint32_t>(total));
    w.U32(static_cast<uint32_t>(count));
    return count;
}

bool Exists(uint32_t kind, int32_t index) {
    switch (kind) {
    case 0: return g_DSListPool.Get(index) != nullptr;
    case 1: return g_DSMapPool.Get(index) != nullptr;
    case 2: return g_DSStackPool.Get(index) != nullptr;
    case 3: return g_DSQueuePool.Get(index) != nullptr;
    case 4: return g_DSPriorityPool.Get(index) != nullptr;
    case 5: return g_DSGridPool.Get(index) != nullptr;
    default: return false;
    }
}

void WriteStructure(DebugReplyWriter& w, uint32_t kind, int32_t index, int32_t start) {
    switch (kind) {
    case 0: {
        DSList* l = g_DSListPool.Get(index);
        int32_t n = PageWindow(w, l->Count(), &start);
        for (int32_t i = 0; i < n; ++i) Debug_WriteValue(w, l->At(start + i));
        break;
    }
    case 1: {
        std::lock_guard<std::recursive_mutex> lock(DS_Lock());
        DSMap* m = g_DSMapPool.Get(index);
        const int32_t size = m->Count();
        const int32_t from = start;
        int32_t n = PageWindow(w, size, &start);
        int32_t seen = 0, written = 0;
        m->ForEach([&](const DSMapPair& p) {
            if (seen++ < start || written >= n) return;
            Debug_WriteValue(w, &p.key);
            Debug_WriteValue(w, &p.value);
            ++written;
        });
        for (; written < n; ++written)
            g_DebugConsole.Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, from, n);
        break;
    }
    case 2: {
        DSStack* s = g_DSStackPool.Get(index);
        int32_t n = PageWindow(w, s->count, &start);
        for (int32_t i = 0; i < n; ++i) Debug_WriteValue(w, &s->items[s->count - 1 - start - i]);
        break;
    }
    case 3: {
        DSQueue* q = g_DSQueuePool.Get(index);
        int32_t n = PageWindow(w, q->Size(), &start);
        for (int32_t i = 0; i < n; ++i) Debug_WriteValue(w, &q->items[q->start + start + i]);
        break;
    }
    case 4: {
        DSPriority* p = g_DSPriorityPool.Get(index);
        int32_t n = PageWindow(w, p->count, &start);
        for (int32_t i = 0; i < n; ++i) {
            Debug_WriteValue(w, &p->values[start + i]);
            const RValue* pr = &p->priorities[start + i];
            uint32_t k = pr->kind & kRValueKindMask;
            w.F64(k == RVK_Number || k == RVK_Bool ? pr->real : k == RVK_Int32 ? pr->i32 : k == RVK_Int64 ? double(pr->i64) : 0.0);
        }
        break;
    }
    case 5: {
        DSGrid* g = g_DSGridPool.Get(index);
        w.U32(static_cast<uint32_t>(g->width));
        w.U32(static_cast<uint32_t>(g->height));
        int32_t first = 0, columns = 0;
        if (start < 0) columns = int64_t(g->width) * g->height <= 400 ? g->width : 0;
        else if (start < g->width) first = start, columns = 1;
        if (!g->cells) columns = 0;
        w.U32(static_cast<uint32_t>(columns));
        for (int32_t x = first; x < first + columns; ++x)
            for (int32_t y = 0; y < g->height; ++y) Debug_WriteValue(w, g->Cell(x, y));
        break;
    }
    default: break;
    }
}

// The element a set-element request names, or null when the structure or position does not exist.
RValue* Element(uint32_t kind, int32_t index, int32_t position) {
    if (position < 0) return nullptr;
    switch (kind) {
    case 0: {
        DSList* l = g_DSListPool.Get(index);
        return l && position < l->Count() ? const_cast<RValue*>(l->At(position)) : nullptr;
    }
    case 1: {
        DSMap* m = g_DSMapPool.Get(index);
        if (!m || position >= m->Count()) return nullptr;
        RValue* found = nullptr;
        int32_t seen = 0;
        m->ForEach([&](const DSMapPair& p) {
            if (seen++ == position) found = const_cast<RValue*>(&p.value);
        });
        return found;
    }
    case 2: {
        DSStack* s = g_DSStackPool.Get(index);
        return s && position < s->count ? &s->items[s->count - 1 - position] : nullptr;
    }
    case 3: {
        DSQueue* q = g_DSQueuePool.Get(index);
        return q && position < q->Size() ? &q->items[q->start + position] : nullptr;
    }
    case 4: {
        DSPriority* p = g_DSPriorityPool.Get(index);
        return p && position < p->count ? &p->values[position] : nullptr;
    }
    default: return nullptr;
    }
}

}  // namespace

void Debug_ReadDataStructures(DebugPacketReader& r, DebugReplyWriter& w) {
    uint32_t n = r.U32();
    size_t at = w.Placeholder();
    uint32_t written = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t kind = r.U32(), index = r.U32();
        int32_t start = r.S32();
        if (r.Overrun()) break;
        w.U32(kind);
        w.U32(index);
        w.U32(start < 0 ? 0 : static_cast<uint32_t>(start));
        ++written;
        if (kind > 5) continue;
        if (!Exists(kind, static_cast<int32_t>(index))) {
            w.U32(0xFFFFFFFFu);
            continue;
        }
        WriteStructure(w, kind, static_cast<int32_t>(index), start);
    }
    w.Patch(at, written);
}

void Debug_SetDSElement(DebugPacketReader& r, DebugReplyWriter& w) {
    uint32_t kind = r.U32(), index = r.U32(), position = r.U32(), y = r.U32(), isString = r.U32();
    RValue value = RValue_Undefined();
    if (isString == 1) {
        std::string text = r.Text();
        ScriptString* s = ScriptString_Create(text.c_str(), static_cast<uint32_t>(text.size()));
        value.str = s;
        value.flags = 0;
        value.kind = RVK_String;
    } else {
        value = RValue_Real(r.F64());
    }
    bool ok = false;
    if (!r.Overrun()) {
        const int32_t id = static_cast<int32_t>(index), p = static_cast<int32_t>(position);
        if (kind == 5) {
            DSGrid* g = g_DSGridPool.Get(id);
            if (g && g->InRange(p, static_cast<int32_t>(y))) {
                g->SetCell(p, static_cast<int32_t>(y), &value);
                ok = true;
            }
        } else {
            std::lock_guard<std::recursive_mutex> lock(DS_Lock());
            if (RValue* e = Element(kind, id, p)) {
                RValue_Assign(e, &value);
                ok = true;
            }
        }
    }
    RValue_Free(&value);
    w.U32(ok ? 1 : 0);
}

void Debug_WriteDSCounts(DebugReplyWriter& w) {
    w.U32(static_cast<uint32_t>(g_DSListPool.count));
    w.U32(static_cast<uint32_t>(g_DSStackPool.count));
    w.U32(static_cast<uint32_t>(g_DSMapPool.count));
    w.U32(static_cast<uint32_t>(g_DSQueuePool.count));
    w.U32(static_cast<uint32_t>(g_DSPriorityPool.count));
    w.U32(static_cast<uint32_t>(g_DSGridPool.count));
}
