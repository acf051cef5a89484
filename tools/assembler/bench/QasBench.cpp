// Times the assembler in process on a generated 20,000-line program of
// labels, loops, data and bit operations (qlk_bench times whole processes
// against as31).
#include "tools/assembler/AsmAssembler.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// 20,000 lines: labels, loops, data, bit operations and jumps, in blocks that
// stay within relative-jump range.
std::string generate(int lines) {
    std::string p = "        ORG 0\n";
    int n = 1;
    for (int block = 0; n < lines - 1; ++block) {
        std::string l = "B" + std::to_string(block);
        const std::string common[] = {
            l + ":   MOV A,#" + std::to_string(block % 200) + "\n",
            "        MOV R0,#30H\n",
            "        ADD A,@R0\n",
            "        MOV 31H,A\n",
            "        CJNE A,#10," + l + "\n",
            "        SETB 20H.1\n",
            "        DJNZ R7," + l + "\n",
            "        MOV DPTR,#1234H\n",
        };
        for (const auto& c : common) {
            p += c;
            ++n;
        }
        p += "        DB 1,2,3,41H,42H\n";
        ++n;
    }
    p += "        END\n";
    return p;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main() {
    fs::path dir = fs::temp_directory_path() / ("qas-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "bench.asm", std::ios::binary) << generate(20000);

    const int rounds = 5;
    double best = 1e9;
    int exitCode = 0;
    for (int i = 0; i < rounds; ++i) {
        qas::StringConsole console;
        auto t0 = std::chrono::steady_clock::now();
        exitCode = qas::runQas({"qas", (dir / "bench.asm").string()}, console);
        best = std::min(best, seconds(std::chrono::steady_clock::now() - t0));
    }
    std::printf("qas in process: 20000 lines, best of %d: %.3f s (exit %d)\n", rounds, best, exitCode);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return exitCode == 0 ? 0 : 1;
}
