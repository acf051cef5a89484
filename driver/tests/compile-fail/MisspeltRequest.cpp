// Compiled by the test driver_misspelt_request_fails_to_compile, which
// expects the compiler to refuse the second request and only that one.
#include "driver/EmulatorCommand.h"

kiv::driver::EmulatorRequest known("Cmd_Run");
kiv::driver::EmulatorRequest misspelt("Cmd_Rnu");
