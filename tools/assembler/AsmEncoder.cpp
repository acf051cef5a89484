// The 8051 instruction encoder: operand forms come from the shared isa51
// table; this file decides operand syntax, type checks, fixups, range checks
// and the generic JMP/CALL.
#include "tools/assembler/AsmMessages.h"
#include "tools/assembler/AsmStatement.h"
#include "tools/isa51/Isa51.h"

namespace qas {

namespace encoder {

// What an operand looks like in the source (fits in four bits).
enum class Shape { A, Rn, AtRi, Imm, Expr, NotBit, C, DPTR, AtDPTR, AtAPlusDPTR, AtAPlusPC, AB };

// reg is set for Rn (0 to 7) and AtRi (0 or 1); value is filled for operands that go through
// evalExpression(), and forward is copied from it.
struct ParsedOperand {
    Shape shape = Shape::Expr;
    int reg = 0;
    AsmToken value;
    bool forward = false;
};

// No form takes more than three operands; further ones are parsed (for
// their errors) and counted, and then match no form.
struct Operands {
    ParsedOperand op[3];
    size_t count = 0;
};

} // namespace encoder

namespace {

using encoder::Shape;
using isa51::Operand;

// The one source shape each operand kind of a form accepts.
constexpr int kNoShape = -1;

// Several kinds share one shape: five of them accept a plain expression. A shape therefore cannot
// tell a data address from a jump target; encodeValue() checks the symbol type later.
constexpr int shapeFor(Operand k) {
    switch (k) {
    case Operand::A:
        return int(Shape::A);
    case Operand::Rn:
        return int(Shape::Rn);
    case Operand::AtRi:
        return int(Shape::AtRi);
    case Operand::Data:
    case Operand::Data16:
        return int(Shape::Imm);
    case Operand::Direct:
    case Operand::Bit:
    case Operand::Addr11:
    case Operand::Addr16:
    case Operand::Rel:
        return int(Shape::Expr);
    case Operand::NotBit:
        return int(Shape::NotBit);
    case Operand::C:
        return int(Shape::C);
    case Operand::DPTR:
        return int(Shape::DPTR);
    case Operand::AtDPTR:
        return int(Shape::AtDPTR);
    case Operand::AtAPlusDPTR:
        return int(Shape::AtAPlusDPTR);
    case Operand::AtAPlusPC:
        return int(Shape::AtAPlusPC);
    case Operand::AB:
        return int(Shape::AB);
    default:
        return kNoShape;
    }
}

// Built at compile time and indexed by the operand kind as a byte. Kinds that shapeFor() does not
// list hold kNoShape, which equals no shape, so fits() refuses them.
struct ShapeTable {
    int8_t of[256] = {};
    constexpr ShapeTable() {
        for (int k = 0; k < 256; ++k)
            of[k] = int8_t(shapeFor(Operand(k)));
    }
};
constexpr ShapeTable kShapes;

bool fits(Shape s, Operand k) {
    return kShapes.of[uint8_t(k)] == int(s);
}

} // namespace

// Returns 0 even on failure; errors are collected through addError(). Operands are parsed
// completely before a form is chosen, because the choice depends on how many there are and what
// they look like.
int CAsmStatement::encodeInstruction(int mnemonic) {
    stmtClass_ = kStmtInstruction;
    context_ = kCtxInstruction;
    const auto m = isa51::Mnemonic(mnemonic);
    encoder::Operands ops;
    if (int rc = parseOperands(ops)) {
        addError(rc);
        return 0;
    }

    // JMP and CALL take the shortest form the target allows.
    if (m == isa51::Mnemonic::JMP || m == isa51::Mnemonic::CALL) {
        // JMP @A+DPTR is the one generic jump without an expression operand, so it goes straight
        // to the form search.
        if (ops.count == 1 && ops.op[0].shape == Shape::AtAPlusDPTR && m == isa51::Mnemonic::JMP)
            return encodeForm(m, ops);
        if (ops.count != 1 || ops.op[0].shape != Shape::Expr) {
            addError(kErrSyntax);
            return 0;
        }
        const AsmToken& v = ops.op[0].value;
        bool extOrSeg = v.kind == kExternal || v.kind == kSegmentName;
        // SJMP, AJMP and ACALL are two bytes long, and their reach is measured from the next
        // instruction. At loc_ 0x07FE that is 0x0800, so a target of 0x0810 lies in the same 2K
        // block and 0x07F0 does not.
        uint32_t after2 = loc_ + 2;
        bool sameBlock = (after2 & 0xF800) == (uint32_t(v.value) & 0xF800);
        // A name unknown in pass 1 and a name defined further down both count as forward. They
        // take the long form, so the length does not change between passes.
        bool forward = ops.op[0].forward;
        if (m == isa51::Mnemonic::JMP) {
            // With loc_ at 0x100, after2 is 0x102 and SJMP is chosen for targets from 0x083 to
            // 0x180. Both addresses must lie in one segment, since only then is their distance
            // fixed before linking.
            int32_t disp = v.value - int32_t(after2);
            if (!forward && v.segment == curSeg_ && !extOrSeg && disp >= -127 && disp <= 126)
                return encodeForm(isa51::Mnemonic::SJMP, ops);
            // The 2K block is known only when both the code and its target are absolute. In a
            // relocatable segment loc_ is just an offset, so the long form is used.
            if (!forward && curSeg_ == 0 && !v.relocatable() && sameBlock)
                return encodeForm(isa51::Mnemonic::AJMP, ops);
            return encodeForm(isa51::Mnemonic::LJMP, ops);
        }
        if (!forward && curSeg_ == 0 && !v.relocatable() && sameBlock)
            return encodeForm(isa51::Mnemonic::ACALL, ops);
        return encodeForm(isa51::Mnemonic::LCALL, ops);
    }
    return encodeForm(m, ops);
}

// Every operand up to the end of the line; 0 or the first error.
int CAsmStatement::parseOperands(encoder::Operands& ops) {
    int firstRc;
    const AsmToken* first = peekToken(firstRc);
    if (!first) return firstRc;
    // An empty operand list is valid here and leaves count at 0; the form search then looks for a
    // form without operands.
    if (!first->endOfLine) {
        encoder::ParsedOperand extra;
        for (;;) {
            // The fourth and later operands share one scratch record, cleared each time, so
            // nothing is written past op[2] while count still grows.
            encoder::ParsedOperand& p =
                ops.count < 3 ? ops.op[ops.count] : (extra = encoder::ParsedOperand());
            if (int rc = parseOperand(p)) return rc;
            ++ops.count;
            if (!matchOp(kOpComma)) break;
        }
    }
    // Anything left after the last operand, such as a second value without a comma, is a syntax
    // error.
    return atEnd() ? 0 : kErrSyntax;
}

// One operand and its shape: a register, @Ri, @DPTR, @A+DPTR/PC, #data,
// /bit or an expression.
int CAsmStatement::parseOperand(encoder::ParsedOperand& p) {
    int peekRc;
    const AsmToken* look = peekToken(peekRc);
    if (!look) return peekRc;
    // The look-ahead stays as it is after consume() until the next token is read.
    const AsmToken& t = *look;
    if (t.endOfLine) return kErrSyntax;
    // Fills in p for a register that can stand as an operand by itself. Others, such as PC, give
    // false and leave p alone.
    auto regShape = [&](int code) -> bool {
        if (code >= kRegR0 && code <= kRegR7) {
            p.shape = Shape::Rn;
            p.reg = code - kRegR0;
        } else if (code == kRegA) {
            p.shape = Shape::A;
        } else if (code == kRegC) {
            p.shape = Shape::C;
        } else if (code == kRegDPTR) {
            p.shape = Shape::DPTR;
        } else if (code == kRegAB) {
            p.shape = Shape::AB;
        } else {
            return false;
        }
        return true;
    };
    // Only a register written directly is taken here. A name that EQU made a register has a symbol
    // index and goes through evalExpression() below.
    if (t.isRegister() && t.symbol < 0) {
        consume();
        return regShape(t.value) ? 0 : kErrSyntax;
    }
    if (t.isOp(kOpAt)) {
        consume();
        // nextToken() reads into the same look-ahead that t refers to, so t no longer means "@"
        // after this. r is a copy and survives the matchOp() and matchReg() calls.
        AsmToken r;
        if (int rc = nextToken(r)) return rc;
        consume();
        if (r.isReg(kRegR0) || r.isReg(kRegR0 + 1)) {
            p.shape = Shape::AtRi;
            p.reg = r.value - kRegR0;
            return 0;
        }
        if (r.isReg(kRegDPTR)) {
            p.shape = Shape::AtDPTR;
            return 0;
        }
        if (r.isReg(kRegA) && matchOp(kOpAdd)) {
            if (matchReg(kRegDPTR)) {
                p.shape = Shape::AtAPlusDPTR;
                return 0;
            }
            if (matchReg(kRegPC)) {
                p.shape = Shape::AtAPlusPC;
                return 0;
            }
        }
        return kErrSyntax;
    }
    if (t.isOp(kOpHash) || t.isOp(kOpDiv)) {
        consume();
        // t may still be read here because no new token has been fetched since consume(). The
        // division sign serves as the prefix of an inverted bit.
        p.shape = t.isOp(kOpHash) ? Shape::Imm : Shape::NotBit;
    } else {
        p.shape = Shape::Expr;
    }
    int rc = evalExpression(p.value, 0x33);
    p.forward = p.value.forward;
    if (rc) return rc;
    if (p.value.isRegister()) {
        // A name defined by EQU as a register stands for that register.
        if (p.shape == Shape::Expr && regShape(p.value.value)) return 0;
        // A register value after "#" or "/" ends here, as does one for which regShape() has no
        // shape.
        return kErrIllegalFactor;
    }
    return 0;
}

// The first form of the mnemonic whose operands fit the shapes, encoded.
int CAsmStatement::encodeForm(isa51::Mnemonic mm, const encoder::Operands& ops) {
    if ((mm == isa51::Mnemonic::PUSH || mm == isa51::Mnemonic::POP) && ops.count == 1 &&
        ops.op[0].shape == Shape::A) {
        addError(kErrPushA);
        return 0;
    }
    // The first form whose operands fit the shapes; the choice depends on
    // nothing else, so it is remembered.
    uint32_t key = ~0u;
    FormChoice* choice = nullptr;
    if (ops.count <= 3) {
        // The mnemonic sits above bit 16, the count in bits 12 to 15 and each shape in four bits
        // below. Two operands of shapes A (0) and Imm (3) give 0x2030 in the low half.
        key = uint32_t(mm) << 16 | uint32_t(ops.count) << 12;
        for (size_t k = 0; k < ops.count; ++k)
            key |= uint32_t(ops.op[k].shape) << (4 * k);
        // The slot is a fold of the key into 256 places. Different keys can share a slot, so the
        // whole key is compared before the stored form is used, and a newer choice replaces the
        // older.
        choice = &formChoices_[(key ^ (key >> 8) ^ (key >> 16)) & 0xFF];
    }
    const isa51::Instruction* form = nullptr;
    if (choice && choice->key == key) {
        form = choice->form;
    } else {
        for (const isa51::Instruction* f : isa51::formsOf(mm)) {
            if (f->operandCount != ops.count) continue;
            bool ok = true;
            for (size_t k = 0; k < ops.count; ++k)
                ok = ok && fits(ops.op[k].shape, f->operands[k]);
            if (ok) {
                form = f;
                break;
            }
        }
        // A failed search is stored too, as a null form, so the same wrong operands give the
        // syntax error without another search.
        if (choice) *choice = {key, form};
    }
    if (!form) {
        addError(kErrSyntax);
        return 0;
    }
    // The register number goes into the low bits of the opcode. A base of 0xE8 with R5 becomes
    // 0xED, and 0xE6 with @R1 becomes 0xE7.
    uint8_t opcode = form->base;
    for (size_t k = 0; k < ops.count; ++k) {
        if (ops.op[k].shape == Shape::Rn)
            opcode = uint8_t(opcode | (ops.op[k].reg & 7));
        else if (ops.op[k].shape == Shape::AtRi)
            opcode = uint8_t(opcode | (ops.op[k].reg & 1));
    }
    // The length is set before the values are checked, so an instruction with a bad value still
    // takes up its space.
    length_ = form->length;
    uint8_t bytes[4] = {opcode, 0, 0, 0};
    const size_t byteCount = length_;
    for (size_t k = 0; k < ops.count; ++k) {
        Operand kind = form->operands[k];
        // Registers occupy no bytes and are skipped. Addr11 is let through regardless, because
        // part of its value goes into the opcode and the rest into byte 1.
        if (isa51::operandBytes(kind) == 0 && kind != Operand::Addr11) continue;
        unsigned pos = kind == Operand::Addr11 ? 1 : form->position[k];
        if (int rc = encodeValue(kind, ops.op[k].value, pos, bytes, byteCount)) {
            if (mm == isa51::Mnemonic::MOV && k == 0 && kind == Operand::Direct && rc == kErrDataExpected)
                errors_.clear(); // the destination's type error stands alone
            addError(rc);
        }
    }
    // errors_ may also hold an undefined name reported by evalPrimary() during parsing. In either
    // case no bytes are stored, so the fixups that would point into them are dropped as well.
    if (!errors_.empty()) {
        fixups_.clear();
        return 0;
    }
    code_.assign(bytes, bytes + byteCount);
    return 0;
}

// One operand value into the bytes, or a fixup; 0 or an error.
int CAsmStatement::encodeValue(isa51::Operand kind, const AsmToken& v, unsigned pos, uint8_t* bytes,
                               size_t byteCount) {
    // A plain number passes each of these type checks; only a value typed for another address
    // space is refused. Immediate data is not checked.
    uint8_t t = v.type;
    switch (kind) {
    case Operand::Direct:
        if (t != kData && t != kNumber) return kErrDataExpected;
        break;
    case Operand::Bit:
    case Operand::NotBit:
        if (t != kBit && t != kNumber) return kErrBitExpected;
        break;
    case Operand::Addr11:
    case Operand::Addr16:
    case Operand::Rel:
        if (t != kCode && t != kNumber) return kErrCodeExpected;
        break;
    default:
        break;
    }
    bool extOrSeg = v.kind == kExternal || v.kind == kSegmentName;
    // HIGH, LOW and bit selection on a relocatable value leave their work pending in v.fixup. A
    // relative or 11-bit field cannot carry such a fixup.
    if (v.fixup != kPendNone) {
        if (kind == Operand::Rel || kind == Operand::Addr11) return kErrBadRelocType;
        bool bitKind = kind == Operand::Bit || kind == Operand::NotBit;
        if (bitKind && v.fixup != kPendConv) return kErrBadRelocType;
        // The base of a relocatable bit must be an external or lie in a segment declared
        // bit-addressable. Segment numbers start at 1, with 0 for absolute, hence the index minus
        // one.
        if (v.fixup == kPendConv) {
            bool ok = v.kind == kExternal ||
                      (v.segment != 0 && v.segment <= segments_.size() &&
                       symbols_[segments_[v.segment - 1]].relocation() == kRelBitAddressable);
            if (!ok) return kErrBitBase;
        }
        bool word = kind == Operand::Data16 || kind == Operand::Addr16;
        // The result of HIGH or LOW is one byte, so in a 16-bit field it belongs in the second,
        // low byte. A field at position 1 gets its fixup at 2, and byte 1 stays 0.
        addFixup(uint8_t(v.fixup), v, word ? pos + 1 : pos, v.value);
        return 0;
    }
    switch (kind) {
    case Operand::Direct:
    case Operand::Data:
        if (v.relocatable())
            addFixup(omf51::kFixByte, v, pos, v.value);
        else
            bytes[pos] = uint8_t(v.value);
        return 0;
    case Operand::Bit:
    case Operand::NotBit:
        if (v.relocatable())
            addFixup(omf51::kFixBit, v, pos, v.value);
        else
            bytes[pos] = uint8_t(v.value);
        return 0;
    case Operand::Data16:
    case Operand::Addr16:
        if (v.relocatable()) {
            addFixup(omf51::kFixWord, v, pos, v.value);
        } else {
            // Words are stored high byte first: 0x1234 becomes 12 34.
            bytes[pos] = uint8_t(v.value >> 8);
            bytes[pos + 1] = uint8_t(v.value);
        }
        return 0;
    case Operand::Rel:
        if (v.segment == curSeg_ && !extOrSeg) {
            // The displacement counts from the next instruction. A three-byte instruction at 0x100
            // aimed at 0x110 stores 0x110 - 0x103 = 0x0D.
            int32_t disp = v.value - int32_t(loc_ + byteCount);
            if (disp < -128 || disp > 127) return kErrOutOfRange;
            bytes[pos] = uint8_t(disp);
        } else {
            addFixup(omf51::kFixRelative, v, pos, v.value - 1);
        }
        return 0;
    case Operand::Addr11:
        if (v.relocatable() || curSeg_ != 0) {
            // The fixup is placed at byte 0, not 1, because the address field begins in the
            // opcode.
            addFixup(omf51::kFixInBlock, v, 0, v.value);
        } else {
            uint32_t after = loc_ + uint32_t(byteCount);
            if ((after & 0xF800) != (uint32_t(v.value) & 0xF800)) return kErrOutOfRange;
            // Address bits 8 to 10 become opcode bits 5 to 7. Target 0x345 with opcode 0x01 gives
            // 0x61 0x45.
            bytes[1] = uint8_t(v.value);
            bytes[0] = uint8_t(bytes[0] | (((v.value >> 8) & 7) << 5));
        }
        return 0;
    default:
        return 0;
    }
}

} // namespace qas
