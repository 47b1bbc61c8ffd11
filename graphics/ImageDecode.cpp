// Choosing the decoder by the data's first bytes, and the decoders' job forms on the job manager's workers.
#include "graphics/ImageDecode.h"

#include <cstring>

#include "core/ConsoleOutput.h"
#include "core/JobManager.h"

namespace {

// One queued decode; the data stay the caller's.
struct DecodeJob {
    // Only the pointer is kept, so the caller's bytes must stay valid and unchanged until the
    // decode has finished.
    const void* data;
    uint32_t size;
    uint8_t applyScale; // always set: pages decoded on workers follow the global texture scale
    ImageDecodedCallback callback;
    void* user;
};

using Decoder = uint8_t* (*)(const void*, size_t, int32_t*, int32_t*);

// The decoder is a template argument, so each one gets its own plain function with the single
// void* parameter the job manager calls.
template <Decoder decode> void RunJob(void* argument) {
    auto* job = static_cast<DecodeJob*>(argument);
    int32_t w = -1, h = -1;
    uint8_t* pixels = decode(job->data, job->size, &w, &h);
    // Failure always reaches the callback as null pixels with both sizes -1, whatever the decoder
    // had already written to them.
    if (!pixels)
        w = h = -1;
    // Called from within the job, so it runs on whichever thread executes it. The pixels pass to
    // the callback; nothing here frees them.
    job->callback(pixels, w, h, job->user);
    delete job;
}

// Fits ReadGIF to the Decoder signature by fixing its last argument to true; the direct path in
// Image_Decode passes false.
uint8_t* DecodeGIFBleed(const void* data, size_t size, int32_t* w, int32_t* h) {
    return ReadGIF(data, size, w, h, true);
}

template <Decoder decode>
bool Submit(const void* data, size_t size, ImageDecodedCallback callback, void* user, int32_t token) {
    // The job stores the size in 32 bits, so larger data are refused instead of being cut short.
    if (!data || size == 0 || size > 0xFFFFFFFFu || !callback || !g_JobManager)
        return false;
    // Allocated on the heap because the job outlives this call; RunJob deletes it after the
    // callback.
    auto* job = new DecodeJob{data, uint32_t(size), 1, callback, user};
    // A negative result means the job was not queued and RunJob will not run, so the job is freed
    // here.
    if (g_JobManager->Submit(RunJob<decode>, job, token, nullptr, 0, false) < 0) {
        delete job;
        return false;
    }
    // From here on the job must not be touched, as a worker may already have deleted it. True
    // means only that the decode was queued; its outcome arrives through the callback.
    return true;
}

} // namespace

bool Image_SizeFits(const char* decoder, uint64_t width, uint64_t height, uint64_t maxPixels) {
    const auto w = static_cast<unsigned long long>(width), h = static_cast<unsigned long long>(height);
    // Checking the sides first keeps the product below from overflowing 64 bits.
    if (width > uint64_t(kImage_MaxSide) || height > uint64_t(kImage_MaxSide)) {
        g_DebugConsole.Output("%s :: image too large (%llu x %llu; a side may be at most %d)\n", decoder, w, h,
                              kImage_MaxSide);
        return false;
    }
    if (width * height > maxPixels) {
        g_DebugConsole.Output("%s :: image too large for its data (%llu x %llu)\n", decoder, w, h);
        return false;
    }
    return true;
}

ImageKind Image_Kind(const void* data, size_t size) {
    const uint8_t* d = static_cast<const uint8_t*>(data);
    // Three bytes are enough to recognise a JPEG; the other signatures need four, hence the second
    // length check further down.
    if (!d || size < 3)
        return kImage_Unknown;
    if (d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF)
        return kImage_JPEG;
    if (size < 4)
        return kImage_Unknown;
    if (d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G')
        return kImage_PNG;
    if (std::memcmp(d, "fioq", 4) == 0 || std::memcmp(d, "2zoq", 4) == 0)
        return kImage_Qoif;
    if (std::memcmp(d, "GIF8", 4) == 0)
        return kImage_GIF;
    return kImage_Unknown;
}

bool Image_DecodePNGAsync(const void* data, size_t size, ImageDecodedCallback callback, void* user, int32_t token) {
    return Submit<Image_DecodePNGJob>(data, size, callback, user, token);
}
bool Image_DecodeQoifAsync(const void* data, size_t size, ImageDecodedCallback callback, void* user, int32_t token) {
    return Submit<Image_DecodeQoif>(data, size, callback, user, token);
}
bool Image_DecodeGIFAsync(const void* data, size_t size, ImageDecodedCallback callback, void* user, int32_t token) {
    return Submit<DecodeGIFBleed>(data, size, callback, user, token);
}
// The job form fails a malformed image instead of raising its message: a worker has no script to raise into.
bool Image_DecodeJPEGAsync(const void* data, size_t size, ImageDecodedCallback callback, void* user, int32_t token) {
    return Submit<Image_DecodeJPEGQuiet>(data, size, callback, user, token);
}

bool Image_DecodeAsync(const void* data, size_t size, ImageDecodedCallback callback, void* user, int32_t token) {
    // Unrecognised data return false without the callback ever being called, so the caller must
    // handle that case itself.
    switch (Image_Kind(data, size)) {
    case kImage_PNG:
        return Image_DecodePNGAsync(data, size, callback, user, token);
    case kImage_Qoif:
        return Image_DecodeQoifAsync(data, size, callback, user, token);
    case kImage_GIF:
        return Image_DecodeGIFAsync(data, size, callback, user, token);
    case kImage_JPEG:
        return Image_DecodeJPEGAsync(data, size, callback, user, token);
    default:
        return false;
    }
}

// Decodes on the calling thread and returns the pixels directly, or null for unrecognised data.
uint8_t* Image_Decode(const void* data, size_t size, int32_t* width, int32_t* height) {
    switch (Image_Kind(data, size)) {
    case kImage_PNG:
        return Image_DecodePNGCopy(data, size, width, height, false);
    case kImage_Qoif:
        return Image_DecodeQoif(data, size, width, height);
    case kImage_GIF:
        return ReadGIF(data, size, width, height, false);
    case kImage_JPEG:
        return Image_DecodeJPEGQuiet(data, size, width, height);
    default:
        return nullptr;
    }
}

bool Image_GetSize(const void* data, size_t size, int32_t* width, int32_t* height) {
    const uint8_t* d = static_cast<const uint8_t*>(data);
    switch (Image_Kind(data, size)) {
    case kImage_PNG:
        return Image_GetPNGSize(data, size, width, height);
    case kImage_GIF:
        return Image_GetGIFSize(data, size, width, height);
    case kImage_JPEG:
        return Image_GetJPEGSize(data, size, width, height);
    case kImage_Qoif:
        // The two sizes occupy bytes 4 to 7, while Image_Kind has only made sure of the first
        // four.
        if (size < 8)
            return false;
        // Low byte first: 0x80 followed by 0x02 is 640. In this branch either output may be null
        // when the caller needs only one size.
        if (width)
            *width = d[4] | d[5] << 8;
        if (height)
            *height = d[6] | d[7] << 8;
        return true;
    default:
        return false;
    }
}
