#pragma once
// The ids of script files: the binary-file table (file_bin_*) and the text-file table (file_text_*), ids 1 to
// 31 in each, every file a BufferFile held in memory from its open to its close.
#include <cstdint>

struct BufferFile;
struct RValue;
class CInstance;

constexpr int32_t kFileSlots = 32;  // ids 1 to 31; id 0 is never used

// Binary-file modes as file_bin_open takes them (any other value opens as read and write).
enum : int32_t {
    kBinaryMode_Read = 0,
    kBinaryMode_Write = 1,
    kBinaryMode_ReadWrite = 2,
};

// Text-file states.
enum : int32_t {
    kTextState_Free = 0,
    kTextState_Read = 1,
    kTextState_Write = 2,
};

struct BinaryFileSlot {
    bool inUse = false;
    char* name = nullptr;  // the path the file was opened under (owned)
    int32_t mode = 0;
    BufferFile* file = nullptr;
};

struct TextFileSlot {
    int32_t state = kTextState_Free;
    char* name = nullptr;  // owned
    BufferFile* file = nullptr;
};

struct FileTables {
    BinaryFileSlot binary[kFileSlots];
    TextFileSlot text[kFileSlots];
};
extern FileTables g_FileTables;

// Empties both tables (registration): files still held are freed without being written.
void FileTables_Reset();
// Shut-down: every binary file still open is closed (written back when opened for writing) and its slot
// cleared. Text files are left as they are.
void File_CloseAll();

// The file_bin_* and file_text_* built-ins.
#define FILE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
FILE_BUILTIN(F_FileBinOpen);
FILE_BUILTIN(F_FileBinRewrite);
FILE_BUILTIN(F_FileBinClose);
FILE_BUILTIN(F_FileBinPosition);
FILE_BUILTIN(F_FileBinSize);
FILE_BUILTIN(F_FileBinSeek);
FILE_BUILTIN(F_FileBinReadByte);
FILE_BUILTIN(F_FileBinWriteByte);
FILE_BUILTIN(F_FileTextOpenFromString);
FILE_BUILTIN(F_FileTextOpenRead);
FILE_BUILTIN(F_FileTextOpenWrite);
FILE_BUILTIN(F_FileTextOpenAppend);
FILE_BUILTIN(F_FileTextClose);
FILE_BUILTIN(F_FileTextReadString);
FILE_BUILTIN(F_FileTextReadReal);
FILE_BUILTIN(F_FileTextReadln);
FILE_BUILTIN(F_FileTextEof);
FILE_BUILTIN(F_FileTextEoln);
FILE_BUILTIN(F_FileTextWriteString);
FILE_BUILTIN(F_FileTextWriteReal);
FILE_BUILTIN(F_FileTextWriteln);
#undef FILE_BUILTIN
