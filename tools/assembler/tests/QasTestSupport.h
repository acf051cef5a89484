// Helpers for the assembler's tests: a scratch folder, running the assembler
// in-process, and reading back what it wrote.
#pragma once

#include "tools/assembler/AsmAssembler.h"
#include "platform/testing/TestSupport.h"
#include "tools/omf51/OmfModule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace qastest {

namespace fs = std::filesystem;

using kiv::test::ReadFile;
using kiv::test::ReadFileIfThere;

inline void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

struct RunResult {
    int exitCode = 0;
    std::string console;
    std::string listing;
    bool hasObject = false;
    std::vector<uint8_t> object;
};

// A scratch folder removed at the end of the test.
class Scratch {
  public:
    const fs::path& dir() const { return dir_; }
    fs::path path(const std::string& name) const { return dir_ / name; }

    // Writes `source` as `name` and assembles it with the controls.
    RunResult assemble(const std::string& source, std::vector<std::string> controls = {},
                       const std::string& name = "main.asm") {
        writeFile(path(name), source);
        return run(name, std::move(controls));
    }

    RunResult run(const std::string& name, std::vector<std::string> controls = {}) {
        std::vector<std::string> args = {"qas", path(name).string()};
        args.insert(args.end(), controls.begin(), controls.end());
        return runArgs(args, name);
    }

    RunResult runArgs(const std::vector<std::string>& args, const std::string& name = "main.asm") {
        qas::StringConsole console;
        qas::CAsmAssembler a(args, console);
        if (expansionLimit_) a.setExpansionLimit(expansionLimit_);
        a.setLineReplay(lineReplay_);
        std::tm t{};
        t.tm_year = 126;
        t.tm_mon = 11;
        t.tm_mday = 17;
        t.tm_hour = 1;
        t.tm_min = 2;
        t.tm_sec = 3;
        a.setTime(t);
        RunResult r;
        r.exitCode = a.run();
        r.console = console.bytes;
        std::string stem = fs::path(name).stem().string();
        for (auto& c : stem)
            c = char(toupper(c));
        r.listing = ReadFileIfThere(dir_ / (stem + ".LST"));
        fs::path obj = dir_ / (stem + ".OBJ");
        r.hasObject = fs::exists(obj);
        if (r.hasObject) r.object = kiv::test::ReadFileBytes(obj);
        return r;
    }

    // The most lines expansion may produce in a pass (0: the assembler's own).
    void setExpansionLimit(uint32_t lines) { expansionLimit_ = lines; }
    // Pass 2 takes pass 1's line results where it may (the assembler's way), or not.
    void setLineReplay(bool on) { lineReplay_ = on; }

  private:
    kiv::test::TempDir temp_;
    fs::path dir_ = temp_.path();
    uint32_t expansionLimit_ = 0;
    bool lineReplay_ = true;
};

// The object's code as address -> byte, for absolute content records.
inline std::map<unsigned, uint8_t> absoluteImage(const std::vector<uint8_t>& object) {
    std::vector<omf51::Module> modules;
    auto e = omf51::readObjectFile(object, modules);
    EXPECT_FALSE(e) << omf51::describe(e.code) << " at " << e.offset;
    std::map<unsigned, uint8_t> image;
    for (const auto& m : modules)
        for (const auto& c : m.contents)
            if (c.content.segment == 0)
                for (size_t i = 0; i < c.content.data.size(); ++i)
                    image[c.content.offset + unsigned(i)] = c.content.data[i];
    return image;
}

inline std::vector<uint8_t> imageBytes(const std::map<unsigned, uint8_t>& image) {
    std::vector<uint8_t> out;
    for (const auto& [addr, b] : image) {
        if (addr >= out.size()) out.resize(addr + 1, 0);
        out[addr] = b;
    }
    return out;
}

// The listing's error lines ("*** ERROR #n ...").
inline std::vector<std::string> errorLines(const std::string& listing) {
    std::vector<std::string> out;
    size_t pos = 0;
    while ((pos = listing.find("*** ", pos)) != std::string::npos) {
        size_t end = listing.find("\r\n", pos);
        out.push_back(listing.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

// Numbers of the errors in a listing, in order.
inline std::vector<int> errorNumbers(const std::string& listing) {
    std::vector<int> out;
    for (const auto& l : errorLines(listing))
        if (l.rfind("*** ERROR #", 0) == 0) out.push_back(std::atoi(l.c_str() + 11));
    return out;
}

// Runs as31 on `source` in `dir`; false when as31 is missing or fails.
inline bool runAs31(const fs::path& dir, const std::string& source, std::vector<uint8_t>& out) {
    writeFile(dir / "ref.asm", source);
    std::string cmd = "cd '" + dir.string() + "' && as31 -Fbin ref.asm >ref.log 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    out = kiv::test::ReadFileBytes(dir / "ref.bin");
    return true;
}

} // namespace qastest
