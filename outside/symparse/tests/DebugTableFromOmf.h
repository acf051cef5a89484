#pragma once
// The debug table the build engine's converter makes of a linked OMF-51 file,
// for the reader's tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "builder/KeilOmfConvert.h"

namespace symparsetest {

// Converts the file named by path for project into *image, its size into
// *size; a failed conversion fails the test with the converter's error.
inline void ConvertToDebugTable(const std::string& path, CKivGroup& project,
                                std::unique_ptr<unsigned char[]>* image, unsigned long* size) {
    CKeilOmfConvert conv(path.c_str(), &project);
    unsigned char* raw = nullptr;
    *size = conv.Convert(raw);
    image->reset(raw);
    ASSERT_NE(*size, 0u) << conv.GetLastError();
}

} // namespace symparsetest
