#include "memview/DumpMenus.h"

#include "abi/CommandIds.h"
#include "platform/ui/MenuTable.h"

#include <mutex>
#include <vector>

namespace kiv::memview {

namespace {

using kiv::ui::MenuEntry;

// 运行到光标处 / 设置程序计数器 / 设置或清除断点 / 定位 ...
constexpr const char* kRunToCursor = "\xd4\xcb\xd0\xd0\xb5\xbd\xb9\xe2\xb1\xea\xb4\xa6(&S)\tF4";
constexpr const char* kSetPc = "\xc9\xe8\xd6\xc3\xb3\xcc\xd0\xf2\xbc\xc6\xca\xfd\xc6\xf7(&N)\tCtrl+N";
constexpr const char* kBreakpoint = "\xc9\xe8\xd6\xc3\xbb\xf2\xc7\xe5\xb3\xfd\xb6\xcf\xb5\xe3(&T)\tF2";
constexpr const char* kGoTo = "\xb6\xa8\xce\xbb(&G)...\tCtrl+G";
constexpr const char* kCopy = "\xb8\xb4\xd6\xc6(&C)\tCtrl+C";
constexpr const char* kLoadHex = "\xd7\xb0\xd4\xd8Intel HEX\xb8\xf1\xca\xbd\xce\xc4\xbc\xfe(&H)...";
constexpr const char* kLoadBinary = "\xd7\xb0\xd4\xd8\xb6\xfe\xbd\xf8\xd6\xc6\xce\xc4\xbc\xfe(&B)...";
constexpr const char* kSaveHex = "\xb1\xa3\xb4\xe6Intel HEX\xb8\xf1\xca\xbd\xce\xc4\xbc\xfe(&X)...";
constexpr const char* kSaveBinary = "\xb1\xa3\xb4\xe6\xb6\xfe\xbd\xf8\xd6\xc6\xce\xc4\xbc\xfe(&A)...";
constexpr const char* kFill = "\xcc\xee\xb3\xe4\xca\xfd\xbe\xdd(&D)....";
constexpr const char* kFind = "\xb2\xe9\xd5\xd2(&F)...\tCtrl+F";
constexpr const char* kFindNext = "\xb2\xe9\xd5\xd2\xcf\xc2\xd2\xbb\xb8\xf6(&N)\tF3";
constexpr const char* kAddWatch =
    "\xcc\xed\xbc\xd3\xcf\xee\xd6\xc1\xb9\xdb\xb2\xec\xb4\xb0\xbf\xda(&W)\tCtrl+W";
constexpr const char* kAdvance = "\xd0\xde\xb8\xc4\xba\xf3\xb5\xd8\xd6\xb7\xd4\xf6\xc1\xbf(&I)";
constexpr const char* kFormat = "\xcf\xd4\xca\xbe\xb8\xf1\xca\xbd";                 // 显示格式
constexpr const char* kByte = "\xd7\xd6\xbd\xda(&Y)";                               // 字节
constexpr const char* kWord = "\xb5\xa5\xd7\xd6(&W)";                               // 单字
constexpr const char* kDword = "\xcb\xab\xd7\xd6(&D)";                              // 双字
constexpr const char* kFindBackward = "\xcf\xf2\xc7\xb0\xb2\xe9\xd5\xd2(&P)";       // 向前查找
constexpr const char* kFindForward = "\xcf\xf2\xba\xf3\xb2\xe9\xd5\xd2(&E)";        // 向后查找
constexpr const char* kInvert = "\xc8\xa1\xb7\xb4(&N)  \tSpace";                    // 取反
constexpr const char* kSave = "\xb1\xa3\xb4\xe6(S)\tCtrl+S";                        // 保存
constexpr const char* kLineAssemble = "\xd0\xd0\xbb\xe3\xb1\xe0(&M)...\tEnter";     // 行汇编
constexpr const char* kShowSource = "\xcf\xd4\xca\xbe\xd4\xb4\xce\xc4\xbc\xfe(&F)"; // 显示源文件

void AddWidths(std::vector<MenuEntry>& menu) {
    menu.push_back({1, 0, kFormat});
    menu.push_back({2, ID_DUMP_WIDTH_BYTE, kByte});
    menu.push_back({2, ID_DUMP_WIDTH_WORD, kWord});
    menu.push_back({2, ID_DUMP_WIDTH_DWORD, kDword});
}

// The memory menu; the window's adds the two find-same items.
std::vector<MenuEntry> DumpMenuEntries(bool window) {
    std::vector<MenuEntry> menu = {
        {0, 0, "Dump"},
        {1, ID_EDIT_COPY, kCopy},
        {1, 0, nullptr},
        {1, ID_DUMP_LOAD_HEX, kLoadHex},
        {1, ID_DUMP_LOAD_BINARY, kLoadBinary},
        {1, ID_DUMP_SAVE_HEX, kSaveHex},
        {1, ID_DUMP_SAVE_BINARY, kSaveBinary},
        {1, ID_DUMP_FILL, kFill},
        {1, 0, nullptr},
        {1, ID_DUMP_GOTO, kGoTo},
        {1, ID_EDIT_FIND, kFind},
        {1, ID_EDIT_FIND_NEXT, kFindNext},
        {1, 0, nullptr},
        {1, ID_DEBUG_ADD_WATCH, kAddWatch},
        {1, ID_DUMP_ADVANCE_AFTER_MODIFY, kAdvance},
    };
    if (window) {
        menu.push_back({1, ID_EDIT_DIRECT_FIND_PREV, kFindBackward});
        menu.push_back({1, ID_EDIT_DIRECT_FIND_NEXT, kFindForward});
    }
    menu.push_back({1, 0, nullptr});
    AddWidths(menu);
    return menu;
}

} // namespace

void RegisterDumpMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        using kiv::ui::RegisterMenuResource;
        RegisterMenuResource(IDR_DUMP_MENU, DumpMenuEntries(true));
        RegisterMenuResource(IDR_DUMP_PANE_MENU, DumpMenuEntries(false));
        RegisterMenuResource(IDR_DISASM_MENU, {{0, 0, "Disasm"},
                                               {1, ID_DEBUG_RUN_TO_CURSOR, kRunToCursor},
                                               {1, ID_DEBUG_SET_PC, kSetPc},
                                               {1, ID_BREAK_TOGGLE, kBreakpoint},
                                               {1, 0, nullptr},
                                               {1, ID_DUMP_GOTO, kGoTo},
                                               {1, ID_DUMP_LINE_ASSEMBLE, kLineAssemble},
                                               {1, 0, nullptr},
                                               {1, ID_DUMP_SHOW_SOURCE, kShowSource}});
        RegisterMenuResource(IDR_DISASM_PANE_MENU, {{0, 0, "Disasm"},
                                                    {1, ID_DEBUG_RUN_TO_CURSOR, kRunToCursor},
                                                    {1, ID_DEBUG_SET_PC, kSetPc},
                                                    {1, ID_BREAK_TOGGLE, kBreakpoint},
                                                    {1, 0, nullptr},
                                                    {1, ID_DUMP_GOTO, kGoTo}});
        RegisterMenuResource(IDR_BIT_MENU, {{0, 0, "Bit"},
                                            {1, ID_DUMP_GOTO, kGoTo},
                                            {1, ID_DUMP_INVERT_BIT, kInvert},
                                            {1, 0, nullptr},
                                            {1, ID_DEBUG_ADD_WATCH, kAddWatch},
                                            {1, ID_DUMP_ADVANCE_AFTER_MODIFY, kAdvance}});
        std::vector<MenuEntry> binary = {{0, 0, "Dump"},
                                         {1, ID_EDIT_COPY, kCopy},
                                         {1, ID_FILE_SAVE, kSave},
                                         {1, 0, nullptr},
                                         {1, ID_EDIT_FIND, kFind},
                                         {1, ID_EDIT_FIND_NEXT, kFindNext},
                                         {1, 0, nullptr},
                                         {1, ID_DUMP_ADVANCE_AFTER_MODIFY, kAdvance},
                                         {1, ID_EDIT_DIRECT_FIND_PREV, kFindBackward},
                                         {1, ID_EDIT_DIRECT_FIND_NEXT, kFindForward},
                                         {1, 0, nullptr}};
        AddWidths(binary);
        RegisterMenuResource(IDR_BINARY_MENU, std::move(binary));
    });
}

} // namespace kiv::memview
