/*
 * Serialises extensions as nested offset tables inside one chunk. One helper writes every list,
 * and the callbacks call it again for the lists inside an item, so a whole subtree is appended
 * before its next sibling starts.
 */
#include "tools/lib/ExtensionChunkWriter.h"

#include "tools/lib/GameDataWriter.h"

namespace {

// A list: count, then one u32 per entry made the offset of what `write` puts at the end of the chunk.
template <typename T, typename Write>
void List(ChunkBuilder& c, const std::vector<T>& items, Write write) {
    // Absent items are counted too, so later items keep their index.
    c.U32(static_cast<uint32_t>(items.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < items.size(); ++i) c.U32(0);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].present) continue;
        c.SetOffset(table + 4 * i, c.Size());
        write(items[i]);
    }
}

}  // namespace

void ExtensionChunk_Add(GameDataWriter& writer, const std::vector<ExtensionSpec>& extensions) {
    ChunkBuilder& c = writer.AddChunk("EXTN");
    List(c, extensions, [&](const ExtensionSpec& e) {
        c.NameOrNull(e.originName);
        c.NameOrNull(e.name);
        c.NameOrNull(e.version);
        c.NameOrNull(e.fourthName);
        // Two adjacent slots, for the file list and the option list; the file list starts right
        // behind them, at lists + 8.
        const size_t lists = c.Size();
        c.U32(0);
        c.U32(0);
        c.SetOffset(lists, c.Size());
        List(c, e.files, [&](const ExtensionFileSpec& f) {
            c.NameOrNull(f.fileName);
            c.NameOrNull(f.finalizationName);
            c.NameOrNull(f.initializationName);
            c.U32(f.kind);
            // Follows the file's kind directly, with no offset leading to it.
            List(c, f.functions, [&](const ExtensionFunctionSpec& fn) {
                c.NameOrNull(fn.name);
                c.U32(fn.id);
                c.U32(fn.kind);
                c.U32(fn.returnType);
                c.NameOrNull(fn.externalName);
                c.U32(static_cast<uint32_t>(fn.argumentTypes.size()));
                for (uint32_t t : fn.argumentTypes) c.U32(t);
            });
        });
        // Known only now, since the files and their functions take up a variable amount of space.
        c.SetOffset(lists + 4, c.Size());
        List(c, e.options, [&](const ExtensionOptionSpec& o) {
            c.NameOrNull(o.name);
            c.NameOrNull(o.value);
            c.U32(o.kind);
        });
    });
}
