#include "driver/Disassembler.h"
#include "platform/core/Gbk.h"

#include "driver/Tq38Driver.h"
#include "plugin-common/GlobalAccess.h"
#include "plugin-common/ModuleFunction.h"
#include "tools/isa51/Isa51.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kiv::driver {

namespace {

using isa51::Mnemonic;
using isa51::Operand;

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Two digits and "H", with a "0" before a leading letter.
std::string ByteText(std::uint8_t value) {
    return (value >= 0xA0 ? "0" : "") + Hex(value, 2) + "H";
}

using kiv::FieldText;

const _SfrItem* FindSfr(const SfrNames& names, std::uint32_t address) {
    for (int i = 0; names.sfr && i < names.sfrCount; ++i)
        if (names.sfr[i].nAddress == address && names.sfr[i].szName[0]) return &names.sfr[i];
    return nullptr;
}

const _BitSfrItem* FindBitSfr(const SfrNames& names, std::uint32_t address) {
    for (int i = 0; names.bits && i < names.bitCount; ++i)
        if (names.bits[i].nAddress == address && names.bits[i].szName[0]) return &names.bits[i];
    return nullptr;
}

std::string DirectText(std::uint8_t address, const SfrNames& names) {
    if (const _SfrItem* sfr = FindSfr(names, address)) return FieldText(sfr->szName);
    return ByteText(address);
}

std::string BitText(std::uint8_t bit, const SfrNames& names) {
    const std::string index(1, static_cast<char>('0' + bit % 8));
    if (bit < 0x80) return Hex(0x20 + bit / 8, 2) + "H." + index;
    if (const _BitSfrItem* named = FindBitSfr(names, bit)) return FieldText(named->szName);
    if (const _SfrItem* sfr = FindSfr(names, bit & 0xF8)) return FieldText(sfr->szName) + "." + index;
    return ByteText(bit);
}

// SJMP, JC, JNC, JZ and JNZ show their target without a leading "0"; the
// jumps with more operands put one before a leading letter.
bool IsShortJump(Mnemonic m) {
    return m == Mnemonic::SJMP || m == Mnemonic::JC || m == Mnemonic::JNC || m == Mnemonic::JZ ||
           m == Mnemonic::JNZ;
}

std::string OperandText(const isa51::Instruction& in, int index, const std::uint8_t* code,
                        std::uint32_t address, const SfrNames& names) {
    auto byteAt = [&](int offset) { return code[(address + offset) & 0xFFFF]; };
    const int at = in.position[index];
    switch (in.operands[index]) {
    case Operand::A:
        return "A";
    case Operand::C:
        return "C";
    case Operand::AB:
        return "AB";
    case Operand::DPTR:
        return "DPTR";
    case Operand::AtDPTR:
        return "@DPTR";
    case Operand::AtAPlusDPTR:
        return "@A + DPTR";
    case Operand::AtAPlusPC:
        return "@A + PC";
    case Operand::Rn:
        return "R" + std::to_string(in.reg);
    case Operand::AtRi:
        return "@R" + std::to_string(in.reg);
    case Operand::Direct:
        return DirectText(byteAt(at), names);
    case Operand::Data:
        return "#" + ByteText(byteAt(at));
    case Operand::Data16: {
        std::uint32_t value = (byteAt(at) << 8) | byteAt(at + 1);
        return std::string("#") + (value >= 0xA000 ? "0" : "") + Hex(value, 4) + "H";
    }
    case Operand::Addr16:
        return Hex((byteAt(at) << 8) | byteAt(at + 1), 4) + "H";
    case Operand::Addr11: {
        std::uint32_t target = ((std::uint32_t(in.opcode) >> 5) << 8 | byteAt(1)) | ((address + 2) & 0xF800);
        return Hex(target & 0xFFFF, 4) + "H";
    }
    case Operand::Rel: {
        std::uint32_t target = (address + in.length + static_cast<std::int8_t>(byteAt(at))) & 0xFFFF;
        std::string digits = Hex(target, 4);
        if (!IsShortJump(in.mnemonic) && digits[0] >= 'A') digits.insert(0, "0");
        return digits + "H";
    }
    case Operand::Bit:
        return BitText(byteAt(at), names);
    case Operand::NotBit:
        return "/" + BitText(byteAt(at), names);
    case Operand::None:
        break;
    }
    return {};
}

} // namespace

SfrNames SfrNamesOf(const GLOBALDATA* p) {
    SfrNames names;
    const auto* table = static_cast<const _SfrTable*>(kiv::plugin::GetGlobalData(p, SLOT_SFR_TABLE));
    if (!table) return names;
    names.sfr = table->pSfr;
    names.sfrCount = table->pSfr ? std::max(0, table->nSfrCount) : 0;
    names.bits = table->pBitSfr;
    names.bitCount = table->pBitSfr ? std::max(0, table->nBitSfrCount) : 0;
    return names;
}

int InstructionLength(std::uint8_t opcode) {
    return isa51::byOpcode(opcode).length;
}

std::string DisassembleInstruction(const std::uint8_t* code, std::uint32_t address, const SfrNames& names) {
    address &= 0xFFFF;
    const isa51::Instruction& in = isa51::byOpcode(code[address]);
    std::string text = kiv::plugin::PadStringRight(' ', in.name(), 8);
    for (int i = 0; i < in.operandCount; ++i) {
        if (i) text += ",";
        text += OperandText(in, i, code, address, names);
    }
    return text;
}

std::string DisassembleLine(const std::uint8_t* code, std::uint32_t address, const SfrNames& names) {
    address &= 0xFFFF;
    std::string bytes;
    for (int i = 0; i < InstructionLength(code[address]); ++i)
        bytes += Hex(code[(address + i) & 0xFFFF], 2);
    bytes.resize(12, ' ');
    return bytes + DisassembleInstruction(code, address, names);
}

int LineDiassemble(Tq38Driver& driver, GLOBALDATA* p, _DisasmLineRequest* request) {
    if (!request || !request->pText) return 1;
    char* out = request->pText;
    std::memset(out, 0, 256);
    auto unreadable = [&] {
        request->nLength = 1;
        std::strcpy(out, kUnreadableLine);
        return 1;
    };
    const std::uint8_t* image = kiv::plugin::GetDriverBuffer(p);
    if (!image || !kiv::plugin::GetSystemState(p)) return unreadable();
    const auto& work = *reinterpret_cast<const DriverWorkBuffer*>(image);
    const std::uint32_t address = static_cast<std::uint32_t>(request->nAddress) & 0xFFFF;
    auto cached = [&](std::uint32_t offset) { return work.codeValid[(address + offset) & 0xFFFF] != 0; };

    std::uint32_t count;
    if (cached(0))
        count = cached(1) && cached(2) ? 0 : 64;
    else
        count = static_cast<std::uint32_t>(std::clamp(request->nLineCount, 1, 64 / 3 + 1)) * 3;
    count = std::min<std::uint32_t>(count, 64);
    // The read starts at the instruction itself, so its own bytes are always covered.
    std::uint8_t data[64], valid[64];
    _DriverCallBlock block{count, address, 3, data, valid};
    if (driver.ReadSpace(p, Tq38Driver::Space::Code, &block) == 0) return unreadable();

    const int length = InstructionLength(work.codeImage[address]);
    for (int i = 0; i < length; ++i)
        if (!cached(i)) return unreadable();
    request->nLength = static_cast<std::uint32_t>(length);
    std::string line = DisassembleLine(work.codeImage, address, SfrNamesOf(p));
    kiv::GbkCopyToField(out, 256, line);
    return 1;
}

} // namespace kiv::driver
