#pragma once
// A stand-in evaluator for the bench and the demo, answering UM_CALC_EXPRESS
// without a target: every expression is a struct of four unsigned ints in
// data space, except names starting with 'a' (an array of 2,048 ints) and
// 'i' (an int). Reads return a counter that grows with every read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "abi/MessageRecords.h"
#include "abi/WatchCalc.h"
#include "platform/core/WindowTypes.h"

namespace kiv::test {

inline std::uint32_t g_tick = 0;
inline LRESULT FakeCalc(WPARAM w, LPARAM l) {
    auto* item = reinterpret_cast<_WatchItem*>(l);
    switch (w) {
    case CALC_CHILD_COUNT:
        item->nChildren = item->nType == WATCH_TYPE_STRUCT ? 4 : item->nType == WATCH_TYPE_ARRAY ? 2048 : 0;
        return 1;
    case CALC_GET_CHILD: {
        const int index = item->nChildren;
        item->nType = WATCH_TYPE_UINT;
        item->nTypeDesc = 0;
        item->nSize = 2;
        item->nAddress += 2 * index;
        std::snprintf(item->szName, sizeof item->szName, "m%d", index);
        item->nChildren = 0;
        return 1;
    }
    case CALC_REFRESH:
        item->Value[0] = static_cast<std::uint8_t>(++g_tick);
        return 1;
    case CALC_DUMP: {
        auto* request = reinterpret_cast<WatchDumpRequest*>(l);
        *request->pTarget = *request->pSource;
        request->pTarget->nType = WATCH_TYPE_INT;
        request->pTarget->nSize = 2;
        request->pTarget->nTypeDesc = 0;
        const std::uint32_t size = WatchDumpSize(*request->pSource, *request->pTarget);
        request->pData = static_cast<std::uint8_t*>(std::calloc(size, 1));
        request->pFlags = static_cast<std::uint8_t*>(std::malloc(size));
        std::memset(request->pFlags, 1, size);
        return 1;
    }
    default:
        if (w < 10) return 0;
        const char* text = reinterpret_cast<const char*>(w);
        std::memset(item, 0, sizeof *item);
        item->nStatus = WATCH_STATE_VALUE;
        std::snprintf(item->szName, sizeof item->szName, "%s", text);
        item->nSpace = WATCH_SPACE_DATA;
        item->nAddress = 0x30;
        item->nType = text[0] == 'a' ? WATCH_TYPE_ARRAY : text[0] == 'i' ? WATCH_TYPE_INT : WATCH_TYPE_STRUCT;
        item->nTypeDesc = text[0] == 'i' ? 0 : text[0] == 'a' ? -1 : 7;
        item->nSize = 2;
        item->nChildren = item->nType == WATCH_TYPE_INT ? 0 : 4;
        item->Value[0] = static_cast<std::uint8_t>(g_tick);
        return 1;
    }
}

} // namespace kiv::test
