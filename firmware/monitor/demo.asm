; demo: what the video chip does beside text, until a key is pressed.
;   - Raster bars: a line coprocessor list rewrites palette entry 0, the background, on every
;     line; each frame the CPU rolls the colours one line on.
;   - Sprites: DEMO_BALLS balls bounce over the screen.
;   - Blitter: a line of text runs across the screen, the blitter moving the tile map row one
;     place left.
; The line coprocessor reads its list from main RAM 0x70000-0x7FFFF, bank 14: the CPU writes
; it at 0x8000 with bank 14 selected in sys_mem_select. An instruction is a word: 11 and a line
; number waits for that line, 10 and a register selects it, 00/01 and a value writes it (bit 14:
; the register steps on, bit 13: wait for the next line).

DEMO_BANK:      equ 14              ; main RAM bank of the line coprocessor list, 0x70000
DEMO_LIST:      equ 0x8000          ; the list at its start, where the CPU sees the bank
DEMO_FIRST_LINE: equ 24             ; the bars start below the status line
DEMO_LINES:     equ 256 - DEMO_FIRST_LINE
COP_WAIT:       equ 0xC000
COP_SELECT:     equ 0x8000
COP_STEP:       equ 0x4000
COP_NEXT_LINE:  equ 0x2000
DEMO_BARS:      equ 64              ; lines in the colour pattern
DEMO_BALLS:     equ 8               ; sprites 1-8
BALL_IMAGE:     equ 1
BALL_X_MAX:     equ SCREEN_WIDTH - 16
BALL_Y_MIN:     equ 8               ; below the status line
BALL_Y_MAX:     equ SCREEN_HEIGHT - 16
COLOUR_BALL:    equ 6
COLOUR_BALL_LIGHT: equ 7
MARQUEE_ROW:    equ 15
MARQUEE_FRAMES: equ 4               ; frames between two steps of the running text
SPRITE_HIDDEN:  equ 0x12            ; sprite byte 1: y bit 8 set, below every line; height 16

; Variables, after the mouse's
demo_phase:     equ mouse_vars_end  ; the first line's place in the colour pattern
demo_frames:    equ demo_phase + 1  ; frames until the text steps on
demo_text:      equ demo_frames + 1 ; next character of the running text
demo_bars:      equ demo_text + 2   ; the colour pattern: DEMO_BARS entries of two palette bytes
demo_balls:     equ demo_bars + DEMO_BARS * 2 ; per ball: x (2 bytes), y, x step, y step
BALL_SIZE:      equ 5
demo_vars_end:  equ demo_balls + DEMO_BALLS * BALL_SIZE
                if demo_vars_end > IRQ_PAGE * 256
                ds -1               ; the modules' variables have outgrown their space
                endif

demo_usage:     db "demo", 0
demo_summary:   db "bars, sprites and the blitter", 0

cmd_demo:       call parse_end
                jp c, cmd_usage
                call con_cls
                call con_print
                db "Line coprocessor bars, sprites, blitter.", 10
                db "Any key returns.", 0
                call demo_make_bars
                call demo_make_list
                call demo_start_balls
                ld hl, demo_message
                ld (demo_text), hl
                ld a, 1
                ld (demo_frames), a
                xor a                           ; list at 0x70000, running
                ld (VR_COP_START_HI), a
                inc a
                ld (VR_COP_START_LO), a
demo_frame:     call demo_wait_frame
                call demo_roll_bars
                call demo_move_balls
                call demo_marquee
                call con_idle
                call con_pollkey
                jr z, demo_frame
                ; fall through to demo_stop

; Back to the console: the list stopped, the background colour and the balls gone, the screen
; cleared (the running text was in the tile map only).
demo_stop:      xor a
                ld (VR_COP_START_LO), a
                ld hl, (palette_init)
                ld (PALETTE), hl
                ld b, DEMO_BALLS
                ld hl, SPRITE_REGS + 4 + 1      ; sprite 1, byte 1
demo_hide:      ld (hl), SPRITE_HIDDEN
                inc hl
                ld (hl), 0xFF                   ; y low byte: line 511
                ld de, 3
                add hl, de
                djnz demo_hide
                ld a, (irq_mask)
                and IRQ_MOUSE
                jr nz, demo_stop_cls            ; the mouse pointer stays
                ld (VR_SPRCTRL), a
demo_stop_cls:  jp con_cls

; Waits for the start of the next frame's blank (video status bit 0: lines 280-311 and 0-7).
demo_wait_frame: in a, (P_VIDEO_STATUS)
                rrca
                jr c, demo_wait_frame
demo_wait_blank: in a, (P_VIDEO_STATUS)
                rrca
                jr nc, demo_wait_blank
                ret

; The colour pattern: four bars of 16 lines, red, magenta, blue, cyan, each rising to its
; brightest in the middle.
demo_make_bars: ld hl, demo_bars
                ld de, demo_bar_colours
                ld c, 0                         ; line of the pattern
demo_bar:       ld a, c
                and 15
                cp 8
                jr c, demo_bar_rise
                cpl
                add a, 16                       ; 15 - line
demo_bar_rise:  inc a                           ; brightness 1..8
                ld b, a
                ld a, (de)                      ; green and blue of the bar
                call demo_times
                ld (hl), a
                inc hl
                inc de
                ld a, (de)                      ; red of the bar
                call demo_times
                ld (hl), a
                inc hl
                dec de
                inc c
                ld a, c
                and 15
                jr nz, demo_bar
                inc de                          ; next bar
                inc de
                ld a, c
                cp DEMO_BARS
                jr c, demo_bar
                ret
; Each bar: the green/blue byte and the red byte of its colour at brightness 1.
demo_bar_colours: db 0x00, 0x01                 ; red
                db 0x01, 0x01                   ; magenta
                db 0x01, 0x00                   ; blue
                db 0x11, 0x00                   ; cyan

; A = A * B (B = 1..8, A's nibbles at most 1: no carry between them). Keeps BC, DE, HL.
demo_times:     push bc
                ld c, a
                xor a
demo_times_add: add a, c
                djnz demo_times_add
                pop bc
                ret

; Writes the list: wait for the first line; on each line select palette entry 0 and write its
; two bytes, the last with "next line"; after the last line the usual background, then a wait
; for a line that never comes.
demo_make_list: ld a, DEMO_BANK
                out (P_MEM_SELECT), a
                ld hl, DEMO_LIST
                ld de, COP_WAIT + DEMO_FIRST_LINE
                call demo_word
                ld b, DEMO_LINES
demo_list_line: ld de, COP_SELECT + PALETTE
                call demo_word
                ld de, COP_STEP
                call demo_word
                ld de, COP_NEXT_LINE
                call demo_word
                djnz demo_list_line
                ld de, COP_SELECT + PALETTE
                call demo_word
                ld a, (palette_init)
                ld e, a
                ld d, COP_STEP / 256
                call demo_word
                ld a, (palette_init + 1)
                ld e, a
                ld d, 0
                call demo_word
                ld de, COP_WAIT + 0x1FF
                call demo_word
                xor a
                out (P_MEM_SELECT), a
                ret
demo_word:      ld (hl), e
                inc hl
                ld (hl), d
                inc hl
                ret

; Puts the colours into the list's writes, the pattern one line further on than last frame.
demo_roll_bars: ld a, DEMO_BANK
                out (P_MEM_SELECT), a
                ld hl, demo_phase
                ld a, (hl)
                inc a
                and DEMO_BARS - 1
                ld (hl), a
                ld c, a                         ; pattern line of the first line
                ld hl, DEMO_LIST + 2 + 2        ; the first line's green/blue value
                ld b, DEMO_LINES
demo_roll_line: push hl
                ld l, c
                ld h, 0
                add hl, hl
                ld de, demo_bars
                add hl, de
                ex de, hl
                pop hl
                ld a, (de)
                ld (hl), a
                inc de
                inc hl
                inc hl
                ld a, (de)
                ld (hl), a
                ld de, 4
                add hl, de
                ld a, c
                inc a
                and DEMO_BARS - 1
                ld c, a
                djnz demo_roll_line
                xor a
                out (P_MEM_SELECT), a
                ret

; Loads the ball image and its colours and sends the balls off from spread places.
demo_start_balls:
                ld hl, 0x0F80                   ; orange
                ld (PALETTE + COLOUR_BALL * 2), hl
                ld hl, 0x0FFC                   ; its light
                ld (PALETTE + COLOUR_BALL_LIGHT * 2), hl
                ld ix, ball_shape
                ld hl, COLOUR_BALL * 256 + COLOUR_BALL_LIGHT
                ld a, BALL_IMAGE
                call sprite_image
                ld ix, demo_balls
                ld b, DEMO_BALLS
                ld c, 0
demo_ball_init: ld a, c                         ; x = 40 * n + 20
                add a, a
                add a, a
                add a, a
                ld l, a
                ld h, 0
                ld e, l
                ld d, h
                add hl, hl
                add hl, hl
                add hl, de
                ld de, 20
                add hl, de
                ld (ix + 0), l
                ld (ix + 1), h
                ld a, c                         ; y = 24 * n + 10
                add a, a
                add a, c
                add a, a
                add a, a
                add a, a
                add a, 10
                ld (ix + 2), a
                ld a, c                         ; steps 1..4, alternating directions
                and 3
                inc a
                bit 0, c
                jr z, demo_ball_dx
                neg
demo_ball_dx:   ld (ix + 3), a
                ld a, c
                rrca
                and 3
                add a, 1
                bit 1, c
                jr z, demo_ball_dy
                neg
demo_ball_dy:   ld (ix + 4), a
                ld de, BALL_SIZE
                add ix, de
                inc c
                djnz demo_ball_init
                ld a, SPRITES_ON
                ld (VR_SPRCTRL), a
                ret

; Moves every ball one step, turning it back at the edges, and sets its sprite.
demo_move_balls:
                ld ix, demo_balls
                ld iy, SPRITE_REGS + 4          ; sprite 1
                ld b, DEMO_BALLS
demo_ball:      ld l, (ix + 0)                  ; x
                ld h, (ix + 1)
                ld a, (ix + 3)
                call demo_add_step
                push bc
                ld bc, BALL_X_MAX + 1
                call demo_bounce_x
                pop bc
                ld (ix + 0), l
                ld (ix + 1), h
                ld de, SPRITE_X0
                add hl, de
                ld (iy + 0), l
                ld a, h
                and 1
                or SPRITE_16_HIGH
                ld (iy + 1), a                  ; x bit 8; y below 256
                ld a, (ix + 2)                  ; y
                add a, (ix + 4)
                cp BALL_Y_MIN
                jr c, demo_ball_turn_y
                cp BALL_Y_MAX + 1
                jr c, demo_ball_y
demo_ball_turn_y: ld a, (ix + 4)
                neg
                ld (ix + 4), a
                ld a, (ix + 2)
demo_ball_y:    ld (ix + 2), a
                add a, SPRITE_Y0
                ld (iy + 2), a
                ld (iy + 3), BALL_IMAGE
                ld de, BALL_SIZE
                add ix, de
                ld de, 4
                add iy, de
                djnz demo_ball
                ret

; HL += A, A a signed step.
demo_add_step:  ld e, a
                ld d, 0
                bit 7, a
                jr z, demo_add
                dec d
demo_add:       add hl, de
                ret

; HL is the new x; when it is outside 0..BC-1 the ball turns and keeps its old x.
demo_bounce_x:  bit 7, h
                jr nz, demo_turn_x
                push hl
                or a
                sbc hl, bc
                pop hl
                ret c
demo_turn_x:    ld a, (ix + 3)
                neg
                ld (ix + 3), a
                ld l, (ix + 0)
                ld h, (ix + 1)
                ret

; Every MARQUEE_FRAMES frames: the blitter moves the running text's map row one place left,
; and the next character of the message comes in at the right.
demo_marquee:   ld hl, demo_frames
                dec (hl)
                ret nz
                ld (hl), MARQUEE_FRAMES
                ld a, BLT_ASCENDING
                ld (BLT_CONTROL), a
                ld a, 7                         ; the map in video RAM bank 7
                ld (BLT_SRC_BANK), a
                ld (BLT_DST_BANK), a
                ld hl, MARQUEE_ROW * MAP_PITCH + 1
                ld (BLT_SRC), hl
                dec hl
                ld (BLT_DST), hl
                xor a
                ld (BLT_HEIGHT), a              ; one row
                ld a, TEXT_COLS - 2
                ld (BLT_WIDTH), a               ; 49 bytes: runs the copy
                ld hl, (demo_text)
                ld a, (hl)
                inc hl
                or a
                jr nz, demo_marquee_char
                ld hl, demo_message
                ld a, (hl)
                inc hl
demo_marquee_char: ld (demo_text), hl
                push af
                call vid_open
                pop af
                ld (VWIN + MARQUEE_ROW * MAP_PITCH + TEXT_COLS - 1), a
                jp vid_close

demo_message:   db "VELK monitor demo: the line coprocessor paints the bars, eight sprites "
                db "bounce, and the blitter moves this line.          ", 0

; A ball with a light on its upper left (see sprite_image).
ball_shape:     dw %0000011111100000
                dw %0001111111111000
                dw %0011111111111100
                dw %0111111111111110
                dw %0111111111111110
                dw %1111111111111111
                dw %1111111111111111
                dw %1111111111111111
                dw %1111111111111111
                dw %1111111111111111
                dw %1111111111111111
                dw %0111111111111110
                dw %0111111111111110
                dw %0011111111111100
                dw %0001111111111000
                dw %0000011111100000
                dw %0000000000000000
                dw %0000000000000000
                dw %0000110000000000
                dw %0001111000000000
                dw %0011111100000000
                dw %0011111100000000
                dw %0001111000000000
                dw %0000110000000000
                dw %0000000000000000
                dw %0000000000000000
                dw %0000000000000000
                dw %0000000000000000
                dw %0000000000000000
                dw %0000000000000000
                dw %0000000000000000
                dw %0000000000000000
