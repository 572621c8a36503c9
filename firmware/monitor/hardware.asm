; Names of the board's ports, registers and bits that the monitor uses. Only equates: no code.

; ---- Board ports --------------------------------------------------------------------------
P_MEM_SELECT:   equ 0x00    ; sys_mem_select; reads back
P_IRQ_ENABLE:   equ 0x01    ; write: sys_irq_enable
P_IRQ_STATUS:   equ 0x01    ; read: interrupt and PS/2 line status
P_IRQ_ACK:      equ 0x02    ; write: interrupt acknowledge
P_KEYBOARD:     equ 0x02    ; read: next byte from the keyboard
P_PS2_LINES:    equ 0x03    ; write: PS/2 clock and data lines
P_MOUSE:        equ 0x03    ; read: next byte from the mouse
P_TIMER_SEED:   equ 0x07    ; write: timer reload value
P_VIDEO_STATUS: equ 0x07    ; read: video status
P_SOUND_STATUS: equ 0x08    ; read: sound status, bits 4-7 the channels' end flags
P_ALT_WRITE:    equ 0x0B    ; sys_alt_write_page
P_LOW_PAGE:     equ 0x20    ; sys_low_page
P_VRAM_WINDOW:  equ 0x21    ; sys_vram_location: (value & 7) * 0x2000

; sys_mem_select bits
MEM_VIDEO_WINDOW: equ 0x40  ; the 8 KB video RAM window is mapped
MEM_SPRITE_WINDOW: equ 0x80 ; writes to 0x1000-0x1FFF reach sprite RAM

; sys_irq_enable bits, interrupt status bits (port 0x01) and acknowledge bits (port 0x02)
IRQ_MASTER:     equ 0x80
IRQ_KEYBOARD:   equ 0x01
IRQ_MOUSE:      equ 0x02
IRQ_TIMER:      equ 0x04
IRQ_SOUND:      equ 0x08
IRQ_SOUND_BIT:  equ 3       ; sys_irq_enable bit of the sound source
ST_KEYBOARD:    equ 0       ; status bit: the keyboard has a byte
ST_MOUSE:       equ 1       ; status bit: the mouse has a byte
ST_TIMER:       equ 2       ; status bit: the timer has overflowed
ST_RASTER:      equ 3       ; status bit: the raster line was reached

SOUND_END_FLAGS: equ 0xF0   ; sound status bits; acknowledged by the same bits of port 0x02

; PS/2 lines (port 0x03 write, port 0x01 read): a 1 written pulls the line low; the status
; bits in the same places read the device's clock and data flags.
PS2_KB_CLOCK:   equ 0x10
PS2_KB_DATA:    equ 0x20
PS2_MOUSE_CLOCK: equ 0x40
PS2_MOUSE_DATA: equ 0x80

; ---- Memory-mapped registers (reached while sys_alt_write_page bit 7 is clear) -------------
PALETTE:        equ 0x0000  ; 256 entries of 2 bytes: green << 4 | blue, then red
VR_VIDCTRL:     equ 0x0201  ; vreg_vidctrl
VR_WINDOW:      equ 0x0202  ; display window, vertical or horizontal form
VR_MODE_ARG:    equ 0x0203  ; plane count / chunky width / Y scroll
VR_RASTER:      equ 0x0204  ; raster control
VR_RASTER_LINE: equ 0x0205  ; raster interrupt line, bits 7-0
VR_PAGE:        equ 0x0206  ; bit 7 set: sprite page; clear: video page
VR_SPRCTRL:     equ 0x0207  ; vreg_sprctrl
VR_EXT_VIDCTRL: equ 0x020C  ; vreg_ext_vidctrl
VR_COP_START_LO: equ 0x020D ; line coprocessor start, bits 7-1, and the run bit
VR_COP_START_HI: equ 0x020E ; line coprocessor start, bits 15-8
VR_PAL_SELECT:  equ 0x020F  ; palette select

; Blitter
BLT_SRC:        equ 0x0210  ; source address bits 15-0
BLT_DST:        equ 0x0212  ; destination address bits 15-0
BLT_SRC_MOD:    equ 0x0214  ; source modulo, bits 7-0
BLT_DST_MOD:    equ 0x0215  ; destination modulo, bits 7-0
BLT_HEIGHT:     equ 0x0216  ; rows - 1
BLT_WIDTH:      equ 0x0217  ; bytes per row - 1; writing it runs the copy
BLT_CONTROL:    equ 0x0218  ; direction, transparency, modulo high bits
BLT_SRC_BANK:   equ 0x0219  ; source address bits 18-16
BLT_DST_BANK:   equ 0x021A  ; destination address bits 18-16
BLT_ASCENDING:  equ 0x40    ; control bit: addresses count up
BLT_TRANSPARENT: equ 0x80   ; control bit: source bytes of 0 are skipped

SPRITE_REGS:    equ 0x0400  ; 128 sprites of 4 bytes: x low, x/y/image bit 8 and height, y low,
                            ; image low
VIDEO_STATUS:   equ 0x0700  ; read: video status

; vreg_vidctrl bits
VID_TILE:       equ 0x01    ; tile display
VID_INHIBIT:    equ 0x04
VID_TILES_8X8:  equ 0x08    ; with the tile-map modes: 8x8 tiles
; vreg_ext_vidctrl bits
EXT_TILE_MAPS:  equ 0x01    ; word maps at video RAM 0x70000 and tile data at 0 / 0x40000
; raster control bits
RASTER_ACK:     equ 0x80    ; clears the raster interrupt
RASTER_WINDOW_H: equ 0x04   ; 0x202 then sets the horizontal window edges
RASTER_ENABLE:  equ 0x02    ; the raster line interrupts
; palette select
PAL_TARGET:     equ 0x02    ; bit 1 set: bit 0 chooses the palette that writes reach

; ---- Video RAM geometry -------------------------------------------------------------------
VRAM_PAGE_SIZE: equ 0x2000  ; the video window shows one 8 KB page of the 512 KB
