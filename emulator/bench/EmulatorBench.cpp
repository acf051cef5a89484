// Simulated instructions per second: our simulator against s51 on the same
// program (a busy loop of arithmetic, register, direct, external-memory and
// jump instructions).
#include "emulator/Cpu8051.h"
#include "platform/testing/TestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kiv::emu;
using Clock = std::chrono::steady_clock;

namespace {

// R7 starts at 0, so DJNZ wraps it to 255 and the inner loop makes 256 passes of ten instructions;
// with the MOV and SJMP that is 2562 instructions per outer round. CJNE has offset 0 and goes on
// to DJNZ whether or not A matches. The jumps are relative, so adding or removing bytes means
// working out 0xF0 and 0xEC again.
const std::vector<uint8_t> kProgram = {
    0x7F, 0x00,       // 0000 MOV R7,#0
    0xEF,             // 0002 loop: MOV A,R7
    0x24, 0x03,       // ADD A,#3
    0xFE,             // MOV R6,A
    0x65, 0x30,       // XRL A,30H
    0xF5, 0x30,       // MOV 30H,A
    0xA3,             // INC DPTR
    0xF0,             // MOVX @DPTR,A
    0x33,             // RLC A
    0xB4, 0x55, 0x00, // CJNE A,#55H,$+3
    0xDF, 0xF0,       // DJNZ R7,loop (0002)
    0x80, 0xEC,       // SJMP 0000
};

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// One Intel HEX data record at address 0000, then the end record. The length field is a single
// byte, so the program must stay within 255 bytes.
std::string hexFile() {
    std::string s;
    char b[16];
    std::snprintf(b, sizeof b, ":%02X000000", unsigned(kProgram.size()));
    s += b;
    unsigned sum = unsigned(kProgram.size());
    for (uint8_t v : kProgram) {
        std::snprintf(b, sizeof b, "%02X", v);
        s += b;
        sum += v;
    }
    // Two's complement of the byte sum; address and type are zero and add nothing. A low byte of
    // 0x14 gives EC, and the outer mask turns 0x100 into 00.
    std::snprintf(b, sizeof b, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    s += b;
    s += ":00000001FF\n";
    return s;
}

double runS51(long steps, const std::filesystem::path& dir) {
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // s51 starts.
    std::ofstream(dir / "bench.cmd") << "load \"bench.ihx\"\nstep " << steps << "\nquit\n";
    std::string cmd =
        "cd '" + dir.string() + "' && s51 -t 8052 -b -q -C bench.cmd < /dev/null > /dev/null 2>&1";
    auto t0 = Clock::now();
    int rc = std::system(cmd.c_str());
    auto t1 = Clock::now();
    return rc == 0 ? seconds(t1 - t0) : -1;
}

} // namespace

int main() {
    const long kInstructions = 50'000'000;
    const long kS51Steps = 5'000'000;
    const bool haveS51 = kiv::test::HaveTool("s51");
    auto dir = std::filesystem::temp_directory_path() / ("kivbench-" + std::to_string(::getpid()));
    if (haveS51) {
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "bench.ihx") << hexFile();
    }
    // The two take turns, so that a busy machine slows both alike; the best
    // of each counts.
    double ours = 1e9, s51 = 1e9;
    uint64_t executed = 0;
    for (int round = 0; round < 3; ++round) {
        Cpu8051 cpu;
        std::copy(kProgram.begin(), kProgram.end(), cpu.code.begin());
        auto t0 = Clock::now();
        // The budget of run() is in machine cycles but the goal is in instructions, so the last
        // slice overshoots; the rate therefore uses the real count.
        while (cpu.instructions < uint64_t(kInstructions))
            cpu.run(1'000'000);
        ours = std::min(ours, seconds(Clock::now() - t0));
        executed = cpu.instructions;
        if (!haveS51) continue;
        // A run of zero steps costs only start-up and loading, which is subtracted from the full
        // run. The floor of 1e-6 keeps the divisor positive if noise makes the difference zero or
        // negative.
        double base = runS51(0, dir);
        double full = runS51(kS51Steps, dir);
        if (base < 0 || full < 0) {
            std::filesystem::remove_all(dir);
            std::printf("s51: failed to run\n");
            return 1;
        }
        s51 = std::min(s51, std::max(full - base, 1e-6));
    }
    double oursIps = double(executed) / ours;
    std::printf("kiv simulator: %llu instructions in %.3f s = %.1f M instructions/s (best of 3)\n",
                (unsigned long long)executed, ours, oursIps / 1e6);
    if (!haveS51) {
        std::printf("s51: not installed, no comparison\n");
        return 0;
    }
    std::filesystem::remove_all(dir);
    double s51Ips = double(kS51Steps) / s51;
    std::printf("s51:           %ld instructions in %.3f s = %.1f M instructions/s (best of 3)\n", kS51Steps,
                s51, s51Ips / 1e6);
    // The goal is only printed; a lower ratio does not change the exit status.
    std::printf("ratio: %.1fx (goal: at least 30x)\n", oursIps / s51Ips);
    return 0;
}
