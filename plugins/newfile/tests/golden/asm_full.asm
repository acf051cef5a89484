;==============================================================================
$SET (_UART_)
$SET (DEBUG, FAST)
;==============================================================================
$NOMOD51
$INCLUDE (REG52.INC)
$INCLUDE (Uart.inc)
;======================================================
DELAY	MACRO	N
;输入宏体
ENDM
;==============================================================================
FLAGS	SEGMENT BIT
VARS	SEGMENT DATA
PROG	SEGMENT CODE
?STACK	SEGMENT IDATA
;==============================================================================
	RSEG	FLAGS
;BitName:	DBIT	1

	RSEG	VARS
;DataName:	DS	1

	RSEG	?STACK
	DS	1
;==============================================================================
	CSEG	AT	0000H
	ORG	0000H
	JMP	START

	USING	1
	ORG	0003H
	JMP	INT0_ROUTING

	ORG	0023H
	JMP	SERIAL_ROUTING

INT0_ROUTING:
;输入程序代码
	RETI

SERIAL_ROUTING:
;输入程序代码
	RETI

	RSEG	PROG
;输入程序代码

INIT_INT0:
	CLR	IT0
	SETB	IP.0
	SETB	IE.0
	RET

INIT_TIME0:
	ANL	TMOD,#0F0H
	ORL	TMOD,#01H
	CLR	IP.1
	CLR	IE.1
	RET

INIT_TIME1:
	ANL	TMOD,#0FH
	ORL	TMOD,#20H
	CLR	IP.3
	CLR	IE.3
	RET

INIT_SERIAL:
	MOV	SCON,#050H
	ORL PCON,#080H
	MOV	TH1,#0FDH
	MOV	TL1,#0FDH
	ANL	TMOD,#0FH
	ORL	TMOD,#20H
	SETB	TR1
	CLR	IP.4
	SETB	IE.4
	RET

START:
	MOV	R0,#7FH
	CLR	A
	MOV	@R0,A
	DJNZ	R0,$-1
	MOV	SP,#?STACK-1
	CALL	INIT_INT0
	CALL	INIT_TIME0
	CALL	INIT_TIME1
	CALL	INIT_SERIAL
LOOP:
;输入程序代码
	JMP	LOOP

	END
