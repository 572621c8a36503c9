; mouse: the PS/2 mouse moves a sprite pointer over the screen.
;
; The command resets the mouse and turns its movement reports on over the PS/2 lines (ps2.asm),
; loads the pointer's image into sprite RAM and takes the mouse interrupt: every report of three
; bytes moves sprite MOUSE_SPRITE. It then shows the pointer's place and buttons until a key is
; pressed; the pointer keeps following the mouse afterwards, until "mouse off".

MOUSE_SPRITE:   equ 0               ; sprite number of the pointer
MOUSE_IMAGE:    equ 0               ; its definition in sprite RAM (256 bytes each)
MOUSE_RESET:    equ 0xFF
MOUSE_ENABLE:   equ 0xF4            ; command: send movement reports
SCREEN_WIDTH:   equ 400
SCREEN_HEIGHT:  equ 240
COLOUR_POINTER_EDGE:    equ 5               ; palette: black
COLOUR_POINTER_FILL:    equ 4               ; palette: white

; Variables
mouse_index:    equ MODULE_VARS     ; bytes of the report received so far, 0..2
mouse_report:   equ mouse_index + 1 ; the report: buttons and signs, x move, y move
mouse_x:        equ mouse_report + 3 ; pointer place on the screen, 0..399
mouse_y:        equ mouse_x + 2     ; 0..239
mouse_buttons:  equ mouse_y + 2     ; bit 0 left, bit 1 right, bit 2 middle
mouse_moved:    equ mouse_buttons + 1 ; set by each report
mouse_vars_end: equ mouse_moved + 1

mouse_usage:    db "mouse [off]", 0
mouse_summary:  db "sprite pointer on the mouse", 0
mouse_off_word: db "off", 0

cmd_mouse:      ld de, mouse_off_word
                call parse_keyword
                jr z, mouse_stop
                call parse_end
                jp c, cmd_usage
                ld a, IRQ_MOUSE
                call irq_disable
                call mouse_start
                ld hl, mouse_no_answer
                jp c, cmd_fail
                call pointer_init
                xor a
                ld (mouse_index), a
                ld hl, mouse_byte
                ld (mouse_hook + 1), hl
                ld a, IRQ_MOUSE
                call irq_enable
                call con_print
                db "Pointer on; any key returns.", 10, 0
mouse_watch:    call mouse_show
mouse_wait:     call con_idle
                call con_pollkey
                jr nz, mouse_watch_end
                ld a, (mouse_moved)
                or a
                jr z, mouse_wait
                xor a
                ld (mouse_moved), a
                jr mouse_watch
mouse_watch_end: jp con_newline

mouse_no_answer: db "Mouse: no answer.", 0

; mouse off: no more reports, pointer hidden.
mouse_stop:     call parse_end
                jp c, cmd_usage
                ld a, IRQ_MOUSE
                call irq_disable
                call hooks_init
                xor a
                ld (VR_SPRCTRL), a
                call con_print
                db "Pointer off.", 10, 0
                ret

; Resets the mouse and turns its reports on; carry set when it does not answer. The lines are
; clocked with interrupts off, so that no bit is late.
mouse_start:    ld de, PS2_MOUSE_CLOCK * 256 + P_MOUSE
                ld a, MOUSE_RESET
                call mouse_command
                ret c
                call ps2_read                   ; self-test result
                ret c
                cp PS2_SELF_TEST_OK
                scf
                ret nz
                call ps2_read                   ; device ID
                ret c
                ld a, MOUSE_ENABLE
mouse_command:  di
                call ps2_command
                ei
                ret

; Shows the pointer's place and buttons on the current line: "x=200 y=120  buttons L-R".
mouse_show:     ld a, 13
                call con_putc
                call con_print
                db "x=", 0
                ld hl, (mouse_x)
                call con_dec16
                call con_print
                db " y=", 0
                ld hl, (mouse_y)
                call con_dec16
                call con_print
                db "  buttons ", 0
                ld a, (mouse_buttons)
                ld c, a
                ld hl, mouse_button_names
                ld b, 3
mouse_show_button: ld a, (hl)
                inc hl
                rr c
                jr c, mouse_show_down
                ld a, '-'
mouse_show_down: call con_putc
                djnz mouse_show_button
                ld b, 4                         ; over what a longer line left
                jp con_spaces
mouse_button_names: db "LRM"

; Mouse interrupt hook: one byte of a report in A. A report starts with a byte that has bit 3
; set; the pointer moves when its third byte arrives.
mouse_byte:     ld hl, mouse_index
                ld c, (hl)
                ld b, 0
                inc c
                dec c
                jr nz, mouse_byte_keep
                bit 3, a
                ret z                           ; out of step: wait for a first byte
mouse_byte_keep: ld de, mouse_report
                ex de, hl
                add hl, bc
                ld (hl), a
                ex de, hl
                inc c
                ld (hl), c
                ld a, c
                cp 3
                ret c
                ld (hl), 0
                ; fall through to mouse_report_done

; Applies a whole report: buttons, then the moves, each 9 bits with its sign in byte 0.
mouse_report_done:
                ld a, (mouse_report)
                ld c, a
                and 7
                ld (mouse_buttons), a
                ld a, (mouse_report + 1)
                ld e, a
                ld d, 0
                bit 4, c
                jr z, mouse_dx
                dec d
mouse_dx:       ld hl, (mouse_x)
                add hl, de
                push bc
                ld bc, SCREEN_WIDTH
                call mouse_clamp
                ld (mouse_x), hl
                pop bc
                ld a, (mouse_report + 2)
                ld e, a
                ld d, 0
                bit 5, c
                jr z, mouse_dy
                dec d
mouse_dy:       ld hl, (mouse_y)                ; the report counts up the screen
                or a
                sbc hl, de
                ld bc, SCREEN_HEIGHT
                call mouse_clamp
                ld (mouse_y), hl
                ld a, 1
                ld (mouse_moved), a
                ; fall through to pointer_place

; Puts the pointer sprite at mouse_x, mouse_y.
pointer_place:  ld hl, (mouse_x)
                ld de, SPRITE_X0
                add hl, de
                ld a, l
                ld (SPRITE_REGS + MOUSE_SPRITE * 4), a
                ld a, h
                and 1                           ; x bit 8
                ld c, a
                ld hl, (mouse_y)
                ld de, SPRITE_Y0
                add hl, de
                ld a, l
                ld (SPRITE_REGS + MOUSE_SPRITE * 4 + 2), a
                ld a, h
                and 1
                add a, a                        ; y bit 8
                or c
                or SPRITE_16_HIGH
                ld (SPRITE_REGS + MOUSE_SPRITE * 4 + 1), a
                ld a, MOUSE_IMAGE
                ld (SPRITE_REGS + MOUSE_SPRITE * 4 + 3), a
                ret

; HL limited to 0..BC-1 (HL is a signed number).
mouse_clamp:    bit 7, h
                jr nz, mouse_clamp_low
                or a
                sbc hl, bc
                jr nc, mouse_clamp_high
                add hl, bc
                ret
mouse_clamp_high: ld h, b
                ld l, c
                dec hl
                ret
mouse_clamp_low: ld hl, 0
                ret

; Loads the pointer image, turns sprites on and puts the pointer in the middle.
pointer_init:   ld ix, pointer_shape
                ld hl, COLOUR_POINTER_EDGE * 256 + COLOUR_POINTER_FILL
                ld a, MOUSE_IMAGE
                call sprite_image
                ld a, SPRITES_ON
                ld (VR_SPRCTRL), a
                ld hl, SCREEN_WIDTH / 2
                ld (mouse_x), hl
                ld hl, SCREEN_HEIGHT / 2
                ld (mouse_y), hl
                jp pointer_place

; The pointer, an arrow with its point at the top left (see sprite_image).
pointer_shape:  dw %1000000000000000
                dw %1100000000000000
                dw %1110000000000000
                dw %1111000000000000
                dw %1111100000000000
                dw %1111110000000000
                dw %1111111000000000
                dw %1111111100000000
                dw %1111111110000000
                dw %1111111111000000
                dw %1111111000000000
                dw %1110111100000000
                dw %1100111100000000
                dw %1000011110000000
                dw %0000011110000000
                dw %0000001100000000
                dw %0000000000000000
                dw %0000000000000000
                dw %0100000000000000
                dw %0110000000000000
                dw %0111000000000000
                dw %0111100000000000
                dw %0111110000000000
                dw %0111111000000000
                dw %0111111100000000
                dw %0111110000000000
                dw %0110110000000000
                dw %0100011000000000
                dw %0000011000000000
                dw %0000001100000000
                dw %0000001100000000
                dw %0000000000000000
