#pragma once
// Fixed-width stand-ins for the Windows scalar types the shared records use.
//
// Window, module and other handles are 32-bit ids issued by the platform's
// registries (0 means none), so every record without true data pointers keeps
// its byte layout on a 64-bit build. Message arguments are pointer-sized.
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using LONG = std::int32_t;
using COLORREF = std::uint32_t; // 0x00BBGGRR

using HWND = std::uint32_t;
using HMODULE = std::uint32_t;
using HINSTANCE = std::uint32_t;
using HANDLE = std::uint32_t;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// 100-nanosecond intervals since 1601-01-01 UTC, as two 32-bit words.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
