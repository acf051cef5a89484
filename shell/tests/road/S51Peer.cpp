#include "shell/tests/road/S51Peer.h"

#include "platform/testing/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace road {

namespace {

// A number no register dump prints, echoed before the PC.
constexpr const char* kMarker = "14092051";

using kiv::test::ShellQuote;

// "0x80 ff 07 00 00 00 00 00 00 ........": an address and up to eight bytes.
bool DumpLine(const std::string& line, unsigned* address, std::vector<unsigned>* bytes) {
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word.size() != 4 || word.compare(0, 2, "0x") != 0) return false;
    *address = unsigned(std::strtoul(word.c_str() + 2, nullptr, 16));
    bytes->clear();
    while (bytes->size() < 8 && in >> word) {
        if (word.size() != 2 || !std::isxdigit(static_cast<unsigned char>(word[0])) ||
            !std::isxdigit(static_cast<unsigned char>(word[1])))
            break;
        bytes->push_back(unsigned(std::strtoul(word.c_str(), nullptr, 16)));
    }
    return !bytes->empty();
}

} // namespace

bool PeerAvailable() {
    return kiv::test::HaveTool("s51") && kiv::test::HaveTool("srec_cat");
}

bool OmfToHex(const std::string& omf, const std::string& hex, std::string* error) {
    if (hex.size() < 4 || hex.compare(hex.size() - 4, 4, ".hex") != 0) {
        *error = "s51 loads HEX only from a name ending in .hex: " + hex;
        return false;
    }
    const kiv::test::ShellResult r =
        kiv::test::RunShell("srec_cat " + ShellQuote(omf) + " -aomf -o " + ShellQuote(hex) + " -intel 2>&1");
    if (r.status != 0) {
        *error = "srec_cat failed on " + omf + ": " + r.output;
        return false;
    }
    return true;
}

PeerState ParsePeerOutput(const std::string& output) {
    PeerState s;
    std::array<int, 256> memory;
    memory.fill(-1);
    // The script prints a marker number, then the PC in decimal, then the dumps.
    enum { BeforeMarker, BeforePc, Dumps } at = BeforeMarker;
    bool havePc = false;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (at == BeforeMarker) {
            if (line == kMarker) at = BeforePc;
            continue;
        }
        if (at == BeforePc) {
            if (line.empty() || line.size() > 5 || line.find_first_not_of("0123456789") != std::string::npos)
                break;
            s.pc = unsigned(std::stoul(line));
            havePc = s.pc <= 0xFFFF;
            at = Dumps;
            continue;
        }
        unsigned address = 0;
        std::vector<unsigned> bytes;
        if (!DumpLine(line, &address, &bytes)) continue;
        for (std::size_t i = 0; i < bytes.size() && address + i < 256; ++i)
            memory[address + i] = int(bytes[i]);
    }
    auto byte = [&](unsigned address, unsigned* into) {
        if (memory[address] < 0) return false;
        *into = unsigned(memory[address]);
        return true;
    };
    unsigned dpl = 0, dph = 0;
    bool all = havePc && byte(0xE0, &s.a) && byte(0xF0, &s.b) && byte(0xD0, &s.psw) && byte(0x81, &s.sp) &&
               byte(0x82, &dpl) && byte(0x83, &dph);
    for (unsigned i = 0; all && i < 4; ++i)
        all = byte(0x80 + 0x10 * i, &s.p[i]);
    for (unsigned i = 0; all && i < 32; ++i) {
        unsigned v = 0;
        all = byte(i, &v);
        if (i < 16) s.iram[i] = v;
        if (all && i >= (s.psw & 0x18) && i < (s.psw & 0x18) + 8u) s.r[i - (s.psw & 0x18)] = v;
    }
    s.dptr = dph << 8 | dpl;
    s.ok = all;
    if (!all) s.error = "the s51 output lacks registers or dumps:\n" + output;
    return s;
}

PeerState RunPeer(const std::string& hex, const PeerStop& stop) {
    std::string script = "fill iram 0 0xff 0\n";
    char line[64];
    if (stop.breakAt >= 0) {
        std::snprintf(line, sizeof line, "break 0x%x\nrun\n", unsigned(stop.breakAt));
        script += line;
    } else if (stop.steps > 0) {
        std::snprintf(line, sizeof line, "step %u\n", stop.steps);
        script += line;
    }
    script += std::string("expression ") + kMarker + "\nexpression PC\ndi 0 0x1f\nds 0x80 0xff\nquit\n";
    // s51 writes its console a character at a time: a file takes it much
    // faster than a pipe.
    const std::string outPath = hex + ".s51.out";
    kiv::test::RunShell("printf '%s' " + ShellQuote(script) + " | timeout 10 s51 -t 8052 -b -q " +
                        ShellQuote(hex) + " > " + ShellQuote(outPath) + " 2>&1");
    std::string out;
    if (FILE* f = std::fopen(outPath.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        std::fclose(f);
    }
    std::remove(outPath.c_str());
    PeerState s = ParsePeerOutput(out);
    if (s.ok && out.find("Checksum error") != std::string::npos) {
        s.ok = false;
        s.error = "s51 refused the HEX file:\n" + out;
    }
    return s;
}

} // namespace road
