#pragma once
// Whole-file writes that never leave a half-written or missing file behind.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// Error texts (*error) are GBK Chinese, name the path and give the system's
// reason (platform/core/SystemError.h): 不能写入文件"/a/FULL.ASM"：磁盘空间不足.

// Writes data to path as a whole: a temporary file in the same folder
// (".NAME.XXXXXX", see RemoveStaleTemporaries) is written, flushed to disk
// and renamed over path, then the folder is synced. Stale temporaries of
// path are removed first.
// An existing file keeps its permission bits; a new one gets 0666 less the
// umask. A symbolic link at path is followed, so the file it names is
// replaced and the link stays. On any failure the old file is untouched, the
// temporary file is removed, false is returned and *error (when given) says
// what failed, naming the path.
bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error = nullptr);

// The same, with the data read in pieces from source: it fills the buffer
// and returns how many bytes it put there, 0 at the end, or -1 when the data
// cannot be read (the write then fails and the old file stays). Memory stays
// bounded whatever the size.
bool WriteFileAtomic(const std::string& path,
                     const std::function<long(char* buffer, std::size_t size)>& source,
                     std::string* error = nullptr);

constexpr std::uint64_t kNoSizeLimit = UINT64_MAX;

// Opens path for reading. What is not a regular file (a named pipe, a
// device, a socket, a folder) is refused before anything is read and without
// waiting for a writer, and so is a file of more than maxSize bytes. The
// descriptor (close-on-exec), or -1 with *error and errno set: EISDIR for a
// folder, EINVAL for another file that is not regular, EFBIG for one too
// large, else what open() set.
int OpenFileToRead(const std::string& path, std::string* error = nullptr,
                   std::uint64_t maxSize = kNoSizeLimit);

// Reads a whole regular file (OpenFileToRead). False (with *error and errno)
// when it cannot be opened or read, or is (or grows to) more than maxSize
// bytes: memory stays bounded by the limit whatever the file.
bool ReadWholeFile(const std::string& path, std::string& data, std::string* error = nullptr,
                   std::uint64_t maxSize = kNoSizeLimit);

// The program's own temporary files beside path that a write left behind
// when it never finished (the program was killed, the machine stopped):
// named "." + the file's name + "." + six letters or digits, as the writes
// above make them. One is removed only when it is a regular file of this
// user with one link, no live write holds it (a write keeps its temporary
// locked) and it was last written more than a minute ago; anything else,
// however it is named, is left alone. Returns how many were removed.
int RemoveStaleTemporaries(const std::string& path);
// The same for several files, reading each folder once.
int RemoveStaleTemporaries(const std::vector<std::string>& paths);

} // namespace kiv
