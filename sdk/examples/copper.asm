; copper: eight raster bars drawn by the line coprocessor, with no work for the CPU. The
; coprocessor runs a list of instructions from physical RAM 0x70000 once a frame: at the line
; where each bar begins it sets palette entry 0, the colour of an empty screen.
        include "velk.inc"

LIST_BANK:      equ 14          ; physical 0x70000 is bank 14 (14 * 0x8000)
BAR_LINES:      equ 30
FIRST_LINE:     equ 16          ; the first visible line

; The coprocessor's instructions, 16-bit words
WAIT:           equ 0xC000      ; + line: wait for the end of that line
SELECT:         equ 0x8000      ; + register: the register the next write goes to
WRITE_STEP:     equ 0x4000      ; + value: write it, then step to the next register

        ; Copy the list to physical 0x70000 through the upper half of the CPU's memory.
        ld a, LIST_BANK
        out (sys_mem_select), a
        ld hl, list
        ld de, 0x8000
        ld bc, list_end - list
        ldir
        xor a
        out (sys_mem_select), a

        ; Start it from offset 0 of 0x70000: the high byte first, then the low byte with the
        ; run bit, which also loads the coprocessor's program counter.
        xor a
        ld (vreg_linecop_high), a
        ld a, 0x01
        ld (vreg_linecop_low), a
idle:   jr idle

; Each bar: wait for the end of its first line, then set palette entry 0 (0x0RGB: the low
; byte green << 4 | blue, the high byte red).
list:
        dw WAIT + FIRST_LINE + 0 * BAR_LINES
        dw SELECT + palette, WRITE_STEP + 0x00, 0x0F ; 0x0F00
        dw WAIT + FIRST_LINE + 1 * BAR_LINES
        dw SELECT + palette, WRITE_STEP + 0x80, 0x0F ; 0x0F80
        dw WAIT + FIRST_LINE + 2 * BAR_LINES
        dw SELECT + palette, WRITE_STEP + 0xF0, 0x0F ; 0x0FF0
        dw WAIT + FIRST_LINE + 3 * BAR_LINES
        dw SELECT + palette, WRITE_STEP + 0xF0, 0x00 ; 0x00F0
        dw WAIT + FIRST_LINE + 4 * BAR_LINES
        dw SELECT + palette, WRITE_STEP + 0xFF, 0x00 ; 0x00FF
        dw WAIT + FIRST_LINE + 5 * BAR_LINES
        dw SELECT + palette, WRITE_STEP + 0x0F, 0x00 ; 0x000F
        dw WAIT + FIRST_LINE + 6 * BAR_LINES
        dw SELECT + palette, WRITE_STEP + 0x0F, 0x08 ; 0x080F
        dw WAIT + FIRST_LINE + 7 * BAR_LINES
        dw SELECT + palette, WRITE_STEP + 0x0F, 0x0F ; 0x0F0F
        dw WAIT + 0x1FF                 ; a line that never comes: done for this frame
list_end:
