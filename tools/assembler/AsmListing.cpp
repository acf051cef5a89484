// The listing file: page headers, listed lines with their columns, message
// lines, pagination and the symbol table.
#include "tools/assembler/AsmAssembler.h"
#include "tools/assembler/AsmMessages.h"

#include <unistd.h>

#include <cstdio>

namespace qas {
namespace {

constexpr int kLinesPerPage = 66;

std::string upperAscii(std::string s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = s[i];
        if (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (c >= 'a' && c <= 'z')
            s[i] = char(c - 32);
    }
    return s;
}

void put(std::string& line, size_t col, const std::string& text)
{
    if (line.size() < col + text.size())
        line.resize(col + text.size(), ' ');
    line.replace(col, text.size(), text);
}

std::string fmt(const char* f, long a)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, f, a);
    return buf;
}

}  // namespace

void CAsmAssembler::listHeader()
{
    ++page_;
    char buf[256];
    std::snprintf(buf, sizeof buf, "QAS MACRO ASSEMBLER  %-69s%s PAGE%6d\r\n\r\n", title_.c_str(), dateText_.c_str(), page_);
    listing_ += '\f';
    listing_ += buf;
    lineOnPage_ = 0;
}

void CAsmAssembler::listFirstPage()
{
    listHeader();
    listing_ += "\r\nMACRO ASSEMBLER QAS V1.11\r\n";
    objectFieldAt_ = listing_.size();
    listing_.append(upperAscii(objectPath_).size() + 24, ' ');
    listing_ += "\r\nASSEMBLER INVOKED BY: " + invocation_ + "\r\n";
    listing_ += "\r\nLOC  OBJ            LINE     SOURCE\r\n\r\n";
    lineOnPage_ = 8;
}

void CAsmAssembler::listRaw(const std::string& text)
{
    listing_ += text;
    if (++lineOnPage_ >= kLinesPerPage)
        listHeader();
}

void CAsmAssembler::listLine(bool skipped)
{
    bool hasErrors = !errors_.empty();
    if (!list_ && !hasErrors)
        return;
    std::string l(29, ' ');
    if (!hasErrors) {
        switch (stmtClass_) {
        case kStmtInstruction:
        case kStmtDirective:
        case kStmtReserve:
        case kStmtMacro: put(l, 0, fmt("%04lX", long(loc_ & 0xFFFF))); break;
        case kStmtSymbol: put(l, 2, isReg_ ? std::string("REG") : fmt("%04lX", long(symValue_ & 0xFFFF))); break;
        case kStmtSegment: put(l, 0, "----"); break;
        default: break;
        }
        for (size_t i = 0; i < code_.size() && i < 4; ++i)
            put(l, 5 + 2 * i, fmt("%02lX", long(code_[i])));
    }
    if (macroLine_)
        put(l, 14, "M");
    else if (!fixups_.empty())
        put(l, 14, "F");
    if (includeLevel_ > 0)
        put(l, 16, fmt("+%ld", includeLevel_));
    if (!skipped)
        put(l, 18, fmt("%6ld", long(lineCounter_)));
    if (lineFromMacro_)
        put(l, 24, fmt("+%ld", long(levels_.size())));
    l.resize(29, ' ');
    listRaw(l + line_ + "\r\n");
    if (!hasErrors && code_.size() > 4) {
        for (size_t i = 4; i < code_.size(); i += 4) {
            std::string c = fmt("%04lX ", long((loc_ + i) & 0xFFFF));
            for (size_t k = i; k < code_.size() && k < i + 4; ++k)
                c += fmt("%02lX", long(code_[k]));
            listRaw(c + "\r\n");
        }
    }
}

void CAsmAssembler::listErrors()
{
    for (int e : errors_) {
        char buf[1200];
        std::snprintf(buf, sizeof buf, "*** ERROR #%d IN %u (%s, LINE %u): %s\r\n", e, lineCounter_, currentDisplay_.c_str(), fileLine_,
                      messageText(e, chinese_).c_str());
        listRaw(buf);
        ++errorCount_;
    }
    errors_.clear();
}

void CAsmAssembler::listSymbolTable()
{
    listHeader();
    listing_ += "SYMBOL TABLE LISTING\r\n------ ----- -------\r\n\r\n\r\n";
    size_t w = size_t(longestName_);
    std::string head = "N A M E";
    head.resize(std::max(w, head.size()), ' ');
    listing_ += head + "  T Y P E  V A L U E   ATTRIBUTES\r\n\r\n";
    lineOnPage_ = 6;

    static const char* kTypeText[] = {"C ADDR", "X ADDR", "D ADDR", "I ADDR", "B ADDR", "N NUMB"};
    static const char kLetter[] = {'C', 'X', 'D', 'I', 'B', 'N'};
    static const char* kReloc[] = {"", "REL=UNIT", "REL=BITADDRESSABLE", "REL=INPAGE", "REL=INBLOCK", "REL=PAGE", "REL=UNIT"};
    publics_.clear();
    for (int idx : sortedSymbols()) {
        const AsmSymbol& s = symbols_[idx];
        if (s.defLine == kNeverUsed)
            continue;
        if (s.kind == kPublic)
            publics_.push_back(idx);
        std::string line = s.name;
        for (size_t c = s.name.size(); c < w; ++c)
            line += ((w - c) % 2) ? '.' : ' ';
        std::string type, value, attrs;
        uint8_t t = s.symType();
        char buf[64];
        if (s.kind == kSegmentName) {
            type = std::string(1, t < 6 ? kLetter[t] : '?') + " SEG ";
            std::snprintf(buf, sizeof buf, "%04XH    ", unsigned(s.value));
            value = buf;
            attrs = kReloc[std::min<int>(s.relocation(), 6)];
        } else if (s.kind == kExternal) {
            type = t < 6 ? kTypeText[t] : "  ----";
            value = "-----    ";
            attrs = "EXT";
        } else if (s.kind == kBankAlias) {
            type = "D ADDR";
            std::snprintf(buf, sizeof buf, "%04XH   A", unsigned(s.value + 8 * std::max(usingBank_, 0)));
            value = buf;
        } else if (t == kReserved) {
            type = "  REG ";
            value = s.value == kRegA ? "A        " : "R" + std::to_string(s.value - kRegR0) + "       ";
        } else if (t > kReserved) {
            type = "  ----";
        } else {
            type = kTypeText[t];
            char ra = s.segment ? 'R' : 'A';
            if (t == kBit) {
                unsigned byte, bit = s.value & 7;
                if (s.segment)
                    byte = s.value / 8;
                else if (s.value > 127)
                    byte = s.value & ~7u;
                else
                    byte = 0x20 + s.value / 8;
                std::snprintf(buf, sizeof buf, "%04XH.%1u %c", byte, bit, ra);
            } else {
                std::snprintf(buf, sizeof buf, "%04XH   %c", unsigned(s.value), ra);
            }
            value = buf;
            if (s.kind == kPublic)
                attrs = "PUB ";
            if (s.segment && s.segment <= segments_.size())
                attrs += "SEG=" + symbols_[segments_[s.segment - 1]].name;
        }
        listRaw(line + "  " + type + "   " + value + "   " + attrs + "\r\n");
    }
    listing_ += "\r\n\r\nREGISTER BANK(S) USED: ";
    for (int b = 0; b < 8; ++b)
        if (bankMask_ & (1 << b))
            listing_ += std::to_string(b) + " ";
    char buf[128];
    std::snprintf(buf, sizeof buf, "\r\n\r\n\r\nASSEMBLY COMPLETE.  %d WARNING(S), %d ERROR(S)", warnings_, errorCount_);
    listing_ += buf;
}

int CAsmAssembler::writeListing()
{
    std::string tmp = listingPath_ + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return kFatalCantCreate;
    bool ok = std::fwrite(listing_.data(), 1, listing_.size(), f) == listing_.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), listingPath_.c_str()) != 0) {
        std::remove(tmp.c_str());
        return kFatalCantWrite;
    }
    return 0;
}

}  // namespace qas
