/*
 * Checks how code entries in a banked 64 KB space become coloured cells, tab names, labels and
 * statistics. An entry gives a bank, a start and a length; BuildBankMaps turns the entries into
 * one map per bank, PageMap joins common code with the bank a page shows, and ColourOfCell and
 * PageStatistics read the result. Red stands for common code, green for banked code and white for
 * unused space. The texts arrive in GBK and are converted before they are compared.
 */
#include "plugins/symbols/CodeMap.h"

#include "platform/core/Gbk.h"

#include <gtest/gtest.h>

using namespace kiv::symscope;

namespace {

std::string Utf8(const std::string& gbk) {
    return kiv::GbkToUtf8(gbk);
}

} // namespace

TEST(CodeMap, OneBankIsOnePageNumberedZero) {
    auto maps = BuildBankMaps(1, {{0, 0x0000, 0x1000}});
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(PageTabNames(1).size(), 1u);
    EXPECT_EQ(Utf8(PageTabNames(1)[0]), "页面存贮器 0");
    EXPECT_EQ(PageBank(1, 0), 0);
    CodeSpaceMap page = PageMap(maps, 0, {0, 0x0FFF});
    // At zoom 0 a cell covers 8 bytes, so 1000H bytes fill 512 cells: rows 0 to 3 of 128 cells,
    // with row 4 the first unused one.
    for (int cell = 0; cell < 512; ++cell)
        ASSERT_EQ(ColourOfCell(page, cell % 128, cell / 128, 0), CellColour::Red) << cell;
    EXPECT_EQ(ColourOfCell(page, 0, 4, 0), CellColour::White);
    EXPECT_EQ(ColourOfCell(page, 127, 511, 3), CellColour::White);
}

TEST(CodeMap, ThreeBanksShowTheBankAboveItsRangeStart) {
    auto maps = BuildBankMaps(3, {{0, 0x0000, 0x1000}, {1, 0x8000, 0x1000}, {2, 0x8000, 0x100}, {5, 0, 10}});
    auto tabs = PageTabNames(3);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(Utf8(tabs[1]), "页面存贮器 1");
    // A single bank is shown as bank 0, but with several banks page n shows bank n + 1, because
    // bank 0 is the common code.
    EXPECT_EQ(PageBank(3, 0), 1);
    const BankRange range{0x8000, 0xFFFF};
    CodeSpaceMap page = PageMap(maps, PageBank(3, 0), range);
    struct Case {
        int zoom;
        long address;
        CellColour colour;
    };
    for (const Case& c : {Case{0, 0x0000, CellColour::Red}, Case{0, 0x8000, CellColour::Green},
                          Case{3, 0x8FFF, CellColour::Green}, Case{3, 0x9000, CellColour::White},
                          Case{0, 0x4000, CellColour::White}, Case{2, 0x0FFE, CellColour::Red}}) {
        // At zoom 2 a cell holds 2 bytes, so 0FFEH is cell 2047: column 127 of row 15, the last
        // common cell.
        const long cell = c.address / BytesPerCell(c.zoom);
        EXPECT_EQ(ColourOfCell(page, int(cell % 128), int(cell / 128), c.zoom), c.colour)
            << std::hex << c.address << " zoom " << c.zoom;
    }
    auto stats = PageStatistics(page, range);
    EXPECT_EQ(Utf8(stats[0]), "页面存贮器地址范围 8000-FFFF");
    EXPECT_EQ(Utf8(stats[1]), "公共程序尺寸: 4096 (12.50%)"); // over 8000H
    EXPECT_EQ(Utf8(stats[2]), "页面程序尺寸: 4096 (12.50%)");
    // Page 1 shows bank 2.
    page = PageMap(maps, PageBank(3, 1), range);
    EXPECT_EQ(Utf8(PageStatistics(page, range)[2]), "页面程序尺寸: 256 (0.78%)");
}

TEST(CodeMap, CellsZoomLabelsAndEdges) {
    CodeSpaceMap page(kCodeSpace, kUnused);
    // Zoom 0 looks past a first byte of FFH to the rest of the cell, while zoom 3 has one byte per
    // cell and sees only the FFH.
    page[1] = 0; // first byte FFH, second 0: red at zoom 0
    EXPECT_EQ(ColourOfCell(page, 0, 0, 0), CellColour::Red);
    EXPECT_EQ(ColourOfCell(page, 0, 0, 3), CellColour::White);
    page[8] = kUnusedBanked;
    page[9] = 0;
    EXPECT_EQ(ColourOfCell(page, 1, 0, 0), CellColour::White) << "the first byte not FFH decides";
    for (int zoom : {0, 1, 2, 3})
        EXPECT_EQ(RowCount(zoom), 64 << zoom);
    EXPECT_EQ(AddressLabel(0, 64, 1, 0), "0000");
    // Labels count from 1: (0 + 1 * 64 * 128 / 8) * 8 is 8192, or 2000H.
    EXPECT_EQ(AddressLabel(0, 64, 2, 0), "2000");
    EXPECT_EQ(AddressLabel(128, 10, 3, 3), "01C0"); // (128 + 2 * 10 * 128 / 8) * 1
    // Zoom 1 has 4 bytes per cell: (2 * 128 + 5) * 4 is 1044, or 0414H.
    EXPECT_EQ(CellAddressText(5, 2, 1), "0414");
    // Code past FFFFH stops there; a bank count of 0 leaves everything unused.
    auto maps = BuildBankMaps(1, {{0, 0xFFF0, 0x40}});
    EXPECT_EQ(maps[0][0xFFFF], 0);
    EXPECT_TRUE(BuildBankMaps(0, {{0, 0, 10}}).empty());
    EXPECT_TRUE(PageTabNames(0).empty());
    EXPECT_EQ(PageMap({}, 0, {0, 0xFFFF}), CodeSpaceMap(kCodeSpace, kUnused));
}

TEST(CodeMap, APageWithoutARangeCountsTheWholeSpaceAsCommon) {
    auto maps = BuildBankMaps(2, {{0, 0, 0x4000}, {1, 0x8000, 0x100}});
    CodeSpaceMap page = PageMap(maps, 1, {-1, -1});
    // Without a range bank 1 is not laid over the common code, so its 100H bytes at 8000H must not
    // appear.
    EXPECT_EQ(page, maps[0]);
    auto stats = PageStatistics(page, {-1, -1});
    EXPECT_EQ(Utf8(stats[0]), "页面存贮器未使");
    EXPECT_EQ(Utf8(stats[1]), "公共程序尺寸: 16384 (25.00%)");
    EXPECT_EQ(Utf8(stats[2]), "页面程序尺寸: 0 (0.00%)");
    // A range covering everything leaves no common space: 0.00%, not a division by zero.
    EXPECT_EQ(Utf8(PageStatistics(page, {0, 0xFFFF})[1]), "公共程序尺寸: 16384 (0.00%)");
}
