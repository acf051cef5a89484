/*
 * Turns the raw texts of the target and output pages into a verdict, without touching a control.
 * For the target page the RAM size comes first, then the CODE rows, the XDATA rows and the bank
 * area, and each stage returns at its first failure. Numbers go through ReadPageNumber, rows
 * through CheckRow, and each finished row is compared with the rows before it. The target texts
 * are rewritten inside the result, so a failed check still hands back the normal forms reached so
 * far.
 */
#include "builder/dialogs/KeilPageChecks.h"

#include <cstdio>

#include "platform/core/Gbk.h"
#include "shared/ValueConverters.h"

namespace {

// Control ids of the target page the checks point the focus at.
enum : int {
    kRamSizeId = 1043,
    kCodeBaseId = 1044,  // 1044..1046
    kXdataBaseId = 1047, // 1047..1049
    kXdataLenId = 1050,  // 1050..1052
    kCodeLenId = 1056,   // 1056..1058
    kBankBaseId = 1059,
    kBankEndId = 1060,
    kOutputNameId = 1036,
    kFillId = 2036,
};

// One more than the highest start address, FFFFH. It is both the largest length accepted and the
// length that a typed 0 stands for.
constexpr std::uint32_t kWholeSpace = 0x10000;

// Strips only spaces and tabs. A text made up of nothing else becomes empty, so a blank field
// counts as one left unfilled.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string Hex4(std::uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0X%04X", value);
    return buf;
}

std::string LengthText(std::uint32_t length) {
    return length == kWholeSpace ? std::string("0X10000") : Hex4(length);
}

// True when the digits of a literal IsConstantData accepted stand for more
// than 32 bits (it keeps only the low 32 bits of such a number).
bool Wider32(const std::string& literal) {
    // Without this test 100000000H would pass as 0, because its low 32 bits are all zero.
    return kiv::ScanRadixNumber(kiv::GbkUpperAscii(literal), ConstantDataRules(KIV_RADIX_DEC)).value >
           0xFFFFFFFFu;
}

// One CODE or XDATA row. On success the texts are rewritten and used/start/
// length describe the row; on failure r holds the message.
struct Row {
    bool used = false;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};

// Both fields empty is a valid, unused row. A base alone is completed only in the first row, and a
// length alone is refused in each row. A number that can't be read is reported before a missing
// partner, and the focus for a missing partner goes to the empty field.
bool CheckRow(int index, std::string& base, std::string& len, int baseId, int lenId, Row& row,
              PageCheckResult& r) {
    auto fail = [&](const char* message, int control) {
        r.ok = 0;
        r.message = message;
        r.control = control;
        return false;
    };
    base = Trimmed(base);
    len = Trimmed(len);
    const bool hasBase = !base.empty();
    const bool hasLen = !len.empty();
    std::uint32_t start = 0, length = 0;
    if (hasBase) {
        if (!ReadPageNumber(base, start) || start > 0xFFFF) return fail(kInvalidBase, baseId);
        base = Hex4(start);
    }
    if (hasLen) {
        if (!ReadPageNumber(len, length) || length > kWholeSpace) return fail(kInvalidRange, lenId);
        // From here on the length is at least 1, so a used row never has an empty range.
        if (length == 0) length = kWholeSpace;
        len = LengthText(length);
    }
    if (hasBase == hasLen) {
        row = {hasBase, start, length};
        return true;
    }
    if (index == 0 && hasBase) {
        // The range runs from the start to the end of the 64 KB space: base 8000H gives length
        // 0X8000. As start is at most FFFFH, the result is never 0.
        length = kWholeSpace - start;
        len = LengthText(length);
        row = {true, start, length};
        return true;
    }
    return fail(kMissingFactor, hasBase ? lenId : baseId);
}

// Closed ranges [start, start + length]: ranges that merely touch overlap.
bool Overlap(const Row& a, const Row& b) {
    // An unused row holds start 0 and length 0, which would otherwise clash with a real range
    // starting at 0.
    if (!a.used || !b.used) return false;
    const std::uint64_t aEnd = std::uint64_t(a.start) + a.length;
    const std::uint64_t bEnd = std::uint64_t(b.start) + b.length;
    // Start 0 with length 8000H ends at 8000H here, so a second row starting at 8000H is refused
    // and one starting at 8001H is accepted.
    return a.start <= bEnd && b.start <= aEnd;
}

// The control ids of the three rows must be consecutive, since row i is addressed as baseId + i
// and lenId + i. CODE and XDATA are passed in separate calls, so a CODE row is never compared with
// an XDATA row.
bool CheckRows(std::string (&bases)[3], std::string (&lens)[3], int baseId, int lenId, PageCheckResult& r) {
    Row rows[3];
    for (int i = 0; i < 3; ++i) {
        if (!CheckRow(i, bases[i], lens[i], baseId + i, lenId + i, rows[i], r)) return false;
        // Each new row against the earlier ones, the first row first.
        for (int j = 0; j < i; ++j) {
            if (!Overlap(rows[j], rows[i])) continue;
            char buf[64];
            // Rows are numbered from 1 with the later one first: the third row against the first
            // gives "External memory #3 overlaps #1".
            std::snprintf(buf, sizeof buf, "External memory #%d overlaps #%d", i + 1, j + 1);
            r.ok = 0;
            r.message = buf;
            r.control = baseId + i;
            return false;
        }
    }
    return true;
}

} // namespace

bool ReadPageNumber(const std::string& text, std::uint32_t& value) {
    if (text.empty() || text[0] == '+' || text[0] == '-' || text.find('.') != std::string::npos) return false;
    std::string copy = text;
    std::uint32_t v = 0;
    if (!IsConstantData(copy, v, KIV_RADIX_DEC)) return false;
    // A number that is too wide becomes the largest 32-bit value, so the upper limit tested by the
    // caller refuses it. On failure value is left as it was.
    value = Wider32(text) ? 0xFFFFFFFFu : v;
    return true;
}

TargetPageCheck CheckTargetPageTexts(const TargetPageTexts& in) {
    TargetPageCheck r;
    r.texts = in;
    // A reference into the result, not a copy: what CheckRows rewrites through t is what the
    // caller gets back.
    TargetPageTexts& t = r.texts;

    std::uint32_t ram = 0;
    // Both limits are accepted. Trimming serves this test only, and the RAM text is returned as it
    // was typed.
    if (!ReadPageNumber(Trimmed(t.ramSize), ram) || ram < 128 || ram > 256) {
        r.ok = 0;
        r.messageId = 53032;
        r.control = kRamSizeId;
        return r;
    }
    if (!CheckRows(t.codeBase, t.codeLen, kCodeBaseId, kCodeLenId, r)) return r;
    if (!CheckRows(t.xdataBase, t.xdataLen, kXdataBaseId, kXdataLenId, r)) return r;

    if (t.useBank) {
        std::uint32_t base = 0, end = 0;
        std::string baseText = Trimmed(t.bankBase), endText = Trimmed(t.bankEnd);
        // An empty bank text is no error and leaves its number at 0.
        if (!baseText.empty() && (!ReadPageNumber(baseText, base) || base > 0xFFFF)) {
            r.ok = 0;
            r.message = kInvalidBase;
            r.control = kBankBaseId;
            return r;
        }
        if (!endText.empty() && (!ReadPageNumber(endText, end) || end > 0xFFFF)) {
            r.ok = 0;
            r.message = kInvalidRange;
            r.control = kBankEndId;
            return r;
        }
        if (end == 0) end = 0xFFFF - base;
        // Rewritten before the two bounds are compared, so the page shows both in normal form even
        // when their order is refused.
        t.bankBase = Hex4(base);
        t.bankEnd = Hex4(end);
        if (end < base) {
            r.ok = 0;
            r.message = kMissingFactor;
            r.control = kBankEndId;
            return r;
        }
        r.bankBase = std::int32_t(base);
        r.bankEnd = std::int32_t(end);
    }
    return r;
}

PageCheckResult CheckOutputPageTexts(const std::string& outputName, const std::string& fillText) {
    PageCheckResult r;
    bool nameOk = !outputName.empty() && outputName.size() <= 255;
    // The byte must be unsigned: as a signed char, the bytes of a Chinese character would be
    // negative and fail the test against 7FH. The length limit above counts bytes too, so a
    // two-byte character uses up two of the 255.
    for (unsigned char c : outputName)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c > 0x7F))
            nameOk = false;
    if (!nameOk) {
        r.ok = 0;
        r.messageId = 53010;
        r.control = kOutputNameId;
        return r;
    }
    std::string fill = fillText;
    std::uint32_t value = 0;
    // The width test fits only literals without a sign or a decimal point. Other forms are left to
    // IsConstantData alone, which also runs first so that Wider32 sees accepted text only.
    const bool plain =
        !fill.empty() && fill[0] != '+' && fill[0] != '-' && fill.find('.') == std::string::npos;
    if (!IsConstantData(fill, value, KIV_RADIX_DEC) || (plain && Wider32(fillText))) {
        r.ok = 0;
        r.messageId = 53034;
        r.control = kFillId;
    }
    return r;
}
