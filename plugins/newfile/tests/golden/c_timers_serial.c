#include "REG51.H"
void INT1_ROUTING() interrupt 2 using 0
{
// ‰»Î≥Ã–Ú¥˙¬Î
}

void INIT_INT0()
{
	IT0 = 0;
	IP &= 0xFE;
	IE &= 0xFE;
}

void INIT_TIME1()
{
	TMOD &= 0x0F;
	TMOD |= 0xD0;
	IP &= 0xF7;
	IE &= 0xF7;
}

void INIT_SERIAL()
{
	SCON = 0xF0;
	PCON &= 0x7F;
	TH1 = 0xE8;
	TL1 = 0xE8;
	TMOD &= 0x0F;
	TMOD |= 0x20;
	TR1 = 1;
	IP |= 0x10;
	IE &= 0xEF;
}

void Init_Interrupt();

void Init_Interrupt()
{
	INIT_INT0();
	INIT_TIME1();
	INIT_SERIAL();
}

