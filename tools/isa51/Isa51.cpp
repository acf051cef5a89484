/*
 * Looks the shared instruction table up by mnemonic, by name and by operand kinds. The trial-order
 * list of base opcodes is resolved once, during static initialisation, into pointers to the
 * table's own entries, so that lengths and operands are not repeated here. The form lookup hands
 * out views of that index, and the opcode search walks such a view. The name functions rely
 * instead on an array kept in step with the mnemonic numbering.
 */
#include "tools/isa51/Isa51.h"

#include <cctype>

namespace isa51 {
namespace {

using M = Mnemonic;
using O = Operand;

// Forms in the assembler's trial order, as base opcodes.
struct FormList {
    M mnemonic;
    // Eighteen is the length of the MOV row, the longest; a longer one needs this array and the
    // one in FormIndex widened together.
    std::array<uint8_t, 18> opcodes;
    // Needed because unused slots hold 00, which is also the opcode of NOP, so a zero cannot end
    // the list.
    uint8_t count;
};

// A form added to the instruction table must be added here too, or findOpcode answers -1 for it.
// CALL has no row and so no forms.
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

// Indexed by the enum's value, so the order must follow Mnemonic exactly.
constexpr std::string_view kMnemonicNames[kMnemonicCount] = {
    "",    "ADD",  "ADDC",  "SUBB",  "INC",  "DEC", "MUL",  "DIV",  "DA",   "ANL",  "ORL",  "XRL",
    "CLR", "CPL",  "RL",    "RLC",   "RR",   "RRC", "SWAP", "MOV",  "MOVC", "MOVX", "PUSH", "POP",
    "XCH", "XCHD", "ACALL", "LCALL", "CALL", "RET", "RETI", "AJMP", "LJMP", "SJMP", "JMP",  "JZ",
    "JNZ", "JC",   "JNC",   "JB",    "JNB",  "JBC", "CJNE", "DJNZ", "NOP",  "SETB",
};

// Mnemonics without a row in kForms keep a count of zero, which formsOf turns into an empty span.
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

// The search starts at 1 to pass over the empty name of None. The length limit of five fits the
// longest names, such as ACALL, and keeps the copy inside the buffer.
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

const std::array<Instruction, 256>& table() {
    return kTable;
}

// The span points into static storage, so it stays valid as long as the program runs.
std::span<const Instruction* const> formsOf(Mnemonic m) {
    auto i = size_t(m);
    if (i >= kMnemonicCount) return {};
    return {kFormIndex.lists[i].data(), kFormIndex.counts[i]};
}

// Operand kinds must match exactly, so the trial order does not affect the result. Comparing the
// counts first keeps the index within the three operands of an entry.
int findOpcode(Mnemonic m, std::span<const Operand> operands, unsigned reg) {
    for (const Instruction* f : formsOf(m)) {
        if (f->operandCount != operands.size()) continue;
        bool same = true;
        for (size_t k = 0; k < operands.size(); ++k)
            same = same && f->operands[k] == operands[k];
        if (!same) continue;
        // The base has its register bits clear, so or-ing the number in is enough: MOV Rn,#data
        // with reg 3 gives 78 | 3 = 7B.
        for (size_t k = 0; k < operands.size(); ++k) {
            if (operands[k] == O::Rn) return f->base | (reg & 7);
            if (operands[k] == O::AtRi) return f->base | (reg & 1);
        }
        return f->base;
    }
    return -1;
}

} // namespace isa51
