#pragma once
// The seventeen docking panes by number: caption, control id, the pane it is
// tabbed with, its side, its layout key and the _PaneTable word that gets its
// view window (-1 for none). Word numbers count the table's handle fields:
// 0 bookmarks, 1 breakpoints, 2 function list, 5/6 workspaces, 7 build
// messages, 8 find in files, 9 debug messages, 10-14 watch 1-4 and locals.
#include <Qt>

#include "abi/WinTypes.h"
#include "platform/ui/FrameHooks.h"

struct DockPaneInfo {
    const char* caption; // GBK
    UINT controlId;
    int attachTo;
    Qt::DockWidgetArea side;
    const char* layoutKey;
    int paneTableWord;
};

inline constexpr DockPaneInfo kDockPaneInfo[DOCKBAR_COUNT] = {
    {"\xb6\xcf\xb5\xe3\xb4\xb0\xbf\xda", 32450, -1, Qt::BottomDockWidgetArea, "DockBarBrkpnt", 1}, // 断点窗口
    {"\xca\xe9\xc7\xa9\xb4\xb0\xbf\xda", 32451, 0, Qt::BottomDockWidgetArea, "DockBarBookMark",
     0}, // 书签窗口
    {"\xcf\xee\xc4\xbf\xb9\xdc\xc0\xed\xc6\xf7", 32452, -1, Qt::LeftDockWidgetArea, "DockBarWorkspace1",
     5}, // 项目管理器
    {"\xce\xc4\xbc\xfe\xb9\xdc\xc0\xed\xc6\xf7", 32453, 2, Qt::LeftDockWidgetArea, "DockBarWorkspace2",
     6}, // 文件管理器
    {"\xb3\xcc\xd0\xf2\xb1\xea\xba\xc5\xb1\xed", 32454, 2, Qt::LeftDockWidgetArea, "DockBarFuncList",
     2}, // 程序标号表
    {"\xbc\xc4\xb4\xe6\xc6\xf7", 32455, -1, Qt::RightDockWidgetArea, "DockBarRegister", -1}, // 寄存器
    {"\xcc\xd8\xca\xe2\xb9\xa6\xc4\xdc\xbc\xc4\xb4\xe6\xc6\xf7", 32456, 5, Qt::RightDockWidgetArea,
     "DockBarSfr", -1}, // 特殊功能寄存器
    {"\xb4\xe6\xb4\xa2\xc6\xf7\xb4\xb0\xbf\xda", 32457, 0, Qt::BottomDockWidgetArea, "DockBarDump",
     -1}, // 存储器窗口
    {"\xb3\xcc\xd0\xf2\xb4\xb0\xbf\xda", 32458, 0, Qt::BottomDockWidgetArea, "DockBarDisasm", -1}, // 程序窗口
    {"\xce\xc4\xbc\xfe\xd6\xd0\xb2\xe9\xd5\xd2", 32459, 0, Qt::BottomDockWidgetArea, "DockBarFindInFile",
     8}, // 文件中查找
    {"\xb9\xb9\xbd\xa8\xb4\xb0\xbf\xda", 32460, 0, Qt::BottomDockWidgetArea, "DockBarBuild", 7}, // 构建窗口
    {"\xb9\xdb\xb2\xec\xb4\xb0\xbf\xda"
     "1",
     32461, 0, Qt::BottomDockWidgetArea, "DockBarWatch1", 10}, // 观察窗口1
    {"\xb9\xdb\xb2\xec\xb4\xb0\xbf\xda"
     "2",
     32462, 0, Qt::BottomDockWidgetArea, "DockBarWatch2", 11}, // 观察窗口2
    {"\xb9\xdb\xb2\xec\xb4\xb0\xbf\xda"
     "3",
     32463, 0, Qt::BottomDockWidgetArea, "DockBarWatch3", 12}, // 观察窗口3
    {"\xb9\xdb\xb2\xec\xb4\xb0\xbf\xda"
     "4",
     32464, 0, Qt::BottomDockWidgetArea, "DockBarWatch4", 13}, // 观察窗口4
    {"\xb1\xe4\xc1\xbf\xb4\xb0\xbf\xda", 32465, 0, Qt::BottomDockWidgetArea, "DockBarLocalVar",
     14}, // 变量窗口
    {"\xcf\xfb\xcf\xa2\xb4\xb0\xbf\xda", 32466, 0, Qt::BottomDockWidgetArea, "DockBarDebugMsg",
     9}, // 消息窗口
};
