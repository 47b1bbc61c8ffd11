// The debugger's view of the game's resources: arrays by handle (command 12), buffer pages (16), texture and
// surface pixels (18), UI nodes as structs (22), the run state's render state and texture list, and the game
// description's creation code of UI layer instances. Every handle and id the debugger sends is checked against
// the live tables first; one that names nothing is answered as such and never dereferenced.
#include <algorithm>

#include "graphics/backend/Display.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"
#include "datafile/GameData.h"
#include "debug/DebugHooks.h"
#include "debug/DebugPacket.h"
#include "debug/DebugServerInternal.h"
#include "graphics/GR_Draw.h"
#include "graphics/RenderStateManager.h"
#include "graphics/Surface.h"
#include "graphics/TexturePage.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "script/CodeBlock.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptArrayLive.h"
#include "script/ScriptObject.h"

namespace {

constexpr int32_t kBufferPage = 1024;
constexpr uint32_t kNone = 0xFFFFFFFFu;

}  // namespace

// The set of live arrays is taken once, before the first handle, and serves the whole request. A
// handle is compared with it as a bare pointer value and is dereferenced only after it was found
// there.
void Debug_ReadArrays(DebugPacketReader& r, DebugReplyWriter& w) {
    const auto live = ScriptArray_LiveSet();
    Debug_AnswerEach(r, w, [&] {
        const uint64_t handle = r.U64();
        r.S32();  // not used
        w.U64(handle);
        const auto* array = reinterpret_cast<const ScriptArray*>(static_cast<uintptr_t>(handle));
        // The order of the tests matters: items and length are read only once the handle is known
        // to be live. Zero, an unknown handle, an array without items and a negative length all
        // end as length 0, which still answers with the handle and its three words but no values.
        const int32_t length = handle && live.count(array) && array->items ? std::max(array->length, 0) : 0;
        w.U32(static_cast<uint32_t>(length));
        w.U32(0);
        w.U32(static_cast<uint32_t>(length));
        for (int32_t i = 0; i < length; ++i) Debug_WriteValue(w, &array->items[i]);
    });
}

void Debug_ReadBuffers(DebugPacketReader& r, DebugReplyWriter& w) {
    Debug_AnswerEach(r, w, [&] {
        const int32_t id = r.S32();
        const uint32_t page = r.U32();
        w.U32(static_cast<uint32_t>(id));
        const Buffer* b = Buffer_Get(id);
        // The marker stands where the size would be, so an id that names no buffer is answered
        // with two words only.
        if (!b) return w.U32(kNone);
        const int32_t size = std::max(b->size, 0);
        // Widened to 64 bits first, since a large page number times the page size would overflow
        // 32 bits.
        int64_t offset = int64_t(page) * kBufferPage;
        // A page past the end falls back to the last page that holds data. With size 2500 and page
        // 9, offset 9216 becomes (2499 / 1024) * 1024 = 2048, and count is then 452. The size - 1
        // keeps a size of exactly 2048 on the page at 1024 instead of an empty one. An empty
        // buffer gives offset 0 and count 0.
        if (offset >= size) offset = size > 0 ? int64_t((size - 1) / kBufferPage) * kBufferPage : 0;
        const int32_t count = std::min<int32_t>(size - int32_t(offset), kBufferPage);
        w.U32(static_cast<uint32_t>(size));
        w.U32(static_cast<uint32_t>(b->type));
        w.U32(static_cast<uint32_t>(b->alignment));
        w.U32(static_cast<uint32_t>(b->position));
        // The offset sent is the one actually used, so the receiver can tell when its page was
        // replaced by the last one.
        w.U32(static_cast<uint32_t>(offset));
        w.U32(static_cast<uint32_t>(count));
        if (count > 0 && b->data) w.Raw(b->data + offset, static_cast<size_t>(count));
    });
}

// Answers either a texture id directly or a surface through its colour texture. In a successful
// reply the second word is the surface id, or -1 when a texture was asked for. Whatever prevents
// reading the pixels gives the same answer, a single -1.
void Debug_ReadSurfaces(DebugPacketReader& r, DebugReplyWriter& w) {
    Debug_AnswerEach(r, w, [&] {
        const int32_t id = r.S32();
        const bool isTexture = r.U32() != 0;
        if (r.Overrun()) return;
        int32_t textureId = id, surfaceId = -1;
        if (!isTexture) {
            const SurfaceEntry* s = GR_Surface_Get(id);
            if (!s) return w.S32(-1);
            textureId = s->colourTexture;
            surfaceId = id;
        }
        uint8_t* pixels = nullptr;
        const D3DTexture* t = nullptr;
        // The device is used only off the service thread; a request handled on that thread gets
        // -1.
        if (GR_D3D_Device && !Debug_OnServiceThread()) {
            // Pending draws are flushed before the read, otherwise the pixels could lack what was
            // already drawn this frame.
            GR_Batch_Flush();
            const TexturePage* page = textureId >= 0 ? GR_Texture_Get(textureId, false, false, false, true) : nullptr;
            // Only RGBA8 is accepted because the byte count below assumes four bytes per pixel: a
            // 64 x 32 texture gives 8192.
            if (page && !page->placeholder && page->texture && page->texture->format == kTexFormat_RGBA8) {
                t = page->texture;
                pixels = GR_Texture_ReadPixels(page->texture, 0, 0, t->width, t->height);
            }
        }
        if (!pixels) return w.S32(-1);
        const size_t bytes = size_t(t->width) * size_t(t->height) * 4;
        w.S32(textureId);
        w.S32(surfaceId);
        w.U32(static_cast<uint32_t>(t->width));
        w.U32(static_cast<uint32_t>(t->height));
        w.U32(static_cast<uint32_t>(bytes));
        w.Raw(pixels, bytes);
        // The pixel array belongs to this function once read, and w.Raw has copied it into the
        // reply by now.
        delete[] pixels;
    });
}

void Debug_ReadUINodes(DebugPacketReader& r, DebugReplyWriter& w) {
    Debug_AnswerEach(r, w, [&] {
        const uint64_t handle = r.U64();
        w.U64(handle);
        RValue form = RValue_Undefined();
        // Only the low 32 bits of the handle select the node, while the full 64 bits are echoed
        // above. Without a hook the form stays undefined and the answer is 0.
        if (g_DebugHooks.uiNodeStruct) g_DebugHooks.uiNodeStruct(static_cast<int32_t>(handle & 0xFFFFFFFFu), &form);
        ScriptObject* o = (form.kind & kRValueKindMask) == RVK_Struct ? form.obj : nullptr;
        if (o && o->objectKind <= 29) {
            w.U32(1);
            Debug_WriteStruct(w, o);
        } else {
            w.U32(0);
        }
        // Freed only after the struct was written, since o points at the object held by form.
        RValue_Free(&form);
    });
}

void Debug_WriteRenderState(DebugReplyWriter& w, bool wanted) {
    if (!wanted) return w.U32(0);
    // The word count that follows: 37 render states, then colour, alpha and a closing 0. It must
    // change together with the loop's range.
    w.U32(40);
    for (int32_t state = 1; state <= 37; ++state) w.U32(RenderStateManager::GetRenderState(state));
    w.U32(g_DrawState.colour);
    w.U32(static_cast<uint32_t>(g_DrawState.alpha));
    w.U32(0);
}

// The reply starts with two counts, textures then surfaces, both 0 when the list isn't wanted.
// They are filled in at the end because unused pages and empty nodes are skipped on the way. A
// texture entry is one word, its id; a surface entry is two, its id and its colour texture.
void Debug_WriteTextureList(DebugReplyWriter& w, bool wanted) {
    const size_t counts = w.Placeholder();
    w.U32(0);
    if (!wanted) return;
    uint32_t textures = 0, surfaces = 0;
    for (size_t id = 0; id < g_TexturePages.size(); ++id) {
        const TexturePage* page = g_TexturePages[id];
        if (!page || !page->inUse) continue;
        w.S32(static_cast<int32_t>(id));
        ++textures;
    }
    for (const GR_SurfaceState::Bucket& bucket : g_Surfaces.buckets)
        for (const GR_SurfaceState::Node* n = bucket.head; n; n = n->next) {
            if (!n->record) continue;
            w.S32(n->id);
            w.S32(n->record->colourTexture);
            ++surfaces;
        }
    w.Patch(counts, textures);
    w.Patch(counts + 4, surfaces);
}

namespace {

// The state carried through the hook's untyped context pointer: the reply, the index of the first
// name to use, and the number of entries written so far.
struct UILayerCodeWriter {
    DebugReplyWriter* w;
    uint32_t start, count;
};

// An instance of an object with creation code is listed; the other elements (sequences, sprites, texts) are not.
void WriteUILayerNode(void* context, int32_t kind, CodeBlock* code, int32_t objectIndex) {
    auto* c = static_cast<UILayerCodeWriter*>(context);
    if (kind >= 4 && kind <= 6) return;
    if (kind != 3) {
        g_DebugConsole.Output("WriteUILayerNodeDebugData: Unexpected node type %d\n", int(kind));
        return;
    }
    if (objectIndex < 0 || !code || code->codeIndex < 0 || !code->bytecode) return;
    Debug_WriteCodeEntry(*c->w, code);
    // Names are matched by order of writing, so count rises only for listed entries. With start
    // 10, the third listed instance has count 2 and takes name 12. Past the end of the names, Text
    // gets null and writes "<null>".
    const uint32_t position = c->start + c->count;
    c->w->Text(position < g_DebugInstanceNames.size() ? g_DebugInstanceNames[position] : nullptr);
    c->w->U32(static_cast<uint32_t>(objectIndex));
    ++c->count;
}

}  // namespace

void Debug_WriteUILayerCode(DebugReplyWriter& w, uint32_t start) {
    const size_t at = w.Placeholder();
    UILayerCodeWriter writer{&w, start, 0};
    // The writer lives on the stack, so the hook has to make its calls before it returns; the
    // count is patched right after. Without a hook it stays 0.
    if (g_DebugHooks.uiLayerNodes) g_DebugHooks.uiLayerNodes(WriteUILayerNode, &writer);
    w.Patch(at, writer.count);
}
