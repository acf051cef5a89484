#pragma once
// Whole-file writes that never leave a half-written or missing file behind.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kiv {

// Writes data to path as a whole: a temporary file in the same folder is
// written, flushed to disk and renamed over path, then the folder is synced.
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

// Reads a whole file. False (with *error) when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& data, std::string* error = nullptr);

} // namespace kiv
