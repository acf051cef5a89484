#pragma once
// The new-file wizard's export now lives with the other plug-in contracts.
#include "abi/ScaffoldExports.h"
