#pragma once
// What the road's tests share: the example's sources, a build of them with
// the system's own assembler and linker, and images for the peers.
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

inline int Run(const std::string& command, std::string* output = nullptr) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (output) *output = out;
    return status;
}

// Assembles MAIN.ASM and DELAY.ASM with qas and links them with qlk in dir;
// the linked OMF-51 program's path, or empty with a test failure.
inline std::string BuildBlink(const fs::path& dir) {
    const std::string bin = Env("KIV_BIN_DIR");
    for (const char* name : {"MAIN.ASM", "DELAY.ASM"})
        fs::copy_file(ExampleSources() / name, dir / name, fs::copy_options::overwrite_existing);
    std::string out;
    for (const char* name : {"MAIN.ASM", "DELAY.ASM"})
        if (Run("cd '" + dir.string() + "' && '" + bin + "/qas' " + name + " DEBUG", &out) != 0) {
            ADD_FAILURE() << "qas " << name << ": " << out;
            return {};
        }
    if (Run("cd '" + dir.string() + "' && '" + bin + "/qlk' MAIN.OBJ,DELAY.OBJ TO BLINK", &out) != 0) {
        ADD_FAILURE() << "qlk: " << out;
        return {};
    }
    return (dir / "BLINK").string();
}

// The program bytes from address 0 (srec_cat's binary of the OMF file).
inline std::vector<unsigned char> ProgramBytes(const std::string& omf) {
    const std::string bin = omf + ".bin";
    std::string out;
    if (Run("srec_cat '" + omf + "' -aomf -o '" + bin + "' -binary", &out) != 0) {
        ADD_FAILURE() << "srec_cat: " << out;
        return {};
    }
    std::ifstream in(bin, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

} // namespace road
