#ifndef _IO_H_
#define _IO_H_

#endif
