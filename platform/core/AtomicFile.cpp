#include "platform/core/AtomicFile.h"

#include "platform/core/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {

namespace {

void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error) *error = what + " \"" + path + "\": " + std::strerror(err);
}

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

bool WriteAtomicWith(const std::string& pathIn, const std::function<int(int fd)>& body, std::string* error) {
    if (pathIn.empty()) {
        if (error) *error = "Cannot write a file with an empty name";
        return false;
    }
    // From here on the path is the system's spelling; messages name pathIn.
    const std::optional<std::string> systemPath = ToSystemName(pathIn);
    if (!systemPath) {
        SetError(error, "Cannot write", pathIn, EILSEQ);
        return false;
    }
    const std::string path = ResolveTarget(*systemPath);
    // A chain of links that never ends in a file (a loop, or too deep) is
    // refused: renaming over its last link would break the chain.
    if (struct stat lst{}; lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        SetError(error, "Cannot write", pathIn, ELOOP);
        return false;
    }
    auto slash = path.rfind('/');
    std::string folder =
        slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

    mode_t mode = 0666 & ~CurrentUmask();
    struct stat old {};
    if (stat(path.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            SetError(error, "Cannot write", pathIn, EISDIR);
            return false;
        }
        mode = old.st_mode & 07777;
    }

    std::string tmp = folder + "/." + base + ".XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "Cannot create a temporary file beside", pathIn, errno);
        return false;
    }
    auto fail = [&](const char* what, int err) {
        close(fd);
        unlink(tmp.c_str());
        SetError(error, what, pathIn, err);
        return false;
    };
    if (int err = body(fd)) return fail("Cannot write", err);
    if (fchmod(fd, mode) != 0) return fail("Cannot set the permissions of", errno);
    if (fsync(fd) != 0) return fail("Cannot flush", errno);
    if (close(fd) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        SetError(error, "Cannot write", pathIn, err);
        return false;
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        SetError(error, "Cannot replace", pathIn, err);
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

bool ReadWholeFile(const std::string& path, std::string& data, std::string* error) {
    int fd = SysOpen(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "Cannot open", path, errno);
        return false;
    }
    std::string out;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            close(fd);
            SetError(error, "Cannot read", path, err);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    data = std::move(out);
    return true;
}

} // namespace kiv
