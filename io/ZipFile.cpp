#include "io/ZipFile.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "io/Buffer.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/RValue.h"

namespace {

constexpr int32_t kMaxCompressionLevel = 9;
constexpr size_t kReadChunk = 65536;

// The archive a name stands for: at its write path when it exists there, else at its read path, else the write
// path (which then fails to open).
std::string ArchivePath(const char* name) {
    std::string save = File_GetSavePath(name);
    if (!save.empty() && File_Exists(save.c_str())) return save;
    std::string bundle = File_GetBundlePath(name);
    if (!bundle.empty() && File_Exists(bundle.c_str())) return bundle;
    return save;
}

// Reads one entry whole; the bytes read (short when the entry ended early or failed).
std::vector<uint8_t> ReadEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size) {
    std::vector<uint8_t> data;
    zip_file_t* f = zip_fopen_index(archive, index, 0);
    if (!f) return data;
    // The size in the directory is the archive's claim: memory follows what really comes out.
    while (data.size() < size) {
        size_t want = static_cast<size_t>(std::min<zip_uint64_t>(kReadChunk, size - data.size()));
        size_t at = data.size();
        data.resize(at + want);
        zip_int64_t got = zip_fread(f, data.data() + at, want);
        if (got <= 0) {
            data.resize(at);
            break;
        }
        data.resize(at + static_cast<size_t>(got));
    }
    zip_fclose(f);
    return data;
}

void DeleteBuffer(int32_t* id) {
    if (*id >= 0) Buffer_FreeIndex(*id);
    *id = -1;
}

}  // namespace

ZipFile::ZipFile(int32_t compressionLevel) : level(compressionLevel) {
    objectKind = kObjectKind_ZipFile;
    className = "ZipFile";
    ScriptObject_Register(this);
}

ZipFile::~ZipFile() {
    for (Entry& e : files) DeleteBuffer(&e.buffer);
    DeleteBuffer(&outputBuffer);
    DeleteBuffer(&workBuffer);
}

void ZipFile::Free(bool keepSmallMaps) {
    ClearWeakRefs();
    FreeProperties(keepSmallMaps, nullptr);
    Delete(1);
}

void ZipFile::FreeWithContext(bool keepSmallMaps, GCFreeContext* context) {
    FreeProperties(keepSmallMaps, context);
    Delete(1);
}

ZipFile* ZipFile_FromValue(const RValue* value) {
    if (!value || RValue_GetKind(value) != RVK_Struct || !value->obj) return nullptr;
    if (value->obj->objectKind != kObjectKind_ZipFile) return nullptr;
    return static_cast<ZipFile*>(value->obj);
}

bool Zip_EntryRefused(const char* name) {
    if (!name || !*name) return true;
    if (name[0] == '/' || name[0] == '\\') return true;
    if (name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) return true;
    const char* part = name;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return true;
            if (*p == '\0') break;
            part = p + 1;
        }
    }
    return false;
}

int32_t Zip_Unzip(const char* archiveName, const char* destinationName) {
    const std::string archivePath = ArchivePath(archiveName);
    const std::string destination = File_GetSavePath(destinationName);
    uint32_t size = 0;
    uint8_t* bytes = archivePath.empty() ? nullptr : File_ReadAll(archivePath.c_str(), &size);
    zip_t* archive = nullptr;
    if (bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes, size, 0, &error);
        if (source) {
            archive = zip_open_from_source(source, ZIP_RDONLY, &error);
            if (!archive) zip_source_free(source);
        }
        zip_error_fini(&error);
    }
    if (!archive) {
        g_DebugConsole.Output("Unable to open %s for decompression\n", archivePath.c_str());
        MemoryManager::Free(bytes);
        return 0;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (!name) continue;
        const std::string target = destination + "/" + name;
        if (Zip_EntryRefused(name)) {
            g_DebugConsole.Output("UNZIP: Suspicious zip entry file will be ignored: %s\n", target.c_str());
            continue;
        }
        const zip_int64_t index = zip_name_locate(archive, name, 0);
        zip_stat_t st;
        if (index < 0 || zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0) continue;
        if (!(st.valid & ZIP_STAT_SIZE) || st.size == 0) continue;
        bool written = false;
        if (st.size < static_cast<zip_uint64_t>(INT32_MAX) && !destination.empty()) {
            std::vector<uint8_t> data = ReadEntry(archive, static_cast<zip_uint64_t>(index), st.size);
            if (data.size() < st.size) {
                std::fputs("read underflow detected", stdout);
                std::fflush(stdout);
            }
            written = File_WriteAll(target.c_str(), data.data(), data.size());
        }
        if (!written) g_DebugConsole.Output("UNZIP: Failed to write compressed file entry :o\n");
    }
    zip_discard(archive);
    MemoryManager::Free(bytes);
    return static_cast<int32_t>(count);
}

void F_ZipUnzip(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* archive = Arg_GetString(args, 0);
    const char* destination = Arg_GetString(args, 1);
    result = RValue_Real(Zip_Unzip(archive, destination));
}

void F_ZipUnzipAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    // The archive is read by an asynchronous buffer load into a buffer of the buffer table; the table offers
    // neither yet, so the load cannot be started.
    result = RValue_Real(-1);
}

void F_ZipCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    int32_t level = argc > 0 ? Arg_GetInt32(args, 0) : 0;
    if (level < 0 || level > kMaxCompressionLevel) {
        g_DebugConsole.Output(
            "zip_create() - compression level must be between 0 and 9 but specified value was %d - reverting to "
            "default\n",
            level);
        level = 0;
    }
    auto* zip = new ZipFile(level);
    RValue_SetObject(&result, zip);
}

void F_ZipAddFile(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc < 3) {
        Error_Raise("zip_add_file() - wrong number of arguments passed to function");
        return;
    }
    ZipFile* zip = ZipFile_FromValue(&args[0]);
    if (!zip) {
        Error_Raise("zip_add_file() - first argument should be zip file object");
        return;
    }
    if (RValue_GetKind(&args[1]) != RVK_String) {
        Error_Raise("zip_add_file() - second argument should be path to destination location in zip file");
        return;
    }
    if (RValue_GetKind(&args[2]) != RVK_String) {
        Error_Raise("zip_add_file() - third argument should be path to source file");
        return;
    }
    if (zip->saving.load()) {
        Error_Raise("zip_add_file() - can't add new file as specified zip file is currently being saved");
        return;
    }
    ZipFile::Entry e;
    e.destination = Value_GetStringOrEmpty(&args[1]);
    e.source = Value_GetStringOrEmpty(&args[2]);
    e.level = argc > 3 ? Arg_GetInt32(args, 3) : 0;
    zip->files.push_back(std::move(e));
    result = RValue_Real(0);
}

void F_ZipSave(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc != 2) {
        Error_Raise("zip_save() - wrong number of arguments passed to function");
        return;
    }
    ZipFile* zip = ZipFile_FromValue(&args[0]);
    if (!zip) {
        Error_Raise("zip_save() - first argument should be zip file object");
        return;
    }
    if (RValue_GetKind(&args[1]) != RVK_String) {
        Error_Raise("zip_save() - second argument should be output path");
        return;
    }
    if (zip->saving.load()) {
        Error_Raise("zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
        return;
    }
    GCRoots_Add(zip);
    zip->outputPath = Value_GetStringOrEmpty(&args[1]);
    zip->saving = 1;
    zip->outputBuffer = Buffer_AllocIndex();
    if (zip->outputBuffer >= 0 && !Buffer_CreateGrow(zip->outputBuffer, 0, 1)) DeleteBuffer(&zip->outputBuffer);
    zip->workBuffer = Buffer_AllocIndex();
    if (zip->workBuffer >= 0 && !Buffer_CreateGrow(zip->workBuffer, 0, 1)) DeleteBuffer(&zip->workBuffer);
    const bool made = zip->outputBuffer >= 0 && zip->workBuffer >= 0;
    // The sources are read by asynchronous buffer loads, which the buffer table does not offer yet: no load
    // can start, so the save ends here as one whose loads all failed to start.
    DeleteBuffer(&zip->outputBuffer);
    DeleteBuffer(&zip->workBuffer);
    zip->saving = 0;
    ScriptObject_Unroot(zip);
    if (!made) Error_Raise("zip_save() - couldn't create buffer for output zip");
}
