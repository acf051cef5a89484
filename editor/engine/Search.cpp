// Search, replace, mark-all, comment-out-all and the reformatting commands.
#include <algorithm>
#include <vector>

#include "editor/engine/EditBuffer.h"
#include "editor/engine/EditorLink.h"
#include "editor/engine/LineState.h"
#include "platform/core/DbcsBytes.h"

using namespace kiv::editor;

namespace {
// One set of options shared by all buffers. GetSearchOptions hands out a reference, so a change
// counts from the next search on.
SearchOptions g_search;

// '_' is not included, unlike in GetCharClass, so a whole-word search for "foo" also hits in
// "foo_bar".
bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
unsigned char Upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}
unsigned char Lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// Start-of-character flags of a text (one more for its end).
std::vector<char> Boundaries(std::string_view text) {
    // The extra entry lets a hit that ends with the text be looked up too: a two-byte character
    // followed by 'a' gives 1, 0, 1, 1.
    std::vector<char> b(text.size() + 1, 0);
    for (std::size_t i = 0; i < text.size(); i += CharLengthAt(text, i))
        b[i] = 1;
    b[text.size()] = 1;
    return b;
}

// Upper-cases single-byte letters only; two-byte characters stay as they are.
std::string FoldCase(std::string_view text) {
    // The length stays the same, so offsets found in the folded text hold for the original line.
    // The second byte of a GBK character can equal a small letter, and changing it would turn the
    // character into another one.
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); i += CharLengthAt(out, i)) {
        if (CharLengthAt(out, i) == 1) out[i] = static_cast<char>(Upper(static_cast<unsigned char>(out[i])));
    }
    return out;
}

// Position p is at or after q.
bool AtOrAfter(int pl, int pc, int ql, int qc) {
    return pl > ql || (pl == ql && pc >= qc);
}
} // namespace

SearchOptions& GetSearchOptions() {
    return g_search;
}

// Finds the pattern in one line: down, the first hit starting at or after
// `col` (-1: the whole line); up, the last hit ending at or before it. Hits
// start and end on character boundaries.
static bool FindInLine(std::string_view text, std::string_view pattern, int col, bool up, bool wholeWord,
                       int* hit) {
    // An empty pattern would match at every position, so it counts as no hit.
    if (pattern.empty() || pattern.size() > text.size()) return false;
    std::vector<char> bound = Boundaries(text);
    auto valid = [&](std::size_t at) {
        std::size_t end = at + pattern.size();
        // Bytes can match in the middle of a two-byte character, whose second byte may look like
        // an ASCII letter; such a match is dropped.
        if (!bound[at] || !bound[end]) return false;
        if (!wholeWord) return true;
        // The characters on either side: a two-byte character is no letter.
        if (at > 0) {
            std::size_t prev = at - 1;
            // Steps back to the first byte of the character before the hit, so that its second
            // byte is not taken for a letter.
            while (prev > 0 && !bound[prev])
                --prev;
            if (CharLengthAt(text, prev) == 1 && IsAsciiAlnum(static_cast<unsigned char>(text[prev])))
                return false;
        }
        if (end < text.size() && CharLengthAt(text, end) == 1 &&
            IsAsciiAlnum(static_cast<unsigned char>(text[end])))
            return false;
        return true;
    };
    if (!up) {
        std::size_t from = col < 0 ? 0 : static_cast<std::size_t>(col);
        for (std::size_t at = text.find(pattern, from); at != std::string_view::npos;
             at = text.find(pattern, at + 1))
            if (valid(at)) {
                *hit = static_cast<int>(at);
                return true;
            }
        return false;
    }
    std::size_t limit = col < 0 ? text.size() : std::min<std::size_t>(col, text.size());
    if (limit < pattern.size()) return false;
    // The last start at which a hit still ends at or before the limit: limit 10 and a pattern of 3
    // bytes give 7.
    std::size_t at = limit - pattern.size();
    for (;;) {
        at = text.rfind(pattern, at);
        if (at == std::string_view::npos) return false;
        if (valid(at)) {
            *hit = static_cast<int>(at);
            return true;
        }
        // at is unsigned; going below 0 would wrap to the largest value, and rfind would begin
        // again from the end of the line without stopping.
        if (at == 0) return false;
        --at;
    }
}

// Searches from nStartLine and nStartCol of the operate parameters, line by line. Returns 0 for a
// hit, 1 when a line's text can't be had, 2 when it runs off the top and 3 past the last line. The
// found range is written back on a hit; otherwise the parameters keep the start position, and
// callers that wrap must set a new one.
int CEditBuffer::FindText(bool up, bool skipHidden) {
    UNDORETURN& r = *m_pOperateParam;
    std::string pattern = GetFindHistory(0);
    if (!g_search.matchCase) pattern = FoldCase(pattern);
    int line = r.nStartLine, col = r.nStartCol;
    std::string scratch, folded;
    std::string_view text;
    for (;;) {
        if (line > m_nLastLine) return 3;
        if (line < 0) return 2;
        const EDITLINEINFO* info = LineRecord(line);
        // Same rule as IsShownState; a line without a record counts as shown.
        bool hidden = info && (info->wStructState & IsHidden) && !(info->wStructState & IsTempShown);
        if (!(skipHidden && hidden)) {
            if (!LineText(line, &text, &scratch)) return 1;
            if (!g_search.matchCase) {
                // folded is declared outside the loop because text now views into it and
                // FindInLine still reads it.
                folded = FoldCase(text);
                text = folded;
            }
            int hit;
            if (FindInLine(text, pattern, col, up, g_search.wholeWord, &hit)) {
                r.nStartLine = r.nEndLine = line;
                r.nStartCol = hit;
                r.nEndCol = hit + static_cast<int>(pattern.size());
                return 0;
            }
        }
        line += up ? -1 : 1;
        // The start column holds for the first line; further lines are searched whole, in both
        // directions.
        col = -1;
    }
}

// Finds the next shown hit in the chosen direction. The status text goes out before the wrap
// option is read, so it appears even when the search then goes on from the other end.
bool CEditBuffer::DoFindNext() {
    UNDORETURN& r = *m_pOperateParam;
    const bool up = !g_search.directionDown;
    int result = FindText(up, true);
    if (result == 0) return true;
    if (result == 1) return false;
    SendStatusText(result == 2 ? 44005 : 44004);
    if (!GetEditorOption(EditorOption::SearchAround)) return false;
    if (result == 2) {
        // Going up, the new start is the whole last line (-1); going down, it is the very
        // beginning. The second search is not stopped at the old position, so a sole hit can be
        // found again.
        r.nStartLine = m_nLastLine;
        r.nStartCol = -1;
    } else {
        r.nStartLine = 0;
        r.nStartCol = 0;
    }
    return FindText(up, true) == 0;
}

// Searches down, hidden lines included, and starts once more from the top when the end is reached.
// `wrapped` belongs to the caller, so a whole run of calls wraps at most once. Returns FindText's
// result, or -1 when a stop was requested; the request is polled between searches, not between
// lines.
int CEditBuffer::FindDownWrapping(bool& wrapped, bool mayWrap) {
    UNDORETURN& r = *m_pOperateParam;
    while (!PollStopRequest()) {
        const int result = FindText(false, false);
        if (result != 3) return result;
        if (wrapped || !mayWrap) return 3;
        wrapped = true;
        r.nStartLine = 0;
        r.nStartCol = 0;
    }
    return -1;
}

// Sets a bookmark on the lines that hold a hit, beginning at the start position and wrapping once.
// At the end the range is set to the first hit found, which after a start in mid-text need not be
// the topmost one.
bool CEditBuffer::DoFindMarkAll() {
    UNDORETURN& r = *m_pOperateParam;
    const int startLine = r.nStartLine, startCol = r.nStartCol;
    int firstLine = -1, firstCol = 0, firstEndCol = 0;
    bool wrapped = false;
    ClearStopRequest();
    for (;;) {
        const int result = FindDownWrapping(wrapped, true);
        if (result < 0 || result == 1 || result == 3) break;
        if (wrapped && AtOrAfter(r.nStartLine, r.nStartCol, startLine, startCol)) break;
        if (firstLine < 0) {
            firstLine = r.nStartLine;
            firstCol = r.nStartCol;
            firstEndCol = r.nEndCol;
        }
        if (EDITLINEINFO* info = LineRecord(r.nStartLine)) info->wMarkState |= HasBookmark;
        // One hit marks the line, so its other hits are skipped. After a hit on the last line this
        // points past the end, which FindText answers with 3, and that starts the wrap.
        r.nStartLine += 1;
        r.nStartCol = 0;
    }
    if (firstLine < 0) return false;
    r.nStartLine = r.nEndLine = firstLine;
    r.nStartCol = firstCol;
    r.nEndCol = firstEndCol;
    return true;
}

// Puts the language's comment mark at column 0 of the lines that hold a hit, a line at most once.
// The result tells whether a mark was inserted, not whether something was found: with an empty
// mark the position still moves to the first hit, but the result is false.
bool CEditBuffer::DoFindRemarkAll() {
    UNDORETURN& r = *m_pOperateParam;
    BeginUndoGroup(kOpFindReplace);
    const std::string mark = CommentMark(m_nLanguage);
    const int startLine = r.nStartLine;
    // The start line is searched from its beginning, so after the wrap it is enough to compare
    // line numbers.
    r.nStartCol = 0;
    r.bColumn = 0;
    int firstLine = -1;
    bool wrapped = false, commented = false;
    ClearStopRequest();
    for (;;) {
        const int result = FindDownWrapping(wrapped, true);
        if (result < 0 || result == 1 || result == 3) break;
        // Kept apart because the insert below works on the same parameters and the loop must go on
        // from this line.
        const int hitLine = r.nStartLine;
        if (wrapped && hitLine >= startLine) break;
        if (firstLine < 0) firstLine = hitLine;
        if (!mark.empty()) {
            r.nStartCol = 0;
            r.nEndLine = hitLine;
            r.nEndCol = 0;
            if (OperateDispatch(kOpInsert, mark)) commented = true;
        }
        r.nStartLine = hitLine + 1;
        r.nStartCol = 0;
    }
    if (firstLine >= 0) {
        r.nStartLine = r.nEndLine = firstLine;
        r.nStartCol = r.nEndCol = 0;
    }
    return commented;
}

// Replaces one hit: the next one at or after the start position, else the first from the top.
// FindText leaves the hit in the parameters, and the replace operation takes its range from there.
bool CEditBuffer::DoReplace() {
    UNDORETURN& r = *m_pOperateParam;
    BeginUndoGroup(kOpFindReplace);
    r.bColumn = 0;
    int result = FindText(false, false);
    if (result == 3) {
        r.nStartLine = 0;
        r.nStartCol = 0;
        result = FindText(false, false);
    }
    if (result != 0) return false;
    return OperateDispatch(kOpReplace, GetReplaceHistory(0));
}

// Replaces hits from the start position on and, unless limited to the selection, wraps once to
// reach those above it. Replacements can change line lengths and line numbers, so the positions
// kept across the loop are moved along after each one. A failed read or replace returns false at
// once, even when earlier hits were already replaced.
bool CEditBuffer::DoReplaceAll(bool selectionOnly) {
    UNDORETURN& r = *m_pOperateParam;
    BeginUndoGroup(kOpFindReplace);
    r.bColumn = 0;
    const std::string replacement = GetReplaceHistory(0);
    // Read before the first search, since FindText writes its hits into these same fields.
    int endLine = r.nEndLine, endCol = r.nEndCol;
    // Where the loop stops after wrapping: the start position, kept in step
    // with the replacements made above it (no hit lies between the start and
    // the first hit, so this is where the first hit stood too).
    int stopLine = r.nStartLine, stopCol = std::max(r.nStartCol, 0);
    int firstLine = -1, firstCol = 0;
    int lastLine = 0, lastCol = 0; // after the last replacement
    bool wrapped = false, any = false;
    ClearStopRequest();
    // Moves a kept position after the text up to the old end was replaced and now ends at the new
    // one. Lower lines shift by the line difference; on the end line, the distance to the old end
    // is kept. If a hit ended at column 4 and its replacement ends at 6, a position at 10 becomes
    // 6 + (10 - 4) = 12. Positions before the old end stay.
    auto shift = [](int* line, int* col, int oldEndLine, int oldEndCol, int newLine, int newCol) {
        if (*line > oldEndLine) {
            *line += newLine - oldEndLine;
        } else if (*line == oldEndLine && *col >= oldEndCol) {
            *col = newCol + (*col - oldEndCol);
            *line = newLine;
        }
    };
    for (;;) {
        // A selection ends before the end of the text: wrapping round would
        // only reach text above it.
        const int result = FindDownWrapping(wrapped, !selectionOnly);
        if (result == 1) return false;
        // A stop request ends the loop like running out of hits does: what was replaced stays, and
        // the position is still set below.
        if (result < 0 || result == 3) break;
        if (wrapped && AtOrAfter(r.nStartLine, r.nStartCol, stopLine, stopCol)) break;
        // A hit must end within the selection; one that reaches over its end finishes the run.
        if (selectionOnly && !AtOrAfter(endLine, endCol, r.nEndLine, r.nEndCol)) break;
        const int hitLine = r.nStartLine, hitCol = r.nStartCol, hitEndLine = r.nEndLine,
                  hitEndCol = r.nEndCol;
        if (firstLine < 0) {
            firstLine = hitLine;
            firstCol = hitCol;
        }
        if (!OperateDispatch(kOpReplace, replacement)) return false;
        any = true;
        shift(&stopLine, &stopCol, hitEndLine, hitEndCol, r.nCaretLine, r.nCaretCol);
        if (firstLine == hitLine && firstCol == hitCol) {
            // The first hit itself was replaced: keep stopping where it began.
        } else {
            // Hits below the first one leave it where it is; those found above it after the wrap
            // push it down or along its line.
            shift(&firstLine, &firstCol, hitEndLine, hitEndCol, r.nCaretLine, r.nCaretCol);
        }
        shift(&endLine, &endCol, hitEndLine, hitEndCol, r.nCaretLine, r.nCaretCol);
        // Goes on behind the inserted text, so a replacement that contains the pattern is not
        // searched again: replacing "a" by "aa" comes to an end.
        r.nStartLine = lastLine = r.nCaretLine;
        r.nStartCol = lastCol = r.nCaretCol;
    }
    if (!any) return false;
    // The search went on past the last replacement (and may have wrapped):
    // the position is put back where the option says.
    const bool atLast = GetEditorOption(EditorOption::ReplacePosAtFirstMacth) != 0;
    r.nStartLine = r.nEndLine = r.nCaretLine = atLast ? lastLine : firstLine;
    r.nStartCol = r.nEndCol = r.nCaretCol = atLast ? lastCol : firstCol;
    return true;
}

// Replaces the whole content of a line through OperateDispatch. This overwrites the range and the
// column flag in the operate parameters, so callers must save what they still need. The text may
// hold line breaks and so turn one line into several; DoPackC relies on that and reads the caret
// line afterwards.
bool CEditBuffer::SetLineText(int line, const std::string& text) {
    UNDORETURN& r = *m_pOperateParam;
    std::string old;
    if (!GetLineText(line, old)) return false;
    r.nStartLine = r.nEndLine = line;
    r.nStartCol = 0;
    r.nEndCol = static_cast<int>(old.size());
    r.bColumn = 0;
    // An empty line has no range to replace, so the text is inserted.
    if (old.empty()) return OperateDispatch(kOpInsert, text);
    return OperateDispatch(kOpReplace, text);
}

// Deletes the blanks in front of lines whose record has OpensFunction. Lines that start with
// something else, or are empty, are left alone.
bool CEditBuffer::DoRemoveAsmMarkSpace() {
    UNDORETURN& r = *m_pOperateParam;
    BeginUndoGroup(kOpReformat);
    bool changed = false;
    std::string line;
    for (int i = 0; i <= m_nLastLine; ++i) {
        const EDITLINEINFO* info = GetLineInfo(i);
        if (!info || !(info->wStructState & OpensFunction) || !GetLineText(i, line)) continue;
        int start, length;
        if (GetTokenAt(line, 0, &start, &length) != ClassBlank) continue;
        r.nStartLine = r.nEndLine = i;
        r.nStartCol = 0;
        r.nEndCol = length;
        r.bColumn = 0;
        // |= evaluates its right side even when changed is already true; a || here would skip the
        // later deletions.
        changed |= OperateDispatch(kOpDelete, "");
    }
    return changed;
}

// Rebuilds assembler lines with uniform spacing: "mov ax,bx ;x" becomes a tab, "mov", a tab, "ax,
// bx", then blanks up to the comment column and ";x". Comment lines and blank lines are skipped,
// and text inside quotes and block comments is copied as it stands.
bool CEditBuffer::DoPackAsm() {
    BeginUndoGroup(kOpReformat);
    const int tab = std::max(m_nTabSize, 1);
    bool changed = false;
    std::string line;
    for (int i = 0; i <= m_nLastLine; ++i) {
        const EDITLINEINFO* info = GetLineInfo(i);
        if (!info || (info->wStructState & (IsCommentLine | IsBlankLine)) || !GetLineText(i, line)) continue;
        // Directives and function openers begin at column 0; other lines get a leading tab.
        const bool directive = info->wStructState & (IsDirectiveLine | OpensFunction);
        const bool directiveLine = info->wStructState & IsDirectiveLine;
        bool inComment = info->wStructState & StartsInComment;
        char quote = 0;
        bool separator = false, prevStar = false, prevSlash = false, first = true;
        std::string out;
        for (std::size_t k = 0; k < line.size(); ++k) {
            unsigned char c = static_cast<unsigned char>(line[k]);
            if (inComment) {
                out += static_cast<char>(c);
                if (c == '/' && prevStar) inComment = false;
                prevStar = c == '*';
                continue;
            }
            if (quote) {
                out += static_cast<char>(c);
                if (c == static_cast<unsigned char>(quote)) quote = 0;
                continue;
            }
            if (c == ' ' || c == '\t') {
                // A run of blanks is dropped and just remembered; what replaces it depends on the
                // characters on both sides.
                separator = true;
                prevSlash = false;
                continue;
            }
            if (first) {
                if (!directive) out += '\t';
                first = false;
            } else if (!out.empty() && c != ';') {
                char last = out.back();
                if (last == ' ' || last == '\t') {
                } else if (last == ',') {
                    out += ' ';
                } else if (last == ':') {
                    out += '\t';
                } else if (separator && c != ':' && c != '$') {
                    out += directiveLine ? ' ' : '\t';
                }
            }
            separator = false;
            if (c == ';') {
                // The column is measured with tabs expanded. Code that already reaches the comment
                // column gets no padding, and the comment follows it directly.
                int column = OffsetToColumn(out, static_cast<int>(out.size()), tab);
                if (column < kAsmCommentColumn) out.append(kAsmCommentColumn - column, ' ');
                out += line.substr(k);
                break;
            }
            if (c == '"' || c == '\'') quote = static_cast<char>(c);
            if (c == '*' && prevSlash) inComment = true;
            prevSlash = c == '/';
            out += static_cast<char>(c);
            // Both bytes are copied together, so the second one is not tested as a character of
            // its own.
            if (kiv::IsDbcsByte(c) && k + 1 < line.size()) out += line[++k];
        }
        if (FoldCase(out) == FoldCase(line)) continue;
        changed |= SetLineText(i, out);
        // Goes on after the line just written; max keeps the loop from stepping back if the caret
        // is higher up.
        i = std::max(i, m_pOperateParam->nCaretLine);
    }
    return changed;
}

// Breaks C lines so that statements and braces stand on lines of their own, indented by one tab
// per brace level. At depth 0, "if(a){b;c;}" becomes "if(a)", "{", "b;" and "c;" with one tab
// each, and "}". Comments and strings are copied without looking for braces or semicolons in them.
bool CEditBuffer::DoPackC() {
    BeginUndoGroup(kOpReformat);
    bool changed = false;
    std::string line;
    for (int i = 0; i <= m_nLastLine; ++i) {
        const EDITLINEINFO* info = GetLineInfo(i);
        if (!info || !GetLineText(i, line)) continue;
        bool inComment = info->wStructState & StartsInComment;
        // The depths stored with the line are taken as the state at its start, so the indentation
        // carries on from the lines above.
        int depth = info->nBraceDepth, paren = info->nParenDepth;
        std::vector<std::pair<int, std::string>> statements; // depth, text
        std::string cur;
        int curDepth = depth;
        // Closes the statement collected so far at the depth where it began. Leading blanks go,
        // since the indentation is built anew, and a piece of blanks alone gives no statement. It
        // must run before depth changes, or the text before a brace would get the wrong level.
        auto flush = [&]() {
            std::size_t s = cur.find_first_not_of(" \t");
            if (s != std::string::npos) statements.emplace_back(curDepth, cur.substr(s));
            cur.clear();
            curDepth = depth;
        };
        char quote = 0;
        for (std::size_t k = 0; k < line.size(); ++k) {
            char c = line[k];
            unsigned char u = static_cast<unsigned char>(c);
            // Tested before all else: the second byte of a GBK character can equal a backslash or
            // a brace and must not be read as one.
            if (kiv::IsDbcsByte(u) && k + 1 < line.size()) {
                cur += c;
                cur += line[++k];
                continue;
            }
            if (inComment) {
                cur += c;
                if (c == '/' && k > 0 && line[k - 1] == '*') inComment = false;
                continue;
            }
            if (quote) {
                cur += c;
                if (c == '\\' && k + 1 < line.size()) {
                    cur += line[++k]; // an escaped character never ends the string
                } else if (c == quote) {
                    quote = 0;
                }
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
                cur += c;
                continue;
            }
            // The rest of the line belongs to the comment. After a finished statement it becomes a
            // line of its own: "a; // x" gives "a;" and "// x".
            if (c == '/' && k + 1 < line.size() && line[k + 1] == '/') {
                cur += line.substr(k);
                break;
            }
            if (c == '/' && k + 1 < line.size() && line[k + 1] == '*') {
                inComment = true;
                cur += "/*";
                ++k;
                continue;
            }
            if (c == '(') ++paren;
            if (c == ')' && paren > 0) --paren;
            if (c == ';') {
                cur += c;
                // Semicolons inside parentheses don't split, which keeps "for(i=0;i<n;i++)" on one
                // line.
                if (paren == 0) flush();
                continue;
            }
            if (c == '{') {
                flush();
                statements.emplace_back(depth, "{");
                ++depth;
                curDepth = depth;
                continue;
            }
            // At depth 0 the brace is kept as ordinary text; depth would otherwise go negative,
            // and the cast below would ask for a huge number of tabs.
            if (c == '}' && depth > 0) {
                flush();
                --depth;
                statements.emplace_back(depth, "}");
                curDepth = depth;
                continue;
            }
            cur += c;
        }
        flush();
        if (statements.empty()) continue;
        std::string out;
        for (std::size_t s = 0; s < statements.size(); ++s) {
            if (s) out += "\r\n";
            out += std::string(static_cast<std::size_t>(statements[s].first), '\t') + statements[s].second;
        }
        if (out == line) continue;
        if (SetLineText(i, out)) {
            changed = true;
            // Skips the lines just produced; m_nLastLine is read again on the next pass, so added
            // lines move the end as well.
            i = m_pOperateParam->nCaretLine;
        }
    }
    return changed;
}

// Changes the case of words in the range, which may be running text or a column block. With
// keywordsOnly just reserved and preprocessor words are touched; without it, wholeWord converts
// whole words of any kind, and otherwise the first letter of words that are not keywords. Returns
// false when a line can't be read, even if earlier lines were already changed.
bool CEditBuffer::ChangeWord(bool upper, bool keywordsOnly, bool wholeWord) {
    UNDORETURN& r = *m_pOperateParam;
    BeginUndoGroup(kOpReformat);
    // The flag and the range are copied because SetLineText overwrites them for the first line it
    // changes.
    const bool column = r.bColumn != 0;
    int sl = r.nStartLine, sc = r.nStartCol, el = r.nEndLine, ec = r.nEndCol;
    if (ec < 0) ec = 1 << 30; // to the end of the line
    if (sl > el || (sl == el && sc > ec)) {
        std::swap(sl, el);
        std::swap(sc, ec);
    }
    // In a block, lines and columns are ordered separately: one drawn from top right to bottom
    // left has its lines in order but its columns reversed.
    if (column && sc > ec) std::swap(sc, ec);
    auto convert = [&](std::string& part) {
        for (std::size_t k = 0; k < part.size();) {
            int start, length;
            int cls = GetTokenAt(part, static_cast<int>(k), &start, &length);
            // GetTokenAt gives length 0 at a NUL; without this exit k would not move and the loop
            // would not end.
            if (length <= 0) break;
            if (cls == ClassWord) {
                std::string word = part.substr(start, length);
                bool keyword = IsReservedWord(word) || IsPreprocessWord(word);
                bool touch = keywordsOnly ? keyword : (wholeWord || !keyword);
                if (touch) {
                    for (int i = start; i < start + length; i += CharLengthAt(part, i)) {
                        if (CharLengthAt(part, i) != 1) continue;
                        unsigned char c = static_cast<unsigned char>(part[i]);
                        part[i] = static_cast<char>(upper ? Upper(c) : Lower(c));
                        if (!wholeWord) break; // only the first letter
                    }
                }
            }
            k = static_cast<std::size_t>(start + length);
        }
    };
    bool changed = false;
    std::string line;
    for (int i = std::max(sl, 0); i <= std::min(el, m_nLastLine); ++i) {
        if (!GetLineText(i, line)) return false;
        std::string updated;
        if (column) {
            // With tabs expanded, display columns and byte offsets agree, so the block limits can
            // cut the string directly. A changed line is written back in this expanded form.
            std::string expanded = ExpandTabs(line, std::max(m_nTabSize, 1));
            int a = std::min<int>(sc, expanded.size()), b = std::min<int>(ec, expanded.size());
            // A limit in the middle of a two-byte character moves behind it, so the cut doesn't
            // split the character.
            if (a < static_cast<int>(expanded.size()) && !IsCharBoundary(expanded, a)) ++a;
            if (b < static_cast<int>(expanded.size()) && !IsCharBoundary(expanded, b)) ++b;
            std::string part = expanded.substr(a, std::max(b - a, 0));
            convert(part);
            updated = expanded.substr(0, a) + part + expanded.substr(std::max(a, b));
        } else {
            // In running text the first line begins at sc and the last ends at ec; lines between
            // are taken whole. Both limits are clamped to the line, which also brings the 1 << 30
            // end down to its length.
            int a = i == sl ? std::min<int>(std::max(sc, 0), line.size()) : 0;
            int b = (i == el && ec >= 0) ? std::min<int>(ec, line.size()) : static_cast<int>(line.size());
            if (b < a) b = a;
            std::string part = line.substr(a, b - a);
            convert(part);
            updated = line.substr(0, a) + part + line.substr(b);
        }
        if (updated != line && SetLineText(i, updated)) changed = true;
    }
    return changed;
}
