#pragma once
// The popup menu resources of the pane views, registered once per process.
#include "platform/core/WindowTypes.h"

enum : UINT {
    IDR_BOOKMARK_MENU = 20001,
    IDR_BREAKPOINT_MENU = 20002,
    IDR_FUNCLIST_MENU = 20004,
    IDR_MESSAGE_MENU = 20005,
};

enum : UINT {
    ID_EDIT_CLEAR_ALL_BOOKMARK = 32014,
    ID_EDIT_CLEAR_ALL_BKPT = 32032,
    ID_BOOKMARK_SEEK = 32056,
    ID_BREAKPOINT_SEEK = 32057,
    ID_FUNLIST_SEEK = 32058,
    ID_MESSAGE_CLEAR = 32060,
    ID_MESSAGE_COPY = 32061,
    ID_MESSAGE_GOTO = 32062,
    ID_MESSAGE_STOP = 32063,
    ID_FRAME_CLEAR_ALL_BREAKPOINTS = 32194,
};

void RegisterDockBarMenus();
