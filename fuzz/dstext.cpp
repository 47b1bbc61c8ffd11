// The text-form readers of every data-structure kind on outside texts: no crash, no allocation beyond what the
// text can describe, no deep recursion. The first byte picks the kind (its low three bits mod 6), the legacy flag (0x08), and whether the rest is
// read as the text itself or as the bytes of the stream (0x10: turned into its hexadecimal text here). What a reader
// accepts is written and read again: after one more round the text no longer changes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/MemoryManager.h"
#include "ds/DS.h"
#include "ds/DSGrid.h"
#include "ds/DSList.h"
#include "ds/DSMap.h"
#include "ds/DSPriority.h"
#include "ds/DSQueue.h"
#include "ds/DSStack.h"
#include "fuzz/FuzzHarness.h"
#include "script/Error.h"
#include "script/GC.h"

namespace {

std::string Hex(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

std::string Taken(char* text) {
    std::string s = text ? text : "";
    MemoryManager::Free(text);
    return s;
}

// Read (legacy when asked), then write; what a writer wrote reads back, and a second and a third round agree.
template <typename T, typename ReadFn>
void RoundTrip(const std::string& text, bool legacy, ReadFn read) {
    T first;
    if (!read(first, text.c_str(), legacy)) return;
    std::string t = Taken(first.Write());
    T second;
    if (!read(second, t.c_str(), false)) abort();
    t = Taken(second.Write());
    T third;
    if (!read(third, t.c_str(), false)) abort();
    if (Taken(third.Write()) != t) abort();
}

// Maps: array keys hash by address, so a read places them anew and the order of a text may change from round to
// round; what a writer wrote still reads back, with as many entries.
void MapRoundTrip(const std::string& text) {
    DSMap first;
    if (!first.Read(text.c_str())) return;
    std::string t = Taken(first.Write());
    DSMap second;
    if (!second.Read(t.c_str())) abort();
    t = Taken(second.Write());
    DSMap third;
    if (!third.Read(t.c_str()) || third.Count() != second.Count()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(nullptr) && GCRoots_Init() != nullptr;
    (void)ready;
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    const std::string text = (selector & 0x10) ? Hex(data + 1, size - 1)
                                               : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool legacy = (selector & 0x08) != 0;
    ErrorSuppressScope quiet;
    switch ((selector & 7) % 6) {
    case 0: RoundTrip<DSList>(text, legacy, [](DSList& l, const char* t, bool lg) { return l.Read(t, lg); }); break;
    case 1: RoundTrip<DSStack>(text, legacy, [](DSStack& s, const char* t, bool lg) { return s.Read(t, lg); }); break;
    case 2: RoundTrip<DSQueue>(text, legacy, [](DSQueue& q, const char* t, bool lg) { return q.Read(t, lg); }); break;
    case 3:
        RoundTrip<DSPriority>(text, legacy, [](DSPriority& p, const char* t, bool lg) { return p.Read(t, lg); });
        break;
    case 4: RoundTrip<DSGrid>(text, legacy, [](DSGrid& g, const char* t, bool lg) { return g.Read(t, lg); }); break;
    case 5:
        MapRoundTrip(text);  // maps have no legacy flag
        break;
    }
    static int runs = 0;
    if (++runs % 512 == 0) GC_CollectAll();
    return 0;
}
