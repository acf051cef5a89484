#pragma once
// Finding files whose names were written on a system that ignores case.
#include <optional>
#include <string>

namespace kiv {

// The path of the entry called name in folder: folder/name when that exists
// with exactly this spelling, else the entry whose name equals name ignoring
// the case of ASCII letters (the first in byte order when several do).
// Nothing when there is none or the folder cannot be read. name must be a
// single path component.
std::optional<std::string> FindFileIgnoringCase(const std::string& folder, const std::string& name);

// The same for a whole path: the last component is looked up ignoring case
// in its folder (the folders themselves must be spelled exactly).
std::optional<std::string> FindPathIgnoringCase(const std::string& path);

// path as the file system spells it, for showing to a person: path itself
// when it exists or nothing differs from it only in case, else the spelling
// FindPathIgnoringCase finds.
std::string SpelledAsOnDisk(const std::string& path);

} // namespace kiv
