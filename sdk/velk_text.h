/* A text screen for C programs: 50 x 30 characters of the kit's 8x8 font on the video chip's
 * 8x8 tile-map mode, filling the visible 400 x 240 pixels.
 *
 *   velk_text_init(0x026, 0xEEE);        // dark blue background, light grey text
 *   velk_text_at(0, 0, "Hello");
 *
 * Video RAM: the character tiles from 0x00000 (tile c, 64 bytes of palette indices, for
 * character c), the word map at 0x70000 (row r, column c: the character at 0x70000 + r * 64 + c,
 * 0 at 0x70800 + r * 64 + c). Palette entry 0 is the background, 1 the text. The functions use
 * the video RAM window (velk_video_window) and take it away again. */
#ifndef VELK_TEXT_H
#define VELK_TEXT_H

#include "velk.h"

#define VELK_TEXT_COLUMNS 50 // characters a row
#define VELK_TEXT_ROWS 30    // rows on the screen
#define VELK_FONT_FIRST 0x20 // the font's first character
#define VELK_FONT_GLYPHS 95  // characters 0x20-0x7E

// The font: glyph of character c at (c - VELK_FONT_FIRST) * 8, eight rows, bit 7 leftmost.
extern const uint8_t velk_font[VELK_FONT_GLYPHS * 8];

// Sets up the text screen, empty, in the colours background and text (0x0RGB each).
void velk_text_init(uint16_t background, uint16_t text);
// Writes the text from column, row on; it is cut at the end of the row.
void velk_text_at(uint8_t column, uint8_t row, const char* text);

#endif
