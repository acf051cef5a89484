// The 8051 instruction set, written down once. The assembler's encoder, the
// disassembler and the simulator all read this table; none of them keeps its
// own list of opcodes, lengths or cycle counts.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace isa51 {

// Mnemonics, numbered as the assembler's reserved-word codes (1..45). CALL and
// JMP are the generic forms; opcode 73 (JMP @A+DPTR) is the only entry that
// carries JMP. None marks the undefined opcode A5.
enum class Mnemonic : uint8_t {
    None = 0,
    ADD,
    ADDC,
    SUBB,
    INC,
    DEC,
    MUL,
    DIV,
    DA,
    ANL,
    ORL,
    XRL,
    CLR,
    CPL,
    RL,
    RLC,
    RR,
    RRC,
    SWAP,
    MOV,
    MOVC,
    MOVX,
    PUSH,
    POP,
    XCH,
    XCHD,
    ACALL,
    LCALL,
    CALL,
    RET,
    RETI,
    AJMP,
    LJMP,
    SJMP,
    JMP,
    JZ,
    JNZ,
    JC,
    JNC,
    JB,
    JNB,
    JBC,
    CJNE,
    DJNZ,
    NOP,
    SETB,
};
constexpr int kMnemonicCount = 46; // None plus 45

// Upper-case text of a mnemonic ("MOV"); "" for None.
std::string_view mnemonicName(Mnemonic m);
// Mnemonic for an upper- or lower-case name; None when the name is not one.
Mnemonic mnemonicFromName(std::string_view name);

// What an operand is, as the assembler's operand forms name them.
enum class Operand : uint8_t {
    None,
    A,           // the accumulator
    Rn,          // R0..R7, number in opcode bits 0-2
    AtRi,        // @R0/@R1, number in opcode bit 0
    Direct,      // direct address, one byte
    Data,        // #data, one byte
    Data16,      // #data16, two bytes high first
    Addr11,      // code address within the 2 KB block: bits 8-10 in opcode bits 5-7, low byte after
    Addr16,      // code address, two bytes high first
    Rel,         // signed displacement from the address after the instruction
    Bit,         // bit address, one byte
    NotBit,      // /bit: complemented bit address, one byte
    C,           // the carry flag
    DPTR,        // the data pointer
    AtDPTR,      // @DPTR
    AtAPlusDPTR, // @A+DPTR
    AtAPlusPC,   // @A+PC
    AB,          // the register pair A and B
};

// Operand text as the assembler's forms write it: "A", "Rn", "@Ri", "direct",
// "#data", "#data16", "addr11", "addr16", "rel", "bit", "/bit", "C", "DPTR",
// "@DPTR", "@A+DPTR", "@A+PC", "AB".
std::string_view operandName(Operand k);

// Number of instruction bytes an operand of this kind occupies (0, 1 or 2).
constexpr int operandBytes(Operand k) {
    switch (k) {
    case Operand::Direct:
    case Operand::Data:
    case Operand::Addr11:
    case Operand::Rel:
    case Operand::Bit:
    case Operand::NotBit:
        return 1;
    case Operand::Data16:
    case Operand::Addr16:
        return 2;
    default:
        return 0;
    }
}

struct Instruction {
    uint8_t opcode = 0;
    Mnemonic mnemonic = Mnemonic::None;
    uint8_t length = 1;       // bytes, 1..3
    uint8_t cycles = 1;       // machine cycles, 1, 2 or 4
    uint8_t operandCount = 0; // 0..3
    std::array<Operand, 3> operands{};
    // Byte offset within the instruction where each operand's value lies (0 when
    // it has no byte of its own: registers, or addr11's high bits in the opcode).
    // MOV direct,direct (85) keeps its source at offset 1 and destination at 2.
    std::array<uint8_t, 3> position{};
    // Register number folded into the opcode for Rn (0-7) and @Ri (0-1), else 0.
    uint8_t reg = 0;
    // Base opcode of its family: the opcode with the register number or the
    // addr11 page bits cleared; equal to opcode otherwise.
    uint8_t base = 0;

    bool defined() const { return mnemonic != Mnemonic::None; }
    // Mnemonic text, "A5" for the undefined opcode.
    std::string_view name() const;
};

// The entry for an opcode. Every byte has one; A5 has mnemonic None, length 1.
const Instruction& byOpcode(uint8_t opcode);
// The whole table, indexed by opcode.
const std::array<Instruction, 256>& table();

// The opcode for a mnemonic and its operand kinds in source order, or -1 when
// the form does not exist. `reg` selects Rn/@Ri (only its low 3 / 1 bits count);
// for AJMP/ACALL the result has page bits zero (the encoder ors in
// (target >> 8 & 7) << 5).
int findOpcode(Mnemonic m, std::span<const Operand> operands, unsigned reg = 0);
inline int findOpcode(Mnemonic m, std::initializer_list<Operand> operands, unsigned reg = 0) {
    return findOpcode(m, std::span<const Operand>(operands.begin(), operands.size()), reg);
}

// The operand forms of a mnemonic, one base entry per form (register 0, page 0),
// in the order the assembler tries them. Empty for None, CALL and DB-like codes.
std::span<const Instruction* const> formsOf(Mnemonic m);

} // namespace isa51
