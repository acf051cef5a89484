#include "REG51.H"
#include "io.h"
