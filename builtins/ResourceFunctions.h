#pragma once
// Built-in registrar of the "Resource.." group (asset queries and edits).

void InitResourceFunctions();
