/*
 * Converts paths from GBK to UTF-8 just before a system call, and names the system gives back to
 * GBK. Most wrappers build a SystemPath on the stack and make the call only when its pointer is
 * not null; otherwise they return the call's failure value with errno already set. ToSystemName
 * and FromSystemName refuse what has no exact counterpart, so a name read from a folder can be
 * used to open the same entry again.
 */
#include "platform/core/FileSystem.h"

#include "platform/core/Gbk.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace kiv {

namespace {

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// A GBK path held in the system's spelling for the length of one call; get()
// is null (and errno EILSEQ) when the path is not GBK or holds a NUL byte.
class SystemPath {
  public:
    // The argument must outlive this object: an ASCII path is not copied, and ptr_ points into the
    // caller's string. The NUL test comes first because IsAscii accepts a zero byte.
    explicit SystemPath(const std::string& path) {
        if (path.find('\0') != std::string::npos) {
            errno = EILSEQ;
        } else if (IsAscii(path)) {
            ptr_ = path.c_str();
        } else if (auto s = ToSystemName(path)) {
            converted_ = std::move(*s);
            ptr_ = converted_.c_str();
        } else {
            // Set here because a failed conversion can leave another errno, such as EINVAL for a
            // path ending in half a character.
            errno = EILSEQ;
        }
    }
    const char* get() const { return ptr_; }

  private:
    std::string converted_;
    const char* ptr_ = nullptr;
};

} // namespace

std::optional<std::string> ToSystemName(std::string_view gbk) {
    // The system's calls end a name at its first NUL: "a\0.bak" would name "a".
    if (gbk.find('\0') != std::string_view::npos) return std::nullopt;
    // ASCII bytes are the same in GBK and UTF-8, so no converter is opened.
    if (IsAscii(gbk)) return std::string(gbk);
    return GbkToUtf8Strict(gbk);
}

std::optional<std::string> FromSystemName(std::string_view system) {
    // No name on the system holds a NUL; a text that does is no name.
    if (system.find('\0') != std::string_view::npos) return std::nullopt;
    if (IsAscii(system)) return std::string(system);
    std::optional<std::string> gbk = Utf8ToGbkStrict(system);
    // A few characters share one GBK form; their names could not be opened
    // again by it, so they count as names GBK cannot hold.
    if (!gbk || GbkToUtf8Strict(*gbk) != system) return std::nullopt;
    return gbk;
}

std::string SysPath(std::string_view gbk) {
    return ToSystemName(gbk).value_or(std::string());
}

int SysOpen(const std::string& path, int flags, mode_t mode) {
    SystemPath p(path);
    return p.get() ? ::open(p.get(), flags, mode) : -1;
}

std::FILE* SysFopen(const std::string& path, const char* mode) {
    SystemPath p(path);
    return p.get() ? std::fopen(p.get(), mode) : nullptr;
}

int SysStat(const std::string& path, struct stat* st) {
    SystemPath p(path);
    return p.get() ? ::stat(p.get(), st) : -1;
}

int SysLstat(const std::string& path, struct stat* st) {
    SystemPath p(path);
    return p.get() ? ::lstat(p.get(), st) : -1;
}

int SysAccess(const std::string& path, int mode) {
    SystemPath p(path);
    return p.get() ? ::access(p.get(), mode) : -1;
}

int SysRename(const std::string& from, const std::string& to) {
    SystemPath f(from), t(to);
    // errno is set again here, since converting the second path may have overwritten what the
    // first one left there.
    if (!f.get() || !t.get()) {
        errno = EILSEQ;
        return -1;
    }
    return std::rename(f.get(), t.get());
}

int SysUnlink(const std::string& path) {
    SystemPath p(path);
    return p.get() ? ::unlink(p.get()) : -1;
}

int SysMkdir(const std::string& path, mode_t mode) {
    SystemPath p(path);
    return p.get() ? ::mkdir(p.get(), mode) : -1;
}

int SysRmdir(const std::string& path) {
    SystemPath p(path);
    return p.get() ? ::rmdir(p.get()) : -1;
}

int SysChmod(const std::string& path, mode_t mode) {
    SystemPath p(path);
    return p.get() ? ::chmod(p.get(), mode) : -1;
}

int SysMkstemp(std::string& pattern, int flags) {
    // mkostemp writes into its argument, so this needs an owned, writable copy instead of a
    // SystemPath.
    std::optional<std::string> system = ToSystemName(pattern);
    if (!system) {
        errno = EILSEQ;
        return -1;
    }
    const int fd = ::mkostemp(system->data(), flags);
    // On failure pattern stays as given. On success the six bytes are counted from the end of each
    // string, since the GBK and UTF-8 forms differ in length when a folder name is not ASCII.
    if (fd < 0) return fd;
    // Only the ASCII "XXXXXX" at the end changed.
    pattern.replace(pattern.size() - 6, 6, system->substr(system->size() - 6));
    return fd;
}

void* SysDlopen(const std::string& path, int flags) {
    SystemPath p(path);
    return p.get() ? ::dlopen(p.get(), flags) : nullptr;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return SysStat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return SysStat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // Inode numbers are unique only within one device, so both must match. Two hard links to one
    // file count as the same.
    return SysStat(a, &sa) == 0 && SysStat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<std::string> SysRealPath(const std::string& path) {
    SystemPath p(path);
    if (!p.get()) return std::nullopt;
    char buf[PATH_MAX];
    if (!::realpath(p.get(), buf)) return std::nullopt;
    return FromSystemName(buf);
}

std::optional<std::string> SysReadLink(const std::string& path) {
    SystemPath p(path);
    if (!p.get()) return std::nullopt;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(p.get(), buf, sizeof buf);
    // readlink adds no ending zero and cuts a long target silently, so a full buffer may hold only
    // part of it and counts as failure.
    if (n < 0 || n >= static_cast<ssize_t>(sizeof buf)) return std::nullopt;
    return FromSystemName(std::string_view(buf, static_cast<std::size_t>(n)));
}

std::string SysGetEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::string();
    return FromSystemName(v).value_or(std::string());
}

// Entries are appended; what the two vectors held before stays.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries,
                std::vector<std::string>* unheld) {
    const std::string dir = folder.empty() ? std::string(".") : folder;
    SystemPath p(dir);
    if (!p.get()) return false;
    DIR* d = ::opendir(p.get());
    if (!d) return false;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        std::optional<std::string> gbk = FromSystemName(name);
        if (!gbk) {
            if (unheld) unheld->emplace_back(name);
            continue;
        }
        entries.push_back(FolderEntry{std::move(*gbk), e->d_type});
    }
    ::closedir(d);
    return true;
}

std::optional<std::vector<std::string>> ArgumentsFromSystem(int argc, const char* const* argv,
                                                            std::string* bad) {
    std::vector<std::string> out;
    for (int i = 0; i < argc && argv[i]; ++i) {
        std::optional<std::string> gbk = FromSystemName(argv[i]);
        if (!gbk) {
            if (bad) *bad = argv[i];
            // One bad argument discards those already converted, so the caller never gets a
            // partial list.
            return std::nullopt;
        }
        out.push_back(std::move(*gbk));
    }
    return out;
}

} // namespace kiv
