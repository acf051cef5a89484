/*
 * Builds the library image that DeviceLibrary reads, in one growing byte vector. StandardLibrary
 * turns the sfr51 chip tables into a LibraryContents, and BuildLibrary lays that out as header,
 * devices, CPUs, groups and registers, with the checksum last. Positions are kept as offsets
 * because each growth may move the buffer. The field offsets and sizes must agree with the reader,
 * so a layout change has to be made on both sides.
 */
#include "driver/DeviceLibraryWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/core/Gbk.h"
#include "tools/sfr51/Sfr51.h"

namespace kiv::driver {

namespace {

// Writes the low byte first, so 0x01020304 is stored as 04 03 02 01. The four bytes must already
// exist; nothing grows here.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Writes no terminator: a shorter text ends at the zeros the buffer was created with, so a field
// should be written once. Longer text is cut by bytes, not characters.
void PutText(std::vector<std::uint8_t>& b, std::size_t at, const std::string& text, std::size_t width) {
    std::memcpy(b.data() + at, text.data(), std::min(text.size(), width));
}

// Kept out of line: inlined into a buffer of known size, GCC 12 at -O3 takes
// the vector's own reallocation for a write past its end (-Warray-bounds).
[[gnu::noinline]] std::size_t Grow(std::vector<std::uint8_t>& b, std::size_t n) {
    // The old size is the offset of the new block, and the new bytes are zero, which PutText
    // relies on.
    std::size_t at = b.size();
    b.resize(at + n, 0);
    return at;
}

} // namespace

// Each block is reserved before its offset is stored in the header slot or directory that points
// to it. Directories are reserved ahead of their records and filled in as the records are placed.
std::vector<std::uint8_t> BuildLibrary(const LibraryContents& contents) {
    std::vector<std::uint8_t> b(lib::kHeaderSize, 0);
    // The width less one keeps a zero byte at the end of each header field, however long the text.
    PutText(b, lib::kHeaderText, contents.header, lib::kHeaderTextSize - 1);
    PutText(b, lib::kNameText, contents.name, lib::kNameTextSize - 1);
    PutText(b, lib::kVersionText, contents.version, lib::kVersionTextSize - 1);
    PutText(b, lib::kReleaseText, contents.release, lib::kReleaseTextSize - 1);

    // Device directory and records.
    std::size_t dir = Grow(b, 4 + 4 * contents.devices.size());
    Put32(b, lib::kDeviceDirectory, static_cast<std::uint32_t>(dir));
    Put32(b, dir, static_cast<std::uint32_t>(contents.devices.size()));
    for (std::size_t i = 0; i < contents.devices.size(); ++i) {
        const auto& d = contents.devices[i];
        // Grown to its full size at once, since the key count and keys must directly follow the
        // fixed part. Two keys take 304 + 4 + 66 = 374 bytes.
        std::size_t rec = Grow(b, lib::kDeviceRecordSize + 4 + lib::kKeyEntrySize * d.keys.size());
        Put32(b, dir + 4 + 4 * i, static_cast<std::uint32_t>(rec));
        PutText(b, rec, d.name, lib::kDeviceNameSize);
        Put32(b, rec + lib::kDeviceRecordSize, static_cast<std::uint32_t>(d.keys.size()));
        for (std::size_t k = 0; k < d.keys.size(); ++k) {
            std::size_t e = rec + lib::kDeviceRecordSize + 4 + lib::kKeyEntrySize * k;
            b[e] = d.keys[k].first;
            PutText(b, e + 1, d.keys[k].second, 32);
        }
    }
    // CPU table.
    std::size_t cpus = Grow(b, 4 + lib::kCpuRecordSize * contents.cpus.size());
    Put32(b, lib::kCpuTable, static_cast<std::uint32_t>(cpus));
    Put32(b, cpus, static_cast<std::uint32_t>(contents.cpus.size()));
    for (std::size_t i = 0; i < contents.cpus.size(); ++i) {
        std::size_t rec = cpus + 4 + lib::kCpuRecordSize * i;
        b[rec] = contents.cpus[i].kind;
        PutText(b, rec + lib::kCpuKeyOffset, contents.cpus[i].key, 32);
        // Key and name may fill their fields completely without a NUL; the reader stops at the
        // field's width.
        PutText(b, rec + lib::kCpuNameOffset, contents.cpus[i].name, 16);
        const auto& c = contents.cpus[i];
        Put32(b, rec + lib::kCpuChipRomOffset, static_cast<std::uint32_t>(c.chipRom));
        Put32(b, rec + lib::kCpuIDataOffset, static_cast<std::uint32_t>(c.idata));
        Put32(b, rec + lib::kCpuCodeOffset, static_cast<std::uint32_t>(c.code));
        Put32(b, rec + lib::kCpuXDataOffset, static_cast<std::uint32_t>(c.xdata));
        Put32(b, rec + lib::kCpuXRamOffset, static_cast<std::uint32_t>(c.xram));
        PutText(b, rec + lib::kCpuDescChnOffset, c.descChn, 1024);
        PutText(b, rec + lib::kCpuDescEngOffset, c.descEng, 1024);
    }
    // Group table.
    std::size_t groups = Grow(b, 4 + lib::kGroupRecordSize * contents.groups.size());
    Put32(b, lib::kGroupTable, static_cast<std::uint32_t>(groups));
    Put32(b, groups, static_cast<std::uint32_t>(contents.groups.size()));
    for (std::size_t i = 0; i < contents.groups.size(); ++i)
        PutText(b, groups + 4 + lib::kGroupRecordSize * i, contents.groups[i], lib::kGroupNameSize);
    // Register directory and tables.
    std::size_t regs = Grow(b, 4 + 4 * contents.tables.size());
    Put32(b, lib::kRegisterDirectory, static_cast<std::uint32_t>(regs));
    Put32(b, regs, static_cast<std::uint32_t>(contents.tables.size()));
    for (std::size_t i = 0; i < contents.tables.size(); ++i) {
        const auto& t = contents.tables[i];
        // The fixed part stays zero apart from the CPU name at its start; the register count
        // follows at offset 304 and the entries at 308.
        std::size_t header =
            Grow(b, lib::kRegisterHeaderSize + 4 + lib::kRegisterEntrySize * t.registers.size());
        Put32(b, regs + 4 + 4 * i, static_cast<std::uint32_t>(header));
        PutText(b, header, t.cpu, lib::kRegisterCpuNameSize);
        Put32(b, header + lib::kRegisterHeaderSize, static_cast<std::uint32_t>(t.registers.size()));
        for (std::size_t k = 0; k < t.registers.size(); ++k) {
            const LibraryRegister& r = t.registers[k];
            std::size_t e = header + lib::kRegisterHeaderSize + 4 + lib::kRegisterEntrySize * k;
            PutText(b, e, r.name, 16);
            b[e + 16] = r.isBit ? 1 : 0;
            b[e + 17] = r.address;
            // One byte less than the 256-byte field, so a description keeps its terminating zero.
            PutText(b, e + 22, r.description[0], 255);
            PutText(b, e + 278, r.description[1], 255);
            // Cut at 32 bytes like the names in the group table, so an overlong group name still
            // matches its table entry when registers are published.
            PutText(b, e + 534, r.group[0], 32);
            PutText(b, e + 566, r.group[1], 32);
        }
    }
    // Must stay the last step, as any byte changed afterwards would make DeviceLibrary::Check
    // answer BadChecksum.
    unsigned sum = 0;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (i != lib::kChecksum) sum += b[i];
    b[lib::kChecksum] = static_cast<std::uint8_t>(sum);
    return b;
}

} // namespace kiv::driver

namespace kiv::driver {

namespace {

// Chinese texts are converted from UTF-8 to GBK and go first, English second. The first group name
// must be spelled as in the contents' group list, because PublishCpuRegisters finds the group
// index by comparing the two.
LibraryRegister Register(const sfr51::Register& row) {
    LibraryRegister r;
    r.name = row.name;
    r.isBit = row.bit;
    r.address = row.address;
    r.description[0] = kiv::Utf8ToGbk(row.chinese);
    r.description[1] = row.english;
    r.group[0] = kiv::Utf8ToGbk(sfr51::NameOf(row.group).chinese);
    r.group[1] = sfr51::NameOf(row.group).english;
    return r;
}

} // namespace

LibraryContents StandardLibrary() {
    // The default header and name are kept, as they are the texts DeviceLibrary::Check demands.
    LibraryContents contents;
    contents.release = "2026-12-17";
    // The emulator emulates every chip of the table; its key list names the
    // largest first.
    LibraryContents::Device emulator{"TQ38PX", {}};
    // Walks the chip table backwards for that order. Each key gets kind 1, the only kind the
    // reader accepts.
    for (auto chip = sfr51::Chips().rbegin(); chip != sfr51::Chips().rend(); ++chip)
        emulator.keys.emplace_back(1, chip->key);
    contents.devices = {emulator};
    for (const sfr51::GroupName& g : sfr51::Groups())
        contents.groups.push_back(kiv::Utf8ToGbk(g.chinese));
    for (const sfr51::ChipInfo& chip : sfr51::Chips()) {
        // Kind 1 again, and the same key as in the device's list; both are needed for FindCpuName
        // and CpuRecords to find the chip.
        LibraryContents::Cpu cpu{1, chip.key, chip.cpuName};
        cpu.chipRom = chip.chipRom;
        cpu.idata = chip.idata;
        cpu.code = chip.code;
        cpu.xdata = chip.xdata;
        cpu.xram = chip.xram;
        cpu.descChn = kiv::Utf8ToGbk(chip.chinese);
        cpu.descEng = chip.english;
        contents.cpus.push_back(cpu);
        // Register tables are filed under the CPU name, not the key, because FindRegisters takes
        // the name that FindCpuName returns.
        LibraryContents::Table table{chip.cpuName, {}};
        for (const sfr51::Register& row : sfr51::RegistersOf(chip.chip))
            table.registers.push_back(Register(row));
        contents.tables.push_back(std::move(table));
    }
    return contents;
}

} // namespace kiv::driver
