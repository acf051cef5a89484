// The register table against everything made from it, as the build left
// them in the program folder: the assembler's predefined names, the register
// definition files beside the assembler and the device library the debugger
// reads. Each must hold exactly the table's registers of its chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "driver/DeviceLibrary.h"
#include "platform/testing/TestSupport.h"
#include "tools/omf51/OmfModule.h"
#include "tools/sfr51/Sfr51.h"

namespace {

using kiv::test::ShellQuote;

// name, bit, address
using Entry = std::tuple<std::string, bool, unsigned>;

std::set<Entry> TableEntries(sfr51::Chip chip) {
    std::set<Entry> out;
    for (const sfr51::Register& r : sfr51::RegistersOf(chip))
        out.emplace(r.name, r.bit, r.address);
    return out;
}

std::set<std::string> Names(const std::set<Entry>& entries) {
    std::set<std::string> out;
    for (const Entry& e : entries)
        out.insert(std::get<0>(e));
    return out;
}

// Assembles source with the program folder's qas in folder (as MAIN.ASM) and
// returns the absolute code it wrote, or fails with the listing.
std::vector<std::uint8_t> Assemble(const kiv::test::TempDir& folder, const std::string& source) {
    kiv::test::WriteFile(folder / "MAIN.ASM", source);
    const std::string qas = kiv::test::FindBuiltProgram("qas");
    EXPECT_FALSE(qas.empty()) << "qas is not built";
    kiv::test::RunShell("cd " + ShellQuote(folder.path()) + " && " + ShellQuote(qas) +
                        " MAIN.ASM >/dev/null");
    if (!kiv::test::FileExists(folder / "MAIN.OBJ")) {
        ADD_FAILURE() << "no object; listing:\n"
                      << (kiv::test::FileExists(folder / "MAIN.LST")
                              ? kiv::test::ReadFile(folder / "MAIN.LST")
                              : std::string("none"));
        return {};
    }
    const std::string object = kiv::test::ReadFile(folder / "MAIN.OBJ");
    std::vector<omf51::Module> modules;
    EXPECT_FALSE(omf51::readObjectFile({reinterpret_cast<const std::uint8_t*>(object.data()), object.size()},
                                       modules));
    std::vector<std::uint8_t> code;
    for (const omf51::Module& m : modules)
        for (const auto& c : m.contents)
            if (c.content.segment == 0) {
                if (code.size() < c.content.offset + c.content.data.size())
                    code.resize(c.content.offset + c.content.data.size());
                std::copy(c.content.data.begin(), c.content.data.end(), code.begin() + c.content.offset);
            }
    std::filesystem::remove(folder / "MAIN.OBJ");
    return code;
}

// One instruction per register that reads it by name, and the code the
// table's address gives it: MOV A,direct (E5H) for a byte register, MOV
// C,bit (A2H) for a bit.
struct Uses {
    std::string source;
    std::vector<std::uint8_t> code;
};
Uses UsesOf(const std::set<Entry>& entries) {
    Uses u;
    for (const auto& [name, bit, address] : entries) {
        u.source += (bit ? "        MOV     C," : "        MOV     A,") + name + "\r\n";
        u.code.push_back(bit ? 0xA2 : 0xE5);
        u.code.push_back(static_cast<std::uint8_t>(address));
    }
    return u;
}

TEST(RegisterTable, AssemblerPredefinesTheCoreChipsRegistersAndNoOthers) {
    const std::set<Entry> core = TableEntries(sfr51::kAssemblerChip);
    ASSERT_EQ(core.size(), 63u) << "the assembler's MOD51 names";
    // The names only later chips have are free for the program's own use.
    std::string later;
    for (const sfr51::ChipInfo& chip : sfr51::Chips())
        for (const std::string& name : Names(TableEntries(chip.chip)))
            if (!Names(core).count(name) && later.find("\n" + name + " ") == std::string::npos)
                later += "\n" + name + " EQU 1";
    ASSERT_FALSE(later.empty());
    kiv::test::TempDir folder;
    const Uses uses = UsesOf(core);
    EXPECT_EQ(Assemble(folder, "        CSEG    AT 0\r\n" + uses.source + later + "\r\n        END\r\n"),
              uses.code);
}

TEST(RegisterTable, RegisterDefinitionFilesHoldTheirChipsRegisters) {
    for (const sfr51::ChipInfo& chip : sfr51::Chips()) {
        SCOPED_TRACE(chip.includeFile);
        const std::string path = kiv::test::BinDir() + "/INC/" + chip.includeFile;
        ASSERT_TRUE(kiv::test::FileExists(path)) << "the build did not write it";
        // Every line that is not a comment defines one name: the names are the chip's.
        std::set<std::string> names;
        std::istringstream lines(kiv::test::ReadFile(path));
        for (std::string line; std::getline(lines, line);) {
            EXPECT_TRUE(!line.empty() && line.back() == '\r') << "a line without CR LF: " << line;
            if (line.empty() || line[0] == ';') continue;
            names.insert(line.substr(0, line.find('\t')));
        }
        const std::set<Entry> entries = TableEntries(chip.chip);
        EXPECT_EQ(names, Names(entries));
        // Included from beside the assembler (the source's folder lacks it),
        // each name stands for the table's address.
        kiv::test::TempDir folder;
        const Uses uses = UsesOf(entries);
        EXPECT_EQ(Assemble(folder, std::string("$NOMOD51\r\n$INCLUDE (") + chip.includeFile +
                                       ")\r\n        CSEG    AT 0\r\n" + uses.source + "        END\r\n"),
                  uses.code);
    }
}

TEST(RegisterTable, DeviceLibraryListsEachChipWithItsRegisters) {
    kiv::driver::DeviceLibrary library;
    ASSERT_EQ(kiv::driver::DeviceLibrary::Load(kiv::test::BinDir() + "/TQ38UX.LIB", library),
              kiv::driver::DeviceLibrary::LoadResult::Ok);
    const std::vector<kiv::driver::LibraryCpu> cpus = library.CpuRecords("TQ38PX");
    ASSERT_EQ(cpus.size(), sfr51::Chips().size());
    for (std::size_t i = 0; i < cpus.size(); ++i) {
        const sfr51::ChipInfo& chip = sfr51::Chips()[i];
        SCOPED_TRACE(chip.cpuName);
        EXPECT_EQ(library.FindCpuName("TQ38PX", chip.key), chip.cpuName);
        EXPECT_EQ(cpus[i].name, chip.cpuName);
        EXPECT_EQ(cpus[i].chipRom, chip.chipRom);
        EXPECT_EQ(cpus[i].idata, chip.idata);
        std::vector<kiv::driver::LibraryRegister> registers;
        ASSERT_TRUE(library.FindRegisters(chip.cpuName, registers));
        std::set<Entry> listed;
        for (const kiv::driver::LibraryRegister& r : registers) {
            listed.emplace(r.name, r.isBit, r.address);
            EXPECT_FALSE(r.description[1].empty()) << r.name;
        }
        EXPECT_EQ(listed.size(), registers.size()) << "a register listed twice";
        EXPECT_EQ(listed, TableEntries(chip.chip));
    }
}

// The table itself: one row per name and address of each kind, and every
// bit of a bit-addressable byte register (address divisible by 8).
TEST(RegisterTable, NamesAndAddressesAreUniqueAndBitsBelongToTheirBytes) {
    for (const sfr51::ChipInfo& chip : sfr51::Chips()) {
        SCOPED_TRACE(chip.key);
        const std::vector<sfr51::Register> rows = sfr51::RegistersOf(chip.chip);
        std::set<std::string> names;
        std::set<std::pair<bool, unsigned>> addresses;
        std::set<unsigned> bytes;
        for (const sfr51::Register& r : rows) {
            EXPECT_TRUE(names.insert(r.name).second) << r.name;
            EXPECT_TRUE(addresses.emplace(r.bit, r.address).second) << r.name;
            EXPECT_GE(r.address, 0x80u) << r.name;
            if (!r.bit) bytes.insert(r.address);
        }
        for (const sfr51::Register& r : rows) {
            if (r.bit) {
                EXPECT_TRUE(bytes.count(r.address & 0xF8u)) << r.name << " has no byte register";
            }
        }
    }
}

} // namespace
