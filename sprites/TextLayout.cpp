/*
 * Decodes UTF-8 text into one buffer of code points and cuts it into lines in place, writing a 0
 * over the break or space that ends a line. The lines are a linked list whose text pointers lead
 * into that buffer, so they hold only until the list is cleared or laid out again. GR_Text_Layout
 * makes the plain lines that the width and height measurements read; GR_Text_LayoutItem also gives
 * lines positions, widths and justification. Both take the font from g_CurrentFont, which
 * GR_Text_ResolveFont sets, so the measurements call that first.
 */
#include "sprites/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/ConsoleOutput.h"
#include "core/UTF8.h"
#include "script/Error.h"
#include "sprites/CFont.h"
#include "sprites/TextDraw.h"
#include "script/TextParse.h"

namespace {

constexpr uint32_t kCR = 13, kLF = 10, kSpace = 32;

bool IsBreak(uint32_t c) {
    return c == kCR || c == kLF;
}

// The shift of a character's glyph (U+25AF standing in), 0 without one.
int32_t CharWidth(const CFont* font, uint32_t c) {
    // The shift comes back unscaled; GR_Text_LayoutItem applies xScale to the space itself.
    const FontGlyph* g = font ? font->FindGlyph(c) : nullptr;
    return g ? g->shift : 0;
}

// Joins the script call stack into one line per entry for the message GR_Text_Layout prints when
// nothing fits.
std::string CallStackText() {
    ErrorTrace trace;
    Error_GetTrace(&trace);
    std::string out;
    for (const std::string& line : trace.callStack)
        out += line + "\n";
    return out;
}

} // namespace

TextLineList::~TextLineList() {
    TextLineList_Clear(this);
}

// Frees the nodes and empties the buffer their text points into, leaving a list that can be filled
// again.
void TextLineList_Clear(TextLineList* list) {
    for (TextLine* l = list->head; l;) {
        TextLine* next = l->next;
        delete l;
        l = next;
    }
    list->head = list->tail = nullptr;
    list->count = 0;
    list->buffer.clear();
}

// Appends through the tail, keeping the lines in reading order. The list owns the node but not the
// text, which has to outlive it; the returned pointer lets the layout set lastLine afterwards.
TextLine* TextLineList_Add(TextLineList* list, uint32_t* text, float x, float y, float width, float justify,
                           int32_t words) {
    auto* l = new TextLine;
    l->text = text;
    l->x = x;
    l->y = y;
    l->width = width;
    l->justifySpacing = justify;
    l->wordCount = words;
    if (list->tail)
        list->tail->next = l;
    else
        list->head = l;
    list->tail = l;
    ++list->count;
    return l;
}

int32_t Text_Decode(const char* text, std::vector<uint32_t>* out) {
    out->clear();
    // A code point takes at least one byte in UTF-8, so the byte length plus the final 0 is room
    // enough. The text must not be null; both layouts test that before calling.
    out->reserve(std::strlen(text) + 1);
    const char* p = text;
    while (*p)
        out->push_back(UTF8_DecodeNext(&p));
    const int32_t n = int32_t(out->size());
    out->push_back(0);
    return n;
}

// The 0 counts as white space on purpose: the forward scan for a word's end in GR_Text_Layout has
// no other bound and stops on the terminator.
bool GR_Text_IsSpace(uint32_t c) {
    if (c == 0 || (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0x1680 || c == 0x180E)
        return true;
    if ((c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D))
        return true;
    return c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

CFont* GR_Text_ResolveFont() {
    CFont* f = Font_Get(g_TextState.font);
    g_CurrentFont = f ? f : GR_Text_EnsureDefaultFont();
    return g_CurrentFont;
}

void GR_Text_Layout(const char* text, int32_t wrapWidth, TextLineList* list) {
    // A null text returns before the clear, so a list that already held lines keeps them.
    if (!text)
        return;
    const CFont* font = g_CurrentFont;
    if (wrapWidth < 0)
        wrapWidth = kTextNoWrap;
    const bool wrap = wrapWidth != kTextNoWrap;
    TextLineList_Clear(list);
    const int32_t n = Text_Decode(text, &list->buffer);
    uint32_t* b = list->buffer.data();
    // The break character that ended the last line: its partner right after it completes the same break.
    uint32_t lastBreak = 0;
    // With -2 no index can follow the last break, not even index 0, which -1 would allow.
    int32_t lastBreakAt = -2;
    auto completes = [&](int32_t i) {
        return lastBreakAt == i - 1 && ((lastBreak == kCR && b[i] == kLF) || (lastBreak == kLF && b[i] == kCR));
    };
    int32_t start = 0, i = 0;
    while (start < n) {
        if (!wrap) {
            i = start;
            while (i < n && !IsBreak(b[i]))
                ++i;
            // The second half of a CR LF or LF CR pair makes no line. In a, CR, LF, b the CR at 1
            // ends the first line, the LF at 2 is skipped and two lines result; with two LFs the
            // second is a break of its own and gives an empty line.
            if (i == start && i < n && completes(i)) {
                lastBreakAt = -2;
                start = i = i + 1;
                continue;
            }
            if (i < n) {
                lastBreak = b[i];
                lastBreakAt = i;
            }
            // At the end of the text i equals n and this only rewrites the terminator. After a
            // trailing break start reaches n and the loop ends, so no empty last line is added.
            b[i] = 0;
            TextLineList_Add(list, b + start, 0, 0, 0, 0, 0);
            start = i = i + 1;
            continue;
        }
        const int32_t W = wrapWidth;
        i = start;
        int32_t w = 0;
        while (i < n && w < W && b[i] == kSpace) {
            w += CharWidth(font, kSpace);
            ++i;
        }
        while (i < n && w < W) {
            if (IsBreak(b[i]))
                break;
            w += CharWidth(font, b[i]);
            ++i;
        }
        if (i == start && i < n && completes(i)) {
            lastBreakAt = -2;
            start = i = i + 1;
            continue;
        }
        // The scan stops after the character that reaches the width. Landing exactly on it is a
        // fit, going past gives that character back: with shifts of 10, width 50 keeps five
        // characters and width 45 keeps four.
        if (w > W)
            --i;
        if (i < n && IsBreak(b[i])) {
            lastBreak = b[i];
            lastBreakAt = i;
            b[i] = 0;
            TextLineList_Add(list, b + start, 0, 0, 0, 0, 0);
            start = i = i + 1;
            continue;
        }
        // Not even the first character fits, as with a shift of 10 in a width of 8, or any
        // character in width 0. Going on would never advance, so the layout stops here; lines
        // already made stay in the list.
        if (i == start) {
            g_OutputConsole.Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, W,
                                   CallStackText().c_str());
            return;
        }
        // The cut fell inside a word, so it moves back to the last space. With shifts of 10 and
        // width 80, "hello world" is cut at index 8 and goes back to the space at 5.
        if (i < n && !GR_Text_IsSpace(b[i])) {
            int32_t k = i - 1;
            while (k > start && b[k] != kSpace)
                --k;
            if (k > start) {
                i = k;
            } else {
                // No space to go back to: the word stays whole and its line runs wider than the
                // wrap width.
                while (!GR_Text_IsSpace(b[i]))
                    ++i;
            }
        }
        int32_t e = i;
        while (e > start && GR_Text_IsSpace(b[e - 1]))
            --e;
        // Read before the zeros are written, since e can equal i. The forward scan may have
        // stopped on a break, which must be remembered for its partner to be skipped.
        const uint32_t consumed = b[i];
        if (IsBreak(consumed)) {
            lastBreak = consumed;
            lastBreakAt = i;
        } else {
            lastBreakAt = -2;
        }
        b[e] = 0;
        b[i] = 0;
        TextLineList_Add(list, b + start, 0, 0, 0, 0, 0);
        start = i = i + 1;
    }
}

// Truncates the running total after every step, so fractions never add up: three shifts of 7 at
// scale 1.5 give 10, 20, 30, where Font_RunWidth gives 31.5. Spacing goes between characters, not
// after the last.
int32_t Font_LineWidth(const CFont* font, const uint32_t* text, float spacing) {
    if (!font || !text)
        return 0;
    int32_t w = 0;
    for (const uint32_t* p = text; *p; ++p) {
        const FontGlyph* g = font->FindGlyph(*p);
        const float shift = g ? float(g->shift) : 0.0f;
        w = Double_Trunc32(shift * font->xScale + float(w));
        if (p[1])
            w = Double_Trunc32(float(w) + spacing);
    }
    return w;
}

// Spacing also follows the nth character when the text goes on after it, so word and separator
// widths add up to the whole line. With shifts of 10 and spacing 2, "ab cd" is 24 + 12 + 22 = 58.
float Font_RunWidth(const CFont* font, const uint32_t* text, int32_t n, float spacing) {
    if (!font || !text || n < 1)
        return 0.0f;
    float w = 0;
    for (int32_t i = 0; i < n && text[i]; ++i) {
        const FontGlyph* g = font->FindGlyph(text[i]);
        w += (g ? float(g->shift) : 0.0f) * font->xScale;
        if (text[i + 1])
            w += spacing;
    }
    return w;
}

void GR_Text_LayoutItem(const char* text, TextLineList* list, int32_t boxWidth, int32_t boxHeight, int32_t alignment,
                        bool wrap, float charSpacing, float lineSpacing, float paragraphSpacing, float* outWidth,
                        float* outHeight) {
    TextLineList_Clear(list);
    const CFont* font = g_CurrentFont;
    const int32_t n = text ? Text_Decode(text, &list->buffer) : 0;
    if (!text)
        list->buffer.assign(1, 0);
    uint32_t* b = list->buffer.data();
    // Paragraphs: start and length; CR LF and LF CR are one break.
    std::vector<std::pair<int32_t, int32_t>> paragraphs;
    int32_t pstart = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!IsBreak(b[i]))
            continue;
        const uint32_t c = b[i];
        b[i] = 0;
        paragraphs.emplace_back(pstart, i - pstart);
        // Only two break characters exist, so a different one right after is the partner; the same
        // one again starts an empty paragraph.
        if (i + 1 < n && IsBreak(b[i + 1]) && b[i + 1] != c) {
            b[i + 1] = 0;
            ++i;
        }
        pstart = i + 1;
    }
    if (pstart < n)
        paragraphs.emplace_back(pstart, n - pstart);
    const float h = font ? float(font->lineHeight) : 0.0f;
    const float s = (font ? float(CharWidth(font, kSpace)) * font->xScale : 0.0f) + charSpacing;
    float y = 0, widest = 0;
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        const int32_t start = paragraphs[p].first;
        const int32_t length = paragraphs[p].second;
        const bool lastParagraph = p + 1 == paragraphs.size();
        TextLine* made = nullptr;
        // Without wrapping a paragraph is one line, and only the last of them gets lastLine and
        // the paragraph spacing.
        if (!wrap) {
            const float width = float(Font_LineWidth(font, b + start, charSpacing));
            widest = std::max(widest, width);
            made = TextLineList_Add(list, b + start, 0, y, width, 0, 0);
            y += h + lineSpacing;
            if (lastParagraph) {
                made->lastLine = 1;
                y += paragraphSpacing;
            }
            continue;
        }
        int32_t i = start, end = start + length;
        while (i < end && b[i] == kSpace)
            ++i;
        // A paragraph that is empty or all spaces takes up height but makes no line.
        if (i >= end) {
            y += h + lineSpacing + paragraphSpacing;
            continue;
        }
        int32_t lineStart = i, lineEnd = i, words = 0;
        float lw = 0;
        while (i < end) {
            int32_t wordEnd = i;
            while (wordEnd < end && b[wordEnd] != kSpace)
                ++wordEnd;
            // More than one space after the word: the run shrinks to one, the rest of the paragraph moving left.
            int32_t spaces = wordEnd;
            while (spaces < end && b[spaces] == kSpace)
                ++spaces;
            if (spaces - wordEnd > 1) {
                const int32_t drop = spaces - wordEnd - 1;
                // The copy includes the paragraph's closing 0 and stops there, so later paragraphs
                // keep their indices. For a, three spaces, b, the b and the 0 move from 4 and 5 to
                // 2 and 3, and end becomes 3.
                std::copy(b + spaces, b + end + 1, b + wordEnd + 1);
                end -= drop;
            }
            const int32_t next = wordEnd < end ? wordEnd + 1 : end;
            const float ww = Font_RunWidth(font, b + i, wordEnd - i, charSpacing);
            const float sep = words > 0 ? s : 0.0f;
            // An exact fit stays: in a box of 100, words of 60 and 30 with a separator of 10 share
            // a line.
            if (ww + lw + sep <= float(boxWidth)) {
                lw += sep + ww;
                ++words;
                lineEnd = wordEnd;
            } else if (words > 0) {
                // The line ends after its last fitting word, and the current word opens the next
                // one without a width test of its own.
                b[lineEnd] = 0;
                widest = std::max(widest, lw);
                made = TextLineList_Add(list, b + lineStart, 0, y, lw, 0, words);
                lineStart = i;
                lineEnd = wordEnd;
                lw = ww;
                words = 1;
                y += h + lineSpacing;
            } else {
                // A word wider than the box at the start of a line gets that line alone and sticks
                // out.
                widest = std::max(widest, ww);
                made = TextLineList_Add(list, b + i, 0, y, ww, 0, 1);
                b[wordEnd] = 0;
                lineStart = lineEnd = next;
                lw = 0;
                words = 0;
                y += h + lineSpacing;
            }
            i = next;
        }
        if (words > 0) {
            b[end] = 0;
            const float width = Font_RunWidth(font, b + lineStart, end - lineStart, charSpacing);
            widest = std::max(widest, width);
            made = TextLineList_Add(list, b + lineStart, 0, y, width, 0, words);
            y += h + lineSpacing;
        }
        if (made) {
            made->lastLine = 1;
            y += paragraphSpacing;
        }
    }
    // Takes off the spacing added after the last line: two unwrapped lines of 20 with line spacing
    // 5 and paragraph spacing 8 reach y 58 and give 45.
    const float height = y - lineSpacing - paragraphSpacing;
    if (wrap) {
        const int32_t v = alignment >> 8 & 0xFF;
        // Text taller than the box gets a negative shift: height 120 in a box of 100 moves up 10
        // when centred.
        const float dy = v == 1 ? (float(boxHeight) - height) * 0.5f : v == 2 ? float(boxHeight) - height : 0.0f;
        if (dy != 0)
            for (TextLine* l = list->head; l; l = l->next)
                l->y += dy;
    }
    const int32_t halign = alignment & 0xFF;
    if (halign != 0) {
        const float R = wrap ? float(boxWidth) : widest;
        for (TextLine* l = list->head; l; l = l->next) {
            // Justifying shares the slack among the gaps: 200 - 170 over four words is 10 each. A
            // paragraph's last line is left alone, and the word count test keeps the divisor above
            // zero.
            if (halign == 1)
                l->x = (R - l->width) * 0.5f;
            else if (halign == 2)
                l->x = R - l->width;
            else if (halign == 3 && !l->lastLine && l->wordCount > 1)
                l->justifySpacing = (R - l->width) / float(l->wordCount - 1);
        }
    }
    if (outWidth)
        *outWidth = widest;
    if (outHeight)
        *outHeight = height;
}

// The separation argument has no effect on width. The wrapped lines are measured again with the
// font's xScale, and the widest wins.
int32_t GR_Text_Width(const char* text, int32_t, int32_t wrapWidth) {
    const CFont* font = GR_Text_ResolveFont();
    TextLineList list;
    GR_Text_Layout(text, wrapWidth, &list);
    int32_t widest = 0;
    for (TextLine* l = list.head; l; l = l->next)
        widest = std::max(widest, Font_LineWidth(font, l->text, 0.0f));
    return widest;
}

int32_t GR_Text_Height(const char* text, int32_t separation, int32_t wrapWidth) {
    const CFont* font = GR_Text_ResolveFont();
    TextLineList list;
    GR_Text_Layout(text, wrapWidth, &list);
    // The first line counts its own height and each further one the separation: height 20,
    // separation 30 and three lines give 80. A negative separation means the scaled line height.
    const int32_t L = Double_Trunc32(float(font->lineHeight) * font->yScale);
    if (separation < 0)
        separation = L;
    if (list.count == 0)
        return 0;
    // A huge separation gives the largest height rather than an overflow.
    const int64_t h = int64_t(L) + int64_t(list.count - 1) * separation;
    return int32_t(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
}
