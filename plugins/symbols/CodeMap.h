#pragma once
// The code map's model: which addresses of the 64 KB program space hold code,
// per code bank, the page shown for a bank, its cell colours, address labels
// and statistics. No Qt; the form only draws what these give.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kiv::symscope {

inline constexpr std::size_t kCodeSpace = 0x10000;
inline constexpr int kMapColumns = 128;
inline constexpr std::uint8_t kUnused = 0xFF;       // not code (bank 0's fill)
inline constexpr std::uint8_t kUnusedBanked = 0xFE; // unused part of a bank

using CodeSpaceMap = std::vector<std::uint8_t>; // kCodeSpace bytes

// One entry of a code list: bank, first address, length.
struct CodeListEntry {
    std::uint8_t bank = 0;
    std::uint16_t first = 0;
    std::uint16_t length = 0;
};

// A bank's range; first -1 when the bank has none.
struct BankRange {
    std::int32_t first = -1;
    std::int32_t last = -1;
};

// Bytes one cell stands for at zoom 0-3 (8, 4, 2, 1); 8 for any other zoom.
int BytesPerCell(int zoom);
// Grid rows at a zoom: FFFFH / bytes per cell / 128 + 1.
int RowCount(int zoom);

// One map per bank (bank 0 filled with FFH, the others with FEH), each
// entry's bytes set to its bank. Entries of banks without a map and bytes
// past FFFFH are passed over. A negative count gives no maps.
std::vector<CodeSpaceMap> BuildBankMaps(int bankCount, const std::vector<CodeListEntry>& entries);

// The bank shown on tab index: 0 with exactly one bank, else index + 1.
int PageBank(int bankCount, int tabIndex);
// The tab texts: one "页面存贮器 0" for one bank, else one per bank after
// bank 0, numbered from 0.
std::vector<std::string> PageTabNames(int bankCount);

// Bank 0's map with the page bank's map copied over it across the range
// (nothing copied when the range's first address is -1 or the bank has no
// map); all FFH when there are no maps. Range bounds are clipped to 0-FFFFH.
CodeSpaceMap PageMap(const std::vector<CodeSpaceMap>& maps, int bank, BankRange range);

enum class CellColour { White, Red, Green };
// The first byte of the cell that is not FFH decides: 0 red, FEH white, any
// other green; all FFH is white. Cells past the map are white.
CellColour ColourOfCell(const CodeSpaceMap& page, int column, int row, int zoom);

// Label k (1-8) down the side of the grid, as four hexadecimal digits, for
// the top-left visible cell index and the number of visible rows.
std::string AddressLabel(int topLeftCell, int visibleRows, int k, int zoom);
// The grid's hint: the address of cell (column, row).
std::string CellAddressText(int column, int row, int zoom);

// The three lines of the statistics (GBK). Common size counts bytes equal to
// 0 against the space outside the page (all 64 KB when there is no range);
// banked size counts bytes 1-FDH against the range (0.00% without one).
std::array<std::string, 3> PageStatistics(const CodeSpaceMap& page, BankRange range);

} // namespace kiv::symscope
