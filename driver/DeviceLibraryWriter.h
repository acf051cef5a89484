#pragma once
// Writes device libraries ("TQ38UX.LIB") from a description: the build makes
// the program folder's library with it, and tests make their own.
#include "driver/DeviceLibrary.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kiv::driver {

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

// The file's bytes, checksum byte set.
std::vector<std::uint8_t> BuildLibrary(const LibraryContents& contents);

// The library the program folder holds: the emulator device "TQ38PX", which
// emulates every chip of the register table (tools/sfr51), with each chip's
// special function registers and bits.
LibraryContents StandardLibrary();

} // namespace kiv::driver
