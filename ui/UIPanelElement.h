#pragma once
// The element holders of UI panels: each describes one thing a panel shows (an instance, a sequence, a sprite or a
// text) by its element order, the id of the layer element it made (-1 while none) and its placement properties.
#include <cstdint>

#include "ui/UIElementFlex.h"

struct CLayer;
struct FlexNode;
struct RValue;

class UIPanelElement {
  public:
    int32_t elementOrder = 0;
    int32_t elementId = -1;
    UIElementFlex flex;

    virtual ~UIPanelElement() = default;
    virtual void CreateLayerElement(CLayer* layer, bool runEvents) = 0;
    virtual void Measure(FlexNode* node, float availableWidth, float availableHeight, float* width,
                         float* height) = 0;
    virtual void Place(const float rect[4], const float clip[4], bool clipEnabled) = 0;
    virtual void ToStruct(RValue* result) = 0;
};

// The four holders. Their description fields are those of the game data's element records.
class UISpriteElement : public UIPanelElement {
  public:
    const char* name = nullptr;  // inside the game data, or null
    int32_t spriteIndex = -1;
    float offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
    uint32_t colour = 0;
    float imageSpeed = 1;
    int32_t speedType = 0;
    float imageIndex = 0, angle = 0;

    void CreateLayerElement(CLayer* layer, bool runEvents) override;
    void Measure(FlexNode* node, float availableWidth, float availableHeight, float* width, float* height) override;
    void Place(const float rect[4], const float clip[4], bool clipEnabled) override;
    void ToStruct(RValue* result) override;
    ~UISpriteElement() override;
};

class UITextElement : public UIPanelElement {
  public:
    const char* name = nullptr;
    float offsetX = 0, offsetY = 0;
    int32_t fontIndex = -1;
    float scaleX = 1, scaleY = 1, angle = 0;
    uint32_t colour = 0;
    float originX = 0, originY = 0;
    char* text = nullptr;  // owned
    int32_t alignment = 0;
    float characterSpacing = 0, lineSpacing = 0, frameWidth = 0, frameHeight = 0;
    bool wrap = false;

    void CreateLayerElement(CLayer* layer, bool runEvents) override;
    void Measure(FlexNode* node, float availableWidth, float availableHeight, float* width, float* height) override;
    void Place(const float rect[4], const float clip[4], bool clipEnabled) override;
    void ToStruct(RValue* result) override;
    ~UITextElement() override;
    // The text's size in the element's font for the available width; (0, 0) without a room or an element.
    void TextExtent(float availableWidth, float* width, float* height);
};

class ScriptObject;

// A sequence holder makes a sequence element (with its sequence instance) on the UI layer's room layer.
class UISequenceElement : public UIPanelElement {
  public:
    const char* name = nullptr;
    int32_t sequenceIndex = -1;
    float offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
    uint32_t colour = 0;
    float imageSpeed = 1;
    int32_t speedType = 0;
    float headPosition = 0, angle = 0;

    void CreateLayerElement(CLayer* layer, bool runEvents) override;
    void Measure(FlexNode* node, float availableWidth, float availableHeight, float* width, float* height) override;
    void Place(const float rect[4], const float clip[4], bool clipEnabled) override;
    void ToStruct(RValue* result) override;
    ~UISequenceElement() override;
};

// An instance holder makes an instance of its object on the UI layer and keeps the id of what it made.
class UIInstanceElement : public UIPanelElement {
  public:
    int32_t objectIndex = -1, instanceId = -1;
    ScriptObject* variables = nullptr;  // owned, a collector root while held
    int32_t preCreateCode = -1, createCode = -1;
    float offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1, imageSpeed = 1, imageIndex = 0;
    uint32_t colour = 0;
    float angle = 0;
    int32_t madeInstanceId = -1;

    void CreateLayerElement(CLayer* layer, bool runEvents) override;
    void Measure(FlexNode* node, float availableWidth, float availableHeight, float* width, float* height) override;
    void Place(const float rect[4], const float clip[4], bool clipEnabled) override;
    void ToStruct(RValue* result) override;
    ~UIInstanceElement() override;
};
