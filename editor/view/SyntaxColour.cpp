/*
 * Gives each byte of one source line a class letter by walking the line once with a small state
 * machine. Run owns the loop and closes tokens; Plain classifies a byte outside any token and may
 * open one; ResolveWord decides what a finished word is. Letters already written are read back
 * later, to find the name before a parenthesis and the mark before a directive word, so tokens
 * must be marked from left to right. Both output arrays receive the same letters.
 */
#include "editor/view/SyntaxColour.h"

#include <cctype>

#include "editor/engine/EditBuffer.h"
#include "editor/engine/LineState.h"
#include "platform/core/DbcsBytes.h"

namespace kiv::editor {

namespace {

class Scanner {
  public:
    Scanner(bool asm_, std::string_view text, const CEditBuffer& words, char* marks, char* overlay)
        : asm_(asm_), text_(text), words_(words), marks_(marks), overlay_(overlay) {}

    void Run(std::uint16_t structWord) {
        const int n = int(text_.size());
        // Without a comment mark the line cannot leave the comment it starts in, so it needs no
        // scan.
        if ((structWord & StartsInComment) && !(structWord & HasCommentMark)) {
            Mark(0, n, 'M');
            return;
        }
        state_ = (structWord & StartsInComment) ? 'M' : 'N';
        start_ = 0;
        int i = 0;
        while (i < n) {
            const unsigned char c = static_cast<unsigned char>(text_[i]);
            int step = 1;
            switch (state_) {
            case 'M':
                // The comment closes only when the byte just before this slash was a star inside
                // the comment.
                if (star_ && c == '/') {
                    Mark(start_, i + 1 - start_, 'M');
                    state_ = 'N';
                    star_ = false;
                    break;
                }
                star_ = c == '*';
                if (kiv::IsDbcsByte(c)) step = CharLengthAt(text_, i);
                break;
            case 'S':
            case 'Q':
                if (c == (state_ == 'S' ? '"' : '\'')) {
                    Mark(start_, i + 1 - start_, 'S');
                    state_ = 'N';
                } else if (kiv::IsDbcsByte(c)) {
                    step = CharLengthAt(text_, i);
                }
                break;
            case 'D':
                if (std::isalnum(c) || c == '.' || kiv::IsDbcsByte(c)) break;
                // The number is marked before Plain runs, because Plain may move start_ and
                // state_. Plain then classifies the byte that ended it: in "12+" the digits get
                // 'D' and the plus 'O'.
                Mark(start_, i - start_, 'D');
                state_ = 'N';
                step = Plain(i);
                break;
            case 'V':
                if (std::isalnum(c) || c == '_' || kiv::IsDbcsByte(c)) {
                    if (kiv::IsDbcsByte(c)) step = CharLengthAt(text_, i);
                    break;
                }
                // The word must have its letter before Plain sees the ending byte: for "foo(" the
                // parenthesis looks back for 'V' marks.
                ResolveWord(i);
                state_ = 'N';
                step = Plain(i);
                break;
            default:
                step = Plain(i);
                break;
            }
            if (state_ == 'X') { // comment to the end of the line
                Mark(start_, n - start_, 'M');
                state_ = 'N';
                i = n;
                break;
            }
            i += step;
        }
        // A token still open at the end of the line is marked up to the last byte; nothing is
        // carried to the next line.
        switch (state_) {
        case 'V':
            ResolveWord(n);
            break;
        case 'Q':
        case 'S':
            Mark(start_, n - start_, 'S');
            break;
        case 'D':
            Mark(start_, n - start_, 'D');
            break;
        case 'M':
            Mark(start_, n - start_, 'M');
            break;
        default:
            break;
        }
        // Done last so that it overrides every letter but 'M': in "#include <x> // c" all before
        // the comment becomes 'P', blanks included.
        if (directiveLine_)
            for (int k = 0; k < n; ++k)
                if (marks_[k] != 'M') marks_[k] = overlay_[k] = 'P';
    }

  private:
    void Mark(int start, int length, char letter) {
        for (int k = start; k < start + length && k < int(text_.size()); ++k)
            marks_[k] = overlay_[k] = letter;
    }

    // Classifies the byte at i in the plain state; answers the bytes taken.
    int Plain(int i) {
        const unsigned char c = static_cast<unsigned char>(text_[i]);
        // Kept from the previous plain byte, since slash_ is overwritten for this one before the
        // comment tests need it.
        const bool slashBefore = slash_;
        slash_ = c == '/';
        int step = 1;
        if (c == '"') {
            state_ = 'S', start_ = i;
        } else if (c == '\'') {
            state_ = 'Q', start_ = i;
        } else if (c == '(') {
            // Blanks may stand between name and parenthesis, so "foo (" still turns "foo" into
            // 'F'. A reserved word carries 'R' and is left as it is.
            int k = i - 1;
            while (k >= 0 && (text_[k] == ' ' || text_[k] == '\t'))
                --k;
            if (k >= 0 && marks_[k] == 'V') {
                while (k >= 0 && marks_[k] == 'V') {
                    marks_[k] = overlay_[k] = 'F';
                    --k;
                }
            }
            Mark(i, 1, 'O');
        } else if (c == '*' && slashBefore) {
            state_ = 'M', start_ = i - 1, star_ = false;
        } else if (c == ';' && asm_) {
            state_ = 'X', start_ = i;
        } else if (c == '/' && !asm_ && slashBefore) {
            state_ = 'X', start_ = i - 1;
        } else if ((c == '$' && asm_) || (c == '#' && !asm_)) {
            Mark(i, 1, 'O');
            directive_ = i;
        } else if (std::isalpha(c) || c == '_' || (c == '?' && asm_)) {
            state_ = 'V', start_ = i;
        } else if (std::isdigit(c)) {
            state_ = 'D', start_ = i;
        } else if (kiv::IsDbcsByte(c)) {
            state_ = 'V', start_ = i;
            step = CharLengthAt(text_, i);
        } else if (c == ' ' || c == '\t') {
            // stays plain
        } else {
            Mark(i, 1, 'O');
        }
        return step;
    }

    void ResolveWord(int end) {
        const std::string_view word = text_.substr(start_, end - start_);
        if (directive_ >= 0) {
            // Only bytes still marked 'N' may lie between the mark and the word: "# define"
            // reaches the mark at 0, while "#1 define" stops at the digit.
            int k = start_ - 1;
            while (k >= 0 && marks_[k] == 'N')
                --k;
            if (k == directive_ && words_.IsPreprocessWord(word)) {
                Mark(start_, end - start_, 'P');
                Mark(directive_, 1, 'P');
                directiveLine_ = true;
                directive_ = -1;
                return;
            }
        }
        // The first word after the mark settles the matter, so later words on the line cannot make
        // it a directive.
        directive_ = -1;
        Mark(start_, end - start_, words_.IsReservedWord(word) ? 'R' : 'V');
    }

    bool asm_;
    std::string_view text_;
    const CEditBuffer& words_;
    char* marks_;
    char* overlay_;
    // The state is the letter of the open token, except 'Q' (single quotes, written as 'S') and
    // 'X' (comment to the line end, written as 'M'), which never reach the arrays.
    char state_ = 'N';
    int start_ = 0;
    bool slash_ = false, star_ = false, directiveLine_ = false;
    int directive_ = -1;
};

} // namespace

void ColourLine(int language, std::string_view text, std::uint16_t structWord, const CEditBuffer& words,
                char* marks, char* overlay) {
    if (language != 1 && language != 2) return;
    Scanner(language == 1, text, words, marks, overlay).Run(structWord);
}

} // namespace kiv::editor
