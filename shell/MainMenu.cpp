// The main menu, the eight toolbars and the toolbar context menu as tables.
#include "shell/MainMenu.h"

namespace {

// Holds the program's menus and toolbars as constant tables, with three functions that hand them
// out, so nothing here creates a widget or handles a command. In both menu tables, an entry of
// level 0 opens a menu and the level 1 entries after it belong to it until the next level 0, so
// moving a row can move it to another menu. An entry with command 0 and null text is a separator.
// Captions are GBK bytes: & marks the mnemonic, and the text after \t names a key but does not
// bind it. The toolbar tables reuse the same command numbers, and Toolbars() gathers them into one
// list.
constexpr kiv::ui::MenuEntry kMainMenu[] = {
    {0, 0, "\xce\xc4\xbc\xfe(&F)"}, // 文件(&F)
    // No keys beside New and Open: Ctrl+N sets the program counter, and the
    // key table gives Open none.
    {1, ID_FILE_NEW, "\xd0\xc2\xbd\xa8(&N)"},                                    // 新建(&N)
    {1, ID_FILE_OPEN, "\xb4\xf2\xbf\xaa(&O)..."},                                // 打开(&O)...
    {1, ID_FILE_CLOSE, "\xb9\xd8\xb1\xd5(&C)"},                                  // 关闭(&C)
    {1, ID_FILE_SAVE, "\xb1\xa3\xb4\xe6(&S)\tCtrl+S"},                           // 保存(&S) Ctrl+S
    {1, ID_FILE_SAVE_AS, "\xc1\xed\xb4\xe6\xce\xaa(&A)..."},                     // 另存为(&A)...
    {1, ID_FILE_SAVE_ALL, "\xc8\xab\xb2\xbf\xb1\xa3\xb4\xe6(&L)\tCtrl+Shift+S"}, // 全部保存(&L) Ctrl+Shift+S
    {1, 0, nullptr},
    {1, ID_FILE_PRINT, "\xb4\xf2\xd3\xa1(&P)...\tCtrl+P"}, // 打印(&P)... Ctrl+P
    {1, 0, nullptr},
    {1, ID_FILE_RECENT, "\xd7\xee\xbd\xfc\xce\xc4\xbc\xfe"}, // 最近文件
    {1, 0, nullptr},
    {1, ID_APP_EXIT, "\xcd\xcb\xb3\xf6(&X)"},          // 退出(&X)
    {0, 0, "\xb1\xe0\xbc\xad(&E)"},                    // 编辑(&E)
    {1, ID_EDIT_UNDO, "\xb3\xb7\xcf\xfb(&U)\tCtrl+Z"}, // 撤消(&U) Ctrl+Z
    {1, ID_EDIT_REDO, "\xd6\xd8\xb8\xb4(&R)\tCtrl+Y"}, // 重复(&R) Ctrl+Y
    {1, 0, nullptr},
    {1, ID_EDIT_CUT, "\xbc\xf4\xc7\xd0(&T)\tCtrl+X"},        // 剪切(&T) Ctrl+X
    {1, ID_EDIT_COPY, "\xb8\xb4\xd6\xc6(&C)\tCtrl+C"},       // 复制(&C) Ctrl+C
    {1, ID_EDIT_PASTE, "\xd5\xb3\xcc\xf9(&P)\tCtrl+V"},      // 粘贴(&P) Ctrl+V
    {1, ID_EDIT_SELECT_ALL, "\xc8\xab\xd1\xa1(&A)\tCtrl+A"}, // 全选(&A) Ctrl+A
    {1, 0, nullptr},
    {1, ID_EDIT_FIND, "\xb2\xe9\xd5\xd2(&F)...\tCtrl+F"},                            // 查找(&F)... Ctrl+F
    {1, ID_EDIT_REPLACE, "\xcc\xe6\xbb\xbb(&E)...\tCtrl+H"},                         // 替换(&E)... Ctrl+H
    {1, ID_EDIT_FIND_IN_PROJECT, "\xcf\xee\xc4\xbf\xd6\xd0\xb2\xe9\xd5\xd2(&J)..."}, // 项目中查找(&J)...
    {1, ID_EDIT_FIND_IN_FILES, "\xce\xc4\xbc\xfe\xd6\xd0\xb2\xe9\xd5\xd2(&I)..."},   // 文件中查找(&I)...
    {1, 0, nullptr},
    {1, ID_EDIT_CLEAR_ALL_BOOKMARK,
     "\xc7\xe5\xb3\xfd\xcb\xf9\xd3\xd0\xca\xe9\xc7\xa9(&K)"},                  // 清除所有书签(&K)
    {0, 0, "\xca\xd3\xcd\xbc(&V)"},                                            // 视图(&V)
    {1, ID_VIEW_TOOLBAR_STANDARD, "\xb1\xea\xd7\xbc\xb9\xa4\xbe\xdf\xc0\xb8"}, // 标准工具栏
    {1, ID_VIEW_TOOLBAR_EDIT, "\xb1\xe0\xbc\xad\xb9\xa4\xbe\xdf\xc0\xb8"},     // 编辑工具栏
    {1, ID_VIEW_TOOLBAR_VIEW, "\xca\xd3\xcd\xbc\xb9\xa4\xbe\xdf\xc0\xb8"},     // 视图工具栏
    {1, ID_VIEW_TOOLBAR_PROJECT, "\xcf\xee\xc4\xbf\xb9\xa4\xbe\xdf\xc0\xb8"},  // 项目工具栏
    {1, ID_VIEW_TOOLBAR_DEBUG, "\xb5\xf7\xca\xd4\xb9\xa4\xbe\xdf\xc0\xb8"},    // 调试工具栏
    {1, ID_VIEW_TOOLBAR_TIME, "\xca\xb1\xbc\xe4\xb9\xa4\xbe\xdf\xc0\xb8"},     // 时间工具栏
    {1, ID_VIEW_TOOLBAR_PC, "PC\xb9\xa4\xbe\xdf\xc0\xb8"},                     // PC工具栏
    {1, ID_VIEW_TOOLBAR_SETTINGS, "\xc9\xe8\xd6\xc3\xb9\xa4\xbe\xdf\xc0\xb8"}, // 设置工具栏
    {1, 0, nullptr},
    {1, ID_VIEW_PROJECT_MANAGER,
     "\xcf\xee\xc4\xbf\xb9\xdc\xc0\xed\xc6\xf7(&N)\tCtrl+0"}, // 项目管理器(&N) Ctrl+0
    {1, ID_VIEW_FILE_MANAGER,
     "\xce\xc4\xbc\xfe\xb9\xdc\xc0\xed\xc6\xf7(&U)\tCtrl+1"}, // 文件管理器(&U) Ctrl+1
    {1, ID_VIEW_FUNCTION_LIST,
     "\xb3\xcc\xd0\xf2\xb1\xea\xba\xc5\xb4\xb0\xbf\xda(&L)\tCtrl+2"},     // 程序标号窗口(&L) Ctrl+2
    {1, ID_VIEW_PROGRAM, "\xb3\xcc\xd0\xf2\xb4\xb0\xbf\xda(&P)\tCtrl+3"}, // 程序窗口(&P) Ctrl+3
    {1, ID_VIEW_MEMORY, "\xb4\xe6\xb4\xa2\xc6\xf7\xb4\xb0\xbf\xda(&M)\tCtrl+4"}, // 存储器窗口(&M) Ctrl+4
    {1, ID_VIEW_FIND_IN_FILES,
     "\xce\xc4\xbc\xfe\xd6\xd0\xb2\xe9\xd5\xd2(&F)\tCtrl+5"},                    // 文件中查找(&F) Ctrl+5
    {1, ID_VIEW_BOOKMARKS, "\xca\xe9\xc7\xa9\xb4\xb0\xbf\xda(&B)\tCtrl+6"},      // 书签窗口(&B) Ctrl+6
    {1, ID_VIEW_BREAKPOINTS, "\xb6\xcf\xb5\xe3\xb4\xb0\xbf\xda(&K)\tCtrl+7"},    // 断点窗口(&K) Ctrl+7
    {1, ID_VIEW_DEBUG_MESSAGES, "\xcf\xfb\xcf\xa2\xb4\xb0\xbf\xda(&G)\tCtrl+8"}, // 消息窗口(&G) Ctrl+8
    {1, ID_VIEW_BUILD, "\xb9\xb9\xbd\xa8\xb4\xb0\xbf\xda(&E)\tCtrl+9"},          // 构建窗口(&E) Ctrl+9
    {1, 0, nullptr},
    {1, ID_VIEW_REGISTERS, "\xbc\xc4\xb4\xe6\xc6\xf7(&R)"},                           // 寄存器(&R)
    {1, ID_VIEW_SFR, "\xcc\xd8\xca\xe2\xb9\xa6\xc4\xdc\xbc\xc4\xb4\xe6\xc6\xf7(&S)"}, // 特殊功能寄存器(&S)
    {1, ID_VIEW_WATCH1, "\xb9\xdb\xb2\xec\xb4\xb0\xbf\xda&1"},                        // 观察窗口&1
    {1, ID_VIEW_WATCH2, "\xb9\xdb\xb2\xec\xb4\xb0\xbf\xda&2"},                        // 观察窗口&2
    {1, ID_VIEW_WATCH3, "\xb9\xdb\xb2\xec\xb4\xb0\xbf\xda&3"},                        // 观察窗口&3
    {1, ID_VIEW_WATCH4, "\xb9\xdb\xb2\xec\xb4\xb0\xbf\xda&4"},                        // 观察窗口&4
    {1, ID_VIEW_LOCALS, "\xb1\xe4\xc1\xbf\xb4\xb0\xbf\xda(&V)"},                      // 变量窗口(&V)
    {1, ID_VIEW_EMULATOR_STATUS, "\xb7\xc2\xd5\xe6\xc6\xf7\xd7\xb4\xcc\xac(&A)"},     // 仿真器状态(&A)
    {1, 0, nullptr},
    {1, ID_VIEW_MEMORY_ITEMS, "\xb4\xe6\xb4\xa2\xc6\xf7"},             // 存储器
    {1, ID_VIEW_DISASM_ITEMS, "\xb7\xb4\xbb\xe3\xb1\xe0"},             // 反汇编
    {1, ID_VIEW_STATUS_ITEMS, "\xd7\xb4\xcc\xac"},                     // 状态
    {0, 0, "\xcf\xee\xc4\xbf(&P)"},                                    // 项目(&P)
    {1, ID_PROJECT_NEW, "\xd0\xc2\xbd\xa8\xcf\xee\xc4\xbf(&N)..."},    // 新建项目(&N)...
    {1, ID_PROJECT_OPEN, "\xb4\xf2\xbf\xaa\xcf\xee\xc4\xbf(&O)..."},   // 打开项目(&O)...
    {1, ID_PROJECT_IMPORT, "\xb5\xbc\xc8\xeb\xcf\xee\xc4\xbf(&I)..."}, // 导入项目(&I)...
    {1, ID_PROJECT_EXPORT, "\xb5\xbc\xb3\xf6\xcf\xee\xc4\xbf(&U)..."}, // 导出项目(&U)...
    {1, ID_PROJECT_CLOSE, "\xb9\xd8\xb1\xd5\xcf\xee\xc4\xbf(&C)"},     // 关闭项目(&C)
    {1, 0, nullptr},
    {1, ID_PROJECT_BUILD, "\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb(&M)\tCtrl+F5"}, // 产生代码(&M) Ctrl+F5
    {1, ID_PROJECT_REBUILD,
     "\xd6\xd8\xd0\xc2\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb(&R)\tCtrl+F6"}, // 重新产生代码(&R) Ctrl+F6
    {1, ID_PROJECT_COMPILE, "\xb1\xe0\xd2\xeb/\xbb\xe3\xb1\xe0(&T)\tCtrl+F7"}, // 编译/汇编(&T) Ctrl+F7
    {1, ID_PROJECT_BUILD_AND_LOAD,
     "\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb\xb2\xa2\xd7\xb0\xc8\xeb(&E)\tCtrl+F8"}, // 产生代码并装入(&E) Ctrl+F8
    {1, ID_PROJECT_REBUILD_AND_LOAD,
     "\xd6\xd8\xd0\xc2\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb\xb2\xa2\xd7\xb0\xc8\xeb(&L)\tCtrl+F9"}, // 重新产生代码并装入(&L)
                                                                                               // Ctrl+F9
    {1, 0, nullptr},
    {1, ID_PROJECT_ADD_FILE, "\xcc\xed\xbc\xd3\xce\xc4\xbc\xfe(&A)..."},              // 添加文件(&A)...
    {1, ID_PROJECT_IMPORT_FILE, "\xb5\xbc\xc8\xeb\xce\xc4\xbc\xfe(&P)..."},           // 导入文件(&P)...
    {1, ID_PROJECT_PROPERTIES, "\xca\xf4\xd0\xd4(&O)..."},                            // 属性(&O)...
    {1, ID_PROJECT_CLEAN, "\xc9\xbe\xb3\xfd\xd6\xd0\xbc\xe4\xce\xc4\xbc\xfe(&D)..."}, // 删除中间文件(&D)...
    {1, 0, nullptr},
    {1, ID_PROJECT_VARIABLES, "\xb1\xe4\xc1\xbf\xc1\xd0\xb1\xed(&V)..."}, // 变量列表(&V)...
    {1, ID_PROJECT_CODE_MAP, "\xb4\xfa\xc2\xeb\xd3\xb3\xcf\xf1(&G)..."},  // 代码映像(&G)...
    {1, ID_PROJECT_STRUCTURE,
     "\xb3\xcc\xd0\xf2\xbd\xe1\xb9\xb9\xc1\xd0\xb1\xed(&S)..."},          // 程序结构列表(&S)...
    {0, 0, "\xb5\xf7\xca\xd4(&D)"},                                       // 调试(&D)
    {1, ID_DEBUG_RESET, "\xb3\xcc\xd0\xf2\xb8\xb4\xce\xbb(&P)\tCtrl+F2"}, // 程序复位(&P) Ctrl+F2
    {1, ID_DEBUG_MONITOR, "\xb7\xb5\xbb\xd8\xbc\xe0\xbf\xd8(&I)\tEsc"},   // 返回监控(&I) Esc
    {1, 0, nullptr},
    {1, ID_DEBUG_TRACE, "\xb8\xfa\xd7\xd9(&T)\tF7"},               // 跟踪(&T) F7
    {1, ID_DEBUG_STEP, "\xb5\xa5\xb2\xbd(&S)\tF8"},                // 单步(&S) F8
    {1, ID_DEBUG_RUN, "\xc8\xab\xcb\xd9\xd4\xcb\xd0\xd0(&R)\tF9"}, // 全速运行(&R) F9
    {1, ID_DEBUG_RUN_TO_CURSOR,
     "\xd4\xcb\xd0\xd0\xb5\xbd\xb9\xe2\xb1\xea\xb4\xa6(&G)\tF4"}, // 运行到光标处(&G) F4
    {1, ID_DEBUG_RUN_TO_RETURN,
     "\xcd\xcb\xb3\xf6\xba\xaf\xca\xfd\xbb\xf2\xd7\xd3\xb3\xcc\xd0\xf2(&U)\tF12"}, // 退出函数或子程序(&U) F12
    {
        1, ID_DEBUG_RUN_NO_BREAK,
        "\xbd\xfb\xd6\xb9\xb6\xcf\xb5\xe3\xb2\xa2\xd4\xcb\xd0\xd0(&E)\tAlt+F9"}, // 禁止断点并运行(&E) Alt+F9
    {1, ID_DEBUG_EXECUTE_TO, "\xd6\xb4\xd0\xd0\xb5\xbd(&E)..."},                 // 执行到(&E)...
    {1, 0, nullptr},
    {1, ID_DEBUG_AUTO_TRACE, "\xd7\xd4\xb6\xaf\xb8\xfa\xd7\xd9(&C)..."}, // 自动跟踪(&C)...
    {1, ID_DEBUG_AUTO_STEP, "\xd7\xd4\xb6\xaf\xb5\xa5\xb2\xbd(&M)..."},  // 自动单步(&M)...
    {1, 0, nullptr},
    {1, ID_DEBUG_SET_PC,
     "\xc9\xe8\xd6\xc3\xb3\xcc\xd0\xf2\xbc\xc6\xca\xfd\xc6\xf7(&N)...\tCtrl+N"}, // 设置程序计数器(&N)...
                                                                                 // Ctrl+N
    {1, ID_DEBUG_RUN_BREAK_COUNT,
     "\xc9\xe8\xd6\xc3\xb6\xcf\xb5\xe3\xbc\xc6\xca\xfd\xc6\xf7\xb2\xa2\xd4\xcb\xd0\xd0(&O)...\tF11"}, // 设置断点计数器并运行(&O)...
                                                                                                      // F11
    {1, ID_DEBUG_GROUP_RUN1,
     "\xd4\xca\xd0\xed\xb6\xcf\xb5\xe3\xd7\xe9&1\xb2\xa2\xd4\xcb\xd0\xd0\tAlt+F5"}, // 允许断点组&1并运行
                                                                                    // Alt+F5
    {1, ID_DEBUG_GROUP_RUN2,
     "\xd4\xca\xd0\xed\xb6\xcf\xb5\xe3\xd7\xe9&2\xb2\xa2\xd4\xcb\xd0\xd0\tAlt+F6"}, // 允许断点组&2并运行
                                                                                    // Alt+F6
    {1, ID_DEBUG_GROUP_RUN3,
     "\xd4\xca\xd0\xed\xb6\xcf\xb5\xe3\xd7\xe9&3\xb2\xa2\xd4\xcb\xd0\xd0\tAlt+F7"}, // 允许断点组&3并运行
                                                                                    // Alt+F7
    {1, ID_DEBUG_GROUP_RUN4,
     "\xd4\xca\xd0\xed\xb6\xcf\xb5\xe3\xd7\xe9&4\xb2\xa2\xd4\xcb\xd0\xd0\tAlt+F8"}, // 允许断点组&4并运行
                                                                                    // Alt+F8
    {0, 0, "\xb4\xe6\xb4\xa2\xc6\xf7(&M)"},          // 存储器(&M)
    {1, ID_MEMORY_DOWNLOAD, "\xcf\xc2\xd4\xd8(&D)"}, // 下载(&D)
    {1, ID_MEMORY_CONFIG, "\xc5\xe4\xd6\xc3(&C)"},   // 配置(&C)
    {0, 0, "\xb6\xcf\xb5\xe3(&B)"},                  // 断点(&B)
    {1, ID_BREAK_TOGGLE,
     "\xc9\xe8\xd6\xc3\xbb\xf2\xc7\xe5\xb3\xfd\xb6\xcf\xb5\xe3(&T)\tF2"}, // 设置或清除断点(&T) F2
    {1, ID_BREAK_ENABLE, "\xb6\xcf\xb5\xe3\xca\xb9\xc4\xdc(&N)"},         // 断点使能(&N)
    {1, ID_BREAK_ENABLE_ALL, "\xd4\xca\xd0\xed\xcb\xf9\xd3\xd0\xb6\xcf\xb5\xe3(&L)"}, // 允许所有断点(&L)
    {1, ID_BREAK_DISABLE_ALL, "\xbd\xfb\xd6\xb9\xcb\xf9\xd3\xd0\xb6\xcf\xb5\xe3(&D)"}, // 禁止所有断点(&D)
    {1, ID_BREAK_CLEAR_ALL, "\xc7\xe5\xb3\xfd\xcb\xf9\xd3\xd0\xb6\xcf\xb5\xe3(&R)"}, // 清除所有断点(&R)
    {1, ID_BREAK_SET_AT, "\xc9\xe8\xd6\xc3\xb5\xbd(&A)...\tAlt+F2"}, // 设置到(&A)... Alt+F2
    {1, 0, nullptr},
    {1, ID_BREAK_MANAGER, "\xb6\xcf\xb5\xe3\xb9\xdc\xc0\xed\xc6\xf7(&M)..."},     // 断点管理器(&M)...
    {1, ID_BREAK_TRACE_MEMORY, "\xb8\xfa\xd7\xd9\xb4\xe6\xb4\xa2\xc6\xf7(&F)"},   // 跟踪存储器(&F)
    {1, ID_BREAK_WAVE_RECORDER, "\xb2\xa8\xd0\xce\xbc\xc7\xc2\xbc\xc6\xf7(&W)"},  // 波形记录器(&W)
    {0, 0, "\xc9\xe8\xd6\xc3(&S)"},                                               // 设置(&S)
    {1, ID_SETTINGS_EMULATOR, "\xb7\xc2\xd5\xe6\xc6\xf7\xc9\xe8\xd6\xc3(&E)..."}, // 仿真器设置(&E)...
    {1, ID_SETTINGS_DRIVER_MANAGER,
     "\xc9\xe8\xb1\xb8\xc7\xfd\xb6\xaf\xb9\xdc\xc0\xed\xc6\xf7(&I)..."},       // 设备驱动管理器(&I)...
    {1, ID_SETTINGS_COMMUNICATION, "\xcd\xa8\xd1\xb6\xc9\xe8\xd6\xc3(&S)..."}, // 通讯设置(&S)...
    {1, ID_SETTINGS_DIAGNOSE, "\xd5\xef\xb6\xcf\xb7\xc2\xd5\xe6\xc6\xf7(&R)..."}, // 诊断仿真器(&R)...
    {1, 0, nullptr},
    {1, ID_SETTINGS_WORK_DIR, "\xb9\xa4\xd7\xf7\xc4\xbf\xc2\xbc(&D)..."},              // 工作目录(&D)...
    {1, ID_SETTINGS_COMPILER, "\xb1\xe0\xd2\xeb\xb9\xa4\xbe\xdf\xc9\xe8\xd6\xc3(&T)"}, // 编译工具设置(&T)
    {1, ID_SETTINGS_ENVIRONMENT, "\xbb\xb7\xbe\xb3\xc9\xe8\xd6\xc3(&E)..."},           // 环境设置(&E)...
    {1, ID_SETTINGS_OPTIONS, "\xd1\xa1\xcf\xee(&O)..."},                               // 选项(&O)...
    {0, 0, "\xb4\xb0\xbf\xda(&W)"},                                                    // 窗口(&W)
    {1, ID_WINDOW_SHEET_MODEL, "\xb9\xa4\xd7\xf7\xb2\xbe\xc4\xa3\xca\xbd(&W)"},        // 工作簿模式(&W)
    {1, ID_WINDOW_CLOSE, "\xb9\xd8\xb1\xd5\xb4\xb0\xbf\xda(&O)"},                      // 关闭窗口(&O)
    {1, ID_WINDOW_CLOSE_ALL, "\xb9\xd8\xb1\xd5\xcb\xf9\xd3\xd0\xb4\xb0\xbf\xda(&L)"}, // 关闭所有窗口(&L)
    {1, ID_WINDOW_REFRESH, "\xcb\xa2\xd0\xc2\xb4\xb0\xbf\xda(&X)\tF5"},               // 刷新窗口(&X) F5
    {1, 0, nullptr},
    {1, ID_WINDOW_CASCADE, "\xb2\xe3\xb5\xfe(&C)"},                    // 层叠(&C)
    {1, ID_WINDOW_TILE, "\xc6\xbd\xc6\xcc(&T)"},                       // 平铺(&T)
    {0, 0, "\xb0\xef\xd6\xfa(&H)"},                                    // 帮助(&H)
    {1, ID_HELP_TOPICS, "\xb0\xef\xd6\xfa\xd6\xf7\xcc\xe2(&H)"},       // 帮助主题(&H)
    {1, ID_HELP_INSTRUCTIONS, "\xd6\xb8\xc1\xee\xb0\xef\xd6\xfa(&I)"}, // 指令帮助(&I)
    {1, ID_HELP_SUPPORT, "\xbc\xbc\xca\xf5\xd6\xa7\xb3\xd6(&S)"},      // 技术支持(&S)
    {1, 0, nullptr},
    {1, ID_APP_ABOUT, "\xb9\xd8\xd3\xda Kivora(&A)..."}, // 关于 Kivora(&A)...
};

// Uses the level scheme of the main menu, with one heading and eight items below it, nine entries
// in all. The items repeat the command numbers, captions and order of the first eight items in the
// View menu, so a toolbar added or renamed in one table needs the same change in the other. This
// order is not the order of Toolbars(): here Project comes before Debug, there it comes after
// Time. A toolbar must therefore be matched by its command number and not by its position.
constexpr kiv::ui::MenuEntry kToolbarMenu[] = {
    {0, 0, "ToolBar"},
    {1, ID_VIEW_TOOLBAR_STANDARD, "\xb1\xea\xd7\xbc\xb9\xa4\xbe\xdf\xc0\xb8"}, // 标准工具栏
    {1, ID_VIEW_TOOLBAR_EDIT, "\xb1\xe0\xbc\xad\xb9\xa4\xbe\xdf\xc0\xb8"},     // 编辑工具栏
    {1, ID_VIEW_TOOLBAR_VIEW, "\xca\xd3\xcd\xbc\xb9\xa4\xbe\xdf\xc0\xb8"},     // 视图工具栏
    {1, ID_VIEW_TOOLBAR_PROJECT, "\xcf\xee\xc4\xbf\xb9\xa4\xbe\xdf\xc0\xb8"},  // 项目工具栏
    {1, ID_VIEW_TOOLBAR_DEBUG, "\xb5\xf7\xca\xd4\xb9\xa4\xbe\xdf\xc0\xb8"},    // 调试工具栏
    {1, ID_VIEW_TOOLBAR_TIME, "\xca\xb1\xbc\xe4\xb9\xa4\xbe\xdf\xc0\xb8"},     // 时间工具栏
    {1, ID_VIEW_TOOLBAR_PC, "PC\xb9\xa4\xbe\xdf\xc0\xb8"},                     // PC工具栏
    {1, ID_VIEW_TOOLBAR_SETTINGS, "\xc9\xe8\xd6\xc3\xb9\xa4\xbe\xdf\xc0\xb8"}, // 设置工具栏
};

using kiv::ui::ToolEntry;

// In each toolbar table the second number counts the buttons from 0 and skips the separators. Here
// 14 buttons carry 0 to 13, and six separators bring the table to 20 entries: ID_FILE_PRINT is the
// sixth entry but has number 4. A button inserted in the middle shifts the numbers of those after
// it if the run is to stay unbroken. Separators also have 0 as their second number, just like the
// first button, so they are told apart by command 0 and null text. ID_EDIT_CLEAR has a button here
// but no item in the main menu.
constexpr ToolEntry kStandard[] = {
    {ID_FILE_NEW, 0, "\xd0\xc2\xbd\xa8"},
    {ID_FILE_OPEN, 1, "\xb4\xf2\xbf\xaa"},
    {ID_FILE_SAVE, 2, "\xb1\xa3\xb4\xe6"},
    {ID_FILE_SAVE_ALL, 3, "\xc8\xab\xb2\xbf\xb1\xa3\xb4\xe6"}, // 新建 | 打开 | 保存 | 全部保存
    {0, 0, nullptr},
    {ID_FILE_PRINT, 4, "\xb4\xf2\xd3\xa1"},
    {0, 0, nullptr},
    {ID_EDIT_CUT, 5, "\xbc\xf4\xc7\xd0"}, // 打印 | 剪切
    {ID_EDIT_COPY, 6, "\xb8\xb4\xd6\xc6"},
    {ID_EDIT_PASTE, 7, "\xd5\xb3\xcc\xf9"},
    {0, 0, nullptr},
    {ID_EDIT_CLEAR, 8, "\xc9\xbe\xb3\xfd"}, // 复制 | 粘贴 | 删除
    {0, 0, nullptr},
    {ID_EDIT_UNDO, 9, "\xb3\xb7\xcf\xfb"},
    {ID_EDIT_REDO, 10, "\xd6\xd8\xb8\xb4"},
    {0, 0, nullptr}, // 撤消 | 重复
    {ID_EDIT_FIND, 11, "\xb2\xe9\xd5\xd2"},
    {0, 0, nullptr},
    {ID_EDIT_FIND_IN_FILES, 12, "\xce\xc4\xbc\xfe\xd6\xd0\xb2\xe9\xd5\xd2"},
    {ID_EDIT_FIND_IN_PROJECT, 13,
     "\xcf\xee\xc4\xbf\xd6\xd0\xb2\xe9\xd5\xd2"}, // 查找 | 文件中查找 | 项目中查找
};
// Six buttons without a separator, so here the second number equals the position in the table.
// Only ID_EDIT_CLEAR_ALL_BOOKMARK is also in the main menu; the other five commands appear in no
// other table here, and removing their row takes away their only entry in these menus and
// toolbars. The two pairs run in opposite directions: for bookmarks next comes before previous,
// for the direct search previous comes before next. Keep each number with its command when
// reordering.
constexpr ToolEntry kEdit[] = {
    {ID_EDIT_TOGGLE_BOOKMARK, 0,
     "\xc9\xe8\xd6\xc3\xbb\xf2\xc7\xe5\xb3\xfd\xca\xe9\xc7\xa9"}, // 设置或清除书签
    {ID_EDIT_NEXT_BOOKMARK, 1,
     "\xb6\xa8\xce\xbb\xb5\xbd\xba\xf3\xd2\xbb\xb8\xf6\xca\xe9\xc7\xa9"}, // 定位到后一个书签
    {ID_EDIT_PREV_BOOKMARK, 2,
     "\xb6\xa8\xce\xbb\xb5\xbd\xc7\xb0\xd2\xbb\xb8\xf6\xca\xe9\xc7\xa9"}, // 定位到前一个书签
    {ID_EDIT_CLEAR_ALL_BOOKMARK, 3, "\xc7\xe5\xb3\xfd\xcb\xf9\xd3\xd0\xca\xe9\xc7\xa9"}, // 清除所有书签
    // The word at the caret found upward / downward.
    {ID_EDIT_DIRECT_FIND_PREV, 4, "\xcf\xf2\xc7\xb0\xb2\xe9\xd5\xd2"}, // 向前查找
    {ID_EDIT_DIRECT_FIND_NEXT, 5, "\xcf\xf2\xba\xf3\xb2\xe9\xd5\xd2"}, // 向后查找
};
// Tracing and stepping have separate buttons for disassembly and source, with their own command
// numbers, while the Debug menu has a single ID_DEBUG_TRACE and a single ID_DEBUG_STEP. A change
// to one of those menu commands therefore does not reach these four buttons through the tables.
// ID_DEBUG_PAUSE is offered only here, and ID_BREAK_TOGGLE comes from the breakpoint menu. Twelve
// buttons numbered 0 to 11 and four separators make 16 entries.
constexpr ToolEntry kDebug[] = {
    {ID_DEBUG_RESET, 0, "\xb3\xcc\xd0\xf2\xb8\xb4\xce\xbb"},
    {0, 0, nullptr},
    {ID_DEBUG_RUN, 1, "\xc8\xab\xcb\xd9\xd4\xcb\xd0\xd0"},
    {ID_DEBUG_PAUSE, 2, "\xd4\xdd\xcd\xa3"}, // 程序复位 | 全速运行 | 暂停
    {ID_DEBUG_MONITOR, 3, "\xb7\xb5\xbb\xd8\xbc\xe0\xbf\xd8"},
    {0, 0, nullptr},
    {ID_DEBUG_TRACE_DISASM, 4, "\xb7\xb4\xbb\xe3\xb1\xe0\xb8\xfa\xd7\xd9"},
    {ID_DEBUG_TRACE_SOURCE, 5,
     "\xd4\xb4\xb3\xcc\xd0\xf2\xb8\xfa\xd7\xd9"}, // 返回监控 | 反汇编跟踪 | 源程序跟踪
    {ID_DEBUG_STEP_DISASM, 6, "\xb7\xb4\xbb\xe3\xb1\xe0\xb5\xa5\xb2\xbd"},
    {ID_DEBUG_STEP_SOURCE, 7, "\xd4\xb4\xb3\xcc\xd0\xf2\xb5\xa5\xb2\xbd"},
    {ID_DEBUG_RUN_TO_RETURN, 8, "\xcd\xcb\xb3\xf6\xba\xaf\xca\xfd\xbb\xf2\xd7\xd3\xb3\xcc\xd0\xf2"},
    {ID_DEBUG_RUN_TO_CURSOR, 9,
     "\xd4\xcb\xd0\xd0\xb5\xbd\xb9\xe2\xb1\xea\xb4\xa6"}, // 反汇编单步 | 源程序单步 | 退出函数或子程序 |
                                                          // 运行到光标处
    {0, 0, nullptr},
    {ID_DEBUG_SET_PC, 10, "\xc9\xe8\xd6\xc3\xb3\xcc\xd0\xf2\xbc\xc6\xca\xfd\xc6\xf7"},
    {0, 0, nullptr},
    {ID_BREAK_TOGGLE, 11,
     "\xc9\xe8\xd6\xc3\xbb\xf2\xc7\xe5\xb3\xfd\xb6\xcf\xb5\xe3"}, // 设置程序计数器 | 设置或清除断点
};
// The watch captions are split into two literals because a hex escape takes in every hex digit
// that follows: "\xda1" would be read as one value too large for a char, while "\xda" "1" gives
// the byte and then the digit. The menu captions need no split, since the & before the digit ends
// the escape. The search entry uses ID_VIEW_FIND_IN_FILES, whereas the standard toolbar has
// ID_EDIT_FIND_IN_FILES under the same caption; the two are different commands and must not be
// swapped. There are 18 buttons and three separators.
constexpr ToolEntry kView[] = {
    {ID_VIEW_PROJECT_MANAGER, 0, "\xcf\xee\xc4\xbf\xb9\xdc\xc0\xed\xc6\xf7"},
    {ID_VIEW_FILE_MANAGER, 1, "\xce\xc4\xbc\xfe\xb9\xdc\xc0\xed\xc6\xf7"},
    {ID_VIEW_FUNCTION_LIST, 2, "\xb3\xcc\xd0\xf2\xb1\xea\xba\xc5\xb4\xb0\xbf\xda"},
    {0, 0, nullptr}, // 项目管理器 | 文件管理器 | 程序标号窗口
    {ID_VIEW_MEMORY, 3, "\xb4\xe6\xb4\xa2\xc6\xf7\xb4\xb0\xbf\xda"},
    {ID_VIEW_WATCH1, 4,
     "\xb9\xdb\xb2\xec\xb4\xb0\xbf\xda"
     "1"},
    {ID_VIEW_WATCH2, 5,
     "\xb9\xdb\xb2\xec\xb4\xb0\xbf\xda"
     "2"},
    {ID_VIEW_WATCH3, 6,
     "\xb9\xdb\xb2\xec\xb4\xb0\xbf\xda"
     "3"}, // 存储器窗口 | 观察窗口1 | 观察窗口2 | 观察窗口3
    {ID_VIEW_WATCH4, 7,
     "\xb9\xdb\xb2\xec\xb4\xb0\xbf\xda"
     "4"},
    {ID_VIEW_LOCALS, 8, "\xb1\xe4\xc1\xbf\xb4\xb0\xbf\xda"},
    {ID_VIEW_PROGRAM, 9, "\xb3\xcc\xd0\xf2\xb4\xb0\xbf\xda"},
    {0, 0, nullptr}, // 观察窗口4 | 变量窗口 | 程序窗口
    {ID_VIEW_BOOKMARKS, 10, "\xca\xe9\xc7\xa9\xb4\xb0\xbf\xda"},
    {ID_VIEW_BREAKPOINTS, 11, "\xb6\xcf\xb5\xe3\xb4\xb0\xbf\xda"},
    {ID_VIEW_REGISTERS, 12, "\xbc\xc4\xb4\xe6\xc6\xf7"},
    {ID_VIEW_SFR, 13, "\xcc\xd8\xca\xe2\xb9\xa6\xc4\xdc\xbc\xc4\xb4\xe6\xc6\xf7"}, // 书签窗口 | 断点窗口 |
                                                                                   // 寄存器 | 特殊功能寄存器
    {0, 0, nullptr},
    {ID_VIEW_DEBUG_MESSAGES, 14, "\xcf\xfb\xcf\xa2\xb4\xb0\xbf\xda"},
    {ID_VIEW_BUILD, 15, "\xb9\xb9\xbd\xa8\xb4\xb0\xbf\xda"},
    {ID_VIEW_FIND_IN_FILES, 16,
     "\xce\xc4\xbc\xfe\xd6\xd0\xb2\xe9\xd5\xd2"}, // 消息窗口 | 构建窗口 | 文件中查找
    {ID_VIEW_EMULATOR_STATUS, 17, "\xb7\xc2\xd5\xe6\xc6\xf7\xd7\xb4\xcc\xac"}, // 仿真器状态
};
// All five commands are also in the Project menu, where their captions carry a mnemonic and a key;
// toolbar captions have neither, so the strings cannot simply be shared between the tables. The
// two separators put the compile button in a group of its own, between the two build buttons and
// the two that also load. With them the table has seven entries, while the button numbers end at
// 4.
constexpr ToolEntry kProject[] = {
    {ID_PROJECT_BUILD, 0, "\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb"},
    {ID_PROJECT_REBUILD, 1, "\xd6\xd8\xd0\xc2\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb"},
    {0, 0, nullptr},
    {ID_PROJECT_COMPILE, 2, "\xb1\xe0\xd2\xeb/\xbb\xe3\xb1\xe0"}, // 产生代码 | 重新产生代码 | 编译/汇编
    {0, 0, nullptr},
    {ID_PROJECT_BUILD_AND_LOAD, 3, "\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb\xb2\xa2\xd7\xb0\xc8\xeb"},
    {ID_PROJECT_REBUILD_AND_LOAD, 4,
     "\xd6\xd8\xd0\xc2\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb\xb2\xa2\xd7\xb0\xc8\xeb"}, // 产生代码并装入 |
                                                                                  // 重新产生代码并装入
};
// A selection from the Settings menu: the diagnosis and environment commands have no button here.
// The order differs too, as the compiler button stands before the working directory and the menu
// has them the other way round. The second number follows the order of this table, so copying the
// menu's order would also mean carrying each number along with its command.
constexpr ToolEntry kSettings[] = {
    {ID_SETTINGS_EMULATOR, 0, "\xb7\xc2\xd5\xe6\xc6\xf7\xc9\xe8\xd6\xc3"},
    {ID_SETTINGS_DRIVER_MANAGER, 1, "\xc9\xe8\xb1\xb8\xc7\xfd\xb6\xaf\xb9\xdc\xc0\xed\xc6\xf7"},
    {ID_SETTINGS_COMMUNICATION, 2,
     "\xcd\xa8\xd1\xb6\xc9\xe8\xd6\xc3"}, // 仿真器设置 | 设备驱动管理器 | 通讯设置
    {ID_SETTINGS_COMPILER, 3, "\xb1\xe0\xd2\xeb\xb9\xa4\xbe\xdf\xc9\xe8\xd6\xc3"},
    {ID_SETTINGS_WORK_DIR, 4, "\xb9\xa4\xd7\xf7\xc4\xbf\xc2\xbc"},
    {ID_SETTINGS_OPTIONS, 5, "\xd1\xa1\xcf\xee"}, // 编译工具设置 | 工作目录 | 选项
};

// Takes the table by reference to an array, so the compiler deduces its length N and the stored
// count follows when a row is added or removed. Passing a plain pointer would not compile, which
// rules out a wrong count. A toolbar without a table cannot go through here either, because there
// is no array to deduce N from. The width is the last parameter so that it can be left out, and
// then it is 16.
template <std::size_t N>
ToolbarInfo Info(int id, const char* object, unsigned title, bool visible, const ToolEntry (&entries)[N],
                 int imageWidth = 16) {
    // The values are matched to the members by position, so their order must stay that of
    // ToolbarInfo. The array is stored as a pointer to its first entry and not copied; this holds
    // because the tables passed in are constants at namespace scope and last as long as the
    // program. A table local to a function would leave the pointer dangling.
    return {id, object, title, visible, entries, N, imageWidth};
}

} // namespace

// The table has no end marker, and a null text means a separator, so a caller that stopped at the
// first null would see only the first seven entries of the File menu. The length therefore comes
// back through count, and the caller must use it as the limit.
const kiv::ui::MenuEntry* MainMenuEntries(std::size_t& count) {
    // Overwrites whatever the caller had in count. It is the number of rows, with headings and
    // separators included, and not the number of commands; it is taken from the array itself, so
    // no constant has to be kept in step.
    count = std::size(kMainMenu);
    // The array turns into a pointer to its first entry here, and the length is lost with that.
    // The caller gets no ownership: the entries are read-only, remain valid for the whole run and
    // must not be freed.
    return kMainMenu;
}

// Works by the same contract as MainMenuEntries, so the same code can read both tables. The first
// entry is the heading of level 0, and the items that can be chosen start at index 1.
const kiv::ui::MenuEntry* ToolbarMenuEntries(std::size_t& count) {
    // Gives 9: the heading and the eight toolbar items. This is one more than the size of
    // Toolbars(), so the two counts cannot stand in for each other.
    count = std::size(kToolbarMenu);
    // Each call returns the same address, so a caller may keep the pointer instead of asking
    // again.
    return kToolbarMenu;
}

// Returns one shared list, which is built on the first call and reused afterwards; C++ guarantees
// that this first build happens once even if several threads call together. Callers get a const
// reference, so a state that changes at run time, such as whether a bar is shown now, has to be
// kept elsewhere; the visible flag here is only a fixed starting value.
const std::vector<ToolbarInfo>& Toolbars() {
    // Only the standard toolbar has its visible flag set. The time and PC bars have a null table
    // and a count of 0, so a reader must go by the count and never touch the first entry unasked.
    // These two rows are written out by hand because Info() needs a real array, and they must give
    // the width 16 themselves, as the default belongs to Info(). The numbers in the first column
    // are distinct but follow neither the list order nor a gapless run, so they cannot serve as an
    // index.
    static const std::vector<ToolbarInfo> bars = {
        Info(100, "ToolBar_Standard", 42025, true, kStandard),
        Info(104, "ToolBar_Edit", 42023, false, kEdit),
        Info(103, "ToolBar_View", 42024, false, kView),
        Info(102, "ToolBar_Debug", 42026, false, kDebug),
        {105, "ToolBar_Time", 42027, false, nullptr, 0, 16},
        Info(106, "ToolBar_Project", 42028, false, kProject),
        Info(215, "ToolBar_Settings", 42035, false, kSettings),
        {217, "ToolBar_PC", 42032, false, nullptr, 0, 16},
    };
    // The reference stays good until the program's static objects are destroyed at exit. Binding
    // it to a const reference avoids a copy, though even a copy would point to the same button
    // tables.
    return bars;
}
