// Keyword tables, the label table (assembly labels and C function
// definitions) and the list-member words.
#include <cstring>

#include "editor/engine/EditBuffer.h"
#include "editor/engine/EditorLink.h"
#include "editor/engine/LineState.h"
#include "platform/core/DbcsBytes.h"
#include "platform/core/Gbk.h"

using namespace kiv::editor;

// Looks up keywords, builds a sorted table of assembly labels and C function definitions, and
// makes the word list from both. SetLanguage picks the keyword tables, which the scanners use to
// reject names, so it has to run before ProduceVarTable. The scanners choose lines by the bits and
// depths of the structure analysis, which must be up to date. They pass each find to AddLabelItem,
// whose sorted insertion lets GetDefinition search by halves. Messages are pumped during scans, so
// the text can change meanwhile, and clearing m_bFuncFlag stops a scan.
const char* const CEditBuffer::kInstructionTemplates[108] = {
    "ADD\tA, R`n`",
    "ADD\tA, ``direct``",
    "ADD\tA, @R`i`",
    "ADD\tA, #``data``",
    "ADDC\tA, R`n`",
    "ADDC\tA, `direct`",
    "ADDC\tA, @R`i`",
    "ADDC\tA, #`data`",
    "SUBB\tA, R`n`",
    "SUBB\tA, `direct`",
    "SUBB\tA, @R`i`",
    "SUBB\tA, #`data`",
    "INC\tA",
    "INC\tR`n`",
    "INC\t`direct`",
    "INC\t@R`i`",
    "DEC\tA",
    "DEC\tR`n`",
    "DEC\t`direct`",
    "DEC\t@R`i`",
    "INC\tDPTR",
    "MUL\tAB",
    "DIV\tAB",
    "DA\tA",
    "ANL\tA, R`n`",
    "ANL\tA, `direct`",
    "ANL\tA, @R`i`",
    "ANL\tA, #`data`",
    "ANL\t`direct`, A",
    "ANL\t`direct`, #`data`",
    "ORL\tA, R`n`",
    "ORL\tA, `direct`",
    "ORL\tA, @R`i`",
    "ORL\tA, #`data`",
    "ORL\t`direct`, A",
    "ORL\t`direct`, #`data`",
    "XRL\tA, R`n`",
    "XRL\tA, `direct`",
    "XRL\tA, @R`i`",
    "XRL\tA, #`data`",
    "XRL\t`direct`, A",
    "XRL\t`direct`, #`data`",
    "CLR\tA",
    "CPL\tA",
    "RL\tA",
    "RLC\tA",
    "RR\tA",
    "RRC\tA",
    "SWAP\tA",
    "MOV\tA, R`n`",
    "MOV\tA, `direct`",
    "MOV\tA, @R`i`",
    "MOV\tA, #`data`",
    "MOV\tR`n`, A",
    "MOV\tR`n`, `direct`",
    "MOV\tR`n`, #`data`",
    "MOV\t`direct`, A",
    "MOV\t`direct`, R`n`",
    "MOV\t`direct`, `direct`",
    "MOV\t`direct`, @R`i`",
    "MOV\t`direct`, #`data`",
    "MOV\t@R`i`, a",
    "MOV\t@R`i`, `direct`",
    "MOV\t@R`i`, #`data`",
    "MOV\tDPTR, #'data16'",
    "MOVC\tA, @A+DPTR",
    "MOVC\tA, @A+PC",
    "MOVX\tA, @R`i`",
    "MOVX\tA, @DPTR",
    "MOVX\t@R`i`, A",
    "MOVX\t@DPTR, A",
    "PUSH\t`direct`",
    "POP\t`direct`",
    "XCH\tA, R`n`",
    "XCH\tA, `direct`",
    "XCH\tA, @R`i`",
    "XCHD\tA, @R`i`",
    "CLR\tC",
    "CLR\t`bit`",
    "SETB\tC",
    "SETB\t`bit`",
    "CPL\tC",
    "CPL\t`bit`",
    "ANL\tC, `bit`",
    "ANL\tC, /`bit`",
    "ORL\tC, `bit`",
    "ORL\tC, /`bit`",
    "MOV\tC, `bit`",
    "MOV\t`bit`, C",
    "ACALL\t`addr11`",
    "LCALL\t`addr16`",
    "AJMP\t`addr11`",
    "LJMP\t`addr16`",
    "SJMP\t`rel`",
    "JMP\t@A+DPTR",
    "JZ\t`rel`",
    "JNZ\t`rel`",
    "JC\t`rel`",
    "JNC\t`rel`",
    "JB\t`bit`, `rel`",
    "JNB\t`bit`, `rel`",
    "JBC\t`bit`, `rel`",
    "CJNE\tA, `direct`, `rel`",
    "CJNE\tA, #`data`, `rel`",
    "CJNE\tR`n`, #`data`, `rel`",
    "CJNE\t@R`i`, #`data`, `rel`",
    "DJNZ\tR`n`, `rel`",
    "DJNZ\t`direct`, `rel`",
};

namespace {
// Byte order comparison of a word with a 16-byte table entry.
int CompareEntry(std::string_view word, const char* entry, int entrySize) {
    // An entry that fills all its bytes has no terminating zero, so the length is bounded by the
    // entry size. When the common part is equal, the shorter one sorts first: "int" against
    // "interrupt" compares three equal bytes and gives -1.
    std::size_t len = strnlen(entry, static_cast<std::size_t>(entrySize));
    std::size_t n = std::min(word.size(), len);
    int c = std::memcmp(word.data(), entry, n);
    if (c != 0) return c;
    return word.size() == len ? 0 : (word.size() < len ? -1 : 1);
}

// Keeps numbers from being taken as names or types; an empty string gives false.
bool StartsWithDigit(const std::string& s) {
    return !s.empty() && s[0] >= '0' && s[0] <= '9';
}
} // namespace

// The tables are cleared first, so a language that has none leaves null pointers and zero counts,
// for which the lookups below return false.
void CEditBuffer::SetLanguage(int language) {
    CEditBufferBase::SetLanguage(language);
    m_pReservedWords = m_pPreprocessWords = nullptr;
    m_nReservedCount = m_nPreprocessCount = 0;
    if (language == kLanguageAsm) {
        WordTable t = GetWordTable(WordTableKind::Assembler);
        m_pReservedWords = t.entries;
        m_nReservedCount = t.count;
    } else if (language == kLanguageC) {
        WordTable t = GetWordTable(WordTableKind::C);
        m_pReservedWords = t.entries;
        m_nReservedCount = t.count;
        WordTable p = GetWordTable(WordTableKind::Preprocessor);
        m_pPreprocessWords = p.entries;
        m_nPreprocessCount = p.count;
    }
}

// Searches by halves, so the entries must be in ascending byte order. The loop stops when lo and
// hi are neighbours, and neither end need have been compared by then, so both are tested
// afterwards. With two entries the loop does not run at all.
bool CEditBuffer::FindWordInTable(std::string_view word, const char* table, int count, int entrySize) {
    if (!table || count <= 0) return false;
    auto entry = [&](int i) { return table + static_cast<std::size_t>(i) * entrySize; };
    if (count == 1) return CompareEntry(word, entry(0), entrySize) == 0;
    int lo = 0, hi = count - 1;
    while (lo + 1 < hi) {
        int mid = (lo + hi) / 2;
        int c = CompareEntry(word, entry(mid), entrySize);
        if (c == 0) return true;
        if (c < 0)
            hi = mid;
        else
            lo = mid;
    }
    int c = CompareEntry(word, entry(lo), entrySize);
    if (c == 0) return true;
    // lo moves only to entries smaller than the word, so a word below it here comes before the
    // first entry of the table.
    if (c < 0) return false;
    return CompareEntry(word, entry(hi), entrySize) == 0;
}

// Assembly words are put in upper case first, so "mov" finds "MOV"; C words are compared as
// written.
bool CEditBuffer::IsReservedWord(std::string_view word) const {
    if (!m_pReservedWords || m_nReservedCount <= 0) return false;
    if (m_nLanguage == kLanguageAsm)
        return FindWordInTable(kiv::GbkUpperAscii(word), m_pReservedWords, m_nReservedCount);
    return FindWordInTable(word, m_pReservedWords, m_nReservedCount);
}

// SetLanguage loads no preprocessor table for assembly, so there any word is accepted.
bool CEditBuffer::IsPreprocessWord(std::string_view word) const {
    if (m_nLanguage == kLanguageAsm) return true;
    if (m_nLanguage == kLanguageC) return FindWordInTable(word, m_pPreprocessWords, m_nPreprocessCount);
    return false;
}

// Lines come in counted from 0 and go into the item counted from 1. At kMaxLabels nothing is
// added, and the false result makes the scanner stop, keeping what it has found.
bool CEditBuffer::AddLabelItem(const std::string& kind, const std::string& name, const std::string& extra,
                               int line) {
    if (m_LabelTable.GetSize() >= kMaxLabels) return false;
    m_LabelTable.InsertAt(m_LabelTable.SortedPosition(name), new CFuncSeekItem(kind, name, extra, line + 1));
    return true;
}

// The table is emptied before the scan, so a scan that ends early leaves a partial table and no
// old entries. Other languages end with an empty one.
void CEditBuffer::ProduceVarTable(const std::string&) {
    m_LabelTable.ReleaseAllItems();
    if (m_nLanguage == kLanguageAsm)
        ScanAsmLabels();
    else if (m_nLanguage == kLanguageC)
        ScanCFunctions();
}

// Handles at most one waiting message, then tells whether to go on. A Close message ends the scan
// just when closeEnds is set; otherwise m_bFuncFlag decides. Without a host there is nothing to
// pump and the flag alone counts.
bool CEditBuffer::ScanStep(bool closeEnds) {
    if (EditorHost* host = GetEditorHost()) {
        if (host->PumpOneMessage() == PumpResult::Close && closeEnds) return false;
    }
    return m_bFuncFlag;
}

// Returns the stored line, counted from 1, or -1 if the name is not there. The search relies on
// SortedPosition using the same order, without regard to case. Of equal names it returns the one
// it meets first: with the name at indexes 0 and 1 of three items, mid is 1 and that item wins.
int CEditBuffer::GetDefinition(std::string_view name) {
    const int count = m_LabelTable.GetSize();
    if (count == 0) return -1;
    const std::string key(name);
    auto at = [&](int i) { return m_LabelTable.GetAt(i); };
    // An empty slot compares as if the name came after it, so the search moves on upwards.
    auto cmp = [&](int i) { return at(i) ? kiv::GbkCompareNoCase(key, at(i)->m_strName) : 1; };
    if (count == 1) return cmp(0) == 0 ? at(0)->m_nLine : -1;
    int lo = 0, hi = count - 1;
    while (lo + 1 < hi) {
        // The result is dropped: a cleared flag does not cut the search short.
        ScanStep(false);
        int mid = (lo + hi) / 2;
        int c = cmp(mid);
        if (c == 0) return at(mid)->m_nLine;
        if (c < 0)
            hi = mid;
        else
            lo = mid;
    }
    if (cmp(lo) == 0) return at(lo)->m_nLine;
    if (cmp(hi) == 0) return at(hi)->m_nLine;
    return -1;
}

// Reads just the lines where the analysis saw a ":" outside comments and strings, and takes the
// identifier in front of each one as a label. Several labels on one line are all found. False
// means the scan was stopped or the table is full.
bool CEditBuffer::ScanAsmLabels() {
    std::string scratch;
    std::string_view text;
    for (int i = 0; i <= m_nLastLine; ++i) {
        if (!ScanStep(true)) return false;
        const EDITLINEINFO* info = GetLineInfo(i);
        if (!info || !(info->wStructState & OpensFunction)) continue;
        if (!LineText(i, &text, &scratch)) continue;
        const std::string line(text); // the pump may run edits; keep a copy
        // Read before the next ScanStep, which may change the record; after this the inner loop
        // uses nothing but local copies.
        bool inComment = info->wStructState & StartsInComment;
        char quote = 0;
        std::string ident;
        bool identOpen = false; // an identifier was read and only blanks followed
        for (std::size_t k = 0; k < line.size(); ++k) {
            if (!ScanStep(true)) return false;
            unsigned char c = static_cast<unsigned char>(line[k]);
            if (inComment) {
                // The second byte is stepped over so that it is not compared with the closing
                // mark.
                if (kiv::IsDbcsByte(c)) {
                    if (k + 1 < line.size()) ++k;
                } else if (c == '*' && k + 1 < line.size() && line[k + 1] == '/') {
                    inComment = false;
                    ++k;
                }
                continue;
            }
            if (quote) {
                if (c == static_cast<unsigned char>(quote))
                    quote = 0;
                else if (kiv::IsDbcsByte(c) && k + 1 < line.size())
                    ++k;
                identOpen = false;
                continue;
            }
            if (GetCharClass(c) == ClassWord) {
                std::size_t start = k;
                while (k < line.size() && GetCharClass(static_cast<unsigned char>(line[k])) == ClassWord)
                    ++k;
                ident = line.substr(start, k - start);
                identOpen = true;
                // The inner loop stopped on the byte after the word, and the for loop will add one
                // again; stepping back keeps that byte, which may be the ":".
                --k;
                continue;
            }
            // Blanks leave identOpen as it is, so "START :" is a label like "START:".
            if (c == ' ' || c == '\t') continue;
            if (c == ':' && identOpen) {
                // Names that begin with a digit and reserved words are passed over without ending
                // the scan; a full table does end it.
                if (!StartsWithDigit(ident) && !IsReservedWord(ident) && !AddLabelItem("", ident, "", i))
                    return false;
            }
            identOpen = false;
            if (c == ';') break;
            if (c == '"' || c == '\'') quote = static_cast<char>(c);
            if (c == '/' && k + 1 < line.size() && line[k + 1] == '*') {
                inComment = true;
                ++k;
            }
        }
    }
    return true;
}

// Looks for an identifier, a parameter list and a "{" at depth 0, using cand to remember how far a
// match has come. The state outlasts a line: "int main(void)" followed by "{" on the next line
// gives type "int", name "main" and parameters "(void)". A ";" after the list ends the match, so
// prototypes are not entered.
bool CEditBuffer::ScanCFunctions() {
    enum class Cand { None, Params, After };
    Cand cand = Cand::None;
    std::string type, name, params, prevIdent, lastIdent;
    int candLine = -1, lastIdentLine = -1, prevIdentLine = -1;
    bool adjacent = false; // only blanks or comments since the last identifier
    std::string scratch;
    std::string_view text;
    for (int i = 0; i <= m_nLastLine; ++i) {
        if (!ScanStep(false)) return false;
        const EDITLINEINFO* info = GetLineInfo(i);
        if (!info) continue;
        const std::uint16_t w = info->wStructState;
        // Such lines leave the match as it is, so a comment may stand between the head and its
        // brace.
        if (w & (IsBlankLine | IsCommentLine)) continue;
        // Lines wholly inside a body cannot hold a definition. They are skipped unread, and an
        // unfinished match is dropped.
        if (info->nBraceDepth != 0 && !(w & (OpensFunction | ClosesFunction))) {
            cand = Cand::None;
            adjacent = false;
            continue;
        }
        if (!LineText(i, &text, &scratch)) continue;
        const std::string line(text);
        bool inComment = w & StartsInComment;
        // Starts from the recorded depth and follows the braces of this line, so text after a
        // closing "}" is again seen at depth 0.
        int depth = info->nBraceDepth;
        char quote = 0;
        for (std::size_t k = 0; k < line.size(); ++k) {
            if (!ScanStep(false)) return false;
            unsigned char c = static_cast<unsigned char>(line[k]);
            const bool dbcs = kiv::IsDbcsByte(c) && k + 1 < line.size();
            if (inComment) {
                if (dbcs)
                    ++k;
                else if (c == '*' && k + 1 < line.size() && line[k + 1] == '/') {
                    inComment = false;
                    ++k;
                }
                continue;
            }
            if (quote) {
                // The byte after a backslash is passed over, so an escaped quote does not end the
                // string.
                if (c == '\\' && k + 1 < line.size())
                    ++k;
                else if (c == static_cast<unsigned char>(quote))
                    quote = 0;
                else if (dbcs)
                    ++k;
                continue;
            }
            // Leaves the rest of the line but keeps cand, so a head may have a line comment after
            // it.
            if (c == '/' && k + 1 < line.size() && line[k + 1] == '/') break;
            if (c == '/' && k + 1 < line.size() && line[k + 1] == '*') {
                inComment = true;
                ++k;
                continue;
            }
            if (cand == Cand::Params) {
                // A nested "(" also drops the match. There is no continue here, so a "{" still
                // reaches the depth count below.
                if (c == '(' || c == ';' || c == '{') {
                    cand = Cand::None;
                } else if (c == ')') {
                    params += ')';
                    cand = Cand::After;
                    continue;
                } else {
                    params += static_cast<char>(c);
                    // Both bytes are copied at once; a second byte equal to "{" would otherwise
                    // drop the match.
                    if (dbcs) params += line[++k];
                    continue;
                }
            }
            if (cand == Cand::After) {
                if (c == ' ' || c == '\t') continue;
                // The definition is entered at its brace, and the same brace then goes on to raise
                // the depth below. Any other byte after the list, such as a ";", ends the match.
                if (c == '{' && depth == 0) {
                    if (!AddLabelItem(type, name, params, candLine)) return false;
                }
                cand = Cand::None;
            }
            if (c == ' ' || c == '\t') continue;
            if (c == '{') {
                ++depth;
                adjacent = false;
                continue;
            }
            if (c == '}') {
                if (depth > 0) --depth;
                adjacent = false;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = static_cast<char>(c);
                adjacent = false;
                continue;
            }
            // Names and calls inside a body are not looked at, so a call there cannot start a
            // match.
            if (depth != 0) continue;
            if (GetCharClass(c) == ClassWord) {
                std::size_t start = k;
                while (k < line.size() && GetCharClass(static_cast<unsigned char>(line[k])) == ClassWord)
                    ++k;
                // The word before counts as the type if nothing but blanks or comments came
                // between. "static int f(" gives "int"; in "char *f(" the "*" clears adjacent, so
                // the type is empty.
                prevIdent = adjacent ? lastIdent : std::string();
                prevIdentLine = lastIdent.empty() ? i : lastIdentLine;
                lastIdent = line.substr(start, k - start);
                lastIdentLine = i;
                adjacent = true;
                --k;
                continue;
            }
            // Reserved words are refused here, which keeps keywords in front of a "(" from being
            // taken as function names.
            if (c == '(' && adjacent && !lastIdent.empty() && !StartsWithDigit(lastIdent) &&
                !IsReservedWord(lastIdent)) {
                cand = Cand::Params;
                name = lastIdent;
                type = StartsWithDigit(prevIdent) ? std::string() : prevIdent;
                candLine = prevIdentLine;
                params = "(";
                adjacent = false;
                continue;
            }
            adjacent = false;
        }
        // A line end inside the list becomes a blank: "(int a," and "int b)" join as "(int a, int
        // b)".
        if (cand == Cand::Params) params += ' ';
    }
    return true;
}

// Empties and refills m_ListMembers on each call and returns a pointer to that member, so a later
// call changes what an earlier caller holds. Style 0 leaves the labels out, style 1 gives labels
// alone, and other styles give both. labelsOnly stops before the keywords, so together with style
// 0 the list is empty.
CFuncSeekItems* CEditBuffer::BuildListMemberWords(bool labelsOnly) {
    m_ListMembers.ReleaseAllItems();
    if (!GetShowListMember()) return &m_ListMembers;
    const int style = GetShowListMemberStye();
    // The items are copied, so the two tables share none. They are added in the order of the label
    // table, which is sorted already, and the insertions below depend on that.
    if (style != 0)
        for (int i = 0; i < m_LabelTable.GetSize(); ++i)
            if (const CFuncSeekItem* item = m_LabelTable.GetAt(i))
                m_ListMembers.Add(new CFuncSeekItem(*item));
    // Sets the keyword pointer and count afresh before the loop below reads them.
    SetLanguage(m_nLanguage);
    if (style == 1 || labelsOnly) return &m_ListMembers;
    auto insert = [&](const std::string& name, int line) {
        m_ListMembers.InsertAt(m_ListMembers.SortedPosition(name), new CFuncSeekItem("", name, "", line));
    };
    for (int i = 0; i < m_nReservedCount; ++i) {
        const char* entry = m_pReservedWords + static_cast<std::size_t>(i) * 16;
        // A word that fills all 16 bytes has no terminating zero, hence the bounded length.
        // Keywords get line -1 and instruction templates -2, values no label has, since
        // AddLabelItem stores 1 or more.
        insert(std::string(entry, strnlen(entry, 16)), -1);
    }
    if (m_nLanguage == kLanguageAsm)
        for (const char* t : kInstructionTemplates)
            insert(t, -2);
    return &m_ListMembers;
}
