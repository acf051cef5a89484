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

namespace detail {

using M = Mnemonic;
using O = Operand;

// One row per instruction form. A row with an Rn operand stands for 8 opcodes,
// one with @Ri for 2, one with addr11 for 8 (one per 2 KB page bit pattern,
// 0x20 apart). Lengths follow from the operand kinds.
struct Row {
    uint8_t opcode;
    M mnemonic;
    uint8_t cycles;
    std::array<O, 3> ops;
};

constexpr Row kRows[] = {
    {0x00, M::NOP, 1, {}},
    {0x01, M::AJMP, 2, {O::Addr11}},
    {0x02, M::LJMP, 2, {O::Addr16}},
    {0x03, M::RR, 1, {O::A}},
    {0x04, M::INC, 1, {O::A}},
    {0x05, M::INC, 1, {O::Direct}},
    {0x06, M::INC, 1, {O::AtRi}},
    {0x08, M::INC, 1, {O::Rn}},
    {0x10, M::JBC, 2, {O::Bit, O::Rel}},
    {0x11, M::ACALL, 2, {O::Addr11}},
    {0x12, M::LCALL, 2, {O::Addr16}},
    {0x13, M::RRC, 1, {O::A}},
    {0x14, M::DEC, 1, {O::A}},
    {0x15, M::DEC, 1, {O::Direct}},
    {0x16, M::DEC, 1, {O::AtRi}},
    {0x18, M::DEC, 1, {O::Rn}},
    {0x20, M::JB, 2, {O::Bit, O::Rel}},
    {0x22, M::RET, 2, {}},
    {0x23, M::RL, 1, {O::A}},
    {0x24, M::ADD, 1, {O::A, O::Data}},
    {0x25, M::ADD, 1, {O::A, O::Direct}},
    {0x26, M::ADD, 1, {O::A, O::AtRi}},
    {0x28, M::ADD, 1, {O::A, O::Rn}},
    {0x30, M::JNB, 2, {O::Bit, O::Rel}},
    {0x32, M::RETI, 2, {}},
    {0x33, M::RLC, 1, {O::A}},
    {0x34, M::ADDC, 1, {O::A, O::Data}},
    {0x35, M::ADDC, 1, {O::A, O::Direct}},
    {0x36, M::ADDC, 1, {O::A, O::AtRi}},
    {0x38, M::ADDC, 1, {O::A, O::Rn}},
    {0x40, M::JC, 2, {O::Rel}},
    {0x42, M::ORL, 1, {O::Direct, O::A}},
    {0x43, M::ORL, 2, {O::Direct, O::Data}},
    {0x44, M::ORL, 1, {O::A, O::Data}},
    {0x45, M::ORL, 1, {O::A, O::Direct}},
    {0x46, M::ORL, 1, {O::A, O::AtRi}},
    {0x48, M::ORL, 1, {O::A, O::Rn}},
    {0x50, M::JNC, 2, {O::Rel}},
    {0x52, M::ANL, 1, {O::Direct, O::A}},
    {0x53, M::ANL, 2, {O::Direct, O::Data}},
    {0x54, M::ANL, 1, {O::A, O::Data}},
    {0x55, M::ANL, 1, {O::A, O::Direct}},
    {0x56, M::ANL, 1, {O::A, O::AtRi}},
    {0x58, M::ANL, 1, {O::A, O::Rn}},
    {0x60, M::JZ, 2, {O::Rel}},
    {0x62, M::XRL, 1, {O::Direct, O::A}},
    {0x63, M::XRL, 2, {O::Direct, O::Data}},
    {0x64, M::XRL, 1, {O::A, O::Data}},
    {0x65, M::XRL, 1, {O::A, O::Direct}},
    {0x66, M::XRL, 1, {O::A, O::AtRi}},
    {0x68, M::XRL, 1, {O::A, O::Rn}},
    {0x70, M::JNZ, 2, {O::Rel}},
    {0x72, M::ORL, 2, {O::C, O::Bit}},
    {0x73, M::JMP, 2, {O::AtAPlusDPTR}},
    {0x74, M::MOV, 1, {O::A, O::Data}},
    {0x75, M::MOV, 2, {O::Direct, O::Data}},
    {0x76, M::MOV, 1, {O::AtRi, O::Data}},
    {0x78, M::MOV, 1, {O::Rn, O::Data}},
    {0x80, M::SJMP, 2, {O::Rel}},
    {0x82, M::ANL, 2, {O::C, O::Bit}},
    {0x83, M::MOVC, 2, {O::A, O::AtAPlusPC}},
    {0x84, M::DIV, 4, {O::AB}},
    {0x85, M::MOV, 2, {O::Direct, O::Direct}},
    {0x86, M::MOV, 2, {O::Direct, O::AtRi}},
    {0x88, M::MOV, 2, {O::Direct, O::Rn}},
    {0x90, M::MOV, 2, {O::DPTR, O::Data16}},
    {0x92, M::MOV, 2, {O::Bit, O::C}},
    {0x93, M::MOVC, 2, {O::A, O::AtAPlusDPTR}},
    {0x94, M::SUBB, 1, {O::A, O::Data}},
    {0x95, M::SUBB, 1, {O::A, O::Direct}},
    {0x96, M::SUBB, 1, {O::A, O::AtRi}},
    {0x98, M::SUBB, 1, {O::A, O::Rn}},
    {0xA0, M::ORL, 2, {O::C, O::NotBit}},
    {0xA2, M::MOV, 1, {O::C, O::Bit}},
    {0xA3, M::INC, 2, {O::DPTR}},
    {0xA4, M::MUL, 4, {O::AB}},
    {0xA6, M::MOV, 2, {O::AtRi, O::Direct}},
    {0xA8, M::MOV, 2, {O::Rn, O::Direct}},
    {0xB0, M::ANL, 2, {O::C, O::NotBit}},
    {0xB2, M::CPL, 1, {O::Bit}},
    {0xB3, M::CPL, 1, {O::C}},
    {0xB4, M::CJNE, 2, {O::A, O::Data, O::Rel}},
    {0xB5, M::CJNE, 2, {O::A, O::Direct, O::Rel}},
    {0xB6, M::CJNE, 2, {O::AtRi, O::Data, O::Rel}},
    {0xB8, M::CJNE, 2, {O::Rn, O::Data, O::Rel}},
    {0xC0, M::PUSH, 2, {O::Direct}},
    {0xC2, M::CLR, 1, {O::Bit}},
    {0xC3, M::CLR, 1, {O::C}},
    {0xC4, M::SWAP, 1, {O::A}},
    {0xC5, M::XCH, 1, {O::A, O::Direct}},
    {0xC6, M::XCH, 1, {O::A, O::AtRi}},
    {0xC8, M::XCH, 1, {O::A, O::Rn}},
    {0xD0, M::POP, 2, {O::Direct}},
    {0xD2, M::SETB, 1, {O::Bit}},
    {0xD3, M::SETB, 1, {O::C}},
    {0xD4, M::DA, 1, {O::A}},
    {0xD5, M::DJNZ, 2, {O::Direct, O::Rel}},
    {0xD6, M::XCHD, 1, {O::A, O::AtRi}},
    {0xD8, M::DJNZ, 2, {O::Rn, O::Rel}},
    {0xE0, M::MOVX, 2, {O::A, O::AtDPTR}},
    {0xE2, M::MOVX, 2, {O::A, O::AtRi}},
    {0xE4, M::CLR, 1, {O::A}},
    {0xE5, M::MOV, 1, {O::A, O::Direct}},
    {0xE6, M::MOV, 1, {O::A, O::AtRi}},
    {0xE8, M::MOV, 1, {O::A, O::Rn}},
    {0xF0, M::MOVX, 2, {O::AtDPTR, O::A}},
    {0xF2, M::MOVX, 2, {O::AtRi, O::A}},
    {0xF4, M::CPL, 1, {O::A}},
    {0xF5, M::MOV, 1, {O::Direct, O::A}},
    {0xF6, M::MOV, 1, {O::AtRi, O::A}},
    {0xF8, M::MOV, 1, {O::Rn, O::A}},
};

constexpr std::array<Instruction, 256> buildTable() {
    std::array<Instruction, 256> t{};
    for (int i = 0; i < 256; ++i) {
        t[i].opcode = uint8_t(i);
        t[i].base = uint8_t(i);
    }
    for (const Row& r : kRows) {
        Instruction in;
        in.mnemonic = r.mnemonic;
        in.cycles = r.cycles;
        in.base = r.opcode;
        int pos = 1;
        int variants = 1, stride = 1;
        for (int k = 0; k < 3 && r.ops[k] != O::None; ++k) {
            in.operands[k] = r.ops[k];
            in.operandCount = uint8_t(k + 1);
            int bytes = operandBytes(r.ops[k]);
            in.position[k] = bytes ? uint8_t(pos) : 0;
            pos += bytes;
            if (r.ops[k] == O::Rn) variants = 8;
            if (r.ops[k] == O::AtRi) variants = 2;
            if (r.ops[k] == O::Addr11) variants = 8, stride = 0x20;
        }
        in.length = uint8_t(pos);
        if (r.opcode == 0x85) {
            in.position[0] = 2; // source byte comes first
            in.position[1] = 1;
        }
        for (int v = 0; v < variants; ++v) {
            Instruction e = in;
            e.opcode = uint8_t(r.opcode + v * stride);
            e.reg = stride == 1 ? uint8_t(v) : 0;
            t[e.opcode] = e;
        }
    }
    return t;
}

} // namespace detail

// The table itself, indexed by opcode; a constant, so that code can take an
// entry's length and cycles at compile time.
inline constexpr std::array<Instruction, 256> kTable = detail::buildTable();

// The entry for an opcode. Every byte has one; A5 has mnemonic None, length 1.
constexpr const Instruction& byOpcode(uint8_t opcode) {
    return kTable[opcode];
}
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
