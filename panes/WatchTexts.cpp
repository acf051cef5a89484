/*
 * Turns evaluator records into the text of the watch cells and of value descriptions, and builds
 * records for local variables and array elements. FormatWatchRow is the entry for a row: it
 * chooses between an error text, nothing, and the pair made by WatchValueText and
 * WatchAttributeText. WatchValueDescription goes through it once per number base and adds notation
 * marks. The functions share the layout of Value, lowest byte first: WatchArrayElement stores it
 * that way and RawValue reads it back. Messages come from one string table looked up by number.
 */
#include "panes/WatchTexts.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "abi/WatchCalc.h"
#include "platform/core/Gbk.h"
#include "platform/core/StringTable.h"

namespace {

// Written as byte escapes, so the stored bytes do not depend on the encoding of this source file.
const kiv::StringEntry kStrings[] = {
    {32062, "\"\xb5\xe3\xbb\xf7\xca\xe4\xc8\xeb\xb1\xed\xb4\xef\xca\xbd\""}, // "点击输入表达式"
    {32063, "\xb4\xed\xce\xf3\xb5\xc4\xb1\xed\xb4\xef\xca\xbd"},             // 错误的表达式
    {52060, "\xb1\xed\xb4\xef\xca\xbd\xb8\xf1\xca\xbd\xb4\xed\xce\xf3"},
    {52061, "\xb4\xe6\xd4\xda\xb7\xc7\xb7\xa8\xd7\xd6\xb7\xfb"},
    {52062, "\xca\xfd\xd6\xb5\xc0\xe0\xd0\xcd\xb4\xed\xce\xf3"},
    {52063, "\xc0\xa8\xba\xc5\xc5\xe4\xb6\xd4\xb4\xed\xce\xf3\xa3\xac\xc8\xb1\xc9\xd9\"[\"\xbb\xf2\"(\""},
    {52064, "\xc0\xa8\xba\xc5\xc5\xe4\xb6\xd4\xb4\xed\xce\xf3\xa3\xac\xc8\xb1\xc9\xd9\"]\"\xbb\xf2\")\""},
    {52065, "\xb3\xfd\xca\xfd\xce\xaa\xc1\xe3"},
    {52066, "\xb1\xe4\xc1\xbf\xce\xb4\xb6\xa8\xd2\xe5"},
    {52067, "\xd7\xd6\xb7\xfb\xb4\xae\xcc\xab\xb3\xa4"},
    {52068, "\xd2\xfd\xba\xc5\xc5\xe4\xb6\xd4\xb4\xed\xce\xf3"},
    {52069, "\xb5\xd8\xd6\xb7\xb2\xbb\xbf\xc9\xce\xbb\xd1\xb0\xd6\xb7"},
    {52070, "\xce\xde\xb7\xa8\xb6\xa8\xce\xbb\xb4\xe6\xb4\xa2\xc6\xf7\xbf\xd5\xbc\xe4"},
    {52071, "\xb6\xc1\xca\xfd\xbe\xdd\xb3\xf6\xb4\xed"},
    {52072, "\xce\xde\xd0\xa7\xb5\xc4\xd6\xb8\xd5\xeb"},
};
// Ties the table to kDockBarStrings, the key under which DockBarString and WatchErrorText look up
// their numbers.
const kiv::StringTableRegistration kRegistration(kDockBarStrings, kStrings);

// Put together by shifts, so the result is the same on a host of either byte order: bytes 34 12 00
// 00 give 0x1234.
std::uint32_t RawValue(const _WatchItem& item) {
    return std::uint32_t(item.Value[0]) | std::uint32_t(item.Value[1]) << 8 |
           std::uint32_t(item.Value[2]) << 16 | std::uint32_t(item.Value[3]) << 24;
}

// The special float patterns, or null for an ordinary number.
const char* FloatSpecial(std::uint32_t bits) {
    // Exact patterns: just the all-ones value is named NaN here, and other bit patterns go on to
    // the ordinary number formatting.
    if (bits == 0xFFFFFFFFu) return "NaN";
    if (bits == 0x7F800000u) return "+INF";
    if (bits == 0xFF800000u) return "-INF";
    return nullptr;
}

bool IsUnsignedType(int type) {
    return type == WATCH_TYPE_UCHAR || type == WATCH_TYPE_UINT || type == WATCH_TYPE_ULONG ||
           type == WATCH_TYPE_ADDRESS;
}

// Output beyond 127 characters is cut off. The longest float in %f form takes 47 characters: a
// sign, 39 digits, the point and 6 decimals.
std::string Printf(const char* format, auto... args) {
    char text[128];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

bool IsHexNumber(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

} // namespace

bool IsWatchFloatType(int type) {
    return type == WATCH_TYPE_FLOAT || type == WATCH_TYPE_FLOAT_ALT;
}

// A pointer counts as scalar in whatever space it lies. Other types need a space from CODE to BIT,
// so this relies on the order of those constants, and must not be an array or carry a type
// descriptor other than 0 or -1.
bool IsWatchScalar(const _WatchItem& item) {
    if (item.nType == WATCH_TYPE_POINTER || item.nType == WATCH_TYPE_GENERIC_POINTER) return true;
    const bool compound = item.nType == WATCH_TYPE_ARRAY || (item.nTypeDesc != 0 && item.nTypeDesc != -1);
    return item.nSpace >= WATCH_SPACE_CODE && item.nSpace <= WATCH_SPACE_BIT && !compound;
}

int WatchDefaultFormat(const _WatchItem& item, int displayOption) {
    // A display option for one base overrides the type. Otherwise the unsigned types and type
    // numbers from WATCH_TYPE_STRUCT upwards start in hex, the rest in decimal.
    if (displayOption == WATCH_DISPLAY_HEX) return WATCH_FORMAT_HEX;
    if (displayOption == WATCH_DISPLAY_DECIMAL) return WATCH_FORMAT_DECIMAL;
    const int t = item.nType;
    return t == WATCH_TYPE_UCHAR || t == WATCH_TYPE_UINT || t == WATCH_TYPE_ULONG || t >= WATCH_TYPE_STRUCT
               ? WATCH_FORMAT_HEX
               : WATCH_FORMAT_DECIMAL;
}

std::string WatchValueText(const _WatchItem& item, int format) {
    if (item.bReadFailed) return "????";
    const std::uint32_t v = RawValue(item);
    switch (format) {
    case WATCH_FORMAT_BINARY: {
        // The value holds four bytes: a larger object shows its first 32 bits.
        int digits = item.nSpace == WATCH_SPACE_BIT ? 1 : 8 * (item.nSize > 4 ? 4 : item.nSize);
        if (digits <= 0) return {};
        std::string text;
        for (int bit = digits - 1; bit >= 0; --bit)
            text += (v >> bit & 1u) ? '1' : '0';
        return text;
    }
    case WATCH_FORMAT_DECIMAL:
        // Narrowing restores the sign at the width of the type: 0xFF as a char prints -1, and
        // 0xFFFE as a 16-bit int prints -2.
        if (item.nType == WATCH_TYPE_CHAR) return Printf("%d", int(std::int8_t(v & 0xFF)));
        if (item.nType == WATCH_TYPE_INT) return Printf("%d", int(std::int16_t(v & 0xFFFF)));
        if (IsWatchFloatType(item.nType)) {
            if (const char* special = FloatSpecial(v)) return special;
            float f;
            std::memcpy(&f, &v, sizeof f);
            return Printf("%f", double(f));
        }
        if (IsUnsignedType(item.nType)) return Printf("%u", v);
        return Printf("%d", std::int32_t(v));
    case WATCH_FORMAT_HEX:
        if (IsWatchFloatType(item.nType)) {
            if (const char* special = FloatSpecial(v)) return special;
            return Printf("%04X", v);
        }
        // Masked and padded to the object's width, so a one-byte 10 reads "0A" and a two-byte one
        // "000A".
        if (item.nSize == 1) return Printf("%02X", v & 0xFFu);
        if (item.nSize == 2) return Printf("%04X", v & 0xFFFFu);
        return Printf("%08X", v);
    default:
        return {};
    }
}

std::string WatchAttributeText(const _WatchItem& item) {
    const char* space = WatchSpaceName(item.nSpace);
    // The type range is checked before the name lookup; a record outside it gets an empty
    // attribute.
    if (!space || item.nType < 0 || item.nType > WATCH_TYPE_ADDRESS) return {};
    const char* type = WatchTypeName(item.nType);
    if (item.nSpace == WATCH_SPACE_CONST || item.nSpace == WATCH_SPACE_NUMBER)
        return Printf("%s(%s)", space, type);
    std::string text = Printf("%s:%04X, %s", space, unsigned(item.nAddress), type);
    const unsigned c = item.Value[0];
    // Only printable ASCII: a lone byte above 0x7F would start a broken GBK character.
    if (item.nType == WATCH_TYPE_CHAR && c >= 32 && c < 127) text += Printf(", \"%c\"", char(c));
    return text;
}

std::string DockBarString(unsigned number) {
    return kiv::LoadString(kDockBarStrings, number);
}

std::string WatchErrorText(int number) {
    // Tested before the conversion, which would turn -1 into 4294967295.
    if (number < 0) return {};
    return kiv::LoadString(kDockBarStrings, unsigned(number));
}

WatchRowTexts FormatWatchRow(const _WatchItem& item, int format) {
    // The order matters: an invalid record shows its error whatever its space, and a record
    // without a space stays blank instead of showing a value.
    if (item.nStatus == WATCH_STATE_INVALID) return {WatchErrorText(item.nError), {}};
    if (item.nSpace == WATCH_SPACE_NONE) return {};
    return {WatchValueText(item, format), WatchAttributeText(item)};
}

std::string WatchValueDescription(const _WatchItem& item, bool assemblerStyle) {
    std::string text;
    if (item.nStatus == WATCH_STATE_INVALID) {
        text = WatchErrorText(item.nError);
    } else {
        const std::string dec = FormatWatchRow(item, WATCH_FORMAT_DECIMAL).value;
        std::string hex = FormatWatchRow(item, WATCH_FORMAT_HEX).value;
        // Notation marks go only on numbers, not on "NaN", "+INF" or "????".
        if (IsHexNumber(hex)) {
            // An assembler number must begin with a digit, so FF becomes 0FFH while 1F becomes
            // 1FH. The other style gives 0x1F.
            if (assemblerStyle)
                hex = (hex[0] >= 'A' ? "0" : "") + hex + "H";
            else
                hex = "0x" + hex;
        }
        text = dec + "," + hex;
        if (assemblerStyle && item.nSize == 1) {
            const std::string bin = FormatWatchRow(item, WATCH_FORMAT_BINARY).value;
            text += "," + bin + (bin == "????" ? "" : "B");
        }
    }
    if (const char* space = WatchSpaceName(item.nSpace))
        return text + Printf("(%s:%04X)", space, unsigned(item.nAddress));
    return text;
}

std::string ShortenTextToCell(std::string_view text, int cellWidth,
                              const std::function<int(std::string_view)>& measure) {
    std::string s(text);
    // The 5 is a margin the text must leave free in the cell.
    if (s.empty() || measure(s) + 5 < cellWidth) return s;
    // Character starts, so a GBK character is never cut in half.
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < s.size(); pos += kiv::GbkCharLength(s, pos))
        starts.push_back(pos);
    if (starts.size() == 1) return s;
    // The most characters (at least one) that fit with a '.' after them;
    // a longer prefix is never narrower, so the count is searched by halves
    // (a text of thousands of characters is measured a dozen times a paint).
    auto withStop = [&](std::size_t kept) { return s.substr(0, starts[kept]) + "."; };
    // fits starts at 1 without being measured, and tooWide one past the last usable index, so mid
    // stays a valid index into starts. With 10 characters and a stop of 10 units each and a cell
    // of 80, the tries are 5 (fits), 7 (too wide) and 6 (fits): six characters and the stop
    // remain.
    std::size_t fits = 1, tooWide = starts.size();
    while (tooWide - fits > 1) {
        const std::size_t mid = fits + (tooWide - fits) / 2;
        if (measure(withStop(mid)) + 5 < cellWidth)
            fits = mid;
        else
            tooWide = mid;
    }
    return withStop(fits);
}

_WatchItem WatchItemFromLocal(const _LocalVariableItem& local) {
    _WatchItem item{};
    const std::string_view name(local.szName, strnlen(local.szName, sizeof local.szName));
    // One byte is reserved for the terminator, which the zeroed record supplies. Stepping back to
    // a character boundary keeps a shortened name from ending in half a GBK character.
    std::size_t n = name.size() < sizeof item.szName - 1 ? name.size() : sizeof item.szName - 1;
    while (n > 0 && !kiv::IsGbkCharBoundary(name, n))
        --n;
    std::memcpy(item.szName, name.data(), n);
    item.nSpace = local.nSpace;
    item.nPassThrough = local.nPassThrough;
    item.nAddress = local.nAddress;
    item.nType = local.nType;
    item.nTypeDesc = static_cast<std::int32_t>(local.nTypeDesc);
    item.nSize = local.nSize;
    item.nPointerSpace = local.nPointerSpace;
    item.nElements = static_cast<std::int32_t>(local.nElements);
    return item;
}

_WatchItem WatchArrayElement(const _WatchItem& element0, int index, const std::uint8_t* data,
                             const std::uint8_t* flags, std::uint32_t dumpSize) {
    _WatchItem item = element0;
    // 64-bit arithmetic keeps size times index from overflowing, and a negative size counts as 0.
    // For size 2, index 3 and base address 0x20, start is 6 and the address 0x26.
    const std::int64_t size = element0.nSize > 0 ? element0.nSize : 0;
    const std::int64_t start = size * index;
    item.nAddress = static_cast<std::int32_t>(element0.nAddress + start);
    std::memset(item.Value, 0, sizeof item.Value);
    std::snprintf(item.szName, sizeof item.szName, "[%02d]", index);
    item.bReadFailed = 0;
    // The whole element must lie within the dump: with start 6 and size 2, a dump of 7 bytes marks
    // it unread. The name and address are already set, so the row still identifies its element.
    if (index < 0 || !data || !flags || start + size > std::int64_t(dumpSize)) {
        item.bReadFailed = 1;
        return item;
    }
    // One byte whose flag is not 1 makes the whole element unread.
    for (std::int64_t j = 0; j < size; ++j)
        if (flags[start + j] != 1) item.bReadFailed = 1;
    // Reverses the bytes, since the dump has the high byte first: 12 34 becomes Value 34 12, which
    // RawValue reads as 0x1234. Of an element longer than 4 bytes, the last four are kept.
    for (std::int64_t j = 0; j < size && j < 4; ++j)
        item.Value[j] = data[start + size - j - 1];
    return item;
}
