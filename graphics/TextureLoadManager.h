// The texture loader: turns the need for a texture page into file reads, image decodes on the job manager's
// workers, back-end textures and, on request, uploads to the GPU; whole texture groups load through it too, and it
// carries the asynchronous image-file requests of run-time sprites.
//
//   TextureLoadManager::RequestTexture(id, false, false, false, true);  // drawing: ready now, or queued
//   TextureLoadManager::Update();                                        // the draw phase: every request one step
//
// Threads: the main thread makes requests, runs every step and alone touches the texture table. Workers read files
// and decode images and hand results back only through the completion callbacks, which find their request by id
// under the loader lock. Request states are atomic because the image requests' polling jobs run on workers.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

struct TexturePage;
struct TPE;

// Page request states.
enum : uint32_t {
    kPageRequest_New = 0,
    kPageRequest_NeedsFile = 1,
    kPageRequest_Reading = 2,
    kPageRequest_ToDecode = 3,
    kPageRequest_Decoding = 4,
    kPageRequest_DecodeHere = 5,
    kPageRequest_Decoded = 6,
    kPageRequest_ToUpload = 7,
    kPageRequest_Loaded = 8,
    kPageRequest_Cancelled = 9,
    kPageRequest_Finished = 10,
    kPageRequest_NoPage = 11,
    kPageRequest_NoData = 12,
    kPageRequest_DecodeFailed = 13,
};

// Group request states.
enum : uint32_t {
    kGroupRequest_New = 0,
    kGroupRequest_Waiting = 1,
    kGroupRequest_Loaded = 2,
    kGroupRequest_Cancelled = 3,
    kGroupRequest_Finished = 4,
    kGroupRequest_Invalid = 5,
    kGroupRequest_Failed = 6,
};

// Image request states.
enum : uint32_t {
    kImageRequest_New = 0,
    kImageRequest_WaitCreator = 1,
    kImageRequest_LoadPages = 2,
    kImageRequest_Polling = 3,
    kImageRequest_DecodePages = 4,
    kImageRequest_Decoding = 5,
    kImageRequest_Finish = 6,
    kImageRequest_Post = 7,
    kImageRequest_PostFailed = 8,
    kImageRequest_Cancelled = 9,
    kImageRequest_Quiet = 10,
    kImageRequest_Finished = 11,
    kImageRequest_NoSkeleton = 12,   // status -3
    kImageRequest_NoPoll = 13,       // status -4
    kImageRequest_NoWait = 14,       // status -5
    kImageRequest_SpriteFailed = 15, // status -6
};

template <class T> struct RequestList {
    T* head = nullptr;
    T* tail = nullptr;
    int32_t count = 0;
    void Append(T* r) {
        r->next = nullptr;
        r->prev = tail;
        if (tail)
            tail->next = r;
        else
            head = r;
        tail = r;
        ++count;
    }
    void Unlink(T* r) {
        if (r->prev)
            r->prev->next = r->next;
        else
            head = r->next;
        if (r->next)
            r->next->prev = r->prev;
        else
            tail = r->prev;
        r->next = r->prev = nullptr;
        --count;
    }
};

struct TexturePageRequest {
    int32_t id = 0;
    int32_t textureId = -1;
    uint8_t upload = 0; // make the texture resident once made
    char* fileName = nullptr;
    uint8_t* data = nullptr; // owned until handed to the back-end texture
    uint32_t size = 0;
    uint8_t* pixels = nullptr; // decoded on a worker
    uint32_t width = 0, height = 0;
    std::atomic<uint32_t> state{kPageRequest_New};
    uint8_t cancelled = 0;
    TexturePage* page = nullptr;
    TexturePageRequest* next = nullptr;
    TexturePageRequest* prev = nullptr;
};

struct TextureGroupRequest {
    int32_t id = 0;
    int32_t group = -1;
    uint8_t upload = 0;
    std::atomic<uint32_t> state{kGroupRequest_New};
    uint8_t cancelled = 0;
    TextureGroupRequest* next = nullptr;
    TextureGroupRequest* prev = nullptr;
};

// An image file of a run-time sprite, or a skeleton sprite's data with its atlas page images.
class ImageLoadRequest {
  public:
    ImageLoadRequest(const char* fileName, int32_t sprite, int32_t frameCount, int32_t xOrigin, int32_t yOrigin,
                     bool decode);
    ~ImageLoadRequest();
    ImageLoadRequest(const ImageLoadRequest&) = delete;
    ImageLoadRequest& operator=(const ImageLoadRequest&) = delete;
    // Gives the request its page-image names (copied) and sizes the per-page arrays.
    void SetPageImages(const char* const* names, int32_t count);

    int32_t id = 0;
    int32_t sprite = -1;
    int32_t frameCount = 0;
    int32_t xOrigin = 0, yOrigin = 0;
    uint8_t decode = 0; // decode the page images; when clear they are handed over undecoded
    char* fileName = nullptr;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    int32_t httpStatus = 200;
    uint8_t** framePixels = nullptr; // one block per frame
    // A decoded image file: its pixels, size, one trimmed entry per frame (frameCount of them) and the trimmed
    // box over the frames (left, right, top, bottom); upload the texture at once when prefetch is set.
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    TPE* trimmed = nullptr;
    float box[4] = {0, 0, 0, 0};
    uint8_t prefetch = 0;
    // Skeleton data: the texts and the kit objects built from them.
    char* atlasText = nullptr;
    uint32_t atlasSize = 0;
    char* skeletonText = nullptr;
    uint32_t skeletonSize = 0;
    char* directory = nullptr;
    void* skeletonKit = nullptr;
    char** pageNames = nullptr;
    int32_t pageCount = 0;
    uint8_t** pageData = nullptr;
    uint32_t* pageSizes = nullptr;
    uint8_t** pagePixels = nullptr;
    int32_t* pageWidths = nullptr;
    int32_t* pageHeights = nullptr;
    std::atomic<int32_t> pending{0}; // outstanding file loads
    std::atomic<uint32_t> state{kImageRequest_New};
    uint8_t cancelled = 0;
    uint8_t failed = 0;
    uint8_t handedOver = 0; // the sprite took the pixels and the data
    ImageLoadRequest* next = nullptr;
    ImageLoadRequest* prev = nullptr;
};

class TextureLoadManager {
  public:
    RequestList<TexturePageRequest> pages;
    RequestList<ImageLoadRequest> images;
    RequestList<TextureGroupRequest> groups;
    uint8_t implicitLoading = 1; // pages load on demand when drawn
    uint8_t debug = 0;
    uint8_t asynchronous = 1; // loads run over several frames with decoding on workers
    int32_t defaultPlaceholderSprite = -1;
    std::recursive_mutex lock;
    uint8_t created = 0;

    // The next request ids of the three kinds (each restarts at 0 after the largest i32).
    int32_t nextPageId = 0, nextGroupId = 0, nextImageId = 0;

    // Makes the single loader (graphics start-up, right after the job system); a second call starts it afresh.
    static void Create();
    // Frees every request and the loader.
    static void Destroy();

    // Whether the page is ready to draw; queues what is missing as the loading mode allows.
    static bool RequestTexture(int32_t textureId, bool reportReady, bool force, bool synchronous, bool throughGroup);
    // The per-frame step (draw phase).
    static void Update();

    // Runs a page request: one step when asynchronous (a new one is appended to the page list), to the end when not.
    static bool LoadTexture(TexturePageRequest* request, bool asynchronous);
    // The same for a group request.
    static bool ProcessRequest(TextureGroupRequest* request, bool asynchronous);
    // One step of an image request (a new one is appended); true when it posted its event.
    static bool ProcessFileRequest(ImageLoadRequest* request, bool asynchronous);

    static TexturePageRequest* FindTextureRequest(int32_t id);
    static ImageLoadRequest* FindFileRequest(int32_t id);
    // The id of the first pending group request of the group (with that upload flag, any for 0), or -1.
    static int32_t FindGroupRequest(int32_t group, int32_t upload);
    // Cancels every pending request of the group and of its pages.
    static void CancelGroup(int32_t group);
    static void RemoveRequest(TextureGroupRequest* request);

    // Completion callbacks of a page's file read and of its decode (workers).
    static void OnFileLoaded(uint8_t* data, uint32_t size, void* requestId);
    static void OnImageDecoded(uint8_t* pixels, int32_t width, int32_t height, void* requestId);

    // New requests with the next id of their kind.
    TexturePageRequest* NewPageRequest(int32_t textureId, bool upload);
    TextureGroupRequest* NewGroupRequest(int32_t group, bool upload);
    void AssignImageId(ImageLoadRequest* request);
};
extern TextureLoadManager* g_TextureLoadManager;

// The file name of a page: "<directory>/<group>_<index><extension>", "<group>_<index><extension>", or
// "texture_<page index>.zqtex" for a page in no group (at most 259 characters).
void TextureLoadManager_PageFileName(const TexturePage* page, char* out, size_t size);
