/*
 * Connects the evaluator to the outside: symbol queries go to the exports of the symbol parser
 * module, and memory access goes to exports of the driver module. ReadValue sits on top and turns
 * the bytes at an item's space and address into its value field, going through CallMemory, which
 * asks MemoryExportName for the export serving that space. Modules and exports are looked up again
 * on each call, so nothing is cached here. Anything unavailable shows up as false, 0 or
 * bReadFailed, not as an evaluator error number.
 */
#include "project/CalcExpress.h"

#include <cstring>

#include "platform/core/Gbk.h"
#include "platform/core/ModuleLoader.h"
#include "project/CalcExpressStages.h"
#include "project/WatchQueries.h"

using namespace kiv::calc;
using kiv::FieldText;

namespace {

// Memory items that serve each space, by name.
const char* const kSpaceItems[5] = {"Code", "Xdata", "Data", "Idata", "Bit"};

} // namespace

// Returns false both for an unknown name and for an unavailable parser module, so callers can't
// tell the two apart. out is cleared just before the export runs; on the earlier exits it is left
// as it was.
bool CCalcExpress::FindVariable(const char* name, _WatchItem& out) {
    kiv::ModuleHandle module;
    auto fn = SymparseExport<PFN_FindVariable>(m_g, "FindVariable", module);
    if (!fn) return false;
    kiv::ModuleCall call(module);
    if (!call.ok()) return false;
    std::memset(&out, 0, sizeof out);
    return fn(m_g, name, &out) != 0;
}

// Fetches the description at index under a type handle. Parse uses index 0 of a pointer's handle
// to get the type it points to.
bool CCalcExpress::GetVariableMem(int handle, int index, _WatchItem& out) {
    kiv::ModuleHandle module;
    auto fn = SymparseExport<PFN_GetVariableMem>(m_g, "GetVariableMem", module);
    if (!fn) return false;
    kiv::ModuleCall call(module);
    if (!call.ok()) return false;
    std::memset(&out, 0, sizeof out);
    return fn(m_g, handle, index, &out) != 0;
}

// A result of 0 can mean no entries or no usable module.
int CCalcExpress::GetVariableMemCount(int handle) {
    kiv::ModuleHandle module;
    auto fn = SymparseExport<PFN_GetVariableMemCount>(m_g, "GetVariableMemCount", module);
    if (!fn) return 0;
    kiv::ModuleCall call(module);
    return call.ok() ? fn(m_g, handle) : 0;
}

// Finds the driver export for a space through the debug window table. The space number indexes
// kSpaceItems directly, so the order of that array must agree with the space numbering. The first
// item with a matching name decides, ignoring case; an empty result means the space can't be
// accessed.
std::string CCalcExpress::MemoryExportName(int space, bool write) const {
    if (space < 0 || space > 4 || !m_g || !m_g->pDebugWindowTable) return {};
    const _DebugWindowTable& t = *m_g->pDebugWindowTable;
    for (int i = 0; t.pMemoryItems && i < t.nMemoryItems; ++i) {
        const _MemoryItem& item = t.pMemoryItems[i];
        if (kiv::GbkEqualNoCase(FieldText(item.szName, sizeof item.szName), kSpaceItems[space]))
            return write ? FieldText(item.szWriteExport, sizeof item.szWriteExport)
                         : FieldText(item.szReadExport, sizeof item.szReadExport);
    }
    return {};
}

// Returns 0 when the export name, driver, export or module call is unavailable, otherwise whatever
// the export returns. data and flags are passed on as bare pointers, so the caller must size them
// for the request.
int CCalcExpress::CallMemory(int space, bool write, std::uint32_t count, std::uint32_t address,
                             std::uint32_t type, std::uint8_t* data, std::uint8_t* flags) {
    const std::string name = MemoryExportName(space, write);
    const kiv::ModuleHandle driver = m_g && m_g->pSystemState ? m_g->pSystemState->hDriver : 0;
    if (name.empty() || !driver) return 0;
    auto fn = kiv::FindExportAs<PFN_WatchMemoryExport>(driver, name.c_str());
    if (!fn) return 0;
    kiv::ModuleCall call(driver);
    if (!call.ok()) return 0;
    // The block lives on the stack and is valid only until the export returns.
    _DriverCallBlock block{count, address, type, data, flags};
    return fn(m_g, &block);
}

int CCalcExpress::ReadTargetByte(std::uint32_t address, std::uint8_t& byte) {
    std::uint8_t flag[1] = {0};
    // Cleared first, so byte is defined even if the call fails; the return value tells whether it
    // was really read.
    byte = 0;
    return CallMemory(WATCH_SPACE_DATA, false, 1, address, WATCH_TYPE_UCHAR, &byte, flag);
}

// Target values are big-endian: the byte at the lowest address is the most
// significant. The data and flag buffers hold four bytes, the most any
// scalar takes.
void CCalcExpress::ReadValue(_WatchItem& v) {
    // Constants and plain numbers carry their value already and have no target memory behind them.
    if (v.nSpace == WATCH_SPACE_CONST || v.nSpace == WATCH_SPACE_NUMBER) return;
    // For the basic types the width table overrides whatever size the item came with.
    if (v.nType >= 0 && v.nType <= 12) v.nSize = kWatchTypeWidths[v.nType];
    if ((v.nType >= 0 && v.nType <= 12) || IsPointer(v.nType)) {
        SetValue(v, 0);
        const int width = v.nSize;
        if (width < 1) return;
        // A wider item would overrun the four-byte buffers, so it is marked as failed with value
        // 0. A width below 1 also leaves 0, but without the failure mark.
        if (width > 4) {
            v.bReadFailed = 1;
            return;
        }
        std::uint8_t data[4] = {0, 0, 0, 0};
        std::uint8_t flags[4] = {0, 0, 0, 0};
        if (!CallMemory(v.nSpace, false, static_cast<std::uint32_t>(width),
                        static_cast<std::uint32_t>(v.nAddress), static_cast<std::uint32_t>(v.nType), data,
                        flags)) {
            v.bReadFailed = 1;
            return;
        }
        std::uint32_t value = 0;
        // Shifting in from the lowest address makes the bytes 12 34 the value 0x1234.
        for (int i = 0; i < width; ++i)
            value = (value << 8) | data[i];
        // Bytes 01 12 34 give XDATA as the pointer's space and 0x1234 as its value. Pointers of
        // other widths keep the space they came with. An unknown tag gives WATCH_SPACE_NONE, which
        // Parse later refuses for "->" with E_SPACE.
        if (IsPointer(v.nType) && width == 3) {
            // A generic pointer: memory-type tag in the top byte.
            switch ((value >> 16) & 0xFF) {
            case 0x00:
                v.nPointerSpace = WATCH_SPACE_IDATA;
                break;
            case 0x01:
                v.nPointerSpace = WATCH_SPACE_XDATA;
                break;
            case 0xFE:
                v.nPointerSpace = WATCH_SPACE_PDATA;
                break;
            case 0xFF:
                v.nPointerSpace = WATCH_SPACE_CODE;
                break;
            default:
                v.nPointerSpace = WATCH_SPACE_NONE;
                break;
            }
            value &= 0xFFFF;
        }
        SetValue(v, value);
        return;
    }
    // Aggregates and functions have no scalar to read; their value is their own address.
    if (v.nType == WATCH_TYPE_STRUCT || v.nType == WATCH_TYPE_FUNCTION || v.nType == WATCH_TYPE_ARRAY)
        SetValue(v, static_cast<std::uint32_t>(v.nAddress));
}
