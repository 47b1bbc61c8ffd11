#pragma once
// Conversions of script values: to double, integers, bool and pointer, the text form, the two hashes, and the
// Locals object of a call.
#include <cstdint>
#include <string>

#include "script/RValue.h"

class ScriptObject;
struct LocalsLayout;

// Nesting level of the text form: above 0 while inside an array or struct (strings are then quoted).
extern int32_t g_TextNestingLevel;

double RValue_ToReal(const RValue* value);
int32_t RValue_ToInt32(const RValue* value);
int64_t RValue_ToInt64(const RValue* value);
bool RValue_ToBool(const RValue* value);
int64_t RValue_ToPtr(const RValue* value);

// Appends the value's text form at *cursor of the growable buffer (*buffer, *capacity from the memory manager).
void RValue_ToText(char** cursor, char** buffer, uint32_t* capacity, const RValue* value);
// The text form as a std::string (a 16-byte growable buffer, freed afterwards).
std::string RValue_ToTextString(const RValue* value);

uint64_t RValue_Hash(const RValue* value);
uint32_t RValue_Hash32(const RValue* value);

// A "Locals" struct of n unset slots, or null when n < 1.
ScriptObject* Locals_Create(int32_t slotCount);
// The slot layout of a set of local ids (negative ones and repeats are dropped; null when none is left, or more
// than kLocalsLayoutLimit). One set gets one layout, made on first use and kept for the program's life.
constexpr int32_t kLocalsLayoutLimit = 4096;
const LocalsLayout* Locals_Layout(const int32_t* ids, int32_t count);
// A "Locals" struct laid out as a slot array: fixed slot i, unset, holds the local of variable id
// layout->ids[i] (other ids go to its property map). Taken from a free list of such objects that keeps their
// slot arrays, so that a call's Locals costs no heap allocation once the list holds one. Null for a null layout.
ScriptObject* Locals_CreateSlots(const LocalsLayout* layout);
// Frees a Locals object that its call made and no one else holds: one of Locals_CreateSlots goes back to that
// free list (its values released; it stays parked in the collector's table), any other to the collector's free
// lists.
void Locals_Free(ScriptObject* locals);
// Deletes the objects waiting on that free list (with ScriptObject_DeleteFreeLists).
void Locals_DeleteFreeList();
