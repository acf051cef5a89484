// Small helpers the build engine's compile and link steps share: checks on
// the command texts they write and the files they write them to.
#pragma once

#include <cstdio>
#include <string>

#include "abi/WinTypes.h"
#include "shared/PathHelpers.h"
#include "platform/core/FileSystem.h"

namespace keilbuild {

// True when the text holds a control character (a batch line must not).
inline bool HasControlChars(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

inline bool SameTime(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Replaces a work file of the build folder with text; false when it could
// not be written in full.
inline bool WriteWorkFile(const std::string& path, const std::string& text) {
    CustomDeleteFile(path.c_str(), 1);
    std::FILE* f = kiv::SysFopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace keilbuild
