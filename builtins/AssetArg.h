#pragma once
// How the asset built-ins read an asset argument: a reference of the asset's type or a plain number, checked
// against the asset's table.
//
//   int32_t id = AssetArg_Index(args, 0, REF_Path, PathCount(), PathInUse, false);
//   if (id < 0) return;   // the invalid-reference error was raised (or suppressed): the neutral result stands
#include <cstdint>

struct RValue;

// The index of argument i read as a handle of the type; -1 after raising "<built-in> argument <i+1> invalid
// reference to (<type>) - requested <index> max is <count>" for an index outside 0..count-1, and, when
// emptyIsError, for a slot that inUse refuses. An empty slot that is no error gives -1 silently.
int32_t AssetArg_Index(RValue* args, int32_t i, uint32_t type, int32_t count, bool (*inUse)(int32_t),
                       bool emptyIsError);
// The index of argument i for the *_exists built-ins: -1 for undefined, a struct or a reference of another
// type, else the reference's index or the number read as a 32-bit integer. Never raises.
int32_t AssetArg_ExistsIndex(const RValue* value, uint32_t type);
// The index of argument i for the *_get_name built-ins (the accessor's type error for a wrong kind, no range
// error).
int32_t AssetArg_Plain(RValue* args, int32_t i, uint32_t type);
