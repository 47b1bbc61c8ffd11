#pragma once
// Text broken into lines for the current font: the plain layout (line breaks and optional wrapping at a width) of
// the draw_text family and the string measurements, and the text-item layout (word wrapping in a box, alignment,
// justification, character, line and paragraph spacing) of text elements. Widths come from glyph advances; no
// measurement counts kerning.
//
//   TextLineList lines;
//   GR_Text_Layout("Hello\nworld", -1, &lines);   // two lines, no wrapping
//   for (TextLine* l = lines.head; l; l = l->next) ... l->text ...
#include <cstdint>
#include <vector>

class CFont;

struct TextLine {
    TextLine* next = nullptr;
    uint32_t* text = nullptr; // into the list's buffer, ended by a 0
    float x = 0, y = 0;
    float justifySpacing = 0;
    float width = 0;
    uint8_t lastLine = 0;
    int32_t wordCount = 0;
};

struct TextLineList {
    TextLine* head = nullptr;
    TextLine* tail = nullptr;
    int32_t count = 0;
    std::vector<uint32_t> buffer; // the decoded text

    TextLineList() = default;
    TextLineList(const TextLineList&) = delete;
    TextLineList& operator=(const TextLineList&) = delete;
    ~TextLineList();
};

// A wrap width meaning no wrapping.
constexpr int32_t kTextNoWrap = 10000000;

void TextLineList_Clear(TextLineList* list);
TextLine* TextLineList_Add(TextLineList* list, uint32_t* text, float x, float y, float width, float justify,
                           int32_t words);
// Decodes UTF-8 text into code points (bad bytes read as U+FFFD) ending with a 0; the count before the 0.
int32_t Text_Decode(const char* text, std::vector<uint32_t>* out);

// The white-space test of line breaking (U+00A0, U+2007 and U+202F are not white space).
bool GR_Text_IsSpace(uint32_t c);
// The current font: the draw font when it names a font of the table, else the built-in font.
CFont* GR_Text_ResolveFont();
void GR_Text_Layout(const char* text, int32_t wrapWidth, TextLineList* list);
// alignment: low byte horizontal (0 left, 1 centre, 2 right, 3 justify), second byte vertical (0 top, 1 middle,
// 2 bottom).
void GR_Text_LayoutItem(const char* text, TextLineList* list, int32_t boxWidth, int32_t boxHeight, int32_t alignment,
                        bool wrap, float charSpacing, float lineSpacing, float paragraphSpacing, float* outWidth,
                        float* outHeight);
// Width of a 0-terminated line in the font (whole pixels accumulated).
int32_t Font_LineWidth(const CFont* font, const uint32_t* text, float spacing);
// Width of at most n characters in the font.
float Font_RunWidth(const CFont* font, const uint32_t* text, int32_t n, float spacing);
int32_t GR_Text_Width(const char* text, int32_t separation, int32_t wrapWidth);
int32_t GR_Text_Height(const char* text, int32_t separation, int32_t wrapWidth);
