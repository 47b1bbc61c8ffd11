/*
 * Unpacks zip archives and builds new ones through libzip, either at once or as background work
 * that reports by a posted event. A background unzip passes one UnzipJob from the archive load on
 * the main thread to a worker that extracts, then back to the main thread for the saves. A zip
 * save moves the same way, with the ZipFile itself, rooted against collection, carrying the state
 * between its loads, the build and the final write. Atomic counters tell when the last load or
 * save has ended, and buffer use counts mark the data as needed between the steps.
 */
#include "io/ZipFile.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "os/kernel32/OS_Output.h"
#include "core/JobManager.h"
#include "io/Buffer.h"
#include "io/BufferAsync.h"
#include "io/BufferCopy.h"
#include "io/BufferHooks.h"
#include "io/BufferTable.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "os/kernel32/OS_Library.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/RValue.h"

namespace {

// libzip is loaded when a game first opens or writes an archive.
#define ZIP_FUNCTIONS(X) X(zip_close) X(zip_discard) X(zip_error_fini) X(zip_error_init) X(zip_fclose) \
    X(zip_file_add) X(zip_fopen_index) X(zip_fread) X(zip_get_name) X(zip_get_num_entries) X(zip_name_locate) \
    X(zip_open_from_source) X(zip_source_buffer) X(zip_source_buffer_create) X(zip_source_close) X(zip_source_free) \
    X(zip_source_keep) X(zip_source_open) X(zip_source_read) X(zip_source_stat) X(zip_stat_index) X(zip_stat_init)
// The member list and the symbol table below both expand from ZIP_FUNCTIONS, so their order always
// agrees. A libzip function that the code starts to use has to be added to that one list.
struct LibraryFunctions {
    ZIP_FUNCTIONS(OS_LIBRARY_MEMBER)
};
LibraryFunctions s_zip;
const char* const kZipFiles[] = {TAVELL_SONAME_ZIP, nullptr};
const OS_LibrarySymbol kZipSymbols[] = {ZIP_FUNCTIONS(OS_LIBRARY_SYMBOL)};
// OS_LazyLibrary_Load must have returned true before anything is called through s_zip. The callers
// treat a failed load like an archive that cannot be opened or built.
OS_LazyLibrary s_zipLibrary{"Zip archives", kZipFiles, kZipSymbols, std::size(kZipSymbols), &s_zip};

constexpr int32_t kMaxCompressionLevel = 9;
// Upper bound for one zip_fread and for how far ReadEntry grows its memory ahead of the data.
constexpr size_t kReadChunk = 65536;

// The archive a name stands for: at its write path when it exists there, else at its read path, else the write
// path (which then fails to open).
std::string ArchivePath(const char* name) {
    std::string save = File_GetSavePath(name);
    if (!save.empty() && File_Exists(save.c_str())) return save;
    std::string bundle = File_GetBundlePath(name);
    if (!bundle.empty() && File_Exists(bundle.c_str())) return bundle;
    // This can be an empty string, when no save path could be formed and no bundled file exists.
    // Zip_Unzip tests for that before it reads.
    return save;
}

// Reads one entry whole; the bytes read (short when the entry ended early or failed).
std::vector<uint8_t> ReadEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size) {
    std::vector<uint8_t> data;
    zip_file_t* f = s_zip.zip_fopen_index(archive, index, 0);
    if (!f) return data;
    // The size in the directory is the archive's claim: memory follows what really comes out.
    while (data.size() < size) {
        // A 150000 byte entry is asked for as 65536, 65536 and 18928 bytes when each read is
        // filled. zip_fread may return less than asked; the loop then simply asks again for what
        // is left.
        size_t want = static_cast<size_t>(std::min<zip_uint64_t>(kReadChunk, size - data.size()));
        size_t at = data.size();
        data.resize(at + want);
        zip_int64_t got = s_zip.zip_fread(f, data.data() + at, want);
        // Zero is the end of the entry and a negative value an error. Either way the room added
        // for this read is cut off again, so the vector holds just the bytes that were delivered.
        if (got <= 0) {
            data.resize(at);
            break;
        }
        data.resize(at + static_cast<size_t>(got));
    }
    s_zip.zip_fclose(f);
    return data;
}

// Deletes a buffer as buffer_delete does (one still in use stays, with the console line) and forgets its id.
void DeleteBuffer(int32_t* id) {
    // A negative id means there is no buffer, so a second call on the same field does nothing. A
    // use count that is still held keeps the buffer in the table, therefore holders drop theirs
    // before the call that is meant to free it.
    if (*id >= 0) Buffer_DeleteIfUnused(*id);
    *id = -1;
}

constexpr int32_t kSaveLoadEvent = 72;

// Posts the completion event {"id", "status"} of a background zip operation (any thread).
void PostZipEvent(int32_t id, int32_t status) {
    // Both hooks are needed, one to build the map and one to post it. Without them, or when no map
    // could be made, the operation ends without an event.
    if (!g_BufferHooks.createEventMap || !g_BufferHooks.postEventMap) return;
    const char* keys[] = {"id", "status"};
    const double values[] = {static_cast<double>(id), static_cast<double>(status)};
    const int32_t map = g_BufferHooks.createEventMap(2, keys, values);
    if (map >= 0) g_BufferHooks.postEventMap(map, kSaveLoadEvent);
}

// False when there is no job manager or it did not take the job. The function will then not run,
// so the argument still belongs to the caller, who has to finish or release it.
bool SubmitJob(JobFunction f, void* argument, bool mainThread) {
    return g_JobManager && g_JobManager->Submit(f, argument, -1, nullptr, 0, mainThread) >= 0;
}

// ---- zip_unzip_async ----

// One background unzip, alive until its single event is posted.
struct UnzipJob {
    // One entry to be saved. The buffer stays -1 when the entry could not be extracted; the File
    // is listed even so, which lets UnzipWriteFiles count it as a failure.
    struct File {
        std::string target;
        int32_t buffer = -1;
    };
    // The id that the script got from zip_unzip_async and finds again in the event.
    int32_t id = -1;
    std::string archivePath;
    std::string destination;
    int32_t archiveBuffer = -1;
    // Saves that have not completed, plus one while UnzipWriteFiles is still starting them.
    // Whoever brings it to zero finishes the job.
    std::atomic<int32_t> pendingWrites{0};
    // 0 until something fails, then -1 for good: no step sets it back, so one failed file marks
    // the whole unzip as failed.
    std::atomic<int32_t> status{0};
    std::vector<File> files;

    // Deletes whatever buffers the job still names. The steps drop their use counts beforehand,
    // because DeleteBuffer leaves a buffer that is in use.
    ~UnzipJob() {
        for (File& f : files) DeleteBuffer(&f.buffer);
        DeleteBuffer(&archiveBuffer);
    }
};

// Ends the job's life: the event takes its id and status first, then the memory goes. Callers must
// return without touching the job again.
void FinishUnzip(UnzipJob* job) {
    PostZipEvent(job->id, job->status.load());
    delete job;
}

void UnzipFailed(UnzipJob* job) {
    job->status = -1;
    FinishUnzip(job);
}

// Main thread: one extracted file was saved (or not).
int32_t UnzipFileSaved(BufferAsyncGroup* group, int32_t*) {
    // The group carries the job's address as an integer, put there by UnzipWriteFiles. The address
    // stays valid because this save is still counted in pendingWrites.
    auto* job = reinterpret_cast<UnzipJob*>(group->userValue);
    const BufferAsyncEntry* e = group->entries;
    // The buffer may have been deleted while the save ran. Its use count went with it, so the
    // count is dropped only for a buffer that is still in the table.
    const bool gone = e && !Buffer_Get(e->bufferId);
    if (e && !gone) Buffer_DecUseCount(e->bufferId);
    const char* target = e ? e->fileName : "";
    if (!group->success) {
        if (gone)
            g_DebugConsole.Output("Couldn't write file: %s - buffer %d no longer exists\n", target, e->bufferId);
        else
            g_DebugConsole.Output("Couldn't write file: %s\n", target);
        job->status = -1;
    } else if (gone) {
        g_DebugConsole.Output("File %s written, but buffer %d no longer exists\n", target, e->bufferId);
        job->status = -1;
    }
    // With three files the counter starts at 4, falls to 3 once the saves have been started, and
    // the three completions take it to 0. The one that reaches 0 posts the event and deletes the
    // job, so nothing may use the job after this line.
    if (--job->pendingWrites == 0) FinishUnzip(job);
    return 0;
}

// Main thread: saves every extracted file through an asynchronous buffer save.
void UnzipWriteFiles(void* argument) {
    auto* job = static_cast<UnzipJob*>(argument);
    // The save completions run in later passes; one count is held until every save below has started, so that
    // a job with nothing to save posts its event here.
    job->pendingWrites = static_cast<int32_t>(job->files.size()) + 1;
    // A file that cannot be started does not stop the others. The loop goes on and the failure
    // shows in the status of the one event.
    for (size_t i = 0; i < job->files.size(); ++i) {
        UnzipJob::File& f = job->files[i];
        int32_t started = -1;
        // A destination that the write rule refused leaves the targets as bare absolute names ("/" and the
        // entry's name): nothing is written there, as zip_unzip writes nothing.
        if (job->destination.empty())
            g_DebugConsole.Output("Couldn't write file: %s\n", f.target.c_str());
        else if (f.buffer >= 0 && Buffer_Get(f.buffer))
            started = BufferAsync_AddSave(f.buffer, f.target.c_str(), 0, -1, UnzipFileSaved, static_cast<int64_t>(i),
                                          reinterpret_cast<int64_t>(job), false, "");
        // No completion will come for this file, so what UnzipFileSaved would have done is done
        // here: the use count taken by UnzipExtract is dropped and the file leaves the counter.
        // The extra count keeps this from reaching zero inside the loop.
        if (started < 0) {
            if (f.buffer >= 0) Buffer_DecUseCount(f.buffer);
            job->status = -1;
            --job->pendingWrites;
        }
    }
    if (--job->pendingWrites == 0) FinishUnzip(job);
}

// A worker: opens the archive from its buffer and takes every accepted entry into a buffer of its own.
void UnzipExtract(void* argument) {
    auto* job = static_cast<UnzipJob*>(argument);
    // The archive is read from a copy taken under the buffer lock: the frame runs while the entries are
    // extracted, and a write to the buffer meanwhile could move its storage under the reader.
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::recursive_mutex> lock(BufferTableLock());
        // A buffer that is gone or holds nothing leaves the copy empty. That case then ends in the
        // same message and failed event as an archive libzip cannot open.
        if (const Buffer* b = Buffer_Get(job->archiveBuffer); b && b->data && b->usedSize > 0)
            bytes.assign(b->data, b->data + b->usedSize);
    }
    // The copy replaces the buffer, so the job's use count ends here and the buffer is deleted
    // before extraction begins instead of holding the archive in memory twice.
    Buffer_DecUseCount(job->archiveBuffer);
    DeleteBuffer(&job->archiveBuffer);
    zip_t* archive = nullptr;
    if (!bytes.empty() && OS_LazyLibrary_Load(s_zipLibrary)) {
        zip_error_t error;
        s_zip.zip_error_init(&error);
        // The 0 tells libzip not to take ownership of the bytes, and it reads them in place. The
        // vector therefore has to outlive the archive, which is discarded further down before this
        // function returns.
        zip_source_t* source = s_zip.zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source) {
            // On success the archive owns the source and releases it with itself. On failure the
            // source still belongs to the caller, hence the separate free.
            archive = s_zip.zip_open_from_source(source, ZIP_RDONLY, &error);
            if (!archive) s_zip.zip_source_free(source);
        }
        s_zip.zip_error_fini(&error);
    }
    if (!archive) {
        g_DebugConsole.Output("Unable to open %s for decompression\n", job->archivePath.c_str());
        UnzipFailed(job);
        return;
    }
    const zip_int64_t count = s_zip.zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = s_zip.zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (!name) continue;
        // The path is joined before the name is checked because the refusal message prints it. A
        // refused entry is passed over without changing the job's status, so the event can still
        // report 0.
        const std::string target = job->destination + "/" + name;
        if (Zip_EntryRefused(name)) {
            g_DebugConsole.Output("UNZIP: Suspicious zip entry file will be ignored: %s\n", target.c_str());
            continue;
        }
        zip_stat_t st;
        if (s_zip.zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        // Entries without a known size or with size 0 are passed over. This covers directory
        // entries, and it also means that an empty file in the archive is not created.
        if (!(st.valid & ZIP_STAT_SIZE) || st.size == 0) continue;
        UnzipJob::File f;
        f.target = target;
        std::vector<uint8_t> data;
        // Buffer sizes are int32_t, and the margin leaves room for the largest alignment. A larger
        // entry is not read at all; it goes on with no data and is reported as a file without a
        // buffer.
        if (st.size < static_cast<zip_uint64_t>(INT32_MAX - kBufferMaxAlignment))
            data = ReadEntry(archive, static_cast<zip_uint64_t>(i), st.size);
        auto* block = data.empty() ? nullptr
                                   : static_cast<uint8_t*>(MemoryManager::Alloc(data.size(), __FILE__, __LINE__, false));
        if (block) {
            std::memcpy(block, data.data(), data.size());
            // On success the buffer takes over the block, so it is freed here only when no buffer
            // was made. The use count taken afterwards lasts until the file's save completes or
            // fails to start.
            f.buffer = Buffer_CreateFromMemory(block, static_cast<int32_t>(data.size()), true, kBufferType_Grow, 1);
            if (f.buffer < 0)
                MemoryManager::Free(block);
            else
                Buffer_IncUseCount(f.buffer);
        }
        if (f.buffer < 0)
            g_DebugConsole.Output("Couldn't allocate buffer for file %s in zip %s\n", target.c_str(),
                                  job->archivePath.c_str());
        job->files.push_back(std::move(f));
    }
    // The archive was opened for reading, so there is nothing to write back and discarding is
    // enough. It also releases the source that points into the byte copy.
    s_zip.zip_discard(archive);
    // Once the job is submitted the main thread may already be running it, and may delete it. The
    // worker must not touch it after a successful submit.
    if (!SubmitJob(UnzipWriteFiles, job, true)) {
        g_DebugConsole.Output("Unable to start job to write files from zip %s\n", job->archivePath.c_str());
        UnzipFailed(job);
    }
}

// Main thread: the archive was loaded into its buffer (or not).
int32_t UnzipArchiveLoaded(BufferAsyncGroup* group, int32_t*) {
    auto* job = reinterpret_cast<UnzipJob*>(group->userValue);
    // Two counts are held at this point, one for the load and one for the job itself, both taken
    // in F_ZipUnzipAsync. The first ends here; the second goes on to the worker.
    if (Buffer_Get(job->archiveBuffer)) Buffer_DecUseCount(job->archiveBuffer);  // the load's own count
    bool failed = !group->success;
    if (!failed && !Buffer_Get(job->archiveBuffer)) {
        g_DebugConsole.Output("Couldn't load zip file: %s, as buffer %d no longer exists\n", job->archivePath.c_str(),
                              job->archiveBuffer);
        failed = true;
    } else if (failed) {
        g_DebugConsole.Output("Couldn't load zip file: %s\n", job->archivePath.c_str());
    }
    // From a successful submit on, UnzipExtract owns the job and drops the remaining count.
    // Otherwise that count is dropped here and the job ends with status -1, so the script still
    // gets its event.
    if (!failed && SubmitJob(UnzipExtract, job, false)) return 0;
    if (Buffer_Get(job->archiveBuffer)) Buffer_DecUseCount(job->archiveBuffer);
    UnzipFailed(job);
    return 0;
}

// ---- zip_save ----

// Drops the use counts of the save's two buffers and of its entries' buffers, clears the saving flag and unroots
// the object: the end of every save.
void EndSave(ZipFile* zip, bool entries) {
    // Pass true for entries only when ZipBuildArchive has not run, since that function drops the
    // entry buffers' counts itself.
    Buffer_DecUseCount(zip->outputBuffer);
    Buffer_DecUseCount(zip->workBuffer);
    if (entries)
        for (ZipFile::Entry& e : zip->files)
            if (e.buffer >= 0 && Buffer_Get(e.buffer)) Buffer_DecUseCount(e.buffer);
    // The flag is cleared before the object is unrooted, because without the root the collector
    // may free it. Nothing may use the object after the unroot unless something else keeps it
    // alive.
    zip->saving = 0;
    ScriptObject_Unroot(zip);
}

void FailSave(ZipFile* zip, bool entries) {
    zip->status = -1;
    PostZipEvent(zip->id, -1);
    EndSave(zip, entries);
}

// Main thread: the archive was written to the output path (or not).
int32_t ZipArchiveSaved(BufferAsyncGroup* group, int32_t*) {
    auto* zip = reinterpret_cast<ZipFile*>(group->userValue);
    if (!group->success) {
        g_DebugConsole.Output("Couldn't write file: %s\n", zip->outputPath.c_str());
        zip->status = -1;
    }
    // The event is posted while the object is still rooted and marked as saving. EndSave then
    // opens it to zip_add_file and zip_save again.
    PostZipEvent(zip->id, zip->status);
    EndSave(zip, false);
    return 0;
}

// Main thread: hands the finished archive to an asynchronous save, or ends the save that failed.
void ZipWriteArchive(void* argument) {
    auto* zip = static_cast<ZipFile*>(argument);
    // A status set by the build skips the write, so no file is started for an archive that was not
    // finished. When the save does start, ZipArchiveSaved ends the operation; otherwise it is
    // ended here, and in neither case twice.
    if (zip->status == 0 && Buffer_Get(zip->outputBuffer) &&
        BufferAsync_AddSave(zip->outputBuffer, zip->outputPath.c_str(), 0, -1, ZipArchiveSaved, 0,
                            reinterpret_cast<int64_t>(zip), false, "") >= 0)
        return;
    FailSave(zip, false);
}

// A worker: builds the archive from the loaded entries into the output buffer.
void ZipBuildArchive(void* argument) {
    auto* zip = static_cast<ZipFile*>(argument);
    // The entries' bytes are copied under the buffer lock and the archive is written into the output buffer under
    // it again: the frame runs while the archive is built, and a write to one of these buffers meanwhile could
    // move its storage under the worker.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> sources;
    bool present = false;
    {
        std::lock_guard<std::recursive_mutex> lock(BufferTableLock());
        present = Buffer_Get(zip->outputBuffer) && Buffer_Get(zip->workBuffer);
        if (present) {
            for (const ZipFile::Entry& e : zip->files) {
                const Buffer* b = e.buffer >= 0 ? Buffer_Get(e.buffer) : nullptr;
                // An entry whose buffer is missing or whose name in the archive is empty is left
                // out. A source file with no bytes is kept and becomes an empty entry.
                if (!b || e.destination.empty()) continue;
                std::vector<uint8_t> bytes;
                if (b->data && b->usedSize > 0) bytes.assign(b->data, b->data + b->usedSize);
                sources.emplace_back(e.destination, std::move(bytes));
            }
        }
    }
    if (!present || !OS_LazyLibrary_Load(s_zipLibrary)) {
        g_DebugConsole.Output("Couldn't save buffers for zip: %s\n", zip->outputPath.c_str());
        zip->status = -1;
    } else {
        zip_error_t error;
        s_zip.zip_error_init(&error);
        zip_source_t* store = s_zip.zip_source_buffer_create(nullptr, 0, 0, &error);
        zip_t* archive = nullptr;
        if (store) {
            // zip_open_from_source takes over one reference and zip_close releases it. The
            // additional one keeps the store alive after the close, when the finished archive is
            // read back out of it.
            s_zip.zip_source_keep(store);
            archive = s_zip.zip_open_from_source(store, ZIP_TRUNCATE, &error);
        }
        if (!archive) {
            g_DebugConsole.Output("Couldn't start creation of zip: %s\n", zip->outputPath.c_str());
            zip->status = -1;
        } else {
            for (const auto& [name, bytes] : sources) {
                // libzip only points at these bytes and reads them during zip_close, so the copies
                // in sources must live until then.
                zip_source_t* s = s_zip.zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
                // With ZIP_FL_OVERWRITE a later entry of the same name replaces the earlier one:
                // two entries added as "a.txt" leave one, with the second one's bytes. A
                // successful add takes over the source, a failed one leaves it to be freed here.
                if (s && s_zip.zip_file_add(archive, name.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0)
                    s_zip.zip_source_free(s);
            }
            // The archive is really built in this call. When it fails the archive stays open, so
            // it has to be discarded as well; when it succeeds the handle is already gone.
            if (s_zip.zip_close(archive) != 0) {
                g_DebugConsole.Output("Couldn't finish creation of zip: %s\n", zip->outputPath.c_str());
                s_zip.zip_discard(archive);
                zip->status = -1;
            } else {
                // The archive now lies in the store: its bytes go to the output buffer.
                zip_stat_t st;
                s_zip.zip_stat_init(&st);
                bool copied = false;
                if (s_zip.zip_source_stat(store, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
                    st.size < static_cast<zip_uint64_t>(INT32_MAX - kBufferMaxAlignment) && s_zip.zip_source_open(store) == 0) {
                    std::vector<uint8_t> bytes(static_cast<size_t>(st.size));
                    const zip_int64_t got = st.size ? s_zip.zip_source_read(store, bytes.data(), st.size) : 0;
                    s_zip.zip_source_close(store);
                    // A short or failed read is not copied. The output buffer gets the archive
                    // whole or the save fails, so a cut-off file is not handed on for writing.
                    if (got == static_cast<zip_int64_t>(st.size)) {
                        std::lock_guard<std::recursive_mutex> lock(BufferTableLock());
                        if (Buffer* output = Buffer_Get(zip->outputBuffer)) {
                            // Writing begins at the front, so that the archive's first byte is the
                            // buffer's first byte.
                            output->Seek(kBufferSeek_Start, 0);
                            copied = Buffer_WriteBlock(output, bytes.data(), 1, static_cast<int32_t>(bytes.size())) ==
                                     static_cast<int32_t>(bytes.size());
                        }
                    }
                }
                if (!copied) {
                    g_DebugConsole.Output("Couldn't finish creation of zip: %s\n", zip->outputPath.c_str());
                    zip->status = -1;
                }
            }
        }
        // The kept reference is released last, after the bytes have been read back.
        if (store) s_zip.zip_source_free(store);
        s_zip.zip_error_fini(&error);
    }
    // This is done after a failed build too, which is why ZipWriteArchive ends a save without
    // touching the entry buffers' counts.
    for (ZipFile::Entry& e : zip->files)
        if (e.buffer >= 0) Buffer_DecUseCount(e.buffer);
    // The end of the save (its event, the flag and the collector root) belongs to the main thread.
    if (!SubmitJob(ZipWriteArchive, zip, true))
        g_DebugConsole.Output("Unable to start job to write zip file %s\n", zip->outputPath.c_str());
}

// Main thread: one source file was loaded into its entry's buffer (or not).
int32_t ZipSourceLoaded(BufferAsyncGroup* group, int32_t*) {
    auto* zip = reinterpret_cast<ZipFile*>(group->userValue);
    const BufferAsyncEntry* e = group->entries;
    const bool gone = e && !Buffer_Get(e->bufferId);
    if (e && !gone) Buffer_DecUseCount(e->bufferId);  // the load's own count
    if (!group->success) {
        if (e)
            g_DebugConsole.Output("Couldn't load file: %s to add to zip: %s\n", e->fileName, zip->outputPath.c_str());
        else
            g_DebugConsole.Output("Couldn't load file <unknown> to add to zip\n");
        zip->status = -1;
    } else if (gone) {
        g_DebugConsole.Output("Couldn't load file: %s, as buffer %d no longer exists\n", e->fileName, e->bufferId);
        zip->status = -1;
    }
    // The last load to complete decides. If the second of three fails, the counter still runs 3,
    // 2, 1, 0, and only then does the save end with one event. Ending at the first failure would
    // let the object go while other loads still carry its address.
    if (--zip->pendingLoads != 0) return 0;
    // The status is a plain integer because the phases follow one another: load completions on the
    // main thread, then the build on a worker, then the write on the main thread. A step that
    // touches it outside that order would need its own protection.
    if (zip->status == 0 && SubmitJob(ZipBuildArchive, zip, false)) return 0;
    FailSave(zip, true);
    return 0;
}

}  // namespace

// The object kind set here is what ZipFile_FromValue checks before it casts.
ZipFile::ZipFile(int32_t compressionLevel) : level(compressionLevel) {
    objectKind = kObjectKind_ZipFile;
    className = "ZipFile";
    ScriptObject_Register(this);
}

// Deletes the buffers left from the last save. A running save does not meet this, as the root
// added by F_ZipSave keeps the object from being collected until EndSave.
ZipFile::~ZipFile() {
    for (Entry& e : files) DeleteBuffer(&e.buffer);
    DeleteBuffer(&outputBuffer);
    DeleteBuffer(&workBuffer);
}

// Clears the weak references itself before the properties go, which the variant with a context
// below does not do. In both, Delete comes last because it ends the object.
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
    // The cast below is unchecked, so this comparison is what makes it valid.
    if (value->obj->objectKind != kObjectKind_ZipFile) return nullptr;
    return static_cast<ZipFile*>(value->obj);
}

// Slash and backslash both separate parts, on any platform. In "a/../b" the second part is exactly
// two dots, so the name is refused; "a..b/c" and ".../x" pass, since no part of theirs is just
// "..". Null and empty names are refused too.
bool Zip_EntryRefused(const char* name) {
    if (!name || !*name) return true;
    if (name[0] == '/' || name[0] == '\\') return true;
    // Reading the second character is within the string: the name is not empty, so at worst it is
    // the terminator. "C:x" is refused as well as "C:/x".
    if (name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) return true;
    const char* part = name;
    for (const char* p = name;; ++p) {
        // The terminator counts as a separator, so the last part is checked too, as in "docs/..".
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return true;
            if (*p == '\0') break;
            part = p + 1;
        }
    }
    return false;
}

// The blocking form of the unzip. The result is the archive's entry count, not the number of files
// written: with five entries, of which one is a directory and one is refused, it is still 5.
int32_t Zip_Unzip(const char* archiveName, const char* destinationName) {
    const std::string archivePath = ArchivePath(archiveName);
    const std::string destination = File_GetSavePath(destinationName);
    uint32_t size = 0;
    uint8_t* bytes = archivePath.empty() ? nullptr : File_ReadAll(archivePath.c_str(), &size);
    zip_t* archive = nullptr;
    if (bytes && OS_LazyLibrary_Load(s_zipLibrary)) {
        zip_error_t error;
        s_zip.zip_error_init(&error);
        // The source reads straight from the loaded file, so the bytes are freed only after the
        // archive has been discarded.
        zip_source_t* source = s_zip.zip_source_buffer_create(bytes, size, 0, &error);
        if (source) {
            archive = s_zip.zip_open_from_source(source, ZIP_RDONLY, &error);
            if (!archive) s_zip.zip_source_free(source);
        }
        s_zip.zip_error_fini(&error);
    }
    if (!archive) {
        g_DebugConsole.Output("Unable to open %s for decompression\n", archivePath.c_str());
        MemoryManager::Free(bytes);
        return 0;
    }
    const zip_int64_t count = s_zip.zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = s_zip.zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (!name) continue;
        const std::string target = destination + "/" + name;
        if (Zip_EntryRefused(name)) {
            g_DebugConsole.Output("UNZIP: Suspicious zip entry file will be ignored: %s\n", target.c_str());
            continue;
        }
        // The entry is looked up by name instead of being read at i. When two entries share a
        // name, both passes get the one the lookup finds, whereas UnzipExtract reads each at its
        // own index.
        const zip_int64_t index = s_zip.zip_name_locate(archive, name, 0);
        zip_stat_t st;
        if (index < 0 || s_zip.zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0) continue;
        if (!(st.valid & ZIP_STAT_SIZE) || st.size == 0) continue;
        bool written = false;
        // An empty destination means the name could not be placed. No entry is then unpacked, and
        // each one that gets this far is reported as not written.
        if (st.size < static_cast<zip_uint64_t>(INT32_MAX) && !destination.empty()) {
            std::vector<uint8_t> data = ReadEntry(archive, static_cast<zip_uint64_t>(index), st.size);
            if (data.size() < st.size) {
                OS_Output_Print("read underflow detected");
            }
            written = File_WriteAll(target.c_str(), data.data(), data.size());
        }
        if (!written) g_DebugConsole.Output("UNZIP: Failed to write compressed file entry :o\n");
    }
    s_zip.zip_discard(archive);
    MemoryManager::Free(bytes);
    return static_cast<int32_t>(count);
}

void F_ZipUnzip(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* archive = Arg_GetString(args, 0);
    const char* destination = Arg_GetString(args, 1);
    result = RValue_Real(Zip_Unzip(archive, destination));
}

void F_ZipUnzipAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Set first, so that each early return leaves -1 as the result.
    result = RValue_Real(-1);
    if (BufferAsync_GroupOpen()) {
        Error_Raise("zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return;
    }
    const char* archiveName = Arg_GetString(args, 0);
    const char* destinationName = Arg_GetString(args, 1);
    auto* job = new UnzipJob;
    job->archivePath = ArchivePath(archiveName);
    job->destination = File_GetSavePath(destinationName);
    job->archiveBuffer = Buffer_Create(0, kBufferType_Grow, 1);
    if (job->archiveBuffer < 0) {
        delete job;
        return;
    }
    // The job's own use count. It lasts until UnzipExtract has copied the archive, or until the
    // load turns out to have failed.
    Buffer_IncUseCount(job->archiveBuffer);
    // One load of the archive into its buffer, whose completion goes on with the unzip instead of posting the
    // group's own event; the load reads the name from the save area first, then beside the game.
    BufferAsyncEntry* e = BufferAsync_NewEntry(job->archiveBuffer, archiveName, 0, -1, 0);
    const int32_t id = e && Buffer_IncUseCount(job->archiveBuffer)
                           ? BufferAsync_Start(false, e, "", UnzipArchiveLoaded, reinterpret_cast<int64_t>(job), false)
                           : -1;
    // Nothing was started, so no completion will come: the job is deleted directly, and the script
    // gets -1 and no event.
    if (id < 0) {
        Buffer_DecUseCount(job->archiveBuffer);
        delete job;
        return;
    }
    // The id is known only after the start. Storing it now is early enough because the completion
    // is delivered on the main thread in a later pass.
    job->id = id;
    result = RValue_Real(id);
}

void F_ZipCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    int32_t level = argc > 0 ? Arg_GetInt32(args, 0) : 0;
    // Both ends are allowed. A level of 12 prints the line and becomes 0, the same value as when
    // no argument is given.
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

// Only notes the entry; the source file is not opened before zip_save. A source that cannot be
// read therefore shows up in the save's event and not in this result, which is 0 once the entry is
// listed.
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
    // During a save the worker walks the entry list, and growing the vector could move the entries
    // under it.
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
    if (BufferAsync_GroupOpen()) {
        Error_Raise("zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return;
    }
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
    // The buffers, the counter and the status exist once per object, so a second save would
    // overwrite those of the first.
    if (zip->saving.load()) {
        Error_Raise("zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
        return;
    }
    // The script may drop its last reference while the save runs, and the callbacks hold only a
    // bare address. Each way out from here on has to unroot the object: the two early ends below
    // do so themselves, the others through EndSave.
    GCRoots_Add(zip);
    zip->outputPath = Value_GetStringOrEmpty(&args[1]);
    zip->saving = 1;
    zip->status = 0;
    DeleteBuffer(&zip->outputBuffer);
    DeleteBuffer(&zip->workBuffer);
    zip->outputBuffer = Buffer_Create(0, kBufferType_Grow, 1);
    zip->workBuffer = Buffer_Create(0, kBufferType_Grow, 1);
    if (zip->outputBuffer < 0 || zip->workBuffer < 0) {
        DeleteBuffer(&zip->outputBuffer);
        DeleteBuffer(&zip->workBuffer);
        zip->saving = 0;
        ScriptObject_Unroot(zip);
        Error_Raise("zip_save() - couldn't create buffer for output zip");
        return;
    }
    // An object can be saved more than once. The buffers of the previous save go first, and the
    // sources are loaded afresh.
    for (ZipFile::Entry& e : zip->files) DeleteBuffer(&e.buffer);
    Buffer_IncUseCount(zip->outputBuffer);
    Buffer_IncUseCount(zip->workBuffer);
    // The completions run in later passes of the request list, after every load below was started.
    zip->pendingLoads = static_cast<int32_t>(zip->files.size());
    int32_t started = 0;
    bool setupFailed = false;
    int32_t failedId = -1;
    for (size_t i = 0; i < zip->files.size(); ++i) {
        ZipFile::Entry& e = zip->files[i];
        e.buffer = Buffer_Create(0, kBufferType_Grow, 1);
        int32_t id = -1;
        if (e.buffer >= 0 && Buffer_IncUseCount(e.buffer))
            id = BufferAsync_AddLoad(e.buffer, e.source.c_str(), 0, -1, ZipSourceLoaded, static_cast<int64_t>(i),
                                     reinterpret_cast<int64_t>(zip), false, "");
        if (id < 0) {
            // The load could not be set up: its buffer goes again.
            if (!setupFailed) failedId = e.buffer;
            // The remaining entries are still tried; the error is raised once after the loop, with
            // the id noted for the first failure.
            setupFailed = true;
            if (e.buffer >= 0 && Buffer_Get(e.buffer)) Buffer_DecUseCount(e.buffer);
            DeleteBuffer(&e.buffer);
            // No completion will come for this entry. With three entries of which one does not
            // start, the counter has to begin at 2 for the last completion to reach zero.
            --zip->pendingLoads;
            continue;
        }
        // The first load that starts lends its id to the whole save: the script gets it as the
        // result and finds it in the event.
        if (started++ == 0) zip->id = id;
    }
    // This is also the case for an object without entries. No completion would ever end the save,
    // so it is undone here; the result stays -1 and no event follows.
    if (started == 0) {
        Buffer_DecUseCount(zip->outputBuffer);
        Buffer_DecUseCount(zip->workBuffer);
        zip->saving = 0;
        ScriptObject_Unroot(zip);
    } else {
        result = RValue_Real(zip->id);
    }
    if (setupFailed) Error_Raise("Illegal Buffer Index %d", failedId);
}
