#include "REG51.H"
void main()
{
//ÊäÈë³ÌĞò´úÂë
}

