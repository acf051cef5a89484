#pragma once
// Installing a driver's files from the folder of its install file into the
// user's installed drivers (platform/core/UserStore.h). No Qt.
#include "plugins/drivermanager/InstallFile.h"

#include <string>

namespace kiv::setupdesk {

// Opens and reads an install file (ParseInstallFile). False (with *why) when
// it cannot be read or has a format problem.
bool ReadInstallFile(const std::string& path, InstallFile& out, std::string* why = nullptr);

// Copies the listed files from sourceFolder into targetFolder (created when
// missing). Each name is mapped (".dll" -> ".so") and found ignoring case in
// both folders, so an installed file of another spelling is replaced rather
// than doubled. Every copy goes to a temporary file renamed over the target,
// so a library that is loaded keeps its old contents, and only its owner may
// change it; a source that is the target itself is left alone. The driver
// library (first file) must exist and be copied, or false is returned (with
// *why) and nothing is copied; the other files are optional and their
// failures are passed over. *why is then a message for the user (GBK) that
// names the driver library.
bool CopyDriverFiles(const InstallFile& file, const std::string& sourceFolder,
                     const std::string& targetFolder, std::string* why = nullptr);

// Lists the driver of the install file at infPath in the "drive.ini" of
// programFolder, as a driver shipped with the program is listed: added at
// the end when no entry of its name is there; an entry already there (and
// every other section) is kept as it is. False (with *why) when the install
// file cannot be read or the list cannot be read or written.
bool ListShippedDriver(const std::string& infPath, const std::string& programFolder,
                       std::string* why = nullptr);

} // namespace kiv::setupdesk
