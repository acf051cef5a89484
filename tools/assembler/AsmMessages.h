// The assembler's message table: every message in English and Chinese, the
// banner, the help text and the console/listing formats built from them.
// Texts are returned as GBK bytes (the Chinese halves are converted once).
#pragma once

#include <cstddef>
#include <string>

namespace qas {

// Message numbers with a name of their own.
enum Msg : int {
    kErrSyntax = 1,
    kErrIllegalChar = 2,
    kErrBadDigit = 3,
    kErrMissingOpen = 4,
    kErrMissingClose = 5,
    kErrDivZero = 6,
    kErrUndefined = 7,
    kErrStringLength = 8,
    kErrStringOpen = 9,
    kErrBadRelocType = 12,
    kErrUnknownInstruction = 13,
    kErrOutOfRange = 14,
    kErrNesting = 15,
    kErrCodeExpected = 16, // 16 + segment type
    kErrBitExpected = 20,
    kErrDataExpected = 18,
    kErrBadRelocatable = 21,
    kErrBadSimpleRelocatable = 22,
    kErrForwardRef = 23,
    kErrRedefined = 24,
    kErrSegmentExpected = 25,
    kErrConflict = 26,
    kWarnNoEnd = 27,
    kErrModuleName = 28,
    kErrSegmentLimit = 30,
    kErrAbsoluteRequired = 31,
    kErrIllegalFactor = 32,
    kErrBitBase = 33,
    kErrBankNumber = 34,
    kErrBadControl = 35,
    kErrUnbalancedIf = 36,
    kErrMissingEndm = 37,
    kErrMisplacedPrimary = 38,
    kErrNoUsing = 39,
    kErrBadSegment = 40,
    kErrGeneralInInvocation = 41,
    kErrBadEquSet = 42,
    kErrPushA = 43,
    kErrUnbalancedSave = 44,
    kFatalNoFile = 81,
    kFatalCantRead = 82,
    kFatalLongLine = 83,
    kFatalCantCreate = 84,
    kFatalCantWrite = 85,
    kFatalTooMuchExpansion = 86,
    kFatalTooManyErrors = 87,
};

inline bool isFatal(int msg) {
    return msg > 80;
}

// The message text in GBK bytes; "" for an unknown number. Message 83 keeps its
// "%04XH" placeholder (see formatMessage).
const std::string& messageText(int msg, bool chinese);
// The text with message 83's placeholder filled with `line`.
std::string formatMessage(int msg, bool chinese, unsigned line);

std::string bannerText(bool chinese);                            // two lines, each ending in "\n"
std::string helpText();                                          // lines ending in "\n"
std::string summaryText(bool chinese, int warnings, int errors); // ends in "\r\n"
std::string fatalLineBlock(const std::string& line, const std::string& message);
std::string fatalFileBlock(const std::string& file, const std::string& message);

// GBK bytes of a UTF-8 text (used for the table's Chinese halves).
std::string utf8ToGbk(const std::string& utf8);

} // namespace qas
