BUF	SEGMENT DATA
PROG	SEGMENT CODE
;==============================================================================
	RSEG	BUF
;DataName:	DS	1

	CSEG
	ORG	001BH
	JMP	TIME1_ROUTING

TIME1_ROUTING:
;输入程序代码
	RETI

	RSEG	PROG
;输入程序代码

	END
