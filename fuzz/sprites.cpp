// Feeds arbitrary bytes to the game data loader with the SPRT reader registered, then reads every sprite's masks
// through the mask and precise tests, reads the frames and messages of sequence-based sprites, draws the vector
// sprites into a scratch sink (every index the data hold is used) and frees the table. A malformed sprite entry must fail the load cleanly and never read outside the image.
#include <cstdint>

#include "fuzz/FuzzHarness.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/SPRT.h"
#include "sequences/SequenceModel.h"
#include "sequences/SequencePlayer.h"
#include "sequences/SpriteSequence.h"
#include "sprites/CSprite.h"
#include "sprites/SpriteTable.h"
#include "sprites/VectorSprite.h"
#include "graphics/TPE.h"

namespace {

// Vertices drawn go here; one reservation never holds more than 16,383 vertices of 24 bytes.
void* ScratchSink(int32_t, D3DTexture*, uint32_t format, int32_t count) {
    static uint8_t scratch[16384 * 24];
    return format * uint64_t(count) <= sizeof scratch ? scratch : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(Sprite_RegisterChunk);
    static volatile uint64_t sink = 0;
    (void)ready;
    GameData_LoadBuffer(data, size);
    for (size_t i = 0; i < g_SpriteTable.items.size(); ++i) {
        const CSprite* s = g_SpriteTable.items[i];
        if (!s)
            continue;
        sink = sink + uint8_t(Sprite_GetName(int32_t(i))[0]) + uint64_t(s->GetTexture(-1) != 0);
        for (int32_t f = -1; f < 3; ++f) {
            const uint8_t* mask = s->GetMask(f);
            // A few points of the box and around it.
            for (int32_t y = int32_t(s->bboxTop) - 1; y <= int32_t(s->bboxTop) + 3; ++y)
                for (int32_t x = int32_t(s->bboxLeft) - 1; x <= int32_t(s->bboxLeft) + 9; ++x)
                    sink = sink + s->MaskPoint(x, y, mask);
            const float box[4] = {0, 0, 16, 16}, rect[4] = {2, 2, 12, 12};
            sink = sink + s->PreciseCollisionRect(f, box, 0, 0, 1, 1, 0, rect);
        }
        if (s->kind == kSpriteKind_Vector || s->kind == kSpriteKind_Vector2) {
            g_QuadSink = ScratchSink;
            CSprite* v = g_SpriteTable.items[i];
            for (int32_t f = -1; f < 2; ++f) {
                if (s->kind == kSpriteKind_Vector)
                    VectorSprite_Draw(v, f, 1, 2, 10, 10, 1, -1, 30, 0xFFFFFF, 0.5f);
                else
                    VectorMesh_Draw(v, f, 1, 2, 10, 10, 2, 1, 0, 0xFF00FF, 1);
            }
            g_VectorAA.swfOn = g_VectorAA.svgOn = !g_VectorAA.swfOn;
        }
        // A sequence-based sprite: its frames at a few heads, and the messages a few head movements cross.
        if (const Sequence* q = Sprite_GetSequence(s)) {
            SeqTrack* frames = SpriteSequence_FramesTrack(q);
            sink = sink + uint64_t(Sprite_GetSequenceFrameCount(frames));
            for (float h : {-1.0f, 0.0f, 0.5f, 3.0f, q->length, q->length + 2})
                sink = sink + uint64_t(Sprite_SequenceFrameAt(frames, h) > 0);
            for (float d : {1.0f, -1.0f})
                Sprite_QueueSequenceMessages(q, int32_t(i), 60, 1, d, 0, q->length);
            g_SpriteSequenceMessages.clear();
        }
        float bbox[4];
        s->GetInstanceBBox(bbox, -2, 0.5f);
        sink = sink + uint64_t(bbox[0] < bbox[2]);
    }
    FuzzHarness_Reset();
    return 0;
}
