; recv and send: files over the serial port with the packet file transfer.
;
;   recv             waits for a file and receives it into XFER_BUF (0x8000-0xFFFF in bank 1,
;                    physical 0x08000-0x0FFFF), at most XFER_MAX (32768) bytes: a longer file
;                    is refused with "XX". Then shows its name, length and CRC.
;   send NAME A LEN  sends LEN bytes of memory from address A as the file NAME (1-15
;                    characters).
; Escape stops both while they wait for the other end.
;
; The protocol: every packet is 256 bytes of payload and their CRC, low byte first. The first
; packet of a file is its header: the name at 0 (zero-terminated and zero-padded, 16 bytes),
; the length at 16 (4 bytes, little-endian), the magic "MXQ7.FHEADER" at 20, zeros after it.
; The data follows in packets of 256 bytes, the last one zero-padded. The receiver answers
; every packet with "OK" (go on) or "XX" (refused: the transfer ends); a sender also waits on
; through "WW". A receiver takes at least one data packet, even for a file of no bytes.
;
; The CRC of the packets, and the one that recv shows for the file's bytes, is CRC-16/CCITT:
; polynomial 0x1021, first value 0xFFFF, most significant bit first, no final XOR
; (the CRC of "123456789" is 29B1).

P_SERIAL_DATA:  equ 0x04            ; read: the next received byte; write: send a byte
P_SERIAL_STATUS: equ 0x05           ; read: bit 6 set while received bytes wait
SERIAL_RX_READY: equ 6

XFER_BUF:       equ 0x8000
XFER_MAX:       equ 0x8000          ; bytes: up to the end of the CPU's memory
XFER_PAYLOAD:   equ 256
XFER_PACKET:    equ XFER_PAYLOAD + 2
XFER_NAME_MAX:  equ 15              ; characters of a name: 16 bytes with the terminator
XFER_LENGTH_AT: equ 16              ; header: the length
XFER_MAGIC_AT:  equ 20              ; header: the magic
XFER_MAGIC_LEN: equ 12

; Variables, after the SD card's
xfer_packet:    equ sd_vars_end     ; the packet being sent or received (XFER_PACKET bytes)
xfer_length:    equ xfer_packet + XFER_PACKET ; length of the file
xfer_left:      equ xfer_length + 2 ; bytes still to go
xfer_place:     equ xfer_left + 2   ; where the next bytes go or come from
xfer_answer:    equ xfer_place + 2  ; 1 while recv takes a file: Escape then answers "XX"
xfer_name:      equ xfer_answer + 1 ; the file's name (16 bytes)
serial_vars_end: equ xfer_name + XFER_NAME_MAX + 1
                if serial_vars_end > IRQ_PAGE * 256
                ds -1               ; the modules' variables have outgrown their space
                endif

recv_usage:     db "recv", 0
recv_summary:   db "receive a file over serial", 0
send_usage:     db "send NAME A LEN", 0
send_summary:   db "send memory as a file", 0
xfer_magic:     db "MXQ7.FHEADER"

; ---- recv ----------------------------------------------------------------------------------
cmd_recv:       call parse_end
                jp c, cmd_usage
                xor a
                ld (xfer_answer), a
                call con_print
                db "Waiting for a file; Escape stops.", 10, 0
                call xfer_get_packet
                jp nz, recv_not_header
                ld hl, xfer_packet + XFER_MAGIC_AT
                ld de, xfer_magic
                ld b, XFER_MAGIC_LEN
recv_magic:     ld a, (de)
                cp (hl)
                jp nz, recv_not_header
                inc hl
                inc de
                djnz recv_magic
                ld hl, xfer_packet              ; keep the name
                ld de, xfer_name
                ld bc, XFER_NAME_MAX + 1
                ldir
                ld hl, (xfer_packet + XFER_LENGTH_AT + 2)
                ld a, h
                or l
                jp nz, recv_too_large
                ld hl, (xfer_packet + XFER_LENGTH_AT)
                ld de, XFER_MAX + 1
                or a
                sbc hl, de
                jp nc, recv_too_large
                add hl, de
                ld (xfer_length), hl
                ld (xfer_left), hl
                ld hl, XFER_BUF
                ld (xfer_place), hl
                call xfer_ok
recv_next:      ld hl, (xfer_left)
                ld a, h
                or l
                jr z, recv_done
                call xfer_get_packet
                ld hl, recv_bad_packet
                jp nz, recv_refuse
                call xfer_part                  ; BC = bytes of this packet
                ld hl, xfer_packet
                ld de, (xfer_place)
                ldir
                ld (xfer_place), de
                call xfer_ok
                jr recv_next
recv_done:      xor a
                ld (xfer_answer), a
                ld hl, XFER_BUF
                ld bc, recv_place
                jp xfer_report
recv_place:     db " bytes at ", 0

recv_not_header: ld hl, recv_bad_header
                ; fall through to recv_refuse

; Answers "XX" and ends the command with the message at HL.
recv_refuse:    call xfer_refuse
                jp cmd_fail

; The length is more than the buffer holds.
recv_too_large: call xfer_refuse
                call xfer_show_name
                call con_print
                db " is too large: at most ", 0
                ld hl, XFER_MAX
                call con_hex16
                call con_print
                db " bytes.", 10, 0
                ret

recv_bad_header: db "Not a file header: refused.", 0
recv_bad_packet: db "Bad checksum in a data packet: refused.", 0

; Sends "OK" and waits for the next packet's answer.
xfer_ok:        ld a, 1
                ld (xfer_answer), a
                ld a, 'O'
                out (P_SERIAL_DATA), a
                ld a, 'K'
                out (P_SERIAL_DATA), a
                ret

; Answers "XX": the transfer ends. Keeps BC, DE, HL.
xfer_refuse:    ld a, 'X'
                out (P_SERIAL_DATA), a
                out (P_SERIAL_DATA), a
                xor a
                ld (xfer_answer), a
                ret

; BC = the bytes of the file in the next packet, at most 256; xfer_left goes down by them.
xfer_part:      ld hl, (xfer_left)
                ld bc, XFER_PAYLOAD
                or a
                sbc hl, bc
                jr nc, xfer_part_full
                add hl, bc
                ld b, h
                ld c, l
                ld hl, 0
xfer_part_full: ld (xfer_left), hl
                ret

; Prints xfer_name: up to its first zero, at most 16 characters;
; characters that are no ASCII text show as '?'.
xfer_show_name: ld hl, xfer_name
                ld b, XFER_NAME_MAX + 1
xfer_show_char: ld a, (hl)
                or a
                ret z
                cp ' '
                jr c, xfer_show_odd
                cp 0x7F
                jr c, xfer_show_put
xfer_show_odd:  ld a, '?'
xfer_show_put:  call con_putc
                inc hl
                djnz xfer_show_char
                ret

; ---- send ----------------------------------------------------------------------------------
cmd_send:       xor a
                ld (xfer_answer), a
                push hl
                ld hl, xfer_name
                ld de, xfer_name + 1
                ld bc, XFER_NAME_MAX
                ld (hl), a
                ldir
                pop hl
                ld de, xfer_name
                ld b, XFER_NAME_MAX + 1
send_name:      ld a, (hl)
                or a
                jr z, send_name_end
                cp ' '
                jr z, send_name_end
                ld (de), a
                inc hl
                inc de
                djnz send_name
                ld hl, send_long_name
                jp cmd_fail
send_name_end:  ld a, b
                cp XFER_NAME_MAX + 1
                jp z, cmd_usage                 ; no name
                call parse_hex                  ; A
                jp c, cmd_usage
                ld (xfer_place), de
                call parse_hex                  ; LEN
                jp c, cmd_usage
                call parse_end
                jp c, cmd_usage
                ld (xfer_length), de
                ld (xfer_left), de
                ld a, d
                or e
                jr z, send_header               ; no bytes: any address
                dec de
                ld hl, (xfer_place)
                add hl, de
                ld hl, send_past_end
                jp c, cmd_fail
send_header:    call xfer_clear
                ld hl, xfer_name
                ld de, xfer_packet
                ld bc, XFER_NAME_MAX + 1
                ldir
                ld hl, (xfer_length)
                ld (xfer_packet + XFER_LENGTH_AT), hl
                ld hl, xfer_magic
                ld de, xfer_packet + XFER_MAGIC_AT
                ld bc, XFER_MAGIC_LEN
                ldir
                call xfer_put_packet
send_next:      call xfer_clear                 ; at least one data packet
                call xfer_part
                ld hl, (xfer_place)
                ld de, xfer_packet
                ld a, b
                or c
                jr z, send_packet
                ldir
send_packet:    ld (xfer_place), hl
                call xfer_put_packet
                ld hl, (xfer_left)
                ld a, h
                or l
                jr nz, send_next
                ; fall through to send_report

; Reports the file sent: its name, length, address and CRC.
send_report:    call con_print
                db "Sent ", 0
                ld hl, (xfer_place)             ; the address after the last byte
                ld bc, (xfer_length)
                or a
                sbc hl, bc
                ld bc, send_place
                ; fall through to xfer_report

; Shows the file of xfer_name and xfer_length at HL, with the CRC of its bytes:
; "NAME: LLLL bytes<the text at BC>HHHH, CRC CCCC".
xfer_report:    push hl
                push bc
                ld bc, (xfer_length)
                call crc16_start
                call xfer_show_name
                call con_print
                db ": ", 0
                ld hl, (xfer_length)
                call con_hex16
                pop hl
                call con_puts
                pop hl
                call con_hex16
                call con_print
                db ", CRC ", 0
                ex de, hl
                call con_hex16
                jp con_newline
send_place:     db " bytes from ", 0

send_long_name: db "The name is longer than 15 characters.", 0
send_past_end:  db "A + LEN goes past FFFF.", 0
send_refused:   db "Refused by the other end.", 0
send_bad_answer: db "The other end gave no known answer.", 0

; Sends the packet and waits for its answer: back on "OK", on through "WW"; the command ends
; on anything else.
xfer_put_packet: call crc16_packet
                ld (xfer_packet + XFER_PAYLOAD), de
                ld hl, xfer_packet
                ld bc, P_SERIAL_DATA            ; B = 0: 256 bytes
                otir
                ld b, 2                         ; the CRC
                otir
xfer_put_answer: call xfer_get_byte
                ld b, a
                call xfer_get_byte
                ld c, a
                ld a, b
                cp 'O'
                jr nz, xfer_put_twice
                ld a, c
                cp 'K'
                ret z
                jr xfer_put_bad
xfer_put_twice: cp c                            ; "WW" or "XX"
                jr nz, xfer_put_bad
                cp 'W'
                jr z, xfer_put_answer           ; wait for the next answer
                cp 'X'
                ld hl, send_refused
                jp z, cmd_fail
xfer_put_bad:   ld hl, send_bad_answer
                jp cmd_fail

; ---- Packets and bytes ---------------------------------------------------------------------
; Fills the packet's payload with zeros.
xfer_clear:     ld hl, xfer_packet
                ld de, xfer_packet + 1
                ld bc, XFER_PAYLOAD - 1
                ld (hl), 0
                ldir
                ret

; Receives a packet into xfer_packet; Z when its CRC is right.
xfer_get_packet: ld hl, xfer_packet
                ld bc, XFER_PACKET
xfer_get_next:  call xfer_get_byte
                ld (hl), a
                inc hl
                dec bc
                ld a, b
                or c
                jr nz, xfer_get_next
                call crc16_packet
                ld hl, (xfer_packet + XFER_PAYLOAD)
                or a
                sbc hl, de
                ret

; Waits for a received byte and returns it in A. Escape ends the command: with "XX" when the
; other end waits for our answer. Keeps BC, DE, HL.
xfer_get_byte:  in a, (P_SERIAL_STATUS)
                bit SERIAL_RX_READY, a
                jr z, xfer_get_wait
                in a, (P_SERIAL_DATA)
                ret
xfer_get_wait:  call con_idle
                call con_escape
                jr z, xfer_get_byte
                ld a, (xfer_answer)
                or a
                call nz, xfer_refuse
                ld hl, xfer_stopped
                jp cmd_fail
xfer_stopped:   db "Stopped.", 0

; ---- CRC-16/CCITT --------------------------------------------------------------------------
; DE = the CRC of the packet's payload.
crc16_packet:   ld hl, xfer_packet
                ld bc, XFER_PAYLOAD
                ; fall through to crc16_start

; DE = the CRC of the BC bytes at HL (BC may be 0). Uses AF, BC, HL.
crc16_start:    ld de, 0xFFFF
crc16_next:     ld a, b
                or c
                ret z
                ld a, (hl)
                inc hl
                push bc
                call crc16_byte
                pop bc
                dec bc
                jr crc16_next

; Takes byte A into the CRC in DE, a byte at a time: with x = (CRC >> 8) ^ A, x ^= x >> 4,
; CRC = (CRC << 8) ^ (x << 12) ^ (x << 5) ^ x. Uses AF, C.
crc16_byte:     xor d
                ld d, a
                rrca
                rrca
                rrca
                rrca
                and 0x0F
                xor d
                ld d, a                         ; x
                rrca
                rrca
                rrca
                ld c, a                         ; x rotated right by 3
                and 0x1F                        ; x >> 3
                xor e
                ld e, a                         ; the new high byte, without x << 4
                ld a, c
                and 0xE0                        ; (x << 5) & 0xFF
                xor d
                ld c, a                         ; the new low byte
                ld a, d
                rlca
                rlca
                rlca
                rlca
                and 0xF0                        ; (x << 4) & 0xFF
                xor e
                ld d, a
                ld e, c
                ret
