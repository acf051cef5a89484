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

} // namespace kiv::symscope::text
