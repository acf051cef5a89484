#include "platform/core/AtomicFile.h"

#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/SystemError.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {

namespace {

// before "path" after：reason in GBK; before and after are UTF-8 texts.
std::string FileError(const char* before, const std::string& path, const std::string& reason,
                      const char* after = "") {
    return Utf8ToGbk(before) + "\"" + path + "\"" + Utf8ToGbk(after) + Utf8ToGbk("：") + reason;
}

void SetError(std::string* error, const char* what, const std::string& path, int err,
              const char* after = "") {
    if (error) *error = FileError(what, path, SystemErrorText(err), after);
}

constexpr char kCannotWrite[] = "不能写入文件";
constexpr char kCannotOpen[] = "不能打开文件";
constexpr char kCannotRead[] = "不能读取文件";

// The umask without changing it (umask() itself sets it, which races with
// other threads creating files).
mode_t CurrentUmask() {
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned mask = 0;
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(f);
                return static_cast<mode_t>(mask);
            }
        }
        std::fclose(f);
    }
    return 022;
}

// Follows symbolic links at path so that the link itself survives the rename.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        char buf[PATH_MAX];
        ssize_t n = readlink(current.c_str(), buf, sizeof buf - 1);
        if (n < 0) return current;
        std::string target(buf, static_cast<std::size_t>(n));
        if (target.empty() || target[0] != '/') {
            auto slash = current.rfind('/');
            target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
        }
        current = target;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    }
    return current;
}

int WriteAll(int fd, const char* p, std::size_t left) {
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// The frame of an atomic write; body writes the contents to the temporary
// file and returns 0 or an error number.
bool WriteAtomicWith(const std::string& pathIn, const std::function<int(int fd)>& body, std::string* error);

} // namespace

bool WriteFileAtomic(const std::string& pathIn, std::string_view data, std::string* error) {
    return WriteAtomicWith(
        pathIn, [&](int fd) { return WriteAll(fd, data.data(), data.size()); }, error);
}

bool WriteFileAtomic(const std::string& pathIn,
                     const std::function<long(char* buffer, std::size_t size)>& source, std::string* error) {
    return WriteAtomicWith(
        pathIn,
        [&](int fd) {
            std::string buffer(1 << 16, '\0');
            for (;;) {
                const long n = source(buffer.data(), buffer.size());
                if (n < 0) return EIO;
                if (n == 0) return 0;
                if (int err = WriteAll(fd, buffer.data(), static_cast<std::size_t>(n))) return err;
            }
        },
        error);
}

namespace {

// A name the writes below give a temporary file of base: "." base "." and
// the six letters or digits mkostemp puts in place of "XXXXXX".
bool IsTemporaryOf(std::string_view entry, std::string_view base) {
    if (base.empty() || entry.size() != base.size() + 8 || entry[0] != '.' ||
        entry.substr(1, base.size()) != base || entry[base.size() + 1] != '.')
        return false;
    for (char c : entry.substr(base.size() + 2))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

constexpr std::time_t kStaleAfterSeconds = 60;

// Removes the temporary file name of folder dfd when nothing still writes it.
bool RemoveIfStale(int dfd, const char* name) {
    const int fd = openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat st {};
    // A live write holds its temporary's lock from creation to rename, and
    // a killed one's lock went with its process; the age guards against a
    // writer that takes no lock (a file system without locks).
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
        std::time(nullptr) - st.st_mtime > kStaleAfterSeconds && flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Still the file just checked: removed by name, so it must be.
        struct stat now {};
        if (fstatat(dfd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino)
            removed = unlinkat(dfd, name, 0) == 0;
    }
    close(fd);
    return removed;
}

// Stale temporaries of the files called bases (system spelling) in folder.
int RemoveStaleIn(const std::string& folder, const std::vector<std::string>& bases) {
    const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return 0;
    DIR* dir = fdopendir(dfd);
    if (!dir) {
        close(dfd);
        return 0;
    }
    std::vector<std::string> stale;
    while (const dirent* e = readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.size() < 9 || name[0] != '.') continue;
        for (const std::string& base : bases)
            if (IsTemporaryOf(name, base)) {
                stale.emplace_back(name);
                break;
            }
    }
    int removed = 0;
    for (const std::string& name : stale)
        removed += RemoveIfStale(dirfd(dir), name.c_str()) ? 1 : 0;
    closedir(dir);
    return removed;
}

// folder and name of a path in the system's spelling ("." for no folder).
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

bool WriteAtomicWith(const std::string& pathIn, const std::function<int(int fd)>& body, std::string* error) {
    if (pathIn.empty()) {
        if (error) *error = Utf8ToGbk("文件名为空，不能写入");
        return false;
    }
    // From here on the path is the system's spelling; messages name pathIn.
    const std::optional<std::string> systemPath = ToSystemName(pathIn);
    if (!systemPath) {
        SetError(error, kCannotWrite, pathIn, EILSEQ);
        return false;
    }
    const std::string path = ResolveTarget(*systemPath);
    // A chain of links that never ends in a file (a loop, or too deep) is
    // refused: renaming over its last link would break the chain.
    if (struct stat lst{}; lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        SetError(error, kCannotWrite, pathIn, ELOOP);
        return false;
    }
    const auto [folder, base] = SplitPath(path);

    mode_t mode = 0666 & ~CurrentUmask();
    struct stat old {};
    if (stat(path.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            SetError(error, kCannotWrite, pathIn, EISDIR);
            return false;
        }
        mode = old.st_mode & 07777;
    }

    // What an earlier write of this file left behind takes room it may need.
    RemoveStaleIn(folder, {base});
    std::string tmp = folder + "/." + base + ".XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (error) *error = FileError("不能在文件", pathIn, SystemErrorText(err), "旁边建立临时文件");
        return false;
    }
    // Held while the temporary is written: no other write takes it for one
    // left behind (see RemoveIfStale).
    flock(fd, LOCK_EX | LOCK_NB);
    auto fail = [&](const char* what, int err, const char* after = "") {
        close(fd);
        unlink(tmp.c_str());
        SetError(error, what, pathIn, err, after);
        return false;
    };
    if (int err = body(fd)) return fail(kCannotWrite, err);
    if (fchmod(fd, mode) != 0) return fail("不能设置文件", errno, "的权限");
    if (fsync(fd) != 0) return fail(kCannotWrite, errno);
    if (close(fd) != 0) {
        const int err = errno;
        unlink(tmp.c_str());
        SetError(error, kCannotWrite, pathIn, err);
        return false;
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        unlink(tmp.c_str());
        SetError(error, "不能替换文件", pathIn, err);
        return false;
    }
    int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

} // namespace

int OpenFileToRead(const std::string& path, std::string* error, std::uint64_t maxSize) {
    auto refuse = [&](const struct stat& st) {
        int err = 0;
        if (S_ISDIR(st.st_mode)) {
            err = EISDIR;
            SetError(error, kCannotOpen, path, err);
        } else if (!S_ISREG(st.st_mode)) {
            err = EINVAL;
            if (error) *error = FileError(kCannotOpen, path, Utf8ToGbk("这不是普通文件（命名管道或设备）"));
        } else if (std::uint64_t(st.st_size) > maxSize) {
            err = EFBIG;
            SetError(error, kCannotOpen, path, err);
        }
        errno = err;
        return err != 0;
    };
    // Looked at before it is opened, so that a device is never opened at all.
    struct stat st {};
    if (SysStat(path, &st) != 0) {
        const int err = errno;
        SetError(error, kCannotOpen, path, err);
        errno = err;
        return -1;
    }
    if (refuse(st)) return -1;
    // Not blocking: a named pipe put in the file's place since would wait
    // for a writer here.
    const int fd = SysOpen(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        SetError(error, kCannotOpen, path, err);
        errno = err;
        return -1;
    }
    if (fstat(fd, &st) != 0 || refuse(st)) {
        const int err = errno ? errno : EIO;
        close(fd);
        errno = err;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ReadWholeFile(const std::string& path, std::string& data, std::string* error, std::uint64_t maxSize) {
    const int fd = OpenFileToRead(path, error, maxSize);
    if (fd < 0) return false;
    std::string out;
    struct stat st {};
    if (fstat(fd, &st) == 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            close(fd);
            SetError(error, kCannotRead, path, err);
            errno = err;
            return false;
        }
        if (n == 0) break;
        // A file that grows while it is read stops at the limit.
        if (std::uint64_t(out.size()) + std::uint64_t(n) > maxSize) {
            close(fd);
            SetError(error, kCannotRead, path, EFBIG);
            errno = EFBIG;
            return false;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    data = std::move(out);
    return true;
}

int RemoveStaleTemporaries(const std::vector<std::string>& paths) {
    // One listing per folder, for all of its files.
    std::map<std::string, std::vector<std::string>> byFolder;
    for (const std::string& path : paths) {
        const std::optional<std::string> system = ToSystemName(path);
        if (!system || system->empty()) continue;
        auto [folder, base] = SplitPath(ResolveTarget(*system));
        if (!base.empty()) byFolder[folder].push_back(std::move(base));
    }
    int removed = 0;
    for (const auto& [folder, bases] : byFolder)
        removed += RemoveStaleIn(folder, bases);
    return removed;
}

int RemoveStaleTemporaries(const std::string& path) {
    return RemoveStaleTemporaries(std::vector<std::string>{path});
}

} // namespace kiv
