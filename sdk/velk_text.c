/* The kit's text screen (velk_text.h). */
#include "velk_text.h"

#define MAP_PAGE 0x38  /* video page of the map, 0x70000 */
#define MAP_PITCH 64   /* map entries a row */
#define MAP_HIGH 0x800 /* from a map entry's low byte to its high byte */

/* Tiles for characters 0x00-0x7F in video page 0: the font's glyphs, blank for the others. */
static void build_tiles(void) {
    volatile uint8_t* tile = VELK_VIDEO_WINDOW;
    uint8_t code, row, column;
    velk_video_window(0);
    for (code = 0; code < 0x80; ++code) {
        const uint8_t known = code >= VELK_FONT_FIRST && code < VELK_FONT_FIRST + VELK_FONT_GLYPHS;
        for (row = 0; row < 8; ++row) {
            uint8_t bits = known ? velk_font[(code - VELK_FONT_FIRST) * 8 + row] : 0;
            for (column = 0; column < 8; ++column) {
                *tile++ = bits & 0x80 ? 1 : 0;
                bits <<= 1;
            }
        }
    }
    velk_video_window_off();
}

/* Every map entry a space of colour set 0. */
static void clear_map(void) {
    uint16_t i;
    velk_video_window(MAP_PAGE);
    for (i = 0; i < MAP_HIGH; ++i) {
        VELK_VIDEO_WINDOW[i] = ' ';
        VELK_VIDEO_WINDOW[MAP_HIGH + i] = 0;
    }
    velk_video_window_off();
}

void velk_text_init(uint16_t background, uint16_t text) {
    vreg_vidctrl = VID_INHIBIT; /* blank while it is built */
    vreg_palette_select = PAL_TARGET; /* palette writes reach palette 0 */
    vreg_palette_select = 0;          /* palette 0 is shown */
    velk_set_palette(0, background);
    velk_set_palette(1, text);
    vreg_rasterctrl = RASTER_WINDOW_H;
    vreg_window = 0x6F; /* columns 96 to 495 */
    vreg_rasterctrl = 0;
    vreg_window = 0x2C; /* lines 16 to 255 */
    build_tiles();
    clear_map();
    vreg_ext_vidctrl = EXT_TILE_MAPS;
    vreg_vidctrl = VID_TILE | VID_TILES_8X8;
}

void velk_text_at(uint8_t column, uint8_t row, const char* text) {
    volatile uint8_t* entry = VELK_VIDEO_WINDOW + (uint16_t)row * MAP_PITCH + column;
    if (row >= VELK_TEXT_ROWS) return;
    velk_video_window(MAP_PAGE);
    while (*text && column < VELK_TEXT_COLUMNS) {
        *entry++ = (uint8_t)*text++ & 0x7F;
        ++column;
    }
    velk_video_window_off();
}
