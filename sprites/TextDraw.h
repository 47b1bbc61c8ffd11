#pragma once
// Text drawing: the line drawers turn one 0-terminated line of code points of the current font into glyph quads in
// the batch (plain, with character and word spacing, scaled and rotated, with a four-colour gradient, and both);
// the text drawers behind draw_text and its forms resolve the font, lay the text out, apply the draw alignment,
// run the signed-distance-field passes and draw each line.
//
//   g_TextState.halign = 1;                              // centred on x
//   GR_Text_Draw(160, 20, "Hello, world", -1, -1);      // the draw colour and alpha
#include <cstdint>

class CFont;
struct FontEffects;

// The text state of draw_set_font and the alignment built-ins.
struct TextState {
    int32_t font = -1;  // -1: the built-in font
    int32_t halign = 0; // 0 left, 1 centre, 2 right
    int32_t valign = 0; // 0 top, 1 middle, 2 bottom
};
extern TextState g_TextState;

// Line drawers of the current font (colours 24-bit, alpha 0 to 1, angles in degrees).
void Font_DrawLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha);
void Font_DrawLineItem(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float charSpacing,
                       float wordSpacing, bool lineOffset);
void Font_DrawLineTransformed(float x, float y, const uint32_t* text, float xs, float ys, float angle,
                              uint32_t colour, float alpha);
void Font_DrawLineColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha);
void Font_DrawLineTransformedColour(float x, float y, const uint32_t* text, float xs, float ys, float angle,
                                    uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth);
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                             float yscale, float angle);
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                   uint32_t c4, float alpha);
