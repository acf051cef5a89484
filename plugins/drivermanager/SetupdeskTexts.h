#pragma once
// The device driver manager's own texts (GBK).

namespace kiv::setupdesk {

inline constexpr unsigned kIdsOlderDriver = 54050;      // 驱动比现有的要旧，是否要装入呢？
inline constexpr unsigned kIdsInstallFileError = 54051; // 安装文件错误

inline constexpr const char* kTextOlderDriver = "\xc7\xfd\xb6\xaf\xb1\xc8\xcf\xd6\xd3\xd0\xb5\xc4\xd2\xaa\xbe"
                                                "\xc9\xa3\xac\xca\xc7\xb7\xf1\xd2\xaa\xd7\xb0\xc8\xeb"
                                                "\xc4\xd8\xa3\xbf";
inline constexpr const char* kTextInstallFileError = "\xb0\xb2\xd7\xb0\xce\xc4\xbc\xfe\xb4\xed\xce\xf3";

inline constexpr const char* kTextCaption =
    "\xc9\xe8\xb1\xb8\xc7\xfd\xb6\xaf\xb9\xdc\xc0\xed\xc6\xf7";                    // 设备驱动管理器
inline constexpr const char* kTextOk = "\xc8\xb7\xb6\xa8(&O)";                     // 确定(&O)
inline constexpr const char* kTextAdd = "\xcc\xed\xbc\xd3\xc7\xfd\xb6\xaf(&A)";    // 添加驱动(&A)
inline constexpr const char* kTextChoose = "\xd1\xa1\xd4\xf1\xc7\xfd\xb6\xaf(&D)"; // 选择驱动(&D)
inline constexpr const char* kTextRemove = "\xd0\xb6\xd4\xd8\xc7\xfd\xb6\xaf(&R)"; // 卸载驱动(&R)
inline constexpr const char* kTextCancel = "\xc8\xa1\xcf\xfb(&C)";                 // 取消(&C)
inline constexpr const char* kTextAddTitle = "\xcc\xed\xbc\xd3\xc7\xfd\xb6\xaf";   // 添加驱动
// 驱动程序(*.inf), then its pattern, each ended by a zero character.
inline constexpr char kInstallFilter[] = "\xc7\xfd\xb6\xaf\xb3\xcc\xd0\xf2(*.inf)\0*.inf\0";
inline constexpr const char* kTextError = "\xb4\xed\xce\xf3"; // 错误

} // namespace kiv::setupdesk
