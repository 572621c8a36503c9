/* The kit's run-time part: the interrupt dispatcher that crt0 installs, the interrupt sources'
 * handlers and the sound helpers. Compiled by velk-sdcc with every program. */
#include "velk.h"

velk_handler velk_irq_handlers[VELK_IRQ_SOURCES];

/* sys_irq_enable as last written: the port cannot be read back. */
static uint8_t velk_irq_enabled;

/* Calls the handler of each source that asks, then acknowledges the timer, the sound ends and
 * the raster line; the keyboard and mouse ask until their handlers have read their bytes. */
void velk_irq_dispatch(void) __critical __interrupt {
    const uint8_t status = sys_irq_status;
    if ((status & ST_KEYBOARD) && velk_irq_handlers[VELK_IRQ_KEYBOARD])
        velk_irq_handlers[VELK_IRQ_KEYBOARD]();
    if ((status & ST_MOUSE) && velk_irq_handlers[VELK_IRQ_MOUSE])
        velk_irq_handlers[VELK_IRQ_MOUSE]();
    if ((status & ST_TIMER) && (velk_irq_enabled & IRQ_TIMER)) {
        velk_irq_handlers[VELK_IRQ_TIMER]();
        sys_irq_ack = IRQ_TIMER;
    }
    if (velk_irq_enabled & IRQ_SOUND) {
        const uint8_t ends = sound_status & 0xF0;
        if (ends) {
            velk_irq_handlers[VELK_IRQ_SOUND]();
            sys_irq_ack = ends;
        }
    }
    if (status & ST_RASTER) {
        if (velk_irq_handlers[VELK_IRQ_RASTER]) velk_irq_handlers[VELK_IRQ_RASTER]();
        vreg_rasterctrl = RASTER_ACK;
    }
}

void velk_irq_set(uint8_t source, velk_handler handler) {
    static const uint8_t enable_bit[VELK_IRQ_SOURCES] = {IRQ_KEYBOARD, IRQ_MOUSE, IRQ_TIMER,
                                                         IRQ_SOUND, 0};
    if (source >= VELK_IRQ_SOURCES) return;
    __asm__("di");
    velk_irq_handlers[source] = handler;
    if (handler)
        velk_irq_enabled |= enable_bit[source];
    else
        velk_irq_enabled &= (uint8_t)~enable_bit[source];
    /* The master bit also lets the raster line through. */
    sys_irq_enable = velk_irq_enabled | IRQ_MASTER;
    __asm__("ei");
}

/* Arguments on the stack (sdcccall 0): the return address, then port (one byte), then the
 * value. OUT (C), r puts B on the port address's upper byte. */
void velk_sound_write(uint8_t port, uint16_t value) __naked __sdcccall(0) {
    (void)port;
    (void)value;
    __asm
        ld      hl, #2
        add     hl, sp
        ld      c, (hl)
        inc     hl
        ld      e, (hl)
        inc     hl
        ld      b, (hl)
        out     (c), e
        ret
    __endasm;
}

static uint8_t velk_sound_playing;

void velk_sound_play(uint8_t channel, uint32_t start, uint16_t length, uint16_t period,
                     uint8_t volume) {
    const uint8_t port = VELK_SOUND_CHANNEL_PORT(channel & 3);
    velk_sound_write(port + sound_location, (uint16_t)(start >> 1));
    velk_sound_write(VELK_SOUND_LOCATION_HI_PORT(channel & 3), (uint16_t)(start >> 17) & 3);
    velk_sound_write(port + sound_duration, length >> 1);
    velk_sound_write(port + sound_period, period);
    velk_sound_write(port + sound_volume, volume);
    velk_sound_playing |= (uint8_t)(1 << (channel & 3));
    sound_control = velk_sound_playing;
}

void velk_sound_stop(uint8_t channel) {
    velk_sound_playing &= (uint8_t)~(1 << (channel & 3));
    sound_control = velk_sound_playing;
}
