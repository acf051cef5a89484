#include "REG52.H"
#include "math.h"
#include "Uart.h"
void SERIAL_ROUTING() interrupt 4 using 1
{
//输入程序代码
}

void INIT_TIME1()
{
	TMOD &= 0x0F;
	TMOD |= 0x20;
	IP &= 0xF7;
	IE &= 0xF7;
}

void INIT_SERIAL()
{
	SCON = 0x50;
	PCON &= 0x7F;
	TH1 = 0xFD;
	TL1 = 0xFD;
	TMOD &= 0x0F;
	TMOD |= 0x20;
	TR1 = 1;
	IP |= 0x10;
	IE |= 0x10;
}

bit flag;

int add(int a, int b)
{
	unsigned char i;
//输入程序代码
}

void init()
{
//输入程序代码
}

void Init_Interrupt()
{
	INIT_TIME1();
	INIT_SERIAL();
}

void main()
{
	Init_Interrupt();
//输入程序代码
}

