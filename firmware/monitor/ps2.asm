; PS/2 keyboard (and the line protocol that the mouse shares).
;
; Host to device, the CPU drives the open-collector lines through port 0x03 and watches the
; device's clock on port 0x01: pull the clock low to inhibit the link, pull data low and release
; the clock (request to send); then the device clocks the frame, sampling the data line on each
; rising clock edge: eight data bits, low bit first, odd parity, stop bit. The device's answers
; arrive whole in its byte queue: port 0x02 (keyboard) or 0x03 (mouse), bit 0 or 1 of port 0x01
; set while a byte waits.
;
; Device descriptor in the routines below: D = its clock line bit (PS2_KB_CLOCK or
; PS2_MOUSE_CLOCK; its data line is the next bit up), E = its byte port (P_KEYBOARD or P_MOUSE;
; its waiting bit in port 0x01 is E - 2 + 1, i.e. bit 0 or bit 1).

PS2_WAIT:       equ 8000            ; polls of the clock line before giving up (about 20 ms)
PS2_INHIBIT:    equ 150             ; delay loops with the clock held low (over 100 us)

KB_RESET:       equ 0xFF            ; command: reset and self-test
PS2_ACK:        equ 0xFA            ; answer: command accepted
PS2_SELF_TEST_OK: equ 0xAA          ; answer: self-test passed

; Clocks the byte in A out to the device D. Carry set when the device stopped clocking.
; Uses AF, BC, HL.
ps2_send:       ld c, a
                ld b, 0                         ; odd parity: 1 when the byte has even ones
                or a
                jp po, ps2_send_lines
                inc b
ps2_send_lines: ld a, d
                out (P_PS2_LINES), a            ; clock low: inhibit
                ld a, PS2_INHIBIT
ps2_inhibit:    dec a
                jr nz, ps2_inhibit
                ld a, d
                add a, a                        ; the data line
                ld h, a
                or d
                out (P_PS2_LINES), a            ; data low as well
                ld a, h
                out (P_PS2_LINES), a            ; release the clock: request to send
                ld a, b                         ; parity and stop bits after the data
                or 2
                ld b, a
                ld l, 10                        ; bits to send: 8 data, parity, stop
ps2_send_bit:   call ps2_clock_low
                jr c, ps2_send_end
                xor a
                srl b                           ; next bit: B:C shifted right
                rr c
                jr c, ps2_send_level            ; a 1 releases the data line
                ld a, h
ps2_send_level: out (P_PS2_LINES), a
                call ps2_clock_high             ; the device samples it
                jr c, ps2_send_end
                dec l
                jr nz, ps2_send_bit
ps2_send_end:   ld a, 0
                out (P_PS2_LINES), a            ; release both lines
                ret

; Waits for device D's clock to go low or high. Carry set after PS2_WAIT polls. Keep BC, HL.
ps2_clock_low:  push hl
                ld hl, PS2_WAIT
ps2_low_poll:   in a, (P_IRQ_STATUS)
                and d
                jr z, ps2_wait_ok
                call ps2_count
                jr nz, ps2_low_poll
                jr ps2_wait_fail
ps2_clock_high: push hl
                ld hl, PS2_WAIT
ps2_high_poll:  in a, (P_IRQ_STATUS)
                and d
                jr nz, ps2_wait_ok
                call ps2_count
                jr nz, ps2_high_poll
ps2_wait_fail:  pop hl
                scf
                ret
ps2_wait_ok:    pop hl
                or a
                ret
ps2_count:      dec hl
                ld a, h
                or l
                ret

; Waits for the next byte from device E. A = the byte; carry set when none came.
; Uses AF, HL.
ps2_read:       ld hl, PS2_WAIT * 4
ps2_read_poll:  in a, (P_IRQ_STATUS)
                bit 0, e                        ; E = 2: bit 0, E = 3: bit 1
                jr z, ps2_read_kb
                rrca
ps2_read_kb:    rrca
                jr c, ps2_read_byte
                call ps2_count
                jr nz, ps2_read_poll
                scf
                ret
ps2_read_byte:  push bc
                ld c, e
                in a, (c)
                pop bc
                or a
                ret

; Sends the command in A to device D/E and reads its answers up to the acknowledge (the link
; first returns the command byte itself). Carry set when the device did not acknowledge.
; Uses AF, BC, HL.
ps2_command:    call ps2_send
                ret c
                ld b, 4                         ; the echo, then the acknowledge
ps2_command_ack: call ps2_read
                ret c
                cp PS2_ACK
                ret z
                djnz ps2_command_ack
                scf
                ret

; ---- Keyboard ------------------------------------------------------------------------------

; Resets the keyboard and reports the outcome on the console. Interrupts off.
kb_init:        ld de, PS2_KB_CLOCK * 256 + P_KEYBOARD
                ld a, KB_RESET
                call ps2_command
                jr c, kb_init_fail
                call ps2_read
                jr c, kb_init_fail
                cp PS2_SELF_TEST_OK
                jr nz, kb_init_fail
                call con_print
                db "Keyboard ready.", 10, 0
                ret
kb_init_fail:   call con_print
                db "Keyboard: no answer to reset.", 10, 0
                ret

; Decoder state bits in kb_flags
KF_EXTENDED:    equ 0               ; 0xE0 prefix seen
KF_BREAK:       equ 1               ; 0xF0 prefix seen: a key was released
KF_SHIFT:       equ 2
KF_CTRL:        equ 3
KF_CAPS:        equ 4               ; Caps Lock is on
KF_CAPS_HELD:   equ 5               ; the Caps Lock key is down (repeats do not toggle)

; Set-2 scan codes of the modifier keys
SC_SHIFT_L:     equ 0x12
SC_SHIFT_R:     equ 0x59
SC_CTRL:        equ 0x14
SC_CAPS:        equ 0x58

; Keyboard interrupt: decodes every waiting scan code byte. Uses AF, DE, HL; keeps BC.
kb_service:     in a, (P_IRQ_STATUS)
                bit ST_KEYBOARD, a
                ret z
                in a, (P_KEYBOARD)
                push bc
                call kb_decode
                pop bc
                jr kb_service

; Decodes one scan code byte in A. Uses AF, BC, DE, HL.
kb_decode:      ld hl, kb_flags
                cp 0xE0
                jr nz, kb_not_e0
                set KF_EXTENDED, (hl)
                ret
kb_not_e0:      cp 0xF0
                jr nz, kb_not_f0
                set KF_BREAK, (hl)
                ret
kb_not_f0:      ld c, (hl)                      ; the prefixes of this code
                ld b, a
                ld a, c
                and 0xFF - (1 << KF_EXTENDED) - (1 << KF_BREAK)
                ld (hl), a
                ld a, b
                cp 0x84
                ret nc                          ; answers to commands, not keys
                cp SC_SHIFT_L
                jp z, kb_shift
                cp SC_SHIFT_R
                jp z, kb_shift
                cp SC_CTRL
                jp z, kb_ctrl
                cp SC_CAPS
                jp z, kb_caps
                bit KF_BREAK, c
                ret nz                          ; other keys only count when pressed
                bit KF_EXTENDED, c
                jr nz, kb_extended
                ld de, 3
                ld hl, key_table
kb_find:        ld a, (hl)
                or a
                ret z                           ; a key without a code
                cp b
                jr z, kb_found
                add hl, de
                jr kb_find
kb_found:       inc hl
                ld a, (kb_flags)
                ld c, a
                bit KF_SHIFT, c
                jr z, kb_unshifted
                inc hl
kb_unshifted:   ld a, (hl)
                or a
                ret z
                ld b, a                         ; Caps Lock turns the case of letters
                or 0x20
                cp 'a'
                jr c, kb_ctrl_key
                cp 'z' + 1
                jr nc, kb_ctrl_key
                bit KF_CAPS, c
                jr z, kb_ctrl_key
                ld a, b
                xor 0x20
                ld b, a
kb_ctrl_key:    ld a, b
                bit KF_CTRL, c                  ; Ctrl with @, letters, [ \ ] ^ _
                jr z, kb_put
                cp '@'
                jr c, kb_put
                cp 0x80
                jr nc, kb_put
                and 0x1F
                jr kb_put

kb_extended:    ld hl, key_table_e0
kb_find_e0:     ld a, (hl)
                or a
                ret z
                inc hl
                cp b
                ld a, (hl)
                inc hl
                jr nz, kb_find_e0
                ; fall through to kb_put with the code in A

; Puts the key in A into the key buffer; a full buffer drops it, and so does code 0.
kb_put:         or a
                ret z
                ld b, a
                ld a, (kb_head)
                ld e, a
                inc a
                and KB_SIZE - 1
                ld hl, kb_tail
                cp (hl)
                ret z
                ld d, 0
                ld hl, kb_buf
                add hl, de
                ld (hl), b
                ld (kb_head), a
                ret

; Modifier keys: HL = kb_flags, C = the prefixes.
kb_shift:       bit KF_EXTENDED, c
                ret nz                          ; a shift made up by extended keys
                res KF_SHIFT, (hl)
                bit KF_BREAK, c
                ret nz
                set KF_SHIFT, (hl)
                ret
kb_ctrl:        res KF_CTRL, (hl)
                bit KF_BREAK, c
                ret nz
                set KF_CTRL, (hl)
                ret
kb_caps:        bit KF_BREAK, c
                jr nz, kb_caps_up
                bit KF_CAPS_HELD, (hl)
                ret nz
                set KF_CAPS_HELD, (hl)
                ld a, (hl)
                xor 1 << KF_CAPS
                ld (hl), a
                ret
kb_caps_up:     res KF_CAPS_HELD, (hl)
                ret

; Set-2 scan code, key code without Shift, key code with Shift; UK layout. 0 ends the table.
; Keys whose symbols are not ASCII (the pound sign, the not sign) have no code.
key_table:      db 0x0E, '`', 0
                db 0x16, '1', '!'
                db 0x1E, '2', '"'
                db 0x26, '3', 0
                db 0x25, '4', '$'
                db 0x2E, '5', '%'
                db 0x36, '6', '^'
                db 0x3D, '7', '&'
                db 0x3E, '8', '*'
                db 0x46, '9', '('
                db 0x45, '0', ')'
                db 0x4E, '-', '_'
                db 0x55, '=', '+'
                db 0x66, 8, 8                   ; backspace
                db 0x0D, 9, 9                   ; tab
                db 0x15, 'q', 'Q'
                db 0x1D, 'w', 'W'
                db 0x24, 'e', 'E'
                db 0x2D, 'r', 'R'
                db 0x2C, 't', 'T'
                db 0x35, 'y', 'Y'
                db 0x3C, 'u', 'U'
                db 0x43, 'i', 'I'
                db 0x44, 'o', 'O'
                db 0x4D, 'p', 'P'
                db 0x54, '[', '{'
                db 0x5B, ']', '}'
                db 0x5A, 13, 13                 ; enter
                db 0x1C, 'a', 'A'
                db 0x1B, 's', 'S'
                db 0x23, 'd', 'D'
                db 0x2B, 'f', 'F'
                db 0x34, 'g', 'G'
                db 0x33, 'h', 'H'
                db 0x3B, 'j', 'J'
                db 0x42, 'k', 'K'
                db 0x4B, 'l', 'L'
                db 0x4C, ';', ':'
                db 0x52, "'", '@'
                db 0x5D, '#', '~'
                db 0x61, '\\', '|'
                db 0x1A, 'z', 'Z'
                db 0x22, 'x', 'X'
                db 0x21, 'c', 'C'
                db 0x2A, 'v', 'V'
                db 0x32, 'b', 'B'
                db 0x31, 'n', 'N'
                db 0x3A, 'm', 'M'
                db 0x41, ',', '<'
                db 0x49, '.', '>'
                db 0x4A, '/', '?'
                db 0x29, ' ', ' '
                db 0x76, 27, 27                 ; escape
                db 0x70, '0', '0'               ; numeric pad
                db 0x69, '1', '1'
                db 0x72, '2', '2'
                db 0x7A, '3', '3'
                db 0x6B, '4', '4'
                db 0x73, '5', '5'
                db 0x74, '6', '6'
                db 0x6C, '7', '7'
                db 0x75, '8', '8'
                db 0x7D, '9', '9'
                db 0x71, '.', '.'
                db 0x7C, '*', '*'
                db 0x79, '+', '+'
                db 0x7B, '-', '-'
                db 0x05, K_F1, K_F1             ; function keys
                db 0x06, K_F1 + 1, K_F1 + 1
                db 0x04, K_F1 + 2, K_F1 + 2
                db 0x0C, K_F1 + 3, K_F1 + 3
                db 0x03, K_F1 + 4, K_F1 + 4
                db 0x0B, K_F1 + 5, K_F1 + 5
                db 0x83, K_F1 + 6, K_F1 + 6
                db 0x0A, K_F1 + 7, K_F1 + 7
                db 0x01, K_F1 + 8, K_F1 + 8
                db 0x09, K_F1 + 9, K_F1 + 9
                db 0x78, K_F1 + 10, K_F1 + 10
                db 0x07, K_F1 + 11, K_F1 + 11
                db 0

; Scan codes after the 0xE0 prefix and their key codes.
key_table_e0:   db 0x75, K_UP
                db 0x72, K_DOWN
                db 0x6B, K_LEFT
                db 0x74, K_RIGHT
                db 0x6C, K_HOME
                db 0x69, K_END
                db 0x7D, K_PGUP
                db 0x7A, K_PGDN
                db 0x70, K_INS
                db 0x71, K_DEL
                db 0x4A, '/'                    ; numeric pad
                db 0x5A, 13                     ; numeric pad enter
                db 0
