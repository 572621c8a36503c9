/* hello: text on a tile screen with the kit's font. velk_text_init sets up the video chip's
 * 8x8 tile-map mode with a tile for each character; velk_text_at writes characters into the
 * tile map, one map entry a character. */
#include <velk_text.h>

void main(void) {
    velk_text_init(0x026, 0xEEE); /* dark blue background, light grey text */
    velk_text_at(0, 0, "Hello from C on the VELK board!");
    velk_text_at(0, 2, "This screen is 50 x 30 characters of 8 x 8 pixels.");
    velk_text_at(19, 15, "* centre *");
}
