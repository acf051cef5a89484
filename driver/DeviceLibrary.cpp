/*
 * Loads the device library into one byte buffer, checks it as a whole, and answers lookups by
 * walking offsets in that buffer instead of building a parsed model. Load reads the file and Check
 * validates it; an object that has not been through a successful check holds no bytes, so its
 * lookups come back empty. A directory is a list of offsets to records, while a table holds its
 * records back to back, and both start with a count. A typical path goes from device and CPU key
 * to a CPU name with FindCpuName, then from that name to registers with FindRegisters, which
 * PublishCpuRegisters sorts and sends to the host.
 */
#include "driver/DeviceLibrary.h"

#include "abi/MessageRecords.h"
#include "abi/Messages.h"
#include "driver/DriverTexts.h"
#include "driver/HostBlock.h"
#include "platform/core/FileLookup.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/MessageBus.h"
#include "platform/core/Paths.h"
#include "platform/core/UserStore.h"
#include "plugin-common/ModuleFunction.h"
#include "plugin-common/ModuleWindow.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kiv::driver {

namespace {

// Names in the library ignore ASCII case only; a two-byte character compares whole.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return kiv::GbkEqualNoCase(a, b);
}

} // namespace

// Absence becomes an empty string, which Load in turn answers with Missing, so the result can be
// passed on without a test in between.
std::string DeviceLibrary::FindIn(const std::string& folder) {
    return kiv::FindFileIgnoringCase(folder, kLibraryFileName).value_or(std::string());
}

// Gives a folder, not a file path, so FindIn still has to locate the file in it. An installed copy
// takes precedence without its contents being examined here.
std::string DeviceLibrary::DefaultFolder() {
    if (kiv::FindInstalledDriverFile(kLibraryFileName)) return kiv::InstalledDriversDir();
    return kiv::ProgramDir();
}

DeviceLibrary::LoadResult DeviceLibrary::Load(const std::string& path, DeviceLibrary& library) {
    if (path.empty()) return LoadResult::Missing;
    std::ifstream in(kiv::SysPath(path), std::ios::binary);
    if (!in) return LoadResult::Missing;
    // The whole file is needed because the checksum covers all its bytes. An empty file that opens
    // is therefore Rejected by Check, not Missing.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Check(std::move(bytes), library);
}

// Works on a candidate so that a failed check leaves the caller's library as it was. The size test
// comes first: it guarantees that the checksum byte at 160 and the four directory slots at 240 to
// 255 exist.
DeviceLibrary::LoadResult DeviceLibrary::Check(std::vector<std::uint8_t> bytes, DeviceLibrary& library) {
    DeviceLibrary candidate;
    candidate.bytes_ = std::move(bytes);
    if (candidate.bytes_.size() < lib::kHeaderSize) return LoadResult::Rejected;
    if (candidate.Text(lib::kHeaderText, lib::kHeaderTextSize) != kLibraryHeaderText)
        return LoadResult::Rejected;
    // The product text above must match exactly, but the file name in this field may differ in
    // ASCII case.
    if (!EqualNoCase(candidate.Text(lib::kNameText, lib::kNameTextSize),
                     std::string("Library Name: ") + kLibraryFileName))
        return LoadResult::Rejected;
    // The checksum byte holds the low 8 bits of the sum of all other bytes, so it must be left out
    // of its own sum. A sum of 0x1234 requires 0x34 there.
    unsigned sum = 0;
    for (std::size_t i = 0; i < candidate.bytes_.size(); ++i)
        if (i != lib::kChecksum) sum += candidate.bytes_[i];
    if ((sum & 0xFF) != candidate.bytes_[lib::kChecksum]) return LoadResult::BadChecksum;
    library = std::move(candidate);
    return LoadResult::Ok;
}

// Leaves value untouched when the four bytes do not all lie in the file, so callers preset it. The
// offset is 64-bit because sums built from 32-bit file values could wrap in 32 bits.
bool DeviceLibrary::U32(std::uint64_t offset, std::uint32_t& value) const {
    if (!Fits(offset, 4)) return false;
    value = kiv::plugin::GetDWordAt(bytes_.data(), offset);
    return true;
}

std::string DeviceLibrary::Text(std::size_t offset, std::size_t width) const {
    if (offset >= bytes_.size()) return {};
    // A field reaching past the end of the file is cut to what remains: offset 290 and width 32 in
    // 300 bytes leave 10. The limit on strnlen also ends a field that is filled completely and has
    // no NUL.
    width = std::min(width, bytes_.size() - offset);
    const char* p = reinterpret_cast<const char*>(bytes_.data() + offset);
    return kiv::plugin::Trim(std::string_view(p, strnlen(p, width)));
}

// The slot holds the directory's offset; there stand a count and then that many record offsets.
// Records come back in directory order, duplicates included.
std::vector<std::size_t> DeviceLibrary::DirectoryRecords(std::size_t slot, std::size_t recordSize) const {
    std::vector<std::size_t> records;
    std::uint32_t table = 0, count = 0;
    if (!U32(slot, table) || !U32(table, count)) return records;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t offset = 0;
        // Running off the file ends the loop, so a huge count costs no more steps than the file
        // has room for. A readable offset whose record does not fit is only skipped, as later ones
        // may still be good.
        if (!U32(std::uint64_t(table) + 4 + 4ull * i, offset)) break;
        if (Fits(offset, recordSize)) records.push_back(offset);
    }
    return records;
}

// Unlike a directory, the records follow the count directly. With the table at 1000 and 64-byte
// records, record 2 starts at 1000 + 4 + 128 = 1132.
std::vector<std::size_t> DeviceLibrary::TableRecords(std::size_t slot, std::size_t recordSize) const {
    std::vector<std::size_t> records;
    std::uint32_t table = 0, count = 0;
    if (!U32(slot, table) || !U32(table, count)) return records;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t offset = std::uint64_t(table) + 4 + std::uint64_t(recordSize) * i;
        // Later records lie further on, so once one does not fit none after it can.
        if (!Fits(offset, recordSize)) break;
        records.push_back(static_cast<std::size_t>(offset));
    }
    return records;
}

// Handles the variable part behind a fixed-size header: a count, then the entries. For a device
// record at 5000 the count is at 5304 and the 33-byte key entries start at 5308 and 5341. Returned
// entries fit whole, which lets callers index bytes_ within an entry without another check.
std::vector<std::size_t> DeviceLibrary::Entries(std::size_t header, std::size_t headerSize,
                                                std::size_t entrySize) const {
    std::vector<std::size_t> entries;
    std::uint32_t count = 0;
    if (!U32(std::uint64_t(header) + headerSize, count)) return entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t offset = std::uint64_t(header) + headerSize + 4 + std::uint64_t(entrySize) * i;
        if (!Fits(offset, entrySize)) break;
        entries.push_back(static_cast<std::size_t>(offset));
    }
    return entries;
}

std::vector<std::string> DeviceLibrary::DeviceNames() const {
    std::vector<std::string> names;
    for (std::size_t record : DirectoryRecords(lib::kDeviceDirectory, lib::kDeviceRecordSize))
        names.push_back(Text(record, lib::kDeviceNameSize));
    return names;
}

bool DeviceLibrary::IsKnownDevice(std::string_view device) const {
    std::string wanted = kiv::plugin::Trim(device);
    for (const std::string& name : DeviceNames())
        if (EqualNoCase(name, wanted)) return true;
    return false;
}

// Takes two steps: the device must list the key, and only then is the CPU table searched for the
// name belonging to it. A key present in the table but not listed by the device gives an empty
// result.
std::string DeviceLibrary::FindCpuName(std::string_view device, std::string_view cpuKey) const {
    std::string wantedDevice = kiv::plugin::Trim(device);
    std::string wantedKey = kiv::plugin::Trim(cpuKey);
    bool listed = false;
    for (std::size_t record : DirectoryRecords(lib::kDeviceDirectory, lib::kDeviceRecordSize)) {
        if (!EqualNoCase(Text(record, lib::kDeviceNameSize), wantedDevice)) continue;
        // A key entry is a kind byte followed by 32 bytes of key text; entries of a kind other
        // than 1 do not count.
        for (std::size_t key : Entries(record, lib::kDeviceRecordSize, lib::kKeyEntrySize))
            if (bytes_[key] == 1 && EqualNoCase(Text(key + 1, 32), wantedKey)) listed = true;
        // Only the first record with the device's name is consulted, even if it does not list the
        // key.
        break;
    }
    if (!listed) return {};
    for (std::size_t cpu : TableRecords(lib::kCpuTable, lib::kCpuRecordSize))
        if (bytes_[cpu] == 1 && EqualNoCase(Text(cpu + lib::kCpuKeyOffset, 32), wantedKey))
            return Text(cpu + lib::kCpuNameOffset, 16);
    return {};
}

std::vector<LibraryCpu> DeviceLibrary::CpuRecords(std::string_view device) const {
    std::vector<LibraryCpu> cpus;
    std::string wantedDevice = kiv::plugin::Trim(device);
    // The device's accepted keys are gathered first, then the CPU table is filtered by them. An
    // unknown device leaves this list empty, so no CPU passes the filter.
    std::vector<std::string> keys;
    for (std::size_t record : DirectoryRecords(lib::kDeviceDirectory, lib::kDeviceRecordSize)) {
        if (!EqualNoCase(Text(record, lib::kDeviceNameSize), wantedDevice)) continue;
        for (std::size_t key : Entries(record, lib::kDeviceRecordSize, lib::kKeyEntrySize))
            if (bytes_[key] == 1) keys.push_back(Text(key + 1, 32));
        break;
    }
    // The unsigned file value is reinterpreted as signed, so 0xFFFFFFFF becomes -1.
    auto i32 = [this](std::size_t offset) {
        std::uint32_t v = 0;
        U32(offset, v);
        return static_cast<std::int32_t>(v);
    };
    for (std::size_t cpu : TableRecords(lib::kCpuTable, lib::kCpuRecordSize)) {
        if (bytes_[cpu] != 1) continue;
        std::string key = Text(cpu + lib::kCpuKeyOffset, 32);
        if (std::none_of(keys.begin(), keys.end(), [&](const std::string& k) { return EqualNoCase(k, key); }))
            continue;
        LibraryCpu c;
        c.key = key;
        c.name = Text(cpu + lib::kCpuNameOffset, 16);
        c.chipRom = i32(cpu + lib::kCpuChipRomOffset);
        c.idata = i32(cpu + lib::kCpuIDataOffset);
        c.code = i32(cpu + lib::kCpuCodeOffset);
        c.xdata = i32(cpu + lib::kCpuXDataOffset);
        c.xram = i32(cpu + lib::kCpuXRamOffset);
        c.description[0] = Text(cpu + lib::kCpuDescChnOffset, lib::kCpuDescSize);
        c.description[1] = Text(cpu + lib::kCpuDescEngOffset, lib::kCpuDescSize);
        cpus.push_back(std::move(c));
    }
    return cpus;
}

std::vector<std::string> DeviceLibrary::GroupNames() const {
    std::vector<std::string> groups;
    for (std::size_t record : TableRecords(lib::kGroupTable, lib::kGroupRecordSize))
        groups.push_back(Text(record, lib::kGroupNameSize));
    return groups;
}

bool DeviceLibrary::FindRegisters(std::string_view cpuName, std::vector<LibraryRegister>& registers) const {
    std::string wanted = kiv::plugin::Trim(cpuName);
    for (std::size_t header : DirectoryRecords(lib::kRegisterDirectory, lib::kRegisterHeaderSize)) {
        if (!EqualNoCase(Text(header, lib::kRegisterCpuNameSize), wanted)) continue;
        // Cleared only after a match, so a false result leaves the caller's list alone, while a
        // matching table without entries gives true and an empty list.
        registers.clear();
        for (std::size_t e : Entries(header, lib::kRegisterHeaderSize, lib::kRegisterEntrySize)) {
            // The offsets are relative to the 598-byte entry: name at 0, bit flag at 16, address
            // at 17, descriptions at 22 and 278, groups at 534 and 566. The last field ends at 566
            // + 32 = 598. Bytes 18 to 21 are not read.
            LibraryRegister r;
            r.name = Text(e, 16);
            r.isBit = bytes_[e + 16] == 1;
            r.address = bytes_[e + 17];
            r.description[0] = Text(e + 22, 256);
            r.description[1] = Text(e + 278, 256);
            r.group[0] = Text(e + 534, 32);
            r.group[1] = Text(e + 566, 32);
            registers.push_back(std::move(r));
        }
        return true;
    }
    return false;
}

std::string DeviceLibrary::VersionText() const {
    return Text(lib::kVersionText, lib::kVersionTextSize);
}

std::string DeviceLibrary::ReleaseText() const {
    return Text(lib::kReleaseText, lib::kReleaseTextSize);
}

bool PublishCpuRegisters(HWND mainWnd, const DeviceLibrary& library, std::string_view cpuName, int language) {
    std::vector<LibraryRegister> regs;
    if (!library.FindRegisters(cpuName, regs)) return false;
    std::vector<std::string> groups = library.GroupNames();
    // Any non-zero language becomes 1, since the text pairs have just two elements.
    int lang = language ? 1 : 0;

    // Rows point into regs, which must stay unchanged until the last message has been built.
    struct Row {
        const LibraryRegister* reg;
        int group;
    };
    std::vector<Row> rows;
    for (const LibraryRegister& r : regs) {
        // Stays -1 for bits and for registers whose group is not in the table. The match uses the
        // first-language name whatever the language, so the index does not change with it.
        int index = -1;
        if (!r.isBit) {
            for (std::size_t g = 0; g < groups.size(); ++g)
                if (EqualNoCase(groups[g], r.group[0])) {
                    index = static_cast<int>(g);
                    break;
                }
        }
        rows.push_back({&r, index});
    }

    // Rows with group -1 come first; the stable sort keeps the library's order within each group.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.group < b.group; });
    std::vector<_SfrViewItem> view(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LibraryRegister& r = *rows[i].reg;
        _SfrViewItem& v = view[i];
        std::memset(&v, 0, sizeof v);
        SetText(v.szGroup, r.group[lang]);
        SetText(v.szName, r.name);
        v.nAddress = r.address;
        // A bit address carries its byte in the upper five bits and the bit number in the lower
        // three: 0xD7 gives byte 0xD0 and bit 7.
        v.nByteAddress = r.isBit ? (r.address & 0xF8u) : r.address;
        v.nBit = r.isBit ? (r.address & 7u) : 0;
        v.nType = r.isBit ? 1 : 3;
        SetText(v.szDescription, r.description[lang]);
        v.nGroupIndex = rows[i].group;
    }
    ::SendMessage(mainWnd, UM_SET_SFR_VIEW_ITEMS, reinterpret_cast<WPARAM>(view.data()),
                  static_cast<LPARAM>(view.size()));

    // The view is already filled and sent, so the rows can be reordered. The one sort serves both
    // lists below, and splitting them keeps the address order in each.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.reg->address < b.reg->address; });
    // The messages carry pointers into local vectors that are gone when this function returns, so
    // a receiver must copy whatever it keeps.
    std::vector<_BitSfrItem> bits;
    std::vector<_SfrItem> bytes;
    for (const Row& row : rows) {
        if (row.reg->isBit) {
            _BitSfrItem b{};
            SetText(b.szName, row.reg->name);
            b.nAddress = row.reg->address;
            bits.push_back(b);
        } else {
            _SfrItem s{};
            SetText(s.szName, row.reg->name);
            s.nAddress = row.reg->address;
            s.nType = 3;
            bytes.push_back(s);
        }
    }
    ::SendMessage(mainWnd, UM_SET_BIT_SFR_ITEMS, reinterpret_cast<WPARAM>(bits.data()),
                  static_cast<LPARAM>(bits.size()));
    ::SendMessage(mainWnd, UM_SET_SFR_ITEMS, reinterpret_cast<WPARAM>(bytes.data()),
                  static_cast<LPARAM>(bytes.size()));
    return true;
}

} // namespace kiv::driver

namespace kiv::driver {

int FillDriverVersionInfo(const char* libraryPath, const std::string& programFolder, char* info) {
    if (!info) return 0;
    // Zeroing comes before the path is looked at, so a return of 0 with a non-null info leaves a
    // blank record. The caller's buffer must hold all 1344 bytes.
    std::memset(info, 0, sizeof(DriverVersionInfo));
    if (!libraryPath) return 0;
    std::string path(libraryPath, strnlen(libraryPath, 256));
    // A bare file name means the current folder, and "/TQ38UX.LIB" keeps its slash so that the
    // folder is the root and not an empty string.
    std::size_t slash = path.rfind('/');
    std::string folder =
        slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    std::string beside = DeviceLibrary::FindIn(folder);
    if (beside.empty()) return 0;
    auto* record = reinterpret_cast<DriverVersionInfo*>(info);
    SetText(record->driverVersion, "1.00.00");
    DeviceLibrary library;
    std::string main = DeviceLibrary::FindIn(programFolder);
    // The file beside libraryPath decides whether the record is filled at all, but the program
    // folder's copy is read in preference to it. If loading fails, the result is still 1, with
    // only the driver version set; a bad checksum also shows a message.
    DeviceLibrary::LoadResult loaded = DeviceLibrary::Load(main.empty() ? beside : main, library);
    if (loaded == DeviceLibrary::LoadResult::BadChecksum) kiv::plugin::ShowInformation(kTextBadLibrary);
    if (loaded == DeviceLibrary::LoadResult::Ok) {
        std::string version = library.VersionText();
        // Drops a single zero: "01.02" becomes "1.02".
        if (!version.empty() && version[0] == '0') version.erase(0, 1);
        SetText(record->libraryVersion, version);
        SetText(record->libraryRelease, library.ReleaseText());
        std::vector<std::string> devices = library.DeviceNames();
        for (std::size_t i = 0; i < devices.size() && i < 32; ++i)
            SetText(record->devices[i], devices[i]);
    }
    return 1;
}

} // namespace kiv::driver
