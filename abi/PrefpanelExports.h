#pragma once
// The exports of the options plug-in ("Prefpanel.dll", loaded from the
// program folder as Prefpanel.so). Each shows one modal dialog over the main
// window (_SystemState's hMainWnd), edits the parameter block in place, has
// the environment library store it when the user confirms, and returns 1 when
// the dialog closed with OK (for SetOptions also Cancel after an Apply), else
// 0. A null block, or a process without a widget application, shows nothing
// and returns 0.
#include <cstdint>

#include "abi/GlobalData.h"

extern "C" {
// The options dialog "选项"; sends UM_OPTIONS_CHANGED on Apply, posts it on OK.
typedef std::int32_t (*PFN_SetOptions)(GLOBALDATA* block);
// The compiler tools dialog "设置编译器".
typedef std::int32_t (*PFN_SetCompiler)(GLOBALDATA* block);
// The work directory dialog "设置工作目录".
typedef std::int32_t (*PFN_SetWorkDir)(GLOBALDATA* block);
}

inline constexpr const char* kPrefpanelLibraryName = "Prefpanel.dll";
