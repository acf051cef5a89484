#pragma once
// Device libraries for tests: no sample library exists, so tests build their
// own from a small description.
#include "driver/DeviceLibraryWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kiv::driver::test {

using kiv::driver::BuildLibrary;
using kiv::driver::LibraryContents;

// A library with device "TQ38PX" (key "8052", kind 1, CPU "AT89S52") and a
// few registers in two groups.
LibraryContents SampleLibrary();
// Writes the bytes to folder/name.
void WriteLibrary(const std::string& folder, const std::vector<std::uint8_t>& bytes,
                  const std::string& name = kLibraryFileName);

} // namespace kiv::driver::test
