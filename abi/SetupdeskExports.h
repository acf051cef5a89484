#pragma once
// The export of the device driver manager ("Setupdesk.dll", loaded from the
// program folder as Setupdesk.so).
#include "abi/GlobalData.h"

extern "C" {
// Lets the user choose the active emulator driver (mode 1, or any mode when
// _GeneralOption's DriverManagerAlwaysShow is 1), or in mode 0 picks the driver
// serving szUnknownEmulator without asking when there is one. The choice is
// left in szNewDriverFile ("" for none) and announced to hMainWnd with
// UM_DRIVER_CHANGED; after Cancel szNewDriverFile is "" and nothing is sent.
// A null block does nothing.
typedef void (*PFN_CallSetupdesk)(GLOBALDATA* block, int mode);
}

inline constexpr const char* kSetupdeskLibraryName = "Setupdesk.dll";
