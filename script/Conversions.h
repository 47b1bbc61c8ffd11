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
