/*
 * Holds the rules of the shell's commands that need no window: which paths fit a record, whether a
 * file is binary, how the recent list is read and shortened, and how headlines, titles and the
 * open filter are worded. The functions keep no state between calls. Both recent-file functions
 * work on the caller's table and take its length from RecentCount, which keeps them inside the ten
 * slots.
 */
#include "shell/ProjectRules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "abi/GlobalData.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"

namespace {

constexpr const char* kCompileHead = "\xb1\xe0\xd2\xeb/\xbb\xe3\xb1\xe0 ";                   // 编译/汇编
constexpr const char* kBuildHead = "\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb\r\n";                   // 产生代码
constexpr const char* kRebuildHead = "\xd6\xd8\xd0\xc2\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb\r\n"; // 重新产生代码
constexpr const char* kLoadHead =
    "\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb\xb2\xa2\xd7\xb0\xc8\xeb\r\n"; // 产生代码并装入
constexpr const char* kReloadHead = "\xc8\xab\xb2\xbf\xd6\xd8\xd0\xc2\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb\xb2\xa2"
                                    "\xd7\xb0\xc8\xeb\r\n"; // 全部重新产生代码并装入

struct FilterEntry {
    const char* description;
    const char* pattern;
};
constexpr FilterEntry kOpenFilters[] = {
    {"C51/ASM Files ", "*.c;*.asm;*.a51;*.h;*.inc"},
    {"Source Files ", "*.c;*.asm;*.a51"},
    {"C51 Source Files ", "*.c"},
    {"ASM Source Files ", "*.asm;*.a51"},
    {"Header Files ", "*.h;*.inc"},
    {"C51 Header Files ", "*.h"},
    {"ASM Header Files ", "*.inc"},
    {"Library Files ", "*.lib;*.obj"},
    {"Other Files ", "*.*"},
};

constexpr int kRecentFiles = 10;

int RecentCount(const _ListTable& lists) {
    // A stored count is not taken at its word: 14 is read as 10 and -3 as 0.
    return std::clamp(int(lists.nRecentFile), 0, kRecentFiles);
}

} // namespace

bool FitsPathRecord(std::string_view path) {
    // A zero byte inside the path would end it early once it is stored as a C string.
    return path.size() <= kMaxRecordPath && path.find('\0') == std::string_view::npos;
}

bool IsBinaryContent(const std::string& path) {
    // Never a named pipe (it would wait for a writer) or a device: such a
    // file is no binary file, and the editor refuses it with its message.
    const int fd = kiv::OpenFileToRead(path);
    if (fd < 0) return false;
    unsigned char block[4096];
    bool binary = false;
    // Stops at the first binary byte, so a text file is read to its end; an empty file counts as
    // text.
    for (ssize_t n; !binary && (n = ::read(fd, block, sizeof block)) > 0;)
        for (ssize_t i = 0; i < n; ++i) {
            const unsigned char c = block[i];
            // Tab, line feed, form feed, carriage return and Ctrl-Z are allowed in text. Bytes
            // from 128 up pass too, so GBK text is not taken for binary.
            if (c < 32 && c != 9 && c != 10 && c != 12 && c != 13 && c != 26) {
                binary = true;
                break;
            }
        }
    ::close(fd);
    return binary;
}

std::string CompileHeadline(std::string_view file) {
    return std::string(kCompileHead) + "\"" + std::string(file) + "\" \r\n";
}

std::string BuildHeadline(std::string_view project, int rebuild, bool load) {
    const char* head =
        load ? (rebuild == 1 ? kReloadHead : kLoadHead) : (rebuild == 1 ? kRebuildHead : kBuildHead);
    return "\"" + std::string(project) + "\"" + head;
}

std::string RecentFile(const _ListTable& lists, int index) {
    if (index < 0 || index >= RecentCount(lists)) return {};
    return kiv::FieldText(lists.szRecentFile[index]);
}

void ForgetRecentFile(_ListTable& lists, int index) {
    const int count = RecentCount(lists);
    if (index < 0 || index >= count) return;
    // For index 2, the seven entries 3 to 9 move down to 2 to 8 and slot 9 is cleared below. The
    // ranges overlap, hence memmove; for index 9 the size is zero.
    std::memmove(lists.szRecentFile[index], lists.szRecentFile[index + 1],
                 std::size_t(kRecentFiles - 1 - index) * sizeof lists.szRecentFile[0]);
    std::memset(lists.szRecentFile[kRecentFiles - 1], 0, sizeof lists.szRecentFile[0]);
    lists.nRecentFile = count - 1;
}

std::string TitleWithoutModifiedMark(std::string title) {
    // Repeats until no mark is left: "a.c * *" becomes "a.c".
    while (title.size() >= 2 && title.compare(title.size() - 2, 2, " *") == 0)
        title.resize(title.size() - 2);
    return title;
}

std::string OpenFilesFilter() {
    std::string filter;
    for (const FilterEntry& e : kOpenFilters) {
        filter.append(e.description).append("(").append(e.pattern).append(")");
        // Zero bytes separate description and pattern, and append would stop at one, so each is
        // pushed singly.
        filter.push_back('\0');
        filter.append(e.pattern);
        filter.push_back('\0');
    }
    return filter;
}
