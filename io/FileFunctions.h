#pragma once
// Built-in registrars of the "File.." group. The group is registered in four parts, in this order, so that every
// subsystem registers its own built-ins: InitFileFunctions (text and binary files, directories and file names,
// parameters and environment, INI files), the HTTP built-ins, the JSON built-ins, then InitZipFunctions (zip
// archives and load_csv).

void InitFileFunctions();
void InitZipFunctions();
