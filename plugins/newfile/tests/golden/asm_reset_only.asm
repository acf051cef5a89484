?STACK	SEGMENT IDATA
;==============================================================================
	RSEG	?STACK
	DS	1
;==============================================================================
	CSEG	AT	0000H
	ORG	0000H
	JMP	START

START:
	MOV	R0,#7FH
	CLR	A
	MOV	@R0,A
	DJNZ	R0,$-1
	MOV	SP,#?STACK-1
LOOP:
; ‰»Î≥Ã–Ú¥˙¬Î
	JMP	LOOP

	END
