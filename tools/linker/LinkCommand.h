#pragma once
// What the command line asks of one link.
#include <cstdint>
#include <string>
#include <vector>

namespace qlk {

// Address spaces, in the order of the start-address table.
enum Space { kSpaceCode = 0, kSpaceXdata, kSpaceData, kSpaceIdata, kSpaceBit, kSpaceCount };

// Locating controls, in the order the locator applies them.
enum LocateControl {
    kLocPrecede = 0,
    kLocBit,
    kLocData,
    kLocIdata,
    kLocStack,
    kLocXdata,
    kLocCode,
    kLocCount
};

constexpr uint16_t kNoAddress = 0xFFFF;

struct LocateItem {
    uint16_t address = kNoAddress; // a bit address in the BIT control
    std::string name;              // upper-cased
};

struct InputFile {
    std::string name;                 // as written (the file is opened with this spelling)
    std::string displayName;          // upper-cased, as messages and the map show it
    std::vector<std::string> modules; // requested module names, upper-cased
    int modulesTaken = 0;             // filled by pass 1
};

struct LinkCommand {
    std::vector<InputFile> inputs;
    bool hasOutput = false;
    std::string outputPath;
    std::string moduleName; // from NAME, upper-cased
    int ramSize = 128;
    uint16_t start[kSpaceCount] = {};
    std::vector<LocateItem> locate[kLocCount];
    bool map = true, symbols = true, publics = true, lines = true;
    bool debugSymbols = true, debugPublics = true, debugLines = true;
    bool chinese = false;
};

} // namespace qlk
