; Boot ROM of the device time test: keeps every time-driven source of the board busy and writes
; down what the CPU sees of them, so that two runs of it can be compared byte for byte.
;
; The main loop counts in DE and writes the video status (port 0x07) and the board status
; (port 0x01) into a ring at 0x8000-0xFFFF. Every 512 rounds it starts a frame from the host to
; the keyboard (clock pulled, then released with data pulled) and also writes the video status
; as the register window at 0x0700 shows it.
;
; Interrupts (mode 1): the timer (seed 0xC0), the raster line 0x30, the keyboard queue and the
; sound blocks (the test sets an end flag that nothing clears, so each block's instruction asks).
; The handler writes the main loop's count and the board status into a ring at 0x4000-0x7FFF
; (HL' its pointer), takes one keyboard byte when one waits, and acknowledges the timer and the
; raster line.

TIMER_SEED:     equ 0xC0
RASTER_LINE:    equ 0x30
IRQ_ENABLE:     equ 0x8D            ; master, keyboard, timer, sound
LOOP_LOG:       equ 0x8000
IRQ_LOG:        equ 0x4000

                org 0x0000
                di
                ld sp, 0x3000
                im 1
                ld a, TIMER_SEED
                out (0x07), a
                ld a, RASTER_LINE
                ld (0x0205), a
                ld a, 0x02              ; raster interrupt enable
                ld (0x0204), a
                ld a, IRQ_ENABLE
                out (0x01), a
                exx
                ld hl, IRQ_LOG
                exx
                ld hl, LOOP_LOG
                ld de, 0
                ei
                jr main

                defs 0x38 - $
isr:            push af
                push de
                exx
                pop de                  ; the main loop's count
                ld (hl), e
                call irq_next
                ld (hl), d
                call irq_next
                in a, (0x01)
                ld (hl), a
                call irq_next
                rrca                    ; bit 0: a keyboard byte waits
                jr nc, isr_ack
                in a, (0x02)
                ld (hl), a
                call irq_next
isr_ack:        ld a, 0x04              ; the timer's request
                out (0x02), a
                ld a, 0x80              ; the raster line's request
                ld (0x0204), a
                exx
                pop af
                ei
                reti

; Moves HL on within 0x4000-0x7FFF.
irq_next:       inc hl
                res 7, h
                set 6, h
                ret

main:           inc de
                in a, (0x07)
                ld (hl), a
                inc hl
                in a, (0x01)
                ld (hl), a
                inc hl
                set 7, h
                ld a, e
                or a
                jr nz, main
                ld a, d
                and 1
                jr nz, main
                ld a, 0x10              ; keyboard clock pulled
                out (0x03), a
                ld a, 0x20              ; released, data pulled: request to send
                out (0x03), a
                ld a, (0x0700)
                ld (hl), a
                inc hl
                set 7, h
                jr main
