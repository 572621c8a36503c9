; Uptime clock and cursor blink on the timer interrupt.
;
; The timer counts up every 256 CPU cycles and overflows into its interrupt; with the reload
; value 0 that is every 65536 cycles, about 308 times a second. Each tick adds its length to
; clk_fraction in units of 512 cycles; a second of the 20166667 Hz clock is 39388 of them.

TIMER_SEED:     equ 0
TICK_UNITS:     equ 65536 / 512
SECOND_UNITS:   equ 39388
BLINK_TICKS:    equ 154             ; about half a second

; Starts the timer from a full interval.
clock_init:     ld a, TIMER_SEED
                out (P_TIMER_SEED), a
                ld a, IRQ_TIMER
                out (P_IRQ_ACK), a
                ret

; Timer interrupt. Uses AF, DE, HL.
clock_tick:     ld a, IRQ_TIMER
                out (P_IRQ_ACK), a
                ld hl, blink_ticks
                inc (hl)
                ld a, (hl)
                cp BLINK_TICKS
                jr c, clock_fraction_add
                ld (hl), 0
                ld a, 1
                ld (blink_due), a
clock_fraction_add:
                ld hl, (clk_fraction)
                ld de, TICK_UNITS
                add hl, de
                ld de, SECOND_UNITS
                or a
                sbc hl, de
                jr nc, clock_second             ; HL = what is left past the second
                add hl, de
                ld (clk_fraction), hl
                ret
clock_second:   ld (clk_fraction), hl
                ld hl, clk_seconds              ; 32-bit count
                inc (hl)
                jr nz, clock_hms
                inc hl
                inc (hl)
                jr nz, clock_hms
                inc hl
                inc (hl)
                jr nz, clock_hms
                inc hl
                inc (hl)
clock_hms:      ld a, 1
                ld (clk_changed), a
                ld hl, clk_sec
                call clock_sixty
                ret nz
                inc hl                          ; clk_min
                call clock_sixty
                ret nz
                ld hl, (clk_hour)
                inc hl
                ld (clk_hour), hl
                ret

; Counts the byte at HL on from 0 to 59 and round; Z when it went round to 0.
clock_sixty:    ld a, (hl)
                inc a
                cp 60
                jr c, clock_sixty_store
                xor a
clock_sixty_store:
                ld (hl), a
                or a
                ret
