// A native extension library for the extension game tests: plain exports taking numbers and texts, an export
// of the engine's built-in signature, the initialisation export that receives the interface table, and an
// initialization and a finalization function that report through that table.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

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

extern "C" {

double ext_add(double a, double b) { return a + b; }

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
