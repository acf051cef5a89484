/*
 * Holds the captions, column titles, labels and messages of the breakpoint forms as GBK byte
 * strings. The bytes are spelled as hex escapes, so they stay GBK however the source file itself
 * is encoded, and the trailing comments show the same text in readable form. Whoever shows a text
 * has to convert it first, because Qt works in Unicode. The constants are inline, so several
 * source files can include them without clashing definitions.
 */
#pragma once
// The breakpoint library's form texts (GBK).

namespace kiv::haltlist::text {

// A Chinese character takes two bytes in GBK: these eight bytes are four characters. An edit has
// to replace whole pairs, and the trailing comment with them.
inline constexpr const char* kCaptionManager = "\xb6\xcf\xb5\xe3\xb9\xdc\xc0\xed"; // 断点管理
inline constexpr const char* kSheetAddress =
    "\xb3\xcc\xd0\xf2\xb5\xd8\xd6\xb7\xb6\xcf\xb5\xe3";                     // 程序地址断点
inline constexpr const char* kColState = "\xd7\xb4\xcc\xac";                // 状态
inline constexpr const char* kColBank = "Bank";                             // Bank
inline constexpr const char* kColAddress = "\xb5\xd8\xd6\xb7";              // 地址
inline constexpr const char* kColLine = "\xd0\xd0\xba\xc5";                 // 行号
inline constexpr const char* kColPath = "\xc2\xb7\xbe\xb6";                 // 路径
inline constexpr const char* kColSource = "\xd4\xb4\xb3\xcc\xd0\xf2";       // 源程序
inline constexpr const char* kClose = "\xb9\xd8\xb1\xd5";                   // 关闭
inline constexpr const char* kAdd = "\xcc\xed\xbc\xd3\xb6\xcf\xb5\xe3";     // 添加断点
inline constexpr const char* kRemove = "\xc9\xbe\xb3\xfd\xb6\xcf\xb5\xe3";  // 删除断点
// HaltlistTest expects this text on the state button while the focused row is off, and kDisable
// while it is on: the button names the action, not the state.
inline constexpr const char* kEnable = "\xd4\xca\xd0\xed\xb6\xcf\xb5\xe3";  // 允许断点
inline constexpr const char* kDisable = "\xbd\xfb\xd6\xb9\xb6\xcf\xb5\xe3"; // 禁止断点
inline constexpr const char* kRemoveAll = "\xc9\xbe\xb3\xfd\xcb\xf9\xd3\xd0\xb6\xcf\xb5\xe3"; // 删除所有断点
inline constexpr const char* kViewSource = "\xd4\xb4\xce\xc4\xbc\xfe\xb7\xbd\xca\xbd";   // 源文件方式
inline constexpr const char* kViewAddress = "\xb5\xd8\xd6\xb7\xb7\xbd\xca\xbd";          // 地址方式
inline constexpr const char* kViewGroup = "\xb2\xe9\xbf\xb4\xb7\xbd\xca\xbd";            // 查看方式
inline constexpr const char* kListLabel = "\xb6\xcf\xb5\xe3\xb1\xed";                    // 断点表
inline constexpr const char* kCounterLabel = "\xb6\xcf\xb5\xe3\xbc\xc6\xca\xfd\xc6\xf7"; // 断点计数器
inline constexpr const char* kEnableLabel = "\xb6\xcf\xb5\xe3\xca\xb9\xc4\xdc";          // 断点使能
inline constexpr const char* kBpDisable = "\xb6\xcf\xb5\xe3\xbd\xfb\xd6\xb9";            // 断点禁止
inline constexpr const char* kSheetExterior =
    "\xcd\xe2\xb2\xbf\xd0\xc5\xba\xc5\xb6\xcf\xb5\xe3"; // 外部信号断点
inline constexpr const char* kExteriorEnable =
    "\xcd\xe2\xb2\xbf\xd0\xc5\xba\xc5\xb6\xcf\xb5\xe3\xca\xb9\xc4\xdc"; // 外部信号断点使能
inline constexpr const char* kRising = "\xc9\xcf\xc9\xfd\xd1\xd3";      // 上升延
inline constexpr const char* kFalling = "\xcf\xc2\xbd\xb5\xd1\xd3";     // 下降延
inline constexpr const char* kSheetTrace =
    "\xb8\xfa\xd7\xd9\xb4\xe6\xb4\xa2\xc6\xf7\xc9\xe8\xd6\xc3";                // 跟踪存储器设置
inline constexpr const char* kCaptionAdd = "\xcc\xed\xbc\xd3\xb6\xcf\xb5\xe3"; // 添加断点
inline constexpr const char* kLabelAddress = "\xb5\xd8\xd6\xb7";               // 地址
inline constexpr const char* kLabelSymbol = "\xb1\xea\xba\xc5";                // 标号
inline constexpr const char* kNoAddress =
    "\xc7\xeb\xca\xe4\xc8\xeb\xb6\xcf\xb5\xe3\xb5\xc4\xb5\xd8\xd6\xb7";          // 请输入断点的地址
inline constexpr const char* kNotice = "\xcc\xe1\xca\xbe";                       // 提示
// The last hex escape ends at the parenthesis because that is no hex digit; a digit or a letter
// from a to f placed there would be read as part of the escape. The ampersand marks O as the
// shortcut letter.
inline constexpr const char* kOk = "\xc8\xb7\xb6\xa8(&O)";                       // 确定(&O)
inline constexpr const char* kCancel = "\xc8\xa1\xcf\xfb(&C)";                   // 取消(&C)
inline constexpr const char* kAdvanceMore = "\xb8\xdf\xbc\xb6 >>";               // 高级 >>
inline constexpr const char* kAdvanceLess = "\xb8\xdf\xbc\xb6 <<";               // 高级 <<
inline constexpr const char* kGlobalSymbol = "\xc8\xab\xbe\xd6\xb1\xea\xba\xc5"; // 全局标号
inline constexpr const char* kLocalSymbol = "\xbe\xd6\xb2\xbf\xb1\xea\xba\xc5";  // 局部标号

} // namespace kiv::haltlist::text
