/*
 * Holds the shell's message texts in a constant table and gives them out by number.
 * RegisterShellTexts files the table under the module name, and ShellText looks numbers up under
 * that same name, so registration has to come first.
 */
#include "shell/ShellTexts.h"

#include "platform/core/StringTable.h"
#include "platform/ui/UserInteraction.h"

namespace {

// The GBK bytes are written as hex escapes, so the texts don't depend on the encoding of the
// source file. A hex escape takes in every hex digit that follows: before a letter from A to F or
// a digit, end the literal and start a new one, as adjacent literals are joined. The numbers rise
// with gaps, such as 42015 to 42019, so a number is not an index.
constexpr kiv::StringEntry kStrings[] = {
    {42014,
     "\xb3\xf5\xca\xbc\xbb\xaf\"richedit\" \xbf\xd8\xbc\xfe\xb3\xf6\xb4\xed\xa3\xa1"}, // 初始化\"richedit\"
                                                                                       // 控件出错！
    {42015, "\xb3\xf5\xca\xbc\xbb\xaf\"OLE\"\xb3\xf6\xb4\xed\xa3\xa1"},          // 初始化\"OLE\"出错！
    {42019, "\xb4\xb4\xbd\xa8\xd6\xf7\xbf\xf2\xbc\xdc\xb3\xf6\xb4\xed\xa3\xa1"}, // 创建主框架出错！
    {42023, "\xb1\xe0\xbc\xad"},                                                 // 编辑
    {42024, "\xca\xd3\xcd\xbc"},                                                 // 视图
    {42025, "\xb1\xea\xd7\xbc"},                                                 // 标准
    {42026, "\xb5\xf7\xca\xd4"},                                                 // 调试
    {42027, "\xca\xb1\xbc\xe4"},                                                 // 时间
    {42028, "\xcf\xee\xc4\xbf"},                                                 // 项目
    {42029, "\xb8\xb2\xb8\xc7"},                                                 // 覆盖
    {42030, "\xb4\xf3\xd0\xb4"},                                                 // 大写
    {42031, "\xca\xfd\xd7\xd6"},                                                 // 数字
    {42032, "PC"},
    {42033, "\xb5\xb1\xc7\xb0\xd6\xb8\xc1\xee\xca\xb1\xbc\xe4"}, // 当前指令时间
    {42034, "\xd4\xcb\xd0\xd0\xd7\xdc\xca\xb1\xbc\xe4"},         // 运行总时间
    {42035, "\xc9\xe8\xd6\xc3"},                                 // 设置
    {42036, "\xb3\xcc\xd0\xf2\xd5\xfd\xd4\xda\xd4\xcb\xd0\xd0\xa3\xac\xc7\xeb\xcf\xc8\xb9\xd8\xb1\xd5\xb5\xb1"
            "\xc7\xb0\xd4\xcb\xd0\xd0\xb5\xc4\xb6\xaf\xd7\xf7\xa3\xac\xd4\xd9\xb9\xd8\xb1\xd5\xcf\xb5\xcd\xb3"
            "\xa3\xa1"}, // 程序正在运行，请先关闭当前运行的动作，再关闭系统！
    {42037, "\xce\xde\xb7\xa8\xb4\xf2\xbf\xaa \"%1\" !"}, // 无法打开 \"%1\" !
    {42040, "\xcf\xee\xc4\xbf\xb1\xa3\xb4\xe6\xca\xa7\xb0\xdc\xa3\xac\xcb\xf9\xd7\xf7\xb5\xc4\xd0\xde\xb8\xc4"
            "\xbd\xab\xbb\xe1\xb6\xaa\xca\xa7\xa1\xa3\xc8\xd4\xc8\xbb\xb9\xd8\xb1\xd5\xcf\xb5\xcd\xb3\xc2\xf0"
            "\xa3\xbf"}, // 项目保存失败，所作的修改将会丢失。仍然关闭系统吗？
    {42041, "\xb9\xa4\xbe\xdf\xc0\xb8"},                                       // 工具栏
    {42042, "\xd6\xd8\xd6\xc3"},                                               // 重置
    {42043, "\xb9\xd8\xb1\xd5"},                                               // 关闭
    {42044, "\xd1\xaf\xce\xca"},                                               // 询问
    {57669, "\xb2\xbb\xc4\xdc\xb4\xf2\xbf\xaa\"%1\"\xce\xc4\xbc\xfe\xa3\xa1"}, // 不能打开\"%1\"文件！
};

} // namespace

// The table is registered before the message boxes are told of the module, so it is there when
// they search it. The array is static and lasts as long as the program.
void RegisterShellTexts() {
    kiv::RegisterStringTable(kShellTextModule, kStrings);
    kiv::ui::AddMessageModule(kShellTextModule);
}

// Gives GBK bytes, so a caller that needs another encoding must convert them.
std::string ShellText(unsigned number) {
    return kiv::LoadString(kShellTextModule, number);
}
