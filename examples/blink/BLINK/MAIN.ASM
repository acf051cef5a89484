; Blink: toggles P1.0 with a software delay and counts the toggles in R7.
; Two modules: this one holds the reset vector and the main loop, DELAY.ASM
; holds the delay routine it calls.

        NAME    MAIN

        EXTRN   CODE (DELAY)
        PUBLIC  COUNT

LED     BIT     P1.0

MAINSEG SEGMENT CODE
VARS    SEGMENT DATA

        RSEG    VARS
COUNT:  DS      1

        CSEG    AT 0
        LJMP    START

        RSEG    MAINSEG
START:  MOV     SP,#STACK-1
        MOV     COUNT,#0
LOOP:   CPL     LED
        INC     COUNT
        MOV     R7,COUNT
        MOV     A,#10
        CALL    DELAY
        SJMP    LOOP

STACKSEG SEGMENT IDATA
        RSEG    STACKSEG
STACK:  DS      8

        END
