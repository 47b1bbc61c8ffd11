#pragma once
// The array built-ins that measure arrays and read and write single elements, also of arrays of arrays, and
// "@@array_set_owner@@" (registered in the "Math.." group).

void ArrayElementFunctions_Register();
