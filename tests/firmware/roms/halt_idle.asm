; Boot ROM that idles in EI; HALT while the timer interrupts it and a sound channel plays over
; and over, raising its end-of-sample interrupt each time. The interrupt handler (mode 1) logs
; R, the board status and the sound status into a ring at 0x4000-0x7FFF (HL its pointer) and
; counts the interrupts at 0x3F00, so that the log shows at which instruction each interrupt
; was taken: two runs agree byte for byte only if every interrupt came at the same cycle.

TIMER_SEED:     equ 0xC0
IRQ_ENABLE:     equ 0x8C            ; master, timer, sound
IRQ_LOG:        equ 0x4000
IRQ_COUNT:      equ 0x3F00
SAMPLES:        equ 0x2000          ; 256 bytes of a ramp, channel 0's sample

                org 0x0000
                di
                ld sp, 0x3000
                im 1
                ld hl, SAMPLES          ; the ramp: 0x00, 0x11, 0x22, ...
                xor a
ramp:           ld (hl), a
                add a, 0x11
                inc l
                jr nz, ramp
                ld a, TIMER_SEED
                out (0x07), a
                ld a, IRQ_ENABLE
                out (0x01), a
                call sound_init
                ld hl, IRQ_LOG
                ei
idle:           halt
                jr idle

                defs 0x38 - $
isr:            push af
                ld a, r
                ld (hl), a
                call irq_next
                in a, (0x01)
                ld (hl), a
                call irq_next
                in a, (0x08)            ; the sound status
                ld (hl), a
                call irq_next
                and 0x10                ; channel 0's end flag
                or 0x04                 ; and the timer's request
                out (0x02), a
                push hl
                ld hl, (IRQ_COUNT)
                inc hl
                ld (IRQ_COUNT), hl
                pop hl
                pop af
                ei
                reti

; Moves HL on within 0x4000-0x7FFF.
irq_next:       inc hl
                res 7, h
                set 6, h
                ret

; Programs channel 0 from the table of (port, value) pairs, the port's high byte going out on the
; address bus too, and starts it.
sound_init:     ld hl, sound_setup
sound_next:     ld c, (hl)
                inc hl
                ld b, (hl)
                inc hl
                ld a, b
                or c
                jr z, sound_start
                ld a, (hl)
                inc hl
                out (c), a
                jr sound_next
sound_start:    ld a, 0x01              ; channel 0
                out (0x08), a
                ret

; Channel 0: 128 words at 0x2000, period 700, full volume. Ends with port 0.
sound_setup:    defw 0x1010
                defb 0x00               ; location 0x2000 / 2, low byte
                defw 0x0024
                defb 0x00               ; location bits 18-17
                defw 0x0011
                defb 0x80               ; duration 128 words
                defw 0x0212
                defb 0xBC               ; period 700
                defw 0x0013
                defb 0x40               ; volume 64
                defw 0x0000
