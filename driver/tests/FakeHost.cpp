/*
 * Plays the host around one parameter block: the constructor allocates its buffers and stores
 * three window handles in it, and whatever is sent to those windows lands in vectors that tests
 * read.
 */
#include "driver/tests/FakeHost.h"

#include "abi/SharedBuffers.h"

#include <cstdlib>

namespace kiv::driver::test {

FakeHost::FakeHost() {
    kiv::AllocateSharedBuffers(g_);
    g_.pDriverBuffer->pWorkBuffer = std::calloc(1, kWorkBufferSize);
    main_.Register([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // Both parameters are kept raw, so a pointer among them may be dead once the send returns;
        // item lists (pointer in wParam, count in lParam) are therefore copied below.
        mainMessages.push_back({m, w, l});
        if (m == UM_SET_MEMORY_ITEMS) memoryItems.assign((_MemoryItem*)w, (_MemoryItem*)w + l);
        if (m == UM_SET_DISASM_ITEMS) disasmItems.assign((_DisasmItem*)w, (_DisasmItem*)w + l);
        if (m == UM_SET_SFR_VIEW_ITEMS) sfrViewItems.assign((_SfrViewItem*)w, (_SfrViewItem*)w + l);
        if (m == UM_TARGET_STOPPED) stops.push_back(w);
        return 0;
    });
    build_.Register([this](UINT m, WPARAM, LPARAM l) -> LRESULT {
        if (m == UM_ADD_MESSAGE_LINE) buildLines.push_back(reinterpret_cast<_MessageLineItem*>(l)->szMessage);
        return 0;
    });
    debug_.Register([this](UINT m, WPARAM, LPARAM l) -> LRESULT {
        if (m == UM_INSERT_MESSAGE_LINE)
            debugLines.push_back(reinterpret_cast<_MessageLineItem*>(l)->szMessage);
        return 0;
    });
    g_.pSystemState->hMainWnd = main_.hwnd();
    g_.pPaneTable->hMessageWnd = build_.hwnd();
    g_.pPaneTable->hDebugMessageWnd = debug_.hwnd();
}

FakeHost::~FakeHost() {
    kiv::FreeSharedBuffers(g_);
}

// Covers the host's whole life unless a test empties mainMessages, so setup messages count too.
int FakeHost::Count(UINT number) const {
    int n = 0;
    for (const Message& m : mainMessages)
        n += m.number == number;
    return n;
}

} // namespace kiv::driver::test
