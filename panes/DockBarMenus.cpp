/*
 * Builds the popup menus of the pane views as tables and hands each to the menu registry under its
 * resource id. A row holds a nesting level, a command id and a text: level 0 is the menu's title,
 * level 1 its items, and level 2 the items of the submenu opened by the level 1 row before them.
 * Row order is therefore part of the structure, and moving a level 2 row puts it under another
 * parent.
 */
#include "panes/DockBarMenus.h"

#include "panes/WatchGridCtrl.h"
#include "platform/ui/MenuTable.h"

#include <mutex>

// May be called repeatedly and from several threads: the first call registers the menus, callers
// arriving meanwhile wait for it, and later ones return at once. If registration throws, the flag
// stays unset and the next call tries again.
void RegisterDockBarMenus() {
    static std::once_flag once;
    // The texts are written as byte escapes, with the readable wording in the comment above each
    // table, so change both together. A shortcut after \t is only part of the text; no key is
    // bound here.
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
        // 观察菜单: 进入编辑, 删除, 清空, 同一显示格式 (二进制, 十进制, 十六进制),
        // 转入内存窗口, 上移, 下移
        RegisterMenuResource(
            IDR_WATCH_MENU, {{0, 0, "\xb9\xdb\xb2\xec\xb2\xcb\xb5\xa5"},
                             {1, ID_WATCH_EDIT, "\xbd\xf8\xc8\xeb\xb1\xe0\xbc\xad"},
                             {1, ID_WATCH_DELETE, "\xc9\xbe\xb3\xfd"},
                             {1, ID_WATCH_CLEAR, "\xc7\xe5\xbf\xd5"},
                             {1, 0, nullptr},
                             {1, 0, "\xcd\xac\xd2\xbb\xcf\xd4\xca\xbe\xb8\xf1\xca\xbd"},
                             {2, ID_WATCH_FORMAT_BINARY, "\xb6\xfe\xbd\xf8\xd6\xc6"},
                             {2, ID_WATCH_FORMAT_DECIMAL, "\xca\xae\xbd\xf8\xd6\xc6"},
                             {2, ID_WATCH_FORMAT_HEX, "\xca\xae\xc1\xf9\xbd\xf8\xd6\xc6"},
                             {1, ID_WATCH_MEMORY, "\xd7\xaa\xc8\xeb\xc4\xda\xb4\xe6\xb4\xb0\xbf\xda\tCtrl+M"},
                             {1, ID_WATCH_MOVE_UP, "\xc9\xcf\xd2\xc6\tShift+Up"},
                             {1, ID_WATCH_MOVE_DOWN, "\xcf\xc2\xd2\xc6\tShift+Down"}});
    });
}
