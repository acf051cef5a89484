// The engine's report lines and the parsers of what the tools produce: the
// console output of a compile or a link ("OutPut.rpt") and a listing.
#include <cstdio>
#include <cstring>

#include "abi/Messages.h"
#include "builder/KeilBuildCtrl.h"
#include "builder/KeilStrings.h"
#include "platform/core/FileLookup.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/MessageBus.h"
#include "shared/HostHelpers.h"
#include "shared/PathHelpers.h"

namespace {

// <汇编器提示>, <编译器提示>, <连接器提示>
constexpr const char* kAsmTag = "<\xBB\xE3\xB1\xE0\xC6\xF7\xCC\xE1\xCA\xBE>";
constexpr const char* kC51Tag = "<\xB1\xE0\xD2\xEB\xC6\xF7\xCC\xE1\xCA\xBE>";
constexpr const char* kLinkTag = "<\xC1\xAC\xBD\xD3\xC6\xF7\xCC\xE1\xCA\xBE>";
// 宏汇编器, 版权所有, 汇编过程中发现: 警告(, 连接/定位器
constexpr const char* kAsmBannerCn = "\xBA\xEA\xBB\xE3\xB1\xE0\xC6\xF7";
constexpr const char* kCopyrightCn = "\xB0\xE6\xC8\xA8\xCB\xF9\xD3\xD0";
constexpr const char* kSummaryCn =
    "\xBB\xE3\xB1\xE0\xB9\xFD\xB3\xCC\xD6\xD0\xB7\xA2\xCF\xD6: \xBE\xAF\xB8\xE6(";
constexpr const char* kLinkerCn = "\xC1\xAC\xBD\xD3/\xB6\xA8\xCE\xBB\xC6\xF7";

bool Has(const std::string& line, const char* needle) {
    return line.find(needle) != std::string::npos;
}
// rfind with start 0 can match only at the first character, so the rest of the line is not
// searched.
bool StartsWith(const std::string& line, const char* prefix) {
    return line.rfind(prefix, 0) == 0;
}
// Drops the first four characters whatever they are: the "*** " of a message line, or the first
// four of a line that continues it. Shorter lines give an empty text.
std::string After4(const std::string& line) {
    return line.size() > 4 ? line.substr(4) : std::string();
}

// Lines of a console file. A line ends at LF, or at CR, which also takes the
// one character after it; so CR CR LF ends a line and leaves an empty one.
class ConsoleLines {
  public:
    explicit ConsoleLines(std::string text) : text_(std::move(text)) {}
    bool Next(std::string& line) {
        if (pos_ >= text_.size()) return false;
        const std::size_t end = text_.find_first_of("\r\n", pos_);
        if (end == std::string::npos) {
            // A last line without a line end is still delivered.
            line = text_.substr(pos_);
            pos_ = text_.size();
        } else {
            line = text_.substr(pos_, end - pos_);
            // Traced on "A", CR, CR, LF, "B": the first CR at 1 takes the second with it, so pos
            // becomes 3. The LF there gives an empty line, and then "B" follows. The parsers
            // therefore expect empty lines between the real ones. A CR that is the last character
            // advances by one only.
            pos_ = end + (text_[end] == '\r' && end + 1 < text_.size() ? 2 : 1);
        }
        return true;
    }

  private:
    std::string text_;
    std::size_t pos_ = 0;
};

// An empty file is a success with an empty text. False means that the file could not be opened or
// that reading broke off.
bool ReadWhole(const std::string& path, std::string& text) {
    std::FILE* f = kiv::SysFopen(path, "rb");
    if (!f) return false;
    char buf[4096];
    std::size_t n;
    text.clear();
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    // The error flag must be read before the stream is closed.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Reads a decimal number at pos; false when no digit stands there.
bool ReadDecimal(const std::string& text, std::size_t pos, int& value) {
    long v = 0;
    std::size_t i = pos;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // The bound keeps the value inside an int: 99999999 may still grow to 999999999, and then
        // no digit is added. Further digits are skipped but still belong to the number, so
        // 1234567890 reads as 123456789.
        if (v < 100000000) v = v * 10 + (text[i] - '0');
        ++i;
    }
    if (i == pos) return false;
    value = int(v);
    return true;
}

// Formats twice, first only to measure and then into a buffer of that size. The format may use at
// most one string argument; a null argument prints as empty text.
std::string Format(const char* format, const char* argument) {
    const char* arg = argument ? argument : "";
    const int n = std::snprintf(nullptr, 0, format, arg);
    if (n <= 0) return {};
    // One byte more than the text, for the terminator snprintf writes; the resize below takes it
    // off again.
    std::string out(std::size_t(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, arg);
    out.resize(std::size_t(n));
    return out;
}

} // namespace

void SetMessageLineText(_MessageLineItem& line, const std::string& text) {
    std::string t = text;
    // Three bytes are held back for CR, LF and the terminator, so the line end survives even when
    // the text is cut.
    const std::size_t room = sizeof line.szMessage - 3;
    if (t.size() > room) t.resize(kiv::GbkCharStart(t, room));
    t += "\r\n";
    kiv::GbkCopyToField(line.szMessage, t);
}

// ------------------------------------------------------------------ reports

void CKeilBuildCtrl::SendLine(int level) {
    // The level is relative to the current message layer. The pane receives a pointer to the
    // engine's single record, which the next report overwrites.
    m_Line.nLevel = std::int32_t(CustomGetMessageLayer() + level);
    m_Line.reserved4 = 0;
    if (HWND pane = CustomGetMessageHandle())
        ::SendMessage(pane, UM_ADD_MESSAGE_LINE, 0, reinterpret_cast<LPARAM>(&m_Line));
}

void CKeilBuildCtrl::ReportString(int level, UINT stringId, const char* argument) {
    if (m_nBuildMode == 0) {
        // A single-file compile leaves out the headlines and moves the rest up.
        if (level == 0) return;
        // Level 1 becomes 0 and level 2 becomes 1, so the tree of lines has no gap where the
        // headline would be.
        --level;
    }
    SetMessageLineText(m_Line, Format(KivKeilString(stringId), argument));
    m_Line.bHasLocation = 0;
    SendLine(level);
}

void CKeilBuildCtrl::ReportText(int level, const char* text) {
    // Unlike ReportString, this keeps a level 0 line in a single-file compile and shows it at
    // level 0.
    if (m_nBuildMode == 0 && level > 0) --level;
    SetMessageLineText(m_Line, text ? text : "");
    // The file name and line number of an earlier located report stay in the record; this flag
    // says they do not count.
    m_Line.bHasLocation = 0;
    SendLine(level);
}

void CKeilBuildCtrl::ReportLocated(int level, const char* text, const char* file, int line) {
    if (m_nBuildMode == 0 && level > 0) --level;
    // Both fields are wiped first, so that nothing of a longer earlier text or path stays behind
    // the new one.
    std::memset(m_Line.szMessage, 0, sizeof m_Line.szMessage);
    std::memset(m_Line.szFile, 0, sizeof m_Line.szFile);
    SetMessageLineText(m_Line, text ? text : "");
    m_Line.bHasLocation = 1;
    kiv::GbkCopyToField(m_Line.szFile, file ? std::string(file) : std::string());
    m_Line.nLine = line;
    SendLine(level);
}

// ------------------------------------------------------------------ parsers

int CKeilBuildCtrl::ParseToolOutput(int language) {
    // Picks banner, fatal error and summary lines out of the console text and passes them on;
    // everything else is dropped. It leaves m_bErrors and m_bWarnings alone: for a compile these
    // come from ParseListing. Returns 0 only when the report file cannot be read.
    const std::string path = m_CurrentDir + "/OutPut.rpt";
    std::string text;
    if (!ReadWhole(path, text)) return 0;
    const std::string tag = language == 1 ? kAsmTag : language == 2 ? kC51Tag : "";
    ConsoleLines lines(std::move(text));
    // Every way out of the loop goes through here, so a report file that was read is also deleted
    // and cannot be taken for the output of the next run. A stop request also ends with 1.
    auto finish = [&] {
        CustomDeleteFile(path.c_str(), 1);
        return 1;
    };
    std::string line;
    for (;;) {
        // Pumping once per line lets Esc interrupt a long report.
        PumpMessage();
        if (IsStopRequested() || !lines.Next(line)) return finish();
        if (line.empty()) continue;
        if (Has(line, "MACRO ASSEMBLER") || Has(line, kAsmBannerCn) || Has(line, "COPYRIGHT") ||
            Has(line, kCopyrightCn)) {
            ReportText(1, (tag + " " + line).c_str());
        } else if (Has(line, "FATAL ERROR -")) {
            ReportText(1, line.c_str());
            // Three detail lines; the end of the file closes the block.
            if (!lines.Next(line)) return finish();
            if (!line.empty()) ReportText(2, line.c_str());
            for (int k = 0; k < 2; ++k) {
                if (!lines.Next(line)) return finish();
                // One empty line before each detail line is skipped, as a CR CR LF line end
                // produces one.
                if (line.empty() && !lines.Next(line)) return finish();
                ReportText(2, line.c_str());
            }
        } else if (Has(line, " WARNING(S), ") || Has(line, kSummaryCn)) {
            ReportText(1, (tag + " " + line).c_str());
        }
    }
}

int CKeilBuildCtrl::ParseLinkerOutput() {
    // Cleared before the file is opened, so that after a return of 0 no flag of an earlier step is
    // left standing.
    m_bErrors = m_bWarnings = 0;
    const std::string path = m_CurrentDir + "/OutPut.rpt";
    std::string text;
    if (!ReadWhole(path, text)) return 0;
    ConsoleLines lines(std::move(text));
    auto finish = [&] {
        CustomDeleteFile(path.c_str(), 1);
        return 1;
    };
    std::string line;
    // True when line already holds a line that was read but not yet tested. A message block ends
    // only when the next line has been read; reading again at the top of the loop would lose that
    // line.
    bool inHand = false;
    for (;;) {
        if (!inHand) {
            PumpMessage();
            if (IsStopRequested() || !lines.Next(line)) return finish();
        }
        inHand = false;
        if (line.empty()) continue;
        if (StartsWith(line, "*** ")) {
            // Message blocks; the end of the file closes the one that is open.
            while (StartsWith(line, "*** ")) {
                // Needs its own test, since "*** FATAL ERROR" does not contain "*** ERROR". Such a
                // block has a fixed number of detail lines, whereas the other blocks run up to an
                // empty line.
                if (Has(line, "*** FATAL ERROR")) {
                    m_bErrors = 1;
                    ReportText(2, line.c_str());
                    if (!lines.Next(line)) return finish();
                    if (!line.empty()) ReportText(3, line.c_str());
                    for (int k = 0; k < 2; ++k) {
                        if (!lines.Next(line)) return finish();
                        if (line.empty() && !lines.Next(line)) return finish();
                        ReportText(3, line.c_str());
                    }
                    if (!lines.Next(line)) return finish();
                } else {
                    if (Has(line, "*** ERROR")) m_bErrors = 1;
                    if (Has(line, "*** WARNING")) m_bWarnings = 1;
                    ReportText(2, After4(line).c_str());
                    for (;;) {
                        // The flags are already set when the output ends inside a block, so a
                        // cut-off error still fails the link.
                        if (!lines.Next(line)) return finish();
                        if (line.empty()) break;
                        ReportText(3, After4(line).c_str());
                    }
                    // Reads past the empty line. If this line starts with "*** " too, the while
                    // loop takes it as the next block.
                    if (!lines.Next(line)) return finish();
                }
            }
            // The line after a block is tested like any other.
            inHand = true;
            continue;
        }
        // The spacing inside these texts is part of the match: the summary has two spaces after
        // its comma here, but one in ParseToolOutput.
        if (Has(line, "LINKER/LOCATER") || Has(line, kLinkerCn) || Has(line, "COPYRIGHT") ||
            Has(line, kCopyrightCn) || Has(line, " WARNING(S),  ") || Has(line, "Program Size"))
            ReportText(1, (std::string(kLinkTag) + " " + line).c_str());
    }
}

// Sets m_bErrors and m_bWarnings from the "*** " lines of the source's listing in the Debug folder
// and reports each one. Returns 0 when there is no readable listing; both flags are then clear, so
// the result must be checked before they are taken as "no errors".
int CKeilBuildCtrl::ParseListing(const char* sourcePath) {
    m_bErrors = m_bWarnings = 0;
    if (!sourcePath || !m_pProjectItem) return 0;
    const std::string source = kiv::misc::MemoryPath(sourcePath);
    const std::string listing = kiv::misc::MemoryPath(m_pProjectItem->GetProjectDebugPath()) + "/" +
                                kiv::misc::FileTitle(source) + ".lst";
    std::string text;
    if (!ReadWhole(listing, text)) {
        // The tool may have written the name in another case, so the folder is searched again
        // ignoring case.
        auto found = kiv::FindPathIgnoringCase(listing);
        if (!found || !ReadWhole(*found, text)) return 0;
    }
    const auto slash = source.rfind('/');
    // ParseMessageLine resolves relative file names against this. For "/p/src/a.c" it is "/p/src".
    m_ListingFolder = slash == std::string::npos ? std::string() : source.substr(0, slash);
    for (std::size_t pos = text.find("*** "); pos != std::string::npos; pos = text.find("*** ", pos + 4)) {
        // Counts only at the start of a line; the same characters inside a source line of the
        // listing are passed over.
        if (pos != 0 && text[pos - 1] != '\n') continue;
        const std::size_t end = text.find_first_of("\r\n", pos);
        const std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        const bool error = Has(line, "*** ERROR");
        const bool warning = Has(line, "*** WARNING");
        // Other lines that begin with "*** " are neither reported nor counted.
        if (!error && !warning) continue;
        if (error) m_bErrors = 1;
        if (warning) m_bWarnings = 1;
        // A line of neither known form is still shown, without a location.
        if (!ParseMessageLine(line, error)) ReportText(2, After4(line).c_str());
    }
    // Cleared so that a later call of ParseMessageLine from elsewhere falls back to the project's
    // folder.
    m_ListingFolder.clear();
    return 1;
}

// Takes file and line number out of one message and reports it with that location. Returns 0
// without reporting anything when the line fits neither form, which lets the caller show it
// plainly.
int CKeilBuildCtrl::ParseMessageLine(const std::string& line, int /*errorFlag*/) {
    const std::string text = After4(line);
    const std::size_t colon = line.find(": ");
    const std::size_t paren = line.find(" (");
    std::string file;
    int number = 0;
    if (paren != std::string::npos && colon != std::string::npos && paren <= colon) {
        // "... (FILE, LINE n): message"
        const std::size_t at = line.find(", LINE ", paren);
        if (at == std::string::npos || !ReadDecimal(line, at + 7, number)) return 0;
        file = line.substr(paren + 2, at - paren - 2);
    } else {
        // "... IN LINE n OF FILE: message"
        const std::size_t in = line.find(" IN LINE ");
        const std::size_t of = line.find(" OF ");
        if (in == std::string::npos || of == std::string::npos || !ReadDecimal(line, in + 9, number))
            return 0;
        // The colon is searched after the name has begun. Without one, the name runs to the end of
        // the line.
        const std::size_t end = line.find(": ", of + 4);
        file = line.substr(of + 4, end == std::string::npos ? std::string::npos : end - of - 4);
    }
    file = kiv::misc::MemoryPath(file);
    // Tools run in the source's folder, so their file names count from there.
    if (file.empty() || file[0] != '/') {
        const std::string base = !m_ListingFolder.empty() ? m_ListingFolder
                                 : m_pProjectItem ? kiv::misc::MemoryPath(m_pProjectItem->GetProjectPath())
                                                  : std::string();
        file = kiv::misc::CombinePath(base, file);
    }
    // Tools may write the name in another case than the file has.
    if (!IsPathFileExists(file.c_str()))
        if (auto found = kiv::FindPathIgnoringCase(file)) file = *found;
    // If neither spelling of the file exists, the message is still reported, with the path as it
    // was put together.
    ReportLocated(2, text.c_str(), file.c_str(), number);
    return 1;
}
