/*
 * Describes a small device library in memory and writes library bytes to disk; between the two a
 * test calls BuildLibrary and may alter the bytes.
 */
#include "driver/tests/LibraryWriter.h"

#include <cstring>
#include <fstream>

namespace kiv::driver::test {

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
    // Only AT89S52 has a register table. XX names a group missing from the list above, EA and TR0
    // have none, and TR0 shares 0x8C with TH0, so isBit must tell them apart.
    contents.tables = {
        {"AT89S52",
         {reg("ACC", false, 0xE0, "CPU"), reg("P1", false, 0x90, "PORT"), reg("TH0", false, 0x8C, "TIMER"),
          reg("EA", true, 0xAF, ""), reg("XX", false, 0xC8, "NOGROUP"), reg("TL0", false, 0x8A, "TIMER"),
          reg("TR0", true, 0x8C, "")}}};
    return contents;
}

void WriteLibrary(const std::string& folder, const std::vector<std::uint8_t>& bytes,
                  const std::string& name) {
    // Truncation leaves no tail of a longer earlier file, and the stream closes on return.
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace kiv::driver::test
