// Assembles and links a generated 20,000-line program with qas and qlk and
// times it against as31 assembling the same program written flat, each a
// whole process as a build runs it: qas alone (goal: at least twice as fast
// as as31) and qas with qlk (goal: no slower). The runs take turns, so that
// a busy machine slows all alike; the best of each counts. Both images are
// converted to HEX and compared with srec_cmp.
#include "tools/linker/tests/LinkTestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace qlktest;

namespace {

std::string ProgramFolder() {
    if (const char* bin = std::getenv("KIV_BIN_DIR")) return bin;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return ".";
    exe[n] = '\0';
    std::string path(exe);
    path = path.substr(0, path.rfind('/'));          // .../bench
    return path.substr(0, path.rfind('/')) + "/bin"; // .../bin
}

void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream f(name, std::ios::binary);
    f << text;
}

// One line of the program in both spellings.
struct Line {
    std::string qas, flat;
};

std::vector<Line> Generate(int count) {
    std::vector<Line> lines;
    char q[96], f[96];
    for (int i = 0; lines.size() < static_cast<size_t>(count); ++i) {
        int r = i % 3 + 1, addr = 0x30 + i % 0x40, value = i % 256;
        std::snprintf(q, sizeof q, "L%d:    MOV     A,#%03XH", i, value);
        std::snprintf(f, sizeof f, "l%d:    mov a,#0x%02x", i, value);
        lines.push_back({q, f});
        std::snprintf(q, sizeof q, "        ADD     A,R%d", r);
        std::snprintf(f, sizeof f, "        add a,r%d", r);
        lines.push_back({q, f});
        std::snprintf(q, sizeof q, "        MOV     %03XH,A", addr);
        std::snprintf(f, sizeof f, "        mov 0x%02x,a", addr);
        lines.push_back({q, f});
        switch (i % 4) {
        case 0:
            lines.push_back({"        LCALL   SUBR", "        lcall subr"});
            break;
        case 1:
            lines.push_back({"        MOV     DPTR,#1234H", "        mov dptr,#0x1234"});
            break;
        case 2:
            std::snprintf(q, sizeof q, "        DJNZ    R2,L%d", i);
            std::snprintf(f, sizeof f, "        djnz r2,l%d", i);
            lines.push_back({q, f});
            break;
        default:
            lines.push_back({"        INC     DPTR", "        inc dptr"});
            break;
        }
    }
    lines.resize(static_cast<size_t>(count));
    return lines;
}

// A program's run: wall time, and the processor time of the process itself
// (user and system), which other programs on a busy machine do not add to.
struct Cost {
    double wall = 1e9, cpu = 1e9;
    Cost operator+(const Cost& o) const { return {wall + o.wall, cpu + o.cpu}; }
    void KeepBest(const Cost& o) {
        wall = std::min(wall, o.wall);
        cpu = std::min(cpu, o.cpu);
    }
};

double ChildrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

bool Run(const std::vector<std::string>& argv, Cost* cost) {
    const double cpu = ChildrenCpu();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = RunProgram(argv) == 0;
    cost->wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost->cpu = ChildrenCpu() - cpu;
    if (!ok) std::fprintf(stderr, "qlk_bench: %s failed\n", argv[0].c_str());
    return ok;
}

} // namespace

int main() {
    const std::string bin = ProgramFolder();
    const std::string qas = bin + "/qas", qlk = bin + "/qlk";
    if (access(qas.c_str(), X_OK) != 0 || access(qlk.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "qlk_bench: qas or qlk not found in %s\n", bin.c_str());
        return 1;
    }
    ScratchFolder folder;
    const int kLines = 20000;
    std::vector<Line> lines = Generate(kLines);
    std::string main =
        "        NAME    MAIN\r\n        EXTRN   CODE (SUBR)\r\n        CSEG    AT 0\r\n"
        "        LJMP    START\r\n?PR?MAIN SEGMENT CODE\r\n        RSEG    ?PR?MAIN\r\nSTART:\r\n";
    std::string flat = "        .org 0\n        ljmp start\nstart:\n";
    for (const Line& l : lines) {
        main += l.qas + "\r\n";
        flat += l.flat + "\n";
    }
    main += "        END\r\n";
    flat += "subr:   ret\n";
    WriteFile("MAIN.ASM", main);
    WriteFile("UTIL.ASM", "        NAME    UTIL\r\n        PUBLIC  SUBR\r\n?PR?UTIL SEGMENT CODE\r\n"
                          "        RSEG    ?PR?UTIL\r\nSUBR:   RET\r\n        END\r\n");
    WriteFile("flat.asm", flat);

    Cost qasAlone, qasQlk, link, as31;
    for (int round = 0; round < 7; ++round) {
        Cost main, util, linked, flat;
        if (!Run({qas, "MAIN.ASM"}, &main) || !Run({qas, "UTIL.ASM"}, &util) ||
            !Run({qlk, "MAIN.OBJ,UTIL.OBJ", "TO", "PROG"}, &linked) || !Run({"as31", "flat.asm"}, &flat))
            return 1;
        qasAlone.KeepBest(main);
        qasQlk.KeepBest(main + util + linked);
        link.KeepBest(linked);
        as31.KeepBest(flat);
    }
    std::ifstream in("PROG", std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WriteFile("prog.hex", ToIntelHex(Bytes(image.begin(), image.end())));
    bool same = RunProgram({"srec_cmp", "prog.hex", "-intel", "flat.hex", "-intel"}) == 0;

    // The goals hold for processor time; on a quiet machine wall time is the same.
    std::printf("%d lines: qas alone %.1f ms, as31 %.1f ms: %.2fx as fast (goal at least 2x; processor time, "
                "wall %.1f ms against %.1f ms)\n",
                kLines, qasAlone.cpu * 1000, as31.cpu * 1000, as31.cpu / qasAlone.cpu, qasAlone.wall * 1000,
                as31.wall * 1000);
    std::printf(
        "%d lines: qas+qlk %.1f ms (link %.1f ms), as31 %.1f ms, ratio %.2f (goal at most 1; processor "
        "time, wall %.1f ms against %.1f ms), images %s\n",
        kLines, qasQlk.cpu * 1000, link.cpu * 1000, as31.cpu * 1000, qasQlk.cpu / as31.cpu,
        qasQlk.wall * 1000, as31.wall * 1000, same ? "equal" : "DIFFER");
    return same ? 0 : 1;
}
