// kiv-emulator: a simulated emulator on a pseudo-terminal. Prints the device
// path on its first line, then answers control commands read from stdin.
#include "emulator/PtyServer.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Set by the signal handler and handed to serve() by reference, so a signal ends in the ordinary
// return path of main, not in the handler.
std::atomic<bool> gStop{false};

void onSignal(int) {
    gStop = true;
}

void usage(std::FILE* f) {
    std::fprintf(f, "usage: kiv-emulator [options]\n"
                    "  --port-dir DIR   folder for the port link (default $KIVORA_COM_DIR or\n"
                    "                   $XDG_CONFIG_HOME/kivora/ports)\n"
                    "  --port NAME      name of the link, e.g. Com3 (default Com3)\n"
                    "  --device NAME    device name the emulator reports\n"
                    "  --serial TEXT    serial number\n"
                    "  --cpu-key KEY    CPU key in the configuration block\n"
                    "  --firmware TEXT  firmware version\n"
                    "  --logic TEXT     logic version\n"
                    "  --log FILE       append every request to FILE\n"
                    "  --full-speed     run the target as fast as possible, not at its clock rate\n"
                    "It refuses a port link whose emulator still runs, and ends with the program\n"
                    "that started it.\n"
                    "Control commands on stdin, one per line: silence N, bad-checksum N, wrong-echo N,\n"
                    "short-frame N, busy N, late N, release, stall on|off, bit5 on|off, bit6 on|off,\n"
                    "serial TEXT, message N, power-down on|off, target-reset, reinit, state, quit.\n");
}

// A variable that is set but empty counts as unset, so the search moves on to the next one;
// without HOME the path starts at the current directory.
std::string defaultPortDir() {
    if (const char* d = std::getenv("KIVORA_COM_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/kivora/ports";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.config/kivora/ports";
}

} // namespace

// Exit status 2 means a bad command line and 1 a failure during set-up; otherwise the result of
// serve() is returned.
int main(int argc, char** argv) {
    kiv::emu::Identity id;
    std::string portDir = defaultPortDir(), portName = "Com3", logPath;
    bool fullSpeed = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (a == "--full-speed") {
            fullSpeed = true;
            continue;
        }
        // Every option from here on takes a value, so a last argument with nothing after it is
        // either unknown or incomplete, and one message covers both.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "kiv-emulator: unknown option or missing value: %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
        // The next argument is taken as the value whatever it looks like, even with a leading
        // dash. When an option is repeated, the last value wins.
        std::string v = argv[++i];
        if (a == "--port-dir")
            portDir = v;
        else if (a == "--port")
            portName = v;
        else if (a == "--device")
            id.device = v;
        else if (a == "--serial")
            id.serial = v;
        else if (a == "--cpu-key")
            id.cpuKey = v;
        else if (a == "--firmware")
            id.firmware = v;
        else if (a == "--logic")
            id.logic = v;
        else if (a == "--log")
            logPath = v;
        else {
            std::fprintf(stderr, "kiv-emulator: unknown option: %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    // With its terminating zero, a text of 63 characters just fills a 64-byte reply.
    for (const std::string* t : {&id.device, &id.serial, &id.cpuKey, &id.firmware, &id.logic})
        if (t->size() > 63) {
            std::fprintf(stderr, "kiv-emulator: identity texts have at most 63 characters\n");
            return 2;
        }
    // The key has a tighter limit because it sits at offset 32 of a 64-byte block: 31 characters
    // and a zero fill bytes 32 to 63.
    if (id.cpuKey.size() > 31) {
        std::fprintf(stderr, "kiv-emulator: the CPU key has at most 31 characters\n");
        return 2;
    }

    // Append mode keeps the requests of earlier runs. The log opens before the port, so a bad path
    // fails before any link is made.
    std::FILE* log = nullptr;
    if (!logPath.empty() && !(log = std::fopen(logPath.c_str(), "a"))) {
        std::fprintf(stderr, "kiv-emulator: cannot open %s: %s\n", logPath.c_str(), std::strerror(errno));
        return 1;
    }

    // The flags stay zero, without SA_RESTART, so a signal makes a blocking wait return early
    // instead of resuming it. The handlers must be in place before the death signal is requested
    // below, or that SIGTERM would kill the process outright.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaction(sig, &sa, nullptr);
    // Writing to a pipe whose reader has gone then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    // The emulator ends with the program that started it, however that ends
    // (a run script killed outright included), stopping as on SIGTERM. A
    // parent that ended before the request took effect is seen by asking again.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // An orphan is given a new parent, not necessarily process 1, so the test compares with the
    // earlier id.
    if (::getppid() != parent) {
        std::fprintf(stderr, "kiv-emulator: the program that started it has ended\n");
        if (log) std::fclose(log);
        return 1;
    }

    kiv::emu::EmulatorTarget target(id);
    int rc;
    {
        // The port lives in its own block, so it is destroyed before the log is closed.
        kiv::emu::PtyPort port;
        std::string error;
        // guardLink() runs only after open() has succeeded; whichever fails supplies the error
        // text.
        if (!port.open(portDir, portName, error) || !port.guardLink(error)) {
            std::fprintf(stderr, "kiv-emulator: %s\n", error.c_str());
            if (log) std::fclose(log);
            return 1;
        }
        std::printf("%s\n", port.slavePath().c_str());
        // Stdout is fully buffered when it is a pipe, so without the flush a program waiting for
        // the device path would not see it yet.
        std::fflush(stdout);
        std::fprintf(stderr, "kiv-emulator: %s -> %s\n", port.linkPath().c_str(), port.slavePath().c_str());
        rc = kiv::emu::serve(target, port, 0, stdout, log, gStop, !fullSpeed);
    }
    if (log) std::fclose(log);
    return rc;
}
