// seed_uilayers DIR: writes writer-made game data files with UI layers (the UILR chunk) into DIR as the UI layer
// fuzzer's corpus.
#include <vector>

#include "tools/lib/GameDataWriter.h"
#include "tools/lib/SeedCorpus.h"
#include "tools/lib/UILayerChunkWriter.h"

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> files;
    // Each call makes a separate data file from a fresh writer, so layers of one seed do not show
    // up in the next.
    auto add = [&](const std::vector<UILayerSpec>& layers) {
        GameDataWriter w;
        UILayerChunk_Add(w, layers);
        files.push_back(w.Build());
    };
    UIElementSpec sprite;
    sprite.type = 5;
    sprite.name = "el_sprite";
    sprite.stretchWidth = true;
    UIElementSpec text;
    text.type = 6;
    text.text = "score";
    text.anchor = 4;
    UIElementSpec sequence;
    sequence.type = 4;
    UIElementSpec instance;
    instance.type = 3;
    // Type 7 lies just above the types 3 to 6 that the other elements use.
    UIElementSpec unknown;
    unknown.type = 7;
    // The tree is built from the inside out: sprite and text are filled in before inner takes
    // them, and inner before outer does.
    UIPanelSpec inner;
    inner.name = "inner";
    inner.width = {50, 2};
    inner.height = {0, 3};
    inner.clip = true;
    inner.margin[2] = {0, 3};
    inner.children = {UIChildSpec::Element(sprite), UIChildSpec::Element(text)};
    UIPanelSpec outer;
    outer.name = "outer";
    outer.flexGrow = 1;
    outer.style.flexDirection = 2;
    outer.style.flexWrap = 1;
    outer.style.columnGap = 3;
    outer.children = {UIChildSpec::Element(instance), UIChildSpec::Panel(inner), UIChildSpec::Element(sequence),
                      UIChildSpec::Element(unknown)};
    UILayerSpec gui;
    gui.name = "ui_gui";
    gui.children = {UIChildSpec::Panel(outer), UIChildSpec{}};
    // The second child is a default one marked null, so the list has a gap after a real panel.
    gui.children[1].null = true;
    // This copies gui with both children, so it has to follow their set-up; the changes below
    // leave gui as it was.
    UILayerSpec view = gui;
    view.name = "ui_view";
    view.kind = 2;
    view.style.padding[0] = {10, 2};
    UILayerSpec skipped;
    skipped.recordType = 1;
    UILayerSpec hole;
    hole.present = false;
    add({gui});
    add({gui, hole, view, skipped});
    // An empty layer list, unlike the last file, which has one layer with nothing but a name.
    add({});
    UILayerSpec bare;
    bare.name = "ui_bare";
    add({bare});
    return SeedCorpus_Main(argc, argv, files);
}
