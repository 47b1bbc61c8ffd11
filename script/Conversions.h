#pragma once
// Conversions of script values: to double, integers, bool and pointer, the text form, the two hashes, and the
// Locals object of a call.
#include <cstdint>
#include <string>

#include "script/RValue.h"

class ScriptObject;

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
// A "Locals" struct laid out as a slot array: fixed slot i, unset, holds the local of variable id base + i for
// i below span (other ids go to its property map). Taken from a free list of such objects that keeps their
// slot arrays, so that a call's Locals costs no heap allocation once the list holds one.
ScriptObject* Locals_CreateSlots(int32_t base, int32_t span);
// Frees a Locals object that its call made and no one else holds: one of Locals_CreateSlots goes back to that
// free list (its values released, its table index given back), any other to the collector's free lists.
void Locals_Free(ScriptObject* locals);
// Deletes the objects waiting on that free list (with ScriptObject_DeleteFreeLists).
void Locals_DeleteFreeList();
