/*
 * Turns one line of 8051 assembler source into a result held in members: a statement class, code
 * bytes, a length, fixups and recorded errors. processStatement clears that result, looks at the
 * first word and hands the line to the control, name, instruction, directive or macro handler.
 * Handlers share the peeked token, the read position, the current segment and the location
 * counter, which carry over from line to line until resetPassState puts them back for a pass. Pass
 * 1 enters symbols and segments; pass 2 meets them again and recognises each by its defining line.
 * A changed segment must first go through saveLocation, or its counter is lost.
 */
#include "tools/assembler/AsmStatement.h"

#include "tools/assembler/AsmMessages.h"
#include "tools/assembler/AsmWordTable.h"
#include "tools/isa51/Isa51.h"
#include "tools/sfr51/Sfr51.h"

#include <algorithm>
#include <strings.h>
#include <vector>

namespace qas {
namespace {

// The meaning of a reserved word: cls names the group, code the number within it. The handlers
// test cls first and then read code as a number of that group.
struct Word {
    uint8_t cls;
    int code;
};

using ReservedTable = AsmWordTable<Word, 256>;

// The lambda runs on the first call and fills the static table; later calls return the same table.
// Several loops number words by adding an index to the group's first code, so array order and enum
// order must agree.
const ReservedTable& reservedWords() {
    static const ReservedTable words = [] {
        ReservedTable w;
        const char* attrs[] = {"AT", "UNIT", "BITADDRESSABLE", "INPAGE", "INBLOCK", "PAGE", "OVERLAYABLE"};
        // "PAGE" stands at index 5 and so gets kAttrAT + 5. segmentDefinition relies on this run
        // when it accepts kAttrUnit to kAttrOverlayable and thereby refuses AT.
        for (int i = 0; i < 7; ++i)
            w.add(attrs[i], {kClsNone, kAttrAT + i});
        const char* regs[] = {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7"};
        for (int i = 0; i < 8; ++i)
            w.add(regs[i], {kClsValue, kRegR0 + i});
        w.add("A", {kClsValue, kRegA});
        w.add("C", {kClsValue, kRegC});
        w.add("DPTR", {kClsValue, kRegDPTR});
        w.add("PC", {kClsValue, kRegPC});
        w.add("AB", {kClsValue, kRegAB});
        // The instruction set's mnemonics keep their numbers as word codes.
        for (int i = 1; i < isa51::kMnemonicCount; ++i)
            w.add(isa51::mnemonicName(isa51::Mnemonic(i)), {kClsOperator, i});
        // DB and DW take the two codes right after the last mnemonic. One integer under
        // kClsOperator can then tell them from an instruction; a new mnemonic that shifts the
        // count stops the build here until kWordDB follows.
        static_assert(kWordDB == isa51::kMnemonicCount && kWordDW == kWordDB + 1);
        w.add("DB", {kClsOperator, kWordDB});
        w.add("DW", {kClsOperator, kWordDW});
        // CSEG, XSEG, DSEG, ISEG and BSEG stand in the same order as CODE, XDATA, DATA, IDATA and
        // BIT below. Both groups turn into a space type by subtracting their first code, so
        // neither may be reordered alone.
        const char* dirs[] = {"DS",   "DBIT", "PUBLIC", "EXTRN", "NAME", "ORG",  "END",
                              "RSEG", "CSEG", "XSEG",   "DSEG",  "ISEG", "BSEG", "USING"};
        for (int i = 0; i < 14; ++i)
            w.add(dirs[i], {kClsDirective, kDirDS + i});
        const char* defs[] = {"SEGMENT", "EQU", "SET", "CODE", "XDATA", "DATA", "IDATA", "BIT"};
        for (int i = 0; i < 8; ++i)
            w.add(defs[i], {kClsSymbolDef, kDefSegment + i});
        // NUMBER is added apart from the run above, so it has no place in the subtraction that
        // yields a space type; symdefType tests for it by itself.
        w.add("NUMBER", {kClsSymbolDef, kDefNumber});
        w.add("IF", {kClsControl, kCtlIf});
        w.add("ELSEIF", {kClsControl, kCtlElseIf});
        w.add("ELSE", {kClsControl, kCtlElse});
        w.add("ENDIF", {kClsControl, kCtlEndIf});
        return w;
    }();
    return words;
}

// Long and short spellings are separate entries with one code, as "DB" and "DEBUG" both give
// kCtlDebug.
struct ControlEntry {
    const char* name;
    int code;
};

// Sorted by name.
const ControlEntry kControls[] = {
    {"CH", kCtlCh},         {"DB", kCtlDebug},        {"DEBUG", kCtlDebug},  {"ELSE", kCtlElse},
    {"ELSEIF", kCtlElseIf}, {"ENDIF", kCtlEndIf},     {"IC", kCtlInclude},   {"IF", kCtlIf},
    {"INCDIR", kCtlIncDir}, {"INCLUDE", kCtlInclude}, {"LI", kCtlList},      {"LIST", kCtlList},
    {"MACRO", kCtlMacro},   {"MC", kCtlMacro},        {"MO", kCtlMod51},     {"MOD51", kCtlMod51},
    {"NODB", kCtlNoDebug},  {"NODEBUG", kCtlNoDebug}, {"NOLI", kCtlNoList},  {"NOLIST", kCtlNoList},
    {"NOM", kCtlNoMacro},   {"NOMACRO", kCtlNoMacro}, {"NOMO", kCtlNoMod51}, {"NOMOD51", kCtlNoMod51},
    {"NOXR", kCtlNoXref},   {"NOXREF", kCtlNoXref},   {"RESET", kCtlReset},  {"RESTORE", kCtlRestore},
    {"SAVE", kCtlSave},     {"SET", kCtlSet},         {"XR", kCtlXref},      {"XREF", kCtlXref},
};

// Primary controls are accepted until the first statement that is not a control. processStatement
// clears primaryAllowed_ there, and controlLine then reports these codes as misplaced.
bool isPrimary(int code) {
    return code == kCtlDebug || code == kCtlNoDebug || code == kCtlMod51 || code == kCtlNoMod51 ||
           code == kCtlMacro || code == kCtlNoMacro || code == kCtlIncDir;
}

// The MOD51 names: the special function registers and bits of the register
// table's core chip (63 of them).
const std::vector<sfr51::Register>& mod51Names() {
    static const std::vector<sfr51::Register> names = sfr51::RegistersOf(sfr51::kAssemblerChip);
    return names;
}

// Maps a definition word to a symbol type: CODE gives 0, XDATA 1, DATA 2. Callers pass CODE to BIT
// or NUMBER; EQU, SET and SEGMENT lie below kDefCode and would wrap in the cast.
uint8_t symdefType(int code) {
    return code == kDefNumber ? uint8_t(kNumber) : uint8_t(code - kDefCode);
}

} // namespace

CAsmStatement::CAsmStatement() = default;

int CAsmStatement::controlCode(const std::string& word) {
    // The binary search compares bytes, so it finds words in the table's upper case. "nolist"
    // sorts behind every entry, misses here, and is found by the scan below that ignores case. An
    // unknown word gives -1.
    auto cmp = [](const ControlEntry& e, const std::string& w) { return std::string_view(e.name) < w; };
    auto it = std::lower_bound(std::begin(kControls), std::end(kControls), word, cmp);
    if (it != std::end(kControls) && word == it->name) return it->code;
    for (const auto& e : kControls)
        if (strcasecmp(e.name, word.c_str()) == 0) return e.code;
    return -1;
}

// code is written even when the result is false: it is then -1, the negative value that
// controlLine takes for a word naming no control.
bool CAsmStatement::lookupControl(const std::string& word, int& code) {
    code = controlCode(word);
    return code >= 0;
}

bool CAsmStatement::lookupReserved(const std::string& word, AsmToken& out) {
    // The statement words are searched first and the expression words of the base class second, so
    // a word present in both takes its meaning from this table.
    const Word* w = reservedWords().find(word);
    if (!w) return CAsmExpression::lookupReserved(word, out);
    out.clearFields();
    out.cls = w->cls;
    out.type = kReserved;
    out.kind = kPublic;
    out.value = w->code;
    out.known = true;
    out.mnemonic = w->cls == kClsOperator;
    return true;
}

// A switch that was not set reads as 0, the same as one that was reset. The comparison ignores
// case, as it does in setSwitches, so "Fast" and "FAST" are one switch.
int32_t CAsmStatement::switchValue(const std::string& name) {
    for (const auto& [n, v] : switches_)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
    return 0;
}

// Puts back what depends on the position in the source. The symbol and segment lists stay, because
// pass 2 has to find what pass 1 entered.
void CAsmStatement::resetPassState() {
    loc_ = 0;
    curSeg_ = 0;
    curSegType_ = kCode;
    absSegments_.clear();
    // The largest low with a high of 0 is an empty range. The first reach of 10 to 13 then sets
    // both ends, through min and max, without a special case.
    absLow_ = ~0u;
    absHigh_ = 0;
    newContent_ = true;
    endSeen_ = false;
    primaryAllowed_ = true;
    saveStack_.clear();
    condLevel_ = 0;
    skipping_ = false;
    usingBank_ = -1;
    // Bit 0 is set from the start, so bank 0 counts as used even without a USING line.
    bankMask_ = 1;
    lineCounter_ = 0;
    // A segment's name symbol holds its location counter while another segment is selected.
    // Without this reset, pass 2 would resume each segment where pass 1 ended instead of at 0.
    for (int idx : segments_)
        symbols_[idx].value = 0;
}

// Records the error itself, so a caller that gets false just returns.
bool CAsmStatement::lineMustEnd() {
    if (atEnd()) return true;
    addError(kErrSyntax);
    return false;
}

bool CAsmStatement::readDirectiveName(std::string& name) {
    // The name is read as plain text from the line, not as a token already looked up, so a name
    // that is not yet defined is no error at this point. A peeked token would be out of step with
    // that reading and is dropped. A quoted string or the end of the line is refused.
    haveLook_ = false;
    size_t s, e;
    bool str, eol;
    if (int rc = readTokenText(name, s, e, str, eol)) {
        addError(rc);
        return false;
    }
    if (str || eol) {
        addError(kErrSyntax);
        return false;
    }
    return true;
}

void CAsmStatement::loadMod51() {
    // Loads once, and only while the table holds exactly 8 symbols. The call comes with the first
    // statement that is not a control, when the MOD51 and NOMOD51 controls ahead of it have had
    // their effect.
    if (!mod51_ || mod51Loaded_ || symbols_.size() != 8) return;
    mod51Loaded_ = true;
    for (const sfr51::Register& r : mod51Names()) {
        AsmSymbol s;
        s.kind = kOrdinary;
        // kNeverUsed in place of a line number marks the symbol as predefined; the NAME directive
        // tests for it.
        s.defLine = kNeverUsed;
        s.type = r.bit ? kBit : kData;
        s.value = r.address;
        s.name = r.name;
        insertSymbol(s);
    }
}

// The number of units the current segment may hold, also used as the highest counter ORG accepts.
// The relocation attribute can be tighter than the space: an INPAGE segment in CODE gets 256, not
// 65536.
uint32_t CAsmStatement::segmentLimit() const {
    if (curSeg_ != 0) {
        switch (symbols_[segments_[curSeg_ - 1]].relocation()) {
        case kRelBitAddressable:
            // The 8051 has 16 bytes of internal RAM whose bits can be addressed one by one.
            return 16;
        case kRelInPage:
            return 256;
        case kRelInBlock:
            return 2048;
        default:
            break;
        }
        // The object records a relocatable segment's size in 16 bits, and a
        // size of 0 marks it empty: such a segment holds at most FFFFH bytes.
        return std::min<uint32_t>(spaceLimit(curSegType_), 0xFFFF);
    }
    return spaceLimit(curSegType_);
}

// The result is a count, not a last address, and its unit depends on the space: 128 bits for BIT,
// 128 bytes for DATA. 65536 does not fit 16 bits, hence the wider return type.
uint32_t CAsmStatement::spaceLimit(uint8_t type) {
    switch (type) {
    case kData:
        return 128;
    case kIData:
        return 256;
    case kBit:
        return 128;
    default:
        return 65536;
    }
}

// The range is half open: to is one past the last address, as saveLocation takes the difference of
// the two ends for a size.
void CAsmStatement::noteAbsoluteReach(uint32_t from, uint32_t to) {
    absLow_ = std::min(absLow_, from);
    absHigh_ = std::max(absHigh_, to);
}

void CAsmStatement::saveLocation() {
    // The reach is copied and emptied at once, so that the next segment starts with no range of
    // its own whichever way this function returns.
    const uint32_t low = absLow_, high = absHigh_;
    absLow_ = ~0u;
    absHigh_ = 0;
    if (curSeg_ != 0) {
        // A relocatable segment keeps its counter in its name symbol, where RSEG reads it back.
        // curSeg_ counts from 1, hence the index minus one.
        symbols_[segments_[curSeg_ - 1]].value = uint16_t(loc_);
        return;
    }
    AbsSegment* entry = nullptr;
    // The search runs backwards because every AT adds another record of the same type, and the
    // newest is the one in use.
    for (auto it = absSegments_.rbegin(); it != absSegments_.rend(); ++it) {
        if (it->type == curSegType_) {
            entry = &*it;
            break;
        }
    }
    // A pass begins in the absolute CODE segment without a record for it, so leaving it for the
    // first time creates one with base 0.
    if (!entry) entry = &absSegments_.emplace_back(AbsSegment{curSegType_, 0, 0});
    entry->counter = loc_;
    entry->low = std::min(entry->low, low);
    entry->high = std::max(entry->high, high);
    // From the base up to the counter, widened to what was reached; a counter
    // moved below the base by ORG adds nothing (it never wraps the size).
    uint32_t from = entry->at, to = std::max<uint32_t>(entry->at, loc_);
    // With a base of 0, a reach of 100H to 103H and a counter put back to 0, from and to are
    // equal. They first move to 100H, then to grows to 103H: base 100H, size 3. With the counter
    // at 103H instead, the region keeps its base 0 and has size 103H.
    if (entry->low < entry->high) {
        if (to == from) from = to = entry->low;
        from = std::min(from, entry->low);
        to = std::max(to, entry->high);
    }
    entry->base = uint16_t(from);
    entry->size = to - from;
}

void CAsmStatement::selectAbsolute(uint8_t type, bool at, uint32_t base) {
    // This must come before curSeg_ and curSegType_ change, since it files the counter under the
    // segment they name.
    saveLocation();
    curSeg_ = 0;
    curSegType_ = type;
    newContent_ = true;
    // AT opens a new record even if the space already has one. Without AT, the newest record of
    // that space resumes at its stored counter, or a first one starts at 0.
    if (at) {
        AbsSegment& entry = absSegments_.emplace_back(AbsSegment{type, uint16_t(base), 0});
        entry.at = uint16_t(base);
        entry.counter = base & 0xFFFF;
        loc_ = base & 0xFFFF;
        return;
    }
    for (auto it = absSegments_.rbegin(); it != absSegments_.rend(); ++it) {
        if (it->type == type) {
            loc_ = it->counter;
            return;
        }
    }
    absSegments_.push_back({type, 0, 0});
    loc_ = 0;
}

// Tells what the fixup's id counts: 2 an external, 0 a segment by its name, 1 the segment an
// ordinary symbol lies in.
uint8_t CAsmStatement::fixupBlock(const AsmToken& v) const {
    if (v.kind == kExternal) return 2;
    if (v.kind == kSegmentName) return 0;
    return 1;
}

uint8_t CAsmStatement::fixupId(const AsmToken& v) const {
    // Externals are numbered from 1 in their symbol but from 0 in a fixup, so the third one,
    // segment 3, gets id 2. Segment numbers go in as they are.
    return v.kind == kExternal ? uint8_t(v.segment - 1) : v.segment;
}

// position is an index into the code_ bytes of this statement. The offset is cut to 16 bits, so -1
// is stored as FFFFH.
void CAsmStatement::addFixup(uint8_t type, const AsmToken& v, uint32_t position, int32_t offset) {
    StmtFixup f;
    f.type = type;
    f.block = fixupBlock(v);
    f.id = fixupId(v);
    f.offset = uint16_t(offset);
    f.position = position;
    fixups_.push_back(f);
}

// Returns 0 for a line that is dealt with, also when an error was recorded for it; other values
// come up from a handler. Everything describing the previous line is cleared first, because many
// branches return without setting it.
int CAsmStatement::processStatement() {
    startStatement();
    stmtClass_ = kStmtNone;
    code_.clear();
    length_ = 0;
    fixups_.clear();
    consumed_ = false;
    isReg_ = false;
    macroLine_ = false;
    replayable_ = false;
    lineWord_ = -1;

    int rc = 0;
    const AsmToken* look = peekToken(rc);
    // Lines being recorded for a macro or skipped by a conditional must not come this way, or they
    // would be assembled. look points at the peeked token, so its code is copied before consume.
    if (look && look->cls == kClsOperator && look->mnemonic && !recordingBody() && !skipping_) {
        // An instruction, DB or DW: the common line, taken without a copy of its word.
        const int word = look->value;
        lineWord_ = word;
        consume();
        primaryAllowed_ = false;
        loadMod51();
        if (curSegType_ != kCode) {
            addError(kErrBadSegment);
            return 0;
        }
        replayable_ = true;
        if (word == kWordDB || word == kWordDW) return dataDirective(word == kWordDW);
        return encodeInstruction(word);
    }
    AsmToken t;
    if (look) t = *look;
    // Recording comes before every other test. A first token that cannot be read is passed on as
    // an empty one, so it raises no error while the body is taken down.
    if (recordingBody()) return recordLine(rc ? AsmToken() : t);
    if (skipping_) {
        // The body's own ENDM still ends an expansion.
        if (rc == 0 && t.cls == kClsMacro && t.value == kMacEndm && inExpansion_) {
            consume();
            return macroWord(t, nullptr);
        }
        // In a skipped region the conditional controls still count, to keep the nesting right and
        // to find the branch that ends the skipping. All other lines fall through to the return,
        // whatever errors they hold.
        if (rc == 0 && t.cls == kClsControl) {
            consume();
            int code = t.value;
            if (code == kCtlIf || code == kCtlElseIf || code == kCtlElse || code == kCtlEndIf)
                return conditional(code, t.dollar);
        }
        return 0;
    }
    if (rc) {
        addError(rc);
        return 0;
    }
    // An empty line returns before primaryAllowed_ is cleared, so blank lines may stand between
    // primary controls.
    if (t.endOfLine) return 0;
    if (t.cls == kClsControl) {
        consume();
        return controlLine(t);
    }
    primaryAllowed_ = false;
    // The token was looked up before the MOD51 names were entered, so it may still say newName for
    // one of them. It is searched again, and a first statement that tries to define such a name is
    // reported.
    if (!mod51Loaded_) {
        loadMod51();
        if (t.newName && findSymbol(t.text) >= 0) {
            addError(kErrRedefined);
            return 0;
        }
    }
    if (t.cls == kClsValue && (t.newName || t.symbol >= 0)) {
        consume();
        return nameStatement(t);
    }
    if (t.cls == kClsOperator && t.mnemonic) {
        consume();
        if (curSegType_ != kCode) {
            addError(kErrBadSegment);
            return 0;
        }
        replayable_ = true;
        if (t.value == kWordDB || t.value == kWordDW) return dataDirective(t.value == kWordDW);
        return encodeInstruction(t.value);
    }
    if (t.cls == kClsDirective) {
        consume();
        stmtClass_ = kStmtDirective;
        return directive(t.value);
    }
    if (t.cls == kClsMacro) {
        consume();
        return macroWord(t, nullptr);
    }
    addError(kErrUnknownInstruction);
    return 0;
}

// ---- controls ----

int CAsmStatement::controlLine(const AsmToken& t) {
    int code = t.value;
    if (code < 0) {
        // A "$" word that names no control.
        if (!primaryAllowed_) addError(kErrMisplacedPrimary);
        return 0;
    }
    // conditional, called below, records its own errors, while doControl returns a code that still
    // has to be sorted here, so the placement test comes before both.
    if (isPrimary(code) && !primaryAllowed_) {
        addError(kErrMisplacedPrimary);
        return 0;
    }
    if (code == kCtlIf || code == kCtlElseIf || code == kCtlElse || code == kCtlEndIf)
        return conditional(code, t.dollar);
    int rc = doControl(code, false);
    // Codes above 80 go up to the caller unchanged; smaller ones are errors of this line and are
    // recorded here.
    if (rc > 80) return rc;
    if (rc) addError(rc);
    return 0;
}

// Reads a parenthesised raw argument: "(" blanks text ")". Returns the text
// or sets `error`.
static std::string rawArgument(const std::string& line, size_t& pos, int& error) {
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    if (pos >= line.size() || line[pos] != '(') {
        error = kErrBadControl;
        return {};
    }
    // The first closing bracket ends the argument, so brackets do not nest. "()" yields an empty
    // text with error 0, which is why failure is reported apart from the text.
    size_t close = line.find(')', pos + 1);
    if (close == std::string::npos) {
        error = kErrBadControl;
        return {};
    }
    std::string arg = line.substr(pos + 1, close - pos - 1);
    pos = close + 1;
    error = 0;
    return arg;
}

// Serves both source lines and the command line, so it returns an error code instead of recording
// it. INCLUDE is the one control refused on the command line.
int CAsmStatement::doControl(int code, bool commandLine) {
    switch (code) {
    case kCtlDebug:
        debug_ = true;
        return 0;
    case kCtlNoDebug:
        debug_ = false;
        return 0;
    case kCtlMod51:
        mod51_ = true;
        return 0;
    case kCtlNoMod51:
        mod51_ = false;
        return 0;
    case kCtlMacro:
        macroOn_ = true;
        return 0;
    case kCtlNoMacro:
        macroOn_ = false;
        return 0;
    case kCtlList:
        list_ = true;
        return 0;
    case kCtlNoList:
        list_ = false;
        return 0;
    case kCtlCh:
        chinese_ = true;
        return 0;
    case kCtlXref:
    case kCtlNoXref:
        return 0;
    case kCtlSave:
        // Up to nine settings can be stacked, and the listing switch is the only one SAVE keeps.
        if (saveStack_.size() >= 9) return kErrNesting;
        saveStack_.push_back(list_);
        return 0;
    case kCtlRestore:
        if (saveStack_.empty()) return kErrUnbalancedSave;
        list_ = saveStack_.back();
        saveStack_.pop_back();
        return 0;
    case kCtlSet:
        // SET and RESET share one parser and differ in the value a bare name gets: SET(a=3,b)
        // makes a 3 and b 1, while RESET(b) makes it 0.
        return setSwitches(1);
    case kCtlReset:
        return setSwitches(0);
    case kCtlIncDir: {
        haveLook_ = false;
        int error = 0;
        std::string arg = rawArgument(line_, pos_, error);
        if (error) return error;
        size_t start = 0;
        // Splits at semicolons and trims blanks, so "inc; lib;" adds "inc" and "lib". The last
        // semicolon leaves start equal to the size, where substr gives an empty text that is not
        // added.
        while (start <= arg.size()) {
            size_t semi = arg.find(';', start);
            std::string dir = arg.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
            while (!dir.empty() && dir.back() == ' ')
                dir.pop_back();
            while (!dir.empty() && dir.front() == ' ')
                dir.erase(0, 1);
            if (!dir.empty()) includeDirs_.push_back(dir);
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        return 0;
    }
    case kCtlInclude:
        if (commandLine) return kErrGeneralInInvocation;
        return includeFile();
    default:
        return kErrBadControl;
    }
}

// Each name takes effect as soon as it is read, so in a list that fails halfway the names before
// the fault keep their new values.
int CAsmStatement::setSwitches(int32_t defaultValue) {
    if (!matchOp(kOpLParen)) return kErrMissingOpen;
    for (;;) {
        haveLook_ = false;
        std::string name;
        size_t s, e;
        bool str, eol;
        if (int rc = readTokenText(name, s, e, str, eol)) return rc;
        if (str || eol || name.empty() || !IsNameStart(static_cast<unsigned char>(name[0])))
            return kErrSyntax;
        int32_t value = defaultValue;
        if (matchOp(kOpEq)) {
            AsmToken v;
            context_ = kCtxDirective;
            if (int rc = evalExpression(v, 0x33)) return rc;
            if (v.isRegister()) return kErrIllegalFactor;
            value = v.value;
        }
        bool found = false;
        for (auto& [n, v] : switches_) {
            if (strcasecmp(n.c_str(), name.c_str()) == 0) {
                v = value;
                found = true;
            }
        }
        if (!found) switches_.emplace_back(name, value);
        if (matchOp(kOpComma)) continue;
        if (matchOp(kOpRParen)) return 0;
        return kErrMissingClose;
    }
}

int CAsmStatement::conditional(int code, bool switches) {
    // switches is true for the form with a dollar sign. evalSwitches_ is raised for this one
    // expression and lowered before the result is tested, so a failure cannot leave it on for
    // later lines.
    auto evaluate = [&](int32_t& value) -> int {
        AsmToken v;
        evalSwitches_ = switches;
        context_ = kCtxDirective;
        int rc = evalExpression(v, 0);
        evalSwitches_ = false;
        if (rc) return rc;
        if (v.isRegister()) return kErrIllegalFactor;
        // The error is recorded but the call succeeds with value 0. An IF therefore still opens
        // its level, and its ENDIF finds a partner.
        if (v.relocatable()) {
            addError(kErrAbsoluteRequired);
            value = 0;
            return 0;
        }
        value = v.value;
        return 0;
    };
    switch (code) {
    case kCtlIf: {
        // An IF inside skipped text is not evaluated. State 255 means that no branch of this level
        // may become active, and the saved true makes its ENDIF return to skipping.
        if (skipping_) {
            if (condLevel_ >= 10) return 0;
            ++condLevel_;
            condState_[condLevel_] = 255;
            condSavedSkip_[condLevel_] = true;
            return 0;
        }
        int32_t value = 0;
        if (int rc = evaluate(value)) {
            addError(rc);
            return 0;
        }
        if (condLevel_ >= 10) {
            addError(kErrNesting);
            return 0;
        }
        ++condLevel_;
        condSavedSkip_[condLevel_] = false;
        // State 1 means a branch of this level has been taken, 0 that none has. For IF 0, ELSEIF
        // 1, ELSE the state goes 0, 1, 1, and only the middle part is assembled.
        condState_[condLevel_] = value ? 1 : 0;
        skipping_ = value == 0;
        return 0;
    }
    case kCtlElseIf:
    case kCtlElse: {
        if (condLevel_ == 0) {
            addError(kErrUnbalancedIf);
            return 0;
        }
        uint8_t& state = condState_[condLevel_];
        if (state == 255) return 0;
        int32_t value = 1;
        // The condition is evaluated only while no branch has been taken, so an ELSEIF behind a
        // taken branch can hold an undefined name without an error. ELSE keeps the value 1.
        if (code == kCtlElseIf && state == 0) {
            if (int rc = evaluate(value)) {
                addError(rc);
                value = 0;
            }
        }
        skipping_ = true;
        if (state == 0 && value) {
            skipping_ = false;
            state = 1;
        }
        return 0;
    }
    case kCtlEndIf:
        if (condLevel_ == 0) {
            addError(kErrUnbalancedIf);
            return 0;
        }
        // Back to the mode in force before the matching IF. Text after ENDIF is an error only if
        // that mode assembles lines.
        skipping_ = condSavedSkip_[condLevel_];
        --condLevel_;
        if (!skipping_) lineMustEnd();
        return 0;
    }
    return 0;
}

// ---- names and symbol definitions ----

bool CAsmStatement::checkRedefinition(const AsmToken& name, bool defining, int& idx) {
    // On true, idx tells the caller what to do: negative for a new name, an index for a symbol
    // that may be overwritten, and -2 for one this very line defined in pass 1. The last case
    // relies on both passes counting lines alike.
    idx = findSymbol(name.text);
    if (idx < 0) return true;
    const AsmSymbol& s = symbols_[idx];
    if (s.redefinable && s.kind == kOrdinary) return true;
    if (pass_ == 2 && s.defLine == lineCounter_ && s.kind != kBankAlias) {
        idx = -2; // defined by this very line in pass 1
        return true;
    }
    addError(kErrRedefined);
    return false;
}

void CAsmStatement::defineValue(const AsmToken& name, uint8_t type, uint8_t segment, uint8_t kind,
                                int32_t value, bool redefinable) {
    int idx;
    if (!checkRedefinition(name, true, idx)) return;
    // Must be tested before idx < 0 below, as -2 would otherwise be entered as a new symbol.
    if (idx == -2) return;
    AsmSymbol s;
    s.kind = kind;
    s.redefinable = redefinable;
    s.defLine = lineCounter_;
    s.segment = segment;
    s.type = type;
    // Values are kept in 16 bits, so -1 becomes FFFFH.
    s.value = uint16_t(value);
    s.name = name.text;
    if (idx < 0) {
        insertSymbol(s);
    } else {
        // A name first defined by SET stays redefinable, whatever word defines it next.
        s.redefinable = s.redefinable || symbols_[idx].redefinable;
        s.kind = symbols_[idx].kind == kPublic ? uint8_t(kPublic) : s.kind;
        symbols_[idx] = s;
    }
}

// The first word is already known to be a name; the second decides between a label, a macro
// definition, a segment and a symbol definition.
int CAsmStatement::nameStatement(const AsmToken& name) {
    int peekRc;
    const AsmToken* look = peekToken(peekRc);
    if (!look) {
        addError(peekRc);
        return 0;
    }
    const AsmToken& t = *look;
    if (t.isOp(kOpColon)) {
        consume();
        // The label gets the counter as it stands before the rest of the line, so it names the
        // first byte of what follows it.
        defineValue(name, curSegType_, curSeg_, kOrdinary, int32_t(loc_), false);
        return afterLabel();
    }
    if (t.cls == kClsMacro && t.value == kMacMacro) {
        consume();
        return macroDefinition(name);
    }
    if (t.cls == kClsSymbolDef) {
        // t refers to the peeked token, so the word is copied before consume lets that token be
        // replaced.
        AsmToken word = t;
        consume();
        if (word.value == kDefSegment) return segmentDefinition(name);
        return symbolDefinition(name, word);
    }
    addError(kErrSyntax);
    return 0;
}

int CAsmStatement::afterLabel() {
    int peekRc;
    const AsmToken* look = peekToken(peekRc);
    if (!look) {
        addError(peekRc);
        return 0;
    }
    const AsmToken& t = *look;
    const int value = t.value;
    // A label may stand alone or precede an instruction, DB, DW, DS, DBIT or a macro call. A
    // second label or another directive ends in the syntax error below.
    if (t.endOfLine) return 0;
    if (t.cls == kClsOperator && t.mnemonic) {
        consume();
        if (curSegType_ != kCode) {
            addError(kErrBadSegment);
            return 0;
        }
        replayable_ = true; // a label before it: pass 2 finds it defined by this very line
        if (value == kWordDB || value == kWordDW) return dataDirective(value == kWordDW);
        return encodeInstruction(value);
    }
    if (t.cls == kClsDirective && (value == kDirDS || value == kDirDBIT)) {
        consume();
        return directive(value);
    }
    if (t.cls == kClsMacro && value != kMacMacro && value != kMacEndm && value != kMacLocal &&
        value != kMacExitm) {
        AsmToken word = t;
        consume();
        return macroWord(word, nullptr);
    }
    addError(kErrSyntax);
    return 0;
}

int CAsmStatement::symbolDefinition(const AsmToken& name, const AsmToken& word) {
    stmtClass_ = kStmtSymbol;
    context_ = kCtxSymbolDef;
    AsmToken v;
    // EQU and SET take over the type of the expression and may name a register. The other words
    // impose their own type and accept a plain number or a value already of that type.
    bool plain = word.value == kDefEqu || word.value == kDefSet;
    if (int rc = evalExpression(v, plain ? 0 : 0x33)) {
        addError(rc);
        stmtClass_ = kStmtNone;
        return 0;
    }
    if (v.kind == kExternal || v.kind == kSegmentName) {
        // A symbol cannot stand for an external or a segment's base.
        addError(kErrBadSimpleRelocatable);
        stmtClass_ = kStmtNone;
        return 0;
    }
    uint8_t type;
    if (plain) {
        if (v.isRegister()) {
            // Only R0 to R7 and A can be given another name; DPTR, C, PC and AB are refused.
            if (!((v.value >= kRegR0 && v.value <= kRegR7) || v.value == kRegA)) {
                addError(kErrBadEquSet);
                stmtClass_ = kStmtNone;
                return 0;
            }
            isReg_ = true;
        }
        type = v.type;
    } else {
        if (v.isRegister()) {
            addError(kErrIllegalFactor);
            stmtClass_ = kStmtNone;
            return 0;
        }
        type = symdefType(word.value);
        // A plain 30H becomes a DATA address under DATA, but a CODE label there is an error. The
        // message number is the first one plus the type, so those messages must follow the order
        // of the space types.
        if (v.type != kNumber && v.type != type) {
            addError(kErrCodeExpected + (type == kNumber ? 0 : type));
            stmtClass_ = kStmtNone;
            return 0;
        }
    }
    // Checked before the definition, so a line with trailing text defines nothing.
    if (!lineMustEnd()) {
        stmtClass_ = kStmtNone;
        return 0;
    }
    symValue_ = v.value;
    // defineValue returns no result; a grown error count is how its failure is noticed here.
    size_t before = errors_.size();
    defineValue(name, type, v.segment, kOrdinary, v.value, word.value == kDefSet);
    if (errors_.size() != before) stmtClass_ = kStmtNone;
    return 0;
}

int CAsmStatement::segmentDefinition(const AsmToken& name) {
    AsmToken t;
    if (int rc = nextToken(t)) {
        addError(rc);
        return 0;
    }
    // The space is required, from CODE to BIT; the relocation attribute behind it is optional and
    // defaults to UNIT.
    if (t.cls != kClsSymbolDef || t.value < kDefCode || t.value > kDefBit) {
        addError(kErrSyntax);
        return 0;
    }
    consume();
    uint8_t type = uint8_t(t.value - kDefCode);
    uint8_t reloc = kRelUnit;
    AsmToken r;
    if (int rc = nextToken(r)) {
        addError(rc);
        return 0;
    }
    if (!r.endOfLine) {
        if (r.cls != kClsNone || r.value < kAttrUnit || r.value > kAttrOverlayable) {
            addError(kErrSyntax);
            return 0;
        }
        consume();
        // Each attribute fits certain spaces only: BITADDRESSABLE needs DATA, INBLOCK needs CODE,
        // INPAGE and PAGE need CODE or XDATA, and OVERLAYABLE takes anything but CODE.
        bool ok = true;
        switch (r.value) {
        case kAttrUnit:
            reloc = kRelUnit;
            break;
        case kAttrBitAddressable:
            reloc = kRelBitAddressable;
            ok = type == kData;
            break;
        case kAttrInPage:
            reloc = kRelInPage;
            ok = type == kCode || type == kXData;
            break;
        case kAttrPage:
            reloc = kRelPage;
            ok = type == kCode || type == kXData;
            break;
        case kAttrInBlock:
            reloc = kRelInBlock;
            ok = type == kCode;
            break;
        case kAttrOverlayable:
            reloc = kRelOverlayable;
            ok = type != kCode;
            break;
        }
        if (!ok) {
            addError(kErrBadRelocType);
            return 0;
        }
        if (!lineMustEnd()) return 0;
    }
    int idx;
    // In pass 2 the segment already exists from this same line, reported as -2, and is left as
    // pass 1 made it.
    if (!checkRedefinition(name, true, idx) || idx == -2) return 0;
    if (idx >= 0) {
        addError(kErrRedefined); // a SET symbol cannot become a segment
        return 0;
    }
    // Segment numbers fit one byte and 0 stands for the absolute segments, which leaves 1 to 255.
    if (segments_.size() >= 255) {
        addError(kErrSegmentLimit);
        return 0;
    }
    AsmSymbol s;
    s.kind = kSegmentName;
    s.defLine = lineCounter_;
    s.segment = uint8_t(segments_.size() + 1);
    // One byte holds both facts: the space type in the low four bits and the relocation above it.
    // Type 2 with relocation 3 gives 32H.
    s.type = uint8_t(type | (reloc << 4));
    s.value = 0;
    s.name = name.text;
    // The position in segments_ must stay the segment number minus one, since other methods index
    // by it.
    segments_.push_back(insertSymbol(s));
    return 0;
}

// ---- directives ----

int CAsmStatement::dataDirective(bool words) {
    // An item that fails ends the line, but the bytes before it stay and length_ is still set from
    // them.
    stmtClass_ = kStmtDirective;
    context_ = kCtxInstruction;
    for (;;) {
        // A string item is taken as text when it stands alone. The item is
        // peeked as a token first, so that a macro argument is in place.
        AsmToken first;
        if (int rc = nextToken(first)) {
            addError(rc);
            break;
        }
        // Remembers where the item begins. 'A'+1 starts with a string too, and when no comma or
        // line end follows it, the item is read again from here as an expression.
        size_t save = lookStart_;
        bool itemDone = false;
        if (first.isString && !words) {
            consume();
            AsmToken next;
            if (nextToken(next) == 0 && (next.endOfLine || next.isOp(kOpComma))) {
                // The first and last characters are the quotes and are left out: 'abc' gives 61H,
                // 62H, 63H, and an empty string gives no byte.
                for (size_t i = 1; i + 1 < first.text.size(); ++i)
                    code_.push_back(uint8_t(first.text[i]));
                itemDone = true;
            }
        }
        if (!itemDone) {
            haveLook_ = false;
            pos_ = save;
            AsmToken v;
            if (int erc = evalExpression(v, 0x33)) {
                addError(erc);
                break;
            }
            if (v.isRegister()) {
                addError(kErrIllegalFactor);
                break;
            }
            uint32_t at = uint32_t(code_.size());
            if (!words) {
                // A value settled later gets a 0 as placeholder and a fixup for it; the pending
                // HIGH or LOW decides which byte of the final address goes in.
                if (v.relocatable() || v.fixup != kPendNone) {
                    uint8_t type = v.fixup == kPendHigh  ? omf51::kFixHigh
                                   : v.fixup == kPendLow ? omf51::kFixLow
                                                         : omf51::kFixByte;
                    addFixup(type, v, at, v.value);
                    code_.push_back(0);
                } else {
                    code_.push_back(uint8_t(v.value));
                }
            } else {
                if (v.fixup == kPendHigh || v.fixup == kPendLow) {
                    // The result of HIGH or LOW is a single byte. Words are stored high byte
                    // first, so it belongs in the second byte, at + 1.
                    addFixup(v.fixup == kPendHigh ? omf51::kFixHigh : omf51::kFixLow, v, at + 1, v.value);
                    code_.push_back(0);
                    code_.push_back(0);
                } else if (v.relocatable()) {
                    addFixup(omf51::kFixWord, v, at, v.value);
                    code_.push_back(0);
                    code_.push_back(0);
                } else {
                    // High byte first: 1234H becomes 12H, 34H.
                    code_.push_back(uint8_t(v.value >> 8));
                    code_.push_back(uint8_t(v.value));
                }
            }
        }
        if (matchOp(kOpComma)) continue;
        lineMustEnd();
        break;
    }
    length_ = uint32_t(code_.size());
    return 0;
}

int CAsmStatement::directive(int code) {
    context_ = kCtxDirective;
    // Records its own errors, so callers just return on false. DS and ORG pass false and accept a
    // relocatable value; DBIT, USING and a base after AT need an absolute one.
    auto evalAbsolute = [&](AsmToken& v, bool requireAbsolute) -> bool {
        if (int rc = evalExpression(v, 0)) {
            addError(rc);
            return false;
        }
        if (v.isRegister()) {
            addError(kErrIllegalFactor);
            return false;
        }
        if (requireAbsolute && v.relocatable()) {
            addError(kErrAbsoluteRequired);
            return false;
        }
        return true;
    };
    switch (code) {
    case kDirDS: {
        if (curSegType_ == kBit) {
            addError(kErrBadSegment);
            return 0;
        }
        AsmToken v;
        if (!evalAbsolute(v, false) || !lineMustEnd()) return 0;
        stmtClass_ = kStmtReserve;
        // A negative count or one past 64 KB would wrap the location counter.
        if (v.value < 0 || v.value > 0xFFFF) {
            addError(kErrSegmentLimit);
            return 0;
        }
        // Only the length is set; loc_ is not moved here.
        length_ = uint32_t(v.value);
        // Set here as at ORG and at a segment change: the next code bytes do not follow directly
        // on the last ones.
        newContent_ = true;
        return 0;
    }
    case kDirDBIT: {
        if (curSegType_ != kBit) {
            addError(kErrBadSegment);
            return 0;
        }
        AsmToken v;
        if (!evalAbsolute(v, true) || !lineMustEnd()) return 0;
        stmtClass_ = kStmtReserve;
        if (v.value < 0 || v.value > 0xFFFF) {
            addError(kErrSegmentLimit);
            return 0;
        }
        length_ = uint32_t(v.value);
        return 0;
    }
    case kDirPublic: {
        stmtClass_ = kStmtNone;
        // The names may be defined further down, so the list is left until pass 2, when all of
        // them are known. An unknown name is reported and the rest of the list still goes through.
        if (pass_ == 1) return 0;
        for (;;) {
            std::string name;
            if (!readDirectiveName(name)) return 0;
            int idx = findSymbol(name);
            if (idx < 0) {
                addError(kErrUndefined);
            } else {
                AsmSymbol& sym = symbols_[idx];
                if (sym.kind != kOrdinary || sym.symType() == kReserved)
                    addError(kErrConflict);
                else
                    sym.kind = kPublic;
            }
            if (matchOp(kOpComma)) continue;
            lineMustEnd();
            return 0;
        }
    }
    case kDirExtrn: {
        stmtClass_ = kStmtNone;
        // The outer loop takes the typed groups and the inner one the names in each, as in EXTRN
        // CODE(a,b), DATA(c).
        for (;;) {
            AsmToken t;
            if (int rc = nextToken(t)) {
                addError(rc);
                return 0;
            }
            if (t.cls != kClsSymbolDef ||
                !((t.value >= kDefCode && t.value <= kDefBit) || t.value == kDefNumber)) {
                addError(kErrSyntax);
                return 0;
            }
            consume();
            uint8_t type = symdefType(t.value);
            if (!matchOp(kOpLParen)) {
                addError(kErrMissingOpen);
                return 0;
            }
            for (;;) {
                std::string name;
                if (!readDirectiveName(name)) return 0;
                int idx = findSymbol(name);
                if (idx >= 0) {
                    // Pass 2 meets the external that this line entered in pass 1, which is no
                    // conflict; a name defined elsewhere is.
                    if (!(pass_ == 2 && symbols_[idx].defLine == lineCounter_ &&
                          symbols_[idx].kind == kExternal))
                        addError(kErrConflict);
                } else if (externals_.size() >= 255) {
                    addError(kErrSegmentLimit);
                } else {
                    AsmSymbol sym;
                    sym.kind = kExternal;
                    sym.defLine = lineCounter_;
                    // Numbers run from 1 in order of appearance and must fit one byte, hence the
                    // limit of 255. fixupId takes the one off again.
                    sym.segment = uint8_t(externals_.size() + 1);
                    sym.type = type;
                    sym.name = name;
                    externals_.push_back(insertSymbol(sym));
                }
                if (matchOp(kOpComma)) continue;
                break;
            }
            if (!matchOp(kOpRParen)) {
                addError(kErrMissingClose);
                return 0;
            }
            if (matchOp(kOpComma)) continue;
            lineMustEnd();
            return 0;
        }
    }
    case kDirName: {
        stmtClass_ = kStmtNone;
        // Waits for pass 2, because the test below compares the lines on which symbols were
        // defined, and a label further down is unknown in pass 1.
        if (pass_ == 1) return 0;
        std::string name;
        if (!readDirectiveName(name)) return 0;
        if (nameGiven_) {
            addError(kErrModuleName);
            return 0;
        }
        // A predefined name, or one defined on an earlier line, cannot name the
        // module; a label further down (often the module's routine) can.
        int idx = findSymbol(name);
        if (idx >= 0 && (symbols_[idx].defLine == kNeverUsed || symbols_[idx].defLine < lineCounter_)) {
            addError(kErrSyntax);
            return 0;
        }
        if (!lineMustEnd()) return 0;
        nameGiven_ = true;
        moduleName_ = name;
        if (idx < 0) {
            AsmSymbol sym;
            sym.type = kNumber;
            sym.defLine = 0;
            sym.name = name;
            insertSymbol(sym);
        }
        return 0;
    }
    case kDirOrg: {
        AsmToken v;
        // The bound is inclusive, so the counter may stand just past the end: in an INPAGE segment
        // 100H passes and 101H fails. A negative value becomes a huge unsigned one and fails as
        // well.
        if (!evalAbsolute(v, false) || !lineMustEnd()) return 0;
        // 10000H would wrap to address 0.
        if (uint32_t(v.value) > std::min<uint32_t>(segmentLimit(), 0xFFFF)) {
            addError(kErrSegmentLimit);
            return 0;
        }
        loc_ = uint32_t(v.value);
        newContent_ = true;
        return 0;
    }
    case kDirEnd:
        stmtClass_ = kStmtNone;
        // Only raises the flag; the rest of the line is not examined.
        endSeen_ = true;
        return 0;
    case kDirRSeg: {
        stmtClass_ = kStmtNone;
        haveLook_ = false;
        std::string name;
        size_t s, e;
        bool str, eol;
        if (int rc = readTokenText(name, s, e, str, eol)) {
            addError(rc);
            return 0;
        }
        int idx = (str || eol) ? -1 : findSymbol(name);
        if (idx < 0 || symbols_[idx].kind != kSegmentName) {
            addError(kErrSegmentExpected);
            return 0;
        }
        if (!lineMustEnd()) return 0;
        stmtClass_ = kStmtSegment;
        // Comes before seg.value is read. Selecting the segment that is already current then
        // stores the counter and reads the same one back, where the other order would restore an
        // old one.
        saveLocation();
        const AsmSymbol& seg = symbols_[idx];
        loc_ = seg.value;
        curSeg_ = seg.segment;
        curSegType_ = seg.symType();
        newContent_ = true;
        return 0;
    }
    case kDirCSeg:
    case kDirXSeg:
    case kDirDSeg:
    case kDirISeg:
    case kDirBSeg: {
        stmtClass_ = kStmtNone;
        // The subtraction gives the space type directly, 0 for CSEG up to 4 for BSEG.
        uint8_t type = uint8_t(code - kDirCSeg);
        AsmToken t;
        if (int rc = nextToken(t)) {
            addError(rc);
            return 0;
        }
        if (t.endOfLine) {
            stmtClass_ = kStmtSegment;
            selectAbsolute(type, false, 0);
            return 0;
        }
        if (t.cls != kClsNone || t.value != kAttrAT) {
            addError(kErrSyntax);
            return 0;
        }
        consume();
        AsmToken v;
        if (!evalAbsolute(v, true) || !lineMustEnd()) return 0;
        // A base outside the space (a negative one, or one past 64 KB) would
        // wrap to another address.
        if (uint32_t(v.value) > std::min<uint32_t>(spaceLimit(type), 0xFFFF)) {
            addError(kErrSegmentLimit);
            return 0;
        }
        stmtClass_ = kStmtSegment;
        selectAbsolute(type, true, uint32_t(v.value));
        return 0;
    }
    case kDirUsing: {
        stmtClass_ = kStmtNone;
        AsmToken v;
        if (!evalAbsolute(v, true)) return 0;
        if (v.value < 0 || v.value > 3) {
            addError(kErrBankNumber);
            return 0;
        }
        // Checked before the bank is recorded, so a faulty line changes neither member.
        if (!lineMustEnd()) return 0;
        usingBank_ = v.value;
        // The mask gathers every bank named so far, while usingBank_ holds the latest: from the
        // initial 1, USING 2 makes it 5.
        bankMask_ |= uint8_t(1 << v.value);
        return 0;
    }
    }
    addError(kErrUnknownInstruction);
    return 0;
}

} // namespace qas
