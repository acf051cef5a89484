// A fake breakpoint library whose size comes from KIV_FAKE_BP_SIZE.
#include <cstdlib>

#include "abi/GlobalData.h"

extern "C" __attribute__((visibility("default"))) int GetBreakPointSize(GLOBALDATA*) {
    const char* size = std::getenv("KIV_FAKE_BP_SIZE");
    return size ? std::atoi(size) : 24640;
}
