/*
 * Converts the driver list between its ini text and a vector of DriverEntry, and answers questions
 * about that vector. Loading parses each section into one entry. Saving rebuilds the text from the
 * entries and parses it again, and nothing is written unless the result matches. The search
 * functions return the index of the first match or -1, so an index is valid only until the vector
 * changes. Names and keys are compared as GBK text without regard to case.
 */
#include "plugins/drivermanager/DriverList.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/FileLookup.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/PrivateProfile.h"

#include <algorithm>
#include <sys/stat.h>

namespace kiv::setupdesk {

namespace {

bool Contains(const std::vector<std::string>& list, std::string_view item) {
    for (const std::string& s : list)
        if (GbkEqualNoCase(s, item)) return true;
    return false;
}

bool AllDigits(std::string_view s) {
    // An empty field is not a number, so the middle field of "1..2" is compared as text.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Compares digit strings of any length without converting them, so nothing can overflow. Leading
// zeros go first, except a last remaining digit; then the longer string is the larger number, and
// equal lengths compare as text. 007 against 10 becomes 7 against 10 and gives -1.
int CompareNumbers(std::string_view a, std::string_view b) {
    while (a.size() > 1 && a.front() == '0')
        a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0')
        b.remove_prefix(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Always gives at least one field: "1.2" gives two, "1." gives "1" and an empty one, and "" gives
// one empty field. The fields are views into s, which must outlive them.
std::vector<std::string_view> SplitAtDots(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = s.find('.', start);
        out.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

// BuildDriveIni writes the types only when both the type name and the list are filled. If a lacks
// either, b is therefore expected to have no types, and the type names are not compared.
bool SameEntry(const DriverEntry& a, const DriverEntry& b) {
    return a.name == b.name && a.copyright == b.copyright && a.descript == b.descript &&
           a.version == b.version && a.libVersion == b.libVersion && a.libReleaseTime == b.libReleaseTime &&
           a.details == b.details &&
           (a.types.empty() || a.typeName.empty() ? b.types.empty()
                                                  : a.types == b.types && a.typeName == b.typeName);
}

std::string Quoted(std::string_view s) {
    // Quotes inside the text are not escaped; a value that does not survive this is caught when
    // BuildDriveIni reads its text back.
    std::string out = "\"";
    out += s;
    out += '"';
    return out;
}

} // namespace

std::string DriverEntry::LibraryFileName() const {
    // A name without an extension gets one, so "abc" gives "abc.dll"; a name that has an extension
    // is returned unchanged.
    return ExtensionOf(name).empty() ? name + ".dll" : name;
}

bool IsNamedKey(std::string_view key) {
    for (const char* k :
         {kDescriptKey, kCopyrightKey, kVersionKey, kLibVersionKey, kLibReleaseTimeKey, kTypeNameKey})
        if (GbkEqualNoCase(key, k)) return true;
    return false;
}

std::vector<std::string> SplitTypeList(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        std::string_view item = TrimSpacesAndTabs(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // Without the size check a lone quote would count as both the opening and the closing one
        // and disappear. The split at commas comes first, so quotes do not protect a comma inside
        // an item.
        if (item.size() >= 2 && item.front() == '"' && item.back() == '"')
            item = TrimSpacesAndTabs(item.substr(1, item.size() - 2));
        if (!item.empty()) out.emplace_back(item);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

std::vector<DriverEntry> ParseDriveIni(std::string_view text) {
    PrivateProfile ini = PrivateProfile::Parse(text);
    std::vector<DriverEntry> out;
    std::vector<std::string> seen;
    for (const std::string& section : ini.Sections()) {
        // A section name that comes again, even in other case, is skipped, so a driver gives one
        // entry.
        if (section.empty() || Contains(seen, section)) continue;
        seen.push_back(section);
        DriverEntry e;
        e.name = section;
        // The order of the lines matters. The key holding the type list is known only once the
        // type-name key has been read; if the list came first, its key would end up among the
        // details. BuildDriveIni writes them in the order needed here.
        for (const auto& [key, value] : ini.Entries(section)) {
            if (GbkEqualNoCase(key, kDescriptKey))
                e.descript = value;
            else if (GbkEqualNoCase(key, kCopyrightKey))
                e.copyright = value;
            else if (GbkEqualNoCase(key, kVersionKey))
                e.version = value;
            else if (GbkEqualNoCase(key, kLibVersionKey))
                e.libVersion = value;
            else if (GbkEqualNoCase(key, kLibReleaseTimeKey))
                e.libReleaseTime = value;
            else if (GbkEqualNoCase(key, kTypeNameKey))
                e.typeName = value;
            else if (!e.typeName.empty() && GbkEqualNoCase(key, e.typeName))
                e.types = SplitTypeList(value);
            else if (!key.empty() && !Contains(e.details, key))
                e.details.push_back(key);
        }
        out.push_back(std::move(e));
    }
    return out;
}

bool BuildDriveIni(std::string_view base, const std::vector<DriverEntry>& entries, std::string& out,
                   std::string* error) {
    PrivateProfile ini = PrivateProfile::Parse(base);
    // All old sections go, so a driver missing from entries disappears from the text.
    for (const std::string& section : ini.Sections())
        ini.DeleteSection(section);
    auto fail = [&](const DriverEntry& e, std::string_view what) {
        if (error) *error = "driver \"" + e.name + "\": " + std::string(what);
        return false;
    };
    for (const DriverEntry& e : entries) {
        // The old sections are gone by now, so a section found here comes from an earlier entry of
        // the same list.
        if (e.name.empty() || ini.HasSection(e.name)) return fail(e, "name empty or listed twice");
        auto put = [&](std::string_view key, std::string_view value) {
            // Refuses a key that the section already has, so a detail that repeats, or that is
            // named like one of the fixed keys, fails the build instead of overwriting a value.
            return !ini.HasKey(e.name, key) && ini.Set(e.name, key, value);
        };
        bool ok = put(kDescriptKey, Quoted(e.descript)) && put(kCopyrightKey, Quoted(e.copyright)) &&
                  put(kVersionKey, Quoted(e.version)) && put(kLibVersionKey, Quoted(e.libVersion)) &&
                  put(kLibReleaseTimeKey, Quoted(e.libReleaseTime));
        for (const std::string& detail : e.details)
            ok = ok && put(detail, "\"\"");
        if (ok && !e.typeName.empty() && !e.types.empty()) {
            std::string joined;
            for (const std::string& t : e.types) {
                if (!joined.empty()) joined += ',';
                joined += t;
            }
            // The list is joined without quotes, as in A,B. A type that contains a comma would
            // read back as two and is rejected below.
            ok = put(kTypeNameKey, Quoted(e.typeName)) && put(e.typeName, joined);
        }
        if (!ok) return fail(e, "a line cannot be written so that it reads back");
    }
    std::string text = ini.Serialize();
    // What is written must read back as the list itself, or the next start
    // would see other drivers.
    std::vector<DriverEntry> back = ParseDriveIni(text);
    // Equal counts are needed first, since the loop below uses one index for both lists.
    if (back.size() != entries.size()) {
        if (error) *error = "the driver list does not read back as written";
        return false;
    }
    for (std::size_t i = 0; i < back.size(); ++i)
        if (!SameEntry(entries[i], back[i])) return fail(entries[i], "does not read back as written");
    // The caller's text is replaced only now, so a failed build leaves it untouched.
    out = std::move(text);
    return true;
}

std::string DriveIniPath(const std::string& folder) {
    if (auto found = FindFileIgnoringCase(folder, kDriveIni)) return *found;
    return JoinPath(folder, kDriveIni);
}

bool LoadDriveIni(const std::string& path, std::vector<DriverEntry>& out, std::string* error) {
    out.clear();
    struct stat st;
    // No file yet means an empty list and counts as success. After a failed read the list is empty
    // too, so the return value has to be checked before saving.
    if (SysStat(path, &st) != 0) return true;
    std::string text;
    if (!ReadWholeFile(path, text, error)) return false;
    out = ParseDriveIni(text);
    return true;
}

bool SaveDriveIni(const std::string& path, const std::vector<DriverEntry>& entries, std::string* error) {
    std::string base;
    struct stat st;
    // A file that is there but cannot be read stops the save before anything is overwritten.
    if (SysStat(path, &st) == 0 && !ReadWholeFile(path, base, error)) return false;
    std::string text;
    if (!BuildDriveIni(base, entries, text, error)) return false;
    return WriteFileAtomic(path, text, error);
}

int FindConfiguredDriver(const std::vector<DriverEntry>& entries, std::string_view driverFile) {
    std::string name = ReplaceExtension(driverFile, "");
    // Stops an empty file name from matching an entry without a name.
    if (name.empty()) return -1;
    return FindDriverByName(entries, name);
}

int FindDriverForDevice(const std::vector<DriverEntry>& entries, std::string_view deviceType) {
    if (deviceType.empty()) return -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entries that are not choosable are passed over even when their types match; among the
        // others, the first in list order wins.
        if (!entries[i].Choosable()) continue;
        for (const std::string& type : entries[i].types)
            if (!type.empty() && GbkEqualNoCase(type, deviceType)) return int(i);
    }
    return -1;
}

int FindDriverByName(const std::vector<DriverEntry>& entries, std::string_view name) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (GbkEqualNoCase(entries[i].name, name)) return int(i);
    return -1;
}

// Compares field by field and gives -1, 0 or 1. Numeric fields compare as numbers, so 1.10 is
// above 1.9; if either is not numeric, both compare as text without regard to case.
int CompareVersions(std::string_view a, std::string_view b) {
    std::vector<std::string_view> fa = SplitAtDots(a), fb = SplitAtDots(b);
    for (std::size_t i = 0; i < std::max(fa.size(), fb.size()); ++i) {
        std::string_view x = i < fa.size() ? fa[i] : std::string_view{};
        std::string_view y = i < fb.size() ? fb[i] : std::string_view{};
        // A missing field counts as 0 against a number, so 1.2 equals 1.2.0 and is below 1.2.1.
        // Against text it stays empty.
        if (i >= fa.size() && AllDigits(y)) x = "0";
        if (i >= fb.size() && AllDigits(x)) y = "0";
        int c = AllDigits(x) && AllDigits(y) ? CompareNumbers(x, y) : GbkCompareNoCase(x, y);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

} // namespace kiv::setupdesk
