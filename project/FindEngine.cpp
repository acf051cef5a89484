/*
 * Searches source files line by line for a text and posts a record for every matching line to the
 * search pane, framed by a headline and a count. A search started by SearchProject or SearchFolder
 * runs Begin, then SearchFile for one file after another, then End; SearchFile asks FindInLine for
 * the column of a match and passes the line to SendLine. The running count and one reused message
 * record live in the engine object, so an engine serves one search at a time. Begin clears a stop
 * flag in the global state, and StopTest polls it between files and between lines. The option and
 * history functions keep their values in function-local statics, apart from the find history,
 * which is kept in a table of the parameter block.
 */
#include "project/FindEngine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "abi/Messages.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/MessageBus.h"
#include "platform/core/MessagePump.h"
#include "shared/HostHelpers.h"
#include "shared/PathHelpers.h"

namespace {

// "在“%s”中查找“%s”", "项目中", "一共找到%d处" (GBK).
const char kHeadline[] = "\xD4\xDA\xA1\xB0%s\xA1\xB1\xD6\xD0\xB2\xE9\xD5\xD2\xA1\xB0%s\xA1\xB1";
// Takes the place in the headline where SearchFolder puts the folder name.
const char kInProject[] = "\xCF\xEE\xC4\xBF\xD6\xD0";
// The number is m_nFound, which counts lines: a line holding the text twice adds one.
const char kSummary[] = "\xD2\xBB\xB9\xB2\xD5\xD2\xB5\xBD%d\xB4\xA6";

// Also limits the search text itself: SearchFile looks for the first 255 bytes of a longer one.
constexpr std::size_t kMaxText = 255;
constexpr int kMaxLine = 2048;
constexpr std::size_t kMaxMessage = 509; // the rest of the 512 bytes: CR LF and the zero

// Returns a string of its own, so a caller may pass a temporary, as MatchFileType does.
std::string CutGbk(const std::string& text, std::size_t max) {
    return std::string(kiv::GbkCut(text, max));
}

// The range test comes first, so a byte from 128 up is never a letter or digit, whatever the C
// locale says.
bool IsAsciiAlnum(unsigned char c) {
    return c < 128 && std::isalnum(c);
}

// Wildcard match of one name part: "*" any run, "?" one character, letters,
// digits and "_" themselves; any other ASCII character in the pattern ends
// the comparison as a match.
bool MatchPart(const char* p, const char* s) {
    for (;; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // The text must end together with the pattern: "AB" does not match "ABC".
        if (c == 0) return *s == 0;
        if (c == '*') {
            // Tries the rest of the pattern on every tail of the text, the empty one included. For
            // "A*" against "AB" the tail "B" fails and the empty tail matches.
            for (const char* t = s;; ++t) {
                if (MatchPart(p + 1, t)) return true;
                if (*t == 0) return false;
            }
        }
        // Steps over one byte, and needs one to be there, so "A?" does not match "A".
        if (c == '?') {
            if (*s == 0) return false;
            ++s;
            continue;
        }
        // For example, the pattern "MAIN-1" accepts "MAINFRAME", because the comparison is over at
        // the dash.
        if (c < 128 && !std::isalnum(c) && c != '_') return true;
        // At the end of the text the zero byte differs from c, so the loop stops here and never
        // reads past the end.
        if (static_cast<unsigned char>(*s) != c) return false;
        ++s;
    }
}

// Finds the first occurrence of needle that starts on a character boundary,
// from byte from on; npos when there is none.
std::size_t FindAtBoundary(const std::string& hay, const std::string& needle, std::size_t from) {
    // The second byte of a GBK character can have the value of an ASCII letter, so a plain byte
    // search may hit the middle of a character. Such a hit is passed over by one byte, not by the
    // length of needle, so that an overlapping real match is still found.
    while (from <= hay.size()) {
        const std::size_t at = hay.find(needle, from);
        if (at == std::string::npos) return at;
        if (kiv::IsGbkCharBoundary(hay, at)) return at;
        from = at + 1;
    }
    return std::string::npos;
}

} // namespace

// ------------------------------------------------------------ options, histories

ProjectFindOptions& ProjectFindSettings() {
    static ProjectFindOptions options;
    return options;
}
FilesFindOptions& FilesFindSettings() {
    static FilesFindOptions options;
    return options;
}
int& FindClearPaneFirst() {
    static int clear = 1;
    return clear;
}
void SetOnlyInComments(FindOptions& o, int on) {
    o.nOnlyComment = on ? 1 : 0;
    // Clearing the first option leaves the second as it is, so both can be off, but these setters
    // never leave both on.
    if (on) o.nIgnoreComment = 0;
}
void SetIgnoreComments(FindOptions& o, int on) {
    o.nIgnoreComment = on ? 1 : 0;
    if (on) o.nOnlyComment = 0;
}
void SetOnlySourceGroup(ProjectFindOptions& o, int on) {
    o.nOnlySource = on ? 1 : 0;
    if (on) o.nOnlyHeader = 0;
}
void SetOnlyHeaderGroup(ProjectFindOptions& o, int on) {
    o.nOnlyHeader = on ? 1 : 0;
    if (on) o.nOnlySource = 0;
}

// Storing B into A, B, C gives B, A, C. The text is cut before the comparison, so two texts with
// the same first 255 bytes become one entry. Erasing the old copy first means the list grows by
// one at most, and the trim drops the oldest entry. The comparison respects case.
void CFindHistory::Store(const std::string& text) {
    const std::string entry = CutGbk(text, kMaxText);
    m_Entries.erase(std::remove(m_Entries.begin(), m_Entries.end(), entry), m_Entries.end());
    m_Entries.insert(m_Entries.begin(), entry);
    if (m_Entries.size() > kMaxEntries) m_Entries.resize(kMaxEntries);
}

CFindHistory& FileTypeHistory() {
    static CFindHistory history;
    return history;
}
CFindHistory& FolderHistory() {
    static CFindHistory history;
    return history;
}

void PrepareFindHistories(const _GeneralOption& options) {
    // Entries already stored in this session stay, so calling this each time a dialog opens does
    // no harm.
    if (!FileTypeHistory().Empty()) return;
    FileTypeHistory().Clear();
    FolderHistory().Clear();
    // strnlen keeps the read inside the field even when the text fills it without a terminating
    // zero.
    const std::string asmList(options.AsmExtendName,
                              strnlen(options.AsmExtendName, sizeof options.AsmExtendName));
    const std::string cList(options.CExtendName, strnlen(options.CExtendName, sizeof options.CExtendName));
    // Stored so that entry 0 is the joined list.
    FileTypeHistory().Store(cList);
    FileTypeHistory().Store(asmList);
    // With "*.asm" and "*.c" the history reads "*.asm;*.c", "*.asm", "*.c". If both lists are
    // empty this stores ";", which MatchFileType treats as no filter.
    FileTypeHistory().Store(asmList + ";" + cList);
}

// Rebuilds a CFindHistory from the fixed table, so that the duplicate and length rules apply here
// too, and then writes the whole table back.
void StoreFindText(_ListTable& lists, const std::string& text) {
    CFindHistory history;
    // The count comes from the shared block and is held to 0..32 before it is used as an index.
    const int count = std::clamp(lists.nFindText, 0, 32);
    // Goes from the oldest entry to the newest, because Store puts its text in front; the other
    // direction would reverse the list.
    for (int i = count - 1; i >= 0; --i)
        history.Store(kiv::FieldText(lists.szFindText[i]));
    history.Store(text);
    const auto& entries = history.Entries();
    // The old texts are already copied into the local history. Clearing removes what would
    // otherwise stay behind a shorter text or beyond the new count.
    std::memset(lists.szFindText, 0, sizeof lists.szFindText);
    for (std::size_t i = 0; i < entries.size(); ++i)
        kiv::GbkCopyToField(lists.szFindText[i], entries[i]);
    lists.nFindText = static_cast<std::int32_t>(entries.size());
}

// ------------------------------------------------------------ the engine

CFindEngine::CFindEngine(GLOBALDATA* g) : m_g(g) {}
CFindEngine::~CFindEngine() = default;

// Splits each pattern at its last dot and compares name and extension separately; one matching
// pattern is enough. A pattern without a dot has an empty extension part, so "MAKEFILE" matches a
// file called makefile, while "*" alone does not match "main.c".
bool CFindEngine::MatchFileType(const std::string& types, const std::string& path) {
    const std::string upperTypes = kiv::GbkUpperAscii(types);
    if (upperTypes.find_first_not_of("; ") == std::string::npos) return true;
    const std::string file =
        kiv::GbkUpperAscii(CutGbk(kiv::FileNameOf(kiv::misc::MemoryPath(path)), kMaxText));
    const std::string ext = kiv::ExtensionOf(file);
    // "MAIN.C" gives the title "MAIN", and fileExt becomes "C" without its dot, to fit the
    // pattern's parts.
    const std::string title = file.substr(0, file.size() - ext.size());
    const std::string fileExt = ext.empty() ? std::string() : ext.substr(1);
    std::size_t pos = 0;
    while (pos < upperTypes.size()) {
        const std::size_t end = upperTypes.find_first_of("; ", pos);
        const std::string pattern =
            upperTypes.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? upperTypes.size() : end + 1;
        // Two separators in a row, as in "*.c; *.h", produce an empty pattern, which is skipped.
        if (pattern.empty()) continue;
        const std::size_t dot = pattern.rfind('.');
        const std::string namePart = dot == std::string::npos ? pattern : pattern.substr(0, dot);
        const std::string extPart = dot == std::string::npos ? std::string() : pattern.substr(dot + 1);
        if (MatchPart(namePart.c_str(), title.c_str()) && MatchPart(extPart.c_str(), fileExt.c_str()))
            return true;
    }
    return false;
}

std::string CFindEngine::CommentMarker(const std::string& path) const {
    const std::string ext = kiv::GbkUpperAscii(kiv::ExtensionOf(kiv::misc::MemoryPath(path)));
    // Without a marker FindInLine ignores both comment options, so such files are searched in
    // full.
    if (ext.empty() || !m_g || !m_g->pGeneralOption) return {};
    auto listed = [&](const char* field, std::size_t size) {
        const std::string list = kiv::GbkUpperAscii(std::string(field, strnlen(field, size)));
        // The extension is looked for with its dot, and the next character must not continue it.
        // In "*.CPP;*.C" the extension ".C" first hits ".CPP", which is rejected because of the
        // "P", and then the last entry, which counts.
        for (std::size_t at = list.find(ext); at != std::string::npos; at = list.find(ext, at + 1)) {
            const std::size_t after = at + ext.size();
            if (after >= list.size() || !IsAsciiAlnum(static_cast<unsigned char>(list[after]))) return true;
        }
        return false;
    };
    const _GeneralOption& o = *m_g->pGeneralOption;
    // The assembler list is asked first, so an extension found in both lists gets ";".
    if (listed(o.AsmExtendName, sizeof o.AsmExtendName)) return ";";
    if (listed(o.CExtendName, sizeof o.CExtendName)) return "//";
    return {};
}

// A comment is taken to run from the first marker to the end of the line. Matches are tried from
// left to right until one passes the filters. One that starts exactly on the marker passes both
// comment filters.
int CFindEngine::FindInLine(const std::string& line, const std::string& text, const std::string& marker,
                            const FindOptions& options) {
    if (text.empty()) return -1;
    const std::size_t firstMarker = marker.empty() ? std::string::npos : FindAtBoundary(line, marker, 0);
    std::size_t at = FindAtBoundary(line, text, 0);
    while (at != std::string::npos) {
        if (!marker.empty() && options.nOnlyComment) {
            if (firstMarker == std::string::npos) return -1;
            // In "x = 1 // x" with the text "x" the match at 0 lies before the marker at 6, so the
            // search goes on and returns 9.
            if (at < firstMarker) {
                at = FindAtBoundary(line, text, at + 1);
                continue;
            }
        }
        // Later matches lie even further right, so none of them can be outside the comment.
        if (!marker.empty() && options.nIgnoreComment && !options.nOnlyComment &&
            firstMarker != std::string::npos && firstMarker < at)
            return -1;
        // A neighbouring letter or digit disqualifies a match; an underscore does not, so "count"
        // is found in "count_max".
        if (options.nWholeWord) {
            const std::size_t end = at + text.size();
            const bool before = at > 0 && IsAsciiAlnum(static_cast<unsigned char>(line[at - 1]));
            const bool after = end < line.size() && IsAsciiAlnum(static_cast<unsigned char>(line[end]));
            if (before || after) {
                at = FindAtBoundary(line, text, at + 1);
                continue;
            }
        }
        return static_cast<int>(at);
    }
    return -1;
}

bool CFindEngine::StopTest() {
    if (!m_g || !m_g->pSystemState) return false;
    auto stop = AtomicField(m_g->pSystemState->bStopRequest);
    // Raises the flag but never lowers it. While it stays set, later calls return true as well,
    // which lets nested loops unwind.
    if (kiv::PumpWaitingMessages(nullptr)) stop.store(1);
    return stop.load() != 0;
}

void CFindEngine::SendLine(int level, const std::string& text, WPARAM wParam, const std::string& file,
                           int line, int column) {
    // Clears the location of the previous line; the headline and the summary pass no file and must
    // not carry one.
    std::memset(&m_Item, 0, sizeof m_Item);
    m_Item.nLevel = level;
    m_Item.reserved4 = column; // the match's offset in its line
    // The text is cut before CR LF is added, so a long line keeps its line break.
    kiv::GbkCopyToField(m_Item.szMessage, CutGbk(text, kMaxMessage) + "\r\n");
    if (!file.empty()) {
        m_Item.bHasLocation = 1;
        kiv::GbkCopyToField(m_Item.szFile, file);
        m_Item.nLine = line;
    }
    const HWND pane = m_g && m_g->pPaneTable ? m_g->pPaneTable->hSearchWnd : 0;
    // SendMessage returns after the pane has handled the record, which is why one member record
    // can serve every line.
    SendMessage(pane, UM_ADD_MESSAGE_LINE, wParam, reinterpret_cast<LPARAM>(&m_Item));
}

bool CFindEngine::SearchFile(const std::string& path, const std::string& text, const FindOptions& options) {
    CustomBuff buffer = CustomReadFileToBuff(path.c_str());
    if (!buffer) return false;
    std::string needle = CutGbk(text, kMaxText);
    // The needle and each line are upper-cased alike, but on copies, so the pane shows the line as
    // it stands in the file.
    if (!options.nMatchCase) kiv::GbkToUpperAscii(needle);
    const std::string marker = CommentMarker(path);
    unsigned char* cursor = buffer.get();
    unsigned char line[kMaxLine + 1];
    unsigned long number = 0;
    for (;;) {
        // A stop also ends with true, since false means that the file could not be read.
        if (StopTest()) break;
        if (CustomReadLineFromBuff(cursor, line, kMaxLine)) break;
        // Counted before the match test, so numbers start at 1 and include lines without a match.
        ++number;
        const std::string raw(reinterpret_cast<const char*>(line));
        const std::string work = options.nMatchCase ? raw : kiv::GbkUpperAscii(raw);
        const int column = FindInLine(work, needle, marker, options);
        if (column < 0) continue;
        char head[64];
        std::snprintf(head, sizeof head, "(%lu): ", number);
        // Gives, for example, "main.c(12): " followed by the source line.
        SendLine(1, path + head + raw, 1, path, static_cast<int>(number), column);
        ++m_nFound;
    }
    return true;
}

void CFindEngine::Begin(const std::string& where, const std::string& text, bool clearPane) {
    const HWND frame = GetMainFrameWindow();
    SendMessage(frame, UM_TOOLBAR_FIND_COMBO, 1, 0);
    SendMessage(frame, UM_SHOW_OUTPUT_PANE, 1, 0);
    SendMessage(frame, UM_BUSY_ANIMATION, 0, 4);
    // Must come before the first StopTest, or a stop left from the previous search would end this
    // one at once.
    if (m_g && m_g->pSystemState) AtomicField(m_g->pSystemState->bStopRequest).store(0);
    m_nFound = 0;
    // Two texts of 255 bytes, 16 fixed bytes and the zero make 527, so the headline fits; SendLine
    // then cuts it to 509.
    char headline[600];
    std::snprintf(headline, sizeof headline, kHeadline, CutGbk(where, 255).c_str(),
                  CutGbk(text, 255).c_str());
    SendLine(0, headline, clearPane ? 0 : 1);
}

// Also runs after a stop, so the count so far is shown and the animation started by Begin is
// ended.
void CFindEngine::End() {
    char summary[64];
    std::snprintf(summary, sizeof summary, kSummary, m_nFound);
    SendLine(0, summary, 1);
    SendMessage(GetMainFrameWindow(), UM_BUSY_ANIMATION, 1, 4);
}

int CFindEngine::SearchProject(const std::vector<std::string>& sources,
                               const std::vector<std::string>& headers, const std::string& text,
                               const std::string& fileTypes, const ProjectFindOptions& options,
                               bool clearPane) {
    Begin(kInProject, text, clearPane);
    auto group = [&](const std::vector<std::string>& files) {
        for (const std::string& file : files) {
            // Leaves this group only; the other group then makes the same test before its first
            // file.
            if (StopTest()) return;
            if (options.nFileTypeLimit && !MatchFileType(fileTypes, file)) continue;
            // The result is dropped on purpose of going on: an unreadable file does not end the
            // search.
            SearchFile(file, text, options);
        }
    };
    if (!options.nOnlyHeader) group(sources);
    if (!options.nOnlySource) group(headers);
    End();
    return m_nFound;
}

int CFindEngine::SearchFolder(const std::string& folder, const std::string& text,
                              const std::string& fileTypes, const FilesFindOptions& options, bool clearPane) {
    Begin(folder, text, clearPane);
    std::vector<std::pair<unsigned long, unsigned long>> seen;
    // The file types always apply here, while SearchProject looks at them only with nFileTypeLimit
    // set.
    WalkFolder(kiv::misc::MemoryPath(folder), text, fileTypes, options, seen);
    End();
    return m_nFound;
}

// Depth first, entries in the order the file system gives them. False when
// a stop was requested.
bool CFindEngine::WalkFolder(const std::string& folder, const std::string& text, const std::string& fileTypes,
                             const FilesFindOptions& options,
                             std::vector<std::pair<unsigned long, unsigned long>>& seen) {
    struct stat st;
    if (kiv::SysStat(folder.empty() ? "." : folder, &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    // Device and inode name a folder whatever path led to it, so one that can be reached twice is
    // searched once.
    const std::pair<unsigned long, unsigned long> id{static_cast<unsigned long>(st.st_dev),
                                                     static_cast<unsigned long>(st.st_ino)};
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) return true;
    seen.push_back(id);
    // Names GBK cannot hold are left out: no file of ours can be called so.
    std::vector<kiv::FolderEntry> entries;
    // A folder that cannot be listed is skipped and the walk goes on with its neighbours.
    if (!kiv::ListFolder(folder, entries)) return true;
    bool go = true;
    for (const kiv::FolderEntry& entry : entries) {
        if (!go) break;
        if (StopTest()) {
            go = false;
            break;
        }
        const std::string path = kiv::JoinPath(folder, entry.name);
        struct stat es;
        // Covers an entry deleted since the listing and a link without a target.
        if (kiv::SysStat(path, &es) != 0) continue;
        if (S_ISDIR(es.st_mode)) {
            // A false from below ends this loop on its next round and so travels up through all
            // levels.
            if (options.nSubFolder) go = WalkFolder(path, text, fileTypes, options, seen);
        } else if (S_ISREG(es.st_mode) && MatchFileType(fileTypes, path)) {
            SearchFile(path, text, options);
        }
    }
    return go;
}
