#pragma once
// The types every window of the system speaks. Qt-free.
// The handle and argument types (HWND is a 32-bit id, never a pointer; WPARAM,
// LPARAM and LRESULT are pointer-sized) and the message numbers, WM_USER
// (1024) among them, are the shared contracts'.
#include "abi/Messages.h"
#include "abi/WinTypes.h"

// Message-box styles and the answers a box or a modal form returns.
inline constexpr UINT MB_OK = 0x00;
inline constexpr UINT MB_OKCANCEL = 0x01;
inline constexpr UINT MB_YESNOCANCEL = 0x03;
inline constexpr UINT MB_YESNO = 0x04;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_TYPEMASK = 0x0F;
inline constexpr UINT MB_ICONMASK = 0xF0;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
