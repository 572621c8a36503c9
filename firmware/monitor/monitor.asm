; Monitor placeholder: stops the CPU. The boot ROM enters it at 0x2000 with interrupts
; disabled and SP = 0x1000.

            org 0x2000
start:      di
stop:       halt
            jr stop
