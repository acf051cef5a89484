/*
 * Carries out the watch operations, each named by a code in wParam with its record or buffer in
 * lParam. Dispatch picks the method, and most methods rewrite the record they were given, so the
 * caller reads the answer where it put the question. Child listing takes two steps: ChildCount
 * leaves a count in nChildren, then the caller puts an index there for each GetChild. The text
 * operations evaluate first and then pass the result to a window by message.
 */
#include "project/CalcExpress.h"

#include <cstdio>
#include <cstring>

#include "abi/Messages.h"
#include "platform/core/Gbk.h"
#include "platform/core/MessageBus.h"
#include "project/CalcExpressStages.h"
#include "project/WatchQueries.h"
#include "shared/HostHelpers.h"
#include "shared/ValueConverters.h"

using namespace kiv::calc;
using kiv::FieldText;

CCalcExpress::CCalcExpress(GLOBALDATA* g) : m_g(g) {}
CCalcExpress::~CCalcExpress() = default;

// The value goes out high byte first: 0x1234 with width 2 becomes 0x12, 0x34. Widths outside 1 to
// 4 are refused because data and flags hold four bytes.
int CCalcExpress::WriteValue(_WatchItem* item) {
    const int width = item->nSize;
    if (width < 1 || width > 4) return 0;
    std::uint8_t data[4] = {0, 0, 0, 0};
    std::uint8_t flags[4] = {1, 1, 1, 1};
    const std::uint32_t value = Value(*item);
    for (int i = 0; i < width; ++i)
        data[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    return CallMemory(item->nSpace, true, static_cast<std::uint32_t>(width),
                      static_cast<std::uint32_t>(item->nAddress), static_cast<std::uint32_t>(item->nType),
                      data, flags) != 0
               ? 1
               : 0;
}

int CCalcExpress::ChildCount(_WatchItem* item) {
    switch (item->nType) {
    case WATCH_TYPE_STRUCT:
        item->nChildren = GetVariableMemCount(item->nTypeDesc);
        break;
    case WATCH_TYPE_FUNCTION:
    case WATCH_TYPE_LIST:
        item->nChildren = item->nElements;
        break;
    case WATCH_TYPE_ARRAY:
        item->nChildren = ArrayCount(*item);
        break;
    default:
        item->nChildren = 0;
        break;
    }
    return 1;
}

// On entry nChildren is the index of the wanted child, and on success the parent record is
// replaced by that child. The work is done on the copy v, so when there is no such child the
// record stays as it was; the return value is 1 either way.
int CCalcExpress::GetChild(_WatchItem* item) {
    const int n = item->nChildren;
    _WatchItem v = *item;
    _WatchItem entry{};
    switch (v.nType) {
    case WATCH_TYPE_STRUCT:
        if (!GetVariableMem(v.nTypeDesc, n, entry)) return 1;
        // A member's nAddress is its offset in the struct: offset 3 in a struct at 0x20 gives
        // 0x23.
        TakeDescription(v, entry, v.nSpace, static_cast<std::uint32_t>(v.nAddress + entry.nAddress));
        ReadValue(v);
        break;
    case WATCH_TYPE_ARRAY: {
        if (IndexItem(v, n)) return 1;
        char name[16];
        std::snprintf(name, sizeof name, "[%02d]", n);
        SetName(v, name);
        break;
    }
    case WATCH_TYPE_FUNCTION:
    case WATCH_TYPE_LIST: {
        if (!GetVariableMem(v.nTypeDesc, n, entry)) return 1;
        const std::uint32_t address = static_cast<std::uint32_t>(entry.nAddress);
        // Parameters and list entries bring their own address and get no memory space, and their
        // value is not read here.
        TakeDescription(v, entry, WATCH_SPACE_NONE, address);
        // The parent's type has to come from item, since v has already taken over the entry's
        // description.
        if (item->nType == WATCH_TYPE_FUNCTION) {
            char name[64];
            // "返回值[%s]" for the return value, "参数列表[%s]" for a parameter.
            std::snprintf(name, sizeof name,
                          n == 0 ? "\xB7\xB5\xBB\xD8\xD6\xB5[%s]" : "\xB2\xCE\xCA\xFD\xC1\xD0\xB1\xED[%s]",
                          WatchTypeName(entry.nType));
            SetName(v, name);
        }
        break;
    }
    default:
        return 1;
    }
    v.nChildren = n;
    *item = v;
    return 1;
}

int CCalcExpress::Refresh(_WatchItem* item) {
    ReadValue(*item);
    return 0;
}

// The buffer is both input and output. Its text is copied out first, because the first byte is
// then overwritten with the clear flag (0 to clear, 1 otherwise) for the receiving window. A
// failed evaluation leaves an empty string and still returns 1.
int CCalcExpress::FormatValue(char* buffer, bool clear) {
    const std::string text(buffer, strnlen(buffer, kWatchTextBufferSize - 1));
    _WatchItem item{};
    if (!Evaluate(text.c_str(), &item)) {
        buffer[0] = 0;
        return 1;
    }
    buffer[0] = clear ? 0 : 1;
    const HWND pane = m_g && m_g->pPaneTable ? m_g->pPaneTable->hWatchWnd[0] : 0;
    SendMessage(pane, UM_FORMAT_WATCH_VALUE, reinterpret_cast<WPARAM>(buffer),
                reinterpret_cast<LPARAM>(&item));
    return 1;
}

// The block is zeroed first, so an expression that fails to evaluate leaves bValid at 0 beside the
// caption "error".
void CCalcExpress::BuildInfo(const char* text, _ValueInfoItem& info) {
    std::memset(&info, 0, sizeof info);
    _WatchItem item{};
    if (!Evaluate(text, &item)) {
        std::snprintf(info.szCaption, sizeof info.szCaption, "%s", "error");
        return;
    }
    // A range of 8 elements of 2 bytes counts 16 bytes. The caption then gets "..16", a decimal
    // byte count after a hexadecimal start address, not an end address.
    const std::uint32_t size = IsRange(item) ? static_cast<std::uint32_t>(item.nElements * item.nSize)
                                             : static_cast<std::uint32_t>(item.nSize);
    std::string caption;
    if (const char* space = WatchSpaceName(item.nSpace)) {
        char head[64];
        std::snprintf(head, sizeof head, "%s:%04X", space, static_cast<unsigned>(item.nAddress));
        caption = head;
        if (size > 1) caption += ".." + std::to_string(size);
        caption += ", ";
    }
    caption += text;
    kiv::GbkCopyToField(info.szCaption, caption);
    info.nAddress = static_cast<std::uint32_t>(item.nAddress);
    info.nCount = size;
    info.bValid = 1;
    const std::string read = MemoryExportName(item.nSpace, false);
    std::snprintf(info.szReadExport, sizeof info.szReadExport, "%s", read.c_str());
}

int CCalcExpress::InfoWindow(const char* text) {
    if (!text || !*text) return 0;
    _ValueInfoItem info;
    BuildInfo(text, info);
    const HWND frame = m_g && m_g->pSystemState ? m_g->pSystemState->hMainWnd : 0;
    // info lives on this stack frame, so the receiver may use the pointer only while it handles
    // the message.
    SendMessage(frame ? frame : GetMainFrameWindow(), UM_SHOW_INFO_WINDOW, reinterpret_cast<WPARAM>(&info),
                0);
    return 1;
}

// Both pointers are cleared first, so the early failures leave nothing to free. Once both
// allocations succeed the buffers belong to the caller, who must release them with std::free even
// if the memory call returns 0.
int CCalcExpress::Dump(WatchDumpRequest* request) {
    request->pData = nullptr;
    request->pFlags = nullptr;
    if (!request->pSource || !request->pTarget) return 0;
    *request->pTarget = *request->pSource;
    _WatchItem& target = *request->pTarget;
    // Indexing turns the target copy into the first element, while the source still describes the
    // whole array; the size is worked out from the two together.
    if (IndexItem(target, 0)) return 0;
    const std::uint32_t size = WatchDumpSize(*request->pSource, target);
    if (size == 0) return 0;
    request->pData = static_cast<std::uint8_t*>(std::malloc(size));
    request->pFlags = static_cast<std::uint8_t*>(std::calloc(size, 1));
    if (!request->pData || !request->pFlags) {
        std::free(request->pData);
        std::free(request->pFlags);
        request->pData = request->pFlags = nullptr;
        return 0;
    }
    std::memset(request->pData, 0, size);
    return CallMemory(target.nSpace, false, size, static_cast<std::uint32_t>(target.nAddress),
                      static_cast<std::uint32_t>(target.nType), request->pData, request->pFlags);
}

LRESULT CCalcExpress::Dispatch(WPARAM wParam, LPARAM lParam) {
    auto* item = reinterpret_cast<_WatchItem*>(lParam);
    if (!lParam) return 0; // every operation needs its record or buffer
    switch (wParam) {
    case CALC_WRITE_VALUE:
        return WriteValue(item);
    case CALC_CHILD_COUNT:
        return ChildCount(item);
    case CALC_GET_CHILD:
        return GetChild(item);
    case CALC_REFRESH:
        return Refresh(item);
    case CALC_LOCAL_COUNT: {
        kiv::ModuleHandle module;
        auto fn = SymparseExport<PFN_GetWatchPrivateVariableListCount>(
            m_g, "GetWatchPrivateVariableListCount", module);
        kiv::ModuleCall call(module);
        // A missing export counts as zero entries and the operation still returns 1. Here lParam
        // only needs room for a 32-bit number, not a whole record.
        const std::int32_t count = fn && call.ok() ? fn(m_g) : 0;
        std::memcpy(item, &count, 4);
        return 1;
    }
    case CALC_LOCAL_LIST: {
        // The caller says how many records its array holds (it sized it by
        // operation 4, but the list may have changed since).
        auto* request = reinterpret_cast<WatchLocalListRequest*>(lParam);
        kiv::ModuleHandle module;
        auto fn = SymparseExport<PFN_GetWatchPrivateVariableList>(m_g, "GetWatchPrivateVariableList", module);
        kiv::ModuleCall call(module);
        if (!fn || !call.ok() || !request->pItems || request->nCapacity <= 0) return 0;
        return fn(m_g, request->pItems, request->nCapacity);
    }
    case CALC_FORMAT:
        return FormatValue(reinterpret_cast<char*>(lParam), false);
    case CALC_FORMAT_CLEAR:
        return FormatValue(reinterpret_cast<char*>(lParam), true);
    case CALC_INFO_WINDOW:
        return InfoWindow(reinterpret_cast<const char*>(lParam));
    case CALC_DUMP:
        return Dump(reinterpret_cast<WatchDumpRequest*>(lParam));
    default:
        // Any other wParam is the address of the expression text, with lParam as the result
        // record.
        return Evaluate(reinterpret_cast<const char*>(wParam), item);
    }
}

LRESULT CalcExpressDispatch(GLOBALDATA* g, WPARAM wParam, LPARAM lParam) {
    CCalcExpress calc(g);
    return calc.Dispatch(wParam, lParam);
}
