#include "driver/tests/LibraryWriter.h"

#include <cstring>
#include <fstream>

namespace kiv::driver::test {

namespace {

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutText(std::vector<std::uint8_t>& b, std::size_t at, const std::string& text, std::size_t width) {
    std::memcpy(b.data() + at, text.data(), std::min(text.size(), width));
}

std::size_t Grow(std::vector<std::uint8_t>& b, std::size_t n) {
    std::size_t at = b.size();
    b.resize(at + n, 0);
    return at;
}

} // namespace

LibraryContents SampleLibrary() {
    LibraryContents contents;
    contents.devices = {{"TQ38PX", {{1, "8052"}, {0, "8051OLD"}}}, {"TQ38LX", {{1, "8051"}}}};
    contents.cpus = {{1, "8051", "AT89C51"}, {1, "8052", "AT89S52"}, {0, "8051OLD", "OLD51"}};
    contents.groups = {"TIMER", "PORT", "CPU"};
    auto reg = [](const char* name, bool bit, std::uint8_t address, const char* group) {
        LibraryRegister r;
        r.name = name;
        r.isBit = bit;
        r.address = address;
        r.group[0] = group;
        r.group[1] = std::string(group) + "-2";
        r.description[0] = std::string(name) + " register";
        r.description[1] = std::string(name) + " second";
        return r;
    };
    contents.tables = {
        {"AT89S52",
         {reg("ACC", false, 0xE0, "CPU"), reg("P1", false, 0x90, "PORT"), reg("TH0", false, 0x8C, "TIMER"),
          reg("EA", true, 0xAF, ""), reg("XX", false, 0xC8, "NOGROUP"), reg("TL0", false, 0x8A, "TIMER"),
          reg("TR0", true, 0x8C, "")}}};
    return contents;
}

std::vector<std::uint8_t> BuildLibrary(const LibraryContents& contents) {
    std::vector<std::uint8_t> b(lib::kHeaderSize, 0);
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
            PutText(b, e + 22, r.description[0], 255);
            PutText(b, e + 278, r.description[1], 255);
            PutText(b, e + 534, r.group[0], 32);
            PutText(b, e + 566, r.group[1], 32);
        }
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (i != lib::kChecksum) sum += b[i];
    b[lib::kChecksum] = static_cast<std::uint8_t>(sum);
    return b;
}

void WriteLibrary(const std::string& folder, const std::vector<std::uint8_t>& bytes,
                  const std::string& name) {
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace kiv::driver::test
