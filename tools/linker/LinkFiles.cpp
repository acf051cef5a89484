/*
 * Opens inputs by a name that may differ in ASCII case, and replaces outputs through a temporary
 * file. OutputFile needs Create first; Append then only collects bytes in memory, and Commit
 * writes them, sets the permissions and renames.
 */
#include "tools/linker/LinkFiles.h"

#include "platform/core/FileLookup.h"
#include "platform/core/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace qlk {
namespace {

bool ReadExact(const std::string& path, std::string& out) {
    int fd = kiv::SysOpen(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Only regular files are read; a folder or device fails like a missing file.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    std::string data;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return false;
        }
        if (n == 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    // out is assigned only after a full read, so a failure leaves it unchanged.
    out = std::move(data);
    return true;
}

} // namespace

std::string FindFile(const std::string& path) {
    if (path.empty()) return {};
    struct stat st {};
    if (kiv::SysStat(path, &st) == 0) return path;
    // Only a missing name starts the search; another error, such as a denied folder, ends it.
    if (errno != ENOENT) return {};
    return kiv::FindPathIgnoringCase(path).value_or(std::string());
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    std::string found = FindFile(path);
    return !found.empty() && ReadExact(found, out);
}

std::string StripExtension(const std::string& path, bool* hadExtension) {
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Searching from nameStart keeps periods in folder names out: "a.b/c.d.obj" gives "a.b/c".
    size_t dot = path.find('.', nameStart);
    if (hadExtension) *hadExtension = dot != std::string::npos;
    return dot == std::string::npos ? path : path.substr(0, dot);
}

// Without a Commit the temporary file is removed; Commit sets fd_ to -1, so this does nothing
// afterwards.
OutputFile::~OutputFile() {
    if (fd_ >= 0) {
        close(fd_);
        kiv::SysUnlink(tempPath_);
    }
}

bool OutputFile::Create(const std::string& path) {
    path_ = path;
    kiv::SysUnlink(path);
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string pattern = folder + ".qlk-XXXXXX";
    fd_ = kiv::SysMkstemp(pattern, O_CLOEXEC);
    if (fd_ < 0) return false;
    tempPath_ = pattern;
    return true;
}

bool OutputFile::Commit() {
    if (fd_ < 0) return false;
    bool ok = true;
    size_t done = 0;
    while (done < data_.size()) {
        ssize_t n = write(fd_, data_.data() + done, data_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The new file gets the usual permissions for a created file.
    mode_t mask = umask(0);
    // umask can read the mask only by setting it, so the old one goes straight back; 022 gives
    // mode 0644.
    umask(mask);
    if (ok) ok = fchmod(fd_, 0666 & ~mask) == 0;
    if (close(fd_) != 0) ok = false;
    fd_ = -1;
    if (ok) ok = kiv::SysRename(tempPath_, path_) == 0;
    if (!ok) kiv::SysUnlink(tempPath_);
    return ok;
}

} // namespace qlk
