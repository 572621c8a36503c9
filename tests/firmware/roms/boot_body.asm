; Body of the EEPROM images that the firmware boot tests build. It runs at any load address (no
; absolute jump or call): it records how the boot ROM entered it and leaves a marker, all in low
; RAM at RESULT, then stops.
;   RESULT+0   "BODY RAN"
;   RESULT+8   SP at entry
;   RESULT+10  AF after LD A,I: flag bit 2 holds the interrupt enable flip-flop
;   RESULT+12  sys_mem_select, sys_alt_write_page, sys_low_page at entry

RESULT:     equ 0x0C00

            org 0x2000
            ld (RESULT + 8), sp
            ld a, i
            push af
            pop hl
            ld (RESULT + 10), hl
            in a, (0x00)
            ld (RESULT + 12), a
            in a, (0x0B)
            ld (RESULT + 13), a
            in a, (0x20)
            ld (RESULT + 14), a
            ld hl, 'B' + 256 * 'O'
            ld (RESULT + 0), hl
            ld hl, 'D' + 256 * 'Y'
            ld (RESULT + 2), hl
            ld hl, ' ' + 256 * 'R'
            ld (RESULT + 4), hl
            ld hl, 'A' + 256 * 'N'
            ld (RESULT + 6), hl
stop:       halt
            jr stop
