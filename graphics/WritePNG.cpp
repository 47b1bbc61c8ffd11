/*
 * Writes a block of RGBA pixels as a PNG through libpng, with the host's hooks opening, writing
 * and closing the file. A libpng error jumps back to the setjmp in write_png_file, which reports
 * the stage reached, and success and failure then share one clean-up. What that clean-up reads
 * after a jump is kept volatile.
 */
#include "graphics/WritePNG.h"

#include <png.h>

#include <csetjmp>
#include <string>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "graphics/TextureHost.h"

namespace {

// The stages of the write, each with the message of a libpng error that lands in it.
enum Stage { kInitIO, kHeader, kBytes, kEnd };
// Indexed by Stage, so the order of the messages must follow the enumerators.
const char* const kStageMessage[] = {
    "[write_png_file] Error during init_io\n", "[write_png_file] Error during writing header\n",
    "[write_png_file] Error during writing bytes", "[write_png_file] Error during end of write"};

struct Writer {
    void* file;
    volatile int stage;
};

void WriteBytes(png_structp png, png_bytep data, png_size_t count) {
    auto* w = static_cast<Writer*>(png_get_io_ptr(png));
    if (g_TextureHost.write)
        g_TextureHost.write(w->file, data, count);
}
// libpng replaces a null flush function with one that treats the I/O pointer as a FILE, and here
// it is a Writer.
void FlushNothing(png_structp) {}
// libpng requires that an error handler does not return.
[[noreturn]] void OnError(png_structp png, png_const_charp) {
    std::longjmp(png_jmpbuf(png), 1);
}
void OnWarning(png_structp, png_const_charp) {}

// The directory part of a path: up to its last '\', or without one its last '/'.
std::string DirectoryOf(const std::string& path) {
    // The backslash has priority even when a slash comes later: "a\b/c.png" gives "a".
    size_t at = path.rfind('\\');
    if (at == std::string::npos)
        at = path.rfind('/');
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

} // namespace

bool write_png_file(const char* name, const void* pixels, int32_t width, int32_t height) {
    if (!name || !pixels || width <= 0 || height <= 0 || !g_TextureHost.savePath || !g_TextureHost.openWrite ||
        !g_TextureHost.close)
        return false;
    const std::string path = g_TextureHost.savePath(name);
    if (path.empty())
        return false;
    const std::string directory = DirectoryOf(path);
    if (!directory.empty() && g_TextureHost.createDirectory)
        g_TextureHost.createDirectory(directory.c_str());
    void* file = g_TextureHost.openWrite(path.c_str());
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!png) {
        g_DebugConsole.Output("[write_png_file] png_create_write_struct failed\n");
        g_TextureHost.close(file);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        g_DebugConsole.Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        g_TextureHost.close(file);
        return false;
    }
    Writer writer{file, kInitIO};
    // The pointer itself is volatile, so the clean-up sees its current value after a jump.
    png_bytep* volatile rows = nullptr;
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(png))) {
        g_DebugConsole.Output("%s", kStageMessage[writer.stage]);
    } else {
        png_set_write_fn(png, &writer, WriteBytes, FlushNothing);
        writer.stage = kHeader;
        png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        writer.stage = kBytes;
        rows = static_cast<png_bytep*>(
            MemoryManager::Alloc(uint64_t(height) * sizeof(png_bytep), __FILE__, __LINE__, false));
        // Raising a libpng error sends this failure through the setjmp branch as well.
        if (!rows)
            png_error(png, "out of memory");
        // The rows point into the caller's pixels, nothing is copied: at width 3 they start at
        // bytes 0, 12, 24.
        for (int32_t y = 0; y < height; ++y)
            rows[y] = const_cast<png_bytep>(static_cast<const uint8_t*>(pixels) + size_t(y) * size_t(width) * 4);
        png_write_image(png, rows);
        writer.stage = kEnd;
        png_write_end(png, nullptr);
        ok = true;
    }
    MemoryManager::Free(rows);
    png_destroy_write_struct(&png, &info);
    // The partly written buffer is still handed to the close.
    const bool written = g_TextureHost.close(file);
    return ok && written;
}
