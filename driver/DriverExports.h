#pragma once
// The driver's export signatures live with the shared contracts, so the host,
// the views and the driver use one definition.
#include "abi/DriverExports.h"
