/*
 * Turns the command text into a LinkCommand. CommandText::Build joins the arguments, or a response
 * file, into one text, and CommandReader cuts it into tokens and follows the grammar: Read takes
 * the input list first, then one control after another until the end. Next moves the read position
 * held in CommandText, and Peek puts it back, so the text before that position shows how far a
 * failed read got. The first nonzero error number ends the whole read, while parts already stored
 * in the LinkCommand stay there.
 */
#include "tools/linker/CommandReader.h"

#include "tools/linker/LinkFiles.h"

#include "platform/core/Gbk.h"
#include "platform/core/RadixNumber.h"

namespace qlk {
namespace {

// Takes an unsigned char because a plain char may be signed, and then no byte would pass the 0x80
// test that lets GBK characters into names. A hyphen does not qualify: "A-B" gives the name A and
// then a kBad token.
bool IsNameChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == ':' || c == '?' || c == '\\' || c == '_' || c == '/' || c >= 0x80;
}

// Line breaks count as blanks, so a response file may spread the command over several lines.
bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

enum ControlCode {
    kTo = 0,
    kRamsize = 1,
    kPrint = 2,
    kMap = 6,
    kNoMap = 7,
    kSymbols = 8,
    kNoSymbols = 9,
    kPublics = 10,
    kNoPublics = 11,
    kLines = 12,
    kNoLines = 13,
    kIxref = 14,
    kNoIxref = 15,
    kName = 16,
    kDebugSymbols = 17,
    kNoDebugSymbols = 18,
    kDebugPublics = 19,
    kNoDebugPublics = 20,
    kDebugLines = 21,
    kNoDebugLines = 22,
    kPrecede = 23,
    kBitCtl = 24,
    kDataCtl = 25,
    kIdataCtl = 26,
    kStackCtl = 27,
    kXdataCtl = 28,
    kCodeCtl = 29,
    kCh = 34,
};

struct ControlEntry {
    const char* word;
    int code;
};

// Searched in this order; the whole token must match.
const ControlEntry kControls[] = {
    {"TO", kTo},
    {"RAMSIZE", kRamsize},
    {"RS", kRamsize},
    {"CODE", kCodeCtl},
    {"CO", kCodeCtl},
    {"XDATA", kXdataCtl},
    {"XD", kXdataCtl},
    {"STACK", kStackCtl},
    {"ST", kStackCtl},
    {"IDATA", kIdataCtl},
    {"ID", kIdataCtl},
    {"DATA", kDataCtl},
    {"DT", kDataCtl},
    {"BIT", kBitCtl},
    {"BI", kBitCtl},
    {"PRECEDE", kPrecede},
    {"PC", kPrecede},
    {"NOSYMBOLS", kNoSymbols},
    {"NOSB", kNoSymbols},
    {"SYMBOLS", kSymbols},
    {"SB", kSymbols},
    {"NOPUBLICS", kNoPublics},
    {"NOPL", kNoPublics},
    {"PUBLICS", kPublics},
    {"PL", kPublics},
    {"NOLINES", kNoLines},
    {"NOLI", kNoLines},
    {"LINES", kLines},
    {"LI", kLines},
    {"NOMAP", kNoMap},
    {"NOMA", kNoMap},
    {"MAP", kMap},
    {"MA", kMap},
    {"NODEBUGSYMBOLS", kNoDebugSymbols},
    {"NODS", kNoDebugSymbols},
    {"DEBUGSYMBOLS", kDebugSymbols},
    {"DS", kDebugSymbols},
    {"NODEBUGPUBLICS", kNoDebugPublics},
    {"NODP", kNoDebugPublics},
    {"DEBUGPUBLICS", kDebugPublics},
    {"DP", kDebugPublics},
    {"NODEBUGLINES", kNoDebugLines},
    {"NODL", kNoDebugLines},
    {"DEBUGLINES", kDebugLines},
    {"DL", kDebugLines},
    {"NAME", kName},
    {"NA", kName},
    {"NOIXREF", kNoIxref},
    {"NOIX", kNoIxref},
    {"IXREF", kIxref},
    {"IX", kIxref},
    {"PRINT", kPrint},
    {"PR", kPrint},
    {"CH", kCh},
};

int LookupControl(const std::string& upper) {
    for (const ControlEntry& e : kControls)
        if (upper == e.word) return e.code;
    return -1;
}

// The space a locating control's number sets the start of, or -1.
int StartSpaceOf(int control) {
    switch (control) {
    case kLocBit:
        return kSpaceBit;
    case kLocData:
        return kSpaceData;
    case kLocIdata:
        return kSpaceIdata;
    case kLocXdata:
        return kSpaceXdata;
    case kLocCode:
        return kSpaceCode;
    // PRECEDE and STACK have no start address; ReadLocating answers a bare number in them with
    // 203.
    default:
        return -1;
    }
}

} // namespace

int CommandText::Build(const std::vector<std::string>& args) {
    raw = "QLK";
    // Only the first argument is checked for the @, and arguments after it are then left out of
    // the text. A lone @ gives an empty name, which FindFile turns down, so the result is 210.
    if (!args.empty() && !args[0].empty() && args[0][0] == '@') {
        fromResponse = true;
        responseName = args[0].substr(1);
        std::string contents;
        raw += ' ';
        int rc = ReadWholeFile(responseName, contents) ? 0 : 210;
        if (rc == 0) raw += contents;
        display = kiv::GbkUpperAscii(raw);
        // Index 4 is the first character after "QLK ", so the program word is not read as a file
        // name.
        position = 4;
        return rc;
    }
    for (const std::string& a : args) {
        raw += ' ';
        raw += a;
    }
    display = kiv::GbkUpperAscii(raw);
    position = raw.size() > 4 ? 4 : raw.size();
    return 0;
}

// Cuts both strings alike to keep their lengths equal and moves the position back by the same
// amount, so reading goes on at the same character. A count beyond the position is trimmed, which
// keeps position - count from wrapping below zero.
void CommandText::RemoveBeforePosition(size_t count) {
    if (count > position) count = position;
    raw.erase(position - count, count);
    display.erase(position - count, count);
    position -= count;
}

// Leaves the position just behind the token; at the end it stays put, so repeated calls keep
// giving kEnd. A bad character is consumed as well, which places it inside the text that a command
// error shows.
Token CommandReader::Next() {
    Token t;
    const std::string& s = text_.raw;
    size_t& p = text_.position;
    while (p < s.size() && IsSeparator(s[p]))
        ++p;
    // A NUL or 0x1A, the DOS end-of-file character, ends the command even when more text follows.
    if (p >= s.size() || s[p] == '\0' || s[p] == '\x1A') {
        t.kind = Token::kEnd;
        return t;
    }
    char c = s[p];
    if (c == '(' || c == ')' || c == ',' || c == '&') {
        t.kind = Token::kPunct;
        t.punct = std::string(1, c);
        ++p;
        return t;
    }
    if (c == '>') {
        t.kind = Token::kPunct;
        bool two = p + 1 < s.size() && s[p + 1] == '>';
        t.punct = two ? ">>" : ">";
        p += two ? 2 : 1;
        return t;
    }
    if (!IsNameChar(static_cast<unsigned char>(c))) {
        t.kind = Token::kBad;
        ++p;
        return t;
    }
    size_t begin = p;
    // A two-byte character stays whole, also where its second byte is no name character.
    while (p < s.size() && IsNameChar(static_cast<unsigned char>(s[p])))
        p += kiv::GbkCharLength(s, p);
    // The limit counts bytes, so 127 two-byte characters fit and 128 do not.
    t.kind = p - begin > kMaxToken ? Token::kTooLong : Token::kName;
    t.raw = s.substr(begin, p - begin);
    t.upper = text_.display.substr(begin, p - begin);
    return t;
}

// Next changes nothing but the position, so restoring it undoes the read completely.
Token CommandReader::Peek() {
    size_t saved = text_.position;
    Token t = Next();
    text_.position = saved;
    return t;
}

int CommandReader::Read() {
    if (int rc = ReadInputList()) return rc;
    for (;;) {
        Token t = Next();
        if (t.kind == Token::kEnd) return 0;
        if (t.kind == Token::kTooLong) return 202;
        if (t.kind != Token::kName) return 201;
        if (int rc = ReadControl(t)) return rc;
    }
}

// Classifies a token where a name is due: 0 for a name, else the error.
static int NameDue(const Token& t) {
    switch (t.kind) {
    case Token::kName:
        return 0;
    case Token::kTooLong:
        return 202;
    case Token::kBad:
        return 201;
    default:
        return 203;
    }
}

// Files are joined by commas, so the first name without one before it starts the controls:
// "a.obj(m1,m2),b.obj to x" gives two inputs, the first with modules M1 and M2, and leaves TO for
// Read. File names are not compared with control words.
int CommandReader::ReadInputList() {
    for (;;) {
        Token file = Next();
        if (int rc = NameDue(file)) return rc;
        InputFile entry;
        entry.name = file.raw;
        entry.displayName = file.upper;
        if (Peek().Is("(")) {
            Next();
            for (;;) {
                Token module = Next();
                if (int rc = NameDue(module)) return rc;
                entry.modules.push_back(module.upper);
                Token sep = Next();
                if (sep.Is(",")) continue;
                if (sep.Is(")")) break;
                return sep.kind == Token::kTooLong ? 202 : 201;
            }
        }
        command_.inputs.push_back(std::move(entry));
        if (!Peek().Is(",")) return 0;
        Next();
    }
}

// value is written only on success. 65535 passes and 65536 gives 205, so callers may store the
// result in 16 bits.
int CommandReader::ParseNumber(const std::string& s, uint32_t& value) {
    kiv::RadixRules rules;
    rules.prefix = kiv::RadixRules::Prefix::None;
    rules.leadingDigit = true;
    const kiv::RadixNumber n = kiv::ScanRadixNumber(s, rules);
    if (!n.ok) return 206;
    if (n.value > 0xFFFF) return 205;
    value = n.low32;
    return 0;
}

int CommandReader::ReadNumberToken(uint32_t& value) {
    Token t = Next();
    if (t.kind == Token::kEnd) return 203;
    if (t.kind == Token::kTooLong) return 202;
    if (t.kind == Token::kBad) return 201;
    // Punctuation gives 206 here, where NameDue would give 203: "RS()" is an invalid constant, not
    // a missing item.
    if (t.kind != Token::kName) return 206;
    return ParseNumber(t.upper, value);
}

int CommandReader::ReadParenNumber(uint32_t& value) {
    Token open = Next();
    if (!open.Is("(")) return open.kind == Token::kTooLong ? 202 : 201;
    if (int rc = ReadNumberToken(value)) return rc;
    Token close = Next();
    if (!close.Is(")")) return close.kind == Token::kTooLong ? 202 : 201;
    return 0;
}

// Reads a bracketed list that mixes plain numbers, which set the start of the control's space,
// with segment names that may carry an address. With decimal numbers, "CODE(4096,SEG(8192))" sets
// the CODE start to 4096 and adds SEG at 8192 to the CODE list.
int CommandReader::ReadLocating(int control) {
    Token open = Next();
    if (!open.Is("(")) return open.kind == Token::kTooLong ? 202 : 201;
    for (;;) {
        Token item = Next();
        if (item.kind != Token::kName) {
            if (item.kind == Token::kTooLong) return 202;
            if (item.kind == Token::kBad) return 201;
            return (item.kind == Token::kEnd || item.Is(",") || item.Is(")")) ? 203 : 201;
        }
        // A leading digit decides for a number, so a segment name cannot start with one.
        if (item.upper[0] >= '0' && item.upper[0] <= '9') {
            uint32_t value = 0;
            if (int rc = ParseNumber(item.upper, value)) return rc;
            int space = StartSpaceOf(control);
            if (space < 0) return 203;
            // A start can be set once: a second nonzero number is a syntax error, while a zero is
            // accepted and changes nothing.
            if (command_.start[space] != 0 && value != 0) return 201;
            if (value != 0) command_.start[space] = static_cast<uint16_t>(value);
        } else {
            LocateItem entry;
            entry.name = item.upper;
            if (Peek().Is("(")) {
                uint32_t address = 0;
                if (int rc = ReadParenNumber(address)) return rc;
                entry.address = static_cast<uint16_t>(address);
            }
            command_.locate[control].push_back(std::move(entry));
        }
        Token sep = Next();
        if (sep.Is(",")) continue;
        if (sep.Is(")")) return 0;
        return sep.kind == Token::kTooLong ? 202 : 201;
    }
}

int CommandReader::ReadControl(const Token& word) {
    int code = LookupControl(word.upper);
    switch (code) {
    case kTo: {
        Token file = Next();
        if (int rc = NameDue(file)) return rc;
        command_.hasOutput = true;
        command_.outputPath = file.raw;
        return 0;
    }
    case kRamsize: {
        uint32_t value = 0;
        if (int rc = ReadParenNumber(value)) return rc;
        if (value < 8 || value > 256) return 228;
        command_.ramSize = static_cast<int>(value);
        return 0;
    }
    case kName: {
        Token open = Next();
        if (!open.Is("(")) return open.kind == Token::kTooLong ? 202 : 201;
        Token name = Next();
        if (int rc = NameDue(name)) return rc;
        command_.moduleName = name.upper;
        Token close = Next();
        if (!close.Is(")")) return close.kind == Token::kTooLong ? 202 : 201;
        return 0;
    }
    case kPrecede:
        return ReadLocating(kLocPrecede);
    case kBitCtl:
        return ReadLocating(kLocBit);
    case kDataCtl:
        return ReadLocating(kLocData);
    case kIdataCtl:
        return ReadLocating(kLocIdata);
    case kStackCtl:
        return ReadLocating(kLocStack);
    case kXdataCtl:
        return ReadLocating(kLocXdata);
    case kCodeCtl:
        return ReadLocating(kLocCode);
    // The switches take effect in the order read, so "MAP NOMAP" ends with the map off. Without
    // either word the default of LinkCommand, on, remains.
    case kMap:
        command_.map = true;
        return 0;
    case kNoMap:
        command_.map = false;
        return 0;
    case kSymbols:
        command_.symbols = true;
        return 0;
    case kNoSymbols:
        command_.symbols = false;
        return 0;
    case kPublics:
        command_.publics = true;
        return 0;
    case kNoPublics:
        command_.publics = false;
        return 0;
    case kLines:
        command_.lines = true;
        return 0;
    case kNoLines:
        command_.lines = false;
        return 0;
    case kDebugSymbols:
        command_.debugSymbols = true;
        return 0;
    case kNoDebugSymbols:
        command_.debugSymbols = false;
        return 0;
    case kDebugPublics:
        command_.debugPublics = true;
        return 0;
    case kNoDebugPublics:
        command_.debugPublics = false;
        return 0;
    case kDebugLines:
        command_.debugLines = true;
        return 0;
    case kNoDebugLines:
        command_.debugLines = false;
        return 0;
    case kIxref:
    case kNoIxref:
    case kPrint:
        return 0;
    // The three characters taken out are the one before the word and CH itself: "QLK A.OBJ CH" has
    // its position at 12 and becomes "QLK A.OBJ" with the position at 9.
    case kCh:
        command_.chinese = true;
        // The map's invocation line does not show CH.
        text_.RemoveBeforePosition(3);
        return 0;
    default:
        return 204;
    }
}

} // namespace qlk
