#pragma once
// Writes device libraries for tests: no sample library exists, so tests build
// their own from a small description.
#include "driver/DeviceLibrary.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kiv::driver::test {

struct LibraryContents {
    std::string header = kLibraryHeaderText;
    std::string name = "Library Name: TQ38UX.LIB";
    std::string version = "01.02";
    std::string release = "2026-12-17";
    struct Device {
        std::string name;
        std::vector<std::pair<std::uint8_t, std::string>> keys; // kind, CPU key
    };
    struct Cpu {
        std::uint8_t kind;
        std::string key;
        std::string name;
        std::int32_t chipRom = 0, idata = 0, code = 0, xdata = 0, xram = 0;
        std::string descChn, descEng;
    };
    struct Table {
        std::string cpu;
        std::vector<LibraryRegister> registers;
    };
    std::vector<Device> devices;
    std::vector<Cpu> cpus;
    std::vector<std::string> groups;
    std::vector<Table> tables;
};

// A library with device "TQ38PX" (key "8052", kind 1, CPU "AT89S52") and a
// few registers in two groups.
LibraryContents SampleLibrary();
// The file's bytes, checksum byte set.
std::vector<std::uint8_t> BuildLibrary(const LibraryContents& contents);
// Writes the bytes to folder/name.
void WriteLibrary(const std::string& folder, const std::vector<std::uint8_t>& bytes,
                  const std::string& name = kLibraryFileName);

} // namespace kiv::driver::test
