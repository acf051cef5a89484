#pragma once
// Driver install files (".inf"): GBK text, lines ended by CR LF:
//   1  "Kivora DeviceDriver Install Infomation File" (case ignored)
//   2  description          5  copyright             8  type line "Heading:A,B" or empty
//   3  driver library       6  device library version
//   4  version              7  device library release time
//   9… file lines "name" or "name,detail line" (either part may be empty)
//   last "*" + integrity code + "*": the first line starting with '*'.
// The integrity code covers every byte before the terminating line. No Qt.
#include "plugins/drivermanager/DriverList.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::setupdesk {

inline constexpr const char* kInstallHeader = "Kivora DeviceDriver Install Infomation File";
inline constexpr std::size_t kMaxInstallFileSize = 64 * 1024;
inline constexpr std::size_t kMaxInstallLine = 255;

// The integrity code of the covered bytes: 20 upper-case hexadecimal digits.
// Blocks of 32 bytes are folded into a 32-byte state with a fixed key table;
// the last block is padded (0x80, zeros, the length), so every byte counts.
std::string IntegrityCode(std::string_view covered);

// A bare file name that may be copied into the program folder: not empty, no
// folder separator, no "..", no control character, and not the name of a
// file of the system itself (its programs, lib*.so, the staged driver, the
// plug-ins, the outside libraries, "drive.ini"). The name is checked as it
// will be stored (".dll" mapped to ".so").
bool IsInstallableFileName(std::string_view name);

struct InstallFile {
    DriverEntry entry;              // name from the driver library line; details, types and heading
    std::vector<std::string> files; // to copy: the driver library first, then the file lines'
};

// Reads an install file's bytes. False (with *why, for logs and tests) for
// every format problem: size or line length over the limits, a line break
// other than CR LF, a missing line, a wrong header, a type line without ':'
// or with types but no heading, a detail line or heading that "drive.ini"
// could not hold as a key of its own, a repeated detail line, a bad or
// unsafe file name, a driver name longer than kMaxDriverName, no terminating
// line, or a code that does not match.
bool ParseInstallFile(std::string_view bytes, InstallFile& out, std::string* why = nullptr);

// The text of an install file with the given lines 2-8 and file lines,
// ended by its terminating line (every line ended by CR LF).
struct InstallFileContent {
    std::string description, library, version, copyright, libVersion, libReleaseTime, typeLine;
    std::vector<std::string> fileLines;
};
std::string BuildInstallFile(const InstallFileContent& content);

} // namespace kiv::setupdesk
