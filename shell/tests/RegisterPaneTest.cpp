// KivReg's register pane against a fake host: rows from the register lists,
// values read through the host, changes marked, edits written back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "outside/reg/DockBarReg.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/ui/QtText.h"

namespace {

// The fixture stands in for the main window: a pane gets only host.hwnd() and reaches everything
// else by messages to it. The handler answers them from g and from the values map, so a test
// changes a register by changing the map and sees an edit arrive there.
class RegisterPaneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(kiv::AllocateSharedBuffers(g), 1);
        // No library stands behind this handle; export calls end in the handler below.
        g.pSystemState->hDriver = 1;
        Add(g.pRegisterTable->List1, g.pRegisterTable->nList1Count, "A", 3);
        Add(g.pRegisterTable->List1, g.pRegisterTable->nList1Count, "B", 3);
        Add(g.pRegisterTable->List2, g.pRegisterTable->nList2Count, "DPTR", 5);
        Add(g.pRegisterTable->List2, g.pRegisterTable->nList2Count, "OV", 1);
        values = {{"A", 0x12}, {"B", 0x34}, {"DPTR", 0x1234}, {"OV", 1}};
        std::snprintf(g.pSystemState->szPcText, sizeof g.pSystemState->szPcText, "0100H");
        g.pSystemState->nPcAddress = 0x100;
        // A request for the global data is answered through the pointer in l. An export call
        // carries the export's name in w and its data block in l, and returns 1 for done and 0 for
        // refused.
        host.Register([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == UM_GET_GLOBALDATA) *reinterpret_cast<GLOBALDATA**>(l) = &g;
            if (m != UM_CALL_DRIVER_EXPORT) return 0;
            const std::string name = reinterpret_cast<const char*>(w);
            auto* b = reinterpret_cast<_DriverCallBlock*>(l);
            calls.push_back(name);
            if (name.rfind("Read_", 0) == 0) {
                // The name follows the five characters of "Read_". A register missing from the map
                // gets an entry of 0, so the longer driver lists need no values of their own.
                const unsigned v = values[name.substr(5)];
                b->pData[0] = std::uint8_t(v);
                // The low byte comes first: 0x1234 in DPTR gives 0x34, then 0x12.
                if (b->nCount > 1) b->pData[1] = std::uint8_t(v >> 8);
                std::memset(b->pValid, 1, b->nCount);
                return 1;
            }
            // Whatever is not a read counts as a write. A refusal returns before the map is
            // touched, so the old value stays.
            if (refuseWrites) return 0;
            // The inverse of the read, after the six characters of "Write_": the bytes 0xEF and
            // 0xBE make 0xBEEF.
            values[name.substr(6)] = b->pData[0] | (b->nCount > 1 ? b->pData[1] << 8 : 0);
            return 1;
        });
    }
    // The panes are locals of the test bodies, so they are gone before the buffers they read are
    // freed.
    void TearDown() override { kiv::FreeSharedBuffers(g); }
    // Appends one record and raises the count, so list and count must belong together. Type 3 goes
    // with byte registers here, 5 with the 16-bit DPTR and 1 with single bits.
    static void Add(_RegisterItem* list, std::int32_t& count, const char* name, std::uint8_t type) {
        _RegisterItem& r = list[count++];
        std::snprintf(r.szName, sizeof r.szName, "%s", name);
        std::snprintf(r.szReadExport, sizeof r.szReadExport, "Read_%s", name);
        std::snprintf(r.szWriteExport, sizeof r.szWriteExport, "Write_%s", name);
        r.nType = type;
    }

    GLOBALDATA g{};
    std::map<std::string, unsigned> values;
    std::vector<std::string> calls;
    bool refuseWrites = false;
    kiv::ui::MessageWindow host;
};

TEST_F(RegisterPaneTest, ShowsBothListsAndThePcAndMarksWhatChanged) {
    CDockBarReg pane(5, QStringLiteral("Registers"), host.hwnd());
    pane.RefreshWindow(1);
    ASSERT_EQ(pane.RowCount(), 5);
    const char* names[] = {"A", "B", "DPTR", "OV", "PC"};
    const char* shown[] = {"12", "34", "1234", "1", "0100"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pane.RowName(i), names[i]);
        EXPECT_EQ(pane.RowValue(i), shown[i]);
        // The first fill has no earlier value to differ from, so no row is marked.
        EXPECT_FALSE(pane.RowChanged(i));
    }
    values["B"] = 0x35;
    // Only the address moves and szPcText stays "0100H", so the mark on the PC row has to come
    // from the address.
    g.pSystemState->nPcAddress = 0x103;
    pane.RefreshWindowData();
    EXPECT_FALSE(pane.RowChanged(0));
    EXPECT_TRUE(pane.RowChanged(1));
    EXPECT_TRUE(pane.RowChanged(4));
    EXPECT_EQ(pane.Tree()->topLevelItem(1)->foreground(1).color(), QColor(Qt::red));

    pane.resize(220, 200);
    const QString folder = kiv::test::ArtifactFolder(QStringLiteral("shell"));
    EXPECT_TRUE(pane.grab().save(folder + "/register-pane.png"));
}

// The driver's lists: the second repeats R0-R7, PSW, A, B and SP of the
// first and adds DPTR and the PSW bits. Each register shows once, however
// often the rows are rebuilt (new descriptors, an options change, a driver
// that writes its lists again on a new session) or read.
TEST_F(RegisterPaneTest, EachRegisterOfBothListsShowsOnceAfterEveryRebuild) {
    _RegisterTable& t = *g.pRegisterTable;
    // Setting both counts to 0 makes Add overwrite the records from the start, as a driver does
    // that writes its lists again.
    auto writeLists = [&] {
        t.nList1Count = t.nList2Count = 0;
        for (const char* name :
             {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "PSW", "A", "B", "SP", "DPH", "DPL"})
            Add(t.List1, t.nList1Count, name, 3);
        for (const char* name : {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "PSW", "A", "B", "SP"})
            Add(t.List2, t.nList2Count, name, 3);
        Add(t.List2, t.nList2Count, "DPTR", 5);
        Add(t.List2, t.nList2Count, "DPTR(S)", 5);
        for (const char* name : {"P", "F1", "OV", "RS0", "RS1", "F0", "AC", "C"})
            Add(t.List2, t.nList2Count, name, 1);
    };
    // The 14 names of the first list, the 10 that only the second has, then PC: 25 rows out of 36
    // records.
    const std::vector<std::string> expected = {
        "R0",  "R1",   "R2",      "R3", "R4", "R5", "R6",  "R7",  "PSW", "A",  "B", "SP", "DPH",
        "DPL", "DPTR", "DPTR(S)", "P",  "F1", "OV", "RS0", "RS1", "F0",  "AC", "C", "PC"};
    values["R7"] = 0x01;
    values["A"] = 0x0A;
    CDockBarReg pane(5, QStringLiteral("Registers"), host.hwnd());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round != 1) writeLists(); // round 1 rebuilds from the same lists
        pane.RefreshWindow(1);
        pane.RefreshWindowData();
        // The pane's own rows and the tree's items are collected apart, so an item left over in
        // the tree after a rebuild would show.
        std::vector<std::string> names, drawn;
        for (int i = 0; i < pane.RowCount(); ++i)
            names.push_back(pane.RowName(i));
        for (int i = 0; i < pane.Tree()->topLevelItemCount(); ++i)
            drawn.push_back(kiv::ui::ToGbk(pane.Tree()->topLevelItem(i)->text(0)));
        EXPECT_EQ(names, expected);
        EXPECT_EQ(drawn, expected);
    }
    // A row keeps the first list's record: A is a byte read through Read_A.
    EXPECT_EQ(pane.RowValue(9), "0A");
    EXPECT_EQ(pane.RowValue(7), "01");

    pane.resize(220, 560);
    const QString folder = kiv::test::ArtifactFolder(QStringLiteral("shell"));
    EXPECT_TRUE(pane.grab().save(folder + "/register-pane-driver-lists.png"));
}

TEST_F(RegisterPaneTest, EditsGoThroughTheRowsWriteExportAndBadTextIsRefused) {
    CDockBarReg pane(5, QStringLiteral("Registers"), host.hwnd());
    pane.RefreshWindow(1);
    // The order of the rows matters, as a refused edit must leave what the edit before it wrote:
    // "100" does not fit a byte, so A stays 0x5A. Row 4 is PC, which takes no edit; the map has no
    // PC, so its lookup gives 0.
    struct Row {
        int row;
        const char* text;
        bool written;
        unsigned value;
    } rows[] = {{0, "5A", true, 0x5A},
                {0, "100", false, 0x5A},
                {0, "zz", false, 0x5A},
                {2, "BEEF", true, 0xBEEF},
                {3, "2", false, 1},
                {3, "0", true, 0},
                {4, "0", false, 0},
                {1, "", false, 0x34},
                // Hexadecimal digits, "0x" allowed, blanks around passed over; no sign.
                {0, " 5b ", true, 0x5B},
                {0, "0x1", true, 1},
                {0, "-0", false, 1},
                {0, "+2", false, 1},
                {0, "5a", true, 0x5A}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(pane.WriteRow(r.row, r.text), r.written);
        EXPECT_EQ(values[pane.RowName(r.row)], r.value);
    }
    // The text is valid this time and the host says no: the row must go on showing the value the
    // register still has.
    refuseWrites = true;
    EXPECT_FALSE(pane.WriteRow(0, "11"));
    EXPECT_EQ(pane.RowValue(0), "5A");
}

} // namespace
