VARS	SEGMENT DATA
;==============================================================================
	RSEG	VARS
;DataName:	DS	1

	CSEG
	END
