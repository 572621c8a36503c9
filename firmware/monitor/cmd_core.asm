; The monitor's own commands: help, mem, cls.

HELP_COLUMN:    equ 18              ; where the summaries start
MEM_PER_LINE:   equ 8               ; bytes in a line of the dump
MEM_DEFAULT:    equ 0x40            ; bytes shown when no length is given

help_usage:     db "help", 0
help_summary:   db "list the commands", 0
mem_usage:      db "mem ADDR [LEN]", 0
mem_summary:    db "show memory in hex and ASCII", 0
cls_usage:      db "cls", 0
cls_summary:    db "clear the screen", 0

; Lists every command of the table: its usage and summary.
cmd_help:       call con_print
                db "Commands:", 10, 0
                ld ix, cmd_table
cmd_help_entry: ld l, (ix + 0)
                ld h, (ix + 1)
                ld a, h
                or l
                ret z
                ld b, 2
                call con_spaces
                ld d, h
                ld e, l
                call con_puts
                scf
                sbc hl, de                      ; length of the usage
                ld a, HELP_COLUMN - 2
                sub l
                jr z, cmd_help_pad
                jr nc, cmd_help_pad_ok
cmd_help_pad:   ld a, 1                         ; at least one space
cmd_help_pad_ok: ld b, a
                call con_spaces
                ld l, (ix + 2)
                ld h, (ix + 3)
                call con_puts
                call con_newline
                ld de, 6
                add ix, de
                jr cmd_help_entry

; mem ADDR [LEN]: LEN bytes (hexadecimal, 1-FFFF) from ADDR, MEM_PER_LINE to a line: address,
; bytes in hexadecimal, the same as characters. It stops at the end of the memory, and when
; Escape is pressed.
cmd_mem:        call parse_hex
                jp c, cmd_usage
                push de                         ; address
                ld bc, MEM_DEFAULT
                call parse_skip
                jr z, cmd_mem_go
                call parse_hex
                jp c, cmd_usage
                ld b, d
                ld c, e
                call parse_end
                jp c, cmd_usage
                ld a, b
                or c
                jp z, cmd_usage
cmd_mem_go:     pop hl
mem_line:       call con_hex16
                call con_print
                db ": ", 0
                push hl
                push bc
                ld d, MEM_PER_LINE
mem_hex:        ld a, b
                or c
                jr z, mem_hex_pad
                ld a, (hl)
                call con_hex8
                call con_space
                call mem_next
                dec d
                jr nz, mem_hex
                jr mem_text
mem_hex_pad:    ld b, 3                         ; no more bytes: keep the columns
                call con_spaces
                ld b, 0
                dec d
                jr nz, mem_hex_pad
mem_text:       pop bc
                pop hl
                call con_space
                ld d, MEM_PER_LINE
mem_char:       ld a, b
                or c
                jr z, mem_line_end
                ld a, (hl)
                cp ' '
                jr c, mem_dot
                cp 0x7F
                jr c, mem_show
mem_dot:        ld a, '.'
mem_show:       call con_putc
                call mem_next
                dec d
                jr nz, mem_char
mem_line_end:   call con_newline
                ld a, b
                or c
                ret z
                call con_escape
                ret nz
                jr mem_line

; Steps to the next byte: HL + 1, BC - 1; BC = 0 after the last address, 0xFFFF.
mem_next:       dec bc
                inc hl
                ld a, h
                or l
                ret nz
                ld b, a
                ld c, a
                ret

; cls: clears the screen.
cmd_cls:        call parse_end
                jp c, cmd_usage
                jp con_cls
