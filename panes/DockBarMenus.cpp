#include "panes/DockBarMenus.h"

#include "platform/ui/MenuTable.h"

#include <mutex>

void RegisterDockBarMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        using kiv::ui::RegisterMenuResource;
        // 书签菜单: 定位到, 清除所有书签(&K)
        RegisterMenuResource(IDR_BOOKMARK_MENU, {{0, 0, "\xca\xe9\xc7\xa9\xb2\xcb\xb5\xa5"},
                                                 {1, ID_BOOKMARK_SEEK, "\xb6\xa8\xce\xbb\xb5\xbd"},
                                                 {1, ID_EDIT_CLEAR_ALL_BOOKMARK,
                                                  "\xc7\xe5\xb3\xfd\xcb\xf9\xd3\xd0\xca\xe9\xc7\xa9(&K)"}});
        // 断点菜单: 定位到, 清除所有断点
        RegisterMenuResource(IDR_BREAKPOINT_MENU, {{0, 0, "\xb6\xcf\xb5\xe3\xb2\xcb\xb5\xa5"},
                                                   {1, ID_BREAKPOINT_SEEK, "\xb6\xa8\xce\xbb\xb5\xbd"},
                                                   {1, ID_EDIT_CLEAR_ALL_BKPT,
                                                    "\xc7\xe5\xb3\xfd\xcb\xf9\xd3\xd0\xb6\xcf\xb5\xe3"}});
        // 函数列表菜单: 定位到
        RegisterMenuResource(IDR_FUNCLIST_MENU, {{0, 0, "\xba\xaf\xca\xfd\xc1\xd0\xb1\xed\xb2\xcb\xb5\xa5"},
                                                 {1, ID_FUNLIST_SEEK, "\xb6\xa8\xce\xbb\xb5\xbd"}});
        // 消息窗口: 拷贝, 清除, 定位到, 停止
        RegisterMenuResource(IDR_MESSAGE_MENU, {{0, 0, "\xcf\xfb\xcf\xa2\xb4\xb0\xbf\xda"},
                                                {1, ID_MESSAGE_COPY, "\xbf\xbd\xb1\xb4"},
                                                {1, 0, nullptr},
                                                {1, ID_MESSAGE_CLEAR, "\xc7\xe5\xb3\xfd"},
                                                {1, 0, nullptr},
                                                {1, ID_MESSAGE_GOTO, "\xb6\xa8\xce\xbb\xb5\xbd"},
                                                {1, ID_MESSAGE_STOP, "\xcd\xa3\xd6\xb9"}});
    });
}
