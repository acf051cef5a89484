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

inline std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

inline fs::path ExampleSources() {
    return fs::path(Env("KIV_SOURCE_DIR")) / "examples" / "blink" / "BLINK";
}

inline fs::path TempFolder(const std::string& name) {
    const std::string tmp = Env("TMPDIR").empty() ? "/tmp" : Env("TMPDIR");
    fs::path dir = fs::path(tmp) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Assembles MAIN.ASM and DELAY.ASM with qas and links them with qlk in dir;
// the linked OMF-51 program's path, or empty with a test failure.
inline std::string BuildBlink(const fs::path& dir) {
    const std::string bin = Env("KIV_BIN_DIR");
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
    std::ifstream in(bin, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

} // namespace road
