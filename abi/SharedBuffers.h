#pragma once
// Life cycle of the GLOBALDATA buffers, for the main program (and tests).
// No other module allocates or frees a buffer of the block.
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "abi/GlobalData.h"

namespace kiv {

// Sizes of the nineteen buffers in slot order, as this build lays them out.
inline constexpr std::size_t kSlotBufferSize[GLOBALDATA_SLOTS] = {
    sizeof(_EditorOption),     sizeof(_DebugState),        sizeof(_BreakPointBuffer), sizeof(_GeneralOption),
    sizeof(_SfrTable),         sizeof(_RegisterTable),     sizeof(_CommandState),     sizeof(_WindowOption),
    sizeof(_ColorOption),      sizeof(_OptionDialogState), sizeof(_SystemState),      sizeof(_WorkPath),
    sizeof(_ListTable),        sizeof(_CompileInfo),       sizeof(_OpenFileList),     sizeof(_DriverBuffer),
    sizeof(_DebugWindowTable), sizeof(_PaneTable),         sizeof(_DebugOption)};

// The order in which the buffers are allocated and freed.
inline constexpr int kSlotLifeOrder[GLOBALDATA_SLOTS] = {1,  0,  3, 4,  7, 8, 9,  10, 11, 12,
                                                         13, 14, 2, 15, 5, 6, 16, 17, 18};

namespace detail {
// Calls f(slot pointer by reference) for slot n.
template <class F> void WithSlot(GLOBALDATA& g, int n, F&& f) {
    switch (n) {
    case SLOT_EDITOR_OPTION:
        f(g.pEditorOption);
        break;
    case SLOT_DEBUG_STATE:
        f(g.pDebugState);
        break;
    case SLOT_BREAKPOINT_BUFFER:
        f(g.pBreakPointBuffer);
        break;
    case SLOT_GENERAL_OPTION:
        f(g.pGeneralOption);
        break;
    case SLOT_SFR_TABLE:
        f(g.pSfrTable);
        break;
    case SLOT_REGISTER_TABLE:
        f(g.pRegisterTable);
        break;
    case SLOT_COMMAND_STATE:
        f(g.pCommandState);
        break;
    case SLOT_WINDOW_OPTION:
        f(g.pWindowOption);
        break;
    case SLOT_COLOR_OPTION:
        f(g.pColorOption);
        break;
    case SLOT_OPTION_DIALOG_STATE:
        f(g.pOptionDialogState);
        break;
    case SLOT_SYSTEM_STATE:
        f(g.pSystemState);
        break;
    case SLOT_WORK_PATH:
        f(g.pWorkPath);
        break;
    case SLOT_LIST_TABLE:
        f(g.pListTable);
        break;
    case SLOT_COMPILE_INFO:
        f(g.pCompileInfo);
        break;
    case SLOT_OPEN_FILE_LIST:
        f(g.pOpenFileList);
        break;
    case SLOT_DRIVER_BUFFER:
        f(g.pDriverBuffer);
        break;
    case SLOT_DEBUG_WINDOW_TABLE:
        f(g.pDebugWindowTable);
        break;
    case SLOT_PANE_TABLE:
        f(g.pPaneTable);
        break;
    case SLOT_DEBUG_OPTION:
        f(g.pDebugOption);
        break;
    default:
        break;
    }
}

inline void FreeSlot(GLOBALDATA& g, int slot, void (*unloadModule)(HMODULE)) {
    WithSlot(g, slot, [&](auto*& p) {
        using T = std::remove_reference_t<decltype(*p)>;
        if (!p) return;
        if constexpr (std::is_same_v<T, _SfrTable>) {
            std::free(p->pBitSfr);
            std::free(p->pSfr);
            std::free(p->pSfrView);
        } else if constexpr (std::is_same_v<T, _DebugWindowTable>) {
            std::free(p->pMemoryItems);
            std::free(p->pDisasmItems);
            std::free(p->pStatusItems);
        } else if constexpr (std::is_same_v<T, _BreakPointBuffer>) {
            if (p->hBreakPointModule && unloadModule) unloadModule(p->hBreakPointModule);
            std::free(p->pBreakPointMap);
        } else if constexpr (std::is_same_v<T, _DriverBuffer>) {
            std::free(p->pWorkBuffer);
        }
        std::free(p);
        p = nullptr;
    });
}
} // namespace detail

// Allocates every buffer zeroed. Returns 1; on an allocation failure frees
// what it allocated, leaves every slot null and returns 0.
inline int AllocateSharedBuffers(GLOBALDATA& g) {
    for (int slot : kSlotLifeOrder) {
        bool ok = true;
        detail::WithSlot(g, slot, [&](auto*& p) {
            using T = std::remove_reference_t<decltype(*p)>;
            p = static_cast<T*>(std::calloc(1, sizeof(T)));
            ok = p != nullptr;
        });
        if (!ok) {
            for (int s = 0; s < GLOBALDATA_SLOTS; ++s)
                detail::FreeSlot(g, s, nullptr);
            return 0;
        }
    }
    return 1;
}

// After the environment is loaded: program counter bank 0, debug state reset.
inline void ResetDebugState(GLOBALDATA& g) {
    if (g.pSystemState) g.pSystemState->nPcBank = 0;
    if (g.pDebugState) {
        g.pDebugState->bSourceDebug = 0;
        g.pDebugState->nRefreshMark = 0;
        g.pDebugState->pDebugTable = nullptr;
        g.pDebugState->nStarted = 1;
    }
}

// Frees every buffer and nulls its slot. The arrays of slots 4 and 16, the
// breakpoint bit map and the driver work buffer are freed first (all are
// malloc'd by their writers); the breakpoint library is handed to
// `unloadModule` when one is given. Returns 1.
inline int FreeSharedBuffers(GLOBALDATA& g, void (*unloadModule)(HMODULE) = nullptr) {
    for (int slot : kSlotLifeOrder)
        detail::FreeSlot(g, slot, unloadModule);
    return 1;
}

} // namespace kiv
