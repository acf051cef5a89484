; DELAY: waits about A x 256 x 2 machine cycles. Uses R6; keeps A.

        NAME    DELAYS

        PUBLIC  DELAY

DELAYSEG SEGMENT CODE
        RSEG    DELAYSEG

DELAY:  PUSH    ACC
OUTER:  MOV     R6,#0
INNER:  DJNZ    R6,INNER
        DJNZ    ACC,OUTER
        POP     ACC
        RET

        END
