; Boot ROM that gives the video viewers something to show: a 16x16 word-map tile screen with
; plain, mirrored and flipped tiles, three sprites, six palette entries, a line coprocessor list
; that changes palette entry 1 at line 100 and writes the line-draw colour at line 101, and a
; raster interrupt at line 20 whose handler sets entry 1 back to red and repeats a blit (tile 1
; copied to tile 3) every frame. Then it idles in a loop (not in HALT, which hands the rest of
; its slice to the devices at once and so takes the interrupt only at the slice's end).
;
; CPU view: palette writes at 0x0000-0x01FF, registers at 0x0200-0x07FF, the video RAM window at
; 0x4000 (port 0x21 = 2), sprite RAM writes at 0x1000-0x1FFF and main RAM bank 14 (physical
; 0x70000, the line coprocessor's list) at 0x8000 (port 0x00 = 0xCE).

LIST:           equ 0x8100              ; physical 0x70100: the list's start address 0x0100
RASTER_LINE:    equ 20

                org 0x0000
                di
                ld sp, 0x7F00
                im 1
                jp start

                defs 0x38 - $
; Raster interrupt: palette entry 1 red again, the blit repeated, the raster flag cleared.
isr:            push af
                xor a
                ld (0x0002), a
                ld a, 0x0F
                ld (0x0003), a
                ld (0x0217), a          ; width 16: starts the blit with the registers as set
                ld a, 0x80
                ld (0x0204), a
                pop af
                ei
                reti

start:          ld a, 2
                out (0x21), a           ; video window at 0x4000
                ld a, 0xCE
                out (0x00), a           ; sprite writes, video window, bank 14 at 0x8000

                ld hl, 0x4100           ; tile 1: columns 0-3 colour 1, 4-7 colour 2, ...
tile1:          ld a, l
                and 0x0C
                rrca
                rrca
                inc a
                ld (hl), a
                inc l
                jr nz, tile1
                inc h                   ; tile 2: rows 0-3 colour 1, 4-7 colour 2, ...
tile2:          ld a, l
                rlca
                rlca
                and 3
                inc a
                ld (hl), a
                inc l
                jr nz, tile2

                ld hl, 0x1000           ; sprite image 0: the column number (column 0 clear)
sprite0:        ld a, l
                and 0x0F
                ld (hl), a
                inc l
                jr nz, sprite0
                inc h                   ; sprite image 1: solid colour 6
sprite1:        ld (hl), 6
                inc l
                jr nz, sprite1

                ld hl, copper
                ld de, LIST
                ld bc, copper_end - copper
                ldir

                ld hl, writes           ; (address, value) until address 0xFFFF
next:           ld e, (hl)
                inc hl
                ld d, (hl)
                inc hl
                ld a, d
                and e
                inc a
                jr z, done
                ld a, (hl)
                inc hl
                ld (de), a
                jr next

done:           ld a, 0x80
                out (0x01), a           ; master enable: the raster request reaches the CPU
                ei
idle:           jr idle

; The line coprocessor's list: wait for line 100; palette entry 1 low byte 0xF0, high byte 0x0F
; (yellow) and on to line 101; the line-draw colour 0x42; wait for a line that never comes.
copper:         defw 0xC000 | 100
                defw 0x8000 | 0x002
                defw 0x4000 | 0xF0
                defw 0x2000 | 0x0F
                defw 0x8000 | 0x20B
                defw 0x0000 | 0x42
                defw 0xC000 | 400
copper_end:

writes:         ; palette 0: 1 = 0xF00, 2 = 0x0F0, 3 = 0x00F, 4 = 0xFF0, 5 = 0xFFF, 6 = 0x888
                defw 0x0002
                defb 0x00
                defw 0x0003
                defb 0x0F
                defw 0x0004
                defb 0xF0
                defw 0x0005
                defb 0x00
                defw 0x0006
                defb 0x0F
                defw 0x0007
                defb 0x00
                defw 0x0008
                defb 0xF0
                defw 0x0009
                defb 0x0F
                defw 0x000A
                defb 0xFF
                defw 0x000B
                defb 0x0F
                defw 0x000C
                defb 0x88
                defw 0x000D
                defb 0x08
                ; the map at video RAM 0x70000 (page 0x38): row 1 columns 6-9 tiles 1, 2,
                ; 1 mirrored, 2 flipped; row 2 columns 6-7 tile 1 mirrored and flipped, tile 3
                defw 0x0206
                defb 0x38
                defw 0x4026
                defb 0x01
                defw 0x4027
                defb 0x02
                defw 0x4028
                defb 0x01
                defw 0x4828
                defb 0x40
                defw 0x4029
                defb 0x02
                defw 0x4829
                defb 0x80
                defw 0x4046
                defb 0x01
                defw 0x4846
                defb 0xC0
                defw 0x4047
                defb 0x03
                ; the blitter: 16 rows of 16 bytes from 0x00100 (tile 1) to 0x00300 (tile 3)
                defw 0x0210
                defb 0x00
                defw 0x0211
                defb 0x01
                defw 0x0212
                defb 0x00
                defw 0x0213
                defb 0x03
                defw 0x0214
                defb 0x00
                defw 0x0215
                defb 0x00
                defw 0x0216
                defb 0x0F
                defw 0x0218
                defb 0x40               ; ascending
                defw 0x0217
                defb 0x0F               ; width 16: the blit runs
                ; sprites on; 0: (150, 40) 16 high image 0; 1: (496, 48) 32 high image 1;
                ; 5: (200, 100) 16 high image 1
                defw 0x0207
                defb 0x01
                defw 0x0400
                defb 150
                defw 0x0401
                defb 0x10
                defw 0x0402
                defb 40
                defw 0x0403
                defb 0
                defw 0x0404
                defb 0xF0
                defw 0x0405
                defb 0x21               ; x bit 8, height 32
                defw 0x0406
                defb 48
                defw 0x0407
                defb 1
                defw 0x0414
                defb 200
                defw 0x0415
                defb 0x10
                defw 0x0416
                defb 100
                defw 0x0417
                defb 1
                ; 16x16 word-map tiles, one playfield
                defw 0x020C
                defb 0x01
                defw 0x0201
                defb 0x01
                ; raster interrupt at line 20
                defw 0x0205
                defb RASTER_LINE
                defw 0x0204
                defb 0x02
                ; the line coprocessor from 0x0100, running
                defw 0x020E
                defb 0x01
                defw 0x020D
                defb 0x01
                defw 0xFFFF
end:
                defs 0x200 - end
