// Reading the two vector layouts into the records a vector sprite owns, the run-length coded masks after them, and
// ".zqs" files (first-layout data on their own). The data are little-endian 32-bit words; a cursor checks every
// read and every count against what is left, so a count that promises more than the data hold fails the load
// before anything of that size is allocated.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/MemoryManager.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "sprites/CSprite.h"
#include "sprites/VectorSprite.h"

namespace {

// First-layout version when the header word has no version of its own.
constexpr int32_t kVectorDefaultVersion = 4;
constexpr uint32_t kHeaderHasVersion = 0x80000000u;
// Kind-1 coordinates are in twentieths of a pixel.
constexpr float kTwipsToPixels = 0.05f;
// Words of a placement record.
constexpr uint32_t kPlacementWords = 25;

class WordCursor {
  public:
    WordCursor(const uint8_t* data, size_t size, std::string* error) : data_(data), size_(size), error_(error) {}

    bool ok() const { return ok_; }
    size_t position() const { return at_; }
    const uint8_t* here() const { return data_ + at_; }
    size_t left() const { return size_ - at_; }

    bool Fail(const std::string& what) {
        if (ok_ && error_ && error_->empty())
            *error_ = what;
        ok_ = false;
        return false;
    }
    uint32_t U32(const char* what) {
        if (!ok_)
            return 0;
        if (left() < 4) {
            Fail(std::string("vector data end before the ") + what);
            return 0;
        }
        const uint8_t* p = data_ + at_;
        at_ += 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    int32_t I32(const char* what) { return int32_t(U32(what)); }
    float F32(const char* what) {
        const uint32_t bits = U32(what);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Skips bytes (rounded up to whole words when asked).
    bool SkipBytes(uint64_t bytes, bool pad, const char* what) {
        if (!ok_)
            return false;
        if (pad)
            bytes = (bytes + 3) & ~uint64_t(3);
        if (bytes > left())
            return Fail(std::string("the ") + what + " of " + std::to_string(bytes) +
                        " bytes do not fit the vector data");
        at_ += size_t(bytes);
        return true;
    }
    // A count of records of at least wordsEach words each that the data can still hold.
    bool CountFits(int64_t count, uint64_t wordsEach, const char* what) {
        if (!ok_)
            return false;
        if (count < 0 || (wordsEach > 0 && uint64_t(count) > left() / (4 * wordsEach)))
            return Fail(std::string(what) + " " + std::to_string(count) + " does not fit the vector data");
        return true;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    std::string* error_;
    bool ok_ = true;
};

// The affine matrix of six words a, b, c, d, e, f: (x, y) maps to (a x + b y + c, d x + e y + f).
void ReadMatrix(WordCursor& c, Matrix* m) {
    float w[6];
    for (float& f : w)
        f = c.F32("matrix");
    Matrix_Identity(m);
    (*m)(0, 0) = w[0];
    (*m)(0, 1) = w[3];
    (*m)(1, 0) = w[1];
    (*m)(1, 1) = w[4];
    (*m)(3, 0) = w[2];
    (*m)(3, 1) = w[5];
}

template <typename T> bool ReadArray(WordCursor& c, uint32_t count, uint32_t per, std::vector<T>* out) {
    if (!c.CountFits(count, per, "subshape array"))
        return false;
    out->resize(size_t(count) * per);
    for (T& v : *out) {
        if constexpr (std::is_same_v<T, float>)
            v = c.F32("subshape array");
        else if constexpr (std::is_same_v<T, uint16_t>)
            v = uint16_t(c.U32("subshape array") & 0xFFFFu);
        else
            v = c.U32("subshape array");
    }
    return c.ok();
}

bool ReadSubshape(WordCursor& c, int32_t version, VectorSubshape* s) {
    uint32_t counts[10] = {};
    s->stored = c.U32("subshape");
    s->fillIndex = c.I32("subshape");
    s->lineIndex = c.I32("subshape");
    for (int i = 0; i < 6; ++i)
        counts[i] = c.U32("subshape counts");
    if (version >= 5) {
        counts[6] = c.U32("subshape counts");
        counts[7] = c.U32("subshape counts");
    }
    if (version >= 6) {
        counts[8] = c.U32("subshape counts");
        counts[9] = c.U32("subshape counts");
    }
    return ReadArray(c, counts[0], 2, &s->vertices) && ReadArray(c, counts[1], 1, &s->colours) &&
           ReadArray(c, counts[2], 2, &s->pairs) && ReadArray(c, counts[3], 3, &s->triangles) &&
           ReadArray(c, counts[4], 2, &s->lineVertices) && ReadArray(c, counts[5], 3, &s->lineTriangles) &&
           ReadArray(c, counts[6], 2, &s->fringeEdges) && ReadArray(c, counts[7], 2, &s->fringeOffsets) &&
           ReadArray(c, counts[8], 2, &s->lineFringeEdges) && ReadArray(c, counts[9], 2, &s->lineFringeOffsets);
}

// The layout the style groups are read for: first-layout version, or the second layout.
struct GroupLayout {
    int32_t version;                      // subshape header words and gradient TPE index by version
    bool firstLayout;                     // bitmap fills look for earlier items; gradients get a ramp
    const std::vector<VectorItem>* items; // the items read so far (first layout)
};

bool ReadFill(WordCursor& c, const GroupLayout& layout, std::unique_ptr<VectorFillStyle>* out) {
    const uint32_t type = c.U32("fill style");
    if (type != kVectorFill_Solid && type != kVectorFill_Gradient && type != kVectorFill_Bitmap)
        return c.ok();
    auto fill = std::make_unique<VectorFillStyle>();
    fill->type = type;
    if (type == kVectorFill_Solid) {
        fill->colour = c.U32("solid fill");
    } else if (type == kVectorFill_Gradient) {
        fill->gradientKind = c.U32("gradient");
        fill->tpeIndex = layout.version >= 8 ? c.I32("gradient") : -1;
        ReadMatrix(c, &fill->matrix);
        c.SkipBytes(12, false, "gradient");
        const int32_t stops = c.I32("gradient stop count");
        if (!c.CountFits(stops, 2, "gradient stop count"))
            return false;
        fill->stops.resize(size_t(stops));
        for (VectorGradientStop& s : fill->stops) {
            s.ratio = c.I32("gradient stop");
            s.colour = c.U32("gradient stop");
        }
        if (layout.firstLayout && c.ok())
            VectorGradient_BuildTexture(fill.get());
    } else {
        fill->bitmapKind = c.U32("bitmap fill");
        fill->bitmapId = c.U32("bitmap fill");
        ReadMatrix(c, &fill->matrix);
        c.SkipBytes(12, false, "bitmap fill");
        fill->itemIndex = -1;
        if (layout.firstLayout && layout.items)
            for (size_t i = 0; i < layout.items->size(); ++i)
                if ((*layout.items)[i].id == fill->bitmapId) {
                    fill->itemIndex = int32_t(i);
                    break;
                }
    }
    *out = std::move(fill);
    return c.ok();
}

bool ReadStyleGroups(WordCursor& c, const GroupLayout& layout, std::vector<VectorStyleGroup>* groups) {
    const int64_t count = c.U32("style group count");
    if (!c.CountFits(count, 3, "style group count"))
        return false;
    groups->resize(size_t(count));
    for (VectorStyleGroup& g : *groups) {
        const int64_t f = c.U32("style group"), k = c.U32("style group"), s = c.U32("style group");
        if (!c.CountFits(f, 1, "fill style count") || !c.CountFits(k, 1, "line colour count") ||
            !c.CountFits(s, 9, "subshape count"))
            return false;
        g.fills.resize(size_t(f));
        for (auto& fill : g.fills)
            if (!ReadFill(c, layout, &fill))
                return false;
        g.lineColours.resize(size_t(k));
        for (uint32_t& colour : g.lineColours)
            colour = c.U32("line colour");
        if (!c.CountFits(s, 9, "subshape count"))
            return false;
        g.subshapes.resize(size_t(s));
        for (VectorSubshape& sub : g.subshapes)
            if (!ReadSubshape(c, layout.version, &sub))
                return false;
    }
    return c.ok();
}

// M coded masks: a byte length each, then the bytes padded to whole words.
bool ReadMasks(WordCursor& c, int32_t count, std::vector<const uint8_t*>* masks, std::vector<int32_t>* lengths) {
    if (!c.CountFits(count, 1, "mask count"))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t length = c.I32("mask length");
        if (length < 0)
            return c.Fail("mask length " + std::to_string(length) + " is negative");
        masks->push_back(c.here());
        lengths->push_back(length);
        if (!c.SkipBytes(uint64_t(length), true, "mask"))
            return false;
    }
    return c.ok();
}

float Distance(float x0, float y0, float x1, float y1) {
    const float dx = x1 - x0, dy = y1 - y0;
    return std::sqrt(dx * dx + dy * dy);
}

// The farthest corner of the rectangle from the origin.
float FarthestCorner(float ox, float oy, float l, float t, float r, float b) {
    return std::max(std::max(Distance(ox, oy, l, t), Distance(ox, oy, r, t)),
                    std::max(Distance(ox, oy, l, b), Distance(ox, oy, r, b)));
}

int32_t ToInt(double v) {
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    return v < 2147483647.0 ? int32_t(v) : INT32_MAX;
}

// The box a loaded vector sprite takes from its bounds: the data's own, and for a sprite made at run time the
// automatic bounding box and the origin.
void TakeVectorBox(CSprite* s, float left, float top, float right, float bottom, int32_t ox, int32_t oy) {
    s->vector->left = left;
    s->vector->right = right;
    s->vector->top = top;
    s->vector->bottom = bottom;
    if (s->fromData)
        return;
    s->bboxMode = kBBoxMode_Automatic;
    s->preload = 1;
    s->bboxLeft = left;
    s->bboxTop = top;
    s->bboxRight = right;
    s->bboxBottom = bottom;
    s->originX = ox;
    s->originY = oy;
}

struct VectorMasks {
    int32_t count, width, height;
};

// The size of a loaded vector sprite: its box's without masks, else the masks', which are then decoded; a sprite
// made at run time collides by the box or by the masks to match.
void TakeVectorSize(CSprite* s, int32_t boxWidth, int32_t boxHeight, VectorMasks m,
                    const std::vector<const uint8_t*>& masks, const std::vector<int32_t>& lengths) {
    if (m.count == 0) {
        s->width = boxWidth;
        s->height = boxHeight;
        if (!s->fromData)
            s->collisionKind = kSpriteCollision_Box;
        return;
    }
    s->width = m.width;
    s->height = m.height;
    if (!s->fromData)
        s->collisionKind = kSpriteCollision_Mask;
    // The masks cover the box set before (for a file loaded at run time, its own bounds).
    s->DecodeVectorMasks(masks.data(), lengths.data(), m.count);
}

// The textures of an item being read, released when the read fails before the sprite data holds the item.
struct ItemBeingRead {
    VectorItem* item;
    ~ItemBeingRead() {
        if (item)
            VectorItem_ReleaseTextures(*item);
    }
};

} // namespace

bool CSprite::LoadVectorShapes(const uint8_t* data, size_t size, int32_t ox, int32_t oy, std::string* error) {
    if (!data)
        return false;
    auto owned = std::make_unique<VectorSpriteData>();
    VectorSpriteData* v = owned.get();
    WordCursor c(data, size, error);

    const uint32_t header = c.U32("header");
    int32_t version = kVectorDefaultVersion;
    uint32_t tablesLength = header;
    if (header & kHeaderHasVersion) {
        version = c.I32("version");
        tablesLength = header & ~kHeaderHasVersion;
    }
    v->version = version;
    const uint8_t* tables = c.here();
    if (!c.SkipBytes(tablesLength, true, "JPEG tables"))
        return false;

    const int32_t items = c.I32("item count");
    if (!c.CountFits(items, 2, "item count"))
        return false;
    v->items.reserve(size_t(items));
    for (int32_t i = 0; i < items; ++i) {
        VectorItem item;
        ItemBeingRead reading{&item};
        item.kind = c.U32("item");
        item.id = c.U32("item");
        if (item.kind == kVectorItem_Shape) {
            for (uint32_t& w : item.shape.boundWords)
                w = c.U32("shape bounds");
            const GroupLayout layout{version, true, &v->items};
            if (!ReadStyleGroups(c, layout, &item.shape.styleGroups))
                return false;
        } else if (item.kind == kVectorItem_Bitmap) {
            const uint32_t format = c.U32("bitmap");
            const int32_t w = c.I32("bitmap"), h = c.I32("bitmap");
            item.bitmap.width = w;
            item.bitmap.height = h;
            if (version >= 8) {
                item.bitmap.tpeIndex = c.I32("bitmap");
                item.bitmap.width = item.bitmap.height = 0;
            } else {
                const int32_t l1 = c.I32("bitmap"), l2 = c.I32("bitmap"), l3 = c.I32("bitmap");
                const uint64_t b1 = uint64_t(std::max(l1, 0)), b2 = uint64_t(std::max(l2, 0)),
                               b3 = uint64_t(std::max(l3, 0));
                const uint8_t* block1 = c.here();
                if (!c.SkipBytes(b1 + b2 + b3, true, "bitmap blocks"))
                    return false;
                VectorBitmap_Decode(&item.bitmap, format, w, h, l1 > 0 ? block1 : nullptr, int32_t(b1),
                                    l2 > 0 ? block1 + b1 : nullptr, int32_t(b2), l3 > 0 ? block1 + b1 + b2 : nullptr,
                                    int32_t(b3), tablesLength > 0 ? tables : nullptr, int32_t(tablesLength));
            }
        } else {
            item.kind = kVectorItem_Empty;
            item.id = 0;
        }
        if (!c.ok())
            return false;
        reading.item = nullptr;
        v->items.push_back(std::move(item));
    }

    auto timeline = std::make_unique<VectorTimeline>();
    timeline->stored = c.U32("timeline");
    const int32_t frames = c.I32("frame count");
    timeline->left = c.F32("timeline bounds") * kTwipsToPixels;
    timeline->right = c.F32("timeline bounds") * kTwipsToPixels;
    timeline->top = c.F32("timeline bounds") * kTwipsToPixels;
    timeline->bottom = c.F32("timeline bounds") * kTwipsToPixels;
    const int32_t maskCount = c.I32("mask count");
    const int32_t maskW = c.I32("mask width"), maskH = c.I32("mask height");
    if (!c.CountFits(frames, 5, "frame count"))
        return false;
    timeline->frames.resize(size_t(frames));
    for (VectorFrame& f : timeline->frames) {
        const int32_t placements = c.I32("placement count");
        for (float& b : f.bounds)
            b = c.F32("frame bounds") * kTwipsToPixels;
        if (!c.CountFits(placements, kPlacementWords, "placement count"))
            return false;
        f.placements.resize(size_t(placements));
        for (VectorPlacement& p : f.placements) {
            p.present = c.U32("placement");
            p.itemIndex = c.I32("placement");
            p.depth = c.I32("placement");
            p.clipDepth = c.I32("placement");
            // The file stores the colour bytes in the order 2, 1, 0, 3.
            static const int kByteOrder[4] = {2, 1, 0, 3};
            for (int b : kByteOrder)
                p.multipliers[b] = c.I32("placement");
            for (int b : kByteOrder)
                p.offsets[b] = c.I32("placement");
            p.fringeOffsets[0] = 0;
            for (int b = 1; b < 4; ++b)
                p.fringeOffsets[b] = p.offsets[b];
            for (float& s : p.stored)
                s = c.F32("placement") * kTwipsToPixels;
            ReadMatrix(c, &p.matrix);
            c.SkipBytes(12, false, "placement");
        }
        if (!c.ok())
            return false;
    }
    std::vector<const uint8_t*> masks;
    std::vector<int32_t> lengths;
    if (!ReadMasks(c, maskCount, &masks, &lengths))
        return false;

    // Everything is read: the sprite takes the records.
    if (vector)
        delete vector;
    vector = owned.release();
    vector->timeline = std::move(timeline);
    const VectorTimeline& t = *vector->timeline;
    itemCount = int32_t(vector->items.size());
    TakeVectorBox(this, t.left, t.top, t.right, t.bottom, ox, oy);
    TakeVectorSize(this, ToInt(double(t.right)), ToInt(double(t.bottom)), {maskCount, maskW, maskH}, masks, lengths);
    frameCount = int32_t(t.frames.size());
    transparent = 1;
    cullRadius =
        ToInt(double(FarthestCorner(float(originX), float(originY), bboxLeft, bboxTop, bboxRight, bboxBottom)));
    return true;
}

bool CSprite::LoadVectorMesh(const uint8_t* data, size_t size, int32_t ox, int32_t oy, std::string* error) {
    if (!data)
        return false;
    auto owned = std::make_unique<VectorSpriteData>();
    WordCursor c(data, size, error);
    c.U32("header");
    auto mesh = std::make_unique<VectorItem>();
    ItemBeingRead reading{mesh.get()};
    mesh->kind = kVectorItem_Shape;
    VectorShape& shape = mesh->shape;
    shape.left = c.F32("bounds");
    shape.right = c.F32("bounds");
    shape.top = c.F32("bounds");
    shape.bottom = c.F32("bounds");
    // The second layout's subshapes always have all their header words and gradients their TPE index.
    const GroupLayout layout{8, false, nullptr};
    if (!ReadStyleGroups(c, layout, &shape.styleGroups))
        return false;
    const int32_t maskCount = c.I32("mask count");
    const int32_t maskW = c.I32("mask width"), maskH = c.I32("mask height");
    std::vector<const uint8_t*> masks;
    std::vector<int32_t> lengths;
    if (!ReadMasks(c, maskCount, &masks, &lengths))
        return false;

    if (vector)
        delete vector;
    vector = owned.release();
    vector->version = 0;
    reading.item = nullptr;
    vector->mesh = std::move(mesh);
    TakeVectorBox(this, shape.left, shape.top, shape.right, shape.bottom, ox, oy);
    TakeVectorSize(this, ToInt(double(shape.right - shape.left)), ToInt(double(shape.bottom - shape.top)),
                   {maskCount, maskW, maskH}, masks, lengths);
    frameCount = 1;
    transparent = 1;
    cullRadius = ToInt(std::ceil(
        double(FarthestCorner(float(originX), float(originY), shape.left, shape.top, shape.right, shape.bottom))));
    return true;
}

bool CSprite::LoadVectorFile(const char* name, int32_t ox, int32_t oy) {
    if (!name)
        return false;
    std::string path = File_GetSavePath(name);
    if (path.empty() || !File_Exists(path.c_str())) {
        path = File_GetBundlePath(name);
        if (path.empty() || !File_Exists(path.c_str()))
            return false;
    }
    uint32_t size = 0;
    uint8_t* content = File_ReadAll(path.c_str(), &size);
    if (!content)
        return false;
    fromData = 0;
    const bool ok = LoadVectorShapes(content, size, ox, oy, nullptr);
    if (ok)
        kind = kSpriteKind_Vector;
    MemoryManager::Free(content);
    return ok;
}

void CSprite::DecodeVectorMasks(const uint8_t* const* coded, const int32_t* lengths, int32_t count) {
    if (!coded || !lengths)
        return;
    if (masksBuilt)
        FreeMasks();
    masks.clear();
    if (collisionKind != kSpriteCollision_Mask || count <= 0)
        return;
    const size_t maskBytes = MaskBytes();
    if (maskBytes == 0)
        return;
    masks.resize(size_t(count));
    for (int32_t m = 0; m < count; ++m) {
        std::vector<uint8_t>& out = masks[size_t(m)];
        const uint8_t* in = coded[m];
        const size_t length = lengths[m] > 0 ? size_t(lengths[m]) : 0;
        // Each coded byte stands for at most 128 bits: a coded mask too short for the box is refused (the frame
        // then has no mask) rather than given a mask of which part was never described.
        if (length == 0 || uint64_t(length) * 128 < uint64_t(maskBytes) * 8)
            continue;
        out.assign(maskBytes, 0);
        size_t next = 1;
        bool value = (in[0] & 0x80) != 0;
        uint32_t remaining = (in[0] & 0x7Fu) + 1;
        for (size_t byte = 0; byte < maskBytes; ++byte) {
            for (int bit = 7; bit >= 0; --bit) {
                if (remaining == 0) {
                    if (next >= length)
                        goto done;
                    value = (in[next] & 0x80) != 0;
                    remaining = (in[next] & 0x7Fu) + 1;
                    ++next;
                }
                if (value)
                    out[byte] |= uint8_t(1u << bit);
                --remaining;
            }
        }
    done:;
    }
    perFrameMasks = count > 1;
    masksBuilt = 1;
}
