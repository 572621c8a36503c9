; VELK boot ROM: loads the monitor from the configuration EEPROM and starts it.
;
; The EEPROM image at EEPROM offset 0 is a 10-byte header followed by the body:
;   0-3 "VELK", 4-5 load address, 6-7 body length (1..0x6000), 8-9 the 16-bit sum of the body
;   bytes; words little-endian.
; The body must lie in low RAM at 0x1000-0x7FFF. It is copied to its load address and entered
; there with interrupts disabled, SP = 0x1000 (the stack grows down into 0x0800-0x0FFF) and the
; paging registers all 0 (boot ROM at 0x0000, physical 0x00000-0x07FFF low, 0x08000-0x0FFFF high).
;
; Failures show one colour over the whole screen and halt:
;   blue  (0x00F) no EEPROM image: the header is all zero bytes, as an EEPROM with nothing loaded;
;   red   (0xF00) a bad image: wrong magic, a length out of range, a body outside 0x1000-0x7FFF,
;                 a wrong checksum, or the PIC delivering no byte.

; Board ports
MEM_SELECT:     equ 0x00        ; sys_mem_select
IRQ_ENABLE:     equ 0x01        ; sys_irq_enable
SYSHW_STATUS:   equ 0x09        ; bit 4: a databurst byte is ready
ALT_WRITE_PAGE: equ 0x0B        ; sys_alt_write_page
PIC_PORT:       equ 0x0D        ; write: bit 1 clock, bit 0 data; read: the databurst byte
LOW_PAGE:       equ 0x20        ; sys_low_page

BYTE_READY:     equ 4           ; SysHW status bit
PIC_CLOCK:      equ 0x02        ; PIC port bit 1: clock line

; PIC command frames: preamble, command, then a 24-bit argument least significant byte first
PIC_PREAMBLE:   equ 0x88
PIC_BURST_ADDR: equ 0xD4
PIC_BURST_LEN:  equ 0xE2
PIC_BURST:      equ 0xC9

; Video registers and palette
PALETTE_0:      equ 0x0000      ; entry 0 of the palette: green/blue byte, then red byte
VIDCTRL:        equ 0x0201      ; vreg_vidctrl
SPRCTRL:        equ 0x0207      ; vreg_sprctrl
PALETTE_SELECT: equ 0x020F      ; bit 1 set: choose the target palette, clear: the live one

COLOUR_NO_IMAGE: equ 0x000F     ; blue
COLOUR_BAD_IMAGE: equ 0x0F00    ; red

STACK_TOP:      equ 0x1000
HEADER:         equ 0x0800      ; the header read from the EEPROM
HEADER_SIZE:    equ 10
H_LOAD:         equ HEADER + 4
H_LENGTH:       equ HEADER + 6
H_CHECKSUM:     equ HEADER + 8
MAX_BODY:       equ 0x6000
LOWEST_LOAD:    equ 0x1000
BODY_LIMIT:     equ 0x8000

                org 0x0000
                di
                jr boot

; The NMI (the board's warm boot) enters at 0x0066: start again from the top, which loads the
; monitor afresh from the EEPROM. Interrupts stay off; the NMI is never returned from.
                defs 0x0066 - $
nmi:            jr 0x0000

boot:           ld sp, STACK_TOP
                xor a                   ; paging and interrupts as after a cold reset
                out (IRQ_ENABLE), a
                out (MEM_SELECT), a
                out (ALT_WRITE_PAGE), a
                out (LOW_PAGE), a

; Read the header from EEPROM address 0.
                ld hl, 0
                ld de, HEADER_SIZE
                call start_burst
                ld hl, HEADER
                ld bc, HEADER_SIZE
                call read_burst

; Ten zero bytes: nothing was loaded into the EEPROM.
                ld hl, HEADER
                ld b, HEADER_SIZE
                xor a
any_set:        or (hl)
                inc hl
                djnz any_set
                jr z, no_image

; The magic.
                ld hl, HEADER
                ld de, magic
                ld b, 4
compare_magic:  ld a, (de)
                cp (hl)
                jr nz, bad_image
                inc hl
                inc de
                djnz compare_magic

; The length: 1..MAX_BODY.
                ld bc, (H_LENGTH)
                ld a, b
                or c
                jr z, bad_image
                ld hl, MAX_BODY
                sbc hl, bc              ; carry is clear after OR
                jr c, bad_image

; The body: LOWEST_LOAD <= load address and load address + length <= BODY_LIMIT.
                ld hl, (H_LOAD)
                ld a, h
                cp LOWEST_LOAD / 256
                jr c, bad_image
                add hl, bc
                jr c, bad_image
                ex de, hl               ; DE = end of the body
                ld hl, BODY_LIMIT
                sbc hl, de              ; carry is clear after the ADD
                jr c, bad_image

; Copy the body from EEPROM address HEADER_SIZE and check its sum.
                ld hl, HEADER_SIZE
                ld de, (H_LENGTH)
                call start_burst
                ld hl, (H_LOAD)
                ld bc, (H_LENGTH)
                call read_burst
                ld hl, (H_CHECKSUM)
                or a
                sbc hl, de
                jr nz, bad_image
                ld hl, (H_LOAD)
                jp (hl)

no_image:       ld hl, COLOUR_NO_IMAGE
                jr show_colour
bad_image:      ld hl, COLOUR_BAD_IMAGE

; Shows the colour in HL on the whole screen and stops. Planar mode with the picture inhibited
; and sprites off draws every pixel in palette entry 0; palette 0 is written and shown.
show_colour:    ld a, 0x02
                ld (PALETTE_SELECT), a  ; write palette 0
                xor a
                ld (PALETTE_SELECT), a  ; show palette 0
                ld (SPRCTRL), a
                ld (PALETTE_0), hl
                ld a, 0x04
                ld (VIDCTRL), a
stop:           halt
                jr stop

; PIC databurst: sets the burst address to HL and the length to DE (both below 0x10000), then
; starts the burst. Uses AF, BC, DE, HL.
start_burst:    ld a, PIC_BURST_ADDR
                call send_arg_frame
                ex de, hl
                ld a, PIC_BURST_LEN
                call send_arg_frame
                ld a, PIC_BURST

; Sends the preamble and the command byte in A.
send_frame:     push af
                ld a, PIC_PREAMBLE
                call send_byte
                pop af
                jr send_byte

; Sends the preamble, the command byte in A and the 24-bit argument HL.
send_arg_frame: call send_frame
                ld a, l
                call send_byte
                ld a, h
                call send_byte
                xor a

; Clocks the byte in A out to the PIC, most significant bit first: the PIC takes the data line
; on each rising edge of the clock line. Uses AF and BC.
send_byte:      ld c, a
                ld b, 8
send_bit:       xor a
                rl c
                rla                     ; data bit, clock low
                out (PIC_PORT), a
                or PIC_CLOCK
                out (PIC_PORT), a       ; rising edge
                djnz send_bit
                ret

; Reads BC (at least 1) bytes of the running databurst to HL. Each rising clock edge makes the
; PIC deliver the next byte; the SysHW status says when it is ready. Returns the 16-bit sum of
; the bytes in DE. Goes to bad_image when the PIC delivers nothing.
read_burst:     ld de, 0
next_byte:      xor a
                out (PIC_PORT), a
                ld a, PIC_CLOCK
                out (PIC_PORT), a       ; rising edge: the next byte
                push bc
                ld b, 0                 ; wait for at most 256 polls
wait_ready:     in a, (SYSHW_STATUS)
                bit BYTE_READY, a
                jr nz, byte_ready
                djnz wait_ready
                jr bad_image
byte_ready:     pop bc
                in a, (PIC_PORT)
                ld (hl), a
                inc hl
                add a, e                ; DE += A
                ld e, a
                adc a, d
                sub e
                ld d, a
                dec bc
                ld a, b
                or c
                jr nz, next_byte
                ret

magic:          defm "VELK"
