#include "plugins/drivermanager/DriverInstall.h"
#include "plugins/drivermanager/DriverList.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kiv::setupdesk {

namespace {

std::string TargetPath(const std::string& programFolder, const std::string& name) {
    if (auto existing = FindFixedFile(programFolder, name)) return *existing;
    return JoinPath(programFolder, MapFixedFileName(name));
}

// Copies one file; true when the target holds the source's bytes afterwards.
bool CopyOne(const std::string& source, const std::string& target, std::string* why) {
    if (IsSameFile(source, target)) return true;
    std::string data;
    return ReadWholeFile(source, data, why) && WriteFileAtomic(target, data, why);
}

} // namespace

bool ReadInstallFile(const std::string& path, InstallFile& out, std::string* why) {
    struct stat st;
    if (SysStat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why) *why = "cannot open " + path;
        return false;
    }
    if (std::size_t(st.st_size) > kMaxInstallFileSize) {
        if (why) *why = "file too large";
        return false;
    }
    std::string bytes;
    return ReadWholeFile(path, bytes, why) && ParseInstallFile(bytes, out, why);
}

bool CopyDriverFiles(const InstallFile& file, const std::string& sourceFolder,
                     const std::string& programFolder, std::string* why) {
    if (file.files.empty()) {
        if (why) *why = "no driver library";
        return false;
    }
    auto library = FindFixedFile(sourceFolder, file.files.front());
    if (!library || SysAccess(*library, R_OK) != 0) {
        if (why) *why = "driver library " + file.files.front() + " missing or unreadable";
        return false;
    }
    if (!MakeFolders(programFolder)) {
        if (why) *why = "cannot create " + programFolder;
        return false;
    }
    if (!CopyOne(*library, TargetPath(programFolder, file.files.front()), why)) return false;
    for (std::size_t i = 1; i < file.files.size(); ++i)
        if (auto source = FindFixedFile(sourceFolder, file.files[i]))
            CopyOne(*source, TargetPath(programFolder, file.files[i]), nullptr);
    return true;
}

bool ListShippedDriver(const std::string& infPath, const std::string& programFolder, std::string* why) {
    InstallFile file;
    if (!ReadInstallFile(infPath, file, why)) return false;
    const std::string list = DriveIniPath(programFolder);
    std::vector<DriverEntry> entries;
    if (!LoadDriveIni(list, entries, why)) return false;
    if (FindDriverByName(entries, file.entry.name) >= 0) return true;
    entries.push_back(std::move(file.entry));
    return SaveDriveIni(list, entries, why);
}

} // namespace kiv::setupdesk
