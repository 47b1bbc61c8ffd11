// A native extension library for the extension game tests: plain exports taking numbers and texts, an export
// of the engine's built-in signature, the initialisation export that receives the interface table, an
// initialization and a finalization function that report through that table, and an export that looks a window
// handle up on the X server.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace {

// The interface table handed to the initialisation export, copied as an extension keeps it.
void* g_Table[100];
uint64_t g_TableSize = 0;
int g_InitCalls = 0;
std::string g_PreGraphicsArgument = "(not called)";
// The four engine functions handed to the "RegisterCallbacks" export.
void* g_Callbacks[4] = {};

template <typename F>
F SlotOf(int i) {
    return reinterpret_cast<F>(g_Table[i]);
}

void Output(const char* text) {
    if (g_TableSize) SlotOf<void (*)(const char*, ...)>(1)("%s", text);
}

}  // namespace

// The engine's value and instance, as far as this library touches them.
struct RValue {
    double real;
    uint32_t flags;
    uint32_t kind;
};
class CInstance;
struct ZQTavellInterface;

void ZQExtensionInitialise(const ZQTavellInterface* table, unsigned long size) {
    std::memcpy(g_Table, table, sizeof g_Table);
    g_TableSize = size;
}

// Built-in signature: the result is the argument count times 10 plus the first argument.
void ext_builtin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    result.real = argc * 10 + (argc > 0 ? args[0].real : 0.0);
    result.flags = 0;
    result.kind = 0;
}

// The engine's value kinds this library makes or reads.
constexpr uint32_t kKindUndefined = 5;
constexpr int32_t kNoIndex = int32_t(0x80000000u);

// Slot 23 stores the argument at index 2 of the result (a new array), slot 24 reads it back into item 0 and
// slot 23 without an index copies the array into item 1's place of a second array: the result is [a, 0, a].
void ext_array_slots(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    auto setIndexed = SlotOf<void (*)(RValue*, RValue*, void*, int32_t)>(23);
    auto index = SlotOf<bool (*)(RValue*, RValue*, void*, int32_t, bool, bool)>(24);
    SlotOf<void (*)(RValue*)>(27)(&result);
    if (argc < 1) return;
    setIndexed(&result, &args[0], nullptr, 2);
    RValue item{0, 0, kKindUndefined};
    if (!index(&item, &result, nullptr, 2, false, false)) return;
    setIndexed(&result, &item, nullptr, 0);
    SlotOf<void (*)(RValue*)>(27)(&item);
}

// Slot 24 reading item args[1] of the array args[0]: the item, or the text "refused" when the read failed.
void ext_array_read(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SlotOf<void (*)(RValue*)>(27)(&result);
    const int32_t at = SlotOf<int32_t (*)(RValue*, int32_t)>(11)(args, 1);
    if (!SlotOf<bool (*)(RValue*, RValue*, void*, int32_t, bool, bool)>(24)(&result, &args[0], nullptr, at, false,
                                                                            false))
        SlotOf<void (*)(RValue*, const char*)>(28)(&result, "refused");
}

// Slot 92 with room for args[1] names: "<written>/<total>:" followed by the names sorted when all fitted, or
// "total <n>" for a room of -1 (no count given).
void ext_member_names(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    auto names = SlotOf<int32_t (*)(RValue*, const char**, int32_t*)>(92);
    const int32_t room = SlotOf<int32_t (*)(RValue*, int32_t)>(11)(args, 1);
    std::string text;
    if (room < 0) {
        text = "total " + std::to_string(names(&args[0], nullptr, nullptr));
    } else {
        std::vector<const char*> out(size_t(room) + 1, nullptr);
        int32_t count = room;
        const int32_t total = names(&args[0], out.data(), &count);
        std::vector<std::string> sorted(out.begin(), out.begin() + count);
        std::sort(sorted.begin(), sorted.end());
        text = std::to_string(count) + "/" + std::to_string(total) + ":";
        if (count == total)
            for (const std::string& n : sorted) text += " " + n;
    }
    SlotOf<void (*)(RValue*)>(27)(&result);
    SlotOf<void (*)(RValue*, const char*)>(28)(&result, text.c_str());
}

namespace {

// The completion of the library's own HTTP requests: an HTTP event (62) whose map says which request it was.
int32_t RequestDone(void*, void* user, int32_t* map) {
    *map = SlotOf<int32_t (*)(int32_t, ...)>(47)(1, "from", 0.0, static_cast<const char*>(user));
    return 62;
}
void RequestCleaned(void*) { Output("request cleaned up\n"); }

}  // namespace

extern "C" {

// Slot 58 on a list's element.
double ext_mark_map(double list, double index) {
    SlotOf<void (*)(int32_t, int32_t)>(58)(int32_t(list), int32_t(index));
    return 0;
}

// A sprite downloaded through the table: slot 38 makes the sprite and its request, slot 33 fetches the URL with
// slots 36 and 37 as its completion; the new sprite's index.
double ext_sprite_from_url(const char* url) {
    int32_t sprite = -1;
    void* request = SlotOf<void* (*)(int32_t*, int32_t, int32_t, int32_t, uint32_t)>(38)(&sprite, 0, 0, 1, 0);
    SlotOf<bool (*)(const char*, void*, void*, void*)>(33)(url, g_Table[36], g_Table[37], request);
    return sprite;
}

// A post (slot 34) and a general request (slot 35) with the library's own completion.
double ext_http_requests(const char* url) {
    auto done = reinterpret_cast<void*>(&RequestDone);
    auto cleaned = reinterpret_cast<void*>(&RequestCleaned);
    static char post[] = "post", request[] = "request";
    const bool a =
        SlotOf<bool (*)(const char*, const char*, void*, void*, void*)>(34)(url, "body", done, cleaned, post);
    static const uint8_t body[] = {1, 2, 3};
    const bool b = SlotOf<bool (*)(const char*, const char*, const char*, const uint8_t*, void*, void*, void*,
                                   int32_t)>(35)(url, "PUT", "X-Test: 1\r\n", body, done, cleaned, request, 3);
    return (a ? 1 : 0) + (b ? 2 : 0);
}

// Slot 0 with a line of n 'x' characters followed by "!".
double ext_debug_line(double n) {
    const std::string text(size_t(n), 'x');
    SlotOf<void (*)(const char*, ...)>(0)("%s!\n", text.c_str());
    return 0;
}

// Slot 62 or 64 (slot) writing the path of name into a buffer of size bytes (plus the path's length when relative)
// that lies at the start of a larger area: "<result> [<the text in the buffer>] <untouched or overrun>", the last
// saying whether the area past the buffer kept its bytes.
const char* ext_path_into(double slot, const char* name, double size, double relative) {
    using PathSlot = bool (*)(char*, int32_t, const char*);
    static std::string text;
    char area[1024];
    std::memset(area, '#', sizeof area);
    int32_t n = int32_t(size);
    if (relative != 0) {
        SlotOf<PathSlot>(int(slot))(area, int32_t(sizeof area), name);
        n += int32_t(strnlen(area, sizeof area));
        std::memset(area, '#', sizeof area);
    }
    const bool ok = SlotOf<PathSlot>(int(slot))(area, n, name);
    bool untouched = true;
    for (size_t i = size_t(std::max(n, 0)); i < sizeof area; ++i) untouched = untouched && area[i] == '#';
    const std::string held = n > 0 ? std::string(area, strnlen(area, size_t(n))) : "";
    text = std::string(ok ? "1" : "0") + " [" + held + "] " + (untouched ? "untouched" : "overrun");
    return text.c_str();
}

double ext_add(double a, double b) { return a + b; }

// A window handle as an X11 window id: the window's width on the display of DISPLAY, or -1 when the display
// cannot be opened or holds no such window (the request's error is caught, not fatal).
double ext_x11_window_width(const char* handle) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return -1;
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    const Status found = handle ? XGetWindowAttributes(display, Window(uintptr_t(handle)), &attributes) : 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return found ? attributes.width : -1;
}

// Run before the window exists when "options.ini" names this library.
void PreGraphicsInitialisation(const char* argument) { g_PreGraphicsArgument = argument ? argument : "(null)"; }
const char* ext_pregraphics() { return g_PreGraphicsArgument.c_str(); }

// Bound at start-up: keeps the engine's event and map functions.
double ext_RegisterCallbacks(void* post, void* create, void* addReal, void* addString) {
    g_Callbacks[0] = post;
    g_Callbacks[1] = create;
    g_Callbacks[2] = addReal;
    g_Callbacks[3] = addString;
    return 0;
}

// A map made through the kept functions: "n" = 7 given at creation, "x" = 2.5 and "s" = "text" added after.
double ext_make_map() {
    for (void* c : g_Callbacks)
        if (!c) return -1;
    auto create = reinterpret_cast<int32_t (*)(int32_t, ...)>(g_Callbacks[1]);
    auto addReal = reinterpret_cast<bool (*)(int32_t, const char*, double)>(g_Callbacks[2]);
    auto addString = reinterpret_cast<bool (*)(int32_t, const char*, const char*)>(g_Callbacks[3]);
    const int32_t map = create(1, "n", 7.0, static_cast<const char*>(nullptr));
    addReal(map, "x", 2.5);
    addString(map, "s", "text");
    return map;
}

const char* ext_greet(const char* who) {
    static std::string text;
    text = std::string("hello ") + (who ? who : "(null)");
    return text.c_str();
}

// A text and a number: the text's length times the number; -1 for a null text.
double ext_len_times(const char* text, double x) { return text ? double(std::strlen(text)) * x : -1.0; }

double ext_sum6(double a, double b, double c, double d, double e, double f) {
    return a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * f;
}

const char* ext_null_text() { return nullptr; }

double ext_table_size() { return double(g_TableSize); }

double ext_init_calls() { return g_InitCalls; }

// The version text and a text option of the extension "TestExt", through the table.
const char* ext_version() {
    return g_TableSize ? SlotOf<const char* (*)(const char*)>(99)("TestExt") : "no table";
}
const char* ext_unknown_version() {
    return g_TableSize ? SlotOf<const char* (*)(const char*)>(99)("NoSuchExt") : "no table";
}
const char* ext_option(const char* name) {
    return g_TableSize ? SlotOf<const char* (*)(const char*, const char*)>(95)("TestExt", name) : "no table";
}

double ext_init() {
    ++g_InitCalls;
    Output("ext_init ran\n");
    return 0;
}

double ext_final() {
    Output("ext_final ran\n");
    return 0;
}

}  // extern "C"
