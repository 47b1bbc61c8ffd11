// Image decoding: encoded images in memory (PNG, JPEG, GIF and the engine's own "fioq" format with its bzip2-packed
// form "2zoq") turned into 32-bit pixels, rows from the top, red, green, blue, alpha in memory. Every block a
// decoder returns comes from the memory manager and belongs to the caller (MemoryManager::Free).
//
//   int32_t w, h;
//   uint8_t* p = Image_DecodeQoif(data, size, &w, &h);          // main thread
//   Image_DecodePNGAsync(data, size, OnDecoded, user, -1);      // a worker decodes, then calls OnDecoded there
//
// Every decoder reads only inside the data and allocates only what the data can honestly hold: an image whose
// header promises more pixels than its compressed stream could produce, whose stream ends early, or whose sides
// exceed kImage_MaxSide, decodes to nothing.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest side of an image that can be decoded (the largest texture the device makes).
constexpr int32_t kImage_MaxSide = 16384;

// Whether an image of width x height may be decoded when its data can describe at most maxPixels pixels. When not
// (a side over kImage_MaxSide, or more pixels than the data can hold) the decoder named says so on the debug console,
// "image too large" with the sizes, and the image is refused.
bool Image_SizeFits(const char* decoder, uint64_t width, uint64_t height, uint64_t maxPixels);

enum ImageKind : int32_t {
    kImage_Unknown = 0,
    kImage_PNG,  // 89 50 4E 47
    kImage_Qoif, // "fioq" or "2zoq"
    kImage_GIF,  // "GIF8"
    kImage_JPEG, // FF D8 FF
};
// The decoder of the data, by its first bytes.
ImageKind Image_Kind(const void* data, size_t size);

// The global texture scale (texture_global_scale: 1, or a positive power of 2): PNG pages decoded with apply
// scale are halved while it is above 1.
extern int32_t g_TextureGlobalScale;

// The engine's own format, plain or packed.
uint8_t* Image_DecodeQoif(const void* data, size_t size, int32_t* width, int32_t* height);
// JPEG. The main-thread form: a malformed image raises the library's message as a run-time error.
uint8_t* Image_DecodeJPEG(const void* data, size_t size, int32_t* width, int32_t* height);
// GIF: the first image on the logical screen; bleed gives transparent pixels the average colour of their opaque
// neighbours.
uint8_t* ReadGIF(const void* data, size_t size, int32_t* width, int32_t* height, bool bleed);

// The shared PNG decoder state of Image_DecodePNG (main thread only).
struct PNGDecodeState {
    bool error = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    int32_t width = 0, height = 0;
    void* read = nullptr;     // png_structp
    void* info = nullptr;     // png_infop
    uint8_t* image = nullptr; // given by the caller, or allocated (then owned by the state)
    bool ownsImage = false;
    uint8_t** rows = nullptr;
};
// The header only: width and height (false when the data are no readable PNG).
bool ReadPNG_Info(PNGDecodeState* state);
// The whole image as 8-bit RGBA into the state's image (allocated when the state has none).
bool ReadPNG(PNGDecodeState* state);
// Frees the libpng structures and the row table (and the image when the state owns it).
void ReadPNG_Free(PNGDecodeState* state);
// Decodes into the shared state and returns its pixels; while the state exists further calls return the same
// image, so each call is paired with Image_FreePNGDecode.
uint8_t* Image_DecodePNG(const void* data, size_t size, int32_t* width, int32_t* height, bool applyScale);
void Image_FreePNGDecode();
// A new block holding a decoded PNG (with apply scale as asked), the caller's to free; none on failure.
uint8_t* Image_DecodePNGCopy(const void* data, size_t size, int32_t* width, int32_t* height, bool applyScale);
// Width and height from the header; false (both -1) when they cannot be read or a side is over kImage_MaxSide.
bool Image_GetPNGSize(const void* data, size_t size, int32_t* width, int32_t* height);
// The logical screen of a GIF and the size in a JPEG's header (no decoding); false when not readable.
bool Image_GetGIFSize(const void* data, size_t size, int32_t* width, int32_t* height);
bool Image_GetJPEGSize(const void* data, size_t size, int32_t* width, int32_t* height);

// Halves (or otherwise shrinks) an image with a 2 x 2 box per destination pixel in 16.16 fixed point.
void Image_BoxDownscale(int32_t destWidth, int32_t destHeight, uint8_t* dest, int32_t sourceWidth, int32_t sourceHeight,
                        const uint8_t* source);

// Completion of a decode job, on the worker: the pixels (the callback owns them) or none, the size (-1 when the
// image failed before its size was known) and the user value.
using ImageDecodedCallback = void (*)(uint8_t* pixels, int32_t width, int32_t height, void* user);
// Queue a decode on a job-manager worker under the task token (-1 none). False when data, size or callback is
// missing or the job manager refuses the job; the data must stay alive until the callback ran.
bool Image_DecodePNGAsync(const void* data, size_t size, ImageDecodedCallback callback, void* user, int32_t token);
bool Image_DecodeQoifAsync(const void* data, size_t size, ImageDecodedCallback callback, void* user, int32_t token);
bool Image_DecodeGIFAsync(const void* data, size_t size, ImageDecodedCallback callback, void* user, int32_t token);
bool Image_DecodeJPEGAsync(const void* data, size_t size, ImageDecodedCallback callback, void* user, int32_t token);
// The job form of the decoder for the data's kind (false for an unknown kind).
bool Image_DecodeAsync(const void* data, size_t size, ImageDecodedCallback callback, void* user, int32_t token);
// The main-thread decoder for the data's kind: PNG with apply scale into a new block, GIF without bleed, JPEG and
// the own format as above; none for an unknown kind. JPEG errors are not raised here (the image fails).
uint8_t* Image_Decode(const void* data, size_t size, int32_t* width, int32_t* height);
// The size from the header of the data's kind without decoding; false when unknown or not readable.
bool Image_GetSize(const void* data, size_t size, int32_t* width, int32_t* height);

// The decoders without their main-thread error reporting, as the jobs run them (used by tests and the fuzzers).
uint8_t* Image_DecodeJPEGQuiet(const void* data, size_t size, int32_t* width, int32_t* height);
// JPEG that may begin with a tables-only stream (shared tables, then the image that uses them); no error raised.
uint8_t* Image_DecodeJPEGAbbreviated(const void* data, size_t size, int32_t* width, int32_t* height);
uint8_t* Image_DecodePNGJob(const void* data, size_t size, int32_t* width, int32_t* height);
