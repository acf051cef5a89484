/*
 * Holds the captions, legend texts and statistics formats as GBK bytes, which must pass through
 * FromGbk before Qt can show them. A hexadecimal escape takes in every hex digit after it, so a
 * text that continues with a digit or a letter from A to F needs the literal split there. Formats
 * with both %d and %s take the integer first.
 */
#pragma once
// The code map's texts (GBK): printf formats.

namespace kiv::symscope::text {

inline constexpr const char* kPageTab = "\xd2\xb3\xc3\xe6\xb4\xe6\xd6\xfc\xc6\xf7 %d"; // 页面存贮器 %d
inline constexpr const char* kPageUnused =
    "\xd2\xb3\xc3\xe6\xb4\xe6\xd6\xfc\xc6\xf7\xce\xb4\xca\xb9"; // 页面存贮器未使
inline constexpr const char* kPageRange =
    "\xd2\xb3\xc3\xe6\xb4\xe6\xd6\xfc\xc6\xf7\xb5\xd8\xd6\xb7\xb7\xb6\xce\xa7 %s-%s"; // 页面存贮器地址范围
                                                                                      // %s-%s
inline constexpr const char* kCommonSize =
    "\xb9\xab\xb9\xb2\xb3\xcc\xd0\xf2\xb3\xdf\xb4\xe7: %d (%s)"; // 公共程序尺寸: %d (%s)
inline constexpr const char* kBankedSize =
    "\xd2\xb3\xc3\xe6\xb3\xcc\xd0\xf2\xb3\xdf\xb4\xe7: %d (%s)"; // 页面程序尺寸: %d (%s)
inline constexpr const char* kCaption = "\xb4\xfa\xc2\xeb\xd3\xb3\xcf\xf3\xb1\xed"; // 代码映象表
inline constexpr const char* kLegend = " \xcd\xbc\xc0\xfd ";                        //  图例
inline constexpr const char* kCommonSpace =
    "\xb9\xab\xb9\xb2\xb3\xcc\xd0\xf2\xbf\xd5\xbc\xe4"; // 公共程序空间
inline constexpr const char* kBankedSpace =
    "\xd2\xb3\xc3\xe6\xb3\xcc\xd0\xf2\xbf\xd5\xbc\xe4";                                 // 页面程序空间
inline constexpr const char* kUnusedSpace = "\xce\xb4\xca\xb9\xd3\xc3\xbf\xd5\xbc\xe4"; // 未使用空间
inline constexpr const char* kNotes = " \xcb\xb5\xc3\xf7 ";                             //  说明
// The button with this text raises the zoom, giving fewer bytes per cell; the next one lowers it.
inline constexpr const char* kZoomOut = "\xb7\xc5\xb4\xf3";                             // 放大
inline constexpr const char* kZoomIn = "\xcb\xf5\xd0\xa1";                              // 缩小
// Qt reads the ampersand as the mark for the Alt+C shortcut.
inline constexpr const char* kClose = "\xb9\xd8\xb1\xd5(&C)";                           // 关闭(&C)

} // namespace kiv::symscope::text
