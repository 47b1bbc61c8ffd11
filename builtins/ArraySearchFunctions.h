#pragma once
// The array built-ins that search an array, call a function for each element of a range (test, visit, fold,
// filter, map, copy while), remove duplicates, reverse, and combine arrays (registered in the "Math.." group).

void ArraySearchFunctions_Register();
