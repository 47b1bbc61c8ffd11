#pragma once
// The other file built-ins: single files (exists, delete, rename, copy, attributes), directories, the parts of
// file names, the command-line parameters and environment variables.
#include <cstdint>

struct RValue;
class CInstance;

#define DIR_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
DIR_BUILTIN(F_FileExists);
DIR_BUILTIN(F_FileDelete);
DIR_BUILTIN(F_FileRename);
DIR_BUILTIN(F_FileCopy);
DIR_BUILTIN(F_FileAttributes);
DIR_BUILTIN(F_DirectoryExists);
DIR_BUILTIN(F_DirectoryCreate);
DIR_BUILTIN(F_DirectoryDestroy);
DIR_BUILTIN(F_FilenameName);
DIR_BUILTIN(F_FilenamePath);
DIR_BUILTIN(F_FilenameDir);
DIR_BUILTIN(F_FilenameDrive);
DIR_BUILTIN(F_FilenameExt);
DIR_BUILTIN(F_FilenameChangeExt);
DIR_BUILTIN(F_ParameterCount);
DIR_BUILTIN(F_ParameterString);
DIR_BUILTIN(F_EnvironmentGetVariable);
#undef DIR_BUILTIN
