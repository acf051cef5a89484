// The driver's dialogs as windows, offscreen, on the driver rig: the
// settings dialog's controls and apply, the map caption, the pass counter,
// the fill dialog, closing through the dialog slot, and screenshots.
#include "driver/Breakpoints.h"
#include "driver/dialogs/AddressDialogs.h"
#include "driver/dialogs/BreakPointDialogs.h"
#include "driver/dialogs/DriverDialogs.h"
#include "driver/dialogs/SettingsDialogs.h"
#include "driver/tests/DriverRig.h"
#include "driver/tests/SymbolLists.h"
#include "platform/testing/GlyphCheck.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/testing/ModalDialogs.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Editors.h"
#include "platform/ui/QtText.h"
#include "platform/core/ScriptedInteraction.h"
#include "platform/ui/TreeList.h"
#include "plugin-common/GlobalAccess.h"
#include "plugin-common/ModuleFunction.h"

#include <QHeaderView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTableView>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace kiv::driver;
using namespace kiv::driver::test;

namespace {

using kiv::test::WhenModal;

// These tests build the dialogs, work their controls from code and compare the outcome with the
// form's accessors, the driver's state or the requests that reached the simulated emulator. A
// modal call does not return until its dialog closes, so the user's part is queued with WhenModal
// before the call is made. Messages to the user land in a ScriptedInteraction, where a test can
// count and read them. Tests on FormRig start with a connected driver and a library of two CPUs,
// and the two screenshot helpers judge drawing by counting pixels.
std::string ArtifactFolder() {
    return kiv::test::ArtifactFolder(QStringLiteral("driver-dialogs")).toStdString();
}

// Pixels that are neither near-white nor the window's grey: drawn text and pictures.
int InkPixels(const QImage& image, const QRect& area) {
    // The limit of 110 out of 255 counts dark strokes and leaves out light backgrounds, and also
    // white marks on a highlight, which need their own test.
    return kiv::test::CountPixels(image, area, [](QColor c) { return c.lightness() < 110; });
}

// The sizes turn up again as texts in the CPU list: code 65536 with chipRom 8192 reads "64KB/8KB",
// and the 8052's xdata, idata and xram read "64KB/256B/256B". A change here has to be matched in
// the tests that compare those cells.
LibraryContents TwoCpuLibrary() {
    LibraryContents c = SampleLibrary();
    // The first device gets a second key, so that the settings dialog has two CPUs to list and one
    // row can stay unchosen.
    c.devices[0].keys.push_back({1, "8051"});
    for (auto& cpu : c.cpus) {
        if (cpu.key == "8051") {
            cpu.chipRom = 4096, cpu.code = 65536, cpu.idata = 128, cpu.xdata = 65536, cpu.xram = 0;
            // Library texts are held in GBK while this source is UTF-8, hence the conversion. The
            // screenshot test later reads the 8052's description back through the dialog.
            cpu.descChn = kiv::ui::ToGbk(QString::fromUtf8("标准8051"));
        }
        if (cpu.key == "8052") {
            cpu.chipRom = 8192, cpu.code = 65536, cpu.idata = 256, cpu.xdata = 65536, cpu.xram = 256;
            cpu.descChn = kiv::ui::ToGbk(QString::fromUtf8("带8K闪存的8052"));
        }
    }
    return c;
}

// SetUp calls DriverBench::SetUp directly and connects by itself, which puts the two CPU library
// into the bench folder before Connect runs.
struct FormRig : DriverRig {
    void SetUp() override {
        DriverBench::SetUp();
        WriteLibrary(bench.folder, BuildLibrary(TwoCpuLibrary()));
        Connect();
        host.work().hardwareConfig |= 1; // the program map may be edited
    }
};

} // namespace

// Walks the dialog from Load through edits to Apply. The Apply button has to be off after loading,
// on after a change and off again once the change is written.
TEST_F(FormRig, SettingsControlsFollowTheBlockAndApplyDisablesItself) {
    TFrm_EmulatorSet form(*driver);
    ASSERT_TRUE(form.Load(p));
    EXPECT_FALSE(form.Cmd_Apply()->isEnabled());
    ASSERT_EQ(form.TView_CpuList()->topLevelItemCount(), 2);
    // The emulator's key is chosen: its row carries the check.
    QTreeWidgetItem* current = form.TView_CpuList()->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0), QStringLiteral("1"));
    EXPECT_EQ(current->text(4), QStringLiteral("64KB/8KB"));
    EXPECT_EQ(current->text(5), QStringLiteral("64KB/256B/256B"));

    form.show();
    form.MainPage()->setCurrentIndex(3);
    // Setting the box first gives a known start whatever was loaded, so the next click is sure to
    // uncheck it. The second reset box is enabled only while the first is checked.
    form.Chk_Reset(0)->setChecked(true);
    form.Chk_Reset(0)->click(); // unchecked
    EXPECT_FALSE(form.Chk_Reset(1)->isEnabled());
    form.Chk_Reset(0)->click(); // checked
    EXPECT_TRUE(form.Chk_Reset(1)->isEnabled());
    EXPECT_TRUE(form.Cmd_Apply()->isEnabled());

    form.VoltageItem(0)->click(); // 3.3 V
    form.Cmd_Apply()->click();
    EXPECT_FALSE(form.Cmd_Apply()->isEnabled());
    // The bytes are read from the simulated emulator itself, so Apply must have sent the settings
    // out and not just updated the dialog's copy. Bit 0x08 has to be clear after the 3.3 V choice,
    // and bit 0x01 set.
    EXPECT_EQ(emu.target.config()[128 + 6] & 0x08, 0);
    EXPECT_EQ(emu.target.config()[128 + 6] & 0x01, 0x01);
}

// The caption names where the action would move the current row, which is the opposite of where
// the row maps now.
TEST_F(FormRig, MapActionCaptionFlipsWithTheRow) {
    TFrm_EmulatorSet form(*driver);
    ASSERT_TRUE(form.Load(p));
    TFrame_MapView* map = form.FFrame_CodeMap();
    // Target 1 is the target system. The range covers 0x8000 to 0xFFFF, so row 0 below it stays
    // with the emulator and row 1 is the marked one.
    ASSERT_TRUE(map->Mark(1, 0x8000, 0x8000));
    kiv::ui::TreeList* rows = map->TView_Map();
    rows->setCurrentItem(rows->topLevelItem(1)); // past the on-chip ROM: emulator memory
    // Coming from row 1 makes this a real change of the current row, even if Mark had left row 0
    // current.
    rows->setCurrentItem(rows->topLevelItem(0));
    EXPECT_EQ(form.Action_1()->text(), QString::fromUtf8("存储器映象到目标系统"));
    rows->setCurrentItem(rows->topLevelItem(1));
    EXPECT_EQ(form.Action_1()->text(), QString::fromUtf8("存储器映象到仿真器"));
    EXPECT_TRUE(form.Action_1()->isEnabled());
    // The action works on the current row. Row 1 was the one target range, so turning it over to
    // the emulator leaves a count of zero.
    form.Action_1()->trigger();
    EXPECT_EQ(map->map().TargetRanges(), 0);
    EXPECT_TRUE(form.Cmd_Apply()->isEnabled());
}

// Fills the map to its limit of 16 target ranges and checks that one more is refused without
// touching the rows.
TEST_F(FormRig, SeventeenthRangeShowsAMessage) {
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scoped(script);
    TFrame_MapView frame(QStringLiteral("FFrame_CodeMap"));
    frame.Attach(p);
    // The ranges are 0x10 to 0x1F, 0x110 to 0x11F and so on up to 0xF10 to 0xF1F. The gaps keep
    // neighbours from merging into one run, and starting at 0x10 leaves a gap in front of the
    // first.
    for (std::uint32_t i = 0; i < 16; ++i)
        ASSERT_TRUE(frame.Mark(1, 0x10 + i * 0x100, 0x10));
    EXPECT_FALSE(frame.Mark(1, 0x3000, 0x10));
    // Sixteen marked runs with a gap before each and one after the last make 16 + 17 = 33 rows. An
    // accepted seventeenth would have made 35.
    EXPECT_EQ(frame.TView_Map()->topLevelItemCount(), 33);
    ASSERT_EQ(script.requests().size(), 1u);
}

TEST(PassCounter, AboveTheMaximumIsBroughtBackAndStaysOpen) {
    TFrm_BPCount form;
    EXPECT_EQ(form.Count(), 1);
    int result = -1;
    WhenModal([&](QWidget*) {
        // The text goes into the spin box's inner line edit as typing would put it, because the
        // case needs a number above the range to reach the OK button.
        QLineEdit* edit = form.Txt_BPCount()->findChild<QLineEdit*>();
        edit->selectAll();
        edit->insert(QStringLiteral("300"));
        form.Cmd_OK()->click();
        // The first OK corrects 300 to 255 and keeps the window open, so the user sees the changed
        // number before confirming. The second OK finds 0, which is in range, and closes.
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.Count(), 255);
        edit->selectAll();
        edit->insert(QStringLiteral("0"));
        form.Cmd_OK()->click();
    });
    // Blocks until the queued steps have closed the form, so the checks after it see the final
    // state.
    result = form.ShowModal();
    EXPECT_EQ(result, kiv::ui::mrOk);
    EXPECT_EQ(form.Count(), 0);
}

// Covers the fill form's rules without running it modally: digits that follow the type, swapped
// ends, a value wider than the type, and text that is no number.
TEST(FillDialog, WordTypeMakesFourDigitsAndRulesApply) {
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scoped(script);
    TFrm_FillMemory form(nullptr, 0);
    form.Set_MaxAddress(0xFF);
    form.Set_FillType(0);
    form.Set_FillValue(0);
    // Start and end are given in reverse on purpose. CheckOk puts them in order, which gives start
    // 0x10 and length 0x20 - 0x10 + 1 = 0x11, both ends included.
    form.Set_SAddress(0x20);
    form.Set_EAddress(0x10);
    form.Set_InputModel(0);
    form.FillTypeItem(1)->click();
    EXPECT_EQ(form.valueField().hex()->text(), QStringLiteral("0000"));
    EXPECT_EQ(form._FillType(), 1);
    form.Set_FillType(0);
    // 1FFH needs nine bits but type 0 fills bytes. The entry is accepted and comes out as 0xFF.
    form.valueField().text()->setText(QStringLiteral("1FFH"));
    ASSERT_TRUE(form.CheckOk());
    EXPECT_EQ(form._SAddress(), 0x10u);
    EXPECT_EQ(form._Length(), 0x11u);
    EXPECT_EQ(form._FillValue(), 0xFFu);
    form.show();
    form.valueField().text()->setText(QStringLiteral("zz"));
    EXPECT_FALSE(form.CheckOk());
    // A count of one also proves that the earlier successful CheckOk said nothing.
    ASSERT_EQ(script.requests().size(), 1u);
    EXPECT_EQ(kiv::ui::FromGbk(script.requests()[0].text), QString::fromUtf8("填充“zz”不是有效的数值"));
    EXPECT_EQ(form.focusWidget(), form.valueField().text());

    // Decimal values: the double word of ones is offered in hexadecimal, which parses.
    TFrm_FillMemory decimal(nullptr, 0);
    decimal.Set_ValueModel(1);
    decimal.Set_MaxAddress(0xFFFF);
    decimal.Set_FillType(2);
    // The argument picks a pattern and is not the number itself: 1 means ones across the width of
    // the type, so the double word becomes 0FFFFFFFFH. The leading 0 makes the text start with a
    // digit.
    decimal.Set_FillValue(1);
    decimal.Set_SAddress(0);
    decimal.Set_EAddress(0xFFFF);
    decimal.Set_InputModel(0);
    EXPECT_EQ(decimal.valueField().text()->text(), QStringLiteral("0FFFFFFFFH"));
    ASSERT_TRUE(decimal.CheckOk());
    EXPECT_EQ(decimal._FillValue(), 0xFFFFFFFFu);
}

TEST(RunToDialog, TextsThatDoNotParseKeepItOpenAndSayWhy) {
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scoped(script);
    // One row per entry. A null text leaves the proposed address alone, and a null reason means
    // that the entry is accepted without a message.
    struct Case {
        int mode;
        const char* text;
        bool closes;
        std::uint32_t address;
        const char* why; // UTF-8
    };
    // "12GH" fails on the G although it ends like a hexadecimal number. The last row uses the
    // other input mode, where the proposal 0 is taken as it stands.
    const Case cases[] = {{0, "", false, 0, "请输入地址"},
                          {0, "MAIN", false, 0, "地址“MAIN”不是有效的数值"},
                          {0, "12GH", false, 0, "地址“12GH”不是有效的数值"},
                          {0, "1234H", true, 0x1234, nullptr},
                          {1, nullptr, true, 0, nullptr}};
    for (const Case& c : cases) {
        TFrm_GoTo form(nullptr, 0, true);
        form.Prepare(0, c.mode, 0, 0xFFFF, 0);
        form.show();
        if (c.text) form.addressField().text()->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(form.CheckOk(), c.closes) << (c.text ? c.text : "hex");
        if (c.closes) {
            EXPECT_EQ(form.Address(), c.address);
        }
        // Take also empties the script, so each case counts its own messages from zero.
        const auto said = script.Take();
        ASSERT_EQ(said.size(), c.why ? 1u : 0u) << (c.text ? c.text : "hex");
        if (c.why) {
            EXPECT_EQ(kiv::ui::FromGbk(said[0].text), QString::fromUtf8(c.why));
            EXPECT_EQ(form.focusWidget(), form.addressField().text());
        }
    }
    TFrm_GoTo bit(nullptr, 0, false);
    bit.Prepare(0, 0, 0, 0xFF, 0);
    // The maximum here is 0xFF, and a larger address is reduced instead of refused: 0x123 & 0xFF =
    // 0x23.
    bit.addressField().text()->setText(QStringLiteral("123H"));
    ASSERT_TRUE(bit.CheckOk());
    EXPECT_EQ(bit.Address(), 0x23u);
}

// Each address dialog opens with its first field of the shown kind focused,
// a mode-0 text selected: typed digits replace the proposal and Enter takes
// them. In mode 1 the digits come in at the right of the calculator field
// and push the proposal out.
TEST_F(FormRig, AddressDialogsTakeWhatIsTypedIntoTheirFirstField) {
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scoped(script);
    TFrame_MapView map(QStringLiteral("FFrame_CodeMap"));
    map.Attach(p);
    // Wraps each dialog's call so that one loop can drive them alike and compare the address that
    // comes back.
    struct Dialog {
        const char* name;
        // Opens the dialog; the address it answers with, -1 for none.
        std::function<std::int64_t()> run;
    };
    const Dialog dialogs[] = {
        {"go to", [&] { return std::int64_t(GoTo(p, DebugInfoReader{}, GoToSpace::XData, 0x1234)); }},
        {"run to",
         [&]() -> std::int64_t {
             std::uint32_t address = 0x1234;
             return AskBreakAddress(p, DebugInfoReader{}, address) ? address : -1;
         }},
        {"data range",
         [&]() -> std::int64_t {
             RangeRequest range;
             range.maxAddress = 0xFFFF, range.start = 0x1234, range.length = 0x10;
             // The range and fill requests carry the input mode themselves. The other dialogs are
             // handed no mode here, only the global block, directly or through Attach.
             range.inputModel = host.block()->pGeneralOption->InputModel;
             return AskRange(p, range) ? range.start : -1;
         }},
        {"fill",
         [&]() -> std::int64_t {
             FillRequest fill;
             fill.maxAddress = 0xFFFF, fill.start = 0x1234, fill.end = 0x2000;
             fill.inputModel = host.block()->pGeneralOption->InputModel;
             return AskFill(p, fill) ? fill.start : -1;
         }},
        {"memory map range",
         [&]() -> std::int64_t {
             // One uniform run makes the added range visible. With 80H typed as its start and its
             // end left at 0xFFFF, the map splits at 0x80, and the row ending at 0xFFFF begins
             // there.
             map.Reset(1);
             if (!map.Add()) return -1;
             for (const auto& row : map.map().rows())
                 if (row.end == 0xFFFF) return row.start;
             // A value of its own, to tell a map with no such row from a dialog that was not
             // accepted.
             return -2;
         }},
    };
    for (int mode : {0, 1})
        for (const Dialog& d : dialogs) {
            SCOPED_TRACE(std::string(d.name) + ", input mode " + std::to_string(mode));
            // Set before the dialog opens, since the mode decides which kind of field is shown and
            // focused.
            host.block()->pGeneralOption->InputModel = mode;
            QString focused;
            kiv::test::WhenModalFocused([&](QWidget*, QWidget* field) {
                focused = field->objectName();
                // Mode 0 replaces the selected text, so a short "80H" is enough. Mode 1 shifts
                // digits in from the right, so four are needed to push out 1234 completely.
                QTest::keyClicks(field, mode == 0 ? QStringLiteral("80H") : QStringLiteral("0080"));
                // Enter goes to whichever widget has the focus after typing, which need not be the
                // one the digits went to.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            });
            EXPECT_EQ(d.run(), 0x80);
            EXPECT_TRUE(focused.startsWith(QStringLiteral("Txt_")))
                << focused.toStdString() << " had the focus";
            // Closes a dialog that a failed case left open, so that it cannot take the next case's
            // keys.
            if (QWidget* left = QApplication::activeModalWidget()) left->close();
        }
}

// The driver is freed while GoTo is still waiting in its own loop. The window handle kept in the
// work data is how DriveFree's close reaches the dialog, and it must be zero again afterwards.
TEST_F(FormRig, DriveFreeClosesAnOpenGoToAsCancel) {
    int result = 0;
    WhenModal([&](QWidget*) {
        EXPECT_NE(host.work().dialogWnd, 0u);
        driver->DriveFree(p);
    });
    // Starting result at 0 shows that the -1 comes from GoTo itself.
    result = GoTo(p, DebugInfoReader{}, GoToSpace::XData, 0x1234);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(host.work().dialogWnd, 0u);
}

// Runs the two forms through the functions that other code calls, filling the fields by object
// name. Renaming a widget therefore breaks these lookups.
TEST_F(FormRig, RangeAndFillFormsAnswerTheMemoryFileExports) {
    RangeRequest range;
    range.maxAddress = 0xFFFF;
    range.length = 0x10000;
    WhenModal([](QWidget* w) {
        w->findChild<QLineEdit*>(QStringLiteral("Txt_Addr_0"))->setText(QStringLiteral("0F000H"));
        w->findChild<QLineEdit*>(QStringLiteral("Txt_Length_0"))->setText(QStringLiteral("2000H"));
        w->findChild<QPushButton*>(QStringLiteral("Cmd_Ok"))->click();
    });
    ASSERT_TRUE(AskRange(p, range));
    EXPECT_EQ(range.start, 0xF000u);
    // 2000H bytes from 0xF000 would run past the maximum 0xFFFF, so the length is cut to 0x10000 -
    // 0xF000 = 0x1000.
    EXPECT_EQ(range.length, 0x1000u);

    FillRequest fill;
    WhenModal([](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("Cmd_Cancel"))->click(); });
    EXPECT_FALSE(AskFill(p, fill));
}

// Saves pictures for viewing and also counts pixels in chosen cells, so that missing glyphs or
// check pictures fail without anyone looking.
TEST_F(FormRig, ScreenshotsDrawChineseCaptionsAndPictures) {
    TFrm_EmulatorSet settings(*driver);
    ASSERT_TRUE(settings.Load(p));
    settings.show();
    settings.MainPage()->setCurrentIndex(0);
    QImage shot = settings.grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString(ArtifactFolder() + "/emulator-settings-cpu.png")));
    // The tab captions and the column headers hold Chinese text.
    QTabBar* tabs = settings.MainPage()->findChild<QTabBar*>();
    // The tab's rectangle is relative to the tab bar, but the picture is of the whole form, so it
    // is moved first. The inset of 4 pixels keeps the tab's border out of the count.
    const QRect tab0 = tabs->tabRect(0).translated(tabs->mapTo(&settings, QPoint()));
    EXPECT_GT(InkPixels(shot, tab0.adjusted(4, 4, -4, -4)), 20);
    // The check pictures: an empty box on the plain row, a white tick on the highlighted one.
    kiv::ui::TreeList* cpus = settings.TView_CpuList();
    auto checkCell = [&](int row) {
        QRect cell = cpus->visualRect(cpus->model()->index(row, 0));
        return cell.translated(cpus->viewport()->mapTo(&settings, QPoint()));
    };
    // The next check looks for a white tick, which makes sense only while this row is drawn
    // highlighted.
    ASSERT_TRUE(cpus->topLevelItem(1)->isSelected());
    EXPECT_GT(InkPixels(shot, checkCell(0)), 20) << "the box of the unchecked row";
    EXPECT_GT(kiv::test::CountPixels(shot, checkCell(1), [](QColor c) { return c.lightness() > 230; }), 5)
        << "the tick on the highlighted row";
    EXPECT_EQ(settings.findChild<QPlainTextEdit*>(QStringLiteral("Txt_CpuDesc"))->toPlainText(),
              QString::fromUtf8("带8K闪存的8052"));

    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scoped(script);
    ASSERT_EQ(SetBreakPoint(*driver, p, 0, 0x123, 1), 1);
    ASSERT_EQ(SetBreakPoint(*driver, p, 0, 0x456, 1), 1);
    // A second call for 0x456 changes the existing breakpoint and adds none, hence two rows below.
    ASSERT_EQ(SetBreakPoint(*driver, p, 0, 0x456, 2), 1);
    // 0x3 puts the breakpoint at 0x123 into the first two groups. The one at 0x456 gets none, so
    // its group cell must stay without ink.
    SetBreakPointGroups(p, 0x123, 0x3);
    TFrm_BPManager manager(*driver);
    manager.Load(p);
    manager.show();
    ASSERT_EQ(manager.TView_BreakPoint()->topLevelItemCount(), 2);
    // Takes away the highlight, whose colours would otherwise enter the pixel counts.
    manager.TView_BreakPoint()->clearSelection();
    manager.TView_BreakPoint()->setCurrentItem(nullptr);
    QImage bp = manager.grab().toImage();
    ASSERT_TRUE(bp.save(QString::fromStdString(ArtifactFolder() + "/breakpoint-manager.png")));
    kiv::ui::TreeList* list = manager.TView_BreakPoint();
    auto cellRect = [&](int row, int column) {
        QRect r = list->visualRect(list->model()->index(row, column));
        return r.translated(list->viewport()->mapTo(&manager, QPoint()));
    };
    EXPECT_GT(
        kiv::test::CountPixels(bp, cellRect(0, 0), [](QColor c) { return c.red() > 180 && c.green() < 90; }),
        0)
        << "the enabled picture";
    EXPECT_GT(InkPixels(bp, cellRect(0, 3)), 3) << "group 1 check mark";
    EXPECT_EQ(InkPixels(bp, cellRect(1, 3)), 0) << "no group";
    QWidget* header = list->header()->viewport();
    QImage head = header->grab().toImage();
    EXPECT_GT(InkPixels(head, head.rect()), 30) << "Chinese column captions";
}

// Follows one breakpoint through being disabled and removed with the manager's actions. The state
// action's caption offers the change that is possible next, so it turns from "禁止" to "允许".
TEST_F(FormRig, ManagerStateActionCaptionAndRemove) {
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scoped(script);
    ASSERT_EQ(SetBreakPoint(*driver, p, 0, 0x123, 1), 1);
    TFrm_BPManager manager(*driver);
    manager.Load(p);
    manager.show();
    ASSERT_EQ(manager.rows().size(), 1u);
    QAction* state = manager.Action("Action_State");
    EXPECT_EQ(state->text(), QString::fromUtf8("禁止"));
    state->trigger();
    EXPECT_EQ(manager.rows()[0].state, 1);
    EXPECT_EQ(state->text(), QString::fromUtf8("允许"));
    manager.Action("Action_Remove")->trigger();
    EXPECT_TRUE(manager.rows().empty());
    // Asks the breakpoint store as well as the form's rows, so removal from the list alone would
    // not pass.
    EXPECT_EQ(GetBreakPoint(p, 0, 0x123), 0);
    EXPECT_FALSE(manager.Action("Action_RemoveAll")->isEnabled());
}

// Saves a memory range as a hex file and lets srec_cat, an independent reader that must be
// installed, decode it for comparison.
TEST_F(FormRig, SavedHexOfARangeMatchesSrecCat) {
    const kiv::test::TempDir scratch;
    const std::string& folder = scratch.path();
    // 0x25 bytes from 0x1F0 end at 0x214, so the range crosses 0x200 and does not fill whole lines
    // of 16 bytes.
    std::vector<std::uint8_t> bytes(0x25), flags(0x25);
    // Since 29 is odd, i * 29 + 3 repeats no value modulo 256 within this length, and a shifted or
    // doubled byte shows up.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 29 + 3);
    _DriverCallBlock write{0x25, 0x1F0, 3, bytes.data(), flags.data()};
    ASSERT_EQ(driver->WriteSpace(p, Tq38Driver::Space::XData, &write), 1);

    MemoryFileDialogs dialogs;
    dialogs.askRange = AskRange;
    const std::string path = folder + "/range.hex";
    // The range comes from the real dialog, while the file name is answered directly, which keeps
    // the file chooser out of the test.
    dialogs.askFileName = [&](GLOBALDATA*, bool save, std::string_view, std::string_view) {
        EXPECT_TRUE(save);
        return path;
    };
    MemoryFiles files(*driver, dialogs);
    WhenModal([](QWidget* w) {
        w->findChild<QLineEdit*>(QStringLiteral("Txt_Addr_0"))->setText(QStringLiteral("1F0H"));
        w->findChild<QLineEdit*>(QStringLiteral("Txt_Length_0"))->setText(QStringLiteral("25H"));
        w->findChild<QPushButton*>(QStringLiteral("Cmd_Ok"))->click();
    });
    ASSERT_EQ(files.Save(p, MemorySpace::XData, 1), 1);

    std::vector<std::uint8_t> back(0x25), valid(0x25);
    _DriverCallBlock read{0x25, 0x1F0, 3, back.data(), valid.data()};
    ASSERT_EQ(driver->ReadSpace(p, Tq38Driver::Space::XData, &read), 1);
    const std::string bin = folder + "/range.bin";
    // The crop's end 0x215 is exclusive, one past the last byte. The negative offset moves the
    // data to address 0, so the binary holds just these 0x25 bytes with no filler in front.
    const std::string command =
        "srec_cat " + path + " -intel -crop 0x1F0 0x215 -offset -0x1F0 -o " + bin + " -binary 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(kiv::test::ReadFileBytes(bin), back);
}

TEST_F(FormRig, RepeatCountRefusesBeforeItsDialogAndRunsWithTheCount) {
    // Offline and running: no dialog (a dialog here would wait for ever).
    const std::int32_t status = LastStatus(host.state());
    // Status 0 is offline and 1 is running. The value found at the start is put back, because the
    // run below needs the connected state.
    LastStatus(host.state()) = 0;
    EXPECT_EQ(WriteRepeatCount(*driver, p), 0);
    EXPECT_EQ(ExecuteTo(*driver, p, DebugInfoReader{}), 0);
    LastStatus(host.state()) = 1;
    EXPECT_EQ(WriteRepeatCount(*driver, p), 0);
    LastStatus(host.state()) = status;

    // The empty code memory never reaches a stop: what is checked is the run
    // request, so the stand-in does not play the run out.
    emu.finishRuns = false;
    PassCount(host.state()) = 7;
    WhenModal([](QWidget* w) {
        auto* spin = w->findChild<kiv::ui::SpinEdit*>(QStringLiteral("Txt_BPCount"));
        EXPECT_EQ(spin->value(), 7);
        spin->setValue(3);
        w->findChild<QPushButton*>(QStringLiteral("Cmd_OK"))->click();
    });
    // Remembers how many requests have gone out, so that the search below sees those of this call
    // alone.
    const std::size_t before = Sent();
    EXPECT_EQ(WriteRepeatCount(*driver, p), 1);
    EXPECT_EQ(PassCount(host.state()), 3);
    auto runs = SentWithCode(0x40, before);
    ASSERT_FALSE(runs.empty());
    // The count 3 entered in the dialog has to be what the run request carries, in a payload of
    // two bytes.
    EXPECT_EQ(runs[0].payload(), (Bytes{3, 0}));
}

// A close that arrives while the reset handler is still on the stack must not delete the form
// under it. It is noted and carried out when RunReset ends.
TEST_F(FormRig, PowerDownCloseDuringResetIsCarriedOutAfterIt) {
    // Created with new because the form deletes itself when closed. After RunReset the raw pointer
    // is no longer valid, and the QPointer, which turns null on deletion, is what can still be
    // asked.
    TFrm_PowerDown* form = new TFrm_PowerDown(*driver, p, nullptr, 0);
    QPointer<TFrm_PowerDown> watch(form);
    ASSERT_EQ(host.work().powerDownWnd, form->hwnd());
    const HWND window = form->hwnd();
    bool closedInside = false;
    // Runs in the middle of the reset, when the driver's request goes out. SendMessage returns
    // after the close has been handled, so the check behind it sees whether the form survived. The
    // flag limits this to one close.
    port->script = [&](const Request& r) -> Bytes {
        if (r.code() == 0x46 && !closedInside) { // "Cmd_Rst": the driver closes the window meanwhile
            closedInside = true;
            ::SendMessage(window, WM_CLOSE, 0, 0);
            EXPECT_FALSE(watch.isNull()) << "kept while its handler runs";
        }
        return emu.Answer(r);
    };
    form->RunReset();
    EXPECT_TRUE(closedInside);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(host.work().powerDownWnd, 0u);
}

// First checks detection, then stores a port through the real dialog and reads the saved record
// back.
TEST_F(FormRig, DetectFindsTheEmulatorOnUsbAndLptThreeIsStored) {
    TFrm_Drive_Config form(*driver, p, nullptr, 0);
    form.SetItem(1); // LPT1 chosen: USB is tried first
    EXPECT_TRUE(form.Detect());
    EXPECT_EQ(form.Item(), 0);

    WhenModal([](QWidget* w) {
        // Counts on the order in which the radio buttons were created: index 0 is USB and 1 to 3
        // are the parallel ports.
        w->findChildren<QRadioButton*>()[3]->click();
        w->findChild<QPushButton*>(QStringLiteral("Cmd_OK"))->click();
    });
    EXPECT_EQ(DriveSettings(*driver, p), 1);
    std::uint8_t stored[17] = {};
    ASSERT_TRUE(kiv::plugin::ReadDriveSetting("TQ38UX", stored, 15)); // the checksum holds
    DrivePortSettings port;
    std::memcpy(&port, stored, sizeof port);
    // 956 is 0x3BC, the base stored for the third parallel port, and interface 0 stands for
    // parallel.
    EXPECT_EQ(port.lptBase, 956);
    EXPECT_EQ(port.interface, 0);
    EXPECT_STREQ(port.portName, "Com3"); // the previous name stays
}

// The symbol list is offered only with debug information present, and a double click copies the
// symbol's address into the field, from where CheckOk takes it.
TEST_F(FormRig, RunToOptionShowsCodeSymbolsAndADoubleClickTakesOne) {
    DebugInfoReader reader;
    // Of the three symbols, COUNT has a different kind from the other two and is filtered out when
    // code symbols are loaded, so two remain.
    AnswerList(reader.Get_PrivateVariableListCount, reader.Get_PrivateVariableList,
               {Symbol("COUNT", 2, 0x30), Symbol("MAIN", 0, 0x0123), Symbol("LOOP", 0, 0x0200)});
    std::uint8_t table[4] = {};
    TFrm_GoTo form(nullptr, 0, true);
    form.Prepare(0, 0, 0, 0xFFFF, 0);
    form.Load(p, reader, vrCode, 0, 0);
    EXPECT_FALSE(form.Cmd_Option()->isEnabled()) << "no debug information";
    // The same Load now enables the button, since a debug table that is not null is what it looks
    // for.
    kiv::plugin::GetDebugState(p)->pDebugTable = table;
    form.Load(p, reader, vrCode, 0, 0);
    ASSERT_TRUE(form.Cmd_Option()->isEnabled());
    TFrame_VariableList* list = form.FFrame_VariableList();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->AddressTextAt(0), QStringLiteral("0123H"));
    form.Cmd_Option()->click();
    EXPECT_TRUE(form.expanded());
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(list->LV_VariableList()->currentIndex().row(), 0);
    const QModelIndex second = list->LV_VariableList()->model()->index(1, 0);
    // Raises the signal directly, which needs no mouse position. Row 1 is LOOP, at 0x200.
    emit list->LV_VariableList()->doubleClicked(second);
    EXPECT_EQ(form.addressField().text()->text(), QStringLiteral("0200H"));
    ASSERT_TRUE(form.CheckOk());
    EXPECT_EQ(form.Address(), 0x200u);
    // The table is a local array, so the pointer to it must not outlive this test.
    kiv::plugin::GetDebugState(p)->pDebugTable = nullptr;
}

// Every dialog of the driver, prepared as the driver shows it, at its own
// size: each control whole, none over another.
TEST_F(FormRig, EveryDialogShowsEveryControlWhole) {
    kiv::ui::InstallFontSubstitutes(); // as the program has them
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scoped(script);
    std::string report;
    // Findings are gathered in one string and compared at the end, so a single run names the
    // faults of all the dialogs.
    auto check = [&report](QWidget* w, const QString& name) {
        w->show();
        report += kiv::test::CheckPageAndTabs(w, "driver-dialogs", name);
        w->hide();
    };
    TFrm_EmulatorSet settings(*driver);
    ASSERT_TRUE(settings.Load(p));
    check(&settings, "emulator-settings");
    TFrm_Map map(nullptr, 0);
    map.Prepare(0, 0, 0, 0x1000, 0x1FFF);
    check(&map, "map");
    TFrm_Drive_Config port(*driver, p, nullptr, 0);
    check(&port, "port-settings");
    // On the heap, as this form deletes itself on close. The close below is therefore also its
    // release.
    auto* power = new TFrm_PowerDown(*driver, p, nullptr, 0);
    check(power, "power-down");
    power->close();

    DebugInfoReader reader;
    AnswerList(reader.Get_PrivateVariableListCount, reader.Get_PrivateVariableList,
               {Symbol("MAIN", 0, 0x00), Symbol("LOOP", 0, 0x10), Symbol("DELAY_10MS", 0, 0x20)});
    std::uint8_t table[4] = {};
    kiv::plugin::GetDebugState(p)->pDebugTable = table;
    for (bool runTo : {false, true}) {
        TFrm_GoTo go(nullptr, 0, runTo);
        go.Prepare(0, 0, 0, 0xFFFF, 0x100);
        go.Load(p, reader, vrCode, 0, 0);
        const QString name = runTo ? "run-to" : "go-to";
        check(&go, name);
        // Opens the symbol part, which changes the layout, so the form is checked a second time
        // under another name.
        go.ToggleOption();
        check(&go, name + "-symbols");
    }
    kiv::plugin::GetDebugState(p)->pDebugTable = nullptr;
    TFrm_DataRange range(nullptr, 0);
    range.Prepare(QString::fromUtf8("保存数据"), 0, 0, 0, 0xFFFF, 0, 0x10000);
    check(&range, "data-range");
    TFrm_FillMemory fill(nullptr, 0);
    fill.Set_MaxAddress(0xFFFF);
    fill.Set_FillType(0);
    fill.Set_FillValue(0);
    fill.Set_SAddress(0);
    fill.Set_EAddress(0xFFFF);
    fill.Set_InputModel(0);
    check(&fill, "fill");
    TFrm_BPCount count;
    check(&count, "pass-count");
    TFrm_BP_Attrib attrib;
    check(&attrib, "breakpoint-groups");
    // Gives the manager a row, so that it is checked with content.
    ASSERT_EQ(SetBreakPoint(*driver, p, 0, 0x123, 1), 1);
    TFrm_BPManager manager(*driver);
    manager.Load(p);
    check(&manager, "breakpoint-manager");
    EXPECT_EQ(report, "");
}
