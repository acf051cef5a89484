// Download rate of a 32 KB program: the driver against the emulator stand-in
// served on a pseudo-terminal from a thread, with a line map for every third
// address. Prints bytes per second for the whole download and for the code
// write alone.
#include "driver/DebugInfoReader.h"
#include "driver/Download.h"
#include "driver/Tq38Driver.h"
#include "driver/tests/FakeHost.h"
#include "emulator/PtyServer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace kiv::driver;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Exits with 0 only if the download and the separate code write both report success and the
// emulator's code memory matches the program.
int main() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char folder[] = "/tmp/kivdownloadbenchXXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string ports = std::string(folder) + "/ports";
    fs::create_directories(ports);

    kiv::emu::EmulatorTarget target;
    kiv::emu::PtyPort port;
    std::string error;
    if (!port.open(ports, "Com3", error)) {
        std::fprintf(stderr, "pty: %s\n", error.c_str());
        return 1;
    }
    std::atomic<bool> stop{false};
    // The thread holds references to target, port and stop, so it must be joined before they go
    // out of scope.
    std::thread server([&] { kiv::emu::serve(target, port, -1, nullptr, nullptr, stop); });

    int status = 0;
    {
        // The inner scope destroys the driver and the host while the server thread is still
        // serving the port.
        LinkOptions options;
        options.portFolder = ports;
        Tq38Driver driver(options);
        kiv::driver::test::FakeHost host;
        GLOBALDATA* p = host.block();
        if (driver.DriveInit(p) != 1) {
            std::fprintf(stderr, "the emulator stand-in did not answer\n");
            status = 1;
        } else {
            constexpr std::uint32_t kSize = 32 * 1024;
            // Three zero bytes, then the length with its low byte first: 32768 is 0x8000, stored
            // as 00 80. The program starts at index 5.
            std::vector<std::uint8_t> item = {0, 0, 0, std::uint8_t(kSize), std::uint8_t(kSize >> 8)};
            // The shift makes the 256-byte blocks differ: block k starts with 2k, so the 128
            // blocks start with 0, 2, 4 up to 254 and a misplaced block shows in the comparison.
            for (std::uint32_t i = 0; i < kSize; ++i)
                item.push_back(static_cast<std::uint8_t>(i * 13 + (i >> 7)));
            DebugInfoReader reader;
            reader.GetCodeListCount = [](GLOBALDATA*) { return 1; };
            reader.GetCodeListItemCount = [](GLOBALDATA*, int) { return 1; };
            // Hands out a pointer into item, which must not grow from here on.
            reader.GetCodeList = [&](GLOBALDATA*, int, int) { return item.data(); };
            reader.GetBankRange = [](GLOBALDATA*, int, std::int32_t r[2]) { r[0] = 0, r[1] = kSize - 1; };
            // Addresses 0, 3 and 6 get 0 in both bytes, 1, 2 and 4 get 0xFF.
            reader.GetAddrLineBodyInfo = [](GLOBALDATA*, int, int a, std::uint8_t* info) {
                info[0] = info[1] = a % 3 == 0 ? 0 : 0xFF;
            };

            auto t0 = Clock::now();
            int ok = DownLoadCode(driver, p, reader);
            double whole = std::chrono::duration<double>(Clock::now() - t0).count();

            std::vector<std::uint8_t> valid(kSize);
            _DriverCallBlock write{kSize, 0, 3, item.data() + 5, valid.data()};
            t0 = Clock::now();
            int written = driver.WriteSpace(p, Tq38Driver::Space::Code, &write);
            double code = std::chrono::duration<double>(Clock::now() - t0).count();

            // Compared after the clock is read, so it does not count towards the rate.
            bool same = std::equal(item.begin() + 5, item.end(), target.cpu().code.begin());
            // The rate is 32 KB over the seconds taken: 0.25 s would print 128.0 KB/s.
            std::printf("download of 32 KB (with line map, init and reset): %s in %.3f s = %.1f KB/s\n",
                        ok ? "ok" : "FAILED", whole, kSize / 1024.0 / whole);
            std::printf("code write of 32 KB alone: %s in %.3f s = %.1f KB/s (goal: at least 100 KB/s)\n",
                        written && same ? "ok" : "FAILED", code, kSize / 1024.0 / code);
            status = ok && written && same ? 0 : 1;
            driver.DriveFree(p);
        }
    }
    // The server has to end before its port folder is removed.
    stop = true;
    server.join();
    fs::remove_all(folder);
    return status;
}
