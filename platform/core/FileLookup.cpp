/*
 * Finds a file by trying the exact spelling first and listing the folder only when that fails. The
 * path forms split off the last component and leave the search to FindFileIgnoringCase.
 */
#include "platform/core/FileLookup.h"

#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"

namespace kiv {

std::optional<std::string> FindFileIgnoringCase(const std::string& folder, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    std::string dir = folder.empty() ? std::string(".") : folder;
    std::string prefix = dir.back() == '/' ? dir : dir + "/";
    struct stat st {};
    // lstat lets a link whose target is gone still count as found.
    if (SysLstat(prefix + name, &st) == 0) return prefix + name;
    std::vector<FolderEntry> entries;
    if (!ListFolder(dir, entries)) return std::nullopt;
    std::optional<std::string> best;
    // Keeping the smallest name makes the answer independent of listing order: "readme" gives
    // "README" when "Readme" is there too.
    for (const FolderEntry& e : entries)
        if (GbkEqualNoCase(e.name, name) && (!best || e.name < *best)) best = e.name;
    if (!best) return std::nullopt;
    return prefix + *best;
}

std::optional<std::string> FindPathIgnoringCase(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        auto found = FindFileIgnoringCase(".", path);
        if (found) found->erase(0, 2); // keep the path relative, as it was given
        return found;
    }
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    return FindFileIgnoringCase(folder, path.substr(slash + 1));
}

std::string SpelledAsOnDisk(const std::string& path) {
    struct stat st {};
    if (path.empty() || SysLstat(path, &st) == 0) return path;
    return FindPathIgnoringCase(path).value_or(path);
}

} // namespace kiv
