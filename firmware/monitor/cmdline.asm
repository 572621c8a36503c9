; Command line: the prompt, the command table and the argument parsers.
;
; Command table (cmd_table in monitor.asm): three words per command, a 0 word after the last.
;       dw usage, summary, handler
;   usage    zero-terminated text that starts with the command's name in lower case, then its
;            arguments, e.g. "mem ADDR [LEN]" (at most 15 characters). Typed names match in
;            either case.
;   summary  zero-terminated text of at most 31 characters, listed by help after the usage.
;   handler  called with HL at the first argument (the spaces after the name skipped); it may
;            use every register, the stack and interrupts, and returns with RET. Afterwards the
;            monitor sets sys_mem_select back to 0 and shows the prompt again.
; A command module is a file firmware/monitor/<name>.asm with its handler, texts and tables,
; included by monitor.asm beside its line in cmd_table. Its RAM variables are equates in
; 0x7800-0x7DFF (MODULE_VARS), after the end of the module before. irq_enable and irq_disable
; (monitor.asm) switch interrupt sources; the hooks mouse_hook, raster_hook and sound_hook take
; the mouse bytes, the raster interrupt and the sound channels' end interrupt.
;
; Parsers, with HL where the parsing stands in the line:
;   parse_skip     skip spaces; A = the next character, Z (and no carry) at the end.
;   parse_hex      skip spaces and read a hexadecimal number of 1-4 digits into DE; carry set
;                  when there is none, when it is longer or when other characters follow it.
;   parse_end      skip spaces; carry set when anything is left.
;   parse_keyword  skip spaces; if the next word is the zero-terminated lower-case word at DE
;                  (in either case), HL goes past it and Z; otherwise NZ and HL at the word.
; They keep BC; parse_keyword uses DE.
; A handler ends with an error by jumping, from any depth of calls, to:
;   cmd_usage      prints "Usage: " and the command's usage line, back to the prompt;
;   cmd_fail       prints the zero-terminated message at HL and a new line, back to the prompt.

; Reads one command line and runs it.
cmd_prompt:     call con_print
                db "> ", 0
                ld hl, line_buf
                ld b, LINE_MAX
                call con_readline
                ; fall through to cmd_run

; Runs the command line at HL.
cmd_run:        call parse_skip
                ret z                           ; an empty line
                ld ix, cmd_table
cmd_find:       ld e, (ix + 0)
                ld d, (ix + 1)
                ld a, d
                or e
                jr z, cmd_unknown
                call parse_keyword
                jr z, cmd_found
                ld de, 6
                add ix, de
                jr cmd_find
cmd_found:      ld (cmd_current), ix
                call parse_skip
                ld e, (ix + 4)
                ld d, (ix + 5)
                ld (cmd_sp), sp
                call cmd_call
cmd_return:     xor a
                out (P_MEM_SELECT), a
                ret
cmd_call:       push de                         ; jump to the handler
                ret

cmd_unknown:    call con_print
                db "Unknown command: ", 0
cmd_unknown_char: ld a, (hl)
                or a
                jr z, cmd_unknown_end
                cp ' '
                jr z, cmd_unknown_end
                call con_putc
                inc hl
                jr cmd_unknown_char
cmd_unknown_end: call con_newline
                call con_print
                db "Type help for the commands.", 10, 0
                ret

cmd_usage:      call con_print
                db "Usage: ", 0
                ld ix, (cmd_current)
                ld l, (ix + 0)
                ld h, (ix + 1)
cmd_fail:       call con_puts
                call con_newline
                ld sp, (cmd_sp)
                jr cmd_return

; ---- Parsers -------------------------------------------------------------------------------
parse_skip:     ld a, (hl)
                cp ' '
                jr nz, parse_skip_end
                inc hl
                jr parse_skip
parse_skip_end: or a
                ret

parse_end:      call parse_skip
                ret z
                scf
                ret

parse_hex:      call parse_skip
                push bc
                ld de, 0
                ld b, 0                         ; digits
parse_hex_digit: ld a, (hl)
                call hex_value
                jr c, parse_hex_end
                inc b
                ex de, hl
                add hl, hl
                add hl, hl
                add hl, hl
                add hl, hl
                or l
                ld l, a
                ex de, hl
                inc hl
                jr parse_hex_digit
parse_hex_end:  ld a, b
                dec a
                cp 4
                jr nc, parse_hex_bad            ; no digit or more than four
                ld a, (hl)
                or a
                jr z, parse_hex_ok
                cp ' '
                jr z, parse_hex_ok
parse_hex_bad:  pop bc
                scf
                ret
parse_hex_ok:   pop bc
                or a
                ret

parse_keyword:  call parse_skip
                push hl
parse_kw_char:  ld a, (de)
                or a
                jr z, parse_kw_end
                cp ' '
                jr z, parse_kw_end
                push bc
                ld c, a
                ld a, (hl)
                call to_lower
                cp c
                pop bc
                jr nz, parse_kw_differs
                inc hl
                inc de
                jr parse_kw_char
parse_kw_end:   ld a, (hl)                      ; the typed word must end here too
                or a
                jr z, parse_kw_match
                cp ' '
                jr z, parse_kw_match
parse_kw_differs: pop hl
                or 1                            ; NZ
                ret
parse_kw_match: inc sp                          ; drop the saved HL
                inc sp
                xor a                           ; Z
                ret

; A = the lower-case form of the letter in A; other characters unchanged.
to_lower:       cp 'A'
                ret c
                cp 'Z' + 1
                ret nc
                or 0x20
                ret

; A = the value of the hexadecimal digit in A (either case); carry set when it is none.
hex_value:      call to_lower
                cp '0'
                jr c, hex_value_bad
                cp '9' + 1
                jr c, hex_value_decimal
                cp 'a'
                jr c, hex_value_bad
                cp 'f' + 1
                jr nc, hex_value_bad
                sub 'a' - 10
                ret
hex_value_decimal: sub '0'
                ret
hex_value_bad:  scf
                ret
