#pragma once
// The Debug menu's auto trace and auto step items: whether each is enabled and
// what it reads, by the driver's command-state flags and by which of the two
// runs. One table for the router's tests with and without a window.
#include <string>
#include <vector>

#include "abi/CommandIds.h"
#include "abi/GlobalData.h"

namespace kiv::test {

struct AutoRepetitionRow {
    std::vector<int> flags; // command-state slots the driver enables
    UINT start;             // the item started; 0: neither runs
    bool traceEnabled;
    std::string traceText;
    bool stepEnabled;
    std::string stepText;
};

inline std::vector<AutoRepetitionRow> AutoRepetitionRows() {
    const std::string trace = "\xd7\xd4\xb6\xaf\xb8\xfa\xd7\xd9(&C)...",
                      step = "\xd7\xd4\xb6\xaf\xb5\xa5\xb2\xbd(&M)...";
    const std::string stopTrace = "\xcd\xa3\xd6\xb9" + trace;
    const std::string stopStep = "\xcd\xa3\xd6\xb9\xd7\xd4\xb6\xaf\xb5\xa5\xb2\xbd(&C)...";
    return {
        {{}, 0, false, trace, false, step},
        {{CS_AUTO_TRACE}, 0, true, trace, false, step},
        {{CS_AUTO_TRACE, CS_AUTO_STEP}, 0, true, trace, true, step},
        // A running one can always be stopped, whatever the driver says now.
        {{}, ID_DEBUG_AUTO_TRACE, true, stopTrace, false, step},
        {{CS_AUTO_TRACE, CS_AUTO_STEP}, ID_DEBUG_AUTO_TRACE, true, stopTrace, false, step},
        {{CS_AUTO_TRACE, CS_AUTO_STEP}, ID_DEBUG_AUTO_STEP, false, trace, true, stopStep},
    };
}

} // namespace kiv::test
