// The JSON readers on outside text: json_parse's reader (strict or lax, markers kept or not) and the reader into
// data structures, with deep nesting, huge numbers, invalid UTF-8 and marker strings. What a reader accepts is
// written and read again: the writer's text always parses, and settles to one tree. The first byte chooses the reader
// and its switches.
#include <json-c/json.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "builtins/JSON.h"
#include "builtins/JSONRead.h"
#include "ds/DS.h"
#include "ds/DSMap.h"
#include "fuzz/FuzzHarness.h"
#include "script/ConversionScope.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/Variable.h"

namespace {

std::string Printed(json_object* tree) {
    JsonObjectPtr owned(tree);
    const char* text = tree ? json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN) : "null";
    return text ? text : "null";
}

// Parses the text into a value and writes it again; false when the text does not parse.
bool Rewrite(const std::string& text, std::string* written) {
    HeldValue value;
    if (!JSON_ParseText(&value.v, text.c_str()))
        return false;
    *written = Printed(JSON_ValueToObject(nullptr, &value.v));
    return true;
}

void ValueRoundTrip(const std::string& text) {
    std::string first, second, third;
    if (!Rewrite(text, &first))
        return;
    // The writer's text parses; after one more round (which settles kinds: a small int64 reads back as a number)
    // writing gives the same tree again, members compared by name (a struct's member order is its property
    // map's).
    if (!Rewrite(first, &second) || !Rewrite(second, &third))
        abort();
    int error;
    size_t end;
    JsonObjectPtr a(JSON_Tokenise(second.c_str(), &error, &end)), b(JSON_Tokenise(third.c_str(), &error, &end));
    if (!json_object_equal(a.get(), b.get()))
        abort();
}

void MapRoundTrip(const std::string& text) {
    const int32_t id = JSON_DecodeToMap(text.c_str());
    if (id < 0)
        return;
    std::string written;
    {
        DSLockGuard lock(DS_Lock());
        written = Printed(JSON_MapToObject(DSMap_Get(id)));
    }
    if (JSON_DecodeToMap(written.c_str()) < 0)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(nullptr) && GCRoots_Init() != nullptr;
    (void)ready;
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    ErrorSuppressScope quiet;
    g_JSONStrict = (selector & 1) ? 0 : 1;
    g_JSONKeepMarkers = (selector & 2) ? 1 : 0;
    if (selector & 4)
        MapRoundTrip(text);
    else
        ValueRoundTrip(text);
    g_JSONKeepMarkers = 0;
    static int runs = 0;
    if (++runs % 256 == 0) {
        DS_DestroyAll();
        GC_CollectAll();
    }
    return 0;
}
