/*
 * Turns one 8051 source into a listing and, when there are no errors, an object module, by reading
 * the same lines twice. run() takes the controls from the command line, derives the output paths
 * and calls runPass() for each pass; runPass() hands the source to runLines(), which reads a line,
 * has it assembled and finishes it. INCLUDE enters runLines() again on another entry of buffers_,
 * filled in pass 1 and reused in pass 2. Pass 1 also keeps the results of lines that will not
 * change, so pass 2 can take them over, matched by line counter and state. Fatal conditions travel
 * up as return values, while ordinary errors are only counted.
 */
#include "tools/assembler/AsmAssembler.h"

#include "tools/assembler/AsmMessages.h"

#include "platform/core/FileLookup.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "tools/isa51/Isa51.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace qas {
namespace {

// Slots run from 1 to 254, with the source itself in slot 0, so a buffer number fits the single
// byte LineResult has for it.
constexpr int kMaxIncludeBuffers = 254;

// Position of the first control character (below blank) at or after `p`, or `n`.
size_t plainRunEnd(const char* d, size_t p, size_t n) {
    // Eight bytes at a time: the lowest flagged byte of the test is the first
    // one below 0x20 (bytes from 0x80 up are never flagged).
    if constexpr (std::endian::native == std::endian::little) {
        while (p + 8 <= n) {
            uint64_t x;
            std::memcpy(&x, d + p, 8);
            // A byte is flagged when subtracting 20H sets its top bit and the byte's own top bit
            // was clear: 09H gives E9H and is flagged, 41H gives 21H and is not. A borrow can
            // wrongly flag a byte above a real hit, but never one below it, so the lowest flag is
            // exact. In byte 2 that flag is bit 23, and 23 >> 3 gives 2.
            uint64_t below = (x - 0x2020202020202020ull) & ~x & 0x8080808080808080ull;
            if (below) return p + size_t(std::countr_zero(below) >> 3);
            p += 8;
        }
    }
    // Takes the last bytes, fewer than eight, or the whole text on a big-endian machine. Without
    // the cast a signed char from 80H up would be negative and end the run inside a Chinese
    // character.
    while (p < n && (unsigned char)d[p] >= 0x20)
        ++p;
    return p;
}
constexpr size_t kMaxLineChars = 2048;

// Lines of the same text kept per source: the table has twice as many slots.
constexpr size_t kSameLineSlots = 4096;
constexpr size_t kMaxSameLine = 200; // longer lines are not kept

// Instructions whose bytes depend on their own address: a relative jump, an
// in-block jump, and the generic JMP and CALL, which choose by distance.
struct WhereDependent {
    bool of[isa51::kMnemonicCount] = {};
    // One form with such an operand marks the whole mnemonic, since the table is asked by word,
    // before it is known which form a line uses. Entry 0 stays false.
    WhereDependent() {
        for (int m = 1; m < isa51::kMnemonicCount; ++m) {
            for (const isa51::Instruction* f : isa51::formsOf(isa51::Mnemonic(m)))
                for (size_t k = 0; k < f->operandCount; ++k)
                    if (f->operands[k] == isa51::Operand::Rel || f->operands[k] == isa51::Operand::Addr11)
                        of[m] = true;
        }
        of[int(isa51::Mnemonic::JMP)] = of[int(isa51::Mnemonic::CALL)] = true;
    }
};

// The table is built on the first call. Numbers outside the mnemonics, such as those of other
// reserved words, give false.
bool dependsOnAddress(int word) {
    static const WhereDependent table;
    return word > 0 && word < isa51::kMnemonicCount && table.of[word];
}

// The length seeds the hash, so texts that differ only in zero bytes at the end, which the
// zero-filled tail would hide, still start apart. Two texts may share a hash: takeSameLine()
// compares the text itself before it trusts a match.
uint32_t lineHash(const std::string& text) {
    uint64_t h = text.size() * 0x9E3779B97F4A7C15ull;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, text.data() + i, text.size() - i);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return uint32_t(h ^ (h >> 29));
}

bool fileExists(const std::string& path) {
    return kiv::IsRegularFile(path);
}

// The file as spelled, or else the entry of its folder that matches ignoring
// case, as every part of the system finds one.
std::string resolveIgnoringCase(const std::string& path) {
    // The exact spelling wins, which matters in a folder with two names that differ only in case.
    // An empty result means that no regular file was found.
    if (fileExists(path)) return path;
    const std::optional<std::string> found = kiv::FindPathIgnoringCase(path);
    return found && fileExists(*found) ? *found : std::string();
}

} // namespace

CAsmAssembler::CAsmAssembler(std::vector<std::string> args, Console& console)
    : console_(console), args_(std::move(args)) {
    // run() reads args_[0] without a check, so the list must never be empty.
    if (args_.empty()) args_.push_back("qas");
}

std::string CAsmAssembler::temporaryPath(const std::string& path) {
    constexpr size_t kNameMax = 255;
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(start);
    // The limit counts the system's spelling of the name, where a Chinese
    // character takes three bytes; the cut never splits one.
    auto systemSize = [](const std::string& n) { return kiv::ToSystemName(n).value_or(n).size(); };
    // The 4 is the length of ".tmp", which leaves at most 251 bytes for the name. Only the name is
    // cut, never the folder, so the temporary file stays beside its output.
    while (!name.empty() && systemSize(name) + 4 > kNameMax)
        name.resize(kiv::GbkPrevChar(name, name.size()));
    return path.substr(0, start) + name + ".tmp";
}

CAsmAssembler::~CAsmAssembler() {
    if (listingFile_) {
        // Only reached when the run stopped before the listing was finished.
        std::fclose(listingFile_);
        // The name is worked out anew from listingPath_, so that path must not change once
        // runPass() has opened the file.
        kiv::SysUnlink(temporaryPath(listingPath_));
    }
}

// Setting fatalReported_ keeps run() from printing a second message for the same stop as the
// return value travels up.
void CAsmAssembler::fatalFile(int msg, const std::string& file, unsigned line) {
    console_.print(fatalFileBlock(file, formatMessage(msg, chinese_, line)));
    fatalReported_ = true;
}

// The listing or object would be written over a file the run reads (a source
// called X.LST, say): refused before anything is deleted.
int CAsmAssembler::clobbersInput(const std::string& input) {
    // run() asks this for the source and includeFile() for each file it reads in pass 1. Both come
    // before pass 2, which unlinks the two outputs at its start.
    for (const std::string* out : {&listingPath_, &objectPath_}) {
        if (kiv::IsSameFile(input, *out)) {
            fatalFile(kFatalCantCreate, kiv::GbkUpperAscii(*out));
            return kFatalCantCreate;
        }
    }
    return 0;
}

// Reads the command line behind the source path with the tokenizer that also serves source lines.
// Positions found in the raw text are used on invocation_ as well, so upper-casing must keep the
// length. Returns 0, or 2 after printing the banner and the faulty part of the line.
int CAsmAssembler::readControls() {
    line_ = invocationRaw_;
    pos_ = controlStart_;
    std::vector<size_t> chAt; // raw positions of "CH" controls, removed from the shown text
    for (;;) {
        haveLook_ = false;
        firstToken_ = false;
        std::string word;
        size_t s, e;
        bool str, eol;
        int rc = readTokenText(word, s, e, str, eol);
        if (!rc && eol) break;
        if (!rc && word == "$") continue;
        int code = -1;
        if (!rc) {
            code = (str || eol) ? -1 : controlCode(word);
            // The conditional controls are refused here: they choose between source lines, and a
            // command line has none.
            if (code < 0 || code == kCtlIf || code == kCtlElseIf || code == kCtlElse || code == kCtlEndIf)
                rc = kErrBadControl;
        }
        if (!rc) {
            if (code == kCtlCh) chAt.push_back(s);
            rc = doControl(code, true);
        }
        if (rc) {
            // The text is shown up to where reading stopped, and a token only looked at is left
            // out. For a known control with a bad argument the shown part reaches at least to the
            // end of the control's word.
            size_t stop = haveLook_ ? lookStart_ : pos_;
            if (rc != kErrBadControl || code >= 0) stop = std::max(stop, e);
            std::string shown = invocation_.substr(0, std::min(stop, invocation_.size()));
            // Working from the back keeps the earlier positions valid while text is removed. A CH
            // that the cut has split or left out is passed over.
            for (auto it = chAt.rbegin(); it != chAt.rend(); ++it)
                if (*it > 0 && *it + 2 <= shown.size()) shown.erase(*it - 1, 3);
            console_.print(bannerText(chinese_));
            console_.print(fatalLineBlock(shown + "#", messageText(rc, chinese_)));
            return 2;
        }
    }
    // Each CH goes together with the character before it: in "QAS X.ASM CH" it stands at 10, so
    // three characters from 9 go and "QAS X.ASM" remains.
    for (auto it = chAt.rbegin(); it != chAt.rend(); ++it)
        if (*it > 0 && *it + 2 <= invocation_.size()) invocation_.erase(*it - 1, 3);
    haveLook_ = false;
    return 0;
}

// Gives the whole file with an end mark behind it; an empty file gives the mark alone. A short
// read counts as a failure, so a source is never assembled in part.
int CAsmAssembler::readSourceFile(const std::string& path, std::string& out) {
    std::FILE* in = kiv::SysFopen(path, "rb");
    if (!in) return kFatalNoFile;
    const long size = std::fseek(in, 0, SEEK_END) == 0 ? std::ftell(in) : -1;
    bool ok = size >= 0 && std::fseek(in, 0, SEEK_SET) == 0;
    if (ok) {
        out.reserve(size_t(size) + 1); // the end mark goes in without moving the text
        out.resize(size_t(size));
        ok = std::fread(out.data(), 1, out.size(), in) == out.size();
    }
    std::fclose(in);
    if (!ok) return kFatalCantRead;
    out.push_back(char(0x1A));
    return 0;
}

int CAsmAssembler::run() {
    if (args_.size() >= 2 && args_[1] == "/?") {
        console_.print(helpText());
        return 0;
    }
    invocationRaw_ = args_[0];
    for (size_t i = 1; i < args_.size(); ++i)
        invocationRaw_ += " " + args_[i];
    invocation_ = kiv::GbkUpperAscii(invocationRaw_);
    // Index just behind the source path: for "qas x.asm ch" it is 3 + 1 + 5 = 9, the blank before
    // the first control. Without a source it is 0, and readControls() reads the program path
    // itself as controls.
    controlStart_ = args_.size() >= 2 ? args_[0].size() + 1 + args_[1].size() : 0;

    if (int rc = readControls()) return rc;
    // Saved after the command line is read and before pass 1, whose own control lines change the
    // live values.
    invocationSwitches_ = switches_;
    invocationList_ = list_;
    invocationChinese_ = chinese_;
    console_.print(bannerText(chinese_));

    if (args_.size() < 2) {
        // Every word of the program path was a control: there is no source to read.
        fatalFile(kFatalNoFile, "");
        return 2;
    }
    sourcePath_ = args_[1];
    displayPath_ = kiv::GbkUpperAscii(sourcePath_);
    size_t slash = sourcePath_.rfind('/');
    std::string folder = slash == std::string::npos ? "" : sourcePath_.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? sourcePath_ : sourcePath_.substr(slash + 1);
    // The folder is split off first, so a dot in a folder name does not count. "src/blink.asm"
    // gives "src/BLINK.LST", "src/BLINK.OBJ" and the title "BLINK"; "a.b.asm" keeps "a.b" as its
    // stem.
    size_t dot = file.rfind('.');
    std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
    listingPath_ = folder + kiv::GbkUpperAscii(stem) + ".LST";
    objectPath_ = folder + kiv::GbkUpperAscii(stem) + ".OBJ";
    title_ = std::string(kiv::GbkCut(kiv::GbkUpperAscii(stem), 59));

    std::string opened = resolveIgnoringCase(sourcePath_);
    auto source = std::make_unique<std::string>();
    int rc = opened.empty() ? kFatalNoFile : readSourceFile(opened, *source);
    if (rc) {
        fatalFile(rc, displayPath_);
        return 2;
    }
    // The output names and messages keep the spelling given, while includes are looked for beside
    // the file that was really found.
    if (!opened.empty()) sourcePath_ = opened;
    if (clobbersInput(sourcePath_)) return 2;
    // Room for a symbol every 32 source bytes: the store is not moved as
    // pass 1 fills it (only the records used are ever touched).
    symbols_.reserve(std::clamp<size_t>(source->size() / 32, 256, size_t(1) << 20));
    // The source must be the first entry: runPass() starts at buffer 0, and includes take the
    // numbers after it.
    buffers_.push_back(std::move(source));

    // A nonzero result is a fatal stop. Ordinary errors do not show here, so pass 2 still runs and
    // lists them.
    rc = runPass(1);
    if (rc == 0) rc = runPass(2);
    if (rc) {
        if (!fatalReported_) fatalFile(rc, currentDisplay_, fileLine_);
        // A fatal stop in pass 2 still leaves the listing made so far; in pass 1 there is none to
        // write yet.
        if (listingFile_ || !listing_.empty()) writeListing();
        return 2;
    }

    // End of pass 2.
    if (!endSeen_) {
        char buf[600];
        // lineCounter_ runs on through includes and macro lines, while fileLine_ counts only the
        // lines of the named file.
        std::snprintf(buf, sizeof buf, "*** WARNING IN %u (%s, LINE %u): %-s\r\n", lineCounter_,
                      currentDisplay_.c_str(), fileLine_, messageText(kWarnNoEnd, chinese_).c_str());
        listRaw(buf);
        ++warnings_;
    }
    if (!nameGiven_) moduleName_ = title_;
    saveLocation();
    listSymbolTable();
    // The outcome is known only now, long after the field was listed, so the text is patched in.
    // The 24 in the cut below is the length of "OBJECT MODULE PLACED IN ", which makes the cut as
    // long as that text with its path.
    std::string objectLine = errorCount_ ? std::string("NO OBJECT MODULE REQUESTED")
                                         : "OBJECT MODULE PLACED IN " + kiv::GbkUpperAscii(objectPath_);
    // The field holds the longer of the two texts: it is overwritten in place.
    if (objectFieldAt_ + objectLine.size() <= listingWritten_ + listing_.size())
        patchListing(
            objectFieldAt_,
            objectLine.substr(0, std::min(objectLine.size(), kiv::GbkUpperAscii(objectPath_).size() + 24)));
    if (writeListing()) {
        fatalFile(kFatalCantWrite, kiv::GbkUpperAscii(listingPath_));
        return 2;
    }
    // A run with errors writes no object. Pass 2 unlinked the earlier one at its start, so that a
    // stale module is not taken for this run's result.
    if (errorCount_ == 0) {
        if (int orc = writeObject()) {
            fatalFile(orc, kiv::GbkUpperAscii(objectPath_));
            return 2;
        }
    }
    console_.print(summaryText(chinese_, warnings_, errorCount_));
    // Warnings alone leave the exit code at 0.
    return errorCount_ ? 1 : 0;
}

// Puts the counters and macro state back to the start, then reads the source from its first line.
// buffers_ and results_ live on from pass 1 into pass 2. Returns 0 or the number of a fatal
// message.
int CAsmAssembler::runPass(int pass) {
    pass_ = pass;
    resetPassState();
    fileLine_ = 0;
    includeLevel_ = 0;
    includeSlot_ = 0;
    nameCounter_ = 0;
    expandedLines_ = 0;
    levels_.clear();
    recordFrame_ = nullptr;
    recordOwned_.reset();
    recordDepth_ = 0;
    stopExpansion_ = false;
    inExpansion_ = false;
    recording_ = false;
    // Both counts start again, so the totals in the summary are those of pass 2 and no error is
    // counted twice.
    warnings_ = 0;
    errorCount_ = 0;
    currentDisplay_ = displayPath_;
    nextResult_ = 0;
    if (pass == 1) {
        results_.clear();
        resultBytes_.clear();
        resultFixups_.clear();
        sameLines_.clear();
        sameUsed_ = 0;
        sameText_.clear();
    }
    if (pass == 2) {
        // Both passes must see the same source: $SET, $LIST and $CH lines act
        // again from where they stand instead of carrying pass 1's last values.
        switches_ = invocationSwitches_;
        list_ = invocationList_;
        chinese_ = invocationChinese_;
        // The input files must have been checked with clobbersInput() by now, or this could delete
        // a source.
        kiv::SysUnlink(listingPath_);
        kiv::SysUnlink(objectPath_);
        // The listing goes to a temporary file as it is made, renamed at the end.
        std::string tmp = temporaryPath(listingPath_);
        if (listingFile_) std::fclose(listingFile_);
        listingFile_ = kiv::SysFopen(tmp, "wb");
        if (!listingFile_) {
            fatalFile(kFatalCantCreate, kiv::GbkUpperAscii(listingPath_));
            return kFatalCantCreate;
        }
        listingWritten_ = 0;
        listingFailed_ = false;
        patch_.clear();
        std::tm tm;
        if (fixedTime_) {
            tm = *fixedTime_;
        } else {
            std::time_t now = std::time(nullptr);
            localtime_r(&now, &tm);
        }
        char buf[64];
        // tm counts months from 0 and years from 1900, so month 4 of year 126 prints as 05 and
        // 2026.
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
        dateText_ = buf;
        listing_.clear();
        page_ = 0;
        listFirstPage();
        image_.clear();
        recordsOpen_ = false;
        contentRec_.clear();
        fixupRec_.clear();
        lineRec_.clear();
    }
    size_t pos = 0;
    int rc = runLines(0, pos, false);
    if (rc) return rc;
    if (pass == 2) {
        // A block left open at the end of the source.
        auto endError = [&](int msg) {
            char buf[600];
            std::snprintf(buf, sizeof buf, "*** ERROR #%d IN %u (%s, LINE %u): %s\r\n", msg, lineCounter_,
                          currentDisplay_.c_str(), fileLine_, messageText(msg, chinese_).c_str());
            listRaw(buf);
            // Counting it makes run() hold back the object module, as for an error in a line.
            ++errorCount_;
        };
        if (condLevel_ > 0) endError(kErrUnbalancedIf);
        if (recordFrame_) endError(kErrMissingEndm);
    }
    return 0;
}

// Leaves the next line in lineBuffer_, without its line end, and passes it to takeLine(); pos
// moves to the start of the line after it. A last line without a line end is returned like the
// others.
int CAsmAssembler::readLine(const std::string& buf, size_t& pos) {
    std::string& line = lineBuffer_;
    line.clear();
    size_t count = 0;
    const char* data = buf.data();
    const size_t size = buf.size();
    while (pos < size) {
        // A run of plain characters goes over as it is.
        size_t run = plainRunEnd(data, pos, size);
        if (run > pos) {
            line.append(data + pos, run - pos);
            count += run - pos;
            pos = run;
            if (pos >= size) break;
        }
        unsigned char c = data[pos];
        // pos stays on the mark, so runLines() finds it on its next turn and ends the buffer
        // there, even when more text follows.
        if (c == 0x1A) break; // stays as the end mark
        if (c == '\n') {
            ++pos;
            break;
        }
        if (c == '\r') {
            ++pos;
            // A CR takes the next byte with it, so CR LF is one line end and not two. An end mark
            // is left standing, or reading would run past it.
            if (pos < size && data[pos] != 0x1A) ++pos;
            break;
        }
        ++pos;
        ++count;
        // Blanks up to the next multiple of 8, at least one: from column 3 the line grows to 8,
        // from column 8 to 16.
        if (c == '\t') {
            do
                line += ' ';
            while (line.size() % 8);
        } else if (c != '\f') {
            // Form feeds drop out of the text; other control characters stay in it.
            line += char(c);
        }
    }
    takeLine(line);
    // The count is of characters read, not of columns: a tab counts as 1 however far it reaches,
    // and a form feed counts too. Exactly 2048 pass, 2049 do not.
    return count > kMaxLineChars ? kFatalLongLine : 0;
}

void CAsmAssembler::keepLineResult(int buffer, size_t lineStart, const LineState& before) {
    // The record's fields are narrow, and a value that does not fit must not be cut short. A DB of
    // 300 bytes is simply not kept, and pass 2 assembles that line again.
    if (code_.size() > 0xFF || fixups_.size() > 0xFF || length_ > 0xFFFF || lineStart > 0xFFFFFFFFu ||
        buffer > 0xFF || before.usingBank < -1 || before.usingBank > 0x7F)
        return;
    if (results_.empty()) {
        // Room for a result per line of the source at once.
        const std::string& source = *buffers_[0];
        // One more than the line ends, for a last line without one. Lines from includes may make
        // the store grow beyond this.
        results_.reserve(size_t(std::count(source.begin(), source.end(), '\n')) + 1);
    }
    LineResult& r = results_.emplace_back();
    r.lineCounter = before.lineCounter;
    r.offset = uint32_t(lineStart);
    r.loc = before.loc;
    r.length = uint16_t(length_);
    r.usingBank = int8_t(before.usingBank);
    r.buffer = uint8_t(buffer);
    r.segment = before.segment;
    r.segType = before.segType;
    r.stmtClass = stmtClass_;
    r.bytes = uint8_t(code_.size());
    r.fixups = uint8_t(fixups_.size());
    // Up to four bytes sit in the record itself, longer code in resultBytes_. The two share a
    // union, so r.bytes must be asked before either is read.
    if (code_.size() <= sizeof r.code) {
        std::copy(code_.begin(), code_.end(), r.code);
    } else {
        r.first = uint32_t(resultBytes_.size());
        resultBytes_.insert(resultBytes_.end(), code_.begin(), code_.end());
    }
    if (!fixups_.empty()) {
        r.firstFixup = uint32_t(resultFixups_.size());
        resultFixups_.insert(resultFixups_.end(), fixups_.begin(), fixups_.end());
    }
}

// Gives the current line pass 1's result, or returns false, and then the statement is assembled as
// usual. False is always a valid answer; it only costs time.
bool CAsmAssembler::replayLineResult(int buffer, size_t lineStart, const LineState& before) {
    // Pass 2 reads the lines in pass 1's order, so results are met in turn.
    while (nextResult_ < results_.size() && results_[nextResult_].lineCounter < before.lineCounter)
        ++nextResult_;
    if (nextResult_ >= results_.size()) return false;
    const LineResult& r = results_[nextResult_];
    // The counter alone is not enough: a line that now stands at another address, segment or
    // register bank could give other bytes, so every part of the state must agree.
    if (r.lineCounter != before.lineCounter || r.buffer != buffer || r.offset != lineStart ||
        r.loc != before.loc || r.segment != before.segment || r.segType != before.segType ||
        r.usingBank != before.usingBank)
        return false;
    takeResult(r.stmtClass, r.bytes <= sizeof r.code ? r.code : resultBytes_.data() + r.first, r.bytes,
               r.length);
    // Must follow takeResult(), which empties fixups_.
    if (r.fixups)
        fixups_.assign(resultFixups_.begin() + r.firstFixup, resultFixups_.begin() + r.firstFixup + r.fixups);
    // nextResult_ stays on this entry; the higher counter of a later line moves it on.
    return true;
}

void CAsmAssembler::takeResult(uint8_t stmtClass, const uint8_t* bytes, size_t count, uint32_t length) {
    startStatement();
    stmtClass_ = stmtClass;
    code_.assign(bytes, bytes + count);
    length_ = length;
    fixups_.clear();
    // Left true, this would make runLines() pass over finishLine(), and the line would neither be
    // listed nor move loc_.
    consumed_ = false;
    isReg_ = false;
    macroLine_ = false;
    primaryAllowed_ = false;
    loadMod51();
}

bool CAsmAssembler::takeSameLine() {
    // The test of sameUsed_ also guards the mask below: before the first entry the table has no
    // slots, and size() - 1 would wrap round.
    if (sameUsed_ == 0 || curSegType_ != kCode || line_.empty() || line_.size() > kMaxSameLine) return false;
    const uint32_t h = lineHash(line_);
    const size_t mask = sameLines_.size() - 1;
    // The size is a power of two, so the mask wraps the search at the end of the table. Entries
    // are never removed one by one, so a free slot proves the text absent, and a table at most
    // half full always has one.
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const SameLine& e = sameLines_[i];
        if (!e.textSize) return false;
        if (e.hash == h && e.segment == curSeg_ && e.textSize == line_.size() &&
            std::memcmp(sameText_.data() + e.textAt, line_.data(), line_.size()) == 0) {
            takeResult(e.stmtClass, e.code, e.bytes, e.length);
            // processStatement() did not run to set this, and without it runLines() would not keep
            // the line for pass 2.
            replayable_ = true;
            return true;
        }
    }
}

void CAsmAssembler::keepSameLine() {
    // Only a result that depends on nothing but text and segment may be shared: "MOV A,#5"
    // qualifies, "SJMP $" does not. Fixups have no place in the entry, and code and length must
    // fit its 4 bytes and 1 byte. The last test stops at 2048 entries; later lines are then
    // assembled one by one.
    if (!plainTokens_ || !replayable_ || lineWord_ < 0 || dependsOnAddress(lineWord_) || !errors_.empty() ||
        !fixups_.empty() || forwardRef_ || consumed_ || curSegType_ != kCode || code_.size() > 4 ||
        length_ > 0xFF || line_.empty() || line_.size() > kMaxSameLine ||
        (sameUsed_ + 1) * 2 > kSameLineSlots)
        return;
    if (sameLines_.empty()) sameLines_.assign(kSameLineSlots, SameLine{});
    const uint32_t h = lineHash(line_);
    const size_t mask = sameLines_.size() - 1;
    size_t i = h & mask;
    // takeSameLine() has just missed this text, so the search is for a free slot alone, with no
    // test for a duplicate.
    while (sameLines_[i].textSize)
        i = (i + 1) & mask;
    SameLine& e = sameLines_[i];
    e.hash = h;
    // An offset and not a pointer, since sameText_ may move as it grows.
    e.textAt = uint32_t(sameText_.size());
    e.textSize = uint16_t(line_.size());
    e.segment = curSeg_;
    e.stmtClass = stmtClass_;
    e.bytes = uint8_t(code_.size());
    e.length = uint8_t(length_);
    std::copy(code_.begin(), code_.end(), e.code);
    sameText_ += line_;
    ++sameUsed_;
}

// Works through one buffer from pos and is entered again for each nested one. Returns 0 at the end
// mark, after END or when an expansion stops, otherwise the number of a fatal message.
int CAsmAssembler::runLines(int buffer, size_t& pos, bool fromMacro) {
    for (;;) {
        if (endSeen_ || stopExpansion_) return 0;
        // The reference survives a nested INCLUDE: buffers_ may move its pointers as it grows, but
        // the texts they own stay in place.
        const std::string& buf = *buffers_[buffer];
        if (pos >= buf.size() || buf[pos] == char(0x1A)) return 0;
        const size_t lineStart = pos;
        if (readLine(buf, pos)) {
            // fileLine_ has not counted this line yet, hence the 1.
            fatalFile(kFatalLongLine, currentDisplay_, fileLine_ + 1);
            return kFatalLongLine;
        }
        ++lineCounter_;
        if (!fromMacro) {
            ++fileLine_;
        } else if (++expandedLines_ > expansionLimit_) {
            fatalFile(kFatalTooMuchExpansion, currentDisplay_);
            return kFatalTooMuchExpansion;
        }
        curBuffer_ = buffer;
        curPos_ = pos;
        lineFromMacro_ = fromMacro;
        bool skipBefore = skipping_;
        // Taken before the statement runs, which may itself change the address, segment or bank.
        // Pass 2 compares the state at the same point.
        const LineState before{lineCounter_, loc_, curSeg_, curSegType_, usingBank_};
        // Macro lines are left out, as their text can change with the arguments, and so are lines
        // that are skipped or being recorded.
        const bool kept = lineReplay_ && !fromMacro && !skipping_ && !recordingBody();
        int rc = 0;
        if (!(kept && pass_ == 2 && replayLineResult(buffer, lineStart, before))) {
            if (!(kept && pass_ == 1 && takeSameLine())) {
                rc = processStatement();
                // Numbers above 80 are fatal and end the run; after a lower one the line is
                // finished as usual.
                if (rc > 80) return rc;
                if (kept && pass_ == 1) keepSameLine();
            }
            // A line with a forward reference did not have its final value in pass 1, and a line
            // with errors must run again so that pass 2 can report them.
            if (kept && pass_ == 1 && replayable_ && !skipping_ && !consumed_ && !forwardRef_ &&
                errors_.empty())
                keepLineResult(buffer, lineStart, before);
        }
        // An INCLUDE line has already run its nested lines, which finished themselves. Finishing
        // here would count the length of the last of them again.
        if (consumed_) continue;
        // Skipped means skipped before and after: the IF that starts the skipping and the ENDIF
        // that ends it are not counted as skipped lines.
        finishLine(skipBefore && skipping_);
        // Past this many errors a source has nothing more to tell: it stops
        // here, before its listing grows without bound.
        if (errorCount_ >= kMaxErrors) {
            fatalFile(kFatalTooManyErrors, currentDisplay_);
            return kFatalTooManyErrors;
        }
    }
}

// Checks the limit, lists and collects the statement in pass 2, then moves loc_ past it. A
// statement that ends exactly on the limit is accepted.
void CAsmAssembler::finishLine(bool skipped) {
    if (errors_.empty() &&
        (stmtClass_ == kStmtInstruction || stmtClass_ == kStmtDirective || stmtClass_ == kStmtReserve) &&
        loc_ + length_ > segmentLimit())
        addError(kErrSegmentLimit);
    if (pass_ == 2) {
        // A macro line is listed here only when it has errors, so that the messages below have
        // their line above them. All this comes before loc_ moves, while it is still the
        // statement's own address.
        if (!lineFromMacro_ || !errors_.empty()) listLine(skipped);
        collectStatement();
        listErrors();
    }
    // The end is exclusive: 3 bytes at 30H are noted as 30H to 33H.
    if (curSeg_ == 0 && length_ > 0) noteAbsoluteReach(loc_, loc_ + length_);
    loc_ += length_;
}

namespace {
// "<folder of the running program>/INC/", or "" when that cannot be read.
std::string shippedIncludeFolder() {
    // This Linux link names the program file however it was started, which args_[0] need not do. A
    // program at /opt/x/qas gives /opt/x/INC/.
    const std::string exe = kiv::SysReadLink("/proc/self/exe").value_or(std::string());
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return exe.substr(0, slash + 1) + "INC/";
}
} // namespace

// The first match wins: the folder of the main source, then includeDirs_ in order, then the
// shipped files. A nested include is also sought beside the main source, not beside the file that
// names it. A path from the root is tried only as it stands.
std::string CAsmAssembler::findInclude(const std::string& name) const {
    if (!name.empty() && name[0] == '/') return resolveIgnoringCase(name);
    size_t slash = sourcePath_.rfind('/');
    std::string folder = slash == std::string::npos ? "" : sourcePath_.substr(0, slash + 1);
    std::string found = resolveIgnoringCase(folder + name);
    if (!found.empty()) return found;
    for (const auto& dir : includeDirs_) {
        std::string d = dir;
        if (d.back() != '/') d += '/';
        found = resolveIgnoringCase(d + name);
        if (!found.empty()) return found;
    }
    // Last, the register definition files shipped in INC beside the assembler.
    static const std::string shipped = shippedIncludeFolder();
    if (!shipped.empty()) return resolveIgnoringCase(shipped + name);
    return {};
}

// Pass 1 reads the file into the next slot, and pass 2 takes the text from there, so both passes
// see the same text even if the file changes meanwhile. Files can be nested nine deep.
int CAsmAssembler::includeFile() {
    if (includeLevel_ >= 9) return kErrNesting;
    // The name is cut from the line's raw text, as a file name need not be made of valid tokens.
    // It ends at a blank or a closing bracket, so it can contain neither.
    haveLook_ = false;
    size_t p = pos_;
    while (p < line_.size() && line_[p] == ' ')
        ++p;
    if (p >= line_.size() || line_[p] != '(') return kErrSyntax;
    ++p;
    while (p < line_.size() && line_[p] == ' ')
        ++p;
    size_t start = p;
    while (p < line_.size() && line_[p] != ' ' && line_[p] != ')')
        ++p;
    std::string name = line_.substr(start, p - start);
    if (line_.find(')', p) == std::string::npos || name.empty()) return kErrSyntax;
    std::string display = kiv::GbkUpperAscii(name);
    int slot;
    if (pass_ == 1) {
        if (includeSlot_ >= kMaxIncludeBuffers) {
            fatalFile(kFatalNoFile, display);
            return kFatalNoFile;
        }
        std::string path = findInclude(name);
        auto text = std::make_unique<std::string>();
        int rc = path.empty() ? kFatalNoFile : readSourceFile(path, *text);
        if (rc) {
            fatalFile(rc, display);
            return rc;
        }
        // Checked in pass 1, while the file still exists; pass 2 would unlink it before reading a
        // line.
        if (int clash = clobbersInput(path)) return clash;
        buffers_.push_back(std::move(text));
        // Counted up first, so the slot equals the index just filled in buffers_. The two must
        // move together.
        slot = ++includeSlot_;
    } else {
        // The nth INCLUDE of pass 2 takes the nth text of pass 1, which holds as long as both
        // passes meet the same INCLUDE lines in the same order.
        slot = ++includeSlot_;
        if (slot >= int(buffers_.size())) return kErrSyntax;
        if (list_) {
            // The line is listed here, ahead of the file's own lines, because runLines() does not
            // finish a consumed line.
            stmtClass_ = kStmtNone;
            listLine(false);
        }
    }
    consumed_ = true;
    std::string savedDisplay = currentDisplay_;
    uint32_t savedLine = fileLine_;
    fileLine_ = 0;
    currentDisplay_ = display;
    ++includeLevel_;
    size_t pos = 0;
    int rc = runLines(slot, pos, false);
    --includeLevel_;
    currentDisplay_ = savedDisplay;
    fileLine_ = savedLine;
    // Set again, since the nested lines have used the same flag for themselves.
    consumed_ = true;
    return rc > 80 ? rc : 0;
}

// The object serves one run only; its destructor removes a temporary listing that is still open.
int runQas(const std::vector<std::string>& args, Console& console) {
    CAsmAssembler assembler(args, console);
    return assembler.run();
}

} // namespace qas
