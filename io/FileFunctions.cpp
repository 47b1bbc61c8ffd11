/*
 * Binds the names scripts call to the C++ functions behind them. InitFileFunctions first clears
 * what an earlier game left in the file tables, the INI state and the file search, then registers
 * the file, directory, file name, parameter and INI functions; InitZipFunctions registers the zip
 * functions and load_csv and resets nothing.
 */
#include "io/FileFunctions.h"

#include "io/CSV.h"
#include "io/DirectoryFunctions.h"
#include "io/FileFind.h"
#include "io/FileHandles.h"
#include "io/INIFunctions.h"
#include "io/ZipFile.h"
#include "script/Function.h"

// Calling this while a game is running would drop its open files, INI and search, because the
// resets run on each call and not just the first.
void InitFileFunctions() {
    // A game starts with no file, INI or file search left by the previous one; what is still open is dropped unwritten.
    FileTables_Reset();
    INI_Reset();
    // Back to the starting state: inactive, index 0, no names.
    g_FileFind = FileFindState{};
    Function_Add("file_bin_open", F_FileBinOpen, 2);
    Function_Add("file_bin_rewrite", F_FileBinRewrite, 1);
    Function_Add("file_bin_close", F_FileBinClose, 1);
    Function_Add("file_bin_position", F_FileBinPosition, 1);
    Function_Add("file_bin_size", F_FileBinSize, 1);
    Function_Add("file_bin_seek", F_FileBinSeek, 2);
    Function_Add("file_bin_read_byte", F_FileBinReadByte, 1);
    Function_Add("file_bin_write_byte", F_FileBinWriteByte, 2);
    Function_Add("file_text_open_from_string", F_FileTextOpenFromString, 1);
    Function_Add("file_text_open_read", F_FileTextOpenRead, 1);
    Function_Add("file_text_open_write", F_FileTextOpenWrite, 1);
    Function_Add("file_text_open_append", F_FileTextOpenAppend, 1);
    Function_Add("file_text_close", F_FileTextClose, 1);
    Function_Add("file_text_read_string", F_FileTextReadString, 1);
    Function_Add("file_text_read_real", F_FileTextReadReal, 1);
    Function_Add("file_text_readln", F_FileTextReadln, 1);
    Function_Add("file_text_eof", F_FileTextEof, 1);
    Function_Add("file_text_eoln", F_FileTextEoln, 1);
    Function_Add("file_text_write_string", F_FileTextWriteString, 2);
    Function_Add("file_text_write_real", F_FileTextWriteReal, 2);
    Function_Add("file_text_writeln", F_FileTextWriteln, 1);
    // The last number is the argument count and has to cover what the function reads, because
    // functions such as F_FileCopy index args without looking at argc: it reads arguments 0 and 1,
    // hence 2.
    Function_Add("file_exists", F_FileExists, 1);
    Function_Add("file_delete", F_FileDelete, 1);
    Function_Add("file_rename", F_FileRename, 2);
    Function_Add("file_copy", F_FileCopy, 2);
    Function_Add("directory_exists", F_DirectoryExists, 1);
    Function_Add("directory_create", F_DirectoryCreate, 1);
    Function_Add("directory_destroy", F_DirectoryDestroy, 1);
    Function_Add("file_find_first", F_FileFindFirst, 2);
    // Takes no arguments, like file_find_close, because both work on the one search held in
    // g_FileFind.
    Function_Add("file_find_next", F_FileFindNext, 0);
    Function_Add("file_find_close", F_FileFindClose, 0);
    // F_FileAttributes needs the second argument as the mask of wanted bits.
    Function_Add("file_attributes", F_FileAttributes, 2);
    Function_Add("filename_name", F_FilenameName, 1);
    Function_Add("filename_path", F_FilenamePath, 1);
    Function_Add("filename_dir", F_FilenameDir, 1);
    Function_Add("filename_drive", F_FilenameDrive, 1);
    Function_Add("filename_ext", F_FilenameExt, 1);
    Function_Add("filename_change_ext", F_FilenameChangeExt, 2);
    // F_ParameterCount reads no argument, while parameter_string takes the index.
    Function_Add("parameter_count", F_ParameterCount, 0);
    Function_Add("parameter_string", F_ParameterString, 1);
    Function_Add("environment_get_variable", F_EnvironmentGetVariable, 1);
    Function_Add("ini_open_from_string", F_IniOpenFromString, 1);
    Function_Add("ini_open", F_IniOpen, 1);
    // No argument tells it which INI to close, so scripts work with one at a time.
    Function_Add("ini_close", F_IniClose, 0);
    Function_Add("ini_read_string", F_IniReadString, 3);
    Function_Add("ini_read_real", F_IniReadReal, 3);
    Function_Add("ini_write_string", F_IniWriteString, 3);
    Function_Add("ini_write_real", F_IniWriteReal, 3);
    Function_Add("ini_key_exists", F_IniKeyExists, 2);
    Function_Add("ini_section_exists", F_IniSectionExists, 1);
    Function_Add("ini_key_delete", F_IniKeyDelete, 2);
    Function_Add("ini_section_delete", F_IniSectionDelete, 1);
}

// Kept apart from the resets above, so running it leaves open files and a search in progress as
// they are.
void InitZipFunctions() {
    Function_Add("zip_unzip", F_ZipUnzip, 2);
    Function_Add("zip_unzip_async", F_ZipUnzipAsync, 2);
    Function_Add("zip_create", F_ZipCreate, -1);
    Function_Add("zip_add_file", F_ZipAddFile, 3);
    Function_Add("zip_save", F_ZipSave, 2);
    // May be registered before the grid hooks are filled; a load made before then simply yields no
    // grid.
    Function_Add("load_csv", F_LoadCsv, 1);
}
