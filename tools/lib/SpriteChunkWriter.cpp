/*
 * Writes the sprite chunk and makes collision masks, sprite sequences and seed files for it.
 * SpriteChunk_Add writes the count and the offset table, then lets WriteEntry put down each
 * sprite's fixed fields and the body for its kind. Sequence and nine-slice blocks come after the
 * body, so WriteEntry hands back the positions of their offset words for SpriteChunk_Add to patch.
 * Images are referred to by index into a TexturePageEntries list, which therefore has to be filled
 * through the same GameDataWriter before the sprites are written.
 */
#include "tools/lib/SpriteChunkWriter.h"

#include <cstring>

#include "sprites/SkeletonSprite.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/TextureChunkWriter.h"
#include "tools/lib/VectorSpriteWriter.h"

namespace {

// An index outside the list, such as the -1 in "spr_old", becomes a 0 offset instead of an error.
void EntryOffset(ChunkBuilder& c, const TexturePageEntries& list, int32_t index) {
    if (index < 0 || size_t(index) >= list.positions.size())
        c.U32(0);
    else
        c.Offset(list.chunk, list.positions[size_t(index)]);
}

// The count includes entries that come out as 0, so the later ones keep their positions.
void EntryList(ChunkBuilder& c, const TexturePageEntries& list, const std::vector<int32_t>& entries) {
    c.U32(uint32_t(entries.size()));
    for (int32_t e : entries)
        EntryOffset(c, list, e);
}

// Scrambles a copy, leaving the spec's text as it was. The byte count does not change, so the
// sizes written ahead of the texts hold.
void ScrambledText(ChunkBuilder& c, const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    Skeleton_Scramble(bytes.data(), bytes.size());
    c.Bytes(bytes.data(), bytes.size());
}

// Sets the two positions only when the layout has those words. The caller has to start them at 0,
// which cannot be a real position because the chunk's count stands there.
void WriteEntry(ChunkBuilder& c, const TexturePageEntries& list, const SpriteSpec& s, size_t* sequenceAt,
                size_t* nineSliceAt) {
    c.Name(s.name);
    for (int32_t v : {s.width, s.height, s.bboxLeft, s.bboxRight, s.bboxBottom, s.bboxTop})
        c.I32(v);
    c.U32(s.transparent);
    c.U32(s.smooth);
    c.U32(s.preload);
    for (int32_t v : {s.bboxMode, s.collisionKind, s.originX, s.originY})
        c.I32(v);
    const bool extended = s.layout >= 1;
    if (extended) {
        // In the oldest layout this word is the frame count, so a value that no real count reaches
        // marks the extended form.
        c.U32(0xFFFFFFFFu);
        c.I32(s.layout);
        c.I32(s.kind);
        c.F32(s.speed);
        c.I32(s.speedType);
        // Layout 1 has neither offset word, layout 2 has the sequence word, and layout 3 or more
        // has both. A sequence or nine-slice set on a lower layout is dropped.
        if (s.layout >= 2) {
            *sequenceAt = c.Size();
            c.U32(0);
        }
        if (s.layout >= 3) {
            *nineSliceAt = c.Size();
            c.U32(0);
        }
    } else if (s.layout == kSpriteLayout_ZeroMarker) {
        c.U32(0);
    }
    // The older layouts have no word for the kind, so their body is written as a bitmap whatever
    // s.kind holds.
    const int32_t kind = extended ? s.kind : 0;
    if (kind == 1 || kind == 3) {
        c.I32(s.vectorVersion);
        // Vector sprites have a texture list from version 8 and kind 3 from version 1.
        // "spr_vector6" thus writes no list although its spec holds one texture, while "spr_shape"
        // at version 1 does.
        if (s.vectorVersion >= (kind == 1 ? 8 : 1))
            EntryList(c, list, s.vectorTextures);
        c.Bytes(s.vectorData.data(), s.vectorData.size());
    } else if (kind == 2) {
        EntryList(c, list, s.skeletonTextures);
        c.I32(s.skeletonVersion);
        c.U32(0);
        // Both sizes come before either text, since the texts are written back to back without
        // terminators.
        c.U32(uint32_t(s.skeletonJson.size()));
        c.U32(uint32_t(s.atlasText.size()));
        // The old form holds exactly one page, with its image at the end: further pages are
        // ignored and a missing one is replaced by the defaults. Its page words start with the
        // third value; the newer form puts that value last and writes its pages after the texts.
        if (s.skeletonVersion <= 1) {
            const SpriteAtlasPageSpec page = s.atlasPages.empty() ? SpriteAtlasPageSpec{} : s.atlasPages[0];
            c.U32(page.third);
            c.I32(page.width);
            c.I32(page.height);
            ScrambledText(c, s.skeletonJson);
            ScrambledText(c, s.atlasText);
            c.Bytes(s.pageImage.data(), s.pageImage.size());
        } else {
            c.U32(uint32_t(s.atlasPages.size()));
            ScrambledText(c, s.skeletonJson);
            ScrambledText(c, s.atlasText);
            for (const SpriteAtlasPageSpec& p : s.atlasPages) {
                c.I32(p.width);
                c.I32(p.height);
                c.U32(p.third);
            }
        }
    } else {
        // The count: the word at 56 itself, the word after the zero marker, or the body's first word.
        c.U32(uint32_t(s.frames.size()));
        for (int32_t f : s.frames)
            EntryOffset(c, list, f);
        // No mask size is stored. It follows from the bounding box, so each mask has to be made
        // for the box that is written above.
        c.U32(uint32_t(s.masks.size()));
        for (const auto& m : s.masks)
            c.Bytes(m.data(), m.size());
    }
}

} // namespace

SpriteSpec SpriteSpec::Bitmap(const std::string& name, int32_t w, int32_t h, std::vector<int32_t> frames) {
    SpriteSpec s;
    s.name = name;
    s.width = w;
    s.height = h;
    // The box edges are inclusive: a width of 8 gives a right edge of 7.
    s.bboxRight = w - 1;
    s.bboxBottom = h - 1;
    s.frames = std::move(frames);
    return s;
}

// Calls solid with sprite coordinates, not with positions inside the box, and returns an empty
// mask when the box has no area.
std::vector<uint8_t> SpriteMask_Make(const SpriteSpec& s, const std::function<bool(int32_t, int32_t)>& solid) {
    const int32_t w = s.bboxRight - s.bboxLeft + 1, h = s.bboxBottom - s.bboxTop + 1;
    if (w <= 0 || h <= 0)
        return {};
    // Rows are rounded up to whole bytes: a width of 9 takes 2 bytes.
    const size_t row = size_t(w + 7) / 8;
    std::vector<uint8_t> m(row * size_t(h), 0);
    // The leftmost pixel is the highest bit. At x = 10 the bit is 0x80 >> 2 = 0x20 in byte 1 of
    // the row; unused bits at the end of a row stay 0.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (solid(s.bboxLeft + x, s.bboxTop + y))
                m[size_t(y) * row + size_t(x / 8)] |= uint8_t(0x80u >> (x & 7));
    return m;
}

std::vector<uint8_t> SpriteMask_Solid(const SpriteSpec& s) {
    return SpriteMask_Make(s, [](int32_t, int32_t) { return true; });
}

void SpriteChunk_Add(GameDataWriter& w, const TexturePageEntries& list, const std::vector<SpriteSpec>& sprites) {
    ChunkBuilder& c = w.AddChunk("SPRT");
    c.U32(uint32_t(sprites.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < sprites.size(); ++i)
        c.U32(0);
    for (size_t i = 0; i < sprites.size(); ++i) {
        const SpriteSpec& s = sprites[i];
        if (!s.present)
            continue;
        c.SetOffset(table + 4 * i, c.Size());
        size_t sequenceAt = 0, nineSliceAt = 0;
        WriteEntry(c, list, s, &sequenceAt, &nineSliceAt);
        // Only the first element of the sequence list is written. The offset leads to the zero
        // word, with the record right behind it.
        if (sequenceAt && !s.sequence.empty()) {
            c.SetOffset(sequenceAt, c.Size());
            c.U32(0);
            SequenceRecord_Write(c, s.sequence.front());
        }
        // Without the nineSlice flag the offset stays 0; sliceEnabled is a separate value inside
        // the block.
        if (nineSliceAt && s.nineSlice) {
            c.SetOffset(nineSliceAt, c.Size());
            for (int32_t v : {s.sliceLeft, s.sliceTop, s.sliceRight, s.sliceBottom})
                c.I32(v);
            c.U32(s.sliceEnabled);
            for (int32_t m : s.tileModes)
                c.I32(m);
        }
    }
}

SequenceSpec SpriteSequence_Spec(const std::vector<int32_t>& images, float frameLength, float speed, int32_t speedType,
                                 int32_t loopmode,
                                 const std::vector<std::pair<float, std::vector<std::string>>>& messages) {
    SequenceSpec q;
    q.name = "sprite_sequence";
    q.playbackSpeed = speed;
    q.playbackSpeedType = speedType;
    q.loopmode = loopmode;
    // Every image is held for the same time. Three images of length 2 give keyframes at 0, 2 and 4
    // and a total of 6.
    q.length = frameLength * float(images.size());
    SeqTrackSpec frames{"SpriteFramesTrack", "frames"};
    for (size_t i = 0; i < images.size(); ++i)
        frames.keyframes.push_back({frameLength * float(i), frameLength, false, {SeqChannelSpec::Index(0, images[i])}});
    q.tracks.push_back(frames);
    // Messages are keyframes of length 0, placed at the given time as it stands; nothing checks it
    // against the sequence length.
    for (const auto& m : messages)
        q.messages.push_back({m.first, 0, false, {SeqChannelSpec::Messages(0, m.second)}});
    return q;
}

std::vector<std::vector<uint8_t>> SpriteChunk_SeedFiles() {
    std::vector<std::vector<uint8_t>> files;
    auto add = [&](const std::vector<SpriteSpec>& sprites) {
        // Each file gets its own writer and two texture entries, so 0 and 1 are the indices that
        // lead to an image.
        GameDataWriter w;
        const TexturePageEntries list =
            TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 8, 8, 0), TPESpec::Rect(8, 0, 8, 8, 0)});
        SpriteChunk_Add(w, list, sprites);
        files.push_back(w.Build());
    };
    SpriteSpec ball = SpriteSpec::Bitmap("spr_ball", 8, 8, {0, 1});
    ball.masks = {
        SpriteMask_Make(ball, [](int32_t x, int32_t y) { return (x - 4) * (x - 4) + (y - 4) * (y - 4) < 12; })};
    SpriteSpec perFrame = ball;
    perFrame.name = "spr_frames";
    // One mask for each of the two frames, where "spr_ball" has a single mask for both.
    perFrame.masks = {SpriteMask_Solid(ball), SpriteMask_Make(ball, [](int32_t x, int32_t) { return x < 4; })};
    SpriteSpec old = SpriteSpec::Bitmap("spr_old", 8, 8, {0, -1, 1});
    old.layout = kSpriteLayout_CountAt56;
    SpriteSpec zero = SpriteSpec::Bitmap("spr_zero", 8, 8, {1});
    zero.layout = kSpriteLayout_ZeroMarker;
    zero.masks = {SpriteMask_Solid(zero)};
    SpriteSpec v1 = SpriteSpec::Bitmap("spr_v1", 8, 8, {0});
    v1.layout = 1;
    v1.speed = 12;
    v1.speedType = 1;
    SpriteSpec sliced = SpriteSpec::Bitmap("spr_sliced", 8, 8, {0});
    sliced.nineSlice = sliced.sliceEnabled = true;
    sliced.sliceLeft = sliced.sliceRight = sliced.sliceTop = sliced.sliceBottom = 2;
    sliced.sequence = {SpriteSequence_Spec({0, 0}, 4, 15, 0, 1, {{2, {"half"}}})};
    SpriteSpec pingPong = SpriteSpec::Bitmap("spr_pingpong", 8, 8, {0, 1});
    pingPong.layout = 2;
    // The length is 3 x 2 = 6, so "end" falls exactly on the end of the sequence and "a" and "b"
    // share the keyframe at 0.
    pingPong.sequence = {SpriteSequence_Spec({1, 0, 1}, 2, 1, 1, 2, {{0, {"a", "b"}}, {6, {"end"}}})};
    pingPong.sequence[0].xorigin = 4;
    SpriteSpec vector;
    vector.name = "spr_vector";
    vector.kind = 1;
    vector.vectorVersion = 8;
    vector.vectorTextures = {0};
    vector.vectorData = VectorSprite_Write(VectorSprite_SeedSpec(8));
    SpriteSpec vector6 = vector;
    vector6.name = "spr_vector6";
    vector6.vectorVersion = 6;
    vector6.vectorData = VectorSprite_Write(VectorSprite_SeedSpec(6));
    SpriteSpec vector4 = vector6;
    vector4.name = "spr_vector4";
    vector4.vectorData = VectorSprite_Write(VectorSprite_SeedSpec(4));
    SpriteSpec shape = vector;
    shape.name = "spr_shape";
    shape.kind = 3;
    shape.vectorVersion = 1;
    shape.vectorData = VectorMesh_Write(VectorMesh_SeedSpec());
    SpriteSpec skeleton;
    skeleton.name = "spr_skeleton";
    skeleton.kind = 2;
    skeleton.skeletonTextures = {0, 1};
    skeleton.skeletonJson = "{\"skeleton\":{}}";
    skeleton.atlasText = "page.png\nsize: 8,8\n";
    skeleton.atlasPages = {{8, 8, 0}, {8, 8, 0}};
    SpriteSpec skeleton1 = skeleton;
    skeleton1.name = "spr_skeleton1";
    // Version 1 selects the single-page form, the one that writes pageImage.
    skeleton1.skeletonVersion = 1;
    skeleton1.atlasPages = {{8, 8, 7}};
    skeleton1.pageImage = {0x89, 'P', 'N', 'G'};
    SpriteSpec hole;
    hole.present = false;
    add({ball});
    // The absent sprite stands second, so the sprites after it test that a 0 in the table does not
    // shift their indices.
    add({ball, hole, perFrame, old, zero});
    add({v1, sliced, pingPong});
    add({vector, shape, skeleton, skeleton1});
    add({vector6, vector4, shape});
    return files;
}
