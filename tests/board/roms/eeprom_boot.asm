; Boot ROM of the end-to-end boot test.
;
; Reads BLOCK_LEN bytes from EEPROM address BLOCK_ADDR through the PIC databurst into RAM at
; LOAD_ADDR, then jumps there. After a cold reset 0x8000-0xFFFF is physical RAM 0x08000-0x0FFFF,
; so the block lands at physical 0x08000.
;
; The PIC link is port 0x0D: a write drives the clock line with bit 1 and the data line with
; bit 0, and the PIC takes a bit on each rising clock edge, most significant bit first. A read of
; port 0x0D returns the last databurst byte. Bit 4 of the SysHW status port 0x09 is set while a
; databurst byte waits to be read.

PIC_PORT:   equ 0x0D
SYSHW_PORT: equ 0x09
BYTE_READY: equ 4               ; SysHW status bit: a databurst byte is ready
CLOCK:      equ 0x02            ; PIC port bit 1: clock line

BLOCK_ADDR: equ 0x012345        ; EEPROM address of the block (24 bits)
BLOCK_LEN:  equ 0x000100        ; bytes in the block (24 bits)
LOAD_ADDR:  equ 0x8000          ; where the block is stored and run

            org 0x0000
            di
            ld sp, 0xF000

; Send the three command frames, byte after byte.
            ld hl, frames
            ld b, frames_end - frames
send_frames:
            ld a, (hl)
            call send_byte
            inc hl
            djnz send_frames

; The databurst is running: one byte per rising clock edge.
            ld hl, LOAD_ADDR
            ld de, BLOCK_LEN
next_byte:
            xor a
            out (PIC_PORT), a       ; clock low
            ld a, CLOCK
            out (PIC_PORT), a       ; clock high: the PIC delivers the next byte
wait_ready:
            in a, (SYSHW_PORT)
            bit BYTE_READY, a
            jr z, wait_ready
            in a, (PIC_PORT)        ; reading the byte clears the ready flag
            ld (hl), a
            inc hl
            dec de
            ld a, d
            or e
            jr nz, next_byte
            jp LOAD_ADDR

; Clocks the byte in A out to the PIC, most significant bit first. Keeps BC and HL.
send_byte:
            push bc
            ld c, a
            ld b, 8
send_bit:
            xor a                   ; A = 0, carry clear
            rl c                    ; carry = next bit
            rla                     ; A bit 0 = data, clock low
            out (PIC_PORT), a
            or CLOCK
            out (PIC_PORT), a       ; rising edge with the data bit held
            djnz send_bit
            pop bc
            ret

; Each frame starts with the 0x88 preamble; 24-bit arguments go least significant byte first.
frames:
            defb 0x88, 0xD4                                 ; SET BURST ADDR
            defb BLOCK_ADDR & 0xFF, (BLOCK_ADDR >> 8) & 0xFF, (BLOCK_ADDR >> 16) & 0xFF
            defb 0x88, 0xE2                                 ; SET BURST LEN
            defb BLOCK_LEN & 0xFF, (BLOCK_LEN >> 8) & 0xFF, (BLOCK_LEN >> 16) & 0xFF
            defb 0x88, 0xC9                                 ; BEGIN DATABURST
frames_end:
