; VELK monitor: the program that the boot ROM loads from the configuration EEPROM.
;
; Load address 0x2000: the boot ROM copies this body there and jumps to its first byte with
; interrupts disabled. The monitor sets up its own stack and paging, shows a text console on the
; tile display, keeps an uptime clock on the timer interrupt, reads the PS/2 keyboard by interrupt
; and runs a command line.
;
; Memory while the monitor runs (CPU addresses; low page 0, so physical = CPU below 0x8000):
;   0x0000-0x01FF  boot ROM (reads) and palette (writes)
;   0x0200-0x07FF  hardware registers
;   0x2000-0x6FFF  monitor code and data (the body may not reach 0x7000)
;   0x7000-0x75DB  TEXT_BUF: the screen text, 30 rows of 50 characters, row after row, one
;                  ASCII byte per character (0x20 for an empty place); row 0 is the status line
;   0x7600-0x77FF  monitor variables (console, clock, keyboard, command line)
;   0x7800-0x7DFF  variables of the command modules, each after the one before: mouse.asm
;                  from MODULE_VARS to mouse_vars_end, demo.asm from there to demo_vars_end,
;                  then sd.asm, serial.asm and sound.asm
;   0x7E00-0x7EFF  interrupt vector page: the board supplies the byte 0x01 in interrupt mode 2,
;                  so the handler's address is the word at 0x7E01
;   0x7F00-0x7FFF  stack (SP starts at 0x8000)
;   0x8000-0xFFFF  bank 1 (physical 0x08000-0x0FFFF), free for commands. While the console
;                  draws, 0xE000-0xFFFF is the video RAM window; it restores the paging after.
;                  sd and recv keep their data from 0x8000 (sd.asm, serial.asm).
; Interrupts: timer (clock), keyboard, and the mouse, raster and sound hooks for command modules.
; Video RAM: character tiles at 0x00000-0x07FFF, the tile map at 0x70000-0x70FFF. Sprite RAM:
; definition 0 the mouse pointer, 1 the demo's ball. Main RAM bank 14 (physical 0x70000): the
; demo's line coprocessor list; bank 2 (physical 0x10000): the samples of beep.

MON_LOAD:       equ 0x2000
MON_LIMIT:      equ 0x7000      ; first address that the body may not use
TEXT_BUF:       equ 0x7000
MON_VARS:       equ 0x7600
MODULE_VARS:    equ 0x7800      ; 0x7800-0x7DFF for command modules
IRQ_PAGE:       equ 0x7E
IRQ_VECTOR:     equ 0x7E01
STACK_TOP:      equ 0x8000

                include "hardware.asm"
                include "vars.asm"

                org MON_LOAD
                jp cold_start
mon_id:         db "VELK monitor 1.0", 0    ; at 0x2003: name and version

; ---- Start-up ------------------------------------------------------------------------------
cold_start:     di
                ld sp, STACK_TOP
                xor a
                out (P_IRQ_ENABLE), a           ; no interrupt sources
                out (P_MEM_SELECT), a           ; bank 1 above 0x8000, no windows
                out (P_ALT_WRITE), a            ; boot ROM, palette and registers at 0x0000
                out (P_LOW_PAGE), a             ; physical 0x00000-0x07FFF below 0x8000
                ld a, VWIN_SELECT
                out (P_VRAM_WINDOW), a          ; video window at 0xE000 when it is mapped

                ld hl, MON_VARS                 ; clear the variables
                ld de, MON_VARS + 1
                ld bc, IRQ_PAGE * 256 - MON_VARS - 1
                ld (hl), 0
                ldir

; Interrupt mode 2 with the vector page at 0x7E00.
                ld hl, irq_handler
                ld (IRQ_VECTOR), hl
                ld a, IRQ_PAGE
                ld i, a
                im 2
                call hooks_init

                call video_init
                call con_init
                ld hl, mon_id
                call con_puts
                call con_newline
                call kb_init
                call clock_init

                ld a, IRQ_KEYBOARD | IRQ_TIMER
                call irq_enable
                ei
                call con_print
                db "Type help for the commands.", 10, 0

main_loop:      call cmd_prompt
                jr main_loop

; ---- Interrupts ----------------------------------------------------------------------------
; Enables the interrupt sources whose sys_irq_enable bits are set in A, with the master bit, and
; leaves interrupts enabled. Keeps BC, DE, HL.
irq_enable:     push hl
                ld hl, irq_mask
                di
                or (hl)
                jr irq_write

; Disables the interrupt sources whose bits are set in A; leaves interrupts enabled. Keeps BC,
; DE, HL.
irq_disable:    push hl
                ld hl, irq_mask
                di
                cpl
                and (hl)
irq_write:      ld (hl), a
                or IRQ_MASTER
                out (P_IRQ_ENABLE), a
                pop hl
                ei
                ret

; The one interrupt handler: asks the status ports which sources are asking and serves the
; enabled ones. Command modules take the other sources through three hooks, each a JP in RAM
; that may use AF, BC, DE, HL, IX and IY:
;   mouse_hook   called with each byte from the mouse in A (IRQ_MOUSE enabled);
;   raster_hook  called when the raster line is reached; it must clear the raster request;
;   sound_hook   called with the sound channels' end flags (port 0x08 bits 4-7) in A
;                (IRQ_SOUND enabled); it must acknowledge them (port 0x02).
irq_handler:    push af
                push bc
                push de
                push hl
                push ix
                push iy
                in a, (P_IRQ_STATUS)
                ld b, a
                ld a, (irq_mask)
                and b
                ld c, a                         ; C = enabled sources that ask
                bit ST_RASTER, b                ; the raster is not subject to the enable bits
                call nz, irq_raster
                bit ST_TIMER, c
                call nz, clock_tick
                bit ST_KEYBOARD, c
                call nz, kb_service
                bit ST_MOUSE, c
                call nz, mouse_service
                ld a, (irq_mask)                ; the sound request shows in port 0x08 only
                bit IRQ_SOUND_BIT, a
                call nz, irq_sound
                pop iy
                pop ix
                pop hl
                pop de
                pop bc
                pop af
                ei
                reti

irq_raster:     push bc
                call raster_hook
                pop bc
                ret

irq_sound:      in a, (P_SOUND_STATUS)
                and SOUND_END_FLAGS
                ret z
                push bc
                call sound_hook
                pop bc
                ret

; Hands every byte that the mouse holds to the mouse hook.
mouse_service:  in a, (P_IRQ_STATUS)
                bit ST_MOUSE, a
                ret z
                in a, (P_MOUSE)
                push bc
                call mouse_hook
                pop bc
                jr mouse_service

; Sets the hooks to their defaults: mouse bytes are dropped, raster and sound requests cleared.
hooks_init:     ld a, 0xC3                      ; JP
                ld (mouse_hook), a
                ld (raster_hook), a
                ld (sound_hook), a
                ld hl, hook_ignore
                ld (mouse_hook + 1), hl
                ld hl, raster_clear
                ld (raster_hook + 1), hl
                ld hl, sound_clear
                ld (sound_hook + 1), hl
hook_ignore:    ret

sound_clear:    out (P_IRQ_ACK), a
                ret

raster_clear:   ld a, RASTER_ACK
                ld (VR_RASTER), a
                ret

; ---- Parts of the monitor ------------------------------------------------------------------
                include "video.asm"
                include "console.asm"
                include "ps2.asm"
                include "clock.asm"
                include "cmdline.asm"
                include "cmd_core.asm"
                include "mouse.asm"
                include "demo.asm"
                include "sd.asm"
                include "serial.asm"
                include "sound.asm"
                include "font.asm"

; ---- Command table -------------------------------------------------------------------------
; One entry per command: usage text, summary text, handler (see cmdline.asm). A command module
; adds its line here and its include above.
cmd_table:      dw help_usage, help_summary, cmd_help
                dw mem_usage, mem_summary, cmd_mem
                dw cls_usage, cls_summary, cmd_cls
                dw mouse_usage, mouse_summary, cmd_mouse
                dw demo_usage, demo_summary, cmd_demo
                dw sd_usage, sd_summary, cmd_sd
                dw recv_usage, recv_summary, cmd_recv
                dw send_usage, send_summary, cmd_send
                dw beep_usage, beep_summary, cmd_beep
                dw 0

mon_end:
                if mon_end > MON_LIMIT
                ds -1                           ; the body has grown into the variables
                endif
