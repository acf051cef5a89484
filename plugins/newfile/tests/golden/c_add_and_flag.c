#include "REG51.H"
bit flag;

int add(int a, int b);

int add(int a, int b)
{
	unsigned char i;
//ÊäÈë³ÌĞò´úÂë
}

