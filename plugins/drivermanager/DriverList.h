#pragma once
// The list of installed emulator drivers as "drive.ini" keeps it, the search
// for the driver serving a device type, and the comparison of version texts.
// No Qt.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::setupdesk {

// The longest driver name that can be chosen: with ".dll" and the closing NUL
// it fills szNewDriverFile (64 bytes).
inline constexpr std::size_t kMaxDriverName = 59;

struct DriverEntry {
    std::string name; // section name and library file name without extension
    std::string copyright;
    std::string descript;
    std::string version;
    std::string libVersion;
    std::string libReleaseTime;
    std::vector<std::string> details; // extra lines shown under the driver
    std::vector<std::string> types;   // device types served: trimmed, none empty
    std::string typeName;             // heading of the type list

    // The name of the library file the host loads: the name with ".dll"
    // appended unless it already has an extension.
    std::string LibraryFileName() const;
    // False for a name too long to fit szNewDriverFile.
    bool Choosable() const { return !name.empty() && name.size() <= kMaxDriverName; }
};

// The named keys of a section, in the order written; "TypeName" after them.
inline constexpr const char* kDescriptKey = "Descript";
inline constexpr const char* kCopyrightKey = "Copyright";
inline constexpr const char* kVersionKey = "Version";
inline constexpr const char* kLibVersionKey = "LibVersion";
inline constexpr const char* kLibReleaseTimeKey = "LibReleaseTime";
inline constexpr const char* kTypeNameKey = "TypeName";
// True for one of the five named keys or "TypeName" (ignoring ASCII case).
bool IsNamedKey(std::string_view key);

// Splits a comma-separated type list: each item trimmed of blanks and of one
// pair of enclosing double quotes; empty items dropped.
std::vector<std::string> SplitTypeList(std::string_view text);

// Reads the drivers from the text of "drive.ini", one per section in file
// order. A section repeated (ignoring case) is read once, as is a detail
// line. Keys are taken in file order: the named keys set their fields, a key
// equal to the TypeName read so far reads the type list, any other key is a
// detail line.
std::vector<DriverEntry> ParseDriveIni(std::string_view text);
// The file as Save writes it: every section of base dropped (what lies
// before the first section stays), then one section per entry. False (with
// *error) when an entry cannot be written so that it reads back.
bool BuildDriveIni(std::string_view base, const std::vector<DriverEntry>& entries, std::string& out,
                   std::string* error = nullptr);

// The list's file name. The program reads and writes it in the user's store
// (platform/core/UserStore.h); the program folder's lists the drivers
// shipped with the program.
inline constexpr const char* kDriveIni = "drive.ini";
// The path of "drive.ini" in folder: the existing file found ignoring case,
// else folder/drive.ini.
std::string DriveIniPath(const std::string& folder);
// A missing file gives an empty list and true; false (with *error) when the
// file exists but cannot be read.
bool LoadDriveIni(const std::string& path, std::vector<DriverEntry>& out, std::string* error = nullptr);
// Builds the whole file and replaces it in one atomic rename; on failure the
// old file stays and *error says why.
bool SaveDriveIni(const std::string& path, const std::vector<DriverEntry>& entries,
                  std::string* error = nullptr);

// The index of the entry whose name equals the configured driver file's name
// without extension ("TQ38UX.DLL" -> "TQ38UX"), ignoring case; -1 for none.
int FindConfiguredDriver(const std::vector<DriverEntry>& entries, std::string_view driverFile);
// The index of the first entry (list order, then type order) serving
// deviceType, ignoring case; -1 when none does. An empty device type matches
// nothing; entries that cannot be chosen are passed over.
int FindDriverForDevice(const std::vector<DriverEntry>& entries, std::string_view deviceType);
// The index of the entry named name (ignoring case), -1 for none.
int FindDriverByName(const std::vector<DriverEntry>& entries, std::string_view name);

// Compares version texts field by field at the dots: numerically where both
// fields are digits, else as text ignoring ASCII case; a missing field counts
// as "0" beside a number and as empty text otherwise. <0, 0, >0.
int CompareVersions(std::string_view a, std::string_view b);

} // namespace kiv::setupdesk
