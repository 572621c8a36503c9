; Boot ROM of the status poll test: waits for the raster over and over in the loop
; IN A,(07h) / RRCA / JR C or JR NC back to the IN, from the boot ROM and from a copy in RAM,
; while the timer and a raster line interrupt it.
;
; The main loop waits for the frame's blank and then for its end (as a program waits for the
; next frame), once with the routine in the boot ROM and once with its copy at 0x9000, and counts
; the rounds in BC. The handler (mode 1) writes down the AF it interrupted and R into a ring at
; 0x4000-0x7FFF (HL' its pointer), so an interrupt taken at another instruction or with another
; status in A leaves other bytes.

TIMER_SEED:     equ 0xE0
RASTER_LINE:    equ 0x64
IRQ_ENABLE:     equ 0x84            ; master, timer (the raster line's request always counts)
IRQ_LOG:        equ 0x4000
RAM_COPY:       equ 0x9000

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
                ld hl, wait_frame
                ld de, RAM_COPY
                ld bc, wait_end - wait_frame
                ldir
                exx
                ld hl, IRQ_LOG
                exx
                ld bc, 0
                ei
                jr main

                defs 0x38 - $
isr:            push af
                exx
                pop de                  ; the interrupted AF
                push de
                ld (hl), d
                call irq_next
                ld (hl), e
                call irq_next
                ld a, r
                ld (hl), a
                call irq_next
                ld a, 0x04              ; the timer's request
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

main:           call wait_frame
                call RAM_COPY
                inc bc
                jr main

; Waits while the blank lasts (status bit 0 set), then until the next blank begins.
wait_frame:     in a, (0x07)
                rrca
                jr c, wait_frame
wait_visible:   in a, (0x07)
                rrca
                jr nc, wait_visible
                ret
wait_end:
