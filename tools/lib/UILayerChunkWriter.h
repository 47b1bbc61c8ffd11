#pragma once
// Writes the UILR chunk (UI layers: trees of flex panels with instance, sequence, sprite and text elements) into a
// game data file made by GameDataWriter.
//
//   UIElementSpec sprite;                  // type 5
//   sprite.index = 0;                      // sprite 0
//   UIPanelSpec box;
//   box.width = {40, 1};                   // 40 points
//   box.children = {UIChildSpec::Element(sprite)};
//   UILayerSpec layer;
//   layer.name = "ui_main";
//   layer.children = {UIChildSpec::Panel(box)};
//   UILayerChunk_Add(w, {layer});
#include <cstdint>
#include <string>
#include <vector>

class GameDataWriter;

struct UILengthSpec {
    float value = 0;
    uint32_t unit = 0;  // 0 undefined, 1 point, 2 percent, 3 auto
};

// The container style block.
struct UIStyleSpec {
    uint32_t alignItems = 4, flexDirection = 0, flexWrap = 0, alignContent = 1;
    float rowGap = 0, columnGap = 0;
    UILengthSpec padding[4];  // left, right, top, bottom
    uint32_t justifyContent = 0, direction = 1;
};

struct UIElementSpec {
    uint32_t type = 5;  // 3 instance, 4 sequence, 5 sprite, 6 text; any other value is written as a bare word
    std::string name;
    int32_t index = 0;  // object, sequence, sprite or font index
    int32_t offsetX = 0, offsetY = 0;
    float scaleX = 1, scaleY = 1;
    uint32_t colour = 0xFFFFFFFFu;
    float imageSpeed = 1;
    int32_t speedType = 0;
    float imageIndex = 0;  // sprite image index, sequence head position, instance image index (as integer)
    float angle = 0;
    int32_t instanceId = -1, createCode = -1, preCreateCode = -1;
    std::string text;
    float originX = 0, originY = 0;
    int32_t alignment = 0;
    float characterSpacing = 0, lineSpacing = 0, frameWidth = 0, frameHeight = 0;
    bool wrap = false;
    bool visible = true;
    int32_t anchor = 0;
    bool stretchWidth = false, stretchHeight = false, tileHorizontal = false, tileVertical = false,
         keepAspect = false;
};

struct UIPanelSpec;

struct UIChildSpec {
    std::vector<UIPanelSpec> panel;  // one panel, or none for an element
    UIElementSpec element;
    bool null = false;  // an offset of 0
    static UIChildSpec Panel(const UIPanelSpec& p);
    static UIChildSpec Element(const UIElementSpec& e);
};

struct UIPanelSpec {
    std::string name;  // empty: name offset 0
    UILengthSpec width, height, minWidth, minHeight, maxWidth, maxHeight, left, right, top, bottom;
    bool clip = false;
    int32_t positionType = 1, alignSelf = 0;
    UILengthSpec margin[4];  // left, right, top, bottom
    float flexGrow = 0, flexShrink = 0;
    UIStyleSpec style;
    std::vector<UIChildSpec> children;
};

// Defined once UIPanelSpec is complete: making a child makes its (empty) panel list.
inline UIChildSpec UIChildSpec::Element(const UIElementSpec& e) {
    UIChildSpec c;
    c.element = e;
    return c;
}

inline UIChildSpec UIChildSpec::Panel(const UIPanelSpec& p) {
    UIChildSpec c;
    c.panel = {p};
    return c;
}

struct UILayerSpec {
    bool present = true;     // false: an offset of 0
    uint32_t recordType = 0;  // anything but 0 is skipped by the reader
    std::string name;
    int32_t kind = 1;  // 1 GUI space, 2 view space
    bool visible = true;
    UIStyleSpec style;
    std::vector<UIChildSpec> children;
};

void UILayerChunk_Add(GameDataWriter& writer, const std::vector<UILayerSpec>& layers);
