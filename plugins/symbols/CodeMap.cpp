/*
 * Turns a list of code ranges into one byte map per bank and derives from it what a code map view
 * shows. BuildBankMaps marks each address with the bank that uses it, and PageMap lays one bank's
 * window over bank 0 to form a page. ColourOfCell and PageStatistics then read that page, so it
 * has to be built first. The cell and label functions share the zoom's bytes per cell, which keeps
 * colours and addresses in step. No state is kept between calls.
 */
#include "plugins/symbols/CodeMap.h"

#include "plugins/symbols/CodeMapTexts.h"

#include <algorithm>
#include <cstdio>

namespace kiv::symscope {

namespace {

// Four digits is a minimum, not a limit: 0x10000 prints as "10000".
std::string Hex4(long value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04lX", value);
    return text;
}

std::string Percent(double part, double whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", whole > 0 ? part / whole * 100.0 : 0.0);
    return text;
}

std::string Format(const char* format, const std::string& a, const std::string& b) {
    char text[128];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    return text;
}

std::string Format(const char* format, long n, const std::string& s) {
    char text[128];
    std::snprintf(text, sizeof text, format, int(n), s.c_str());
    return text;
}

} // namespace

int BytesPerCell(int zoom) {
    static const int table[] = {8, 4, 2, 1};
    return zoom >= 0 && zoom <= 3 ? table[zoom] : 8;
}

// Takes the row holding the last address, 0xFFFF, and adds one. Dividing 0x10000 instead would
// give an extra empty row whenever it divides evenly.
int RowCount(int zoom) {
    return 0xFFFF / BytesPerCell(zoom) / kMapColumns + 1;
}

std::vector<CodeSpaceMap> BuildBankMaps(int bankCount, const std::vector<CodeListEntry>& entries) {
    std::vector<CodeSpaceMap> maps;
    for (int b = 0; b < bankCount; ++b)
        maps.emplace_back(kCodeSpace, b == 0 ? kUnused : kUnusedBanked);
    for (const CodeListEntry& e : entries) {
        if (e.bank >= maps.size()) continue;
        // Widened before adding, so an entry running past the top of the space is clipped there
        // instead of wrapping to address 0.
        const std::size_t end = std::min<std::size_t>(kCodeSpace, std::size_t(e.first) + e.length);
        for (std::size_t a = e.first; a < end; ++a)
            maps[e.bank][a] = e.bank;
    }
    return maps;
}

// With several banks the tabs start at bank 1, as bank 0 is part of every page: tab 0 shows bank
// 1. PageTabNames makes bankCount - 1 tabs to match.
int PageBank(int bankCount, int tabIndex) {
    return bankCount == 1 ? 0 : tabIndex + 1;
}

std::vector<std::string> PageTabNames(int bankCount) {
    std::vector<std::string> names;
    const int tabs = bankCount == 1 ? 1 : std::max(0, bankCount - 1);
    for (int i = 0; i < tabs; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, text::kPageTab, i);
        names.emplace_back(text);
    }
    return names;
}

CodeSpaceMap PageMap(const std::vector<CodeSpaceMap>& maps, int bank, BankRange range) {
    CodeSpaceMap page = maps.empty() ? CodeSpaceMap(kCodeSpace, kUnused) : maps[0];
    if (range.first == -1 || bank < 0 || std::size_t(bank) >= maps.size()) return page;
    const long first = std::max<long>(0, range.first);
    const long last = std::min<long>(long(kCodeSpace) - 1, range.last);
    // Free bytes are copied too, so inside the window bank 0's marks are replaced even where the
    // bank has no code.
    for (long a = first; a <= last; ++a)
        page[std::size_t(a)] = maps[std::size_t(bank)][std::size_t(a)];
    return page;
}

CellColour ColourOfCell(const CodeSpaceMap& page, int column, int row, int zoom) {
    const long n = BytesPerCell(zoom);
    const long start = (long(column) + long(kMapColumns) * row) * n;
    for (long a = start; a < start + n; ++a) {
        if (a < 0 || std::size_t(a) >= page.size()) break;
        const std::uint8_t v = page[std::size_t(a)];
        // kUnused bytes are passed over; the first other byte decides the colour of the whole
        // cell.
        if (v == kUnused) continue;
        if (v == 0) return CellColour::Red;
        if (v == kUnusedBanked) return CellColour::White;
        return CellColour::Green;
    }
    return CellColour::White;
}

std::string AddressLabel(int topLeftCell, int visibleRows, int k, int zoom) {
    // k counts from 1, and each step is an eighth of the visible cells. Multiplying before
    // dividing keeps the fraction until the end.
    const long step = long(k - 1) * visibleRows * kMapColumns / 8;
    return Hex4((long(topLeftCell) + step) * BytesPerCell(zoom));
}

std::string CellAddressText(int column, int row, int zoom) {
    return Hex4((long(row) * kMapColumns + column) * BytesPerCell(zoom));
}

std::array<std::string, 3> PageStatistics(const CodeSpaceMap& page, BankRange range) {
    long common = 0, banked = 0;
    for (std::uint8_t v : page) {
        if (v == 0)
            ++common;
        else if (v < kUnusedBanked)
            ++banked;
    }
    std::array<std::string, 3> out;
    if (range.first == -1) {
        // Without a range there is no page: the whole space is common.
        out[0] = text::kPageUnused;
        out[1] = Format(text::kCommonSize, common, Percent(double(common), double(kCodeSpace)));
        out[2] = Format(text::kBankedSize, banked, Percent(0, 0));
        return out;
    }
    const long f = range.first, l = range.last;
    out[0] = Format(text::kPageRange, Hex4(f), Hex4(l));
    // The space outside the window is 0x10000 - (l - f + 1), written here as f - l + 0xFFFF. For
    // 8000 to FFFF both parts are 0x8000 bytes.
    out[1] = Format(text::kCommonSize, common, Percent(double(common), double(f - l + 0xFFFF)));
    out[2] = Format(text::kBankedSize, banked, Percent(double(banked), double(l - f + 1)));
    return out;
}

} // namespace kiv::symscope
