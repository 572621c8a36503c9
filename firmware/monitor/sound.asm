; beep [CHANNEL]: a 1000 Hz tone of a quarter second on sound channel 0-3 (default 0).
;
; The command writes a square wave of signed 8-bit samples into main RAM bank BEEP_BANK
; (physical 0x10000): BEEP_CYCLES periods of BEEP_HALF samples at +BEEP_LEVEL and BEEP_HALF at
; -BEEP_LEVEL, then BEEP_SILENCE zero samples. The channel plays the wave at BEEP_RATE samples
; a second. Once it plays, its run registers are set to the silence: the channel takes them at
; the end of the wave, which raises the sound interrupt, and its hook stops the channel.
; The channel may play on for a while after the end of its run before the interrupt stops it:
; it plays silence then, and the tone keeps its length. The command then says "done". Escape
; stops the tone early; without an end interrupt (no sound output) the command gives up after
; BEEP_TIMEOUT seconds.
;
; A channel's registers are ports 0x10 + 4 * channel: location (the run's start in 2-byte
; units), duration (its length in 2-byte units), period (16 MHz clocks a sample) and volume
; (0-64); the high byte of a 16-bit value goes out on the upper half of the port address.
; Port 0x24 + channel holds bits 18-17 of the start. Port 0x08 starts (1) and stops (0) the
; four channels at once, one bit each, and reads back: bits 0-3 set while a channel plays,
; bits 4-7 set when it has reached the end of its run. Those end bits raise the sound
; interrupt; writing them to port 0x02 clears them.

P_SOUND_RUN:    equ P_SOUND_STATUS  ; write: run (1) or stop (0), a bit a channel
P_SND_LOCATION: equ 0x10            ; + 4 * channel; location, duration, period, volume
P_SND_LOCATION_HI: equ 0x24         ; + channel: bits 18-17 of the start
SND_PERIOD:     equ 2               ; register offset from the location's port; volume follows
SND_CLOCK:      equ 16000000

BEEP_BANK:      equ 2               ; main RAM bank of the samples (physical 0x10000)
BEEP_ADDRESS:   equ BEEP_BANK * 0x8000
BEEP_WINDOW:    equ 0x8000          ; where the CPU sees the bank
BEEP_RATE:      equ 16000           ; samples a second
BEEP_HALF:      equ 8               ; samples of a half period: 16000 / 16 = 1000 Hz
BEEP_CYCLES:    equ 250             ; periods: 4000 samples, 0.25 s
BEEP_SAMPLES:   equ BEEP_CYCLES * 2 * BEEP_HALF
BEEP_SILENCE:   equ 16              ; zero samples after the tone
BEEP_TONE_UNIT: equ (BEEP_ADDRESS / 2) & 0xFFFF ; the runs' starts in 2-byte units
BEEP_QUIET_UNIT: equ ((BEEP_ADDRESS + BEEP_SAMPLES) / 2) & 0xFFFF
BEEP_LEVEL:     equ 0x40
BEEP_VOLUME:    equ 32
BEEP_TIMEOUT:   equ 3               ; seconds

; Variables, after the serial module's
beep_bit:       equ serial_vars_end ; the channel's bit in the run/stop bits
beep_done:      equ beep_bit + 1    ; set by the end interrupt
beep_port:      equ beep_done + 1   ; port of the channel's location register
beep_hook:      equ beep_port + 1   ; the sound hook before the beep's (2 bytes)
beep_start:     equ beep_hook + 2 ; low byte of the uptime seconds at the start
sound_vars_end: equ beep_start + 1
                if sound_vars_end > IRQ_PAGE * 256
                ds -1               ; the modules' variables have outgrown their space
                endif

beep_usage:     db "beep [CHANNEL]", 0
beep_summary:   db "1000 Hz tone on channel 0-3", 0

cmd_beep:       ld c, 0                         ; channel 0 unless given
                call parse_skip
                jr z, beep_channel
                call parse_hex
                jp c, cmd_usage
                call parse_end
                jp c, cmd_usage
                ld a, d
                or a
                jp nz, cmd_usage
                ld a, e
                cp 4
                jp nc, cmd_usage
                ld c, a
beep_channel:   push bc
                call beep_make
                pop bc
                call beep_setup
                call con_print
                db "Beep on channel ", 0
                ld a, c
                add a, '0'
                call con_putc
                call con_print
                db "...", 0
                call beep_play
                call con_space
                call con_puts
                jp con_newline

beep_ended:     db "done", 0
beep_stopped:   db "stopped", 0
beep_no_end:    db "no end of sample: sound output off?", 0

; Writes the square wave and the silence after it into bank BEEP_BANK.
beep_make:      ld a, BEEP_BANK
                out (P_MEM_SELECT), a
                ld hl, BEEP_WINDOW
                ld c, BEEP_CYCLES
beep_make_period: ld a, BEEP_LEVEL
                call beep_make_half
                ld a, -BEEP_LEVEL & 0xFF
                call beep_make_half
                dec c
                jr nz, beep_make_period
                xor a
                ld b, BEEP_SILENCE
                call beep_make_sample
                xor a
                out (P_MEM_SELECT), a
                ret
beep_make_half: ld b, BEEP_HALF
beep_make_sample: ld (hl), a
                inc hl
                djnz beep_make_sample
                ret

; Stops channel C (0-3) and sets it up for the tone: beep_bit, beep_port, its rate, volume
; and run. Keeps C.
beep_setup:     ld a, 1
                ld b, c
                inc b
                jr beep_setup_count
beep_setup_shift: add a, a
beep_setup_count: djnz beep_setup_shift
                ld (beep_bit), a
                call beep_stop
                ld a, c
                add a, a
                add a, a
                add a, P_SND_LOCATION
                ld (beep_port), a
                push bc
                add a, SND_PERIOD
                ld c, a
                ld b, (SND_CLOCK / BEEP_RATE) >> 8
                ld a, (SND_CLOCK / BEEP_RATE) & 0xFF
                out (c), a                      ; period
                inc c
                ld b, 0
                ld a, BEEP_VOLUME
                out (c), a                      ; volume
                pop bc
                push bc
                ld a, c
                add a, P_SND_LOCATION_HI
                ld c, a
                ld b, 0
                ld a, BEEP_ADDRESS >> 17
                out (c), a                      ; start bits 18-17, the same for both runs
                pop bc
                ld hl, BEEP_TONE_UNIT
                ld de, BEEP_SAMPLES / 2
                ; fall through to beep_run

; Sets the channel's run: start HL and length DE, both in 2-byte units. A playing channel
; takes them when its run ends. Keeps BC, DE, HL.
beep_run:       push bc
                ld a, (beep_port)
                ld c, a
                ld b, h                         ; the high byte on the port address
                ld a, l
                out (c), a                      ; location
                inc c
                ld b, d
                ld a, e
                out (c), a                      ; duration
                pop bc
                ret

; Plays the channel of beep_bit until the end of its run; returns HL = the outcome's text.
beep_play:      xor a
                ld (beep_done), a
                call beep_clear_end
                ld hl, (sound_hook + 1)         ; the beep takes the sound interrupt
                ld (beep_hook), hl
                ld hl, beep_end
                ld (sound_hook + 1), hl
                ld a, IRQ_SOUND
                call irq_enable
                ld a, (clk_seconds)
                ld (beep_start), a
                ld a, (beep_bit)
                ld b, a
                in a, (P_SOUND_STATUS)
                or b
                and 0x0F
                out (P_SOUND_RUN), a                ; start it, the others as they are
                ld hl, BEEP_QUIET_UNIT          ; the run after the tone: silence
                ld de, BEEP_SILENCE / 2
                call beep_run
beep_wait:      call con_idle
                ld hl, beep_ended
                ld a, (beep_done)
                or a
                jr nz, beep_finish
                ld hl, beep_stopped
                call con_escape
                jr nz, beep_finish
                ld hl, beep_start
                ld a, (clk_seconds)
                sub (hl)
                cp BEEP_TIMEOUT
                jr c, beep_wait
                ld hl, beep_no_end
beep_finish:    ld a, IRQ_SOUND
                call irq_disable
                push hl
                ld hl, (beep_hook)
                ld (sound_hook + 1), hl
                pop hl
                call beep_stop
                ; fall through to beep_clear_end

; Clears the end flag of the channel of beep_bit.
beep_clear_end: ld a, (beep_bit)
                add a, a
                add a, a
                add a, a
                add a, a
                out (P_IRQ_ACK), a
                ret

; Stops the channel of beep_bit; the others go on as they are. Keeps BC, DE, HL.
beep_stop:      push bc
                ld a, (beep_bit)
                cpl
                ld b, a
                in a, (P_SOUND_STATUS)
                and b
                and 0x0F
                out (P_SOUND_RUN), a
                pop bc
                ret

; Sound hook while the beep plays, with the end flags in A: the end of the beep's run stops
; its channel and sets beep_done. It acknowledges every end flag, which nothing else waits for.
beep_end:       out (P_IRQ_ACK), a
                ld c, a
                ld a, (beep_bit)
                add a, a
                add a, a
                add a, a
                add a, a
                and c
                ret z
                call beep_stop
                ld a, 1
                ld (beep_done), a
                ret
