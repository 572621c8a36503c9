/* sprites: four sprites, 16x16 squares with their corners cut, each in its own colour, moved
 * across the screen by the timer interrupt: at every tick the handler moves them one pixel to
 * the right, wrapping round at the right edge. main only sets things up. */
#include <velk.h>

#define SPRITES 4
#define LEFT 95   /* the sprite column of the picture's first pixel, less one */
#define RIGHT 480 /* where a sprite wraps round to the left edge */

uint16_t sprite_x[SPRITES]; /* each sprite's column; the tests read it */
static const uint8_t sprite_y[SPRITES] = {40, 90, 140, 190};
static const uint16_t colours[SPRITES] = {0x0F00, 0x00F0, 0x000F, 0x0FF0};

/* Definition n of sprite page 0: palette index n + 1, transparent (0) in the corners. */
static void define_sprite(uint8_t n) {
    volatile uint8_t* pixel = VELK_SPRITE_WINDOW + 256 * n;
    uint8_t row, column;
    for (row = 0; row < 16; ++row) {
        for (column = 0; column < 16; ++column) {
            const uint8_t corner = (row < 2 || row > 13) && (column < 2 || column > 13);
            *pixel++ = corner ? 0 : n + 1;
        }
    }
}

static void place_sprite(uint8_t n) {
    volatile uint8_t* reg = sprite_regs + SPRITE_SIZE * n;
    reg[SPRITE_X] = (uint8_t)sprite_x[n];
    reg[SPRITE_HIGH] = 0x10 | ((uint8_t)(sprite_x[n] >> 8) & 1); /* 16 lines; x bit 8 */
    reg[SPRITE_Y] = sprite_y[n];
    reg[SPRITE_IMAGE] = n;
}

static void on_timer(void) {
    uint8_t n;
    for (n = 0; n < SPRITES; ++n) {
        if (++sprite_x[n] > RIGHT) sprite_x[n] = LEFT;
        place_sprite(n);
    }
}

void main(void) {
    uint8_t n;
    velk_set_palette(0, 0x0113); /* a dark blue background */
    velk_sprite_window(0);
    for (n = 0; n < SPRITES; ++n) {
        velk_set_palette(n + 1, colours[n]);
        define_sprite(n);
        sprite_x[n] = LEFT + 40 * n;
        place_sprite(n);
    }
    velk_sprite_window_off();
    vreg_sprctrl = 0x01;  /* sprites on */
    timer_seed = 0;       /* a tick every 256 * 256 CPU cycles */
    velk_irq_set(VELK_IRQ_TIMER, on_timer);
}
