#pragma once
// The overlay's FlexPanel window: a JSON document of a flex-panel tree on the left, re-read into one scratch tree
// at every edit, and that tree's computed layout on the right as nested coloured rectangles.
#include <cstdint>
#include <string>
#include <vector>

#include "debug/DebugOverlay.h"
#include "debug/DebugOverlayWindows.h"

class FlexPanelWindow : public DebugOverlayWindow {
  public:
    static constexpr int64_t kCapacity = 16384;
    // The fourteen node colours (0xAABBGGRR), taken in drawing order.
    static const uint32_t kColours[14];
    static const char kDefaultDocument[];

    FlexPanelWindow();
    ~FlexPanelWindow() override;
    void Draw() override;

    // Parses the source and applies it to the root (made on first use); sets error and clears dirty.
    void Reparse();
    // The largest right and bottom edges of the root's descendants, each relative to its own parent.
    static void Measure(const std::vector<DebugFlexRect>& rects, float* w, float* h);
    // Draws node i and its descendants from the origin with scale s into the current window's draw list.
    void DrawNode(const std::vector<DebugFlexRect>& rects, size_t i, float ox, float oy, float s);

    char* source = nullptr;  // owned, kCapacity bytes
    int64_t capacity = kCapacity;
    int32_t root = -1;       // handle index of the flex-panel root node, reused by every parse
    std::string errorText;   // the last parse's message; error points at it, or is null
    const char* error = nullptr;
    uint8_t dirty = 1;
    bool sized = false;
    int32_t counter = 0;
    float scale = 1;         // the scale of the last drawn layout
};
