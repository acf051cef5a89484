#ifndef _UART_H_
#define _UART_H_

extern bit flag;

int add(int a, int b);

void init();

void Init_Interrupt();

#endif
