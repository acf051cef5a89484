#pragma once
// The two 16-bit words of every line record and the small text routines
// that the engine and the view share. Text is GBK bytes: a byte of 80H or
// more leads a two-byte character unless it is the last byte of the text.
#include "platform/core/DbcsBytes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv::editor {

// Structure word (wStructState).
enum StructBits : std::uint16_t {
    StartsInComment = 1u << 0,
    HasCommentMark = 1u << 1,
    HasBlockMark = 1u << 2,
    HasParen = 1u << 4,
    IsBlankLine = 1u << 7,
    IsCommentLine = 1u << 8,
    IsDirectiveLine = 1u << 9,
    HasSemicolon = 1u << 10,
    OpensFunction = 1u << 11,
    ClosesFunction = 1u << 12,
    IsFoldHead = 1u << 13,
    IsTempShown = 1u << 14,
    IsHidden = 1u << 15,
};
// The bits the folding commands own; a re-analysis starts them from 0.
constexpr std::uint16_t FoldBits = IsFoldHead | IsTempShown | IsHidden;
// A line is shown unless it is hidden and not shown for the moment.
inline bool IsShownState(std::uint16_t word) {
    return !(word & IsHidden) || (word & IsTempShown);
}

// Mark word (wMarkState).
enum MarkBits : std::uint16_t {
    HasCode = 1u << 0,
    HasBookmark = 1u << 1,
    HasBreakpoint = 1u << 2,
};
constexpr int BreakpointKindShift = 5;
constexpr std::uint16_t BreakpointKindMask = 0xFu << BreakpointKindShift;

inline bool TestStateBit(std::uint16_t word, std::uint16_t bit) {
    return (word & bit) != 0;
}
inline void SetStateBit(std::uint16_t* word, std::uint16_t bit, bool value) {
    *word = static_cast<std::uint16_t>((*word & ~bit) | (value ? bit : 0));
}
inline void SetBreakpointKind(std::uint16_t* word, int value) {
    *word = static_cast<std::uint16_t>((*word & ~BreakpointKindMask) |
                                       ((static_cast<unsigned>(value) & 0xFu) << BreakpointKindShift));
}
inline int GetBreakpointKind(std::uint16_t word) {
    return (word & BreakpointKindMask) >> BreakpointKindShift;
}

// Character classes.
enum CharClass : int { ClassEnd = 0, ClassWord = 1, ClassSign = 2, ClassBlank = 3 };

inline void SwapInts(int& a, int& b) {
    int t = a;
    a = b;
    b = t;
}
inline void OrderInts(int& a, int& b) {
    if (a > b) SwapInts(a, b);
}

void AppendLineBreak(std::string& text);
// The text up to the next LF, without it and without a CR just before it;
// `text` moves past the LF (to the end when there is none).
std::string NextTextLine(const char*& text);
// Number of LF characters: the further lines NextTextLine will cut.
int CountLineBreaks(std::string_view text);

// Display column after the first n bytes (a tab rounds up to the next stop).
int OffsetToColumn(std::string_view text, int n, int tab);
// Byte offset of a display column; a column inside a tab or a two-byte
// character maps to its first byte. Past the end: the length, or with
// beyondEnd the length plus the missing columns (column at most 2048).
int ColumnToOffset(std::string_view text, int column, int tab, bool beyondEnd);
// Bytes of the text that fit the maximum line length option (columns).
int FitToMaxColumns(std::string_view text, int tab);
// Tabs replaced by blanks; the result is at most tab x 2048 bytes.
std::string ExpandTabs(std::string_view text, int tab);
// In-place form: the buffer holds tab x 2048 + 1 bytes. Without terminate
// the text is padded with blanks to tab x 2048 bytes.
void ExpandTabs(char* text, int tab, bool terminate);
// Blanks that reach a tab stop become tabs; trailing blanks are dropped.
std::string CompressBlanks(std::string_view text, int tab);

// True when byte offset n starts a character (n = 0 is one, negative n not).
bool IsCharBoundary(std::string_view text, int n);
int GetCharClass(unsigned char c);
// The class, start and length of the run of equal class that holds position.
int GetTokenAt(std::string_view text, int position, int* start, int* length);
bool GetClosingPartner(char c, char* out);
// The line padded with blanks to `column`, with `text` inserted there.
std::string InsertAtColumn(std::string_view line, std::string_view text, int column);
int InsertAtColumn(char* out, const char* line, const char* text, int column);
// What completes a C statement after its keyword; `indent` tabs per line.
std::string GetCCompletion(std::string_view keyword, int indent);

// Length of the character that starts at i: 2 for a lead byte with a
// following byte, else 1. Never steps past the end of the text.
inline int CharLengthAt(std::string_view text, std::size_t i) {
    return (kiv::IsDbcsByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

} // namespace kiv::editor
