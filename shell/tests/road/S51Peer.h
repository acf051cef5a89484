#pragma once
// ucsim's s51, an 8051 simulator nobody here wrote, run on a linked program
// to a stop: the road compares the IDE's panes with what it reports there.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace road {

// One instruction of s51's disassembly.
struct PeerInstruction {
    std::string bytes;    // upper-case hex digits, no blanks ("020030")
    std::string mnemonic; // upper case ("LJMP")
};

// The processor state the road compares at a stop.
struct PeerState {
    bool ok = false;
    unsigned pc = 0;
    unsigned a = 0, b = 0, psw = 0, sp = 0, dptr = 0;
    std::array<unsigned, 8> r{};
    std::array<unsigned, 4> p{};                      // P0-P3
    std::array<unsigned, 16> iram{};                  // IRAM 00-0F
    std::array<unsigned, 256> idata{};                // internal RAM 00-FF (the upper half indirect)
    std::array<unsigned, 128> sfr{};                  // SFR 80-FF
    std::array<unsigned, 256> xdata{};                // external RAM 0000-00FF
    std::array<unsigned, 256> pdata{};                // external RAM FF00-FFFF (the page P2 = FFH names)
    std::array<unsigned, 64> code{};                  // code 0000-003F
    std::map<unsigned, PeerInstruction> instructions; // code 0000-003F disassembled, by address
    std::string error;                                // why ok is false, with the peer's output
};

// How far the peer runs from reset.
struct PeerStop {
    unsigned steps = 0; // this many instructions, when breakAt is negative
    int breakAt = -1;   // run to the first arrival at this code address
};

// Converts the linked OMF-51 program into Intel HEX in a file whose name ends
// in ".hex" (the only name s51 loads HEX from). Returns false with a reason.
bool OmfToHex(const std::string& omf, const std::string& hex, std::string* error);

// Runs `s51 -t 8052` on hex with internal and external RAM filled with zero
// and reads the state at the stop.
PeerState RunPeer(const std::string& hex, const PeerStop& stop);

// Reads the state from s51's console output: the marker, "expression PC",
// then each dump behind its section number ("di 0 0xff", "ds 0x80 0xff",
// "dx 0 0xff", "dx 0xff00 0xffff", "dch 0 0x3f", "dc 0 0x3f").
PeerState ParsePeerOutput(const std::string& output);
// The section numbers, in the order the script prints them.
inline constexpr const char* kPeerSections[] = {"14092052", "14092053", "14092054",
                                                "14092055", "14092056", "14092057"};

// True when s51 and srec_cat are installed.
bool PeerAvailable();

} // namespace road
