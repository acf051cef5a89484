?STACK	SEGMENT IDATA
;==============================================================================
	RSEG	?STACK
	DS	1
;==============================================================================
	CSEG	AT	0000H
	USING	2
	ORG	000BH
	JMP	TIME0_ROUTING

TIME0_ROUTING:
; ‰»Î≥Ã–Ú¥˙¬Î
	RETI

INIT_TIME0:
	ANL	TMOD,#0F0H
	ORL	TMOD,#0DH
	CLR	IP.1
	SETB	IE.1
	RET

	END
