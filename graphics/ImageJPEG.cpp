// JPEG through libjpeg, read from memory: a source manager over the data, and an error exit that jumps back
// here so that the decompressor is destroyed before the failure is reported.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "core/MemoryManager.h"
#include "graphics/ImageDecode.h"
#include "script/Error.h"

namespace {

// The most pixels a JPEG stream of n bytes can describe: every 8 x 8 block of the first component takes at least
// one bit (its DC code).
uint64_t MaxPixelsFor(size_t size) {
    return uint64_t(size) * 8 * 64 + 65536;
}

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}
// The data are all in memory: when the library asks for more, it gets an end-of-image marker, never bytes past
// the data.
boolean FillInput(j_decompress_ptr c) {
    c->src->next_input_byte = kEndOfImage;
    c->src->bytes_in_buffer = 2;
    return TRUE;
}
void SkipInput(j_decompress_ptr c, long count) {
    if (count <= 0)
        return;
    if (size_t(count) > c->src->bytes_in_buffer) {
        FillInput(c);
        return;
    }
    c->src->next_input_byte += count;
    c->src->bytes_in_buffer -= size_t(count);
}

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr c) {
    auto* e = reinterpret_cast<ErrorManager*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}
void OutputMessage(j_common_ptr) {}

struct Decoder {
    jpeg_decompress_struct info;
    ErrorManager error;
    jpeg_source_mgr source;
};

void Prepare(Decoder* d, const void* data, size_t size) {
    d->info.err = jpeg_std_error(&d->error.base);
    d->error.base.error_exit = ErrorExit;
    d->error.base.output_message = OutputMessage;
    d->error.message[0] = 0;
    jpeg_create_decompress(&d->info);
    d->source.next_input_byte = static_cast<const JOCTET*>(data);
    d->source.bytes_in_buffer = size;
    d->source.init_source = InitSource;
    d->source.fill_input_buffer = FillInput;
    d->source.skip_input_data = SkipInput;
    d->source.resync_to_restart = jpeg_resync_to_restart;
    d->source.term_source = TermSource;
    d->info.src = &d->source;
}

// Decodes into a new block; on a library error the message is copied out and none is returned.
// With tablesFirst, the stream may begin with a tables-only part (an abbreviated stream of shared tables ended by
// its own end-of-image marker) followed by the image that uses them.
uint8_t* Decode(const void* data, size_t size, int32_t* width, int32_t* height, char* message,
                bool tablesFirst = false) {
    message[0] = 0;
    if (!data || size < 3)
        return nullptr;
    Decoder* d = new Decoder();
    uint8_t* volatile pixels = nullptr;
    uint8_t* volatile row = nullptr;
    if (setjmp(d->error.jump)) {
        std::memcpy(message, d->error.message, sizeof d->error.message);
        jpeg_destroy_decompress(&d->info);
        MemoryManager::Free(pixels);
        MemoryManager::Free(row);
        delete d;
        return nullptr;
    }
    Prepare(d, data, size);
    if (!tablesFirst || jpeg_read_header(&d->info, FALSE) == JPEG_HEADER_TABLES_ONLY)
        jpeg_read_header(&d->info, TRUE);
    const uint64_t w = d->info.image_width, h = d->info.image_height;
    if (w == 0 || h == 0 || !Image_SizeFits("ReadJPEG", w, h, MaxPixelsFor(size))) {
        jpeg_destroy_decompress(&d->info);
        delete d;
        return nullptr;
    }
    jpeg_start_decompress(&d->info);
    const int components = d->info.output_components;
    const uint32_t ow = d->info.output_width, oh = d->info.output_height;
    pixels = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(ow) * oh * 4, __FILE__, __LINE__, true));
    row = static_cast<uint8_t*>(
        MemoryManager::Alloc(uint64_t(ow) * uint64_t(components > 0 ? components : 1), __FILE__, __LINE__, false));
    if (!pixels || !row) {
        jpeg_destroy_decompress(&d->info);
        MemoryManager::Free(pixels);
        MemoryManager::Free(row);
        delete d;
        return nullptr;
    }
    while (d->info.output_scanline < oh) {
        const uint32_t y = d->info.output_scanline;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&d->info, rows, 1) != 1)
            break;
        uint8_t* out = pixels + size_t(y) * ow * 4;
        for (uint32_t x = 0; x < ow; ++x, out += 4) {
            const uint8_t* in = row + size_t(x) * components;
            switch (components) {
            case 1:
                out[0] = out[1] = out[2] = in[0];
                out[3] = 255;
                break;
            case 3:
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
                break;
            case 4:
                std::memcpy(out, in, 4);
                break;
            default:
                break; // other component counts leave the pixels zero
            }
        }
    }
    jpeg_finish_decompress(&d->info);
    jpeg_destroy_decompress(&d->info);
    MemoryManager::Free(row);
    delete d;
    if (width)
        *width = int32_t(ow);
    if (height)
        *height = int32_t(oh);
    return pixels;
}

} // namespace

uint8_t* Image_DecodeJPEGQuiet(const void* data, size_t size, int32_t* width, int32_t* height) {
    char message[JMSG_LENGTH_MAX];
    return Decode(data, size, width, height, message);
}

uint8_t* Image_DecodeJPEGAbbreviated(const void* data, size_t size, int32_t* width, int32_t* height) {
    char message[JMSG_LENGTH_MAX];
    return Decode(data, size, width, height, message, true);
}

uint8_t* Image_DecodeJPEG(const void* data, size_t size, int32_t* width, int32_t* height) {
    char message[JMSG_LENGTH_MAX];
    uint8_t* pixels = Decode(data, size, width, height, message);
    if (!pixels && message[0])
        Error_Raise("%s", message);
    return pixels;
}

bool Image_GetJPEGSize(const void* data, size_t size, int32_t* width, int32_t* height) {
    if (!data || size < 3)
        return false;
    Decoder* d = new Decoder();
    if (setjmp(d->error.jump)) {
        jpeg_destroy_decompress(&d->info);
        delete d;
        return false;
    }
    Prepare(d, data, size);
    jpeg_read_header(&d->info, TRUE);
    if (width)
        *width = int32_t(d->info.image_width);
    if (height)
        *height = int32_t(d->info.image_height);
    jpeg_destroy_decompress(&d->info);
    delete d;
    return true;
}
