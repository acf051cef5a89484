// Structure analysis of assembly and C lines, the state carried from line
// to line, and folding.
#include "editor/engine/EditBufferBase.h"
#include "editor/engine/LineState.h"
#include "platform/core/DbcsBytes.h"

#include <algorithm>

using namespace kiv::editor;

// Reads assembly and C text line by line, builds a structure word for each line, and folds by
// these words. A comment flag and two depths, held in members, carry the state: AnalyseLine
// records it as the line's starting state, then moves it past the text, so lines must be analysed
// in ascending order. CarryState passes a changed state down until a record already matches, or
// until a limit, where the line goes into m_StaleLines. ResolveStructure finishes such lines
// later, and the folding methods have this done before they hide anything.
void CEditBufferBase::ResetCarriedState() {
    m_bInComment = 0;
    m_nBraceDepth = 0;
    m_nParenDepth = 0;
}

// The word is built in w from zero and stored at the end, so fold bits such as IsHidden and
// IsFoldHead are lost. The record gets the depths from before the text, and the members end with
// those for the next line: for "{" at depth 0, the record holds 0 and m_nBraceDepth becomes 1.
// Quote state is local, so a quote left open ends with its line.
void CEditBufferBase::AnalyseLine(std::string_view text, EDITLINEINFO* record) {
    if (!IsShownState(record->wStructState)) NoteShownChange(); // the analysis shows it
    if (m_nLanguage != kLanguageAsm && m_nLanguage != kLanguageC) {
        record->wStructState = 0;
        record->nBraceDepth = 0;
        record->nParenDepth = 0;
        return;
    }
    const bool asmLine = m_nLanguage == kLanguageAsm;
    std::uint16_t w = 0;
    // A line that begins inside a comment counts as a comment line until a non-blank byte outside
    // the comment clears the bit.
    if (m_bInComment) w |= StartsInComment | IsCommentLine;
    record->nBraceDepth = static_cast<std::uint8_t>(m_nBraceDepth);
    record->nParenDepth = static_cast<std::uint8_t>(m_nParenDepth);

    bool atStart = true, blank = true, inString = false, inChar = false;
    bool prevSlash = false, prevStar = false;
    bool slashAtStart = false; // the previous "/" stood right after the leading blanks
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0) break;
        if (c == ' ' || c == '\t') {
            if (!inString && !inChar && !m_bInComment) {
                // Blanks only matter at the line start; they end a "/" run.
            }
            // A blank breaks a pair, so "/ *" opens no comment. atStart and blank keep their
            // values, which lets "first on the line" mean first after the leading blanks.
            prevSlash = prevStar = false;
            continue;
        }
        const bool wasAtStart = atStart;
        atStart = false;
        blank = false;
        if (!m_bInComment) {
            w &= static_cast<std::uint16_t>(~IsCommentLine);
            // Both bytes of a double-byte character are passed over together. In GBK the second
            // byte can be 0x7B, the code of "{", which would change the depth if it were read
            // alone.
            if (kiv::IsDbcsByte(c)) {
                if (i + 1 < n && text[i + 1] != '\0') ++i;
                prevSlash = prevStar = false;
                continue;
            }
            if (inString) {
                if (c == '"') inString = false;
                prevSlash = prevStar = false;
                continue;
            }
            if (inChar) {
                if (c == '\'') inChar = false;
                prevSlash = prevStar = false;
                continue;
            }
            switch (c) {
            case '"':
                inString = true;
                break;
            case '\'':
                inChar = true;
                break;
            case '(':
                w |= HasParen;
                ++m_nParenDepth;
                break;
            case ')':
                w |= HasParen;
                if (m_nParenDepth > 0) --m_nParenDepth;
                break;
            case '*':
                if (prevSlash) {
                    m_bInComment = 1;
                    w |= HasCommentMark;
                    if (slashAtStart) w |= IsCommentLine;
                    prevSlash = prevStar = false;
                    continue;
                }
                break;
            case '/':
                // A closing mark outside a comment changes no state here, but the bit makes
                // CarryState read the line again when the state before it changes.
                if (prevStar) w |= HasCommentMark;
                if (!asmLine && prevSlash) {
                    if (slashAtStart) w |= IsCommentLine;
                    i = n; // a line comment: the rest is skipped
                    continue;
                }
                break;
            default:
                break;
            }
            if (asmLine) {
                if (c == '$' && wasAtStart) w |= IsDirectiveLine;
                // A label ends the function before it and opens its own. The first one finds depth
                // 0 and gets OpensFunction alone; the next finds depth 1 and gets ClosesFunction
                // too. The depth stays at 1 from then on.
                if (c == ':') {
                    w |= HasBlockMark | OpensFunction;
                    if (m_nBraceDepth != 0) w |= ClosesFunction;
                    m_nBraceDepth = 1;
                }
                if (c == ';') {
                    if (wasAtStart) w |= IsCommentLine;
                    // This leaves the character loop, since the switch is already closed, so the
                    // comment text after ";" is not read.
                    break;
                }
            } else {
                if (c == '#') w |= IsDirectiveLine;
                if (c == ';') w |= HasSemicolon;
                if (c == '{') {
                    w |= HasBlockMark;
                    // Inner blocks do not count as functions: a "{" at depth 1 raises the depth to
                    // 2 without the bit, and the "}" back to 1 sets no ClosesFunction.
                    if (m_nBraceDepth == 0) w |= OpensFunction;
                    ++m_nBraceDepth;
                }
                if (c == '}') {
                    w |= HasBlockMark;
                    if (m_nBraceDepth > 0 && --m_nBraceDepth == 0) w |= ClosesFunction;
                }
            }
            slashAtStart = c == '/' && wasAtStart;
        } else {
            if (kiv::IsDbcsByte(c)) {
                if (i + 1 < n && text[i + 1] != '\0') ++i;
                prevSlash = prevStar = false;
                continue;
            }
            // Marks inside a comment set their bits but leave the depths alone. The bits make
            // CarryState analyse the line rather than just store the state in it.
            if (c == '(' || c == ')') w |= HasParen;
            if (c == '*' && prevSlash) w |= HasCommentMark;
            if (c == '/' && prevStar) {
                m_bInComment = 0;
                w |= HasCommentMark;
                prevSlash = prevStar = false;
                slashAtStart = false;
                continue;
            }
            if (asmLine ? c == ':' : (c == '{' || c == '}')) w |= HasBlockMark;
            slashAtStart = false;
        }
        prevSlash = c == '/';
        prevStar = c == '*';
    }
    if (blank) w |= IsBlankLine;
    record->wStructState = w;
}

// Takes up the state at the start of the line, before its own text. Without a record the members
// keep their values, and the hook is called in either case.
void CEditBufferBase::LoadCarriedState(int line) {
    if (const EDITLINEINFO* info = LineRecord(line, false)) {
        m_bInComment = (info->wStructState & StartsInComment) ? 1 : 0;
        m_nBraceDepth = info->nBraceDepth;
        m_nParenDepth = info->nParenDepth;
    }
    OnCarriedStateLoaded(line);
}

// Writes the members into the record without reading the text, which fits lines whose text cannot
// change the state. The other content bits stay, and the line is shown again.
void CEditBufferBase::StoreCarriedState(EDITLINEINFO* record) {
    SetStateBit(&record->wStructState, StartsInComment, m_bInComment != 0);
    record->nBraceDepth = static_cast<std::uint8_t>(m_nBraceDepth);
    record->nParenDepth = static_cast<std::uint8_t>(m_nParenDepth);
    if (!IsShownState(record->wStructState)) NoteShownChange();
    record->wStructState &= static_cast<std::uint16_t>(~IsHidden);
}

// The depths are compared after the same cast that stored them. A depth of 300 is stored as 44,
// and without the cast it would differ at every line, so the walk in CarryState would not stop
// early.
bool CEditBufferBase::IsCarriedStateChanged(const EDITLINEINFO* record) const {
    return ((record->wStructState & StartsInComment) != 0) != (m_bInComment != 0) ||
           record->nBraceDepth != static_cast<std::uint8_t>(m_nBraceDepth) ||
           record->nParenDepth != static_cast<std::uint8_t>(m_nParenDepth);
}

// Once lines have been folded, the walk runs without the limit, so that no line is left waiting
// whose later analysis would undo its hiding.
bool CEditBufferBase::RescanStructure(int line) {
    return CarryState(line, m_bFolded ? INT_MAX : m_nRescanLimit);
}

// Expects the members to hold the state at the start of the line. Returns false when a record or
// text can't be had, and true when the state has settled, the text has ended or the rest was put
// off.
bool CEditBufferBase::CarryState(int line, int limit) {
    if (m_nLanguage != kLanguageAsm && m_nLanguage != kLanguageC) return true;
    std::string scratch;
    std::string_view text;
    // The list is kept in ascending order. This iterator marks the first waiting line not yet
    // passed, so an insertion in front of it keeps the order.
    auto stale = std::lower_bound(m_StaleLines.begin(), m_StaleLines.end(), line);
    auto done = [&] {
        m_nFirstStale = m_StaleLines.empty() ? INT_MAX : m_StaleLines.front();
        return true;
    };
    for (int i = line; i <= m_nLastLine; ++i) {
        // The line gets the state carried to it now, waiting or not.
        if (stale != m_StaleLines.end() && *stale == i) stale = m_StaleLines.erase(stale);
        if (limit-- == 0) {
            m_StaleLines.insert(stale, i);
            return done();
        }
        EDITLINEINFO* info = LineRecord(i);
        if (!info) return false;
        // A line that already starts with this state hands on what it did before, so the lines
        // below need no work, apart from those still in the list.
        if (!IsCarriedStateChanged(info)) {
            // Stopping inside a function would leave the rest of a folded body hidden under lines
            // just shown. The unbroken run of hidden lines from here on is therefore shown as
            // well.
            if (info->nBraceDepth != 0) {
                for (int j = i; j <= m_nLastLine; ++j) {
                    EDITLINEINFO* r = LineRecord(j);
                    if (!r || !(r->wStructState & IsHidden)) break;
                    if (!IsShownState(r->wStructState)) NoteShownChange();
                    r->wStructState &= static_cast<std::uint16_t>(~IsHidden);
                }
            }
            return done();
        }
        // Lines whose content can change the state they hand on are analysed
        // again; that includes parentheses, so the depth carries as a full
        // analysis would carry it. A line whose comment state changes is
        // analysed again too: its own word depends on that state.
        const bool commentChanged = ((info->wStructState & StartsInComment) != 0) != (m_bInComment != 0);
        if (commentChanged || (info->wStructState & (HasCommentMark | HasBlockMark | HasParen))) {
            if (!LineText(i, &text, &scratch)) return false;
            AnalyseLine(text, info);
        } else {
            StoreCarriedState(info);
        }
    }
    return done();
}

// Leaves in the members the state that follows the line, by running the analysis from the line's
// recorded start. That recorded start must already be right. A negative line stands for the
// beginning of the text, where all three values are zero.
bool CEditBufferBase::LoadStateAfter(int line) {
    if (line < 0) {
        ResetCarriedState();
        return true;
    }
    const EDITLINEINFO* info = LineRecord(line);
    std::string scratch;
    std::string_view text;
    if (!info || !LineText(line, &text, &scratch)) return false;
    m_bInComment = (info->wStructState & StartsInComment) ? 1 : 0;
    m_nBraceDepth = info->nBraceDepth;
    m_nParenDepth = info->nParenDepth;
    EDITLINEINFO copy = *info;
    copy.wStructState = 0; // the analysis of a copy: the record keeps its own word
    AnalyseLine(text, &copy);
    return true;
}

// Brings the waiting lines up to the given one into order; INT_MAX takes in the whole list. One
// pass can settle several of them, because CarryState removes each waiting line it reaches.
void CEditBufferBase::ResolveStructure(int through) {
    if (m_nLanguage != kLanguageAsm && m_nLanguage != kLanguageC) {
        ClearStaleLines();
        return;
    }
    // The walk uses the same members as its working state, so the caller's values are kept here
    // and put back at the end.
    const int inComment = m_bInComment, brace = m_nBraceDepth, paren = m_nParenDepth;
    // In ascending order, so that the line before each is already right.
    while (!m_StaleLines.empty() && m_StaleLines.front() <= through) {
        const int line = m_StaleLines.front();
        if (line > m_nLastLine || !LoadStateAfter(line - 1) || !CarryState(line, INT_MAX)) {
            m_StaleLines.erase(m_StaleLines.begin());
            m_nFirstStale = m_StaleLines.empty() ? INT_MAX : m_StaleLines.front();
        }
    }
    m_bInComment = inComment;
    m_nBraceDepth = brace;
    m_nParenDepth = paren;
}

void CEditBufferBase::ClearStaleLines() {
    m_StaleLines.clear();
    m_nFirstStale = INT_MAX;
}

// The order matters: resolving rewrites structure words and clears IsHidden, so it has to come
// before the caller hides lines. It also gives the folding methods correct depths and function
// bits to choose by.
void CEditBufferBase::NoteFolded() {
    ResolveStructure(INT_MAX);
    m_bFolded = true;
}

// Starts from an empty state and rewrites each word, which drops the folding too; hence m_bFolded
// is cleared. A failure stops the pass, with the lines before it already analysed.
bool CEditBufferBase::ReanalyseAllLines() {
    ClearStaleLines();
    m_bFolded = false;
    ResetCarriedState();
    std::string scratch;
    std::string_view text;
    for (int i = 0; i <= m_nLastLine; ++i) {
        EDITLINEINFO* info = LineRecord(i);
        if (!info || !LineText(i, &text, &scratch)) return false;
        AnalyseLine(text, info);
    }
    return true;
}

namespace {
// Lines without a record are passed over and the walk goes on.
template <class F> void ForEachLine(const CEditBufferBase& b, F f) {
    for (int i = 0; i <= b.GetLastLine(); ++i)
        if (EDITLINEINFO* info = b.GetLineInfo(i)) f(*info);
}
} // namespace

void CEditBufferBase::SetAllState(bool flag) {
    NoteShownChange();
    if (flag) NoteFolded();
    ForEachLine(*this, [&](EDITLINEINFO& r) {
        SetStateBit(&r.wStructState, IsFoldHead, flag);
        SetStateBit(&r.wStructState, IsHidden, flag);
    });
    if (!flag) m_bFolded = false; // nothing is hidden any more
}

// The depth is that of the line's start, so blank lines inside functions stay as they are. In
// assembly the depth does not return to 0 after the first label, so no later line qualifies.
// Showing them again leaves m_bFolded set, as lines of other kinds may still be hidden.
void CEditBufferBase::SetBlankState(bool flag) {
    NoteShownChange();
    if (flag) NoteFolded();
    ForEachLine(*this, [&](EDITLINEINFO& r) {
        if ((r.wStructState & IsBlankLine) && r.nBraceDepth == 0)
            SetStateBit(&r.wStructState, IsHidden, flag);
    });
}

void CEditBufferBase::SetCommentState(bool flag) {
    NoteShownChange();
    if (flag) NoteFolded();
    ForEachLine(*this, [&](EDITLINEINFO& r) {
        if ((r.wStructState & IsCommentLine) && r.nBraceDepth == 0)
            SetStateBit(&r.wStructState, IsHidden, flag);
    });
}

// A directive that also opens a block stays visible, because it is the head of the lines below it.
void CEditBufferBase::SetPreprocessState(bool flag) {
    NoteShownChange();
    if (flag) NoteFolded();
    ForEachLine(*this, [&](EDITLINEINFO& r) {
        if ((r.wStructState & IsDirectiveLine) && r.nBraceDepth == 0 && !(r.wStructState & OpensFunction))
            SetStateBit(&r.wStructState, IsHidden, flag);
    });
}

// The semicolon bit is set for C alone, so assembly lines do not match. "int x;" is hidden, while
// "int a[] = { 1, 2 };" stays, since its brace at depth 0 sets OpensFunction.
void CEditBufferBase::SetDefineState(bool flag) {
    NoteShownChange();
    if (flag) NoteFolded();
    ForEachLine(*this, [&](EDITLINEINFO& r) {
        if ((r.wStructState & HasSemicolon) && r.nBraceDepth == 0 && !(r.wStructState & OpensFunction))
            SetStateBit(&r.wStructState, IsHidden, flag);
    });
}

// Goes down once, with inside telling whether the line lies between a head and its end. Heads and
// closing lines stay visible and the lines between are hidden. A missing record ends the walk with
// the lines above already changed.
void CEditBufferBase::SetAllFunctionsState(bool flag) {
    NoteShownChange();
    if (flag) NoteFolded();
    bool inside = false;
    for (int i = 0; i <= m_nLastLine; ++i) {
        EDITLINEINFO* r = GetLineInfo(i);
        if (!r) return;
        bool o = r->wStructState & OpensFunction, c = r->wStructState & ClosesFunction;
        EDITLINEINFO* prev = GetLineInfo(i - 1);
        if (o) {
            SetStateBit(&r->wStructState, IsFoldHead, flag);
            r->wStructState &= static_cast<std::uint16_t>(~IsTempShown);
            if (!c) {
                inside = true;
            } else {
                // With both bits set, the depth of the next line tells the cases apart. After "f()
                // { }" it is 0, so there is no body to fold; after an assembly label it is 1, and
                // a new body begins.
                if (EDITLINEINFO* next = GetLineInfo(i + 1)) {
                    if (next->nBraceDepth == 0) {
                        r->wStructState &= static_cast<std::uint16_t>(~IsFoldHead);
                        inside = false;
                    } else {
                        inside = true;
                    }
                }
                // The head is directly above, so nothing lies between the two lines and it loses
                // its fold mark.
                if (prev && (prev->wStructState & OpensFunction))
                    prev->wStructState &= static_cast<std::uint16_t>(~IsFoldHead);
            }
        } else if (c) {
            r->wStructState &= static_cast<std::uint16_t>(~IsTempShown);
            inside = false;
            if (prev && (prev->wStructState & OpensFunction))
                prev->wStructState &= static_cast<std::uint16_t>(~IsFoldHead);
        } else if (inside) {
            SetStateBit(&r->wStructState, IsHidden, flag);
            r->wStructState &= static_cast<std::uint16_t>(~IsTempShown);
        }
    }
}

// The recorded depth is from before the text, so a closing "}" line still counts as inside; the
// opening line has depth 0 and needs its bit.
bool CEditBufferBase::IsInFunction(int line) const {
    const EDITLINEINFO* r = GetLineInfo(line);
    return r && (r->nBraceDepth != 0 || (r->wStructState & OpensFunction));
}

void CEditBufferBase::SetPresentFunctionState(int line, bool flag) {
    if (!IsInFunction(line)) return;
    NoteShownChange();
    if (flag) NoteFolded();
    // Up to the head; the lines between are hidden (the caret line itself
    // is handled by the walk down, so a closing line stays visible).
    int head = line;
    for (; head >= 0; --head) {
        EDITLINEINFO* r = GetLineInfo(head);
        if (!r) return;
        r->wStructState &= static_cast<std::uint16_t>(~IsTempShown);
        if (r->wStructState & OpensFunction) {
            SetStateBit(&r->wStructState, IsFoldHead, flag);
            break;
        }
        if (head != line) SetStateBit(&r->wStructState, IsHidden, flag);
    }
    for (int i = head == line ? line + 1 : line; i <= m_nLastLine; ++i) {
        EDITLINEINFO* r = GetLineInfo(i);
        if (!r) return;
        r->wStructState &= static_cast<std::uint16_t>(~IsTempShown);
        if (r->wStructState & ClosesFunction) break;
        SetStateBit(&r->wStructState, IsHidden, flag);
    }
}
