/*
 * Reads a driver's install file, copies the files it names into a target folder and enters the
 * driver in the program's list. ReadInstallFile checks and parses the file; its InstallFile is
 * what CopyDriverFiles works from, and ListShippedDriver merges its entry into the list through
 * the functions of DriverList. Copying and listing are separate calls, and neither triggers the
 * other. Failures come back as false with a text in *why, which callers may leave null.
 */
#include "plugins/drivermanager/DriverInstall.h"
#include "plugins/drivermanager/DriverList.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kiv::setupdesk {

namespace {

std::string TargetPath(const std::string& folder, const std::string& name) {
    if (auto existing = FindFixedFile(folder, name)) return *existing;
    return JoinPath(folder, MapFixedFileName(name));
}

// Copies one file; true when the target holds the source's bytes afterwards.
// Only its owner may change the copy: a driver is loaded from it.
bool CopyOne(const std::string& source, const std::string& target, std::string* why) {
    // Leaves before anything is written, so the permissions of such a file stay as they are too.
    if (IsSameFile(source, target)) return true;
    std::string data;
    if (!ReadWholeFile(source, data, why) || !WriteFileAtomic(target, data, why)) return false;
    struct stat st {};
    // Takes write permission from group and others and keeps the rest: 0775 becomes 0755. The mask
    // 07777 drops the file type bits, which chmod does not take.
    if (SysStat(target, &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        SysChmod(target, st.st_mode & 07777 & ~(S_IWGRP | S_IWOTH));
    return true;
}

} // namespace

bool ReadInstallFile(const std::string& path, InstallFile& out, std::string* why) {
    struct stat st;
    // Folders, devices and pipes are refused here, before anything tries to read them.
    if (SysStat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why) *why = "cannot open " + path;
        return false;
    }
    // Checked on the file's size, so an oversized file is never loaded into memory.
    if (std::size_t(st.st_size) > kMaxInstallFileSize) {
        if (why) *why = "file too large";
        return false;
    }
    std::string bytes;
    return ReadWholeFile(path, bytes, why) && ParseInstallFile(bytes, out, why);
}

bool CopyDriverFiles(const InstallFile& file, const std::string& sourceFolder,
                     const std::string& targetFolder, std::string* why) {
    if (file.files.empty()) {
        if (why) *why = Utf8ToGbk("安装文件没有给出驱动程序文件");
        return false;
    }
    const std::string& name = file.files.front(); // as the install file spells it (GBK)
    auto library = FindFixedFile(sourceFolder, name);
    if (!library || SysAccess(*library, R_OK) != 0) {
        if (why)
            *why = Utf8ToGbk("安装文件所在的文件夹中没有驱动程序文件“") + name +
                   Utf8ToGbk("”，或无法读取该文件");
        return false;
    }
    std::string reason;
    // The order matters: the folder must exist before TargetPath searches it for an older
    // spelling. If creating it fails, reason stays empty and the message ends without a detail
    // line.
    if (!MakeFolders(targetFolder) || !CopyOne(*library, TargetPath(targetFolder, name), &reason)) {
        if (why)
            *why = Utf8ToGbk("驱动程序文件“") + name + Utf8ToGbk("”无法复制到文件夹“") + targetFolder +
                   Utf8ToGbk("”") + (reason.empty() ? std::string() : "\n" + reason);
        return false;
    }
    // Starts at 1 because the library, entry 0, has been copied above.
    for (std::size_t i = 1; i < file.files.size(); ++i)
        if (auto source = FindFixedFile(sourceFolder, file.files[i]))
            CopyOne(*source, TargetPath(targetFolder, file.files[i]), nullptr);
    return true;
}

bool ListShippedDriver(const std::string& infPath, const std::string& programFolder, std::string* why) {
    InstallFile file;
    if (!ReadInstallFile(infPath, file, why)) return false;
    const std::string list = DriveIniPath(programFolder);
    std::vector<DriverEntry> entries;
    if (!LoadDriveIni(list, entries, why)) return false;
    // An existing entry counts as success, and the list file is not rewritten.
    if (FindDriverByName(entries, file.entry.name) >= 0) return true;
    entries.push_back(std::move(file.entry));
    return SaveDriveIni(list, entries, why);
}

} // namespace kiv::setupdesk
