#pragma once
// The array built-ins that create, compare, copy, resize, push, pop, shift, insert, delete, take the first and
// last element of, sort and shuffle script arrays (registered in the "Math.." group).
struct RValue;
struct ScriptArray;

// result becomes a new array stamped with the current owner stamp; null when none could be made.
ScriptArray* Array_NewResult(RValue* result);

void ArrayFunctions_Register();
