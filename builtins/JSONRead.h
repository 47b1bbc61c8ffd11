#pragma once
// JSON text back into values: script values (structs and arrays) for json_parse, data structures (ds_map and
// ds_list) for json_decode and the machine-bound map save. json-c tokenises with a nesting limit of 128 levels;
// the marker strings of the writer (builtins/JSON.h) come back as the values they stand for.
//
//   RValue v = RValue_Undefined();
//   if (!JSON_ParseText(&v, "{\"a\":[1,2]}")) puts(g_JSONLastError);
//   int32_t map = JSON_DecodeToMap("{\"a\":1}");     // -1 when the text does not parse
#include <cstddef>
#include <cstdint>

struct json_object;
struct RValue;
class DSList;
class DSMap;
struct JSONFilterCallback;

// The nesting limit of the tokener.
constexpr int kJSONMaxDepth = 128;

// The value holding the current read filter (called for every value read, leaves first), or null.
extern RValue* g_JSONReadFilter;
// The read filter prepared for its calls while json_parse runs with one (builtins/JSON.h).
extern JSONFilterCallback g_JSONReadCallback;
// 1 while json_parse keeps marker strings as strings.
extern uint8_t g_JSONKeepMarkers;
// The text of the last parse failure: a json-c error text or "extra characters at the end of JSON".
extern const char* g_JSONLastError;
// 1 (the default) refuses text after the JSON value; the game's options clear it.
extern uint8_t g_JSONStrict;

// Parses the text into result (undefined first); false with g_JSONLastError set when it does not parse. A null
// text gives true and undefined.
bool JSON_ParseText(RValue* result, const char* text);
// The value for a tree into result, converting children first and calling the read filter under key.
void JSON_ObjectToValue(RValue* result, const char* key, json_object* tree);

// Under the data-structure lock: the id of a new map built from an object tree; nested objects and arrays
// become nested maps and lists (their ids as numbers marked as map or list).
int32_t JSON_ObjectToMap(json_object* tree);
// The id of a new list filled from an array (the parent's member `key` when a key is given, else the parent).
int32_t JSON_ArrayToList(json_object* parent, const char* key);
void JSON_FillMapFromObject(DSMap* map, json_object* tree);
void JSON_FillListFromArray(DSList* list, json_object* tree);
// A null, boolean, number or string leaf as a map value: booleans as the numbers 1 and 0, markers recognised.
void JSON_ScalarToMapValue(RValue* out, json_object* leaf);
// A "@ref " marker back into a ref value (undefined for an unknown type name or text without "(").
void JSON_ParseRefMarker(RValue* result, const char* text);
// Parses the text (any trailing text ignored) and builds a map of its object root; -1 when the text does not
// parse or its root is no object. Takes the data-structure lock.
int32_t JSON_DecodeToMap(const char* text);

// The tree of a text with the 128-level tokener and the offset where the value ended; null with *error set
// (the tokener's error code) when the text gives no tree. Released by the caller.
json_object* JSON_Tokenise(const char* text, int* error, size_t* end);
