;; crt0 for programs built with velk-sdcc: the first code of the EEPROM image's body, entered by
;; the boot ROM at 0x1000 with interrupts off.
;;
;; Memory layout (the linker's, set by velk-sdcc):
;;   0x1000-0x6FFF  the body: this start-up code, the program's code and constants, and the
;;                  initial values of its initialised variables (at most 0x6000 bytes, the
;;                  boot ROM's limit)
;;   0x8000-0xBFFF  the variables (_DATA, _INITIALIZED, _BSS), physical 0x08000 with the paging
;;                  registers as set here
;;   0xC000-0xDFFF  free for the video RAM window (velk_video_window)
;;   0xE000-0xFCFF  the stack, from 0xFD00 down
;;   0xFD00-0xFDFF  the interrupt mode 2 table: the board's interrupt data byte is 1, so the CPU
;;                  takes the handler's address from 0xFD01
;; The registers at 0x0000-0x07FF and the boot ROM's buffers at 0x0800-0x0FFF stay as they are.
;;
;; It sets the stack and the paging registers, clears the variables and copies their initial
;; values, installs velk_irq_dispatch in the mode 2 table, enables interrupts (no source is
;; enabled until velk_irq_set) and calls main. When main returns the CPU idles, still serving
;; interrupts.
        .module crt0
        .globl  _main
        .globl  _velk_irq_dispatch

STACK_TOP       = 0xFD00
IM2_TABLE       = 0xFD00

        ;; The order of the areas for the linker, which places _CODE at 0x1000 with this
        ;; file's code first: code, the initial values and the start-up code that copies them;
        ;; the variables are placed apart (--data-loc).
        .area   _CODE
        .area   _HOME
        .area   _INITIALIZER
        .area   _GSINIT
        .area   _GSFINAL

        .area   _DATA
        .area   _INITIALIZED
        .area   _BSEG
        .area   _BSS
        .area   _HEAP

        .area   _CODE
init:
        di
        ld      sp, #STACK_TOP
        xor     a
        out     (0x01), a               ; sys_irq_enable: no source
        out     (0x00), a               ; sys_mem_select: bank 1 (physical 0x08000) above 0x8000
        out     (0x0B), a               ; sys_alt_write_page: registers at 0x0200-0x07FF
        out     (0x20), a               ; sys_low_page: physical 0x00000 at 0x0000-0x7FFF
        call    gsinit
        ld      hl, #_velk_irq_dispatch
        ld      (IM2_TABLE + 1), hl
        ld      a, #>IM2_TABLE
        ld      i, a
        im      2
        ei
        call    _main
idle:
        halt
        jr      idle

        .area   _GSINIT
gsinit::
        ;; Variables without an initial value: zero.
        ld      bc, #l__DATA
        ld      a, b
        or      a, c
        jr      z, data_done
        ld      hl, #s__DATA
        ld      (hl), #0
        dec     bc
        ld      a, b
        or      a, c
        jr      z, data_done
        ld      e, l
        ld      d, h
        inc     de
        ldir
data_done:
        ld      bc, #l__BSS
        ld      a, b
        or      a, c
        jr      z, bss_done
        ld      hl, #s__BSS
        ld      (hl), #0
        dec     bc
        ld      a, b
        or      a, c
        jr      z, bss_done
        ld      e, l
        ld      d, h
        inc     de
        ldir
bss_done:
        ;; Variables with an initial value: copied from the body.
        ld      bc, #l__INITIALIZER
        ld      a, b
        or      a, c
        jr      z, init_done
        ld      de, #s__INITIALIZED
        ld      hl, #s__INITIALIZER
        ldir
init_done:

        .area   _GSFINAL
        ret
