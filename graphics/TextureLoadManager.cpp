/*
 * Loads texture pages, whole texture groups and sprite images as small state machines that Update
 * advances from three lists. A page request finds its file (save area, then bundle), has it
 * decoded on a worker or in place, makes the back-end texture and refreshes its group; a group
 * request spawns page requests and waits for the group's flags; an image request reads and decodes
 * its page images, hands them to the sprite and posts an event. Workers carry request ids, not
 * page or image request pointers, and look them up under the manager's recursive lock. Synchronous
 * page and group calls run the same states to the end at once and free the request themselves.
 */
#include "graphics/TextureLoadManager.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include "graphics/backend/Textures.h"
#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "core/JobManager.h"
#include "graphics/ImageDecode.h"
#include "graphics/TextureGroup.h"
#include "graphics/TextureHost.h"
#include "graphics/TexturePage.h"
#include "graphics/TPE.h"

TextureLoadManager* g_TextureLoadManager = nullptr;
// As a global it starts zeroed, so entries are null until filled; the calls below test an entry
// before using it.
GR_TextureHost g_TextureHost;

namespace {

// Includes the terminating zero, so a page path longer than 259 characters is cut by snprintf.
constexpr size_t kFileNameSize = 260;
// Shut-down waits this long at most for decodes that still read a request's data.
constexpr auto kShutdownWait = std::chrono::seconds(10);

using Lock = std::lock_guard<std::recursive_mutex>;

// Hands out the counter's value and moves it on: 7 returns 7 and leaves 8, INT32_MAX returns
// itself and leaves 0. Ids made here are therefore never negative, which leaves -1 free for
// "none". The counter is not atomic, so callers hold the manager's lock.
int32_t NextId(int32_t* counter) {
    const int32_t id = *counter;
    *counter = id == INT32_MAX ? 0 : id + 1;
    return id;
}

void* IdToUser(int32_t id) {
    // The id itself travels in the pointer, nothing is allocated. A callback that comes back after
    // its request has gone finds no match instead of following a dangling pointer.
    return reinterpret_cast<void*>(intptr_t(id));
}
int32_t UserToId(void* user) {
    return int32_t(reinterpret_cast<intptr_t>(user));
}

// Returns a memory-manager block the caller must free, or null for null text and for a failed
// allocation.
char* CopyText(const char* text) {
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* out = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    if (out)
        std::memcpy(out, text, n);
    return out;
}

// A page that draws its placeholder has a texture too, so testing the texture alone would take it
// for loaded.
bool PageReady(const TexturePage* page) {
    return page && page->texture && !page->placeholder;
}

// The request must be out of the list, or never have been in it, and no worker may still be
// reading its data.
void FreePageRequest(TexturePageRequest* r) {
    MemoryManager::Free(r->fileName);
    MemoryManager::Free(r->data);
    MemoryManager::Free(r->pixels);
    delete r;
}

void FreeData(TexturePageRequest* r) {
    MemoryManager::Free(r->data);
    // Cleared because FreePageRequest frees the field again at the end; without this the block
    // would be freed twice.
    r->data = nullptr;
    r->size = 0;
}

void FreePixels(TexturePageRequest* r) {
    MemoryManager::Free(r->pixels);
    r->pixels = nullptr;
}

// Makes the page's back-end texture from the request's data (which the texture takes over). False when the data
// are no image the back end knows.
bool MakeTexture(TexturePageRequest* r) {
    // Needs a page and data, which the checks in PageStep have established before both calls.
    TexturePage* page = r->page;
    if (g_TextureDebugLevel > 0)
        g_OutputConsole.Output("Loaded texture - %s - %d(%08x)\n", r->fileName ? r->fileName : "", int32_t(r->size),
                               r->size);
    GR_ImageInfo info;
    D3DTexture* t = GR_Texture_CreateFromImage(r->data, r->size, &info, false);
    if (!t)
        return false;
    // The texture keeps the file block from here on. The flag and the cleared pointer belong
    // together: with the pointer left set, FreePageRequest would free memory the texture still
    // uses.
    t->flags |= kTexFlag_OwnsSource;
    r->data = nullptr;
    r->size = 0;
    t->textureId = r->textureId;
    if (page->mipLimit) {
        t->mipLevels = int32_t(page->mipLimit);
        t->flags |= kTexFlag_MarkedForMips;
    }
    page->width = page->backendWidth = uint16_t(info.width);
    page->height = page->backendHeight = uint16_t(info.height);
    // The size of one texel in texture coordinates: a 512 wide image gives 1/512 = 0.001953125. A
    // width of 0 gives 1 instead of a division by zero.
    page->texelWidth = info.width > 0 ? 1.0f / float(info.width) : 1.0f;
    page->texelHeight = info.height > 0 ? 1.0f / float(info.height) : 1.0f;
    page->texture = t;
    // Cleared only once the texture is in place, since PageReady reads both fields.
    page->placeholder = 0;
    return true;
}

// One step of a page request; false when it cannot move now (waiting for a worker, or finished).
bool PageStep(TexturePageRequest* r, bool asynchronous) {
    // The caller holds the manager's lock; the worker callbacks change the state under the same
    // lock, so a state read here stays valid for the step.
    TextureLoadManager* m = g_TextureLoadManager;
    TexturePage* page = r->page;
    const uint32_t state = r->state.load();
    auto set = [&](uint32_t s) { r->state.store(s); };
    // The checks that open the file, decode and upload states.
    auto settled = [&](bool freePixels) {
        // Returns true when it has chosen the next state itself, so the caller stops there.
        // Cancellation comes first, so that a cancelled request makes no texture.
        if (r->cancelled) {
            FreeData(r);
            if (freePixels)
                FreePixels(r);
            set(kPageRequest_Cancelled);
            return true;
        }
        if (!page) {
            set(kPageRequest_NoPage);
            return true;
        }
        // Another request may have made the texture while this one was reading or decoding. The
        // data are dropped rather than replacing a texture in use, and the request still counts as
        // loaded.
        if (PageReady(page)) {
            FreeData(r);
            if (freePixels)
                FreePixels(r);
            set(r->upload && !freePixels ? kPageRequest_ToUpload : kPageRequest_Loaded);
            return true;
        }
        if (!r->data) {
            set(kPageRequest_NoData);
            return true;
        }
        return false;
    };
    switch (state) {
    case kPageRequest_New:
        r->page = page = GR_Texture_Entry(r->textureId);
        set(page ? kPageRequest_NeedsFile : kPageRequest_NoPage);
        // An asynchronous request joins the list even when its page was not found: the next Update
        // then carries it through the failure state and frees it, so there is a single way out for
        // listed requests.
        if (asynchronous) {
            m->pages.Append(r);
            return false;
        }
        return true;
    case kPageRequest_NeedsFile: {
        if (r->cancelled) {
            set(kPageRequest_Cancelled);
            return true;
        }
        if (!page) {
            set(kPageRequest_NoPage);
            return true;
        }
        if (PageReady(page)) {
            set(r->upload ? kPageRequest_ToUpload : kPageRequest_Loaded);
            return true;
        }
        char name[kFileNameSize];
        TextureLoadManager_PageFileName(page, name, sizeof name);
        // The name is built again on each pass through this state, so an earlier copy is released
        // first.
        MemoryManager::Free(r->fileName);
        r->fileName = CopyText(name);
        uint32_t size = 0;
        // The save area is asked first, so a file there takes precedence over the bundle's file of
        // the same name. This read happens on the calling thread in both modes; only the bundle
        // read goes to a worker.
        uint8_t* data = g_TextureHost.readSaveFile ? g_TextureHost.readSaveFile(name, &size) : nullptr;
        if (!data && !asynchronous)
            data = g_TextureHost.readBundleFile ? g_TextureHost.readBundleFile(name, &size) : nullptr;
        else if (!data) {
            set(kPageRequest_Reading);
            // The state is already Reading when the read is queued, because OnFileLoaded accepts a
            // block only in that state and would otherwise throw it away and leave the request
            // waiting.
            if (!g_TextureHost.loadFileAsync ||
                !g_TextureHost.loadFileAsync(name, TextureLoadManager::OnFileLoaded, IdToUser(r->id)))
                set(kPageRequest_NoData);
            return false;
        }
        // An empty file counts as a missing one, but its block still has to be freed.
        if (!data || size == 0) {
            MemoryManager::Free(data);
            set(kPageRequest_NoData);
            return true;
        }
        // The request owns the block from here. Only an asynchronous request that uploads goes on
        // to a worker decode; a synchronous one cannot wait for a worker, and one without upload
        // has no use for the pixels yet.
        r->data = data;
        r->size = size;
        set(asynchronous && r->upload ? kPageRequest_ToDecode : kPageRequest_DecodeHere);
        return true;
    }
    // These states are left by the callbacks: OnFileLoaded ends Reading, OnImageDecoded ends
    // Decoding.
    case kPageRequest_Reading:
    case kPageRequest_Decoding:
        return false;
    case kPageRequest_ToDecode:
        if (settled(false))
            return true;
        // The worker reads the request's data during Decoding, so the block must stay untouched
        // until the callback. If the job is refused, the state set just before is replaced by
        // DecodeHere below.
        if (Image_Kind(r->data, r->size) != kImage_Unknown) {
            set(kPageRequest_Decoding);
            if (Image_DecodeAsync(r->data, r->size, TextureLoadManager::OnImageDecoded, IdToUser(r->id), -1))
                return false;
        }
        // A kind only the back end reads ("DDS ", "RAW "), or a job that could not be queued: decoded here.
        set(kPageRequest_DecodeHere);
        return true;
    case kPageRequest_DecodeHere:
        if (settled(false))
            return true;
        if (!MakeTexture(r)) {
            FreeData(r);
            set(kPageRequest_NoData);
            return true;
        }
        set(r->upload ? kPageRequest_ToUpload : kPageRequest_Loaded);
        return true;
    case kPageRequest_Decoded:
        // True asks for the pixels to be dropped too, and sends a page that is already ready
        // straight to Loaded.
        if (settled(true))
            return true;
        // The texture is made from the file block, while the pixels decoded by the worker are
        // passed to it separately just after; both are needed here.
        if (!MakeTexture(r)) {
            FreeData(r);
            FreePixels(r);
            set(kPageRequest_NoData);
            return true;
        }
        if (r->pixels) {
            // This prepares the texture at once, which is why a decoded request goes to Loaded and
            // skips ToUpload.
            GR_Texture_Prepare(page->texture, false, kMipMode_None, r->pixels, int32_t(r->width), int32_t(r->height));
            FreePixels(r);
        }
        set(kPageRequest_Loaded);
        return true;
    case kPageRequest_ToUpload:
        if (r->cancelled) {
            set(kPageRequest_Cancelled);
            return true;
        }
        if (PageReady(page))
            GR_Texture_Prepare(page->texture, false, kMipMode_None);
        set(kPageRequest_Loaded);
        return true;
    // The group is refreshed here, after the page has got its texture, so that group requests
    // waiting on its flags see the change. A cancelled page takes the same way and is not marked
    // as failed.
    case kPageRequest_Loaded:
    case kPageRequest_Cancelled:
        if (page)
            TextureGroup_UpdateState(page->group);
        set(kPageRequest_Finished);
        return false;
    case kPageRequest_Finished:
        return false;
    default:
        // The failures: a page whose image could not be read or decoded is marked failed (its group fails
        // with it, and it keeps drawing its placeholder).
        if (page) {
            // A NoPage request has no page image that could have failed, so only the other
            // failures set the mark. It is set before the group update, which follows from it.
            if (state != kPageRequest_NoPage)
                page->loadFailed = -1;
            TextureGroup_UpdateState(page->group);
        }
        set(kPageRequest_Finished);
        return false;
    }
}

// Takes the state a request had just before Finished, since Finished itself no longer tells
// success from failure. A cancelled request counts as a success.
bool Succeeded(uint32_t lastState) {
    return lastState == kPageRequest_Loaded || lastState == kPageRequest_Cancelled;
}

// Image request completion records of page-image reads and decodes: the request is found again by id.
struct PageImageJob {
    int32_t requestId;
    // The slot in the request's page arrays that this read or decode fills. The record belongs to
    // the callback, which deletes it, or to the submitter when the job was refused.
    int32_t index;
};

void OnPageImageLoaded(uint8_t* data, uint32_t size, void* user) {
    auto* job = static_cast<PageImageJob*>(user);
    ImageLoadRequest* r = TextureLoadManager::FindFileRequest(job->requestId);
    if (r) {
        // The block is stored before the count drops: at zero the polling job moves the request
        // on, and the next step reads these arrays. The request cannot be freed meanwhile, as it
        // stays in Polling until the count is zero.
        r->pageData[job->index] = data;
        r->pageSizes[job->index] = size;
        r->pending.fetch_sub(1);
    } else {
        MemoryManager::Free(data);
    }
    delete job;
}

void OnPageImageDecoded(uint8_t* pixels, int32_t width, int32_t height, void* user) {
    auto* job = static_cast<PageImageJob*>(user);
    ImageLoadRequest* r = TextureLoadManager::FindFileRequest(job->requestId);
    if (r) {
        // No count is kept for decodes; FinishPageDecodes waits for them through the task token
        // instead.
        r->pagePixels[job->index] = pixels;
        r->pageWidths[job->index] = width;
        r->pageHeights[job->index] = height;
    } else {
        MemoryManager::Free(pixels);
    }
    delete job;
}

// The polling job of an image request: runs again until every page-image read has come back.
void PollPageImages(void* argument) {
    auto* r = static_cast<ImageLoadRequest*>(argument);
    // Queuing itself again gives the worker back between two looks, so that other jobs, the reads
    // among them, can run on it.
    if (r->pending.load() > 0) {
        std::this_thread::yield();
        if (g_JobManager->Submit(PollPageImages, r, -1, nullptr, 0, false) >= 0)
            return;
        // The job could not be queued again: the reads are waited for here.
        while (r->pending.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The last use of the request here: once it has left Polling, Update may finish and delete it
    // at any moment.
    r->state.store(r->decode ? kImageRequest_DecodePages : kImageRequest_Finish);
}

// Runs once every page-image decode has released the request's task token.
void FinishPageDecodes(void* argument) {
    static_cast<ImageLoadRequest*>(argument)->state.store(kImageRequest_Finish);
}

// The status is 0 for success and -2 to -6 for the failure states of ProcessFileRequest. A missing
// file name is sent as an empty string.
void PostEvent(ImageLoadRequest* r, int32_t status) {
    if (g_TextureHost.postImageEvent)
        g_TextureHost.postImageEvent(r->fileName ? r->fileName : "", r->sprite, r->httpStatus, status);
}

template <class T> T* AllocArray(int32_t count) {
    // A count of 0 or less gives null, so users of these arrays test the pointer before they
    // index. They also rely on null entries: a page without data never gets its pagePixels slot
    // written, yet the destructor frees every slot.
    if (count <= 0)
        return nullptr;
    return static_cast<T*>(MemoryManager::Alloc(uint64_t(count) * sizeof(T), __FILE__, __LINE__, true));
}

// True while a worker still works for a request (a file read, a decode, the page-image reads and decodes): its
// callback will look the request up.
bool WorkersBusy(TextureLoadManager* m) {
    // Walks both lists, so the caller must hold the lock. Group requests are left out because they
    // never hand work to a worker themselves.
    for (TexturePageRequest* r = m->pages.head; r; r = r->next) {
        const uint32_t s = r->state.load();
        if (s == kPageRequest_Reading || s == kPageRequest_Decoding)
            return true;
    }
    for (ImageLoadRequest* r = m->images.head; r; r = r->next) {
        const uint32_t s = r->state.load();
        if (s == kImageRequest_Polling || s == kImageRequest_Decoding)
            return true;
    }
    return false;
}

} // namespace

ImageLoadRequest::ImageLoadRequest(const char* name, int32_t spriteId, int32_t frames, int32_t x, int32_t y,
                                   bool decodeImages)
    : sprite(spriteId), frameCount(frames < 0 ? 0 : frames), xOrigin(x), yOrigin(y), decode(decodeImages) {
    fileName = CopyText(name);
    // A negative frame count was turned into 0 above, and then no array is made and the
    // destructor's loop is skipped.
    framePixels = AllocArray<uint8_t*>(frameCount);
    if (g_TextureLoadManager)
        g_TextureLoadManager->AssignImageId(this);
}

void ImageLoadRequest::SetPageImages(const char* const* names, int32_t count) {
    // Only the first call with names takes effect; a second one would leak the copied names.
    if (count <= 0 || pageNames)
        return;
    pageCount = count;
    pageNames = AllocArray<char*>(count);
    // Copies the names, so the caller's array need not outlive the call. If the array could not be
    // allocated, pageCount stays set with pageNames null, which the destructor and the LoadPages
    // state both test for.
    for (int32_t i = 0; i < count && pageNames; ++i)
        pageNames[i] = CopyText(names[i]);
}

ImageLoadRequest::~ImageLoadRequest() {
    MemoryManager::Free(fileName);
    // handedOver is set once the sprite has accepted the request. From then on the file data, the
    // frames' pixels, the page files and the skeleton kit stay alive for their new owner, while
    // the arrays that held the pointers are still freed here.
    if (!handedOver) {
        MemoryManager::Free(data);
        for (int32_t i = 0; framePixels && i < frameCount; ++i)
            MemoryManager::Free(framePixels[i]);
    }
    MemoryManager::Free(framePixels);
    MemoryManager::Free(pixels);
    // The one array here released with delete[] rather than through the memory manager; the two
    // must not be mixed.
    delete[] trimmed;
    MemoryManager::Free(directory);
    MemoryManager::Free(atlasText);
    MemoryManager::Free(skeletonText);
    for (int32_t i = 0; i < pageCount; ++i) {
        // Decoded page pixels are freed even after a hand-over, unlike the page files below.
        if (pagePixels)
            MemoryManager::Free(pagePixels[i]);
        if (pageData && !handedOver)
            MemoryManager::Free(pageData[i]);
        if (pageNames)
            MemoryManager::Free(pageNames[i]);
    }
    if (skeletonKit && !handedOver && g_TextureHost.freeSkeletonData)
        g_TextureHost.freeSkeletonData(skeletonKit);
    MemoryManager::Free(pageNames);
    MemoryManager::Free(pageData);
    MemoryManager::Free(pageSizes);
    MemoryManager::Free(pagePixels);
    MemoryManager::Free(pageWidths);
    MemoryManager::Free(pageHeights);
}

void TextureLoadManager::Create() {
    // A second Create replaces the manager: pending requests are dropped, after waiting for busy
    // workers as Destroy does.
    Destroy();
    g_TextureLoadManager = new TextureLoadManager;
    g_TextureLoadManager->created = 1;
}

void TextureLoadManager::Destroy() {
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m)
        return;
    // Decodes read the requests' data: they finish before the data go (their callbacks then find no request).
    const auto until = std::chrono::steady_clock::now() + kShutdownWait;
    for (;;) {
        {
            // The busy test and the clearing of the global share one hold of the lock, so no
            // callback can come between them. The inner block releases it before the sleep, to let
            // callbacks in, and before the manager and its mutex are deleted.
            Lock hold(m->lock);
            if (!WorkersBusy(m)) {
                g_TextureLoadManager = nullptr;
                break;
            }
        }
        if (std::chrono::steady_clock::now() > until) {
            // Workers that never came back keep their requests: they are left, not freed under them.
            Lock hold(m->lock);
            g_TextureLoadManager = nullptr;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // No lock is needed now: no worker is busy and the global is null, so the static methods no
    // longer reach these lists.
    while (TexturePageRequest* r = m->pages.head) {
        m->pages.Unlink(r);
        FreePageRequest(r);
    }
    while (ImageLoadRequest* r = m->images.head) {
        m->images.Unlink(r);
        delete r;
    }
    while (TextureGroupRequest* r = m->groups.head) {
        m->groups.Unlink(r);
        delete r;
    }
    delete m;
}

// The caller holds the lock, for the id counter, and owns the request until PageStep appends it to
// the list.
TexturePageRequest* TextureLoadManager::NewPageRequest(int32_t textureId, bool upload) {
    auto* r = new TexturePageRequest;
    r->id = NextId(&nextPageId);
    r->textureId = textureId;
    r->upload = upload;
    return r;
}

TextureGroupRequest* TextureLoadManager::NewGroupRequest(int32_t group, bool upload) {
    auto* r = new TextureGroupRequest;
    r->id = NextId(&nextGroupId);
    r->group = group;
    r->upload = upload;
    return r;
}

void TextureLoadManager::AssignImageId(ImageLoadRequest* r) {
    // Takes the lock itself, because image requests are constructed outside the manager's own
    // calls.
    Lock hold(lock);
    r->id = NextId(&nextImageId);
}

bool TextureLoadManager::RequestTexture(int32_t id, bool reportReady, bool force, bool synchronous, bool throughGroup) {
    TexturePage* page = GR_Texture_Entry(id);
    if (!page)
        return false;
    // reportReady makes the call answer true for a page that is still on its way; without it the
    // answer is true only once the real texture is there.
    bool ready = PageReady(page);
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m)
        return ready;
    // With implicit loading off, merely using a page does not load it; only a forced request or an
    // internal page goes on.
    if (!force && !page->internal && !m->implicitLoading)
        return reportReady || ready;
    const bool asynchronous = !synchronous && m->asynchronous;
    const TextureGroup* group = TextureGroup_Get(page->group);
    // A page of a dynamic group is loaded by loading its whole group, and a group request already
    // under way that uploads is not doubled.
    if (throughGroup && group && group->loadType == kTextureGroup_Dynamic) {
        if (group->loaded)
            return true;
        Lock hold(m->lock);
        if (FindGroupRequest(page->group, 1) >= 0)
            return reportReady || ready;
        TextureGroupRequest* r = m->NewGroupRequest(page->group, true);
        ProcessRequest(r, asynchronous);
        ready = PageReady(page);
        // An asynchronous request now belongs to the manager's list and is deleted by Update; a
        // synchronous one was never listed, so it is deleted here.
        if (!asynchronous)
            delete r;
        return reportReady || ready;
    }
    if (ready)
        return true;
    Lock hold(m->lock);
    // One uploading request per texture is enough. The test and the new request share one hold of
    // the lock, so two threads cannot both add one.
    for (TexturePageRequest* r = m->pages.head; r; r = r->next)
        if (r->textureId == id && r->upload)
            return reportReady;
    TexturePageRequest* r = m->NewPageRequest(id, true);
    LoadTexture(r, asynchronous);
    ready = PageReady(page);
    if (!asynchronous)
        FreePageRequest(r);
    return reportReady || ready;
}

bool TextureLoadManager::LoadTexture(TexturePageRequest* r, bool asynchronous) {
    if (!g_TextureLoadManager || !r)
        return false;
    Lock hold(g_TextureLoadManager->lock);
    uint32_t last = r->state.load();
    if (asynchronous) {
        // One step per call, so a listed request advances by at most one state per frame. False
        // comes back only when it has finished after a failure, or had finished before the call.
        PageStep(r, true);
        const uint32_t now = r->state.load();
        return now != kPageRequest_Finished || Succeeded(last);
    }
    while (r->state.load() != kPageRequest_Finished) {
        last = r->state.load();
        // A false result with a changed state is ordinary progress, as from Loaded to Finished.
        // Only an unchanged state means waiting, and would loop here for ever with the lock held.
        if (!PageStep(r, false) && r->state.load() == last) {
            // A state that waits for a worker cannot move here: the request ends as failed.
            r->state.store(kPageRequest_NoData);
        }
    }
    return Succeeded(last);
}

bool TextureLoadManager::ProcessRequest(TextureGroupRequest* r, bool asynchronous) {
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m || !r)
        return false;
    // Stays held while LoadTexture takes it again for each page, which works because the mutex is
    // recursive.
    Lock hold(m->lock);
    for (;;) {
        TextureGroup* g = TextureGroup_Get(r->group);
        switch (r->state.load()) {
        case kGroupRequest_New:
            if (!g) {
                r->state.store(kGroupRequest_Invalid);
            } else {
                for (int32_t id : g->textures) {
                    // Ids outside the page table get no request.
                    if (id < 0 || size_t(id) >= g_TexturePages.size())
                        continue;
                    TexturePageRequest* p = m->NewPageRequest(id, r->upload);
                    // Synchronous pages are complete when this returns, so the Waiting state below
                    // can judge the group at once. Asynchronous ones have only been listed and
                    // must not be freed here.
                    LoadTexture(p, asynchronous);
                    if (!asynchronous)
                        FreePageRequest(p);
                }
                r->state.store(kGroupRequest_Waiting);
            }
            if (asynchronous) {
                m->groups.Append(r);
                return true;
            }
            break;
        case kGroupRequest_Waiting:
            // Cancellation is tested before the group's flags, so a cancelled request ends as
            // Cancelled even if the group has loaded or failed meanwhile.
            if (r->cancelled)
                r->state.store(kGroupRequest_Cancelled);
            else if (!g)
                r->state.store(kGroupRequest_Invalid);
            else if (g->failed)
                r->state.store(kGroupRequest_Failed);
            else if (g->loaded && (!r->upload || g->resident))
                r->state.store(kGroupRequest_Loaded);
            else if (asynchronous)
                return true;
            // Every page request has run to its end: a group that is neither loaded nor failed now never
            // will be without another request (a page outside the table, one that stays off the GPU).
            else
                r->state.store(kGroupRequest_Failed);
            break;
        case kGroupRequest_Loaded:
        case kGroupRequest_Cancelled:
            r->state.store(kGroupRequest_Finished);
            return true;
        case kGroupRequest_Invalid:
        case kGroupRequest_Failed:
            r->state.store(kGroupRequest_Finished);
            return false;
        default:
            return false;
        }
        // An asynchronous request does one state per call. A synchronous one loops, for instance
        // New, Waiting, Loaded, Finished, and returns true.
        if (asynchronous)
            return true;
    }
}

bool TextureLoadManager::ProcessFileRequest(ImageLoadRequest* r, bool asynchronous) {
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m || !r)
        return false;
    (void)asynchronous;
    auto set = [&](uint32_t s) { r->state.store(s); };
    // Posts the event, sets the next state and returns true, so the result tells whether this step
    // posted an event, not whether the image loaded.
    auto post = [&](int32_t status, uint32_t next) {
        PostEvent(r, status);
        set(next);
        return true;
    };
    switch (r->state.load()) {
    case kImageRequest_New: {
        Lock hold(m->lock);
        set(kImageRequest_WaitCreator);
        // From here the list owns the request, and Update deletes it once it is Finished.
        m->images.Append(r);
        return false;
    }
    // Polling is ended by PollPageImages and Decoding by FinishPageDecodes, both from a worker; a
    // step has nothing to do until then.
    case kImageRequest_WaitCreator:
    case kImageRequest_Polling:
    case kImageRequest_Decoding:
        return false;
    case kImageRequest_LoadPages: {
        if (r->cancelled) {
            set(kImageRequest_Cancelled);
            return false;
        }
        if (r->failed) {
            set(kImageRequest_PostFailed);
            return false;
        }
        if (!r->skeletonKit || !r->pageNames || r->pageCount <= 0) {
            set(kImageRequest_NoSkeleton);
            return false;
        }
        const int32_t n = r->pageCount;
        r->pageData = AllocArray<uint8_t*>(n);
        r->pageSizes = AllocArray<uint32_t>(n);
        r->pagePixels = AllocArray<uint8_t*>(n);
        r->pageWidths = AllocArray<int32_t>(n);
        r->pageHeights = AllocArray<int32_t>(n);
        // Set to the full count before the first read starts, since a read may return while the
        // loop still runs. Each page takes off one, in its callback or at the loop's end: with 3
        // pages, one of them in the save area, the loop brings it to 2 and the two callbacks to 0.
        r->pending.store(n);
        for (int32_t i = 0; i < n; ++i) {
            const char* name = r->pageNames[i];
            uint32_t size = 0;
            uint8_t* data = g_TextureHost.readSaveFile && name ? g_TextureHost.readSaveFile(name, &size) : nullptr;
            if (!data && name && g_TextureHost.bundleFileExists && g_TextureHost.bundleFileExists(name)) {
                auto* job = new PageImageJob{r->id, i};
                if (g_TextureHost.loadFileAsync && g_TextureHost.loadFileAsync(name, OnPageImageLoaded, job))
                    continue;
                // The refused job is still owned here; the file is then read on this thread
                // instead.
                delete job;
                data = g_TextureHost.readBundleFile ? g_TextureHost.readBundleFile(name, &size) : nullptr;
            }
            // A page found nowhere is stored as null and still counted off, otherwise the polling
            // would never end.
            r->pageData[i] = data;
            r->pageSizes[i] = size;
            r->pending.fetch_sub(1);
        }
        set(kImageRequest_Polling);
        // Polling is stored before the job is queued, because the job may run at once and store
        // the following state, which a later store would overwrite.
        if (!g_JobManager || g_JobManager->Submit(PollPageImages, r, -1, nullptr, 0, false) < 0) {
            // Reads still running keep the request alive until they are back.
            while (r->pending.load() > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            set(kImageRequest_NoPoll);
        }
        return false;
    }
    case kImageRequest_DecodePages: {
        if (r->cancelled) {
            set(kImageRequest_Cancelled);
            return false;
        }
        if (r->failed) {
            set(kImageRequest_PostFailed);
            return false;
        }
        if (!r->skeletonKit || r->pageCount <= 0 || !r->pageData) {
            set(kImageRequest_NoSkeleton);
            return false;
        }
        // The token ties the decodes together, so that one final job can depend on them all.
        const int32_t token = g_JobManager->CreateTaskToken();
        for (int32_t i = 0; i < r->pageCount; ++i) {
            if (!r->pageData[i])
                continue;
            auto* job = new PageImageJob{r->id, i};
            // A refused decode leaves its page without pixels and does not stop the other pages.
            if (!Image_DecodeAsync(r->pageData[i], r->pageSizes[i], OnPageImageDecoded, job, token))
                delete job;
        }
        // Released only after the last decode has been given the token; the final job that depends
        // on it is queued after that.
        g_JobManager->ReleaseTaskToken(token);
        set(kImageRequest_Decoding);
        const uint32_t dependency = uint32_t(token);
        if (g_JobManager->Submit(FinishPageDecodes, r, -1, &dependency, 1, false) < 0) {
            while (g_JobManager->TaskTokenExists(dependency))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            set(kImageRequest_NoWait);
        }
        return false;
    }
    // The sprite may have been deleted while the workers ran, so it is looked up again before it
    // receives the request.
    case kImageRequest_Finish:
        if (r->cancelled)
            set(kImageRequest_Cancelled);
        else if (r->failed)
            set(kImageRequest_PostFailed);
        else if (!g_TextureHost.spriteExists || !g_TextureHost.spriteExists(r->sprite))
            set(kImageRequest_NoSkeleton);
        else if (g_TextureHost.spriteFinishLoad && g_TextureHost.spriteFinishLoad(r->sprite, r))
            set(kImageRequest_Post);
        else
            set(kImageRequest_SpriteFailed);
        return false;
    case kImageRequest_Post:
        // Must be set before the request finishes, or the destructor would free what the sprite
        // has taken over.
        r->handedOver = 1;
        return post(0, kImageRequest_Finished);
    case kImageRequest_PostFailed:
        return post(-2, kImageRequest_Finished);
    // Both end without an event: a cancelled request stays silent, and a quiet one has posted its
    // failure in the step before.
    case kImageRequest_Cancelled:
    case kImageRequest_Quiet:
        set(kImageRequest_Finished);
        return false;
    case kImageRequest_NoSkeleton:
        return post(-3, kImageRequest_Quiet);
    case kImageRequest_NoPoll:
        return post(-4, kImageRequest_Quiet);
    case kImageRequest_NoWait:
        return post(-5, kImageRequest_Quiet);
    case kImageRequest_SpriteFailed:
        return post(-6, kImageRequest_Quiet);
    default:
        return false;
    }
}

namespace {

// One pass over a request list under the manager's lock, up to the request that was last when it began: step runs a
// request and says whether it has finished; a finished one is unlinked and handed to dispose.
template <class T, class Step, class Dispose>
void StepList(TextureLoadManager* m, RequestList<T>& list, Step step, Dispose dispose) {
    Lock hold(m->lock);
    T* last = list.tail;
    for (T *r = list.head, *next; r; r = next) {
        // The successor and the end test are both taken before the step, because a finished
        // request is freed within this turn. Example: with A and B listed, a request C appended
        // while A runs comes after B, the recorded last, and waits for the next pass.
        next = r->next;
        const bool end = r == last;
        if (step(r)) {
            list.Unlink(r);
            dispose(r);
        }
        if (end)
            break;
    }
}

} // namespace

void TextureLoadManager::Update() {
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m)
        return;
    // Each pass ends with the request that was last when it began: requests appended during a step wait for the
    // next frame.
    StepList(
        m, m->pages,
        [](TexturePageRequest* r) {
            // A request that reaches Finished in this step is unlinked and freed in the same pass.
            LoadTexture(r, true);
            return r->state.load() == kPageRequest_Finished;
        },
        FreePageRequest);
    StepList(
        m, m->images,
        [](ImageLoadRequest* r) {
            ProcessFileRequest(r, true);
            return r->state.load() == kImageRequest_Finished;
        },
        [](ImageLoadRequest* r) { delete r; });
    // Groups come after pages, so a group request sees the flags that this frame's page steps have
    // just updated.
    StepList(
        m, m->groups,
        [](TextureGroupRequest* r) {
            ProcessRequest(r, true);
            return r->state.load() == kGroupRequest_Finished;
        },
        [](TextureGroupRequest* r) { delete r; });
}

TexturePageRequest* TextureLoadManager::FindTextureRequest(int32_t id) {
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m)
        return nullptr;
    // The lock ends with the call. A caller that goes on to use the request must hold it already,
    // as the two page callbacks do.
    Lock hold(m->lock);
    for (TexturePageRequest* r = m->pages.head; r; r = r->next)
        if (r->id == id)
            return r;
    return nullptr;
}

ImageLoadRequest* TextureLoadManager::FindFileRequest(int32_t id) {
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m)
        return nullptr;
    Lock hold(m->lock);
    for (ImageLoadRequest* r = m->images.head; r; r = r->next)
        if (r->id == id)
            return r;
    return nullptr;
}

int32_t TextureLoadManager::FindGroupRequest(int32_t group, int32_t upload) {
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m)
        return -1;
    Lock hold(m->lock);
    // An upload of 0 matches any unfinished request of the group, another value only those that
    // upload. The result is an id or -1, so 0 is a valid hit.
    for (TextureGroupRequest* r = m->groups.head; r; r = r->next)
        if (r->group == group && r->state.load() != kGroupRequest_Finished && (upload == 0 || r->upload))
            return r->id;
    return -1;
}

void TextureLoadManager::RemoveRequest(TextureGroupRequest* request) {
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m || !request)
        return;
    Lock hold(m->lock);
    // Only marks: nothing is unlinked or freed, since a worker may still be using the data. Later
    // steps see the marks and end the requests.
    request->cancelled = 1;
    for (TexturePageRequest* r = m->pages.head; r; r = r->next) {
        const TexturePage* page = GR_Texture_Entry(r->textureId);
        // Matches by the page's group, so a page of it that was requested on its own is cancelled
        // too.
        if (page && page->group == request->group)
            r->cancelled = 1;
    }
}

void TextureLoadManager::CancelGroup(int32_t group) {
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m)
        return;
    Lock hold(m->lock);
    for (TextureGroupRequest* r = m->groups.head; r; r = r->next)
        if (r->group == group && r->state.load() != kGroupRequest_Finished)
            RemoveRequest(r);
}

void TextureLoadManager::OnFileLoaded(uint8_t* data, uint32_t size, void* requestId) {
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m) {
        MemoryManager::Free(data);
        return;
    }
    Lock hold(m->lock);
    TexturePageRequest* r = FindTextureRequest(UserToId(requestId));
    // The state is tested as well as the id, so a block is accepted only by a request that is
    // waiting for one; otherwise it is freed here, as nobody else owns it.
    if (!r || r->state.load() != kPageRequest_Reading) {
        MemoryManager::Free(data);
        return;
    }
    if (!data || size == 0) {
        MemoryManager::Free(data);
        r->state.store(kPageRequest_NoData);
        return;
    }
    r->data = data;
    r->size = size;
    // Asynchronous by nature, so an uploading request goes to a worker decode, just as after a
    // save-area read in PageStep.
    r->state.store(r->upload ? kPageRequest_ToDecode : kPageRequest_DecodeHere);
}

void TextureLoadManager::OnImageDecoded(uint8_t* pixels, int32_t width, int32_t height, void* requestId) {
    TextureLoadManager* m = g_TextureLoadManager;
    if (!m) {
        MemoryManager::Free(pixels);
        return;
    }
    Lock hold(m->lock);
    TexturePageRequest* r = FindTextureRequest(UserToId(requestId));
    if (!r || r->state.load() != kPageRequest_Decoding) {
        MemoryManager::Free(pixels);
        return;
    }
    // The file block stays with the request and is freed together with it when Update ends the
    // failed request.
    if (!pixels) {
        r->state.store(kPageRequest_DecodeFailed);
        return;
    }
    // The request owns the pixels until PageStep has prepared the texture with them.
    r->pixels = pixels;
    r->width = uint32_t(width);
    r->height = uint32_t(height);
    r->state.store(kPageRequest_Decoded);
}

void TextureLoadManager_PageFileName(const TexturePage* page, char* out, size_t size) {
    // The same name serves for the save area and the bundle. With directory "pages", name "level",
    // index 2 and extension ".png" it is "pages/level_2.png"; without a directory "level_2.png";
    // without a group, page 7 gives "texture_7.zqtex" and a null page "texture_-1.zqtex".
    const TextureGroup* g = page ? TextureGroup_Get(page->group) : nullptr;
    const int32_t index = page ? page->indexInGroup : 0;
    if (g && g->directory && g->directory[0])
        std::snprintf(out, size, "%s/%s_%d%s", g->directory, g->name ? g->name : "", index,
                      g->extension ? g->extension : "");
    else if (g)
        std::snprintf(out, size, "%s_%d%s", g->name ? g->name : "", index, g->extension ? g->extension : "");
    else
        std::snprintf(out, size, "texture_%d.zqtex", page ? page->pageIndex : -1);
}
