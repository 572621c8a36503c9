; Text display on the video chip's 8x8 tile-map mode.
;
; The display window covers the visible 400 x 240 pixels (columns 96-495, lines 16-255), which
; the tile map fills with 50 x 30 tiles. Playfield 0 reads its word map at video RAM 0x70000:
; the low bytes of row r, column c at 0x70000 + r * 64 + c, the high bytes 0x800 further on.
; Tile n is 64 bytes of palette indices at video RAM n * 64. The tiles form two colour sets of
; 256: the map's high byte chooses the set (ATTR_TEXT, ATTR_STATUS), the low byte the character,
; whose bit 7 shows it in inverse video. Map row 31 holds spaces: the scroll copies it into the
; bottom row.
;
; The CPU reaches video RAM through the 8 KB window at VWIN while sys_mem_select bit 6 is set;
; the video page register chooses which 8 KB it shows. vid_open and vid_close map and unmap it.

VWIN:           equ 0xE000      ; CPU address of the video RAM window
VWIN_SELECT:    equ 7           ; sys_vram_location value for VWIN
TEXT_COLS:      equ 50
TEXT_ROWS:      equ 30
MAP_PAGE:       equ 0x38        ; video page of the tile map, 0x70000
MAP_PITCH:      equ 64          ; map entries per row
MAP_HIGH:       equ 0x0800      ; from a map low byte to its high byte
MAP_BLANK_ROW:  equ 31          ; a row of spaces, never shown
ATTR_TEXT:      equ 0           ; colour set: light text on the dark background
ATTR_STATUS:    equ 1           ; colour set: the status line
INVERSE:        equ 0x80        ; character bit: inverse video

; Sprites
SPRITE_X0:      equ 95              ; sprite x of screen column 0
SPRITE_Y0:      equ 16              ; sprite y of screen line 0
SPRITE_16_HIGH: equ 0x10            ; sprite byte 1: height 16 (vreg_sprctrl bits 5-4 = 00)
SPRITES_ON:     equ 0x01            ; vreg_sprctrl

; Palette indices of the colour sets
COLOUR_BACK:            equ 0
COLOUR_TEXT:            equ 1
COLOUR_STATUS_BACK:     equ 2
COLOUR_STATUS_TEXT:     equ 3

; Sets up the text display: palette, tile-map mode, window, the character tiles and an empty
; map. The picture stays blank until all is in place.
video_init:     xor a
                ld (VR_SPRCTRL), a              ; sprites off
                ld (VR_COP_START_LO), a         ; line coprocessor stopped
                ld a, VID_INHIBIT
                ld (VR_VIDCTRL), a              ; bitmap mode, inhibited: all background
                ld a, PAL_TARGET
                ld (VR_PAL_SELECT), a           ; palette writes go to palette 0
                xor a
                ld (VR_PAL_SELECT), a           ; palette 0 is shown
                ld hl, palette_init
                ld de, PALETTE
                ld bc, palette_init_end - palette_init
                ldir
                ld a, RASTER_WINDOW_H
                ld (VR_RASTER), a
                ld a, 0x6F                      ; columns 96 to 495
                ld (VR_WINDOW), a
                xor a
                ld (VR_RASTER), a               ; vertical form, raster interrupt off
                ld a, 0x2C                      ; lines 16 to 255
                ld (VR_WINDOW), a
                call build_tiles
                call clear_map
                ld a, EXT_TILE_MAPS
                ld (VR_EXT_VIDCTRL), a
                ld a, VID_TILE | VID_TILES_8X8  ; one playfield, map 0, tile bank 0
                ld (VR_VIDCTRL), a
                ret

; Palette entries 0-5: green << 4 | blue, then red.
palette_init:   db 0x26, 0x00                   ; 0 background: dark blue
                db 0xEE, 0x0E                   ; 1 text: light grey
                db 0xBE, 0x03                   ; 2 status line: light blue
                db 0x13, 0x00                   ; 3 status text: navy
                db 0xFF, 0x0F                   ; 4 white
                db 0x00, 0x00                   ; 5 black
palette_init_end:

; Maps the video RAM window at VWIN onto the tile map. Keeps BC, DE, HL.
vid_open:       ld a, MAP_PAGE
; Maps the video RAM window onto the 8 KB page in A. Keeps BC, DE, HL.
vid_open_page:  ld (VR_PAGE), a
                in a, (P_MEM_SELECT)
                ld (vid_saved_mem), a
                or MEM_VIDEO_WINDOW
                out (P_MEM_SELECT), a
                ret

; Gives back the paging that vid_open found. Keeps BC, DE, HL and the flags.
vid_close:      push af
                ld a, (vid_saved_mem)
                out (P_MEM_SELECT), a
                pop af
                ret

; One pixel of a tile at DE from the top bit of C: colour L, or L XOR H where the bit is set.
tile_pixel:     macro
                rl c
                sbc a, a
                and h
                xor l
                ld (de), a
                inc de
                endm

; Builds the 512 character tiles, 8 KB per video page: page 0 ATTR_TEXT, page 1 ATTR_TEXT
; inverse, pages 2 and 3 the same for ATTR_STATUS. Each glyph row byte becomes eight pixel
; bytes, bit 7 first: the foreground index where a bit is set, else the background.
build_tiles:    ld ix, tile_colours
                xor a                           ; video page
build_page:     push af
                call vid_open_page
                ld a, (ix + 0)                  ; foreground
                ld l, (ix + 1)                  ; background
                xor l
                ld h, a                         ; H = foreground XOR background
                inc ix
                inc ix
                ld de, VWIN
                xor a                           ; character code 0..127
build_char:     push af
                push hl
                call glyph_address
                ex (sp), hl                     ; HL = colours, glyph on the stack
                ld b, 8                         ; rows
build_row:      ex (sp), hl
                ld c, (hl)
                inc hl
                ex (sp), hl
                tile_pixel                      ; eight pixels, bit 7 first
                tile_pixel
                tile_pixel
                tile_pixel
                tile_pixel
                tile_pixel
                tile_pixel
                tile_pixel
                djnz build_row
                pop af                          ; drop the glyph pointer
                pop af
                inc a
                jp p, build_char                ; codes 0..127
                call vid_close
                pop af
                inc a
                cp 4
                jr nz, build_page
                ret

; Foreground and background of each tile page.
tile_colours:   db COLOUR_TEXT, COLOUR_BACK
                db COLOUR_BACK, COLOUR_TEXT
                db COLOUR_STATUS_TEXT, COLOUR_STATUS_BACK
                db COLOUR_STATUS_BACK, COLOUR_STATUS_TEXT

; HL = the eight glyph rows of character A (0..127): the font for 0x20-0x7E, a solid block for
; 0x7F, blank for the control codes. Keeps BC, DE.
glyph_address:  cp 0x7F
                jr z, glyph_block
                sub FONT_FIRST
                jr c, glyph_blank
                ld l, a
                ld h, 0
                add hl, hl
                add hl, hl
                add hl, hl
                push de
                ld de, font
                add hl, de
                pop de
                ret
glyph_blank:    ld hl, glyph_none
                ret
glyph_block:    ld hl, glyph_solid
                ret
glyph_none:     db 0, 0, 0, 0, 0, 0, 0, 0
glyph_solid:    db 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF

; Fills the whole map (32 rows) with spaces of ATTR_TEXT and gives row 0 ATTR_STATUS.
clear_map:      call vid_open
                ld hl, VWIN
                ld de, VWIN + 1
                ld bc, MAP_HIGH - 1
                ld (hl), ' '
                ldir
                ld hl, VWIN + MAP_HIGH
                ld de, VWIN + MAP_HIGH + 1
                ld bc, MAP_HIGH - 1
                ld (hl), ATTR_TEXT
                ldir
                ld hl, VWIN + MAP_HIGH
                ld de, VWIN + MAP_HIGH + 1
                ld bc, TEXT_COLS - 1
                ld (hl), ATTR_STATUS
                ldir
                jp vid_close

; Blitter: copies B rows of TEXT_COLS map bytes from map row C to map row E, upwards. The map
; lies in video RAM bank 7 (0x70000-0x7FFFF).
map_copy_rows:  ld a, BLT_ASCENDING             ; modulo high bits 0
                ld (BLT_CONTROL), a
                ld a, MAP_PITCH - TEXT_COLS
                ld (BLT_SRC_MOD), a
                ld (BLT_DST_MOD), a
                ld a, 7
                ld (BLT_SRC_BANK), a
                ld (BLT_DST_BANK), a
                ld a, c
                call map_row_offset
                ld (BLT_SRC), hl
                ld a, e
                call map_row_offset
                ld (BLT_DST), hl
                ld a, b
                dec a
                ld (BLT_HEIGHT), a
                ld a, TEXT_COLS - 1
                ld (BLT_WIDTH), a               ; runs the copy
                ret

; HL = A * MAP_PITCH, the offset of map row A. Keeps BC, DE.
map_row_offset: ld l, a
                ld h, 0
                add hl, hl
                add hl, hl
                add hl, hl
                add hl, hl
                add hl, hl
                add hl, hl
                ret

; Loads sprite definition A (0..15, 16 x 16 pixels of 256 bytes in sprite RAM) from two sets of
; 16 row words at IX: the shape, then the fill, bit 15 the leftmost pixel. Shape pixels take
; colour H, or colour L where the fill has a bit; the rest is 0, transparent. Sprite RAM is
; written through its window: writes to 0x1000-0x1FFF while sys_mem_select bit 7 is set reach
; the 4 KB sprite page chosen by the page register; interrupts wait meanwhile.
; Uses AF, BC, DE, HL, IX.
sprite_image:   ld d, a                         ; D = image * 256, within sprite page 0
                ld e, 0
                ld a, 0x80                      ; sprite page 0
                ld (VR_PAGE), a
                ld a, d
                or 0x10                         ; window address 0x1000 + image * 256
                ld d, a
                ld a, i                         ; P/V = interrupts enabled
                di
                push af
                in a, (P_MEM_SELECT)
                push af
                or MEM_SPRITE_WINDOW
                out (P_MEM_SELECT), a
sprite_row:     push hl                         ; colours
                ld c, (ix + 32)                 ; fill row
                ld b, (ix + 33)
                ld a, (ix + 0)                  ; shape row
                ld h, (ix + 1)
                ld l, a
sprite_pixel:   xor a
                add hl, hl                      ; shape bit
                jr nc, sprite_put
                sla c
                rl b                            ; fill bit
                ex (sp), hl
                ld a, h
                jr nc, sprite_colour
                ld a, l
sprite_colour:  ex (sp), hl
                jr sprite_store
sprite_put:     sla c                           ; keep the fill row in step
                rl b
sprite_store:   ld (de), a
                inc de
                ld a, e
                and 15
                jr nz, sprite_pixel
                inc ix
                inc ix
                pop hl
                ld a, e
                or a
                jr nz, sprite_row               ; 16 rows: up to the next 256
                pop af
                out (P_MEM_SELECT), a
                pop af
                ret po
                ei
                ret
