// The board's ports and memory-mapped registers by their hardware names: the port numbers (the
// low six bits of a port address) and the register-area addresses (0x000-0x7FF) that the board,
// the video chip and the sound unit decode. The decoding switches use these constants, and
// kHardwareNames lists every one of them for the software kit's tests, so that the kit's
// headers and the emulator cannot disagree.
#pragma once

#include <cstdint>

namespace hw {

// ---- Ports ----------------------------------------------------------------------------------
inline constexpr uint8_t sys_mem_select = 0x00;     // paging and window bits; reads back
inline constexpr uint8_t sys_irq_enable = 0x01;     // write: interrupt enable
inline constexpr uint8_t sys_irq_status = 0x01;     // read: interrupt and PS/2 line status
inline constexpr uint8_t sys_irq_ack = 0x02;        // write: interrupt acknowledge
inline constexpr uint8_t ps2_keyboard_data = 0x02;  // read: next keyboard byte
inline constexpr uint8_t ps2_lines = 0x03;          // write: PS/2 clock and data lines
inline constexpr uint8_t ps2_mouse_data = 0x03;     // read: next mouse byte
inline constexpr uint8_t serial_data = 0x04;        // serial byte in and out
inline constexpr uint8_t serial_status = 0x05;      // read: serial status
inline constexpr uint8_t sd_control = 0x05;         // write: SD card control bits 6-7
inline constexpr uint8_t sd_latch = 0x06;           // SD card latch, bits 2-3
inline constexpr uint8_t video_status = 0x07;       // read: video status
inline constexpr uint8_t timer_seed = 0x07;         // write: timer reload value
inline constexpr uint8_t sound_status = 0x08;       // read: sound status
inline constexpr uint8_t sound_control = 0x08;      // write: start/stop, a bit per channel
inline constexpr uint8_t sys_hw_status = 0x09;      // read: board status
inline constexpr uint8_t sd_spi_data = 0x0A;        // SD card SPI byte
inline constexpr uint8_t sys_alt_write_page = 0x0B; // alternate write page; reads back
inline constexpr uint8_t pic_data = 0x0D;           // PIC lines (write), databurst byte (read)
inline constexpr uint8_t sound_channel_0 = 0x10;    // channel 0's four registers
inline constexpr uint8_t sound_channel_1 = 0x14;
inline constexpr uint8_t sound_channel_2 = 0x18;
inline constexpr uint8_t sound_channel_3 = 0x1C;
inline constexpr uint8_t sound_channel_end = 0x1F;   // last port of the channel registers
inline constexpr uint8_t sys_low_page = 0x20;        // bank at 0x0000-0x7FFF; reads back
inline constexpr uint8_t sys_vram_location = 0x21;   // video RAM window address
inline constexpr uint8_t sound_pan = 0x22;           // output side of each channel
inline constexpr uint8_t sound_location_hi_0 = 0x24; // channel 0's sample address bits 18-17
inline constexpr uint8_t sound_location_hi_end = 0x27;
// Offsets of a channel's registers from its first port
inline constexpr uint8_t sound_location = 0;
inline constexpr uint8_t sound_duration = 1;
inline constexpr uint8_t sound_period = 2;
inline constexpr uint8_t sound_volume = 3;

// ---- Memory-mapped registers ----------------------------------------------------------------
inline constexpr uint16_t palette = 0x000; // 256 entries of 2 bytes
inline constexpr uint16_t vreg_vidctrl = 0x201;
inline constexpr uint16_t vreg_window = 0x202;
inline constexpr uint16_t vreg_mode = 0x203;
inline constexpr uint16_t vreg_rasterctrl = 0x204;
inline constexpr uint16_t vreg_rasterline = 0x205;
inline constexpr uint16_t vreg_page = 0x206;
inline constexpr uint16_t vreg_sprctrl = 0x207;
inline constexpr uint16_t maths_multiplier_low = 0x208;
inline constexpr uint16_t maths_multiplier_high = 0x209;
inline constexpr uint16_t maths_index = 0x20A;
inline constexpr uint16_t vreg_linedraw_colour = 0x20B;
inline constexpr uint16_t vreg_ext_vidctrl = 0x20C;
inline constexpr uint16_t vreg_linecop_low = 0x20D;
inline constexpr uint16_t vreg_linecop_high = 0x20E;
inline constexpr uint16_t vreg_palette_select = 0x20F;
inline constexpr uint16_t blit_source_low = 0x210;
inline constexpr uint16_t blit_source_high = 0x211;
inline constexpr uint16_t blit_dest_low = 0x212;
inline constexpr uint16_t blit_dest_high = 0x213;
inline constexpr uint16_t blit_source_modulo = 0x214;
inline constexpr uint16_t blit_dest_modulo = 0x215;
inline constexpr uint16_t blit_height = 0x216;
inline constexpr uint16_t blit_width = 0x217;
inline constexpr uint16_t blit_control = 0x218;
inline constexpr uint16_t blit_source_bank = 0x219;
inline constexpr uint16_t blit_dest_bank = 0x21A;
inline constexpr uint16_t vreg_linedraw = 0x220;        // line-draw registers 0x220-0x23F
inline constexpr uint16_t vreg_plane = 0x240;           // 16 planes of 4 bytes
inline constexpr uint16_t vreg_sprite_priority = 0x280; // 16 bytes
inline constexpr uint16_t sprite_regs = 0x400;          // 128 sprites of 4 bytes
inline constexpr uint16_t maths_table = 0x600;          // 256 entries of 2 bytes
inline constexpr uint16_t video_status_reg = 0x700;     // read: the video status
inline constexpr uint16_t maths_result_low = 0x704;
inline constexpr uint16_t maths_result_high = 0x705;

} // namespace hw

struct THardwareName {
    const char* name;
    uint16_t value;
};

// Every name above with its value; the software kit's headers define each of them alike.
inline constexpr THardwareName kHardwareNames[] = {
    {"sys_mem_select", hw::sys_mem_select},
    {"sys_irq_enable", hw::sys_irq_enable},
    {"sys_irq_status", hw::sys_irq_status},
    {"sys_irq_ack", hw::sys_irq_ack},
    {"ps2_keyboard_data", hw::ps2_keyboard_data},
    {"ps2_lines", hw::ps2_lines},
    {"ps2_mouse_data", hw::ps2_mouse_data},
    {"serial_data", hw::serial_data},
    {"serial_status", hw::serial_status},
    {"sd_control", hw::sd_control},
    {"sd_latch", hw::sd_latch},
    {"video_status", hw::video_status},
    {"timer_seed", hw::timer_seed},
    {"sound_status", hw::sound_status},
    {"sound_control", hw::sound_control},
    {"sys_hw_status", hw::sys_hw_status},
    {"sd_spi_data", hw::sd_spi_data},
    {"sys_alt_write_page", hw::sys_alt_write_page},
    {"pic_data", hw::pic_data},
    {"sound_channel_0", hw::sound_channel_0},
    {"sound_channel_1", hw::sound_channel_1},
    {"sound_channel_2", hw::sound_channel_2},
    {"sound_channel_3", hw::sound_channel_3},
    {"sys_low_page", hw::sys_low_page},
    {"sys_vram_location", hw::sys_vram_location},
    {"sound_pan", hw::sound_pan},
    {"sound_location_hi_0", hw::sound_location_hi_0},
    {"sound_location", hw::sound_location},
    {"sound_duration", hw::sound_duration},
    {"sound_period", hw::sound_period},
    {"sound_volume", hw::sound_volume},
    {"palette", hw::palette},
    {"vreg_vidctrl", hw::vreg_vidctrl},
    {"vreg_window", hw::vreg_window},
    {"vreg_mode", hw::vreg_mode},
    {"vreg_rasterctrl", hw::vreg_rasterctrl},
    {"vreg_rasterline", hw::vreg_rasterline},
    {"vreg_page", hw::vreg_page},
    {"vreg_sprctrl", hw::vreg_sprctrl},
    {"maths_multiplier_low", hw::maths_multiplier_low},
    {"maths_multiplier_high", hw::maths_multiplier_high},
    {"maths_index", hw::maths_index},
    {"vreg_linedraw_colour", hw::vreg_linedraw_colour},
    {"vreg_ext_vidctrl", hw::vreg_ext_vidctrl},
    {"vreg_linecop_low", hw::vreg_linecop_low},
    {"vreg_linecop_high", hw::vreg_linecop_high},
    {"vreg_palette_select", hw::vreg_palette_select},
    {"blit_source_low", hw::blit_source_low},
    {"blit_source_high", hw::blit_source_high},
    {"blit_dest_low", hw::blit_dest_low},
    {"blit_dest_high", hw::blit_dest_high},
    {"blit_source_modulo", hw::blit_source_modulo},
    {"blit_dest_modulo", hw::blit_dest_modulo},
    {"blit_height", hw::blit_height},
    {"blit_width", hw::blit_width},
    {"blit_control", hw::blit_control},
    {"blit_source_bank", hw::blit_source_bank},
    {"blit_dest_bank", hw::blit_dest_bank},
    {"vreg_linedraw", hw::vreg_linedraw},
    {"vreg_plane", hw::vreg_plane},
    {"vreg_sprite_priority", hw::vreg_sprite_priority},
    {"sprite_regs", hw::sprite_regs},
    {"maths_table", hw::maths_table},
    {"video_status_reg", hw::video_status_reg},
    {"maths_result_low", hw::maths_result_low},
    {"maths_result_high", hw::maths_result_high},
};
