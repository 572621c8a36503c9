; The block that the end-to-end boot test stores in the EEPROM. The boot ROM (eeprom_boot.asm)
; copies it to 0x8000 and jumps there. It leaves a pattern that the test finds in the RAM dump:
; 0x9000 + i holds i XOR 0xA5 for i = 0..255, and 0x9100 holds the text "EEPROM BOOT OK".

PATTERN:    equ 0x9000
SIGNATURE:  equ 0x9100

            org 0x8000
            ld hl, PATTERN
fill:
            ld a, l
            xor 0xA5
            ld (hl), a
            inc l
            jr nz, fill             ; 256 bytes, until L wraps to 0

            ld hl, signature
            ld de, SIGNATURE
            ld bc, signature_end - signature
            ldir

done:       jr done                 ; stay here until the test shuts the board down

signature:  defm "EEPROM BOOT OK"
signature_end:
