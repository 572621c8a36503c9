; Text console: 50 x 30 characters on the tile display (video.asm), kept row by row in TEXT_BUF
; as well. Row 0 is the status line with the name and the uptime; rows 1-29 scroll.
;
; Console API for the monitor and its command modules. Unless a routine says otherwise it keeps
; every register except the flags; none of them needs more than a few bytes of stack.
;   con_putc      print the character in A. 10 (LF) starts a new line, 13 (CR) returns to
;                 column 0, 8 (BS) moves one place left; other codes show their tile (0x7F a
;                 block, codes with bit 7 set in inverse video). The screen scrolls by itself.
;   con_puts      print the zero-terminated string at HL; returns HL after the terminator.
;   con_print     print the zero-terminated string that follows the CALL, and continue after it:
;                     call con_print
;                     db "Hello", 10, 0
;   con_newline   start a new line.
;   con_space     print a space.
;   con_spaces    print B spaces (B may be 0).
;   con_hex8      print A as two hexadecimal digits.
;   con_hex16     print HL as four hexadecimal digits.
;   con_dec16     print HL as an unsigned decimal number.
;   con_cls       clear rows 1-29; the cursor goes to row 1, column 0.
;   con_getkey    wait for a key, with the cursor blinking and the clock shown; returns A:
;                 ASCII, 8 backspace, 9 tab, 13 enter, 27 escape, or one of the K_ codes.
;   con_idle      keep the clock on the status line up to date; for loops that wait without
;                 con_getkey.
;   con_pollkey   take a key without waiting: NZ and the key in A, or Z and A = 0 when none.
;   con_peekkey   the same, but the key stays in the buffer.
;   con_escape    take the next key if it is Escape: NZ then; other keys stay for later.
;   con_readline  read a line with editing into the buffer at HL, at most B characters
;                 (B <= TEXT_COLS - 3); returns it zero-terminated, with its length in B.
; Key input needs interrupts enabled: the keyboard interrupt fills the key buffer.

; Prints the character in A.
con_putc:       push af
                push bc
                push de
                push hl
                call cur_hide
                cp 10
                jr z, con_putc_lf
                cp 13
                jr z, con_putc_cr
                cp 8
                jr z, con_putc_bs
                ld hl, (con_row)                ; L = row, H = column
                call cell_put
                ld a, (con_col)
                inc a
                cp TEXT_COLS
                jr c, con_putc_col
con_putc_lf:    call line_feed
con_putc_cr:    xor a
con_putc_col:   ld (con_col), a
con_putc_done:  pop hl
                pop de
                pop bc
                pop af
                ret
con_putc_bs:    ld a, (con_col)
                or a
                jr z, con_putc_done
                dec a
                jr con_putc_col

; Moves the cursor down one row, scrolling rows 2-29 up when it is on the last row.
line_feed:      ld a, (con_row)
                cp TEXT_ROWS - 1
                jr nc, scroll_up
                inc a
                ld (con_row), a
                ret

; Scrolls rows 2-29 to rows 1-28 and clears row 29: the text buffer by LDIR, the tile map by
; the blitter.
scroll_up:      ld hl, TEXT_BUF + 2 * TEXT_COLS
                ld de, TEXT_BUF + TEXT_COLS
                ld bc, (TEXT_ROWS - 2) * TEXT_COLS
                ldir
                ld h, d
                ld l, e
                inc de
                ld bc, TEXT_COLS - 1
                ld (hl), ' '
                ldir
                ld b, TEXT_ROWS - 2
                ld c, 2
                ld e, 1
                call map_copy_rows
                ld b, 1
                ld c, MAP_BLANK_ROW
                ld e, TEXT_ROWS - 1
                jp map_copy_rows

; Stores character A at row L, column H: in TEXT_BUF and in the tile map.
; Uses AF, BC, DE, HL.
cell_put:       push af
                call cell_address
                pop af
                ld (hl), a
                call vid_open
                ld a, (hl)
                ld (de), a
                jp vid_close

; For row L, column H: HL = its place in TEXT_BUF, DE = its map low byte in the video window.
; Uses AF, BC.
cell_address:   ld c, h                         ; column
                ld a, l
                call map_row_offset             ; HL = row * 64
                ld b, 0
                add hl, bc
                ld de, VWIN
                add hl, de
                push hl                         ; the map place
                ld l, a
                ld h, 0
                add hl, hl                      ; 2 rows
                add hl, hl
                add hl, hl
                add hl, hl                      ; 16 rows
                push hl
                add hl, hl                      ; 32 rows
                pop de
                add hl, de                      ; 48 rows
                ld d, 0
                ld e, a
                add hl, de
                add hl, de                      ; 50 rows
                add hl, bc
                ld de, TEXT_BUF
                add hl, de
                pop de
                ret

; Shows or hides the cursor: the tile under it in inverse video. Keep every register but AF.
cur_show:       ld a, (cur_shown)
                or a
                ret nz
                jr cur_toggle
cur_hide:       push af
                ld a, (cur_shown)
                or a
                call nz, cur_toggle
                pop af
                ret
cur_toggle:     push bc
                push de
                push hl
                ld hl, (con_row)
                call cell_address
                call vid_open
                ld a, (de)
                xor INVERSE
                ld (de), a
                call vid_close
                ld hl, cur_shown
                ld a, (hl)
                xor 1
                ld (hl), a
                pop hl
                pop de
                pop bc
                ret

; Sets up an empty console with the status line and the cursor on row 1.
con_init:       ld hl, TEXT_BUF
                ld de, TEXT_BUF + 1
                ld bc, TEXT_ROWS * TEXT_COLS - 1
                ld (hl), ' '
                ldir
                xor a
                ld (cur_shown), a
                ld hl, mon_id
                ld a, 1                         ; column 1
                call status_put
                call status_clock
                ; fall through to con_cls

con_cls:        push af
                push bc
                push de
                push hl
                call cur_hide
                ld hl, TEXT_BUF + TEXT_COLS
                ld de, TEXT_BUF + TEXT_COLS + 1
                ld bc, (TEXT_ROWS - 1) * TEXT_COLS - 1
                ld (hl), ' '
                ldir
                ld b, 1                         ; the blank row over rows 1-29
                ld c, MAP_BLANK_ROW
                ld e, 1
con_cls_row:    push bc
                push de
                call map_copy_rows
                pop de
                pop bc
                inc e
                ld a, e
                cp TEXT_ROWS
                jr c, con_cls_row
                ld hl, 1                        ; row 1, column 0
                ld (con_row), hl
                pop hl
                pop de
                pop bc
                pop af
                ret

; Writes the zero-terminated string at HL into the status line from column A.
status_put:     ld b, a
status_char:    ld a, (hl)
                or a
                ret z
                push hl
                push bc
                ld l, 0
                ld h, b
                call cell_put
                pop bc
                pop hl
                inc hl
                inc b
                jr status_char

; Shows the uptime at the right end of the status line: "up H:MM:SS".
status_clock:   ld de, status_text
                ld hl, status_up
                call str_copy
                ld hl, (clk_hour)
                call str_dec16
                ld a, ':'
                ld (de), a
                inc de
                ld a, (clk_min)
                call str_dec2
                ld a, ':'
                ld (de), a
                inc de
                ld a, (clk_sec)
                call str_dec2
                xor a
                ld (de), a
                ld hl, status_text
                ex de, hl
                or a
                sbc hl, de                      ; length
                ld a, TEXT_COLS - 1
                sub l
                ex de, hl
                jr status_put
status_up:      db "up ", 0

; Copies the zero-terminated string at HL to DE, without the terminator; DE ends after it.
str_copy:       ld a, (hl)
                or a
                ret z
                ld (de), a
                inc hl
                inc de
                jr str_copy

; Writes A (0..99) as two decimal digits at DE; DE ends after them.
str_dec2:       ld b, '0' - 1
str_dec2_tens:  inc b
                sub 10
                jr nc, str_dec2_tens
                add a, '0' + 10
                ex de, hl
                ld (hl), b
                inc hl
                ld (hl), a
                inc hl
                ex de, hl
                ret

; Writes HL as an unsigned decimal number at DE, without leading zeros; DE ends after it.
; Uses AF, HL.
str_dec16:      push bc
                push ix
                ld ix, dec_powers
                ld bc, 0x0400                   ; B: four powers; C: 1 once a digit is written
str_dec_power:  push de
                ld e, (ix + 0)
                ld d, (ix + 1)
                inc ix
                inc ix
                ld a, '0' - 1
str_dec_digit:  inc a                           ; subtract the power as often as it goes
                or a
                sbc hl, de
                jr nc, str_dec_digit
                add hl, de
                pop de
                cp '0'
                jr nz, str_dec_put
                bit 0, c
                jr z, str_dec_skip              ; a leading zero
str_dec_put:    ld (de), a
                inc de
                ld c, 1
str_dec_skip:   djnz str_dec_power
                ld a, l                         ; the units are always written
                add a, '0'
                ld (de), a
                inc de
                pop ix
                pop bc
                ret
dec_powers:     dw 10000, 1000, 100, 10

; ---- Output helpers ------------------------------------------------------------------------
con_puts:       push af
con_puts_char:  ld a, (hl)
                inc hl
                or a
                jr z, con_puts_end
                call con_putc
                jr con_puts_char
con_puts_end:   pop af
                ret

con_print:      ex (sp), hl                     ; HL = the text after the CALL
                call con_puts
                ex (sp), hl                     ; return after its terminator
                ret

con_newline:    push af
                ld a, 10
                call con_putc
                pop af
                ret

con_space:      push af
                ld a, ' '
                call con_putc
                pop af
                ret

con_spaces:     push bc
                inc b
con_spaces_one: dec b
                jr z, con_spaces_end
                call con_space
                jr con_spaces_one
con_spaces_end: pop bc
                ret

con_hex16:      push af
                ld a, h
                call con_hex8
                ld a, l
                call con_hex8
                pop af
                ret

con_hex8:       push af
                rrca
                rrca
                rrca
                rrca
                call con_hex_digit
                pop af
                push af
                call con_hex_digit
                pop af
                ret
con_hex_digit:  and 0x0F
                cp 10
                jr c, con_hex_decimal
                add a, 'A' - '0' - 10
con_hex_decimal: add a, '0'
                jp con_putc

con_dec16:      push af
                push de
                push hl
                ld de, num_text
                call str_dec16
                xor a
                ld (de), a
                ld hl, num_text
                call con_puts
                pop hl
                pop de
                pop af
                ret

; ---- Key input -----------------------------------------------------------------------------
; Codes of the keys without an ASCII code
K_UP:           equ 0x80
K_DOWN:         equ 0x81
K_LEFT:         equ 0x82
K_RIGHT:        equ 0x83
K_HOME:         equ 0x84
K_END:          equ 0x85
K_PGUP:         equ 0x86
K_PGDN:         equ 0x87
K_INS:          equ 0x88
K_DEL:          equ 0x89
K_F1:           equ 0x91            ; F1-F12 are 0x91-0x9C

con_getkey:     push bc
                push de
                push hl
                call cur_show
                xor a
                ld (blink_ticks), a             ; a full blink phase from now
con_getkey_wait: call con_idle
                ld hl, blink_due
                ld a, (hl)
                or a
                jr z, con_getkey_poll
                ld (hl), 0
                call cur_toggle
con_getkey_poll: call con_pollkey
                jr z, con_getkey_wait
                pop hl
                pop de
                pop bc
                ret

con_idle:       push af
                ld a, (clk_changed)
                or a
                jr z, con_idle_end
                push bc
                push de
                push hl
                xor a
                ld (clk_changed), a
                call status_clock
                pop hl
                pop de
                pop bc
con_idle_end:   pop af
                ret

; The key buffer is a ring: the keyboard interrupt writes at kb_head, these read at kb_tail.
con_pollkey:    call con_peekkey
                ret z
                push af                         ; the key is read: free its place
                ld a, (kb_tail)
                inc a
                and KB_SIZE - 1
                ld (kb_tail), a
                pop af
                ret

con_peekkey:    push de
                push hl
                ld a, (kb_head)
                ld hl, kb_tail
                sub (hl)
                jr z, con_peekkey_end           ; empty: A = 0, Z
                ld e, (hl)
                ld d, 0
                ld hl, kb_buf
                add hl, de
                ld a, (hl)
                or a                            ; keys are never 0: NZ
con_peekkey_end: pop hl
                pop de
                ret

con_escape:     call con_peekkey
                cp 27
                jr nz, con_escape_no
                call con_pollkey                ; NZ
                ret
con_escape_no:  xor a                           ; Z
                ret

con_readline:   push af
                push de
                push hl
                ld c, 0                         ; characters in the buffer
con_rl_key:     call con_getkey
                cp 13
                jr z, con_rl_enter
                cp 8
                jr z, con_rl_back
                cp K_DEL
                jr z, con_rl_back
                cp 27
                jr z, con_rl_cancel
                cp ' '
                jr c, con_rl_key
                cp 0x7F
                jr nc, con_rl_key
                ld e, a
                ld a, c
                cp b
                jr nc, con_rl_key               ; full
                ld (hl), e
                inc hl
                inc c
                ld a, e
                call con_putc
                jr con_rl_key
con_rl_back:    call con_rl_rubout
                jr con_rl_key
con_rl_cancel:  call con_rl_rubout              ; escape: the whole line
                jr nz, con_rl_cancel
                jr con_rl_key
con_rl_enter:   ld (hl), 0
                call con_newline
                ld b, c
                pop hl
                pop de
                pop af
                ret

; Takes the last character off the line and the screen; Z when the line was empty already.
con_rl_rubout:  ld a, c
                or a
                ret z
                dec hl
                dec c
                ld a, 8
                call con_putc
                call con_space
                call con_putc
                or 1                            ; NZ
                ret
