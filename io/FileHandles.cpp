#include "io/FileHandles.h"

#include <cstdio>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "io/Buffer.h"
#include "io/BufferCopy.h"
#include "io/BufferFile.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "script/ArgMayRunScript.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptString.h"

FileTables g_FileTables;

namespace {

constexpr size_t kReadStringStart = 1024;

// The lowest free id of a table, or -1.
template <typename Slot, typename Free>
int32_t LowestFree(Slot* slots, Free isFree) {
    for (int32_t id = 1; id < kFileSlots; ++id)
        if (isFree(slots[id])) return id;
    return -1;
}

void ReplaceName(char** slot, const char* name) {
    MemoryManager::Free(*slot);
    *slot = name ? MemoryManager::StrDup(name) : nullptr;
}

bool InRange(int32_t id) { return id >= 1 && id < kFileSlots; }

// The binary slot of an id that is open, else null (the caller raises its own words).
BinaryFileSlot* OpenBinary(int32_t id) {
    if (!InRange(id)) return nullptr;
    BinaryFileSlot& s = g_FileTables.binary[id];
    return s.inUse && s.file ? &s : nullptr;
}

// The text slot of an id in the state, else null.
TextFileSlot* OpenText(int32_t id, int32_t state) {
    if (!InRange(id)) return nullptr;
    TextFileSlot& s = g_FileTables.text[id];
    return s.state == state && s.file ? &s : nullptr;
}

TextFileSlot* ReadingSlot(RValue* args) {
    TextFileSlot* s = OpenText(Arg_GetInt32(args, 0), kTextState_Read);
    if (!s) Error_Raise("File is not opened for reading.");
    return s;
}

// file_text_read_string and file_text_readln: the buffer of the text file being read when a byte is left at its
// position; null, with the empty string as the result, otherwise.
Buffer* UnreadText(RValue& result, RValue* args) {
    TextFileSlot* s = ReadingSlot(args);
    Buffer* b = s ? s->file->data : nullptr;
    if (b && b->position >= 0 && b->position < b->size) return b;
    RValue_SetString(&result, "");
    return nullptr;
}

TextFileSlot* WritingSlot(RValue* args, int32_t* id = nullptr) {
    const int32_t file = Arg_GetInt32(args, 0);
    if (id) *id = file;
    TextFileSlot* s = OpenText(file, kTextState_Write);
    if (!s) Error_Raise("File not opened for writing.");
    return s;
}

// The writing slot s of file id again once argument 1 is read: reading a struct runs its valueOf (or toString),
// which may close the file. s when nothing read could run script; null after the error when it is closed.
TextFileSlot* WritingSlotAgain(TextFileSlot* s, int32_t id, RValue* args) {
    if (!s || !Arg_MayRunScript(args, 1, 2)) return s;
    s = OpenText(id, kTextState_Write);
    if (!s) Error_Raise("File not opened for writing.");
    return s;
}

void CloseBinarySlot(BinaryFileSlot& s, bool* written) {
    bool w = s.file ? BufferFile_Close(s.file) : false;
    if (written) *written = w;
    s.file = nullptr;
    s.inUse = false;
    MemoryManager::Free(s.name);
    s.name = nullptr;
}

// The existing file a name stands for: at its write path, else at its read path; "" when neither.
std::string ExistingPath(const char* name) {
    std::string path;
    File_GetSavePath(&path, name);
    if (!path.empty() && File_Exists(path.c_str())) return path;
    File_GetBundlePath(&path, name);
    if (!path.empty() && File_Exists(path.c_str())) return path;
    return std::string();
}

void CreateDirectoryOf(const std::string& path) {
    size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos) cut = path.find_last_of('/');
    if (cut != std::string::npos && cut > 0) Directory_CreateChecked(path.substr(0, cut).c_str());
}

bool IsNumberByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
           c == '-' || c == '(' || c == ')' || c == '_';
}

// The first CR or LF in [p, end) (end when there is none); sawFF is set when a byte 0xFF comes before it. Sixteen
// bytes at a time where the vector unit allows, since most lines are short and three scans cost more than one.
const char* FindLineEnd(const char* p, const char* end, bool* sawFF) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), ff = _mm_set1_epi8(static_cast<char>(0xFF));
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int ends = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        const int ffs = _mm_movemask_epi8(_mm_cmpeq_epi8(v, ff));
        if (ends) {
            const int at = __builtin_ctz(static_cast<unsigned>(ends));
            if (ffs & ((1 << at) - 1)) *sawFF = true;
            return p + at;
        }
        if (ffs) *sawFF = true;
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\r' || *p == '\n') return p;
        if (static_cast<uint8_t>(*p) == 0xFF) *sawFF = true;
    }
    return end;
}

// What readln returns is most often a bare line end: those results share one held string each instead of a
// new string per line.
void SetLineText(RValue* result, const char* text, size_t n) {
    static ScriptString* const lf = ScriptString_Create("\n", 1);
    static ScriptString* const crlf = ScriptString_Create("\r\n", 2);
    ScriptString* shared = nullptr;
    if (n == 1 && text[0] == '\n') shared = lf;
    if (n == 2 && text[0] == '\r' && text[1] == '\n') shared = crlf;
    if (!shared) {
        RValue_SetStringN(result, text, static_cast<uint32_t>(n));
        return;
    }
    RValue_Free(result);
    ScriptString_AddRef(shared);
    result->str = shared;
    result->flags = 0;
    result->kind = RVK_String;
}

bool IsWhiteSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

void FileTables_Reset() {
    for (int32_t id = 0; id < kFileSlots; ++id) {
        BinaryFileSlot& b = g_FileTables.binary[id];
        if (b.file) {
            b.file->writeFlag = 0;
            BufferFile_Close(b.file);
        }
        MemoryManager::Free(b.name);
        b = BinaryFileSlot{};
        TextFileSlot& t = g_FileTables.text[id];
        if (t.file) {
            t.file->writeFlag = 0;
            BufferFile_Close(t.file);
        }
        MemoryManager::Free(t.name);
        t = TextFileSlot{};
    }
}

void File_CloseAll() {
    for (int32_t id = 0; id < kFileSlots; ++id)
        if (g_FileTables.binary[id].file) CloseBinarySlot(g_FileTables.binary[id], nullptr);
}

// ---- binary files ----

void F_FileBinOpen(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    const char* name = Arg_GetString(args, 0);
    const int32_t mode = Arg_GetInt32(args, 1);
    int32_t id = LowestFree(g_FileTables.binary, [](const BinaryFileSlot& s) { return !s.inUse; });
    if (id < 0) {
        Error_Raise("Cannot open another file (maximum exceeded).");
        return;
    }
    BinaryFileSlot& slot = g_FileTables.binary[id];
    if (slot.file) {
        BufferFile_Close(slot.file);
        slot.file = nullptr;
    }
    std::string path = ExistingPath(name);
    if (path.empty()) File_GetSavePath(&path, name);
    ReplaceName(&slot.name, path.c_str());
    const char* modeText = mode == kBinaryMode_Read ? "rb" : mode == kBinaryMode_Write ? "wb" : "rw";
    if (mode != kBinaryMode_Read) CreateDirectoryOf(path);
    BufferFile* file = BufferFile_Open(path.c_str(), modeText);
    if (!file) {
        g_DebugConsole.Output("Error opening binary file %s\n", name);
        return;
    }
    slot.file = file;
    slot.inUse = true;
    slot.mode = mode;
    result = RValue_Real(id);
}

void F_FileBinRewrite(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    BinaryFileSlot* s = OpenBinary(Arg_GetInt32(args, 0));
    if (!s) {
        Error_Raise("Trying to rewrite unopened file.");
        return;
    }
    BufferFile_Close(s->file);
    s->file = BufferFile_Open(s->name ? s->name : "", "wb+");
    s->mode = kBinaryMode_Write;
    if (!s->file) s->inUse = false;
}

void F_FileBinClose(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    BinaryFileSlot* s = OpenBinary(Arg_GetInt32(args, 0));
    if (!s) {
        Error_Raise("Trying to close unopened file.");
        return;
    }
    bool written = false;
    CloseBinarySlot(*s, &written);
    result = RValue_Real(written ? 1 : 0);
}

void F_FileBinPosition(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    BinaryFileSlot* s = OpenBinary(Arg_GetInt32(args, 0));
    if (!s) {
        Error_Raise("File is not opened.");
        return;
    }
    result = RValue_Real(s->file->data->position);
}

void F_FileBinSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    BinaryFileSlot* s = OpenBinary(Arg_GetInt32(args, 0));
    if (!s) {
        Error_Raise("File is not opened.");
        return;
    }
    result = RValue_Real(s->file->data->size);
}

void F_FileBinSeek(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // The slot is taken after the position is read: a struct's valueOf may close the file.
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t position = Arg_GetInt32(args, 1);
    BinaryFileSlot* s = OpenBinary(id);
    if (!s) {
        Error_Raise("File is not opened.");
        return;
    }
    s->file->data->position = position < 0 ? 0 : position;
}

void F_FileBinReadByte(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    BinaryFileSlot* s = OpenBinary(Arg_GetInt32(args, 0));
    if (!s) {
        Error_Raise("File is not opened.");
        return;
    }
    Buffer* b = s->file->data;
    const bool readable = s->mode == kBinaryMode_Read || s->mode == kBinaryMode_ReadWrite;
    if (!readable || b->position < 0 || b->position >= b->size) {
        Error_Raise("Error reading byte.");
        return;
    }
    result = RValue_Real(b->data[b->position++]);
}

void F_FileBinWriteByte(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // The slot is taken after the byte is read: a struct's valueOf may close the file.
    const int32_t id = Arg_GetInt32(args, 0);
    const uint8_t byte = static_cast<uint8_t>(Arg_GetInt32(args, 1) & 0xFF);
    BinaryFileSlot* s = OpenBinary(id);
    if (!s) {
        Error_Raise("File is not opened.");
        return;
    }
    if (s->mode == kBinaryMode_Write || s->mode == kBinaryMode_ReadWrite) Buffer_WriteBlock(s->file->data, &byte, 1, 1);
}

// ---- text files ----

namespace {

int32_t FreeTextId() {
    int32_t id = LowestFree(g_FileTables.text, [](const TextFileSlot& s) { return s.state == kTextState_Free; });
    if (id < 0) Error_Raise("Cannot open another file (maximum exceeded).");
    return id;
}

void TakeTextSlot(int32_t id, const char* name, BufferFile* file, int32_t state) {
    TextFileSlot& slot = g_FileTables.text[id];
    ReplaceName(&slot.name, name);
    slot.file = file;
    slot.state = state;
}

// The open every file_text_open_* ends with: the file at path opened in mode into text slot id, whose number is the
// result; the error line on the debug console when it cannot be opened.
void OpenTextSlot(RValue& result, int32_t id, const std::string& path, const char* mode, int32_t state) {
    BufferFile* file = BufferFile_Open(path.c_str(), mode);
    if (!file) {
        g_DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    TakeTextSlot(id, path.c_str(), file, state);
    result = RValue_Real(id);
}

}  // namespace

void F_FileTextOpenFromString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (RValue_GetKind(&args[0]) != RVK_String) {
        g_DebugConsole.Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const char* text = Value_GetStringOrEmpty(&args[0]);
    int32_t id = FreeTextId();
    if (id < 0) return;
    const size_t n = std::strlen(text);
    if (n > static_cast<size_t>(INT32_MAX)) return;
    auto* buffer = new GeneralBuffer(static_cast<int32_t>(n), kBufferType_Grow, 1);
    if (buffer->size != static_cast<int32_t>(n)) {
        delete buffer;
        return;
    }
    if (n > 0) std::memcpy(buffer->data, text, n);
    buffer->usedSize = static_cast<int32_t>(n);
    auto* file = new BufferFile{buffer, true, nullptr, 0};
    TakeTextSlot(id, nullptr, file, kTextState_Read);
    result = RValue_Real(id);
}

void F_FileTextOpenRead(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    const char* name = Arg_GetString(args, 0);
    int32_t id = FreeTextId();
    if (id < 0) return;
    ReplaceName(&g_FileTables.text[id].name, nullptr);
    std::string path = ExistingPath(name);
    if (path.empty()) {
        g_DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    OpenTextSlot(result, id, path, "rt", kTextState_Read);
}

void F_FileTextOpenWrite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    const char* name = Arg_GetString(args, 0);
    int32_t id = FreeTextId();
    if (id < 0) return;
    std::string path;
    File_GetSavePath(&path, name);
    CreateDirectoryOf(path);
    OpenTextSlot(result, id, path, "w", kTextState_Write);
}

void F_FileTextOpenAppend(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    const char* name = Arg_GetString(args, 0);
    int32_t id = FreeTextId();
    if (id < 0) return;
    ReplaceName(&g_FileTables.text[id].name, nullptr);
    std::string savePath, readPath;
    File_GetSavePath(&savePath, name);
    File_GetBundlePath(&readPath, name);
    if (!savePath.empty() && !File_Exists(savePath.c_str()) && !readPath.empty() && File_Exists(readPath.c_str())) {
        // The game's copy is brought into the save area first, so that appending never touches the game's folder.
        BufferFile* from = BufferFile_Open(name, "rb");
        BufferFile* to = BufferFile_Open(savePath.c_str(), "wb");
        if (from && to) Buffer_WriteBlock(to->data, from->data->data, 1, from->data->usedSize);
        BufferFile_Close(from);
        BufferFile_Close(to);
    }
    CreateDirectoryOf(savePath);
    OpenTextSlot(result, id, savePath, "a+", kTextState_Write);
}

void F_FileTextClose(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    const int32_t id = Arg_GetInt32(args, 0);
    if (!InRange(id)) {
        Error_Raise("Trying to close text file that has not been opened.");
        return;
    }
    TextFileSlot& s = g_FileTables.text[id];
    if (s.state == kTextState_Free || !s.file) return;
    const bool written = BufferFile_Close(s.file);
    const bool wasWrite = s.state == kTextState_Write;
    s.file = nullptr;
    s.state = kTextState_Free;
    MemoryManager::Free(s.name);
    s.name = nullptr;
    result = RValue_Real(wasWrite && written ? 1 : 0);
}

void F_FileTextEof(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // After a refused id the loop a game runs over eof ends rather than spinning.
    result = RValue_Real(1);
    TextFileSlot* s = ReadingSlot(args);
    if (!s) return;
    const Buffer* b = s->file->data;
    result = RValue_Real(b->position >= b->size ? 1 : 0);
}

void F_FileTextEoln(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(1);
    TextFileSlot* s = ReadingSlot(args);
    if (!s) return;
    const Buffer* b = s->file->data;
    if (b->position >= b->size || b->position < 0) return;
    const uint8_t c = b->data[b->position];
    result = RValue_Real(c == '\r' || c == '\n' ? 1 : 0);
}

void F_FileTextReadString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Buffer* b = UnreadText(result, args);
    if (!b) return;
    // The line runs to the first CR or LF, which stays unread.
    const char* start = reinterpret_cast<const char*>(b->data) + b->position;
    const char* end = reinterpret_cast<const char*>(b->data) + b->size;
    bool sawFF = false;
    const char* p = FindLineEnd(start, end, &sawFF);
    const size_t n = static_cast<size_t>(p - start);
    b->position += static_cast<int32_t>(n);
    // Bytes 0xFF are left out of the text.
    if (!sawFF) {
        RValue_SetStringN(&result, start, static_cast<uint32_t>(n));
        return;
    }
    std::string text;
    text.reserve(n < kReadStringStart ? kReadStringStart : n);
    for (const char* q = start; q < p; ++q)
        if (static_cast<uint8_t>(*q) != 0xFF) text += *q;
    RValue_SetStringN(&result, text.data(), static_cast<uint32_t>(text.size()));
}

void F_FileTextReadReal(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    TextFileSlot* s = ReadingSlot(args);
    if (!s) return;
    Buffer* b = s->file->data;
    if (b->position < 0) b->position = 0;
    while (b->position < b->size && IsWhiteSpace(b->data[b->position])) b->position++;
    // The conversion reads no byte outside the number alphabet, so the candidate run is copied with a NUL.
    int32_t end = b->position;
    while (end < b->size && IsNumberByte(static_cast<char>(b->data[end]))) ++end;
    std::string candidate(reinterpret_cast<const char*>(b->data) + b->position,
                          static_cast<size_t>(end - b->position));
    char* stop = nullptr;
    const double value = std::strtod(candidate.c_str(), &stop);
    const int32_t consumed = static_cast<int32_t>(stop - candidate.c_str());
    if (consumed <= 0) return;
    b->position += consumed;
    result = RValue_Real(value);
}

void F_FileTextReadln(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Buffer* b = UnreadText(result, args);
    if (!b) return;
    const char* start = reinterpret_cast<const char*>(b->data) + b->position;
    const size_t left = static_cast<size_t>(b->size - b->position);
    size_t n;
    // After a read_string the position is on the line end itself: LF or CR LF need no search.
    if (start[0] == '\n') {
        n = 1;
    } else if (start[0] == '\r' && left >= 2 && start[1] == '\n') {
        n = 2;
    } else {
        const void* lf = std::memchr(start, '\n', left);
        n = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) + 1 : left;
    }
    b->position += static_cast<int32_t>(n);
    SetLineText(&result, start, n);
}

void F_FileTextWriteString(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id;
    TextFileSlot* s = WritingSlot(args, &id);
    const char* text = Arg_GetString(args, 1);
    if (!(s = WritingSlotAgain(s, id, args))) return;
    BufferFile_WriteText(s->file, text);
}

void F_FileTextWriteReal(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id;
    TextFileSlot* s = WritingSlot(args, &id);
    const double value = Arg_GetReal(args, 1);
    if (!(s = WritingSlotAgain(s, id, args))) return;
    char text[64];
    std::snprintf(text, sizeof text, "%g ", value);
    BufferFile_WriteText(s->file, text);
}

void F_FileTextWriteln(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    TextFileSlot* s = WritingSlot(args);
    if (!s) return;
    BufferFile_WriteText(s->file, "\n");
}
