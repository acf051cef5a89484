// Writes the program folder's device library: kiv-devicelib <file>.
// The file is replaced only once the new one is complete.
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/DeviceLibraryWriter.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/FileSystem.h"

int main(int argc, char** argv) {
    const auto args = kiv::ArgumentsFromSystem(argc, argv);
    if (argc != 2 || !args) {
        std::fprintf(stderr, "usage: kiv-devicelib <file> (a name GBK can hold)\n");
        return 2;
    }
    const std::vector<std::uint8_t> bytes = kiv::driver::BuildLibrary(kiv::driver::StandardLibrary());
    const std::string text(bytes.begin(), bytes.end());
    if (!kiv::WriteFileAtomic((*args)[1], text)) {
        std::fprintf(stderr, "kiv-devicelib: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
