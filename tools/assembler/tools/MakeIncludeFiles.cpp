// Writes the register definition files of every chip of the register table
// into a folder: kiv-sfrinc <folder>. Each file is replaced only once the new
// one is complete.
#include <cstdio>
#include <string>

#include "platform/core/AtomicFile.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Paths.h"
#include "tools/sfr51/Sfr51.h"

int main(int argc, char** argv) {
    const auto args = kiv::ArgumentsFromSystem(argc, argv);
    if (argc != 2 || !args) {
        std::fprintf(stderr, "usage: kiv-sfrinc <folder> (a name GBK can hold)\n");
        return 2;
    }
    const std::string folder = (*args)[1] + "/";
    if (!kiv::MakeFolders((*args)[1])) {
        std::fprintf(stderr, "kiv-sfrinc: cannot make %s\n", argv[1]);
        return 1;
    }
    for (const sfr51::ChipInfo& chip : sfr51::Chips()) {
        if (!kiv::WriteFileAtomic(folder + chip.includeFile, sfr51::IncludeFileText(chip.chip))) {
            std::fprintf(stderr, "kiv-sfrinc: cannot write %s%s\n", argv[1], chip.includeFile);
            return 1;
        }
    }
    return 0;
}
