; Boot ROM of the device time test: keeps every time-driven source of the board busy and writes
; down what the CPU sees of them, so that two runs of it can be compared byte for byte.
;
; The main loop counts in DE and writes the video status (port 0x07) and the board status
; (port 0x01) into a ring at 0x8000-0xFFFF. Every 512 rounds it starts a frame from the host to
; the keyboard (clock pulled, then released with data pulled) and also writes the video status
; as the register window at 0x0700 shows it.
;
; Two sound channels play short runs over and over, so their end flags rise again and again.
;
; Interrupts (mode 1): the timer (seed 0xC0), the raster line 0x30, the keyboard queue and the
; sound blocks (the test sets channel 3's end flag, which nothing clears, so each block's
; instruction asks). The handler writes the main loop's count, the board status and the sound
; status into a ring at 0x4000-0x7FFF (HL' its pointer), takes one keyboard byte when one waits,
; and acknowledges the timer, the raster line and the end flags of channels 0 and 1.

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
                call sound_init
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
isr_ack:        in a, (0x08)            ; the sound status
                ld (hl), a
                call irq_next
                and 0x30                ; the end flags of channels 0 and 1
                or 0x04                 ; and the timer's request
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

; Programs the two channels from the table of (port, value) pairs, the port's high byte going
; out on the address bus too, and starts them.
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
sound_start:    ld a, 0x03              ; channels 0 and 1
                out (0x08), a
                ret

; Channel 0: 32 samples at 0x10000, the fastest rate, full volume. Channel 1: 48 samples at
; 0x10100, period 1000, half volume. Ends with port 0.
sound_setup:    defw 0x8010
                defb 0x00               ; location 0x10000 / 2, low byte
                defw 0x0024
                defb 0x00               ; location bits 18-17
                defw 0x0011
                defb 0x10               ; duration 16 words
                defw 0x0212
                defb 0x00               ; period 512
                defw 0x0013
                defb 0x40               ; volume 64
                defw 0x8014
                defb 0x80               ; location 0x10100 / 2, low byte
                defw 0x0025
                defb 0x00
                defw 0x0015
                defb 0x18               ; duration 24 words
                defw 0x0316
                defb 0xE8               ; period 1000
                defw 0x0017
                defb 0x20               ; volume 32
                defw 0x0000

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
