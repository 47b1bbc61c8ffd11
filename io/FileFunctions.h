#pragma once
// Built-in registrar of the "File.." group.

void InitFileFunctions();
