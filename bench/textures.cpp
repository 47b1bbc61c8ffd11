// Texture pages: the decode of a 2048 x 2048 page in PNG (the job form the loader runs on workers) and in the
// engine's own format, plain and packed, each against libpng decoding the same PNG alone (the floor); and the
// upload of a decoded page through the back end, against the same texture made and filled through the
// Direct3D-shaped layer alone.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/backend/FramePacing.h"
#include "graphics/backend/GraphicsHooks.h"
#include "graphics/backend/Display.h"
#include "graphics/backend/Textures.h"
#include "core/MemoryManager.h"
#include "bench/BenchGraphics.h"
#include "bench/RatioReporter.h"
#include "graphics/GR_D3D.h"
#include "graphics/ImageDecode.h"
#include "tools/lib/ImageEncode.h"

namespace {

// Must stay a multiple of 128, since Page() fills whole 128-pixel blocks with no bounds check, and
// must fit the uint16_t casts in PagePlain(). At 2048 the page has 16 x 16 blocks and takes
// 16,777,216 bytes as RGBA.
constexpr uint32_t kSide = 2048;

// A page as texture pages look: packed rectangles of flat colour, gradients, soft-edged shapes with transparent
// surroundings, and some noisy photographic areas.
const std::vector<uint32_t>& Page() {
    // Built on the first call and shared from then on. The fixed seed gives the same pixels in
    // every run, so file sizes and timings stay comparable.
    static std::vector<uint32_t> page = [] {
        std::vector<uint32_t> p(size_t(kSide) * kSide, 0);
        std::mt19937 rng(42);
        for (uint32_t by = 0; by < kSide; by += 128)
            for (uint32_t bx = 0; bx < kSide; bx += 128) {
                // The OR forces the top byte, alpha, to 255, so a block drawn with base is opaque.
                const uint32_t kind = rng() % 4, base = rng() | 0xFF000000u;
                for (uint32_t y = by; y < by + 128; ++y)
                    for (uint32_t x = bx; x < bx + 128; ++x) {
                        uint32_t& q = p[size_t(y) * kSide + x];
                        const int dx = int(x - bx) - 64, dy = int(y - by) - 64;
                        switch (kind) {
                        case 0:
                            q = base;
                            break;
                        case 1:
                            // Offsets run from 0 to 127, so doubled they reach at most 254 and
                            // stay inside their own byte: red grows with x, green with y, and blue
                            // comes from base.
                            q = 0xFF000000u | (x - bx) * 2 | ((y - by) * 2) << 8 | (base & 0xFF0000);
                            break;
                        case 2:
                            // A disc of radius 56 centred in the block. At dx = 56, dy = 0 the sum
                            // is 3136, which is not below 56 * 56, so that pixel is already
                            // transparent.
                            q = dx * dx + dy * dy < 56 * 56 ? base : 0;
                            break;
                        default:
                            // Keeps alpha and the top two bits of each colour channel and
                            // randomises the lower six: a channel of 0x9A lands between 0x80 and
                            // 0xBF. This draws from rng once per pixel, so it also shifts what
                            // later blocks get.
                            q = (base & 0xFFC0C0C0u) | (rng() & 0x3F3F3F);
                            break;
                        }
                    }
            }
        return p;
    }();
    return page;
}

const std::vector<uint8_t>& PagePNG() {
    static std::vector<uint8_t> png = PNG_EncodeRGBA(Page().data(), kSide, kSide);
    return png;
}
const std::vector<uint8_t>& PagePlain() {
    static std::vector<uint8_t> plain = Qoif_Encode(Page().data(), uint16_t(kSide), uint16_t(kSide));
    return plain;
}
const std::vector<uint8_t>& PagePacked() {
    static std::vector<uint8_t> packed = Qoif_Pack(PagePlain());
    return packed;
}

struct Source {
    // Borrowed from the caller's vector, which must outlive the decode.
    const uint8_t* data;
    size_t size, at;
};
void ReadFloor(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    // Because at never exceeds size, the subtraction cannot wrap. png_error does not return: it
    // jumps to the setjmp in DecodeFloor, so the copy below never reads past the end.
    if (n > s->size - s->at)
        png_error(png, "short");
    std::memcpy(out, s->data + s->at, n);
    s->at += n;
}

// libpng alone: the header, the same transforms to 8-bit RGBA, the rows into one block.
bool DecodeFloor(const std::vector<uint8_t>& file, std::vector<uint8_t>* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Source s{file.data(), file.size(), 0};
    // Declared before setjmp, so an error jump skips no destructor and the vector is still freed
    // on the early return.
    std::vector<png_bytep> rows;
    // Zero on the direct call, nonzero when libpng reports an error from any later call. On that
    // path out may be resized or partly filled.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &s, ReadFloor);
    png_read_info(png, info);
    const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    png_read_update_info(png, info);
    // Four bytes per pixel is assumed here, so the input has to be an 8-bit RGBA PNG. The resize
    // must precede the row pointers, which it could otherwise leave dangling.
    out->resize(size_t(w) * h * 4);
    rows.resize(h);
    for (uint32_t y = 0; y < h; ++y)
        rows[y] = out->data() + size_t(y) * w * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void BM_DecodePNGFloor(benchmark::State& state) {
    // Kept outside the loop, so after the first pass the resize finds the size unchanged and
    // allocates nothing.
    std::vector<uint8_t> out;
    for (auto _ : state) {
        DecodeFloor(PagePNG(), &out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["MB"] = double(PagePNG().size()) / 1e6;
}
BENCHMARK(BM_DecodePNGFloor)->Unit(benchmark::kMillisecond);

void BM_DecodePNG(benchmark::State& state) {
    for (auto _ : state) {
        int32_t w, h;
        uint8_t* p = Image_DecodePNGJob(PagePNG().data(), PagePNG().size(), &w, &h);
        benchmark::DoNotOptimize(p);
        // The caller owns the decoded pixels, and releasing them is part of the measured time.
        MemoryManager::Free(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DecodePNG)->Unit(benchmark::kMillisecond);

void BM_DecodeFioq(benchmark::State& state) {
    // The argument picks the file, 0 for plain and 1 for packed. Fetching it before the loop keeps
    // the encoding out of the timing.
    const std::vector<uint8_t>& file = state.range(0) ? PagePacked() : PagePlain();
    state.SetLabel(state.range(0) ? "2zoq" : "fioq");
    for (auto _ : state) {
        int32_t w, h;
        uint8_t* p = Image_DecodeQoif(file.data(), file.size(), &w, &h);
        benchmark::DoNotOptimize(p);
        MemoryManager::Free(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["MB"] = double(file.size()) / 1e6;
}
BENCHMARK(BM_DecodeFioq)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

bool Started() {
    // The result is kept, so after a failed start both upload benchmarks skip without trying
    // again.
    static bool started = [] {
        return BenchGraphics_Start(64, 64);
    }();
    return started;
}

// A decoded page made resident through the back end and taken off the device again.
void BM_UploadPage(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("no graphics device");
        return;
    }
    D3DTexture* t = GR_Texture_CreateD3D(int32_t(kSide), int32_t(kSide), 0, 0, kTexFormat_RGBA8);
    // Filled once, outside the timing. pixelBytes must not exceed the size of Page().
    std::memcpy(t->pixels, Page().data(), t->pixelBytes);
    for (auto _ : state) {
        SetupD3DTexture(t, kMipMode_None, nullptr, 0, 0);
        // Submits the queued commands within the iteration, as BM_UploadLayer also does, so both
        // sides include that cost.
        GR_D3D_Context->Flush();
        GR_Texture_Flush(t);
    }
    GR_Texture_Free(t);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_UploadPage)->Unit(benchmark::kMillisecond);

// The layer alone: the texture, its upload and its view, then released.
void BM_UploadLayer(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("no graphics device");
        return;
    }
    for (auto _ : state) {
        D3D11_TEXTURE2D_DESC d = {
            kSide, kSide, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE,
            0,     0};
        ID3D11Texture2D* texture = nullptr;
        GR_D3D_Device->CreateTexture2D(&d, nullptr, &texture);
        // The row pitch is 2048 * 4 = 8192 bytes. The depth pitch of 0 has no meaning for a 2D
        // texture.
        GR_D3D_Context->UpdateSubresource(texture, 0, nullptr, Page().data(), kSide * 4, 0);
        ID3D11ShaderResourceView* view = nullptr;
        GR_D3D_Device->CreateShaderResourceView(texture, nullptr, &view);
        GR_D3D_Context->Flush();
        // The view holds its own reference to the texture, so both releases are needed to free the
        // memory on each pass.
        view->Release();
        texture->Release();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_UploadLayer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("Against libpng alone decoding the same 2048 x 2048 page (%.2f MB PNG, %.2f MB fioq, %.2f MB 2zoq):\n",
                double(PagePNG().size()) / 1e6, double(PagePlain().size()) / 1e6, double(PagePacked().size()) / 1e6);
    reporter.PrintRatio("PNG job", "BM_DecodePNG", "BM_DecodePNGFloor");
    // The suffixes /0 and /1 come from the Arg values at registration, and these strings must
    // follow if those change.
    reporter.PrintRatio("fioq", "BM_DecodeFioq/0", "BM_DecodePNGFloor");
    reporter.PrintRatio("2zoq", "BM_DecodeFioq/1", "BM_DecodePNGFloor");
    std::printf("Upload of a page against the layer alone:\n");
    reporter.PrintRatio("upload", "BM_UploadPage", "BM_UploadLayer");
    benchmark::Shutdown();
    return 0;
}
