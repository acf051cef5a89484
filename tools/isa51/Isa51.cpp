#include "tools/isa51/Isa51.h"

#include <cctype>

namespace isa51 {
namespace {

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

// Forms in the assembler's trial order, as base opcodes.
struct FormList {
    M mnemonic;
    std::array<uint8_t, 18> opcodes;
    uint8_t count;
};

constexpr FormList kForms[] = {
    {M::ADD, {0x28, 0x26, 0x24, 0x25}, 4},
    {M::ADDC, {0x38, 0x36, 0x34, 0x35}, 4},
    {M::SUBB, {0x98, 0x96, 0x94, 0x95}, 4},
    {M::INC, {0x04, 0x08, 0x06, 0xA3, 0x05}, 5},
    {M::DEC, {0x14, 0x18, 0x16, 0x15}, 4},
    {M::MUL, {0xA4}, 1},
    {M::DIV, {0x84}, 1},
    {M::DA, {0xD4}, 1},
    {M::ANL, {0x58, 0x56, 0x54, 0x55, 0xB0, 0x82, 0x52, 0x53}, 8},
    {M::ORL, {0x48, 0x46, 0x44, 0x45, 0xA0, 0x72, 0x42, 0x43}, 8},
    {M::XRL, {0x68, 0x66, 0x64, 0x65, 0x62, 0x63}, 6},
    {M::CLR, {0xE4, 0xC3, 0xC2}, 3},
    {M::CPL, {0xF4, 0xB3, 0xB2}, 3},
    {M::RL, {0x23}, 1},
    {M::RLC, {0x33}, 1},
    {M::RR, {0x03}, 1},
    {M::RRC, {0x13}, 1},
    {M::SWAP, {0xC4}, 1},
    {M::MOV,
     {0xE8, 0xE6, 0x74, 0xE5, 0xF8, 0x78, 0xA8, 0xF6, 0x76, 0xA6, 0x90, 0xA2, 0x92, 0xF5, 0x88, 0x86, 0x75,
      0x85},
     18},
    {M::MOVC, {0x93, 0x83}, 2},
    {M::MOVX, {0xE0, 0xE2, 0xF0, 0xF2}, 4},
    {M::PUSH, {0xC0}, 1},
    {M::POP, {0xD0}, 1},
    {M::XCH, {0xC8, 0xC6, 0xC5}, 3},
    {M::XCHD, {0xD6}, 1},
    {M::ACALL, {0x11}, 1},
    {M::LCALL, {0x12}, 1},
    {M::RET, {0x22}, 1},
    {M::RETI, {0x32}, 1},
    {M::AJMP, {0x01}, 1},
    {M::LJMP, {0x02}, 1},
    {M::SJMP, {0x80}, 1},
    {M::JMP, {0x73}, 1},
    {M::JZ, {0x60}, 1},
    {M::JNZ, {0x70}, 1},
    {M::JC, {0x40}, 1},
    {M::JNC, {0x50}, 1},
    {M::JB, {0x20}, 1},
    {M::JNB, {0x30}, 1},
    {M::JBC, {0x10}, 1},
    {M::CJNE, {0xB4, 0xB5, 0xB8, 0xB6}, 4},
    {M::DJNZ, {0xD8, 0xD5}, 2},
    {M::NOP, {0x00}, 1},
    {M::SETB, {0xD3, 0xD2}, 2},
};

constexpr std::string_view kMnemonicNames[kMnemonicCount] = {
    "",    "ADD",  "ADDC",  "SUBB",  "INC",  "DEC", "MUL",  "DIV",  "DA",   "ANL",  "ORL",  "XRL",
    "CLR", "CPL",  "RL",    "RLC",   "RR",   "RRC", "SWAP", "MOV",  "MOVC", "MOVX", "PUSH", "POP",
    "XCH", "XCHD", "ACALL", "LCALL", "CALL", "RET", "RETI", "AJMP", "LJMP", "SJMP", "JMP",  "JZ",
    "JNZ", "JC",   "JNC",   "JB",    "JNB",  "JBC", "CJNE", "DJNZ", "NOP",  "SETB",
};

std::array<Instruction, 256> buildTable() {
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

const std::array<Instruction, 256> kTable = buildTable();

struct FormIndex {
    std::array<std::array<const Instruction*, 18>, kMnemonicCount> lists{};
    std::array<uint8_t, kMnemonicCount> counts{};
};

FormIndex buildForms() {
    FormIndex f;
    for (const FormList& l : kForms) {
        auto m = size_t(l.mnemonic);
        for (int i = 0; i < l.count; ++i)
            f.lists[m][i] = &kTable[l.opcodes[i]];
        f.counts[m] = l.count;
    }
    return f;
}

const FormIndex kFormIndex = buildForms();

} // namespace

std::string_view mnemonicName(Mnemonic m) {
    auto i = size_t(m);
    return i < kMnemonicCount ? kMnemonicNames[i] : std::string_view{};
}

Mnemonic mnemonicFromName(std::string_view name) {
    if (name.empty() || name.size() > 5) return Mnemonic::None;
    char up[6] = {};
    for (size_t i = 0; i < name.size(); ++i)
        up[i] = char(std::toupper((unsigned char)name[i]));
    std::string_view u(up, name.size());
    for (int i = 1; i < kMnemonicCount; ++i)
        if (kMnemonicNames[i] == u) return Mnemonic(i);
    return Mnemonic::None;
}

std::string_view operandName(Operand k) {
    switch (k) {
    case O::None:
        return "";
    case O::A:
        return "A";
    case O::Rn:
        return "Rn";
    case O::AtRi:
        return "@Ri";
    case O::Direct:
        return "direct";
    case O::Data:
        return "#data";
    case O::Data16:
        return "#data16";
    case O::Addr11:
        return "addr11";
    case O::Addr16:
        return "addr16";
    case O::Rel:
        return "rel";
    case O::Bit:
        return "bit";
    case O::NotBit:
        return "/bit";
    case O::C:
        return "C";
    case O::DPTR:
        return "DPTR";
    case O::AtDPTR:
        return "@DPTR";
    case O::AtAPlusDPTR:
        return "@A+DPTR";
    case O::AtAPlusPC:
        return "@A+PC";
    case O::AB:
        return "AB";
    }
    return "";
}

std::string_view Instruction::name() const {
    return defined() ? mnemonicName(mnemonic) : "A5";
}

const Instruction& byOpcode(uint8_t opcode) {
    return kTable[opcode];
}

const std::array<Instruction, 256>& table() {
    return kTable;
}

std::span<const Instruction* const> formsOf(Mnemonic m) {
    auto i = size_t(m);
    if (i >= kMnemonicCount) return {};
    return {kFormIndex.lists[i].data(), kFormIndex.counts[i]};
}

int findOpcode(Mnemonic m, std::span<const Operand> operands, unsigned reg) {
    for (const Instruction* f : formsOf(m)) {
        if (f->operandCount != operands.size()) continue;
        bool same = true;
        for (size_t k = 0; k < operands.size(); ++k)
            same = same && f->operands[k] == operands[k];
        if (!same) continue;
        for (size_t k = 0; k < operands.size(); ++k) {
            if (operands[k] == O::Rn) return f->base | (reg & 7);
            if (operands[k] == O::AtRi) return f->base | (reg & 1);
        }
        return f->base;
    }
    return -1;
}

} // namespace isa51
