#pragma once
// The 8051 disassembler of the driver: one instruction as text, driven by the
// shared instruction table, and the line export the disassembly windows call.
#include "abi/DriverExports.h"
#include "abi/GlobalData.h"
#include "abi/MessageRecords.h"

#include <cstdint>
#include <string>

namespace kiv::driver {

class Tq38Driver;

// The device's register names as the host keeps them (GLOBALDATA slot 4).
// Empty arrays give numeric operands.
struct SfrNames {
    const _SfrItem* sfr = nullptr;
    int sfrCount = 0;
    const _BitSfrItem* bits = nullptr;
    int bitCount = 0;
};
// The host's register arrays for p; empty when the host has none.
SfrNames SfrNamesOf(const GLOBALDATA* p);

// One instruction of a 64 KB program image at address: the mnemonic padded
// with blanks to 8 characters, then the operand text ("MOV     A,#05H").
// Bytes past 0xFFFF are taken from the start of the image.
std::string DisassembleInstruction(const std::uint8_t* code, std::uint32_t address,
                                   const SfrNames& names = {});

// The instruction's length by its opcode (1-3).
int InstructionLength(std::uint8_t opcode);

// A whole line: the instruction's bytes as hexadecimal digits padded with
// blanks to 12 characters, then DisassembleInstruction.
std::string DisassembleLine(const std::uint8_t* code, std::uint32_t address, const SfrNames& names = {});

// The text shown when the program memory cannot be read.
inline constexpr const char* kUnreadableLine = "??              ????  ????";

// The request of the line export is shared with the views.
using ::_DisasmLineRequest;

// The line export: reads what the cache lacks through the code read export
// and writes one line; always 1. An instruction whose bytes could not all be
// read gives length 1 and kUnreadableLine.
int LineDiassemble(Tq38Driver& driver, GLOBALDATA* p, _DisasmLineRequest* request);

} // namespace kiv::driver
