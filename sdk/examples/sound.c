/* sound: a tone on each of the four channels in turn. The tone is one sample run of a quarter
 * of a second; when a channel reaches the end of the run, the sound unit raises its
 * end-of-sample interrupt, and the handler stops that channel and starts the next. After the
 * fourth the board falls silent. Channels 0 and 1 sound on the right, 2 and 3 on the left. */
#include <velk.h>

#define TONE_BYTES 4000 /* at 16000 samples a second: 0.25 s */
#define PERIOD 1000     /* 16 MHz clocks a sample: 16000 samples a second */
#define HALF_WAVE 32    /* samples high, then as many low: a 250 Hz square wave */

static int8_t tone[TONE_BYTES];
static volatile uint8_t channel;

static void start_channel(void) {
    /* With crt0's paging a variable's CPU address is its physical address. */
    velk_sound_play(channel, (uint16_t)tone, TONE_BYTES, PERIOD, 64);
}

static void on_end_of_sample(void) {
    velk_sound_stop(channel);
    if (++channel < 4) start_channel();
}

void main(void) {
    uint16_t i;
    for (i = 0; i < TONE_BYTES; ++i) tone[i] = (i / HALF_WAVE) & 1 ? -100 : 100;
    velk_irq_set(VELK_IRQ_SOUND, on_end_of_sample);
    start_channel();
}
