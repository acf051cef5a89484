// The control offscreen, under a fake main window on the message bus that
// answers the parameter block and the driver calls through the fake driver.
#include "memview/CustomDumpCtrl.h"
#include "memview/tests/DumpRig.h"
#include "platform/core/Clock.h"
#include "platform/testing/ScreenPicture.h"
#include "platform/testing/TestSupport.h"
#include "platform/core/MessageBus.h"
#include "shared/HostHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kiv::memview {
namespace {

using test::FakeHost;

using test::CodeItem;
using test::Space;

// The main window, parent of the control.
class CtrlHostWindow : public test::HostWindow {
  public:
    CtrlHostWindow() : test::HostWindow(760, 400) {}
};

_MemoryItem XDataItem(std::uint32_t end) {
    return Space("XData", "Read_XData", end, 2);
}

class DumpCtrlTest : public ::testing::Test {
  protected:
    DumpCtrlTest() {
        ctrl = new CCustomDumpCtrl(&window);
        ctrl->setGeometry(0, 0, 740, 380);
        window.show();
        ctrl->setFocus();
        QApplication::processEvents();
    }
    void Keys(const char* sequence) {
        for (const char* p = sequence; *p; ++p)
            QTest::keyClick(ctrl, *p);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(ctrl, key, mods); }
    void Caret(std::int64_t line, int column) {
        ctrl->State().caretLine = line;
        ctrl->State().caretColumn = column;
    }
    int Writes() { return host.Driver().writes; }

    CtrlHostWindow window;
    FakeHost& host = window.host;
    CCustomDumpCtrl* ctrl = nullptr;
};

TEST_F(DumpCtrlTest, DataEntryCases) {
    struct Case {
        const char* name;
        bool stay;
        int column; // start column, row 0
        const char* keys;
        Qt::Key then;            // a key after the typed ones (Key_unknown: none)
        std::uint8_t at2, want2; // memory[2] before and after
        int wantColumn;
        int wantWrites;
    } cases[] = {
        {"first digit shows at once", false, 7, "3", Qt::Key_unknown, 0xA5, 0xA5, 8, 0},
        {"first digit then Right writes it", false, 7, "3", Qt::Key_Right, 0xA5, 0x35, 10, 1},
        {"two digits advance", false, 7, "3c", Qt::Key_unknown, 0xA5, 0x3C, 10, 1},
        {"two digits stay", true, 7, "3c", Qt::Key_unknown, 0xA5, 0x3C, 7, 1},
        {"a non-digit in the hex part enters nothing", false, 7, "g", Qt::Key_unknown, 0xA5, 0xA5, 7, 0},
        {"a non-digit after a first digit commits it", false, 7, "3g", Qt::Key_unknown, 0xA5, 0x35, 8, 1},
        {"a letter in the text part", false, 55, "a", Qt::Key_unknown, 0x00, 0x41, 56, 1},
        {"a digit in the text part", false, 55, "7", Qt::Key_unknown, 0x00, 0x37, 56, 1},
        {"F8 in the text part writes nothing", false, 55, "", Qt::Key_F8, 0x00, 0x00, 55, 0},
        {"F5 in the text part writes nothing", false, 55, "", Qt::Key_F5, 0x00, 0x00, 55, 0},
        {"Delete in the text part writes nothing", false, 55, "", Qt::Key_Delete, 0x00, 0x00, 55, 0},
    };
    for (const auto& c : cases) {
        std::memset(host.Driver().memory, 0, 64);
        host.Driver().memory[2] = c.at2;
        host.Driver().writes = 0;
        _MemoryItem m = XDataItem(0xFF);
        ctrl->SetDumpInfo(&m);
        ctrl->Refresh(true);
        ctrl->State().stayAfterModify = c.stay;
        Caret(0, c.column);
        Keys(c.keys);
        if (c.then != Qt::Key_unknown) Key(c.then);
        EXPECT_EQ(host.Driver().memory[2], c.want2) << c.name;
        EXPECT_EQ(ctrl->State().caretColumn, c.wantColumn) << c.name;
        EXPECT_EQ(Writes(), c.wantWrites) << c.name;
    }
    // The pending first digit shows in the row before it is written.
    std::memset(host.Driver().memory, 0, 64);
    host.Driver().memory[2] = 0xA5;
    _MemoryItem m = XDataItem(0xFF);
    ctrl->SetDumpInfo(&m);
    ctrl->Refresh(true);
    Caret(0, 7);
    Keys("3");
    std::uint8_t data[16], valid[16];
    ASSERT_TRUE(ctrl->Model().GetRow(ctrl->State(), 0, data, valid, 16));
    EXPECT_EQ(data[2], 0x35);
    // Escape drops it.
    Key(Qt::Key_Escape);
    EXPECT_EQ(ctrl->State().editAddress, -1);
    EXPECT_EQ(ctrl->State().caretColumn, 7);
    EXPECT_EQ(Writes(), 0);
    EXPECT_FALSE(host.Messages(UM_CLEAN_TERMINATE).empty());
    // Keys taken as data stay with the control; others go on to its container.
    auto accepted = [&](Qt::Key key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(ctrl, &press);
        return press.isAccepted();
    };
    EXPECT_TRUE(accepted(Qt::Key_3, "3"));
    EXPECT_TRUE(accepted(Qt::Key_4, "4"));
    EXPECT_FALSE(accepted(Qt::Key_G, "g"));
    EXPECT_FALSE(accepted(Qt::Key_F8, ""));
}

TEST_F(DumpCtrlTest, NoWritePastTheEnd) {
    // A 501-byte space: Ctrl+End puts the caret after the last byte.
    _MemoryItem m = XDataItem(0x1F4);
    ctrl->SetDumpInfo(&m);
    ctrl->Refresh(true);
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(ctrl->CaretBoundary(), 0x1F5);
    Keys("12");
    // The end of the text part lies past the space too.
    Key(Qt::Key_Tab);
    Key(Qt::Key_End);
    EXPECT_EQ(ctrl->CaretBoundary(), 0x1F5);
    Keys("ab");
    EXPECT_EQ(Writes(), 0);
    // The last byte itself takes input.
    Key(Qt::Key_Left);
    Keys("1");
    EXPECT_EQ(Writes(), 1);
    EXPECT_EQ(host.Driver().memory[0x1F4], 0x31);
}

TEST_F(DumpCtrlTest, BinaryFilesOfEveryKind) {
    namespace fs = std::filesystem;
    const kiv::test::TempDir scratch;
    const fs::path dir = scratch.path();
    const fs::path file501 = dir / "a.bin", empty = dir / "empty.bin";
    {
        std::ofstream(file501, std::ios::binary) << std::string(501, 'x');
        std::ofstream(empty, std::ios::binary);
    }
    ctrl->SetBinaryFile(file501.c_str());
    EXPECT_TRUE(ctrl->IsBinaryFile());
    Key(Qt::Key_End, Qt::ControlModifier);
    Keys("12");
    EXPECT_EQ(ctrl->State().image.size(), 501u);
    Key(Qt::Key_Left);
    Keys("12");
    EXPECT_EQ(ctrl->State().image[500], 0x12);
    EXPECT_EQ(host.Messages(UM_SET_DUMP_MODIFY_FLAG).size(), 1u);
    // An empty file: no rows, no caret stop, no edits.
    ctrl->SetBinaryFile(empty.c_str());
    EXPECT_EQ(ctrl->State().RowCount(), 0);
    Keys("12ab");
    Key(Qt::Key_End, Qt::ControlModifier);
    Key(Qt::Key_Right);
    Keys("1");
    EXPECT_TRUE(ctrl->State().image.empty());
    EXPECT_EQ(ctrl->State().editAddress, -1);
    // A file that cannot be opened: one row of "??", no edits.
    ctrl->SetBinaryFile((dir / "missing.bin").c_str());
    EXPECT_EQ(ctrl->State().RowCount(), 1);
    Keys("12");
    EXPECT_FALSE(ctrl->State().hasImage);
    EXPECT_EQ(ctrl->State().editAddress, -1);
    // A file larger than the window holds is not read: shown like one that
    // cannot be opened.
    const fs::path huge = dir / "huge.bin";
    std::ofstream(huge, std::ios::binary) << "x";
    fs::resize_file(huge, kMaxBinaryFileSize + 1);
    ctrl->SetBinaryFile(huge.c_str());
    EXPECT_FALSE(ctrl->State().hasImage);
    EXPECT_TRUE(ctrl->State().image.empty());
    EXPECT_EQ(ctrl->State().RowCount(), 1);
}

TEST_F(DumpCtrlTest, SelectionsAndWatchExpressions) {
    _MemoryItem m = XDataItem(0xFF);
    ctrl->SetDumpInfo(&m);
    ctrl->Refresh(true);
    Caret(0, 7); // byte 2
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(ctrl->WatchExpression(), "XData:0002..3");
    Key(Qt::Key_W, Qt::ControlModifier);
    auto watches = host.Messages(UM_ADD_WATCH_EXPRESSION);
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0].text, "XData:0002..3");
    Key(Qt::Key_Home); // cancels
    EXPECT_EQ(ctrl->State().selKind, kSelectNone);
    Caret(0, 1);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(ctrl->WatchExpression(), "XData:0000..16");
    Key(Qt::Key_Home);
    Caret(0, 22); // byte 7
    EXPECT_EQ(ctrl->WatchExpression(), "XData:0007");
    // Ctrl+A selects the whole space.
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(ctrl->WatchExpression(), "XData:0000..256");
    // A plain click on a selection cancels it.
    QTest::mouseClick(ctrl->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(ctrl->GetHeadRectWidth() + 40, 5));
    EXPECT_EQ(ctrl->State().selKind, kSelectNone);
    // A click left of the address column's edge moves nothing.
    Caret(3, 4);
    QTest::mouseClick(ctrl->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(ctrl->State().caretLine, 3);
}

TEST_F(DumpCtrlTest, KeysReachTheMainWindowAndTheDriver) {
    _DisasmItem d = CodeItem();
    ctrl->SetDisasmInfo(&d, 0);
    ctrl->Refresh(false);
    host.ClearMessages();
    Key(Qt::Key_Down);
    Key(Qt::Key_Down); // line 2: address 6
    Key(Qt::Key_F2);
    EXPECT_EQ(host.Driver().breakpoints[6], 1);
    Key(Qt::Key_F4);
    EXPECT_EQ(host.Driver().hereAddress, 6);
    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(host.Driver().newPcAddress, 6);
    int f2 = 0;
    for (const auto& r : host.Messages(UM_FORWARD_KEY))
        f2 += r.wParam == 0x71; // F2
    EXPECT_EQ(f2, 1);
    Key(Qt::Key_Escape);
    EXPECT_EQ(host.Messages(UM_CLEAN_TERMINATE).size(), 1u);
    // Go to inside the page moves the caret; elsewhere the page starts there.
    host.Driver().gotoResult = 12;
    Key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(ctrl->State().topAddress, 0);
    EXPECT_EQ(DisasmCaretAddress(ctrl->State()), 12);
    host.Driver().gotoResult = 0x4000;
    Key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(ctrl->State().topAddress, 0x4000);
    EXPECT_EQ(DisasmCaretAddress(ctrl->State()), 0x4000);
    // Page Up from there, Ctrl+Home back to 0, Up at the top stays at 0.
    Key(Qt::Key_PageUp);
    EXPECT_LT(ctrl->State().topAddress, 0x4000);
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(ctrl->State().topAddress, 0);
    Key(Qt::Key_Up);
    EXPECT_EQ(ctrl->State().topAddress, 0);
    EXPECT_EQ(ctrl->State().lines.front().address, 0);
    // Ctrl+End: one line at the end.
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(ctrl->State().lines.size(), 1u);
}

TEST_F(DumpCtrlTest, BitsAndMouseSelections) {
    _MemoryItem bit = XDataItem(0xFF);
    std::strcpy(bit.szName, "Bit");
    std::strcpy(bit.szReadExport, "Read_Bit");
    std::strcpy(bit.szWriteExport, "Write_Bit");
    bit.nCellKind = 1;
    ctrl->SetDumpInfo(&bit);
    ctrl->Refresh(true);
    EXPECT_TRUE(ctrl->IsDumpWindow());
    EXPECT_EQ(ctrl->State().mode, kModeBit);
    Caret(0, 3); // bit 1
    Keys("1");
    EXPECT_EQ(host.Driver().bits[1], 1);
    EXPECT_EQ(ctrl->State().caretColumn, 5);
    Keys("7"); // not a bit value
    EXPECT_EQ(host.Driver().writes, 1);
    Key(Qt::Key_Space); // inverts the bit under the caret
    EXPECT_EQ(host.Driver().bits[2], 1);

    // Dragging over bytes 1 to 4 with the button held selects from the press.
    _MemoryItem m = XDataItem(0xFF);
    ctrl->SetDumpInfo(&m);
    ctrl->Refresh(true);
    window.activateWindow();
    ctrl->setFocus();
    QApplication::processEvents();
    if (!ctrl->hasFocus()) GTEST_SKIP() << "no focus offscreen";
    auto at = [&](int column) {
        return ctrl->GetCaretPosFormOffset(0, column) + QPoint(2, ctrl->GetLineRectHeight() / 2);
    };
    QWidget* v = ctrl->viewport();
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, at(4));
    QMouseEvent move1(QEvent::MouseMove, at(7), v->mapToGlobal(at(7)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(v, &move1);
    QMouseEvent move2(QEvent::MouseMove, at(13), v->mapToGlobal(at(13)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(v, &move2);
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, at(13));
    EXPECT_EQ(ctrl->State().selKind, kSelectHex);
    EXPECT_EQ(ctrl->WatchExpression(), "XData:0001..3");
}

// Bytes 0-FFH hold their own addresses.
void OwnAddresses(FakeHost& host) {
    for (int i = 0; i < 0x100; ++i)
        host.Driver().memory[i] = static_cast<std::uint8_t>(i);
}

std::vector<std::pair<WPARAM, LPARAM>> Busy(const FakeHost& host) {
    std::vector<std::pair<WPARAM, LPARAM>> out;
    for (const auto& r : host.Messages(UM_BUSY_ANIMATION))
        out.emplace_back(r.wParam, r.lParam);
    return out;
}

TEST_F(DumpCtrlTest, CopyPutsTheSelectionOnTheClipboard) {
    OwnAddresses(host);
    _MemoryItem m = XDataItem(0xFF);
    ctrl->SetDumpInfo(&m);
    ctrl->Refresh(true);
    QApplication::clipboard()->setText("before");
    Key(Qt::Key_C, Qt::ControlModifier); // no selection: the clipboard keeps its text
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    ctrl->GoToAddress(0x0E);
    for (int i = 0; i < 6 && ctrl->WatchExpression() != "XData:000E..4"; ++i)
        Key(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(ctrl->WatchExpression(), "XData:000E..4");
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), std::string(41, ' ') + " 0E 0F\r\n10 11");
    DumpState& s = ctrl->State();
    s.selKind = kSelectText;
    s.selAnchor = 0x41;
    s.selEnd = 0x44;
    ctrl->Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "ABC");
}

TEST_F(DumpCtrlTest, FindsMoveTheCaretAndFrameEachRunWithTheBusyAnimation) {
    OwnAddresses(host);
    host.Driver().memory[0x90] = 0x41;
    _MemoryItem m = XDataItem(0xFF);
    ctrl->SetDumpInfo(&m);
    ctrl->Refresh(true);
    ctrl->Find("4142");
    EXPECT_EQ(ctrl->CaretAddress(), 0x41);
    EXPECT_EQ(Busy(host), (std::vector<std::pair<WPARAM, LPARAM>>{{0, 4}, {1, 4}}));
    Key(Qt::Key_F3);
    EXPECT_EQ(ctrl->CaretAddress(), 0x90);
    Key(Qt::Key_F3); // wraps past the end
    EXPECT_EQ(ctrl->CaretAddress(), 0x41);
    EXPECT_EQ(Busy(host).size(), 6u);

    // Ctrl+F offers the caret byte and takes the dialog's choice.
    std::string offered;
    bool confirm = true;
    ctrl->SetFindDialog([&](QWidget*, const std::string& initial, FindSettings& out) {
        offered = initial;
        out = {"41", 0, 0}; // backwards: wraps from 0 to the end
        return confirm;
    });
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(offered, "41");
    EXPECT_EQ(ctrl->CaretAddress(), 0x90);
    confirm = false; // not confirmed: nothing moves, the last search stays
    Caret(0, 1);
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(ctrl->CaretAddress(), 0);
    EXPECT_EQ(ctrl->FindState().direction, 0);

    // The same byte backwards from 90H: the 41H at 41H.
    ctrl->GoToAddress(0x90);
    ctrl->FindSame(false);
    EXPECT_EQ(ctrl->CaretAddress(), 0x41);
    EXPECT_EQ(ctrl->FindState().direction, 0);
    EXPECT_EQ(ctrl->FindState().text, "41");

    // A failed read ends the search where it starts: no animation, no move.
    host.ClearMessages();
    _MemoryItem broken = XDataItem(0xFF);
    std::strcpy(broken.szReadExport, "Read_Nothing");
    ctrl->SetDumpInfo(&broken);
    ctrl->Find("41");
    EXPECT_EQ(ctrl->CaretAddress(), 0);
    EXPECT_TRUE(Busy(host).empty());
}

TEST_F(DumpCtrlTest, EscapeStopsALongSearchAndAClosedControlEndsItCleanly) {
    _MemoryItem m = XDataItem(0xFFFF);
    ctrl->SetDumpInfo(&m);
    ctrl->Refresh(true);
    ManualClock clock;
    ctrl->SetClock(&clock);
    int calls = 0;
    host.onDriverCall = [&] {
        clock.Advance(1);
        if (++calls == 100)
            QCoreApplication::postEvent(ctrl,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    ctrl->Find("01"); // zeros all over: nothing to find
    EXPECT_EQ(host.Messages(UM_CLEAN_TERMINATE).size(), 1u);
    EXPECT_LT(calls, 200);
    EXPECT_EQ(Busy(host), (std::vector<std::pair<WPARAM, LPARAM>>{{0, 4}, {1, 4}}));
    EXPECT_FALSE(ctrl->IsSearching());
    EXPECT_EQ(ctrl->CaretAddress(), 0);

    // The control goes away while the search pumps: the search ends and
    // still stops the animation.
    host.ClearMessages();
    calls = 0;
    QPointer<CCustomDumpCtrl> watched(ctrl);
    host.onDriverCall = [&] {
        clock.Advance(1);
        if (++calls == 100) QTimer::singleShot(0, [&] { delete ctrl; });
    };
    QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
    QApplication::sendEvent(ctrl, &f3); // find next, from the keyboard
    EXPECT_TRUE(watched.isNull());
    EXPECT_LT(calls, 200);
    EXPECT_EQ(Busy(host), (std::vector<std::pair<WPARAM, LPARAM>>{{0, 4}, {1, 4}}));
    host.onDriverCall = nullptr;
}

TEST_F(DumpCtrlTest, FillLoadAndSaveGoToTheDriverInTheDumpModesOnly) {
    FakeDriverState& driver = host.Driver();
    driver.fillCalls = 0;
    driver.loadFormat = driver.saveFormat = -1;
    std::memset(driver.memory, 0, 0x100);
    _MemoryItem m = XDataItem(0xFF);
    ctrl->SetDumpInfo(&m);
    ctrl->Refresh(true);
    ctrl->GoToAddress(0x21);
    ctrl->Fill(); // no selection: the caret byte
    EXPECT_EQ(std::make_pair(driver.fillStart, driver.fillEnd), std::make_pair(0x21, 0x21));
    for (int i = 0; i < 6 && ctrl->WatchExpression() != "XData:0021..3"; ++i)
        Key(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(ctrl->WatchExpression(), "XData:0021..3");
    ctrl->Fill(); // the selection's last byte, not the one after it
    EXPECT_EQ(std::make_pair(driver.fillStart, driver.fillEnd), std::make_pair(0x21, 0x23));
    std::uint8_t shown = 0;
    EXPECT_TRUE(ctrl->Model().GetByte(0x23, shown));
    EXPECT_EQ(shown, 0xA5); // the filled bytes show at once
    ctrl->LoadFile(true);
    ctrl->SaveFile(false);
    EXPECT_EQ(driver.loadFormat, 1);
    EXPECT_EQ(driver.saveFormat, 0);

    // A binary file has nothing to hand to the driver; a missing export does nothing.
    const std::string path = testing::TempDir() + "fill.bin";
    std::ofstream(path, std::ios::binary) << std::string(16, 'x');
    ctrl->SetBinaryFile(path.c_str());
    ctrl->Fill();
    ctrl->LoadFile(false);
    EXPECT_EQ(driver.fillCalls, 2);
    EXPECT_EQ(driver.loadFormat, 1);
    _MemoryItem bare = XDataItem(0xFF);
    bare.szFillExport[0] = 0;
    ctrl->SetDumpInfo(&bare);
    ctrl->Fill();
    EXPECT_EQ(driver.fillCalls, 2);
    std::remove(path.c_str());
}

TEST_F(DumpCtrlTest, LabelAndStatusFollowTheCaret) {
    _MemoryItem m = XDataItem(0xFF);
    ctrl->SetDumpInfo(&m);
    host.ClearMessages();
    ctrl->GoToAddress(0x10);
    auto labels = host.Messages(UM_DUMP_VAR);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.back().text, "counter");
    EXPECT_STREQ(host.Global()->pSystemState->szCaretStatus, "XData: 0010 ");
    ctrl->GoToAddress(0x1000); // clamped to the end
    EXPECT_EQ(ctrl->CaretAddress(), 0xFF);
    EXPECT_EQ(host.Messages(UM_DUMP_VAR).back().text, "00FF");
    // Setting the width to words keeps the byte.
    ctrl->GoToAddress(5);
    ctrl->SetDisplayFormat(kWidthWord);
    EXPECT_EQ(ctrl->CaretAddress(), 5);
}

// The vertical bar of a 64 KB space: its range is in pixels and a line moves
// the thumb by less than a pixel, yet what the window shows of the bar must
// always be the bar at the head's position.
TEST_F(DumpCtrlTest, TheScrollBarFollowsTheHeadOnScreenAndDrivesTheView) {
    _MemoryItem m = XDataItem(0xFFFF);
    ctrl->SetDumpInfo(&m);
    ctrl->Refresh(true);
    QApplication::processEvents();
    QScrollBar* bar = ctrl->verticalScrollBar();
    auto placed = [&] {
        return bar->value() == std::min(ctrl->GetVertPosFromOffset(ctrl->GetHeadPosVert()), bar->maximum());
    };
    // What the window's backing store holds of the bar against a fresh paint of it.
    auto shownAsPainted = [&] {
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        const QImage fresh = bar->grab().toImage();
        const QRect at(bar->mapTo(&window, QPoint(0, 0)), bar->size());
        return shown.copy(at).convertToFormat(fresh.format()) == fresh;
    };
    // Line by line, each line painted at once as a held arrow key does,
    // with no event loop in between.
    for (int line = 1; line <= 500; ++line) {
        ctrl->OnVScroll(kScrollLineDown);
        ctrl->viewport()->repaint();
        if (line % 100 == 0 || line == 1) {
            EXPECT_EQ(ctrl->GetHeadPosVert(), line);
            EXPECT_TRUE(placed()) << "line " << line;
            EXPECT_TRUE(shownAsPainted()) << "line " << line;
        }
    }
    const QPoint middle = bar->rect().center();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(middle.x(), bar->height() - 40));
    EXPECT_EQ(ctrl->GetHeadPosVert(), 500 + ctrl->GetPageLines());
    EXPECT_TRUE(placed());
    // Keyboard paging moves the thumb with the view.
    ctrl->setFocus();
    const std::int64_t before = ctrl->GetHeadPosVert();
    Caret(before + 1, 0);
    Key(Qt::Key_PageDown);
    Key(Qt::Key_PageDown);
    EXPECT_GT(ctrl->GetHeadPosVert(), before);
    EXPECT_TRUE(placed());
    ctrl->viewport()->repaint();
    EXPECT_TRUE(shownAsPainted());
    // Dragging the thumb to the bottom shows the last row at the bottom.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const QRect thumb =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, thumb.center());
    QTest::mouseMove(bar, QPoint(thumb.center().x(), bar->height() + 50));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(thumb.center().x(), bar->height() + 50));
    EXPECT_EQ(ctrl->GetHeadPosVert(), ctrl->LastHead());
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(placed());
    ctrl->viewport()->repaint();
    EXPECT_TRUE(shownAsPainted());
}

} // namespace
} // namespace kiv::memview

namespace kiv::memview {
namespace {

TEST(CustomScrollCtrl, LinesMapToTheScrollBarsWithinTheirLimits) {
    CCustomScrollCtrl ctrl;
    ctrl.resize(400, 300);
    ctrl.show();
    QApplication::processEvents();
    EXPECT_GE(ctrl.GetLineRectHeight(), 16);
    ctrl.SetMaxRangeVert(100000);
    ctrl.SetMaxRangeHorz(128);
    ctrl.UpdateSizes();
    EXPECT_EQ(ctrl.TotalHeight(), CCustomScrollCtrl::kMaxPixels);
    // Proportional thumb: the middle line sits near the middle.
    EXPECT_NEAR(ctrl.GetVertPosFromOffset(50000), CCustomScrollCtrl::kMaxPixels / 2, 2);
    struct Step {
        ScrollCode code;
        bool vertical;
        int thumb;
        std::int64_t wantVert, wantHorz;
    };
    const std::int64_t last = 100000 - ctrl.GetPageLines() + 1;
    const Step steps[] = {
        {kScrollLineUp, true, 0, 0, 0},
        {kScrollLineUp, false, 0, 0, 0},
        {kScrollLineDown, true, 0, 1, 0},
        {kScrollPageDown, true, 0, 1 + ctrl.GetPageLines(), 0},
        {kScrollThumbTrack, true, CCustomScrollCtrl::kMaxPixels, last, 0},
        {kScrollLineDown, true, 0, last, 0},
        {kScrollTop, true, 0, 0, 0},
        {kScrollBottom, true, 0, last, 0},
        {kScrollLineDown, false, 0, last, 1},
        {kScrollPageDown, false, 0, last, 1},
        {kScrollPageUp, false, 0, last, 1},
        {kScrollEnd, true, 0, last, 1},
    };
    for (const auto& s : steps) {
        if (s.vertical)
            ctrl.OnVScroll(s.code, s.thumb);
        else
            ctrl.OnHScroll(s.code, s.thumb);
        EXPECT_EQ(ctrl.GetHeadPosVert(), s.wantVert) << s.code << (s.vertical ? " vertical" : " horizontal");
        EXPECT_EQ(ctrl.GetHeadPosHorz(), s.wantHorz) << s.code;
    }
    // A point left of the address column keeps the column but gives the line.
    std::int64_t line = -1, column = -1;
    ctrl.OnVScroll(kScrollTop);
    ctrl.GetCaretOffsetFormPos(QPoint(ctrl.GetHeadRectWidth() - 20, ctrl.GetLineRectHeight() * 3 + 1), line,
                               column);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(column, -1);
    const QPoint p = ctrl.GetCaretPosFormOffset(3, 5);
    EXPECT_EQ(p.x(), (5 - 1) * ctrl.GetLineRectWidth() + ctrl.GetHeadRectWidth());
}

// After each caret move of a table the control on the screen shows what a
// fresh paint of its state shows, the moves that scroll it back sideways or
// down included. The caret does not pull the view rightwards: the bar does.
class DumpScreen : public DumpCtrlTest {
  protected:
    enum Kind { kKey, kClick, kBarRight };
    struct Step {
        const char* what;
        Kind kind;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int times;
    };
    DumpScreen() { ctrl->setGeometry(0, 0, 360, 200); } // narrower than a dump row

    void Run(std::initializer_list<Step> steps) {
        ctrl->setFocus();
        QApplication::processEvents();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            for (int i = 0; i < step.times; ++i) {
                const std::int64_t before = ctrl->GetHeadPosHorz();
                if (step.kind == kBarRight)
                    for (int arrow = 0; arrow < 30; ++arrow)
                        ctrl->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                else if (step.kind == kClick)
                    QTest::mouseClick(
                        ctrl->viewport(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(ctrl->viewport()->width() / 2, ctrl->GetLineRectHeight() * 3 / 2));
                else
                    QTest::keyClick(QApplication::focusWidget(), step.key, step.mods);
                widest = std::max(widest, ctrl->GetHeadPosHorz());
                lowest = std::max(lowest, ctrl->GetHeadPosVert());
                ASSERT_EQ(kiv::test::OnScreen(ctrl), kiv::test::FreshPaint(ctrl))
                    << "step " << i + 1 << ": caret on row " << ctrl->State().caretLine << " column "
                    << ctrl->State().caretColumn << ", first column " << ctrl->GetHeadPosHorz() << " (was "
                    << before << ")";
            }
        }
    }
    std::int64_t widest = 0, lowest = 0;
};

TEST_F(DumpScreen, AfterEachCaretMoveInADumpTheScreenShowsAFreshPaint) {
    _MemoryItem m = XDataItem(0xFFFF);
    ctrl->SetDumpInfo(&m);
    ctrl->Refresh(true);
    Run({
        {"End", kKey, Qt::Key_End, Qt::NoModifier, 1},
        {"Home", kKey, Qt::Key_Home, Qt::NoModifier, 1},
        {"Right past the right edge", kKey, Qt::Key_Right, Qt::NoModifier, 60},
        {"the bar's right arrow", kBarRight, Qt::Key_unknown, Qt::NoModifier, 1},
        {"Left across the left edge", kKey, Qt::Key_Left, Qt::NoModifier, 60},
        {"the bar's right arrow again", kBarRight, Qt::Key_unknown, Qt::NoModifier, 1},
        {"Home back to column 0", kKey, Qt::Key_Home, Qt::NoModifier, 1},
        {"a click in the second row", kClick, Qt::Key_unknown, Qt::NoModifier, 1},
        {"Page Down", kKey, Qt::Key_PageDown, Qt::NoModifier, 2},
        {"Ctrl+End", kKey, Qt::Key_End, Qt::ControlModifier, 1},
        {"Ctrl+Home", kKey, Qt::Key_Home, Qt::ControlModifier, 1},
    });
    EXPECT_GT(widest, 0) << "the control never scrolled sideways";
    EXPECT_GT(lowest, 0) << "the control never scrolled down";
    EXPECT_EQ(ctrl->GetHeadPosHorz(), 0);
}

TEST_F(DumpScreen, AfterEachCaretMoveInTheDisassemblyTheScreenShowsAFreshPaint) {
    _DisasmItem d = CodeItem();
    ctrl->SetDisasmInfo(&d, 0);
    ctrl->Refresh(false);
    Run({
        {"Down past the last row", kKey, Qt::Key_Down, Qt::NoModifier, 14},
        {"a click in the second row", kClick, Qt::Key_unknown, Qt::NoModifier, 1},
        {"Page Down", kKey, Qt::Key_PageDown, Qt::NoModifier, 2},
        {"Up", kKey, Qt::Key_Up, Qt::NoModifier, 3},
        {"Ctrl+End", kKey, Qt::Key_End, Qt::ControlModifier, 1},
        {"Ctrl+Home", kKey, Qt::Key_Home, Qt::ControlModifier, 1},
    });
    EXPECT_GT(lowest, 0) << "the disassembly never scrolled down";
}

} // namespace
} // namespace kiv::memview
