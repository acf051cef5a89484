// The listing file: page headers, listed lines with their columns, message
// lines, pagination and the symbol table.
#include "tools/assembler/AsmAssembler.h"
#include "tools/assembler/AsmMessages.h"

#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qas {
namespace {

// lineOnPage_ is checked against this after a line is added, so the line that fills a page brings
// up the next header at once.
constexpr int kLinesPerPage = 66;
constexpr size_t kListingChunk = 64 * 1024; // listing text held before it goes to the file

// Upper-case hexadecimal, `digits` wide (the value must fit).
void putHex(std::string& line, size_t col, uint32_t value, int digits) {
    // Grows the line with blanks when the field lies past its end, so passing the line's own size
    // as `col` appends. Digits are filled from the right, and higher digits that do not fit would
    // be dropped: 1234H in two digits gives 34.
    static const char kHex[] = "0123456789ABCDEF";
    if (line.size() < col + size_t(digits)) line.resize(col + size_t(digits), ' ');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        line[col + size_t(i)] = kHex[value & 15];
}

} // namespace

// Starts a page with a form feed and restarts the line count. Callers that add their own column
// headings afterwards set lineOnPage_ themselves to account for them.
void CAsmAssembler::listHeader() {
    ++page_;
    char buf[256];
    std::snprintf(buf, sizeof buf, "QAS MACRO ASSEMBLER  %-69s%s PAGE%6d\r\n\r\n", title_.c_str(),
                  dateText_.c_str(), page_);
    listing_ += '\f';
    listing_ += buf;
    lineOnPage_ = 0;
}

void CAsmAssembler::listFirstPage() {
    listHeader();
    listing_ += "\r\nMACRO ASSEMBLER QAS V1.11\r\n";
    // The object module line is not known yet, so its place is filled with blanks. The offset
    // counts from the start of the whole listing, flushed text included, and so stays valid after
    // later flushes.
    objectFieldAt_ = listingWritten_ + listing_.size();
    listing_.append(kiv::GbkUpperAscii(objectPath_).size() + 24, ' ');
    listing_ += "\r\nASSEMBLER INVOKED BY: " + invocation_ + "\r\n";
    listing_ += "\r\nLOC  OBJ            LINE     SOURCE\r\n\r\n";
    lineOnPage_ = 8;
}

// Counts as one line on the page whatever it holds, so `text` must be a single line with its own
// line end.
void CAsmAssembler::listRaw(const std::string& text) {
    listing_ += text;
    if (++lineOnPage_ >= kLinesPerPage) listHeader();
    if (listing_.size() >= kListingChunk) flushListing();
}

void CAsmAssembler::flushListing() {
    // Without an open file the text simply stays in memory, and writeListing puts it out at the
    // end.
    if (!listingFile_ || listing_.empty()) return;
    // After one failed write nothing more is written, but the text is still counted and dropped:
    // offsets stay consistent, memory stays bounded, and writeListing reports the failure.
    if (!listingFailed_ && std::fwrite(listing_.data(), 1, listing_.size(), listingFile_) != listing_.size())
        listingFailed_ = true;
    listingWritten_ += listing_.size();
    listing_.clear();
}

// Overwrites text already listed, without changing its length; `at` is an offset into the whole
// listing. The part still in memory is replaced now, the part already in the file is kept for
// writeListing. With 100 bytes written, 30 characters at 90 leave 10 in patch_ and put 20 at the
// start of listing_. Only one such patch is held.
void CAsmAssembler::patchListing(size_t at, const std::string& text) {
    size_t end = at + text.size();
    if (end > listingWritten_) {
        size_t from = std::max(at, listingWritten_);
        listing_.replace(from - listingWritten_, end - from, text, from - at, end - from);
    }
    if (at < listingWritten_) {
        patchAt_ = at;
        patch_ = text.substr(0, std::min(end, listingWritten_) - at);
    }
}

void CAsmAssembler::listLine(bool skipped) {
    // A line with errors is listed even when listing is off, and its address and object code
    // columns stay blank. This reads errors_, so it has to run before listErrors empties it.
    bool hasErrors = !errors_.empty();
    if (!list_ && !hasErrors) return;
    // The columns before the source: 29 wide; a field running past them is cut.
    char cols[64];
    std::memset(cols, ' ', sizeof cols);
    static const char kHex[] = "0123456789ABCDEF";
    auto hex = [&](size_t col, uint32_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value >>= 4)
            cols[col + size_t(i)] = kHex[value & 15];
    };
    // Decimal right-aligned in `width` columns (wider when it needs more), after `prefix` if any.
    auto decimal = [&](size_t col, unsigned long value, size_t width, char prefix) {
        // Built from the right end of buf, so the digits need no reversing; do/while makes 0 print
        // as one digit. 42 in width 6 becomes four blanks and "42".
        char buf[24];
        size_t n = 0;
        do {
            buf[sizeof buf - 1 - n++] = char('0' + value % 10);
            value /= 10;
        } while (value);
        if (prefix) buf[sizeof buf - 1 - n++] = prefix;
        while (n < width)
            buf[sizeof buf - 1 - n++] = ' ';
        std::memcpy(cols + col, buf + sizeof buf - n, std::min(n, sizeof cols - col));
    };
    if (!hasErrors) {
        switch (stmtClass_) {
        case kStmtInstruction:
        case kStmtDirective:
        case kStmtReserve:
        case kStmtMacro:
            hex(0, loc_ & 0xFFFF, 4);
            break;
        case kStmtSymbol:
            if (isReg_)
                std::memcpy(cols + 2, "REG", 3);
            else
                hex(2, uint32_t(symValue_) & 0xFFFF, 4);
            break;
        case kStmtSegment:
            std::memcpy(cols, "----", 4);
            break;
        default:
            break;
        }
        // Only the first four bytes fit here, in columns 5 to 12; the rest follow on continuation
        // lines below.
        for (size_t i = 0; i < code_.size() && i < 4; ++i)
            hex(5 + 2 * i, code_[i], 2);
    }
    // One column serves both marks, and a macro line takes precedence over pending fixups.
    if (macroLine_)
        cols[14] = 'M';
    else if (!fixups_.empty())
        cols[14] = 'F';
    // The include level and the macro depth are never negative; both are shown as "+n".
    if (includeLevel_ > 0) decimal(16, (unsigned long)includeLevel_, 0, '+');
    // The order of these fields matters where they overlap: an include level of "+12" reaches
    // column 18, and the line number, written later with its padding, covers the last digit.
    if (!skipped) decimal(18, lineCounter_, 6, 0);
    if (lineFromMacro_) decimal(24, levels_.size(), 0, '+');
    listing_.append(cols, 29);
    listing_ += line_;
    listing_.append("\r\n", 2);
    if (++lineOnPage_ >= kLinesPerPage) listHeader();
    if (listing_.size() >= kListingChunk) flushListing();
    if (!hasErrors && code_.size() > 4) {
        std::string& l = listColumns_;
        // Continuation lines carry their own address, wrapped to 16 bits. Ten bytes at 0100H give
        // four on the source line, four at 0104H and two at 0108H. They go through listRaw, so a
        // page may break between them.
        for (size_t i = 4; i < code_.size(); i += 4) {
            l.clear();
            putHex(l, 0, (loc_ + uint32_t(i)) & 0xFFFF, 4);
            l += ' ';
            for (size_t k = i; k < code_.size() && k < i + 4; ++k)
                putHex(l, l.size(), code_[k], 2);
            l += "\r\n";
            listRaw(l);
        }
    }
}

void CAsmAssembler::listErrors() {
    for (int e : errors_) {
        char buf[1200];
        std::snprintf(buf, sizeof buf, "*** ERROR #%d IN %u (%s, LINE %u): %s\r\n", e, lineCounter_,
                      currentDisplay_.c_str(), fileLine_, messageText(e, chinese_).c_str());
        listRaw(buf);
        ++errorCount_;
    }
    // Emptied so that the next line does not report the same errors again.
    errors_.clear();
}

void CAsmAssembler::listSymbolTable() {
    listHeader();
    listing_ += "SYMBOL TABLE LISTING\r\n------ ----- -------\r\n\r\n\r\n";
    size_t w = size_t(longestName_);
    std::string head = "N A M E";
    // The heading is never cut, even if the name column is narrower than it.
    head.resize(std::max(w, head.size()), ' ');
    listing_ += head + "  T Y P E  V A L U E   ATTRIBUTES\r\n\r\n";
    lineOnPage_ = 6;

    static const char* kTypeText[] = {"C ADDR", "X ADDR", "D ADDR", "I ADDR", "B ADDR", "N NUMB"};
    static const char kLetter[] = {'C', 'X', 'D', 'I', 'B', 'N'};
    static const char* kReloc[] = {"",         "REL=UNIT", "REL=BITADDRESSABLE", "REL=INPAGE", "REL=INBLOCK",
                                   "REL=PAGE", "REL=UNIT"};
    // Rebuilt during the loop below, which leaves the public symbols in name order.
    publics_.clear();
    std::string line;
    // Dots and blanks that fill a name out to the column, ending in a dot.
    std::string fill(w, ' ');
    // Dots fall on fixed columns counted from the right edge. Each name takes the fill from its
    // own length onwards, so the dots line up from row to row whether a name's length is odd or
    // even.
    for (size_t c = 0; c < w; ++c)
        if ((w - c) % 2) fill[c] = '.';
    for (int idx : sortedSymbols()) {
        const AsmSymbol& s = symbols_[idx];
        // Predefined names the program never used are left out.
        if (s.defLine == kNeverUsed) continue;
        if (s.kind == kPublic) publics_.push_back(idx);
        line = s.name;
        if (s.name.size() < w) line.append(fill, s.name.size(), w - s.name.size());
        line += "  ";
        // The type, three blanks, the value, three blanks and the attributes.
        uint8_t t = s.symType();
        char buf[64];
        if (s.kind == kSegmentName) {
            line += t < 6 ? kLetter[t] : '?';
            std::snprintf(buf, sizeof buf, " SEG    %04XH       ", unsigned(s.value));
            line += buf;
            // Relocation is a four-bit value, so anything above 6 is held to the last entry to
            // stay inside the table.
            line += kReloc[std::min<int>(s.relocation(), 6)];
        } else if (s.kind == kExternal) {
            line += t < 6 ? kTypeText[t] : "  ----";
            line += "   -----       EXT";
        } else if (s.kind == kBankAlias) {
            // The address depends on the last USING bank, with bank 0 taken when there was none:
            // value 3 under bank 2 shows as 0013H.
            std::snprintf(buf, sizeof buf, "D ADDR   %04XH   A   ",
                          unsigned(s.value + 8 * std::max(usingBank_, 0)));
            line += buf;
        } else if (t == kReserved) {
            line += "  REG    ";
            line += s.value == kRegA ? "A        " : "R" + std::to_string(s.value - kRegR0) + "       ";
            line += "   ";
        } else if (t > kReserved) {
            line += "  ----      ";
        } else {
            line += kTypeText[t];
            line += "   ";
            char ra = s.segment ? 'R' : 'A';
            if (t == kBit) {
                // Splits a bit address into byte and bit. Relocatable ones count from the segment
                // start, so 13 is 0001H.5. Absolute ones up to 127 lie in the bytes from 20H, so
                // 0AH is 0021H.2; above that the byte is the address with its low three bits
                // cleared, so D7H is 00D0H.7.
                unsigned byte, bit = s.value & 7;
                if (s.segment)
                    byte = s.value / 8;
                else if (s.value > 127)
                    byte = s.value & ~7u;
                else
                    byte = 0x20 + s.value / 8;
                std::snprintf(buf, sizeof buf, "%04XH.%1u %c", byte, bit, ra);
                line += buf;
            } else {
                const size_t at = line.size();
                line += "0000H   ";
                putHex(line, at, s.value, 4);
                line += ra;
            }
            line += "   ";
            if (s.kind == kPublic) line += "PUB ";
            // Segment numbers start at 1, as 0 means absolute, hence the subtraction when indexing
            // segments_.
            if (s.segment && s.segment <= segments_.size()) {
                line += "SEG=";
                line += symbols_[segments_[s.segment - 1]].name;
            }
        }
        line += "\r\n";
        listRaw(line);
    }
    listing_ += "\r\n\r\nREGISTER BANK(S) USED: ";
    for (int b = 0; b < 8; ++b)
        if (bankMask_ & (1 << b)) listing_ += std::to_string(b) + " ";
    char buf[128];
    std::snprintf(buf, sizeof buf, "\r\n\r\n\r\nASSEMBLY COMPLETE.  %d WARNING(S), %d ERROR(S)", warnings_,
                  errorCount_);
    listing_ += buf;
}

// Finishes the file under a temporary name and renames it only when every step worked, so a failed
// write does not leave a partial listing at listingPath_. Takes over listingFile_ and closes it.
int CAsmAssembler::writeListing() {
    std::string tmp = temporaryPath(listingPath_);
    FILE* f = listingFile_;
    listingFile_ = nullptr;
    if (!f) f = kiv::SysFopen(tmp, "wb");
    if (!f) return kFatalCantCreate;
    bool ok = !listingFailed_ && std::fwrite(listing_.data(), 1, listing_.size(), f) == listing_.size();
    // Runs after the remaining text is written, because the seek moves the position away from the
    // end of the file.
    if (ok && !patch_.empty()) {
        // Text already in the file (the object module line of the first page).
        ok = std::fseek(f, long(patchAt_), SEEK_SET) == 0 &&
             std::fwrite(patch_.data(), 1, patch_.size(), f) == patch_.size();
        patch_.clear();
    }
    // fclose comes first in the expression so the file is closed even after an earlier failure;
    // its result counts because buffered data may fail to be written only then.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || kiv::SysRename(tmp, listingPath_) != 0) {
        kiv::SysUnlink(tmp);
        return kFatalCantWrite;
    }
    return 0;
}

} // namespace qas
