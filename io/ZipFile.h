#pragma once
// Zip archives for scripts: zip_unzip unpacks an archive into the save area, refusing every entry whose name
// would leave the destination; zip_unzip_async does the same in the background (the archive and the files go
// through asynchronous buffer loads and saves, the archive work runs on a job worker); zip_create and
// zip_add_file describe a new archive as a script-visible object (`ZipFile`, object kind 28) that zip_save
// builds and writes in the background. Each background operation ends in one Save-Load event {"id", "status"}.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "script/ScriptObject.h"

struct RValue;
class CInstance;

constexpr uint32_t kObjectKind_ZipFile = 28;

class ZipFile : public ScriptObject {
  public:
    struct Entry {
        std::string destination;  // the name inside the archive
        std::string source;       // the file it is read from
        int32_t level = 0;
        int32_t buffer = -1;
    };

    explicit ZipFile(int32_t compressionLevel);
    ~ZipFile() override;
    void Free(bool keepSmallMaps) override;
    void FreeWithContext(bool keepSmallMaps, GCFreeContext* context) override;

    int32_t level = 0;
    std::vector<Entry> files;
    std::string outputPath;
    int32_t outputBuffer = -1;
    int32_t workBuffer = -1;
    std::atomic<uint8_t> saving{0};
    std::atomic<int32_t> pendingLoads{0};
    int32_t status = 0;
    int32_t id = -1;
};

// The ZipFile a value holds (a struct value whose object is of kind 28), or null.
ZipFile* ZipFile_FromValue(const RValue* value);
// True when an archive entry name would lead out of the destination: a part "..", an absolute name or a name
// with a drive letter.
bool Zip_EntryRefused(const char* name);
// Unpacks the archive into the destination (both script names); the number of entries, or 0 when the archive
// does not open.
int32_t Zip_Unzip(const char* archive, const char* destination);

#define ZIP_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
ZIP_BUILTIN(F_ZipUnzip);
ZIP_BUILTIN(F_ZipUnzipAsync);
ZIP_BUILTIN(F_ZipCreate);
ZIP_BUILTIN(F_ZipAddFile);
ZIP_BUILTIN(F_ZipSave);
#undef ZIP_BUILTIN
