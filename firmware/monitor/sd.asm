; sd: the SD/MMC card on the SPI port, in 512-byte blocks.
;
;   sd init         resets the card into SPI mode (CMD0), initialises it (CMD55 + ACMD41 until
;                   it leaves the idle state), reads its CSD (CMD9) and reports the capacity;
;                   a failing step is named with the card's answer.
;   sd read BLOCK   reads block BLOCK (hexadecimal) into SD_BUF (CMD17) and shows its first
;                   0x80 bytes as mem does; "mem 8000 200" shows the whole block.
;   sd write BLOCK  writes the 512 bytes at SD_BUF to block BLOCK (CMD24): what sd read read
;                   last, or what recv received there.
; read and write initialise the card first when sd init has not succeeded since the start.
;
; The card takes each byte written to the SPI data port and answers through the same port:
; every read takes the next byte of its answer (0xFF before an answer is ready). Blocks are
; addressed by byte: block N is at N * 512.

P_SD_DATA:      equ 0x0A            ; SPI data: write sends a byte to the card, read takes one

SD_BUF:         equ 0x8000          ; the block buffer, in bank 1 (physical 0x08000)
SD_BLOCK:       equ 512
SD_CMD_GO_IDLE: equ 0               ; CMD0: reset, SPI mode
SD_CMD_CSD:     equ 9               ; CMD9: send the CSD register
SD_CMD_READ:    equ 17              ; CMD17: read one block
SD_CMD_WRITE:   equ 24              ; CMD24: write one block
SD_CMD_APP:     equ 55              ; CMD55: the next command is an application command
SD_ACMD_INIT:   equ 41              ; ACMD41: start initialisation
SD_CRC_GO_IDLE: equ 0x95            ; CMD0's CRC, which the card checks before SPI mode is on
SD_CRC_NONE:    equ 0x01            ; the end bit alone: SPI mode checks no other CRC
SD_IDLE:        equ 0x01            ; R1: in the idle state
SD_TOKEN:       equ 0xFE            ; start of a data block
SD_DATA_MASK:   equ 0x0E            ; data response: bits 3-1 hold the status (bit 0 unused),
SD_DATA_OK:     equ 0x04            ; 010 for a block accepted
SD_WAKE_BYTES:  equ 10              ; 80 clocks with the card not selected
SD_R1_TRIES:    equ 16              ; bytes read for a command's answer
SD_WAIT_TRIES:  equ 0x2000          ; bytes read for a data token or the end of busy
SD_INIT_TRIES:  equ 200             ; ACMD41 attempts
SD_CSD_SIZE:    equ 16

; Variables, after the demo's
sd_ready:       equ demo_vars_end   ; 1 once the card is initialised
sd_block:       equ sd_ready + 1    ; the block of the command
sd_csd:         equ sd_block + 2    ; the card's CSD register (16 bytes)
sd_vars_end:    equ sd_csd + SD_CSD_SIZE
                if sd_vars_end > IRQ_PAGE * 256
                ds -1               ; the modules' variables have outgrown their space
                endif
                if SD_BUF != 0x8000
                ds -1               ; sd_show_pages name the buffer's address
                endif

sd_usage:       db "sd CMD [BLOCK]", 0
sd_summary:     db "SD card: CMD init, read, write", 0
sd_usage_all:   db "Usage: sd init, sd read BLOCK, sd write BLOCK", 0
sd_init_word:   db "init", 0
sd_read_word:   db "read", 0
sd_write_word:  db "write", 0
sd_show_args:   db "8000 80", 0     ; mem's arguments: the first 0x80 bytes of SD_BUF

cmd_sd:         ld de, sd_init_word
                call parse_keyword
                jp z, sd_init_cmd
                ld de, sd_read_word
                call parse_keyword
                jp z, sd_read_cmd
                ld de, sd_write_word
                call parse_keyword
                jp z, sd_write_cmd
sd_bad_usage:   ld hl, sd_usage_all
                jp cmd_fail

; sd init
sd_init_cmd:    call parse_end
                jp c, sd_bad_usage
                call sd_init
                call con_print
                db "SD card ready, ", 0
                call sd_capacity
                call con_hex8
                call con_hex16
                call con_print
                db " blocks of 512 bytes.", 10, 0
                ret

; sd read BLOCK
sd_read_cmd:    call sd_block_arg
                push bc
                push de
                call sd_ensure_ready
                pop de
                pop bc
                ld a, SD_CMD_READ
                call sd_command
                ld hl, sd_step_read
                jp c, sd_fail
                or a
                jp nz, sd_fail
                call sd_data_start
                ld hl, SD_BUF
                call sd_read_block
                call con_print
                db "Block ", 0
                ld hl, (sd_block)
                call con_hex16
                call con_print
                db " read into 8000-81FF:", 10, 0
                ld hl, sd_show_args
                jp cmd_mem

; sd write BLOCK
sd_write_cmd:   call sd_block_arg
                push bc
                push de
                call sd_ensure_ready
                pop de
                pop bc
                ld a, SD_CMD_WRITE
                call sd_command
                ld hl, sd_step_write
                jp c, sd_fail
                or a
                jp nz, sd_fail
                ld a, 0xFF                      ; a gap, then the block
                out (P_SD_DATA), a
                ld a, SD_TOKEN
                out (P_SD_DATA), a
                ld hl, SD_BUF
                ld bc, P_SD_DATA                ; B = 0: 256 bytes a round
                otir
                otir
                ld a, 0xFF                      ; the block's CRC, not checked
                out (P_SD_DATA), a
                out (P_SD_DATA), a
                call sd_wait_byte               ; the data response
                ld hl, sd_step_data
                jp c, sd_fail
                ld b, a
                and SD_DATA_MASK
                cp SD_DATA_OK
                ld a, b
                jp nz, sd_fail
                call sd_wait_idle
                ld hl, sd_step_busy
                jp c, sd_fail
                call con_print
                db "Block ", 0
                ld hl, (sd_block)
                call con_hex16
                call con_print
                db " written from 8000-81FF.", 10, 0
                ret

; The command's BLOCK argument and the end of the line: the block number in sd_block and its
; byte address in B, C, D, E (most significant byte first).
sd_block_arg:   call parse_hex
                jp c, sd_bad_usage
                call parse_end
                jp c, sd_bad_usage
                ld (sd_block), de
                ld b, 0                         ; address = block * 512
                ld a, d
                add a, a
                rl b
                ld c, a
                ld a, e
                add a, a
                jr nc, sd_block_arg_hi
                inc c
sd_block_arg_hi: ld d, a
                ld e, 0
                ret

; Reports that step HL failed with the card's answer A, and ends the command.
sd_fail:        push af
                xor a
                ld (sd_ready), a
                call con_print
                db "SD card: ", 0
                call con_puts
                call con_print
                db " failed, answer ", 0
                pop af
                call con_hex8
                ld hl, sd_fail_end
                jp cmd_fail
sd_fail_end:    db ".", 0

sd_step_reset:  db "reset (CMD0)", 0
sd_step_app:    db "application command (CMD55)", 0
sd_step_init:   db "initialise (ACMD41)", 0
sd_step_csd:    db "read CSD (CMD9)", 0
sd_step_read:   db "read (CMD17)", 0
sd_step_write:  db "write (CMD24)", 0
sd_step_data:   db "write data", 0
sd_step_busy:   db "write busy", 0
sd_step_token:  db "data token", 0

; Initialises the card unless that has been done.
sd_ensure_ready: ld a, (sd_ready)
                or a
                ret nz
                ; fall through to sd_init

; Puts the card into SPI mode and initialises it; reads its CSD into sd_csd. Ends the command
; with a message when a step fails.
sd_init:        xor a
                ld (sd_ready), a
                ld b, SD_WAKE_BYTES
                ld a, 0xFF
sd_wake:        out (P_SD_DATA), a
                djnz sd_wake
                ld a, SD_CMD_GO_IDLE
                call sd_command_0
                ld hl, sd_step_reset
                jp c, sd_fail
                cp SD_IDLE
                jp nz, sd_fail
                ld l, SD_INIT_TRIES
sd_init_again:  push hl
                ld a, SD_CMD_APP
                call sd_command_0
                ld hl, sd_step_app
                jp c, sd_fail
                cp SD_IDLE + 1                  ; 0 or idle
                jp nc, sd_fail
                ld a, SD_ACMD_INIT
                call sd_command_0
                ld hl, sd_step_init
                jp c, sd_fail
                pop hl
                or a
                jr z, sd_init_csd               ; ready
                cp SD_IDLE
                jr nz, sd_init_fail
                dec l
                jr nz, sd_init_again
sd_init_fail:   ld hl, sd_step_init
                jp sd_fail
sd_init_csd:    ld a, SD_CMD_CSD
                call sd_command_0
                ld hl, sd_step_csd
                jp c, sd_fail
                or a
                jp nz, sd_fail
                call sd_data_start
                ld hl, sd_csd
                ld b, SD_CSD_SIZE
                call sd_read_bytes
                ld a, 1
                ld (sd_ready), a
                ret

; Waits for the start token of a data block; ends the command when another byte comes.
sd_data_start:  call sd_wait_byte
                ld hl, sd_step_token
                jp c, sd_fail
                cp SD_TOKEN
                jp nz, sd_fail
                ret

; Reads a 512-byte block to HL.
sd_read_block:  ld bc, P_SD_DATA                ; B = 0: 256 bytes a round
                inir
                inir
                ld b, 0
                ; fall through to sd_read_bytes

; Reads B bytes to HL (B = 0: none), then the two CRC bytes that end a data block.
sd_read_bytes:  inc b
                jr sd_read_count
sd_read_byte:   in a, (P_SD_DATA)
                ld (hl), a
                inc hl
sd_read_count:  djnz sd_read_byte
                in a, (P_SD_DATA)
                in a, (P_SD_DATA)
                ret

; Sends command A with the argument 0.
sd_command_0:   ld bc, 0
                ld d, b
                ld e, b
                ; fall through to sd_command

; Sends command A with the argument B, C, D, E (most significant byte first) and returns the
; card's R1 answer in A: carry set when none came.
sd_command:     push af
                or 0x40                         ; start and transmission bits
                out (P_SD_DATA), a
                ld a, b
                out (P_SD_DATA), a
                ld a, c
                out (P_SD_DATA), a
                ld a, d
                out (P_SD_DATA), a
                ld a, e
                out (P_SD_DATA), a
                pop af
                or a
                ld a, SD_CRC_GO_IDLE
                jr z, sd_command_crc
                ld a, SD_CRC_NONE
sd_command_crc: out (P_SD_DATA), a
                ld b, SD_R1_TRIES
sd_r1:          in a, (P_SD_DATA)
                or a
                ret p                           ; an R1 answer has bit 7 clear
                djnz sd_r1
                scf
                ret

; Reads until a byte other than 0xFF comes and returns it in A; carry set when none came.
sd_wait_byte:   ld bc, SD_WAIT_TRIES
sd_wait_byte_next: in a, (P_SD_DATA)
                cp 0xFF
                jr nz, sd_wait_byte_got
                dec bc
                ld a, b
                or c
                jr nz, sd_wait_byte_next
                dec a                           ; 0xFF
                scf
                ret
sd_wait_byte_got: or a                          ; no carry
                ret

; Waits while the card is busy writing (it answers 0x00 until it has finished, then 0xFF);
; carry set when it does not finish.
sd_wait_idle:   ld bc, SD_WAIT_TRIES
sd_wait_idle_next: in a, (P_SD_DATA)
                cp 0xFF
                ret z
                dec bc
                ld a, b
                or c
                jr nz, sd_wait_idle_next
                scf
                ret

; A:HL = the card's capacity in 512-byte blocks from its CSD (version 1):
; (C_SIZE + 1) << (C_SIZE_MULT + 2 + READ_BL_LEN - 9).
sd_capacity:    ld a, (sd_csd + 6)              ; C_SIZE bits 11-10 in bits 1-0
                and 3
                ld h, a
                ld a, (sd_csd + 7)              ; bits 9-2
                ld l, a
                ld a, (sd_csd + 8)              ; bits 1-0 in bits 7-6
                add a, a
                adc hl, hl
                add a, a
                adc hl, hl
                inc hl                          ; C_SIZE + 1
                ld a, (sd_csd + 9)              ; C_SIZE_MULT bits 2-1 in bits 1-0
                and 3
                ld b, a
                ld a, (sd_csd + 10)             ; bit 0 in bit 7
                rlca
                and 1
                sla b
                or b
                ld b, a                         ; C_SIZE_MULT
                ld a, (sd_csd + 5)              ; READ_BL_LEN in bits 3-0
                and 0x0F
                add a, b
                sub 7                           ; 9 - 2
                ld b, a
                xor a
                inc b
sd_capacity_shift: dec b
                ret z
                add hl, hl
                rla
                jr sd_capacity_shift
