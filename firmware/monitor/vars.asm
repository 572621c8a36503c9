; The monitor's variables in RAM from MON_VARS (0x7600); start-up clears them to zero. Each
; equate places one variable right after the one before it.

irq_mask:       equ MON_VARS            ; sys_irq_enable bits in force, without the master bit
mouse_hook:     equ irq_mask + 1        ; JP to the mouse byte handler (3 bytes)
raster_hook:    equ mouse_hook + 3      ; JP to the raster interrupt handler (3 bytes)
sound_hook:     equ raster_hook + 3     ; JP to the sound interrupt handler (3 bytes)

; Console (console.asm)
vid_saved_mem:  equ sound_hook + 3      ; sys_mem_select while the video window is mapped
con_row:        equ vid_saved_mem + 1   ; cursor row, 1..TEXT_ROWS-1
con_col:        equ con_row + 1         ; cursor column, 0..TEXT_COLS-1
cur_shown:      equ con_col + 1         ; 1 while the cursor is drawn in inverse video
status_text:    equ cur_shown + 1       ; the clock's text for the status line (16 bytes)
num_text:       equ status_text + 16    ; a number as text (8 bytes)

; Clock (clock.asm)
clk_seconds:    equ num_text + 8        ; uptime in seconds, 32 bits, little-endian
clk_sec:        equ clk_seconds + 4     ; uptime as hours (16 bits), minutes and seconds
clk_min:        equ clk_sec + 1
clk_hour:       equ clk_min + 1
clk_fraction:   equ clk_hour + 2        ; part of a second gone, in units of 512 cycles
clk_changed:    equ clk_fraction + 2    ; set each second, cleared when the clock is shown
blink_ticks:    equ clk_changed + 1     ; timer ticks since the cursor last changed
blink_due:      equ blink_ticks + 1     ; set when the cursor should change

; Keyboard (ps2.asm)
kb_flags:       equ blink_due + 1       ; scan code decoder state, KF_ bits
kb_head:        equ kb_flags + 1        ; next place that the interrupt fills, 0..KB_SIZE-1
kb_tail:        equ kb_head + 1         ; next place that con_getkey takes
kb_buf:         equ kb_tail + 1         ; the key buffer (KB_SIZE bytes)
KB_SIZE:        equ 16

; Command line (cmdline.asm)
cmd_sp:         equ kb_buf + KB_SIZE    ; SP at the call of a command handler
cmd_current:    equ cmd_sp + 2          ; table entry of the running command
line_buf:       equ cmd_current + 2     ; the command line being typed (LINE_MAX + 1 bytes)
LINE_MAX:       equ 47

vars_end:       equ line_buf + LINE_MAX + 1
                if vars_end > MODULE_VARS
                ds -1                   ; the variables have grown into the modules' space
                endif
