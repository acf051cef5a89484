#pragma once
// The checks of the target and output option pages, as plain functions over
// the texts the user typed: each returns the message to show (or none) and
// the texts rewritten into their normal form. The pages only gather their
// texts, call these and show the result.
#include <cstdint>
#include <string>

// Number texts of the target page: a literal with the radix rules of the
// system's number fields (0X prefix or a B, D, H or O suffix, decimal by
// default), without a sign or a decimal point. True with value set when the
// text is such a literal; an empty text is not a number here.
bool ReadPageNumber(const std::string& text, std::uint32_t& value);

// The texts of the target page that the check reads and rewrites.
struct TargetPageTexts {
    std::string ramSize;
    std::string codeBase[3], codeLen[3];
    std::string xdataBase[3], xdataLen[3];
    int useBank = 0;
    std::string bankBase, bankEnd;
};

// What a check found. On failure message is the text to show (caption
// "错误", error icon) or, when messageId is non-zero, the number of a
// string-table text; control is the id of the control to give the focus to.
struct PageCheckResult {
    int ok = 1;
    unsigned messageId = 0;
    std::string message;
    int control = 0;
};

struct TargetPageCheck : PageCheckResult {
    // The texts after the check. Rows checked before a failure are rewritten
    // ("0X%04X", a length of 10000H as "0X10000"); the rest stay as given.
    TargetPageTexts texts;
    // The bank area found (only when useBank is set and the check passed).
    std::int32_t bankBase = 0;
    std::int32_t bankEnd = 0;
};

// The literal messages of the target page, exactly as the user sees them.
inline constexpr const char* kInvalidBase = "   Invaild Base   ";
inline constexpr const char* kInvalidRange = "   Invaild Range  ";
inline constexpr const char* kMissingFactor = "  Missing factor  ";

// The target page: the on-chip RAM size (128..256), the three CODE rows and
// then the three XDATA rows (start above FFFFH or length above 10000H
// refused, a length of 0 meaning the whole 64 KB, no two rows overlapping,
// ranges that touch counting as overlapping), and with banking on, the bank
// area. The first failure ends the check.
TargetPageCheck CheckTargetPageTexts(const TargetPageTexts& in);

// The output page: the output name (1 to 255 bytes, each a letter, a digit,
// "_" or a byte of a Chinese character; message 53010) and the fill byte text
// (a number literal of at most 32 bits; message 53034). The texts are not
// rewritten.
PageCheckResult CheckOutputPageTexts(const std::string& outputName, const std::string& fillText);
