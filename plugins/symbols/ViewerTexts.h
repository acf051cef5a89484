/*
 * Holds the captions as escaped GBK bytes, so they do not depend on the encoding the source is
 * saved or compiled in; the form decodes them with FromGbk.
 */
#pragma once
// The variable list's and the program structure's texts (GBK).

namespace kiv::symscope::text {

inline constexpr const char* kVariableListCaption = "\xb1\xe4\xc1\xbf\xc3\xfb\xb1\xed"; // 变量名表
inline constexpr const char* kShowTree = "\xca\xf7\xd0\xce\xcf\xd4\xca\xbe";            // 树形显示
inline constexpr const char* kShowFlat = "\xc6\xbd\xc3\xe6\xcf\xd4\xca\xbe";            // 平面显示
inline constexpr const char* kColFlag = "\xb1\xea\xbc\xc7";                             // 标记
inline constexpr const char* kColModule = "\xc4\xa3\xbf\xe9";                           // 模块
inline constexpr const char* kColType = "\xc0\xe0\xd0\xcd";                             // 类型
// A hex escape runs on as long as hex digits follow. The slash ends it here, but a letter from A
// to F or a digit in its place would be swallowed.
inline constexpr const char* kColName = "\xb1\xea\xba\xc5/\xb1\xe4\xc1\xbf";            // 标号/变量
inline constexpr const char* kColScope = "\xca\xf4\xd0\xd4";                            // 属性
inline constexpr const char* kColSpace = "\xb4\xe6\xb4\xa2\xbf\xd5\xbc\xe4";            // 存储空间
inline constexpr const char* kColBank = "\xd2\xb3\xc3\xe6";                             // 页面
inline constexpr const char* kColAddress = "\xb5\xd8\xd6\xb7";                          // 地址
// The ampersand marks the shortcut letter, so Alt+D presses the button.
inline constexpr const char* kDefault = "\xb3\xf5\xca\xbc\xd7\xb4\xcc\xac(&D)";         // 初始状态(&D)
inline constexpr const char* kAddWatch =
    "\xcc\xed\xbc\xd3\xb5\xbd\xb9\xdb\xb2\xec\xb4\xb0\xbf\xda(&A)"; // 添加到观察窗口(&A)
inline constexpr const char* kProgramCaption = "\xb3\xcc\xd0\xf2\xbd\xe1\xb9\xb9\xb1\xed"; // 程序结构表

} // namespace kiv::symscope::text
