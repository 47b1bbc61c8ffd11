// The FlexPanel window of the debug overlay.
#include "debug/FlexPanelWindow.h"

#include <imgui.h>
#include <json-c/json.h>

#include <cmath>
#include <cstring>

#include "script/RValue.h"

// DrawNode picks a colour with counter % 14, so the array length and that modulus must change
// together; the fifteenth node drawn gets the first colour again.
const uint32_t FlexPanelWindow::kColours[14] = {0xFF808080, 0xFF000080, 0xFF008000, 0xFF800000, 0xFF008080,
                                                0xFF808000, 0xFF800080, 0xFFC0C0C0, 0xFF0000C0, 0xFF00C000,
                                                0xFFC00000, 0xFF00C0C0, 0xFFC0C000, 0xFFC000C0};

const char FlexPanelWindow::kDefaultDocument[] = "{\r\n"
                                                 "  \"width\": 250,\r\n"
                                                 "  \"height\": 475,\r\n"
                                                 "  \"padding\": 10,\r\n"
                                                 "  \"nodes\": [\r\n"
                                                 "    {\r\n"
                                                 "      \"flex\": 1,\r\n"
                                                 "      \"rowGap\": 10,\r\n"
                                                 "      \"nodes\": [\r\n"
                                                 "        {\r\n"
                                                 "          \"height\": 60\r\n"
                                                 "        },\r\n"
                                                 "        { \"flex\": 1, \"marginInline\": 10 },\r\n"
                                                 "        { \"flex\": 2, \"marginInline\": 10 },\r\n"
                                                 "        {\r\n"
                                                 "          \"position\": \"absolute\",\r\n"
                                                 "          \"width\": \"100%\",\r\n"
                                                 "          \"bottom\": 0,\r\n"
                                                 "          \"height\": 64,\r\n"
                                                 "          \"flexDirection\": \"row\",\r\n"
                                                 "          \"alignItems\": \"center\",\r\n"
                                                 "          \"justifyContent\": \"space-around\",\r\n"
                                                 "          \"nodes\": [\r\n"
                                                 "            {\"width\": 40, \"height\": 40},\r\n"
                                                 "            {\"width\": 40, \"height\": 40},\r\n"
                                                 "            {\"width\": 40, \"height\": 40},\r\n"
                                                 "            {\"width\": 40, \"height\": 40}\r\n"
                                                 "          ]\r\n"
                                                 "        }\r\n"
                                                 "      ]\r\n"
                                                 "    }\r\n"
                                                 "  ]\r\n"
                                                 "}\r\n";
// The constructor copies sizeof bytes, terminator included, so the text must stay well below the
// 16384 bytes of the edit buffer.
static_assert(sizeof(FlexPanelWindow::kDefaultDocument) == 745, "744 characters and the terminator");

// Only copies the text: dirty starts at 1, so the first expanded Draw does the first parse, and no
// flex-panel hook is called before then.
FlexPanelWindow::FlexPanelWindow() : DebugOverlayWindow("FlexPanel", kDebugOverlay_FlexPanelBit) {
    source = new char[size_t(kCapacity)];
    std::memcpy(source, kDefaultDocument, sizeof kDefaultDocument);
}

// The root node stays in the node table, which owns it.
FlexPanelWindow::~FlexPanelWindow() {
    delete[] source;
}

// Runs in three steps: make sure there is a root, parse the text, apply the result to the root.
// When parsing fails it returns before flexApply, so the root keeps what the last applied document
// gave it while the message is shown.
void FlexPanelWindow::Reparse() {
    const DebugOverlayHooks& h = g_DebugOverlayHooks;
    // A root that went with the game data is made again.
    std::vector<DebugFlexRect> probe;
    // The layout call serves only as a test that the handle still exists, so its size of 0 by 0
    // and its rectangles are of no interest. It must come before the creation below, which acts on
    // -1.
    if (root >= 0 && h.flexLayout && !h.flexLayout(root, 0, 0, &probe))
        root = -1;
    if (root < 0 && h.flexCreateRoot)
        root = h.flexCreateRoot();
    error = nullptr;
    // Cleared before the parse, so a faulty document is reported once and not parsed again every
    // frame; the next edit triggers the next try.
    dirty = 0;
    json_tokener_error code = json_tokener_success;
    json_object* tree = json_tokener_parse_verbose(source, &code);
    if (!tree) {
        // A document that parses to JSON null gives no tree and no error code: nothing to apply.
        if (code != json_tokener_success) {
            errorText = json_tokener_error_desc(code);
            // The pointer is taken after the assignment, because assigning to the string may move
            // its characters.
            error = errorText.c_str();
        }
        return;
    }
    // Starts as undefined, so without a jsonToValue hook flexApply gets an undefined value and not
    // an uninitialised one.
    RValue value = RValue_Undefined();
    if (h.jsonToValue)
        h.jsonToValue(&value, "", tree);
    // Drops the only reference taken here before the value is applied, so the value must not point
    // into the JSON tree.
    json_object_put(tree);
    if (root >= 0 && h.flexApply && !h.flexApply(root, &value, &errorText))
        error = errorText.c_str();
    RValue_Free(&value);
}

// Index 0, the root, is skipped. With no descendants both results stay -1, which no available size
// is below, so Draw leaves the scale alone. Edges are cut to whole units: 100.7 gives 100.
void FlexPanelWindow::Measure(const std::vector<DebugFlexRect>& rects, float* w, float* h) {
    float mw = -1, mh = -1;
    for (size_t i = 1; i < rects.size(); ++i) {
        const DebugFlexRect& r = rects[i];
        if (r.left + r.width > mw)
            mw = std::trunc(r.left + r.width);
        if (r.top + r.height > mh)
            mh = std::trunc(r.top + r.height);
    }
    *w = mw;
    *h = mh;
}

// A rectangle's position is relative to its parent, so the node's own scaled corner becomes the
// origin for its children. With s = 0.5 and a parent at x = 100, a child with left = 10 starts at
// 105.
void FlexPanelWindow::DrawNode(const std::vector<DebugFlexRect>& rects, size_t i, float ox, float oy, float s) {
    const DebugFlexRect& r = rects[i];
    const float x0 = ox + r.left * s, y0 = oy + r.top * s;
    const float x1 = x0 + r.width * s, y1 = y0 + r.height * s;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), kColours[counter % 14]);
    list->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), 0xFF000000u, 0.0f, 0, 1.0f);
    // Raised before the recursion, so parents take their colour before their children. The
    // recursion ends because children are searched for only at higher indices.
    ++counter;
    // The list is depth first, so a node's children follow it in order.
    for (size_t c = i + 1; c < rects.size(); ++c)
        if (rects[c].parent == int32_t(i))
            DrawNode(rects, c, x0, y0, s);
}

void FlexPanelWindow::Draw() {
    // The size is forced on the first frame only; after that the user's own resizing holds.
    if (!sized) {
        ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Always);
        sized = true;
    }
    const bool expanded = ImGui::Begin("FlexPanel", &open);
    if (expanded) {
        ImGui::Columns(2);
        ImGui::BeginGroup();
        bool edited = false;
        // A dirty frame leaves out the text box and only parses; Reparse clears dirty, so the box
        // is there from the next frame on.
        if (!dirty) {
            // A width of -FLT_MIN stretches the box to the right edge of the column, and one font
            // height is kept free below it for the status line.
            const ImVec2 size(-FLT_MIN, ImGui::GetContentRegionAvail().y - ImGui::GetFontSize());
            edited = ImGui::InputTextMultiline("##flexpanelsource", source, size_t(capacity), size,
                                               ImGuiInputTextFlags_AllowTabInput);
        }
        if (dirty || edited)
            Reparse();
        ImGui::TextUnformatted(error ? error : "ok");
        ImGui::EndGroup();
        ImGui::NextColumn();
        std::vector<DebugFlexRect> rects;
        // The tree is laid out again each expanded frame in a space of 1920 by 1080. If that
        // fails, the right side stays empty until an edit leads to a new parse.
        if (root >= 0 && g_DebugOverlayHooks.flexLayout && !g_DebugOverlayHooks.flexLayout(root, 1920, 1080, &rects))
            root = -1;  // gone with the game data: the next parse makes a new one
        if (root >= 0) {
            float w = -1, h = -1;
            Measure(rects, &w, &h);
            const ImVec2 avail = ImGui::GetContentRegionAvail();
            // The scale starts at 1 and only shrinks. With content of 400 by 600 and 400 by 300
            // available, the width leaves it at 1 and the height makes it 0.5.
            float s = 1;
            if (avail.x < w)
                s = avail.x / w;
            if (avail.y < h)
                s = s * avail.y / h;
            scale = s;
            // Restarting the count each frame keeps every node's colour steady while the tree is
            // unchanged.
            counter = 0;
            const ImVec2 p = ImGui::GetCursorScreenPos();
            if (!rects.empty())
                DrawNode(rects, 0, p.x, p.y, s);
        }
        ImGui::Columns(1);
    }
    StoreCollapsed();
    // ImGui needs End for each Begin, even when Begin returned false for a collapsed window.
    ImGui::End();
}

DebugOverlayWindow* DebugOverlay_CreateFlexPanelWindow() {
    return new FlexPanelWindow();
}
