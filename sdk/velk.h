/* The VELK board for sdcc (-mz80): every port and memory-mapped register by its hardware name,
 * the bits that go with them, and small helpers for the sequences the hardware asks for.
 *
 * Lower-case names are ports and registers, upper-case names bits, offsets and sizes; they are
 * the names of velk.inc. Ports are __sfr: "sys_low_page = 3;" is an OUT, "x = sys_irq_status;"
 * an IN. The sound ports use the 16-bit port address (__banked), whose upper byte the sound unit
 * takes as the upper byte of the value.
 *
 * The program runs as the kit's crt0 starts it (crt0.s): loaded at 0x1000, data from 0x8000,
 * stack below 0xFD00, interrupts in mode 2 through velk_irq_dispatch (below). */
#ifndef VELK_H
#define VELK_H

#include <stdint.h>

// ---- Board ports (the low six bits of the port address decide) ------------------------------
__sfr __at(0x00) sys_mem_select; // upper bank and window bits; reads back
__sfr __at(0x01) sys_irq_enable; // write: interrupt sources enabled (IRQ_* bits)
__sfr __at(0x01) sys_irq_status; // read: pending sources and PS/2 lines (ST_* bits)
__sfr __at(0x02) sys_irq_ack; // write: acknowledge the timer (IRQ_TIMER) and sound ends (0xF0)
__sfr __at(0x02) ps2_keyboard_data; // read: next byte from the keyboard
__sfr __at(0x03) ps2_lines; // write: pull the PS/2 clock and data lines (PS2_* bits)
__sfr __at(0x03) ps2_mouse_data; // read: next byte from the mouse
__sfr __at(0x04) serial_data; // serial port: read the byte received, write one to send
__sfr __at(0x05) serial_status; // read: bit 7 a transfer packet waits, bit 6 a byte received
__sfr __at(0x05) sd_control; // write: SD card control, bits 6-7
__sfr __at(0x06) sd_latch; // SD card chip select and power latch (write bits 0-3)
__sfr __at(0x07) video_status; // read: video status (as the register video_status_reg)
__sfr __at(0x07) timer_seed; // write: timer reload value
__sfr __at(0x08) sound_status; // read: bits 0-3 channel playing, bits 4-7 channel reached its end
__sfr __at(0x08) sound_control; // write: bits 0-3 play (1) or stop (0) each channel
__sfr __banked __at(0x0009) sys_hw_status; // read: board status (SYSHW_* bits); upper address byte 0
__sfr __at(0x0A) sd_spi_data; // SD card SPI byte: write sends one, read gives the answer
__sfr __at(0x0B) sys_alt_write_page; // alternate write bank and low-memory bits (ALT_* bits); reads back
__sfr __at(0x0D) pic_data; // write: PIC clock (bit 1) and data (bit 0); read: databurst byte
__sfr __banked __at(0x0010) sound_channel_0; // first of channel 0's four registers (SOUND_* offsets)
__sfr __banked __at(0x0014) sound_channel_1; // first of channel 1's registers
__sfr __banked __at(0x0018) sound_channel_2; // first of channel 2's registers
__sfr __banked __at(0x001C) sound_channel_3; // first of channel 3's registers
__sfr __at(0x20) sys_low_page; // bank 0-15 at 0x0000-0x7FFF; reads back
__sfr __at(0x21) sys_vram_location; // video RAM window at (value & 7) * 0x2000, 0 meaning 0x2000
__sfr __banked __at(0x0022) sound_pan; // output sides: bit c right, bit c+4 left, for channel c
__sfr __banked __at(0x0024) sound_location_hi_0; // channel 0's sample address bits 18-17; channels 1-3 follow

// Offsets of a sound channel's registers from its first port; each register takes 16 bits, the
// port address's upper byte being the value's upper byte (velk_sound_write).
#define sound_location 0 // start of the samples, in 2-byte units
#define sound_duration 1 // number of samples, in 2-byte units
#define sound_period 2 // sample period in 16 MHz clocks (512 or more)
#define sound_volume 3 // volume 0-64 (low byte)

// ---- Memory-mapped registers (while sys_alt_write_page bit 7 is clear) ----------------------
// Single registers are lvalues ("vreg_vidctrl = VID_TILE;"); blocks are byte pointers
// ("palette[1] = 0x0F;").
#define palette ((volatile uint8_t*)0x0000) // 256 entries of 2 bytes: green << 4 | blue, then red
#define vreg_vidctrl (*(volatile uint8_t*)0x0201) // display mode and mode flags (VID_* bits)
#define vreg_window (*(volatile uint8_t*)0x0202) // display window edges, vertical or horizontal form
#define vreg_mode (*(volatile uint8_t*)0x0203) // plane count, chunky pixel width or tile scroll, by mode
#define vreg_rasterctrl (*(volatile uint8_t*)0x0204) // raster interrupt control (RASTER_* bits)
#define vreg_rasterline (*(volatile uint8_t*)0x0205) // raster interrupt line, bits 7-0
#define vreg_page (*(volatile uint8_t*)0x0206) // bit 7 set: sprite page (0-31); clear: video page (0-63)
#define vreg_sprctrl (*(volatile uint8_t*)0x0207) // sprite control
#define maths_multiplier_low (*(volatile uint8_t*)0x0208) // maths assist: multiplier bits 7-0
#define maths_multiplier_high (*(volatile uint8_t*)0x0209) // maths assist: multiplier bits 15-8
#define maths_index (*(volatile uint8_t*)0x020A) // maths assist: table entry that is multiplied
#define vreg_linedraw_colour (*(volatile uint8_t*)0x020B) // line-draw colour index
#define vreg_ext_vidctrl (*(volatile uint8_t*)0x020C) // extended video control (EXT_* bits)
#define vreg_linecop_low (*(volatile uint8_t*)0x020D) // line coprocessor start bits 7-1, bit 0 runs it
#define vreg_linecop_high (*(volatile uint8_t*)0x020E) // line coprocessor start bits 15-8
#define vreg_palette_select (*(volatile uint8_t*)0x020F) // bit 1 set: bit 0 picks the palette written; clear: the one shown
#define blit_source_low (*(volatile uint8_t*)0x0210) // blitter source address bits 7-0
#define blit_source_high (*(volatile uint8_t*)0x0211) // blitter source address bits 15-8
#define blit_dest_low (*(volatile uint8_t*)0x0212) // blitter destination address bits 7-0
#define blit_dest_high (*(volatile uint8_t*)0x0213) // blitter destination address bits 15-8
#define blit_source_modulo (*(volatile uint8_t*)0x0214) // bytes added to the source after each row
#define blit_dest_modulo (*(volatile uint8_t*)0x0215) // bytes added to the destination after each row
#define blit_height (*(volatile uint8_t*)0x0216) // rows - 1
#define blit_width (*(volatile uint8_t*)0x0217) // bytes per row - 1; writing it starts the copy
#define blit_control (*(volatile uint8_t*)0x0218) // direction, transparency and modulo high bits (BLIT_* bits)
#define blit_source_bank (*(volatile uint8_t*)0x0219) // blitter source address bits 18-16
#define blit_dest_bank (*(volatile uint8_t*)0x021A) // blitter destination address bits 18-16
#define vreg_linedraw ((volatile uint8_t*)0x0220) // line-draw registers, 0x0220-0x023F
#define vreg_plane ((volatile uint8_t*)0x0240) // 16 planes of 4 bytes: address bits 7-0, 15-8, 18-16, then modulo (odd) or counter reset (even)
#define vreg_sprite_priority ((volatile uint8_t*)0x0280) // 16 sprite priority bytes
#define sprite_regs ((volatile uint8_t*)0x0400) // 128 sprites of 4 bytes (SPRITE_* offsets)
#define maths_table ((volatile uint8_t*)0x0600) // maths assist table: 256 entries of 2 bytes
#define video_status_reg (*(volatile uint8_t*)0x0700) // read: video status
#define maths_result_low (*(volatile uint8_t*)0x0704) // read: maths assist product bits 7-0
#define maths_result_high (*(volatile uint8_t*)0x0705) // read: maths assist product bits 15-8

// ---- Bits and sizes -------------------------------------------------------------------------
// sys_mem_select
#define MEM_BANK 0x0F // bank at 0x8000-0xFFFF
#define MEM_ALT_WRITE 0x10 // writes to 0x8000-0xFFFF go to the sys_alt_write_page bank
#define MEM_DIRECT_VIDEO 0x20 // CPU writes go to a 64 KB block of video RAM
#define MEM_VIDEO_WINDOW 0x40 // the 8 KB video RAM window at sys_vram_location is mapped
#define MEM_SPRITE_WINDOW 0x80 // writes to 0x1000-0x1FFF reach sprite RAM
// sys_alt_write_page
#define ALT_BANK 0x0F // the alternate write bank
#define ALT_LOW_READ_RAM 0x10 // 0x0000-0x01FF reads RAM (writes still reach the palette)
#define ALT_BANK0_LOW 0x20 // bank 0 above 0x8000 shows physical 0x00000
#define ALT_LOW_RAM 0x40 // 0x0000-0x01FF is RAM for reads and writes
#define ALT_REGS_RAM 0x80 // 0x0200-0x0FFF is RAM instead of the registers
// sys_irq_enable and sys_irq_ack
#define IRQ_KEYBOARD 0x01 // keyboard byte waiting
#define IRQ_MOUSE 0x02 // mouse byte waiting
#define IRQ_TIMER 0x04 // timer overflow; acknowledge to end it
#define IRQ_SOUND 0x08 // a channel reached its end
#define IRQ_MASTER 0x80 // no interrupt at all while clear
#define SOUND_END_0 0x10 // sound_status and sys_irq_ack bit of channel 0's end; << c
// sys_irq_status
#define ST_KEYBOARD 0x01 // the keyboard has a byte
#define ST_MOUSE 0x02 // the mouse has a byte
#define ST_TIMER 0x04 // the timer has overflowed
#define ST_RASTER 0x08 // the raster line was reached
// ps2_lines (write) and sys_irq_status (read) line bits
#define PS2_KB_CLOCK 0x10 // keyboard clock line
#define PS2_KB_DATA 0x20 // keyboard data line
#define PS2_MOUSE_CLOCK 0x40 // mouse clock line
#define PS2_MOUSE_DATA 0x80 // mouse data line
// sys_hw_status
#define SYSHW_PIC_READY 0x10 // a databurst byte is ready at pic_data
// vreg_vidctrl
#define VID_TILE 0x01 // tile display
#define VID_LEFT_MASK 0x02 // hide the leftmost column
#define VID_INHIBIT 0x04 // blank the display
#define VID_TILES_8X8 0x08 // with the tile-map modes: 8x8 tiles
#define VID_CHUNKY 0x80 // with VID_TILE clear: chunky pixels instead of planes
// vreg_ext_vidctrl
#define EXT_TILE_MAPS 0x01 // word tile maps at video RAM 0x70000
// vreg_rasterctrl
#define RASTER_LINE_8 0x01 // bit 8 of the raster line
#define RASTER_ENABLE 0x02 // the raster line interrupts
#define RASTER_WINDOW_H 0x04 // vreg_window then sets the horizontal edges
#define RASTER_ACK 0x80 // clears the raster interrupt
// vreg_page
#define PAGE_SPRITE 0x80 // the value selects the sprite page
// vreg_palette_select
#define PAL_TARGET 0x02 // bit 0 picks the palette that writes reach
// blit_control
#define BLIT_ASCENDING 0x40 // addresses count up
#define BLIT_TRANSPARENT 0x80 // source bytes of 0 are skipped
// sprite record offsets from sprite_regs + 4 * n
#define SPRITE_X 0 // x bits 7-0
#define SPRITE_HIGH 1 // x, y and image bit 8, height
#define SPRITE_Y 2 // y bits 7-0
#define SPRITE_IMAGE 3 // image bits 7-0
#define SPRITE_SIZE 4 // bytes per sprite record
// sizes
#define PALETTE_ENTRIES 256 // entries per palette
#define VRAM_PAGE_SIZE 0x2000 // the video window shows one 8 KB page of the 512 KB
#define LINECOP_RAM 0x70000 // physical RAM the line coprocessor reads its list from

// ---- Palette and video ----------------------------------------------------------------------

// Sets palette entry index to the colour 0x0RGB (4 bits each), e.g. 0x0F00 red: the low byte
// is green << 4 | blue, the high byte red.
static inline void velk_set_palette(uint8_t index, uint16_t rgb) {
    palette[2 * index] = (uint8_t)rgb;
    palette[2 * index + 1] = (uint8_t)(rgb >> 8);
}

// The CPU address of the video RAM window that velk_video_window maps: above the data, below
// the stack (see the memory layout in crt0.s).
#define VELK_VIDEO_WINDOW ((volatile uint8_t*)0xC000) // 0xC000-0xDFFF

// Shows 8 KB page (0-63) of the 512 KB video RAM at VELK_VIDEO_WINDOW (0xC000-0xDFFF).
static inline void velk_video_window(uint8_t page) {
    sys_vram_location = 6; // 6 * 0x2000
    vreg_page = page & 0x3F;
    sys_mem_select = sys_mem_select | MEM_VIDEO_WINDOW;
}

// Takes the video RAM window away again.
static inline void velk_video_window_off(void) {
    sys_mem_select = sys_mem_select & (uint8_t)~MEM_VIDEO_WINDOW;
}

// The CPU address of the sprite RAM window: writes to 0x1000-0x1FFF reach sprite RAM while it
// is on; reads (and the program's code there) are not affected.
#define VELK_SPRITE_WINDOW ((volatile uint8_t*)0x1000) // 0x1000-0x1FFF, write only

// Lets writes to VELK_SPRITE_WINDOW reach 4 KB page (0-31) of sprite RAM: sixteen 16x16
// definitions, definition n of the page at VELK_SPRITE_WINDOW + 256 * n.
static inline void velk_sprite_window(uint8_t page) {
    vreg_page = PAGE_SPRITE | (page & 0x1F);
    sys_mem_select = sys_mem_select | MEM_SPRITE_WINDOW;
}

// Takes the sprite RAM window away again.
static inline void velk_sprite_window_off(void) {
    sys_mem_select = sys_mem_select & (uint8_t)~MEM_SPRITE_WINDOW;
}

// Waits until the raster reaches line (0-311) and clears the raster flag again. It uses the
// raster interrupt's line register with the interrupt itself off.
static inline void velk_wait_line(uint16_t line) {
    vreg_rasterctrl = RASTER_ACK;
    vreg_rasterline = (uint8_t)line;
    vreg_rasterctrl = (uint8_t)(line >> 8) & RASTER_LINE_8;
    while (!(sys_irq_status & ST_RASTER)) {
    }
    vreg_rasterctrl = RASTER_ACK;
}

// ---- Sound ----------------------------------------------------------------------------------

// The port numbers of the sound registers, as numbers: naming an __sfr (sound_channel_0) in an
// expression reads the port.
#define VELK_SOUND_CHANNEL_PORT(c) (0x10 + 4 * (c)) // channel c's first register
#define VELK_SOUND_LOCATION_HI_PORT(c) (0x24 + (c)) // channel c's address bits 18-17

// Writes the 16-bit value to the sound register at port (such as
// VELK_SOUND_CHANNEL_PORT(1) + sound_period): the value's upper byte goes out on the port
// address's upper byte.
void velk_sound_write(uint8_t port, uint16_t value) __sdcccall(0);

// Plays samples from physical RAM address start (even, below 0x80000) on channel (0-3):
// length bytes (even), one every period 16 MHz clocks (512 or more), at volume 0-64. The
// channel repeats the run and sets its end bit in sound_status (SOUND_END_0 << channel) each
// time it reaches the end, until velk_sound_stop.
void velk_sound_play(uint8_t channel, uint32_t start, uint16_t length, uint16_t period,
                     uint8_t volume);
// Stops the channel.
void velk_sound_stop(uint8_t channel);

// ---- Interrupts -----------------------------------------------------------------------------

// The sources, in the order of velk_irq_handlers.
enum {
    VELK_IRQ_KEYBOARD, // a keyboard byte waits: the handler reads ps2_keyboard_data
    VELK_IRQ_MOUSE,    // a mouse byte waits: the handler reads ps2_mouse_data
    VELK_IRQ_TIMER,    // the timer overflowed; acknowledged after the handler
    VELK_IRQ_SOUND,    // a channel reached its end (sound_status bits 4-7); acknowledged after it
    VELK_IRQ_RASTER,   // the raster line was reached; acknowledged after the handler
    VELK_IRQ_SOURCES
};

typedef void (*velk_handler)(void);

// The handler of each source, called with interrupts off from velk_irq_dispatch, which crt0
// installs in the mode 2 table. Set them through velk_irq_set.
extern velk_handler velk_irq_handlers[VELK_IRQ_SOURCES];

// Sets the handler of the source and enables the source (a null handler disables it). The
// raster source also needs the line: velk_raster_irq.
void velk_irq_set(uint8_t source, velk_handler handler);

// Interrupts at raster line (0-311) of every frame, through the raster handler.
static inline void velk_raster_irq(uint16_t line) {
    vreg_rasterline = (uint8_t)line;
    vreg_rasterctrl = RASTER_ENABLE | ((uint8_t)(line >> 8) & RASTER_LINE_8);
}

#endif
