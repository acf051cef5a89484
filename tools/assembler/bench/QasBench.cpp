// Times the assembler on a generated 20,000-line program against Debian's as31
// on the same program in its own syntax.
#include "tools/assembler/AsmAssembler.h"
#include "platform/testing/TestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Programs {
    std::string ours;
    std::string theirs;
};

// 20,000 lines: labels, loops, data, bit operations and jumps, in blocks that
// stay within relative-jump range.
Programs generate(int lines) {
    Programs p;
    p.ours = "        ORG 0\n";
    p.theirs = "        .org 0\n";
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
            p.ours += c;
            p.theirs += c;
            ++n;
        }
        p.ours += "        DB 1,2,3,41H,42H\n";
        p.theirs += "        .db 1,2,3,41H,42H\n";
        ++n;
    }
    p.ours += "        END\n";
    p.theirs += "        .end\n";
    return p;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main() {
    fs::path dir = fs::temp_directory_path() / ("qas-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Programs p = generate(20000);
    std::ofstream(dir / "bench.asm", std::ios::binary) << p.ours;
    std::ofstream(dir / "ref.asm", std::ios::binary) << p.theirs;

    const int rounds = 5;
    double best = 1e9;
    int exitCode = 0;
    for (int i = 0; i < rounds; ++i) {
        qas::StringConsole console;
        auto t0 = std::chrono::steady_clock::now();
        exitCode = qas::runQas({"qas", (dir / "bench.asm").string()}, console);
        best = std::min(best, seconds(std::chrono::steady_clock::now() - t0));
    }
    std::printf("qas:  20000 lines, best of %d: %.3f s (exit %d)\n", rounds, best, exitCode);

    if (kiv::test::HaveTool("as31")) {
        double ref = 1e9;
        std::string cmd = "cd '" + dir.string() + "' && as31 -Fbin ref.asm >/dev/null 2>&1";
        int rc = 0;
        for (int i = 0; i < rounds; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            rc = std::system(cmd.c_str());
            ref = std::min(ref, seconds(std::chrono::steady_clock::now() - t0));
        }
        std::printf("as31: 20000 lines, best of %d: %.3f s (exit %d, includes process start)\n", rounds, ref,
                    rc);
    } else {
        std::printf("as31 not installed\n");
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return exitCode == 0 ? 0 : 1;
}
