/*
 * Finds the brace and parenthesis blocks around the caret by rescanning single lines from the
 * depths and comment state stored in their line records. The same scanner gives the depth at the
 * caret, the opening bracket on the way up and the closing one on the way down. The result is kept
 * in the caller's BracketState and searched again only when the depth changes, the caret leaves
 * the block or the caller forces it. Line records must match the text before any of this runs.
 */
#include "editor/view/BracketMatcher.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "editor/engine/EditBuffer.h"
#include "editor/engine/LineState.h"

namespace kiv::editor {

namespace {

// Walks the brackets of one line from its carried state. f(position, char,
// depthBefore, depthAfter) is called for every counted bracket of `kind`;
// the scan stops at `limit` bytes. Answers the depth at the limit.
template <class F>
int ScanLine(std::string_view text, const EDITLINEINFO& info, int language, BracketKind kind, int limit,
             F f) {
    int brace = info.nBraceDepth, paren = info.nParenDepth;
    bool comment = (info.wStructState & StartsInComment) != 0;
    const int n = std::min<int>(limit, int(text.size()));
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        if (comment) {
            // The end mark is looked for in the whole text, not just up to the limit. Skipping its
            // slash as well keeps that slash from opening a new comment.
            if (c == '*' && i + 1 < int(text.size()) && text[i + 1] == '/')
                comment = false, ++i;
            else
                i += CharLengthAt(text, i) - 1;
            continue;
        }
        switch (c) {
        case ' ':
        case '\t':
            break;
        case '"':
        case '\'': {
            // A quote without a partner runs to the limit and ends the scan, so brackets after it
            // are not counted.
            int k = i + 1;
            while (k < n && text[k] != c)
                k += CharLengthAt(text, k);
            i = k;
            break;
        }
        case '(':
            if (kind == BracketKind::Paren) f(i, c, paren, paren + 1);
            ++paren;
            break;
        case ')':
            // A closing bracket at depth 0 is neither counted nor reported, which keeps the depth
            // from going negative.
            if (paren > 0) {
                if (kind == BracketKind::Paren) f(i, c, paren, paren - 1);
                --paren;
            }
            break;
        case '{':
            if (kind == BracketKind::Brace) f(i, c, brace, brace + 1);
            ++brace;
            break;
        case '}':
            if (brace > 0) {
                if (kind == BracketKind::Brace) f(i, c, brace, brace - 1);
                --brace;
            }
            break;
        case '/':
            if (i + 1 < int(text.size()) && text[i + 1] == '*') {
                comment = true, ++i;
            } else if (language == 2 && i + 1 < int(text.size()) && text[i + 1] == '/') {
                i = n;
            }
            break;
        case ';':
            if (language == 1) i = n;
            break;
        default:
            i += CharLengthAt(text, i) - 1;
            break;
        }
    }
    return kind == BracketKind::Brace ? brace : paren;
}

std::uint16_t LineMarkBit(BracketKind kind) {
    return kind == BracketKind::Brace ? HasBlockMark : HasParen;
}

} // namespace

int GetLayerFromPos(const CEditBuffer& buf, int line, int column, BracketKind kind) {
    const EDITLINEINFO* info = buf.GetLineInfo(line);
    std::string text;
    if (!info || !buf.GetLineText(line, text)) return 0;
    return ScanLine(text, *info, buf.GetLanguage(), kind, column, [](int, char, int, int) {});
}

bool FindBlock(const CEditBuffer& buf, int line, int column, int depth, BracketKind kind, CBlockArea& out) {
    const int language = buf.GetLanguage();
    std::string text;
    int openLine = -1, openCol = -1;
    for (int l = line; l >= 0 && openLine < 0; --l) {
        const EDITLINEINFO* info = buf.GetLineInfo(l);
        if (!info) return false;
        // Lines whose record shows no bracket of this kind are passed over without reading their
        // text. The caret's own line is scanned in any case, since only part of it counts.
        if (l != line && !(info->wStructState & LineMarkBit(kind))) continue;
        if (!buf.GetLineText(l, text)) return false;
        const int limit = l == line ? column : int(text.size());
        ScanLine(text, *info, language, kind, limit, [&](int pos, char, int before, int after) {
            // Later matches overwrite earlier ones, so the nearest opening bracket wins. For depth
            // 2 in "{ { } {" the scan records position 2 and then 6, and 6 is the block still
            // open.
            if (after > before && before == depth - 1) openCol = pos;
        });
        if (openCol >= 0) openLine = l;
    }
    if (openLine < 0) return false;
    int closeLine = -1, closeCol = -1;
    for (int l = line; l <= buf.GetLastLine() && closeLine < 0; ++l) {
        const EDITLINEINFO* info = buf.GetLineInfo(l);
        if (!info) break;
        if (l != line && !(info->wStructState & LineMarkBit(kind))) continue;
        if (!buf.GetLineText(l, text)) break;
        const int from = l == line ? column : 0;
        ScanLine(text, *info, language, kind, int(text.size()), [&](int pos, char, int before, int after) {
            // The caret line is scanned from its start to get the depths right, but closers before
            // the caret are ignored. Here the first match wins, and the column stored is the one
            // just after the bracket.
            if (closeCol < 0 && pos >= from && after < before && after == depth - 1) closeCol = pos + 1;
        });
        if (closeCol >= 0) closeLine = l;
    }
    if (closeLine < 0) {
        closeLine = buf.GetLastLine();
        std::string last;
        buf.GetLineText(closeLine, last);
        closeCol = int(last.size());
    }
    out.Set(openLine, openCol, closeLine, closeCol, 1, 0);
    return true;
}

namespace {
bool Inside(const CBlockArea& b, int line, int col) {
    if (!b.m_bDefined) return false;
    if (line < b.m_nStartLine || line > b.m_nEndLine) return false;
    // Both ends are exclusive. With an opening bracket at column 4 and an end column of 10 on one
    // line, carets at 5 to 9 are inside.
    if (line == b.m_nStartLine && col <= b.m_nStartCol) return false;
    if (line == b.m_nEndLine && col >= b.m_nEndCol) return false;
    return true;
}
} // namespace

bool CalculateBrackets(const CEditBuffer& buf, int caretLine, int caretCol, int breackDisplay, bool force,
                       BracketState& st) {
    if (breackDisplay == 2) return false;
    bool changed = false;
    std::string text;
    const bool lineExists = buf.GetLineText(caretLine, text);
    CBlockArea lineBlock;
    lineBlock.Set(caretLine, 0, caretLine, int(text.size()), 1, 0);
    const CBlockArea oldBrace = st.brace;
    if (buf.GetLanguage() != 2 || !lineExists) {
        st.brace = lineBlock;
        changed |= !st.brace.IsEqual(oldBrace);
    } else {
        const int d = GetLayerFromPos(buf, caretLine, caretCol, BracketKind::Brace);
        if (d == 0) {
            st.brace = lineBlock;
            st.braceLayer = 0;
            changed |= !st.brace.IsEqual(oldBrace);
        } else if (force || d != st.braceLayer || !Inside(st.brace, caretLine, caretCol)) {
            // The depth alone does not identify a block: in "{a}{b}" both letters have depth 1,
            // and only the position test notices the move. The stored depth stops at 254 because
            // 255 is the starting value, so a depth of 300 never equals it and is searched again
            // on each call.
            st.braceLayer = static_cast<std::uint8_t>(std::min(d, 254));
            if (!FindBlock(buf, caretLine, caretCol, d, BracketKind::Brace, st.brace)) st.brace = lineBlock;
            changed = true;
        }
    }
    if (lineExists) {
        const int p = GetLayerFromPos(buf, caretLine, caretCol, BracketKind::Paren);
        if (p == 0) {
            // Outside any parenthesis there is no fallback to the whole line as there is for
            // braces. Clearing counts as a change only if a block was defined before.
            changed |= st.round.m_bDefined != 0;
            st.round.Reset();
            st.roundLayer = 0;
        } else if (force || p != st.roundLayer || !Inside(st.round, caretLine, caretCol)) {
            st.roundLayer = static_cast<std::uint8_t>(std::min(p, 254));
            if (!FindBlock(buf, caretLine, caretCol, p, BracketKind::Paren, st.round))
                st.round.Reset();
            else
                st.round.m_bDefined = 1;
            changed = true;
        }
    }
    return changed;
}

} // namespace kiv::editor
