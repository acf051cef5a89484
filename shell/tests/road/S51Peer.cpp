/*
 * Runs a program in the s51 simulator and turns its console text into a snapshot of registers and
 * memory. RunPeer writes a command script, pipes it to s51, collects the output through a file and
 * hands it to ParsePeerOutput. The script echoes kMarker and the kPeerSections headings, and the
 * parser finds the PC and tells the dumps apart by them, so the two must change together. OmfToHex
 * makes the HEX file that RunPeer needs.
 */
#include "shell/tests/road/S51Peer.h"

#include "platform/testing/TestSupport.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace road {

namespace {

// A number no register dump prints, echoed before the PC.
constexpr const char* kMarker = "14092051";

using kiv::test::ShellQuote;

// "0x80 ff 07 00 00 00 00 00 00 ........": an address and up to eight bytes.
bool DumpLine(const std::string& line, unsigned* address, std::vector<unsigned>* bytes) {
    // Four to eight characters allow "0x" and two to six digits, as address widths differ between
    // memories. Reading stops at the first word that is not two hex digits, normally the character
    // column; the limit of eight keeps a column such as "ab cdefg" from adding a false byte.
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word.size() < 4 || word.size() > 8 || word.compare(0, 2, "0x") != 0 ||
        word.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
        return false;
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

// "0x0030    75 81 20 MOV    0x81 <SP>,#0x20": the address, a four-column
// mark, the bytes in nine columns, the mnemonic. Label lines have no bytes.
bool DisassemblyLine(const std::string& line, unsigned* address, PeerInstruction* out) {
    // Twenty characters are the least that make the fixed columns below valid: address in 0-5,
    // mark in 6-9, bytes in 10-18, mnemonic from 19.
    if (line.size() < 20 || line.compare(0, 2, "0x") != 0 || line[6] != ' ') return false;
    const std::string head = line.substr(2, 4);
    if (head.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    *address = unsigned(std::strtoul(head.c_str(), nullptr, 16));
    // Cut by column, not by word: the mnemonic DA would otherwise pass for one more byte. The
    // example above gives "758120" and "MOV".
    std::istringstream bytes(line.substr(10, 9));
    out->bytes.clear();
    for (std::string word; bytes >> word;) {
        if (word.size() != 2 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        out->bytes += word;
    }
    std::istringstream rest(line.substr(19));
    if (out->bytes.empty() || !(rest >> out->mnemonic)) return false;
    for (char& c : out->bytes)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : out->mnemonic)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return true;
}

} // namespace

bool PeerAvailable() {
    return kiv::test::HaveTool("s51") && kiv::test::HaveTool("srec_cat");
}

bool OmfToHex(const std::string& omf, const std::string& hex, std::string* error) {
    // The size is tested first, since size() - 4 would wrap round on a shorter name.
    if (hex.size() < 4 || hex.compare(hex.size() - 4, 4, ".hex") != 0) {
        *error = "s51 loads HEX only from a name ending in .hex: " + hex;
        return false;
    }
    // 2>&1 brings srec_cat's own complaint into r.output, and so into the error text.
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
    // Each section's bytes by offset from its first address, -1 while unseen.
    constexpr int kSections = int(std::size(kPeerSections));
    // Both tables follow the order of kPeerSections. Size 0 marks the disassembly, which is kept
    // by address in s.instructions instead of as bytes.
    const unsigned firsts[kSections] = {0x00, 0x80, 0x0000, 0xFF00, 0x0000, 0x0000};
    const unsigned sizes[kSections] = {256, 128, 256, 256, 64, 0};
    std::array<std::vector<int>, kSections> memory;
    for (int i = 0; i < kSections; ++i)
        memory[size_t(i)].assign(sizes[i], -1);
    // The script prints a marker number, then the PC in decimal, then the sections.
    enum { BeforeMarker, BeforePc, Dumps } at = BeforeMarker;
    int section = -1;
    bool havePc = false;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (at == BeforeMarker) {
            if (line == kMarker) at = BeforePc;
            continue;
        }
        if (at == BeforePc) {
            // Five digits at most keep stoul within range. Leaving the loop here leaves havePc
            // false, so the output is refused below; so is a number from 65536 to 99999.
            if (line.empty() || line.size() > 5 || line.find_first_not_of("0123456789") != std::string::npos)
                break;
            s.pc = unsigned(std::stoul(line));
            havePc = s.pc <= 0xFFFF;
            at = Dumps;
            continue;
        }
        bool marker = false;
        for (int i = 0; i < kSections; ++i)
            if (line == kPeerSections[i]) {
                section = i;
                marker = true;
            }
        if (marker || section < 0) continue;
        unsigned address = 0;
        if (sizes[section] == 0) {
            PeerInstruction instruction;
            if (DisassemblyLine(line, &address, &instruction)) s.instructions[address] = instruction;
            continue;
        }
        std::vector<unsigned> bytes;
        if (!DumpLine(line, &address, &bytes)) continue;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // In the section that starts at 0xFF00, the third byte of a line at 0xFF08 gets offset
            // 10. Bytes outside the section are dropped.
            const unsigned offset = address + unsigned(i) - firsts[section];
            if (address + i >= firsts[section] && offset < sizes[section])
                memory[size_t(section)][offset] = int(bytes[i]);
        }
    }
    // One byte still at -1 refuses the whole snapshot. The disassembly has no slots to check,
    // hence the separate test for instructions.
    bool all = havePc && !s.instructions.empty();
    for (const auto& bytes : memory)
        for (int b : bytes)
            all = all && b >= 0;
    if (!all) {
        s.error = "the s51 output lacks registers or dumps:\n" + output;
        return s;
    }
    for (std::size_t i = 0; i < 256; ++i) {
        s.idata[i] = unsigned(memory[0][i]);
        s.xdata[i] = unsigned(memory[2][i]);
        s.pdata[i] = unsigned(memory[3][i]);
    }
    for (std::size_t i = 0; i < 128; ++i)
        s.sfr[i] = unsigned(memory[1][i]);
    for (std::size_t i = 0; i < 64; ++i)
        s.code[i] = unsigned(memory[4][i]);
    auto sfr = [&](unsigned address) { return s.sfr[address - 0x80]; };
    s.a = sfr(0xE0);
    s.b = sfr(0xF0);
    s.psw = sfr(0xD0);
    s.sp = sfr(0x81);
    s.dptr = sfr(0x83) << 8 | sfr(0x82);
    for (unsigned i = 0; i < 4; ++i)
        s.p[i] = sfr(0x80 + 0x10 * i);
    for (unsigned i = 0; i < 16; ++i)
        s.iram[i] = s.idata[i];
    // PSW bits 3 and 4 select the register bank: with PSW 0x10, R0 is read from internal RAM at
    // 0x10.
    for (unsigned i = 0; i < 8; ++i)
        s.r[i] = s.idata[(s.psw & 0x18) + i];
    s.ok = true;
    return s;
}

PeerState RunPeer(const std::string& hex, const PeerStop& stop) {
    std::string script = "fill iram 0 0xff 0\nfill xram 0 0xffff 0\n";
    char line[64];
    // A breakpoint takes precedence over a step count, and address 0 is a valid one. With {0, -1}
    // nothing is run and the dumps show the state after loading.
    if (stop.breakAt >= 0) {
        std::snprintf(line, sizeof line, "break 0x%x\nrun\n", unsigned(stop.breakAt));
        script += line;
    } else if (stop.steps > 0) {
        std::snprintf(line, sizeof line, "step %u\n", stop.steps);
        script += line;
    }
    script += std::string("expression ") + kMarker + "\nexpression PC\n";
    // Each dump is printed under the heading of the same index, so this order and these ranges
    // must agree with the tables in ParsePeerOutput.
    const char* dumps[] = {"di 0 0xff",        "ds 0x80 0xff", "dx 0 0xff",
                           "dx 0xff00 0xffff", "dch 0 0x3f",   "dc 0 0x3f"};
    for (std::size_t i = 0; i < std::size(dumps); ++i)
        script += std::string("expression ") + kPeerSections[i] + "\n" + dumps[i] + "\n";
    script += "quit\n";
    // s51 writes its console a character at a time: a file takes it much
    // faster than a pipe.
    const std::string outPath = hex + ".s51.out";
    // The timeout ends a run whose breakpoint is never reached. The exit status is not looked at:
    // the parser judges by whether the output is complete.
    kiv::test::RunShell("printf '%s' " + ShellQuote(script) + " | timeout 10 s51 -t 8052 -b -q " +
                        ShellQuote(hex) + " > " + ShellQuote(outPath) + " 2>&1");
    std::string out;
    // A file that cannot be opened leaves the text empty, which the parser reports as an error.
    if (FILE* f = std::fopen(outPath.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        std::fclose(f);
    }
    std::remove(outPath.c_str());
    PeerState s = ParsePeerOutput(out);
    // Complete dumps do not prove that the program was loaded whole, so this message overrides a
    // successful parse.
    if (s.ok && out.find("Checksum error") != std::string::npos) {
        s.ok = false;
        s.error = "s51 refused the HEX file:\n" + out;
    }
    return s;
}

} // namespace road
