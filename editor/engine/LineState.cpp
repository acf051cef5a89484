/*
 * Converts between byte offsets and display columns in GBK text, cuts text into lines, expands and
 * compresses tabs, and classifies the characters around a position. The functions keep no state
 * between calls; the one outside setting is the maximum line length that FitToMaxColumns reads.
 * Scans that count columns treat an embedded NUL as the end of the text and pass the tab size
 * through SafeTab before dividing by it. The overloads on char buffers call the string forms and
 * copy the result back, so the caller's buffer must have room for it.
 */
#include "editor/engine/LineState.h"
#include "platform/core/DbcsBytes.h"
#include "editor/engine/EditorLink.h"

#include <algorithm>
#include <cstring>

namespace kiv::editor {

namespace {
// Bounds the column that ColumnToOffset accepts past the end and, times the tab size, the length
// of an expanded line: 8192 bytes at tab 4.
constexpr int kMaxLine = 2048;

// The result lies strictly past col, so a tab is at least one column wide: at tab 4, column 5
// gives 8 and column 8 gives 12.
int NextStop(int col, int tab) {
    return (col / tab + 1) * tab;
}
int SafeTab(int tab) {
    return tab < 1 ? 1 : tab;
}
} // namespace

void AppendLineBreak(std::string& text) {
    text += "\r\n";
}

std::string NextTextLine(const char*& text) {
    const char* lf = std::strchr(text, '\n');
    const char* end = lf ? lf : text + std::strlen(text);
    const char* cut = end;
    // The lf test keeps a CR that ends the text without an LF, and cut > text avoids reading
    // before the start when the LF comes first.
    if (lf && cut > text && cut[-1] == '\r') --cut;
    std::string piece(text, cut);
    text = lf ? lf + 1 : end;
    return piece;
}

int CountLineBreaks(std::string_view text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

int OffsetToColumn(std::string_view text, int n, int tab) {
    tab = SafeTab(tab);
    int col = 0;
    for (int i = 0; i < n && i < static_cast<int>(text.size()) && text[i] != '\0'; ++i) {
        ++col;
        // col already counts the tab as one, so rounding up lands on the stop: at tab 4, a tab at
        // column 4 makes 5, then 8.
        if (text[i] == '\t') col = (col + tab - 1) / tab * tab;
    }
    return col;
}

int ColumnToOffset(std::string_view text, int column, int tab, bool beyondEnd) {
    tab = SafeTab(tab);
    int col = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] != '\0') {
        int len = 1, next;
        if (text[i] == '\t') {
            next = NextStop(col, tab);
        } else {
            len = CharLengthAt(text, i);
            next = col + len;
        }
        // With "\tab" and tab 4, column 2 stops here at offset 0, while column 5 passes the tab
        // and the 'a' and gives offset 2.
        if (next > column) return static_cast<int>(i);
        col = next;
        i += len;
    }
    int length = static_cast<int>(i);
    if (!beyondEnd) return length;
    int target = std::min(column, kMaxLine);
    return length + std::max(0, target - col);
}

int FitToMaxColumns(std::string_view text, int tab) {
    int max = GetEditorOption(EditorOption::MaxEditLine);
    int length = static_cast<int>(text.size());
    // No byte is wider than one tab, so length times tab bounds the width and short lines skip the
    // scan. The product is taken in 64 bits so that it can't overflow.
    if (static_cast<long long>(max) >= static_cast<long long>(length) * SafeTab(tab)) return length;
    return ColumnToOffset(text, max, tab, false);
}

std::string ExpandTabs(std::string_view text, int tab) {
    tab = SafeTab(tab);
    const std::size_t limit = static_cast<std::size_t>(tab) * kMaxLine;
    std::string out;
    out.reserve(std::min(limit, text.size() + 16));
    for (char c : text) {
        if (c == '\0' || out.size() >= limit) break;
        if (c == '\t') {
            // out holds no tabs, so its byte count is also the current column.
            std::size_t stop = std::min<std::size_t>(limit, NextStop(static_cast<int>(out.size()), tab));
            out.append(stop - out.size(), ' ');
        } else {
            out += c;
        }
    }
    return out;
}

void ExpandTabs(char* text, int tab, bool terminate) {
    tab = SafeTab(tab);
    // Expanded into a separate string first, because text that grows in place would overwrite
    // bytes not yet read.
    std::string out = ExpandTabs(std::string_view(text), tab);
    const std::size_t limit = static_cast<std::size_t>(tab) * kMaxLine;
    std::memcpy(text, out.data(), out.size());
    if (terminate) {
        text[out.size()] = '\0';
    } else {
        std::memset(text + out.size(), ' ', limit - out.size());
        text[limit] = '\0';
    }
}

std::string CompressBlanks(std::string_view text, int tab) {
    tab = SafeTab(tab);
    std::string out;
    out.reserve(text.size());
    int col = 0, pending = 0;
    for (char c : text) {
        if (c == '\0') break;
        if (c == ' ') {
            ++col;
            // A blank that reaches a stop stands for itself and the pending ones: at tab 4, "ab
            // c" becomes "ab\tc".
            if (col % tab == 0) {
                out += '\t';
                pending = 0;
            } else {
                ++pending;
            }
            continue;
        }
        out.append(pending, ' ');
        pending = 0;
        col = c == '\t' ? NextStop(col, tab) : col + 1;
        out += c;
    }
    return out;
}

bool IsCharBoundary(std::string_view text, int n) {
    if (n < 0) return false;
    int i = 0;
    while (i < n && i < static_cast<int>(text.size()) && text[i] != '\0')
        i += CharLengthAt(text, i);
    // An offset inside a two-byte character is stepped over and one past the end is not reached,
    // so both give false.
    return i == n;
}

int GetCharClass(unsigned char c) {
    if (c == 0) return ClassEnd;
    if (c == ' ' || c == '\t') return ClassBlank;
    if (kiv::IsDbcsByte(c) || c == '?' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
        (c >= 'a' && c <= 'z'))
        return ClassWord;
    return ClassSign;
}

int GetTokenAt(std::string_view text, int position, int* start, int* length) {
    int size = static_cast<int>(text.size());
    if (auto nul = text.find('\0'); nul != std::string_view::npos) size = static_cast<int>(nul);
    if (position < 0) position = 0;
    // At or past the end the length is 0; loops that advance by the length must test for that.
    if (position >= size) {
        if (start) *start = size;
        if (length) *length = 0;
        return ClassEnd;
    }
    int cls = GetCharClass(static_cast<unsigned char>(text[position]));
    int s = position, e = position + 1;
    while (s > 0 && GetCharClass(static_cast<unsigned char>(text[s - 1])) == cls)
        --s;
    while (e < size && GetCharClass(static_cast<unsigned char>(text[e])) == cls)
        ++e;
    if (start) *start = s;
    if (length) *length = e - s;
    return cls;
}

bool GetClosingPartner(char c, char* out) {
    char partner;
    switch (c) {
    case '"':
        partner = '"';
        break;
    case '\'':
        partner = '\'';
        break;
    case '(':
        partner = ')';
        break;
    case '<':
        partner = '>';
        break;
    case '[':
        partner = ']';
        break;
    case '{':
        partner = '}';
        break;
    default:
        return false;
    }
    if (out) *out = partner;
    return true;
}

std::string InsertAtColumn(std::string_view line, std::string_view text, int column) {
    if (column < 0) column = 0;
    std::string out(line);
    // column counts bytes of the line, tabs included as one. Without the padding, insert would
    // throw for a column past the end.
    if (static_cast<int>(out.size()) < column) out.append(column - out.size(), ' ');
    out.insert(static_cast<std::size_t>(column), text);
    return out;
}

int InsertAtColumn(char* out, const char* line, const char* text, int column) {
    // The result is complete before out is written, so out may be the same buffer as line or text.
    std::string r = InsertAtColumn(std::string_view(line), std::string_view(text), column);
    std::memcpy(out, r.c_str(), r.size() + 1);
    return static_cast<int>(r.size());
}

std::string GetCCompletion(std::string_view keyword, int indent) {
    std::string i(indent > 0 ? indent : 0, '\t');
    if (keyword == "do") return "\r\n" + i + "{\r\n" + i + "\t\r\n" + i + "}while()";
    if (keyword == "if" || keyword == "switch" || keyword == "while") return "()\r\n" + i + "{\r\n" + i + "}";
    if (keyword == "for") return "(;;)\r\n" + i + "{\r\n" + i + "}";
    return {};
}

} // namespace kiv::editor
