/*
 * Resolves a file name to a path, trying the user's own store before the program folder, and
 * guards the drivers folder inside that store. A write first seeds the user's copy from the
 * program folder's file, so later lookups stop at the copy. Driver files have no such fallback:
 * MakeInstalledDriversDir tightens the folders' rights, and FindInstalledDriverFile checks them
 * again on each lookup.
 */
#include "platform/core/UserStore.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/FileLookup.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/SystemError.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {

namespace {

std::optional<std::string> FindFileIn(const std::string& folder, std::string_view name) {
    auto found = FindFileIgnoringCase(folder, std::string(name));
    // A folder or device of that name counts as not found, so the search goes on to the program
    // folder.
    if (found && IsRegularFile(*found)) return found;
    return std::nullopt;
}

} // namespace

std::string UserStoreDir() {
    return JoinPath(DataHome(), "kivora");
}

std::optional<std::string> FindStoredFile(std::string_view name) {
    if (auto own = FindFileIn(UserStoreDir(), name)) return own;
    return FindFileIn(ProgramDir(), name);
}

std::string StoredFileToRead(std::string_view name) {
    if (auto found = FindStoredFile(name)) return *found;
    return JoinPath(UserStoreDir(), name);
}

std::string StoredFileToWrite(std::string_view name, std::string* error) {
    const std::string store = UserStoreDir();
    if (auto own = FindFileIn(store, name)) return *own;
    // Cleared so that a failure of MakeFolders is not reported with a value left by an earlier
    // call.
    errno = 0;
    if (!MakeFolders(store)) {
        const int err = errno ? errno : ENOTDIR; // a file in the folder's place
        if (error) *error = Utf8ToGbk("不能建立文件夹\"") + store + Utf8ToGbk("\"：") + SystemErrorText(err);
        return {};
    }
    const std::string target = JoinPath(store, name);
    // The program folder's file is never changed, so one it will not let us
    // read costs nothing: the user's starts empty.
    std::string data;
    if (auto shared = FindFileIn(ProgramDir(), name); shared && ReadWholeFile(*shared, data))
        if (!WriteFileAtomic(target, data, error)) return {};
    return target;
}

namespace {

// Owned by this user, and neither its group nor anyone else may write it.
bool OnlyMine(const struct stat& st) {
    return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsOnlyMyFolder(const std::string& folder) {
    struct stat st {};
    // lstat does not follow links, so a link to a folder fails S_ISDIR here, whoever owns it.
    return SysLstat(folder, &st) == 0 && S_ISDIR(st.st_mode) && OnlyMine(st);
}

} // namespace

std::string InstalledDriversDir() {
    return JoinPath(UserStoreDir(), "drivers");
}

bool MakeInstalledDriversDir() {
    const std::string drivers = InstalledDriversDir();
    if (!MakeFolders(drivers)) return false;
    // The store is checked as well: whoever can write it could rename drivers and put another
    // folder there.
    for (const std::string& folder : {UserStoreDir(), drivers}) {
        struct stat st {};
        if (SysLstat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
        // Only the two write bits go, so 0775 becomes 0755; a folder already without them is not
        // touched.
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
            SysChmod(folder, st.st_mode & 07777 & ~(S_IWGRP | S_IWOTH)) != 0)
            return false;
    }
    return true;
}

std::optional<std::string> FindInstalledDriverFile(std::string_view name) {
    const std::string drivers = InstalledDriversDir();
    if (!IsOnlyMyFolder(UserStoreDir()) || !IsOnlyMyFolder(drivers)) return std::nullopt;
    const std::optional<std::string> found = FindFixedFile(drivers, name);
    struct stat st {};
    if (!found || SysLstat(*found, &st) != 0 || !S_ISREG(st.st_mode) || !OnlyMine(st)) return std::nullopt;
    return found;
}

} // namespace kiv
