#pragma once
// ucsim's s51, an 8051 simulator nobody here wrote, run on a linked program
// to a stop: the road compares the IDE's panes with what it reports there.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace road {

// The processor state the road compares at a stop.
struct PeerState {
    bool ok = false;
    unsigned pc = 0;
    unsigned a = 0, b = 0, psw = 0, sp = 0, dptr = 0;
    std::array<unsigned, 8> r{};
    std::array<unsigned, 4> p{};     // P0-P3
    std::array<unsigned, 16> iram{}; // IRAM 00-0F
    std::string error;               // why ok is false, with the peer's output
};

// How far the peer runs from reset.
struct PeerStop {
    unsigned steps = 0; // this many instructions, when breakAt is negative
    int breakAt = -1;   // run to the first arrival at this code address
};

// Converts the linked OMF-51 program into Intel HEX in a file whose name ends
// in ".hex" (the only name s51 loads HEX from). Returns false with a reason.
bool OmfToHex(const std::string& omf, const std::string& hex, std::string* error);

// Runs `s51 -t 8052` on hex with IRAM filled with zero and reads the state at the stop.
PeerState RunPeer(const std::string& hex, const PeerStop& stop);

// Reads the state from s51's console output: the marker, "expression PC",
// "di 0 0x1f" and "ds 0x80 0xff".
PeerState ParsePeerOutput(const std::string& output);

// True when s51 and srec_cat are installed.
bool PeerAvailable();

} // namespace road
