/*
 * Lets scripts open a GIF, add surfaces to it as frames and save it to a file or a buffer.
 * F_GifOpen makes a giflib record and its output buffer and stores the record in g_GifTable, whose
 * index is the id scripts hold. F_GifAddSurface turns a surface into palette indices, through the
 * fixed palette or a NeuQuant trained on that frame, and appends the frame to the record. Encoding
 * waits for F_GifSave or F_GifSaveBuffer, which write the record through Gif_WriteToBuffer and
 * empty its slot, so a save ends the id's use.
 */
#include "sprites/GifFunctions.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/Surface.h"
#include "io/Buffer.h"
#include "io/BufferFunctions.h"
#include "io/BufferTable.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"

// Animated GIF files recorded from surfaces. Frames collect in giflib's file record; the encoder writes the whole
// file into a grow buffer of the buffer table when it is saved.

namespace {

constexpr int32_t kOutputBufferSize = 16384;
constexpr int32_t kBufferDataU8 = 1;
constexpr int32_t kGifNotEnoughMemory = 7;
// GIF sizes are 16-bit words.
constexpr int32_t kGifLargestSide = 65535;
constexpr int32_t kSmallestQuantisedFrame = 503;

// Open records by id; a null entry is a free slot.
std::vector<GifFileType*> g_GifTable;
int32_t g_GifError = 0;
// The first buffer id a save could not write to; raised once the encoder has returned (an error thrown through
// the encoder's C frames would leave it half-way).
int32_t g_GifBadBuffer = -1;

// Finds a free slot without claiming it: the entry stays null until F_GifOpen stores the record,
// so an open that fails in between uses none up. A full table doubles (1, 2, 4, 8) and the first
// new slot is returned.
int32_t GifTable_AllocSlot() {
    for (size_t i = 0; i < g_GifTable.size(); ++i)
        if (g_GifTable[i] == nullptr) return static_cast<int32_t>(i);
    const size_t first = g_GifTable.size();
    g_GifTable.resize(first == 0 ? 1 : first * 2, nullptr);
    return static_cast<int32_t>(first);
}

GifFileType* GifRecord(int32_t id) {
    if (id < 0 || static_cast<size_t>(id) >= g_GifTable.size()) return nullptr;
    return g_GifTable[static_cast<size_t>(id)];
}

// UserData is the buffer id itself in a pointer's clothing, as F_GifOpen gave it to EGifOpen; it
// must not be dereferenced.
int32_t BufferIdOf(const GifFileType* gif) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(gif->UserData));
}

// Reports the full length even when the buffer is gone, so that the encoder runs to its end and
// SaveToBuffer can raise the error afterwards.
int Gif_WriteToBuffer(GifFileType* gif, const GifByteType* bytes, int length) {
    const int32_t id = BufferIdOf(gif);
    if (Buffer* b = Buffer_Get(id)) {
        b->WriteArray(kBufferDataU8, bytes, length);
    } else if (g_GifBadBuffer < 0) {
        g_GifBadBuffer = id;
    }
    return length;
}

// The fixed palette: 8 levels of red and green, 4 of blue.
void FillFixedPalette(ColorMapObject* map) {
    // Each colour is the middle of its level: red 0 is floor(0.5 * 255 / 8) = 15 and red 7 is 239,
    // blue 0 is 31 and blue 3 is 223. The order r * 32 + g * 4 + b has to match FixedPaletteIndex.
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t g = 0; g < 8; ++g)
            for (int32_t b = 0; b < 4; ++b) {
                GifColorType& c = map->Colors[r * 32 + g * 4 + b];
                c.Red = static_cast<GifByteType>(std::floor((r + 0.5) * 255 / 8));
                c.Green = static_cast<GifByteType>(std::floor((g + 0.5) * 255 / 8));
                c.Blue = static_cast<GifByteType>(std::floor((b + 0.5) * 255 / 4));
            }
}

// Channels must be 0 to 255, which keeps the levels within 7, 7 and 3. Red 200, green 100 and blue
// 50 give levels 6, 3 and 0, so index 6 * 32 + 3 * 4 + 0 = 204, whose palette colour is 207, 111,
// 31.
GifByteType FixedPaletteIndex(uint32_t red, uint32_t green, uint32_t blue) {
    constexpr float kScale = 1.0f / 256.0f;
    return static_cast<GifByteType>(static_cast<int32_t>(static_cast<float>(red) * 8 * kScale) * 32 +
                                    static_cast<int32_t>(static_cast<float>(green) * 8 * kScale) * 4 +
                                    static_cast<int32_t>(static_cast<float>(blue) * 4 * kScale));
}

// ---- the colour quantiser: a self-organising network of 256 colours, three of them reserved ----

class NeuQuant {
  public:
    static constexpr int32_t kNeurons = 256;
    static constexpr int32_t kReserved = 3;

    // Neurons 0 and 1 are black and white and stay so through learning; neuron 2 waits for the
    // first pixel. The other 253 start as a grey ramp from 0 to about 254, with equal win shares
    // of 1/256.
    NeuQuant() {
        for (int32_t i = 0; i < kNeurons; ++i) {
            double v = 0;
            if (i == 1) v = 255;
            if (i >= kReserved) v = (i - kReserved) * 255.0 / (kNeurons - kReserved);
            net_[i][0] = net_[i][1] = net_[i][2] = v;
            freq_[i] = 1.0 / kNeurons;
            bias_[i] = 0;
        }
    }

    // Trains on n / factor pixels spread over the frame, so a larger factor is faster and coarser;
    // it must not be 0. With 307200 pixels and factor 10 there are 30720 samples, and the learning
    // rate and radius shrink after each 307. BuildIndex has to follow, once, before Map is used.
    void Learn(const uint32_t* pixels, int32_t n, int32_t factor) {
        const int32_t samples = n / factor;
        int32_t delta = samples / kCycles;
        if (delta == 0) delta = 1;  // small frames: every sample is a cycle of its own
        int32_t alpha = kInitAlpha;
        int32_t radius = kInitRadius;
        int32_t rad = RadiusOf(radius);
        const int32_t alphadec = 30 + (factor - 1) / 3;
        // A prime step that does not divide n shares no factor with it, so the walk, wrapping at
        // n, repeats no pixel before it has reached them all. 307200 divided by 499 leaves 315, so
        // the step is 499.
        int32_t step = 503;
        if (n % 499 != 0) step = 499;
        else if (n % 491 != 0) step = 491;
        else if (n % 487 != 0) step = 487;
        int32_t pos = 0;
        for (int32_t i = 0; i < samples; ++i) {
            const uint32_t p = pixels[pos];
            const double b = (p >> 16) & 255, g = (p >> 8) & 255, r = p & 255;
            // Keeps the colour of the first pixel exact in the third reserved neuron.
            if (i == 0) {
                net_[2][0] = b;
                net_[2][1] = g;
                net_[2][2] = r;
            }
            int32_t j = -1;
            // A sample equal to a reserved colour trains nothing, which leaves the free neurons to
            // the other colours.
            for (int32_t k = 0; k < kReserved && j < 0; ++k)
                if (net_[k][0] == b && net_[k][1] == g && net_[k][2] == r) j = k;
            if (j < 0) j = Contest(b, g, r);
            if (j >= kReserved) {
                const double a = static_cast<double>(alpha) / kInitAlpha;
                Move(j, a, b, g, r);
                if (rad > 0) MoveNeighbours(j, rad, a, b, g, r);
            }
            pos += step;
            while (pos >= n) pos -= n;
            if ((i + 1) % delta == 0) {
                // With factor 10, alphadec is 33 and alpha goes 1024, 993, 963. The radius goes
                // from 2048 to 1980, so rad drops from 32 to 30.
                alpha -= alpha / alphadec;
                radius -= radius / 30;
                rad = RadiusOf(radius);
            }
        }
        // Makes whole numbers in 0..255, which BuildIndex needs to use a green value as an array
        // index.
        for (auto& neuron : net_)
            for (double& c : neuron) {
                double v = std::trunc(c + 0.5);
                c = v < 0 ? 0 : (v > 255 ? 255 : v);
            }
    }

    // Sorts the network by green and indexes it by green value.
    void BuildIndex() {
        // Swaps colours but not freq_ and bias_, so no learning can follow. A green that occurs
        // gets about the middle position of its run, a missing one the next higher green: sorted
        // greens 0, 0, 0, 5 give index_[0] = (0 + 3) / 2 = 1 and 3 for index_[1] to index_[4].
        int32_t previous = 0, start = 0;
        for (int32_t i = 0; i < kNeurons; ++i) {
            int32_t smallest = i;
            for (int32_t j = i + 1; j < kNeurons; ++j)
                if (net_[j][1] < net_[smallest][1]) smallest = j;
            if (smallest != i)
                for (int32_t c = 0; c < 3; ++c) std::swap(net_[i][c], net_[smallest][c]);
            const int32_t value = static_cast<int32_t>(net_[i][1]);
            if (value != previous) {
                index_[previous] = (start + i) / 2;
                for (int32_t v = previous + 1; v < value; ++v) index_[v] = i;
                previous = value;
                start = i;
            }
        }
        // Closes the last run; greens above the highest one start at the last neuron.
        index_[previous] = (start + kNeurons - 1) / 2;
        for (int32_t v = previous + 1; v < 256; ++v) index_[v] = kNeurons - 1;
    }

    // The sorted position of the nearest colour, searched outward from the nearest green.
    int32_t Map(int32_t b, int32_t g, int32_t r) const {
        // The distance is the sum of the three channel differences, at most 765, so the first
        // neuron looked at beats 1000 and best does not stay -1.
        int32_t bestd = 1000, best = -1;
        int32_t i = index_[g], j = i - 1;
        // i walks up and j down in turns. As the neurons are sorted by green, a green difference
        // of bestd or more ends that direction: nothing beyond it can be nearer.
        while (i < kNeurons || j >= 0) {
            if (i < kNeurons) {
                int32_t d = Component(i, 1) - g;
                if (d >= bestd) {
                    i = kNeurons;
                } else {
                    const int32_t at = i++;
                    // d is negative when g lies above the highest green and i starts at the last
                    // neuron, hence the abs.
                    d = std::abs(d) + std::abs(Component(at, 0) - b);
                    if (d < bestd) {
                        d += std::abs(Component(at, 2) - r);
                        if (d < bestd) {
                            bestd = d;
                            best = at;
                        }
                    }
                }
            }
            if (j >= 0) {
                int32_t d = g - Component(j, 1);
                if (d >= bestd) {
                    j = -1;
                } else {
                    const int32_t at = j--;
                    d = std::abs(d) + std::abs(Component(at, 0) - b);
                    if (d < bestd) {
                        d += std::abs(Component(at, 2) - r);
                        if (d < bestd) {
                            bestd = d;
                            best = at;
                        }
                    }
                }
            }
        }
        return best;
    }

    // Component 0 blue, 1 green, 2 red of a neuron after learning.
    int32_t Component(int32_t neuron, int32_t c) const { return static_cast<int32_t>(net_[neuron][c]); }

  private:
    static constexpr int32_t kCycles = 100;
    static constexpr int32_t kInitAlpha = 1 << 10;
    static constexpr int32_t kInitRadius = 32 << 6;
    static constexpr double kBeta = 1.0 / 1024;
    static constexpr double kBetaGamma = 1.0;

    // The radius is kept in 64ths so that it can shrink in small steps: 1980 gives 30. A result of
    // 1 or less becomes 0, and no neighbours move.
    static int32_t RadiusOf(int32_t radius) {
        const int32_t rad = radius >> 6;
        return rad <= 1 ? 0 : rad;
    }

    // Runs two contests over the free neurons. The plain nearest one is credited with the win, but
    // the nearest after subtracting the bias is returned for training. freq_ is a running share of
    // wins; bias_ gains that share per contest and loses 1 per win, so a neuron that seldom wins
    // gets its turn in time.
    int32_t Contest(double b, double g, double r) {
        double bestDist = 0, bestBiasDist = 0;
        int32_t best = -1, bestBiased = -1;
        for (int32_t i = kReserved; i < kNeurons; ++i) {
            const double dist = std::fabs(net_[i][0] - b) + std::fabs(net_[i][1] - g) + std::fabs(net_[i][2] - r);
            if (best < 0 || dist < bestDist) {
                bestDist = dist;
                best = i;
            }
            const double biased = dist - bias_[i];
            if (bestBiased < 0 || biased < bestBiasDist) {
                bestBiasDist = biased;
                bestBiased = i;
            }
            freq_[i] -= freq_[i] * kBeta;
            bias_[i] += freq_[i] * kBetaGamma;
        }
        freq_[best] += kBeta;
        bias_[best] -= kBetaGamma;
        return bestBiased;
    }

    // a is the part of the way to go: 1 lands on the sample, 0.5 stops halfway.
    void Move(int32_t j, double a, double b, double g, double r) {
        net_[j][0] -= (net_[j][0] - b) * a;
        net_[j][1] -= (net_[j][1] - g) * a;
        net_[j][2] -= (net_[j][2] - r) * a;
    }

    void MoveNeighbours(int32_t j, int32_t rad, double a, double b, double g, double r) {
        // Both ends are exclusive, so neuron 3 is the lowest that can move and the reserved ones
        // stay put.
        const int32_t lo = std::max(j - rad, 2), hi = std::min(j + rad, kNeurons);
        const double radSquared = static_cast<double>(rad) * rad;
        for (int32_t q = 0; j + 1 + q < hi || j - 1 - q > lo; ++q) {
            // The pull weakens with distance: at rad 32 and q 16, the neurons 17 away move by
            // (1024 - 256) / 1024 = 0.75 of a.
            const double s = a * (radSquared - static_cast<double>(q) * q) / radSquared;
            if (j + 1 + q < hi) Move(j + 1 + q, s, b, g, r);
            if (j - 1 - q > lo) Move(j - 1 - q, s, b, g, r);
        }
    }

    double net_[kNeurons][3];
    double freq_[kNeurons];
    double bias_[kNeurons];
    int32_t index_[256] = {};
};

struct MemoryBlockFree {
    void operator()(uint8_t* p) const { MemoryManager::Free(p); }
};

// Writes the screen, then each frame (its extension blocks, a block of the continue code carrying on the one
// before it, then its image), frees the frames and closes the record. The frames and the palette given to the
// screen are freed here, not left to the close, which frees neither.
void WriteAndClose(GifFileType* gif) {
    EGifSetGifVersion(gif, true);  // the frames' graphics control blocks need the 89a format
    // The screen takes a copy of the palette it is given: the record's own is freed unless it is what the record
    // now holds.
    ColorMapObject* palette = gif->SColorMap;
    gif->SColorMap = nullptr;
    bool ok = EGifPutScreenDesc(gif, gif->SWidth, gif->SHeight, gif->SColorResolution, gif->SBackGroundColor,
                                palette) == GIF_OK;
    if (gif->SColorMap != palette) GifFreeMapObject(palette);
    // ok ends the output at the first failure, while the freeing and the close below still run.
    for (int i = 0; ok && i < gif->ImageCount; ++i) {
        const SavedImage& frame = gif->SavedImages[i];
        bool open = false;
        for (int k = 0; ok && k < frame.ExtensionBlockCount; ++k) {
            const ExtensionBlock& block = frame.ExtensionBlocks[k];
            // For a frame made by AddSurface, the loop block goes under the leader of its
            // application block; the graphics block then ends that extension with a trailer and
            // opens its own.
            if (block.Function != CONTINUE_EXT_FUNC_CODE || !open) {
                if (open) ok = EGifPutExtensionTrailer(gif) == GIF_OK;
                ok = ok && EGifPutExtensionLeader(gif, block.Function) == GIF_OK;
                open = true;
            }
            ok = ok && EGifPutExtensionBlock(gif, block.ByteCount, block.Bytes) == GIF_OK;
        }
        if (open && ok) ok = EGifPutExtensionTrailer(gif) == GIF_OK;
        const GifImageDesc& d = frame.ImageDesc;
        ok = ok && EGifPutImageDesc(gif, d.Left, d.Top, d.Width, d.Height, d.Interlace, d.ColorMap) == GIF_OK;
        for (int y = 0; ok && y < d.Height; ++y)
            ok = EGifPutLine(gif, frame.RasterBits + size_t(y) * size_t(d.Width), d.Width) == GIF_OK;
    }
    GifFreeSavedImages(gif);
    gif->SavedImages = nullptr;
    gif->ImageCount = 0;
    EGifCloseFile(gif, nullptr);
}

// Writes the file into the output buffer and closes the record; the slot is emptied.
int32_t SaveToBuffer(int32_t id) {
    // id must have passed GifRecord. The slot is emptied first, so that an error raised below
    // leaves no id for a closed record, and the buffer id is read while the record still exists.
    GifFileType* gif = g_GifTable[static_cast<size_t>(id)];
    g_GifTable[static_cast<size_t>(id)] = nullptr;
    const int32_t buffer = BufferIdOf(gif);
    g_GifBadBuffer = -1;
    WriteAndClose(gif);
    if (g_GifBadBuffer >= 0) Error_Raise("Illegal Buffer Index %d", g_GifBadBuffer);
    return buffer;
}

}  // namespace

void F_GifOpen(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc < 2) {
        Error_Raise("gif_open: must specify dimensions for gif");
        return;
    }
    const int32_t width = Arg_GetInt32(args, 0), height = Arg_GetInt32(args, 1);
    // A side the file cannot hold would be written truncated, and a frame of no pixels cannot be made.
    if (width < 1 || height < 1 || width > kGifLargestSide || height > kGifLargestSide) return;
    const int32_t id = GifTable_AllocSlot();
    const int32_t buffer = Buffer_Create(kOutputBufferSize, kBufferType_Grow, 1);
    if (buffer < 0) return;
    int error = 0;
    GifFileType* gif = EGifOpen(reinterpret_cast<void*>(static_cast<intptr_t>(buffer)), Gif_WriteToBuffer, &error);
    ColorMapObject* map = gif ? GifMakeMapObject(256, nullptr) : nullptr;
    if (map == nullptr) {
        // Closing still writes the GIF's end byte through Gif_WriteToBuffer, so the buffer is
        // freed after it.
        if (gif) EGifCloseFile(gif, nullptr);
        g_GifError = kGifNotEnoughMemory;
        Buffer_FreeIndex(buffer);
        return;
    }
    FillFixedPalette(map);
    gif->SWidth = width;
    gif->SHeight = height;
    gif->SColorResolution = 8;
    gif->SBackGroundColor = 0;
    gif->AspectByte = 0;
    gif->SColorMap = map;
    if (argc >= 3) {
        // Red is the low byte of the colour. Without this argument the background stays at entry
        // 0, the darkest.
        const uint32_t colour = Arg_GetUInt32(args, 2);
        gif->SBackGroundColor = FixedPaletteIndex(colour & 255, (colour >> 8) & 255, (colour >> 16) & 255);
    }
    g_GifTable[static_cast<size_t>(id)] = gif;
    result = RValue_Real(id);
}

namespace {

void AddSurface(RValue& result, int32_t argc, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t surface = static_cast<int32_t>(Arg_GetRef(args, 1, REF_Surface));
    const int32_t delay = Arg_GetInt32(args, 2);
    int32_t x = 0, y = 0, factor = 10;
    // The offset of the frame on the surface is taken as a pair: with four arguments both stay 0.
    if (argc >= 5) {
        x = Arg_GetInt32(args, 3);
        y = Arg_GetInt32(args, 4);
    }
    if (argc >= 6) {
        // 0 picks the fixed palette. 1, 2 and 3 learn from more and more pixels: 10240, 30720 or
        // 307200 of a 640 by 480 frame.
        switch (Arg_GetInt32(args, 5)) {
            case 0: factor = 0; break;
            case 1: factor = 30; break;
            case 2: factor = 10; break;
            case 3: factor = 1; break;
            default: factor = 10; break;
        }
    }
    GifFileType* gif = GifRecord(id);
    if (gif == nullptr || !GR_Surface_Exists(surface)) return;
    const uint32_t format = GR_Surface_GetFormat(surface);
    if (format != kTexFormat_RGBA8) {
        g_DebugConsole.Output("gif_add_surface - can't add surface with format %s, must be %s\n",
                              GR_Surface_FormatName(format), "surface_rgba8unorm");
        return;
    }
    const int32_t width = gif->SWidth, height = gif->SHeight;
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);

    int32_t sw = 0, sh = 0, bytesPerPixel = 0;
    // pixelAt reads 4-byte words, so a surface with another pixel size counts as not read.
    std::unique_ptr<uint8_t, MemoryBlockFree> read(
        GR_Surface_GetPixelLayout(surface, false, &sw, &sh, &bytesPerPixel) && bytesPerPixel == 4
            ? GR_Surface_ReadPixels(surface, false)
            : nullptr);
    // Replaces the -1 that the returns above leave in place.
    result = RValue_Real(0);
    if (!read) return;
    auto pixelAt = [&](int32_t px, int32_t py) {
        uint32_t word;
        std::memcpy(&word, read.get() + (static_cast<size_t>(py) * sw + px) * 4, 4);
        return word;
    };
    // Worked out in 64 bits, so that a large x or y from a script plus a column or row does not
    // overflow. Negative offsets are allowed and leave a margin.
    auto inside = [&](int64_t px, int64_t py) { return px >= 0 && py >= 0 && px < sw && py < sh; };

    // With the fixed palette, places off the surface keep this background index.
    std::vector<GifByteType> raster(pixelCount, static_cast<GifByteType>(gif->SBackGroundColor));
    ColorMapObject* map = nullptr;
    if (factor == 0) {
        for (int32_t r = 0; r < height; ++r)
            for (int32_t c = 0; c < width; ++c) {
                const int64_t px = int64_t(x) + c, py = int64_t(y) + r;
                if (!inside(px, py)) continue;
                const uint32_t p = pixelAt(int32_t(px), int32_t(py));
                raster[size_t(r) * width + c] = FixedPaletteIndex(p & 255, (p >> 8) & 255, (p >> 16) & 255);
            }
    } else {
        // Places off the surface stay 0 here, which learning and Map take as black.
        std::vector<uint32_t> pixels(pixelCount, 0);
        for (int32_t r = 0; r < height; ++r)
            for (int32_t c = 0; c < width; ++c) {
                const int64_t px = int64_t(x) + c, py = int64_t(y) + r;
                if (inside(px, py)) pixels[size_t(r) * width + c] = pixelAt(int32_t(px), int32_t(py));
            }
        // Learn can step by up to 503 pixels, and a frame must have at least that many: 22 by 22
        // is 484 and raises the error, 23 by 22 is 506 and passes.
        if (pixelCount < kSmallestQuantisedFrame) Error_Raise("Gif too small");
        auto quantiser = std::make_unique<NeuQuant>();
        quantiser->Learn(pixels.data(), static_cast<int32_t>(pixelCount), factor);
        quantiser->BuildIndex();
        // The steps that can throw (raster, pixels, the quantiser, the size error) come before
        // this one, as map and bits are plain pointers with no owner until the frame holds them.
        map = GifMakeMapObject(256, nullptr);
        if (map == nullptr) return;
        // Read after BuildIndex, so that the palette has the sorted order of the positions Map
        // returns.
        for (int32_t k = 0; k < NeuQuant::kNeurons; ++k) {
            map->Colors[k].Red = static_cast<GifByteType>(quantiser->Component(k, 2));
            map->Colors[k].Green = static_cast<GifByteType>(quantiser->Component(k, 1));
            map->Colors[k].Blue = static_cast<GifByteType>(quantiser->Component(k, 0));
        }
        for (size_t i = 0; i < pixelCount; ++i) {
            const uint32_t p = pixels[i];
            raster[i] = static_cast<GifByteType>(
                quantiser->Map(int32_t((p >> 16) & 255), int32_t((p >> 8) & 255), int32_t(p & 255)));
        }
    }
    // The frame gets a copy, since its map is freed with it while later frames still need the
    // record's palette.
    if (map == nullptr) map = GifMakeMapObject(256, gif->SColorMap->Colors);

    // The frame is made in the record's own image list, so that the record owns (and frees) all its parts.
    auto* bits = static_cast<GifByteType*>(std::malloc(pixelCount));
    SavedImage* frame = bits && map ? GifMakeSavedImage(gif, nullptr) : nullptr;
    if (frame == nullptr) {
        std::free(bits);
        GifFreeMapObject(map);
        return;
    }
    std::memcpy(bits, raster.data(), pixelCount);
    frame->ImageDesc.Left = 0;
    frame->ImageDesc.Top = 0;
    frame->ImageDesc.Width = width;
    frame->ImageDesc.Height = height;
    frame->ImageDesc.Interlace = false;
    frame->ImageDesc.ColorMap = map;
    frame->RasterBits = bits;
    static const unsigned char kLoopName[] = "NETSCAPE2.0";
    // Sub-block 1 with a loop count of 0, which means repeat forever.
    const unsigned char loop[3] = {1, 0, 0};
    // No flags, then the delay in hundredths of a second, low byte first, then a transparent index
    // that the zero flags leave unused. A delay of 300 is stored as 44, 1; bits above the
    // sixteenth are dropped.
    const unsigned char control[4] = {0, static_cast<unsigned char>(delay & 255),
                                      static_cast<unsigned char>((delay >> 8) & 255), 255};
    // giflib copies the bytes, so local arrays will do. The order matters: the continue block must
    // follow its application block, and the graphics control applies to the image written after
    // it. The length 11 leaves off the string's ending zero.
    GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                         const_cast<unsigned char*>(kLoopName));
    GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3,
                         const_cast<unsigned char*>(loop));
    GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE, 4,
                         const_cast<unsigned char*>(control));
}

}  // namespace

void F_GifAddSurface(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    // A frame of a large GIF may not fit in memory: no frame then, as when its parts cannot be made.
    try {
        AddSurface(result, argc, args);
    } catch (const std::bad_alloc&) {
        // AddSurface may already have set 0 when memory ran out.
        result = RValue_Real(-1);
    }
}

void F_GifSave(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    const int32_t id = Arg_GetInt32(args, 0);
    if (GifRecord(id) == nullptr) return;
    const int32_t buffer = SaveToBuffer(id);
    result = RValue_Real(0);
    // As buffer_save and then buffer_delete on the output buffer.
    RValue call[2] = {RValue_Ref(RefHandle_Make(REF_Buffer, static_cast<uint32_t>(buffer))), args[1]};
    RValue ignored;
    // Saved before it is deleted, as nothing else holds the output buffer once the record is
    // closed.
    F_BufferSave(ignored, nullptr, nullptr, 2, call);
    F_BufferDelete(ignored, nullptr, nullptr, 1, call);
}

void F_GifSaveBuffer(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    const int32_t id = Arg_GetInt32(args, 0);
    if (GifRecord(id) == nullptr) return;
    // The buffer is not freed here: the script gets its id and has to delete it.
    result = RValue_Real(SaveToBuffer(id));
}
