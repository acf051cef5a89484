#include "platform/core/SystemError.h"

#include "platform/core/Gbk.h"

#include <cerrno>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace kiv {

namespace {

struct OwnText {
    int err;
    const char* utf8;
};

// The causes a user meets when saving or opening files, worded as the
// program's other messages are.
constexpr OwnText kOwnTexts[] = {
    {ENOSPC, "磁盘空间不足"},
    {EDQUOT, "超出了磁盘配额"},
    {EROFS, "文件系统是只读的"},
    {EACCES, "没有访问权限"},
    {EPERM, "没有访问权限"},
    {ENOENT, "文件或文件夹不存在"},
    {ENOTDIR, "路径中有一部分不是文件夹"},
    {ENAMETOOLONG, "文件名太长"},
    {EBUSY, "文件或设备正忙"},
    {ETXTBSY, "文件正被运行中的程序使用"},
    {EISDIR, "这是一个文件夹"},
    {EEXIST, "文件已经存在"},
    {EIO, "磁盘读写错误"},
    {EFBIG, "文件太大"},
    {EMFILE, "打开的文件太多"},
    {ENFILE, "打开的文件太多"},
    {ENOMEM, "内存不足"},
    {ELOOP, "符号链接的层数太多"},
    // The platform's path conversion refuses a name GBK cannot hold, or one
    // that holds a NUL byte, with this value.
    {EILSEQ, "文件名中含有不能使用的字符"},
    {EXDEV, "不能在两个文件系统之间移动"},
    {EAGAIN, "资源暂时不可用，请稍后再试"},
    {EINTR, "操作被中断"},
    {ENXIO, "设备不存在"},
    {ENODEV, "设备不存在"},
    {EINVAL, "参数无效"},
};

// The C library's message in Simplified Chinese, when that locale is
// installed and the library has its messages; "" otherwise.
std::string LibraryText(int err) {
    static const locale_t chinese = [] {
        for (const char* name : {"zh_CN.UTF-8", "zh_CN.utf8", "zh_CN.GBK", "zh_CN.gbk"})
            if (locale_t l = newlocale(LC_ALL_MASK, name, locale_t(0))) return l;
        return locale_t(0);
    }();
    static const locale_t plain = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (!chinese || !plain) return {};
    const std::string text = strerror_l(err, chinese);
    // Without the translations the locale gives the English text.
    if (text.empty() || text == strerror_l(err, plain)) return {};
    const char* codeset = nl_langinfo_l(CODESET, chinese);
    const bool gbk = codeset && (std::strcmp(codeset, "GBK") == 0 || std::strcmp(codeset, "GB2312") == 0 ||
                                 std::strcmp(codeset, "GB18030") == 0);
    return gbk ? text : Utf8ToGbkStrict(text).value_or(std::string());
}

} // namespace

std::string SystemErrorText(int err) {
    for (const OwnText& t : kOwnTexts)
        if (t.err == err) return Utf8ToGbk(t.utf8);
    if (std::string text = LibraryText(err); !text.empty()) return text;
    if (const char* name = strerrorname_np(err)) return Utf8ToGbk("系统错误 ") + name;
    return Utf8ToGbk("系统错误 ") + std::to_string(err);
}

} // namespace kiv
