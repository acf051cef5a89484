#pragma once
// The device library "TQ38UX.LIB": the emulator devices the driver supports,
// the CPUs each can emulate (by key) and every CPU's special function
// registers with their groups and descriptions.
//
// The file is outside input: every offset and count is checked against the
// file's size, and every fixed-width text is cut at its field's end.
#include "abi/WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::driver {

inline constexpr const char* kLibraryFileName = "TQ38UX.LIB";
inline constexpr const char* kLibraryHeaderText =
    "Tarvos Electronics Co., Ltd. Product Name: Kivora V3 Library";

// Layout of the file (offsets from its start; numbers are u32 little-endian).
namespace lib {
inline constexpr std::size_t kHeaderText = 0, kHeaderTextSize = 64;
inline constexpr std::size_t kNameText = 64, kNameTextSize = 41;
inline constexpr std::size_t kVersionText = 105, kVersionTextSize = 37;
inline constexpr std::size_t kReleaseText = 142, kReleaseTextSize = 18;
inline constexpr std::size_t kChecksum = 160;
inline constexpr std::size_t kRegisterDirectory = 240, kCpuTable = 244, kDeviceDirectory = 248,
                             kGroupTable = 252;
inline constexpr std::size_t kHeaderSize = 256;
inline constexpr std::size_t kDeviceRecordSize = 304, kDeviceNameSize = 32, kKeyEntrySize = 33;
inline constexpr std::size_t kCpuRecordSize = 2129, kCpuKeyOffset = 1, kCpuNameOffset = 33;
inline constexpr std::size_t kCpuChipRomOffset = 49, kCpuIDataOffset = 57, kCpuCodeOffset = 61,
                             kCpuXDataOffset = 65, kCpuXRamOffset = 69, kCpuDescChnOffset = 81,
                             kCpuDescEngOffset = 1105, kCpuDescSize = 1024;
inline constexpr std::size_t kGroupRecordSize = 64, kGroupNameSize = 32;
inline constexpr std::size_t kRegisterHeaderSize = 304, kRegisterCpuNameSize = 16, kRegisterEntrySize = 598;
} // namespace lib

struct LibraryRegister {
    std::string name;
    bool isBit = false;
    std::uint8_t address = 0;
    std::string description[2]; // first and second language
    std::string group[2];
};

// What the emulator settings offer of one CPU the device can emulate.
struct LibraryCpu {
    std::string key, name;
    std::int32_t chipRom = 0, idata = 0, code = 0, xdata = 0, xram = 0;
    std::string description[2]; // Chinese, English
};

class DeviceLibrary {
  public:
    enum class LoadResult { Ok, Missing, Rejected, BadChecksum };

    // The library in folder (its name matched ignoring case); "" when absent.
    static std::string FindIn(const std::string& folder);
    // The folder to read the library from: the user's installed drivers when
    // the driver manager put one there with a driver, else the program folder.
    static std::string DefaultFolder();
    // Reads and checks the whole file.
    static LoadResult Load(const std::string& path, DeviceLibrary& library);
    // The same checks on bytes already in memory.
    static LoadResult Check(std::vector<std::uint8_t> bytes, DeviceLibrary& library);

    bool IsKnownDevice(std::string_view device) const;
    std::vector<std::string> DeviceNames() const;
    // The CPU name for a device and a CPU key (both kind 1), "" when none.
    std::string FindCpuName(std::string_view device, std::string_view cpuKey) const;
    // The CPUs (kind 1) whose keys the device lists with kind 1, in the CPU
    // table's order; texts trimmed.
    std::vector<LibraryCpu> CpuRecords(std::string_view device) const;
    // The register table of the first header whose CPU name matches; false when none.
    bool FindRegisters(std::string_view cpuName, std::vector<LibraryRegister>& registers) const;
    std::vector<std::string> GroupNames() const;
    std::string VersionText() const;
    std::string ReleaseText() const;

  private:
    bool U32(std::uint64_t offset, std::uint32_t& value) const;
    bool Fits(std::uint64_t offset, std::uint64_t size) const { return offset + size <= bytes_.size(); }
    // Text of a fixed-width field: up to its NUL or its end, blanks trimmed.
    std::string Text(std::size_t offset, std::size_t width) const;
    // The records of a table: offsets of count records that all fit.
    std::vector<std::size_t> DirectoryRecords(std::size_t slot, std::size_t recordSize) const;
    std::vector<std::size_t> TableRecords(std::size_t slot, std::size_t recordSize) const;
    std::vector<std::size_t> Entries(std::size_t header, std::size_t headerSize, std::size_t entrySize) const;

    std::vector<std::uint8_t> bytes_;
};

// Sends the CPU's registers to the host's main window as the SFR view items
// (1279), then the bit names (1277) and the byte registers (1278), the last
// two in address order. language non-zero selects the second texts.
// Nothing is sent when the CPU has no register table.
bool PublishCpuRegisters(HWND mainWnd, const DeviceLibrary& library, std::string_view cpuName, int language);

// The driver information record of GetDriverVerInfo.
struct DriverVersionInfo {
    char driverVersion[256];
    char libraryVersion[32];
    char libraryRelease[32];
    char devices[32][32];
};
static_assert(sizeof(DriverVersionInfo) == 1344);

} // namespace kiv::driver

namespace kiv::driver {
// GetDriverVerInfo: zeroes the 1344-byte record; when the library exists in
// the folder of libraryPath, fills the driver version and, when the program
// folder's library (else the one beside libraryPath) passes its checks, its
// version (one leading "0" dropped), release and up to 32 device names.
// 1 when the record was filled, else 0.
int FillDriverVersionInfo(const char* libraryPath, const std::string& programFolder, char* info);
} // namespace kiv::driver
