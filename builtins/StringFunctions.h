#pragma once
// The string built-ins (character access, search, editing, case, trimming, splitting, joining, iteration),
// registered in the "Math.." group.

void StringFunctions_Register();
