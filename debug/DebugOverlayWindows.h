#pragma once
// The overlay's windows as the overlay core, the console and the user views share them.
#include <cstdint>
#include <string>

// The base of the overlay windows; the derived classes draw.
class DebugOverlayWindow {
  public:
    DebugOverlayWindow(const char* name, uint32_t bit) : name(name), maskBit(bit) {}
    virtual ~DebugOverlayWindow() = default;

    // open follows the window's bit of the open mask.
    void SyncFromMask();
    // The next GUI window's collapsed state from the collapsed mask, its background alpha from the overlay's.
    void PrepareNext();
    virtual void Draw() {}
    virtual void AfterDraw() {}
    // Right after the GUI window began: its collapsed state into the collapsed mask.
    void StoreCollapsed();
    // open into the window's bit of the open mask.
    void SyncToMask();

    DebugOverlayWindow* next = nullptr;
    std::string name;
    bool open = false;
    uint32_t maskBit = 0;
};

// The console window ("Log"), the user views' window ("DebugView"), and the FlexPanel window.
DebugOverlayWindow* DebugOverlay_CreateLogWindow();
DebugOverlayWindow* DebugOverlay_CreateViewWindow();
DebugOverlayWindow* DebugOverlay_CreateFlexPanelWindow();

// The user views in list order, for the "Views" menu: their names and visible flags.
int32_t DebugViews_Count();
const char* DebugViews_Name(int32_t index);
bool* DebugViews_Visible(int32_t index);
// Forgets every view, section, control, reference and queued call (tests).
void DebugViews_Reset();
// The built-ins of the user views.
void DebugViews_RegisterBuiltins();
// Forgets the console's history and log (tests).
void DebugConsole_Reset();
