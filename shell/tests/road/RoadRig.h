#pragma once
// What the road's tests share: the example's sources, a build of them with
// the system's own assembler and linker, and images for the peers.
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace road {

namespace fs = std::filesystem;

using kiv::test::EnvOrEmpty;

inline fs::path ExampleSources() {
    return fs::path(EnvOrEmpty("KIV_SOURCE_DIR")) / "examples" / "blink" / "BLINK";
}

// The folder name in scratch, emptied.
inline fs::path FreshFolder(const kiv::test::TempDir& scratch, const std::string& name) {
    const fs::path dir = scratch / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Assembles MAIN.ASM and DELAY.ASM with qas and links them with qlk in dir;
// the linked OMF-51 program's path, or empty with a test failure.
inline std::string BuildBlink(const fs::path& dir) {
    const std::string bin = EnvOrEmpty("KIV_BIN_DIR");
    for (const char* name : {"MAIN.ASM", "DELAY.ASM"})
        fs::copy_file(ExampleSources() / name, dir / name, fs::copy_options::overwrite_existing);
    using kiv::test::RunShell;
    for (const char* name : {"MAIN.ASM", "DELAY.ASM"})
        if (const auto r = RunShell("cd '" + dir.string() + "' && '" + bin + "/qas' " + name + " DEBUG 2>&1");
            r.status != 0) {
            ADD_FAILURE() << "qas " << name << ": " << r.output;
            return {};
        }
    if (const auto r =
            RunShell("cd '" + dir.string() + "' && '" + bin + "/qlk' MAIN.OBJ,DELAY.OBJ TO BLINK 2>&1");
        r.status != 0) {
        ADD_FAILURE() << "qlk: " << r.output;
        return {};
    }
    return (dir / "BLINK").string();
}

// The program bytes from address 0 (srec_cat's binary of the OMF file).
inline std::vector<unsigned char> ProgramBytes(const std::string& omf) {
    const std::string bin = omf + ".bin";
    if (const auto r = kiv::test::RunShell("srec_cat '" + omf + "' -aomf -o '" + bin + "' -binary 2>&1");
        r.status != 0) {
        ADD_FAILURE() << "srec_cat: " << r.output;
        return {};
    }
    return kiv::test::ReadFileBytes(bin);
}

} // namespace road
