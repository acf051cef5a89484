// The address box, the find dialog and the go-to dialog, offscreen, alone
// and as the binary-file control opens them.
#include "memview/CustomDumpCtrl.h"
#include "memview/DumpDialogs.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/testing/ModalDialogs.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/WidgetWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kiv::memview {
namespace {

// Drives the dialogs with key and mouse events and checks the texts, results and messages that
// come out. Controls are looked up by object name, which is a number here, and a missing one is
// reported as a failure. Tests that open a modal dialog from the control must queue their answer
// first, because the key click that opens it returns after the dialog has closed. The histories
// and find settings are static and outlive a dialog, so tests that depend on their contents set
// them at the start.
template <typename T> T* Child(QWidget* parent, const char* id) {
    T* w = parent->findChild<T*>(QString::fromLatin1(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Runs act on the modal dialog as soon as it is shown.
void OnModal(std::function<void(QWidget*)> act) {
    // A zero timer fires when an event loop next runs, which is the dialog's own loop once it is
    // open. The action is captured by value because this function has returned by then.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(modal);
    });
}

TEST(DumpDialogs, AddressBoxTakesHexDigitsAndKeepsOneEntryPerText) {
    CHistoryComboBox box;
    box.show();
    // The G is dropped as it is typed and the digits around it join up, leaving "12".
    QTest::keyClicks(box.lineEdit(), "1G2");
    EXPECT_EQ(box.currentText(), "12");
    // Letters keep the case they were typed in: the f is not turned into F.
    QTest::keyClicks(box.lineEdit(), "-fZ");
    EXPECT_EQ(box.currentText(), "12f");
    // Entries are compared without case, so "ab" finds the existing "AB" and selects it instead of
    // becoming a third entry.
    box.AddHistory("AB");
    box.AddHistory("12");
    box.AddHistory("ab");
    EXPECT_EQ(box.count(), 2);
    EXPECT_EQ(box.currentText(), "AB");
}

TEST(DumpDialogs, GoToCutsTheTextToTheSpaceAndRemembersIt) {
    // The history is shared by the dialogs of the whole process; the exact comparison after the
    // loop needs it empty here.
    CGotoDialog::m_arrHistory.clear();
    struct Case {
        const char* typed;
        long end;
        int result;
        long address;
    } cases[] = {
        {"1234", 0xFF, QDialog::Accepted, 0x12},
        {"1234", 0xFFFF, QDialog::Accepted, 0x1234},
        {"00ABCDEF", 0xFFFFF, QDialog::Accepted, 0xABC},
        {"", 0xFF, QDialog::Rejected, 0x40}, // an empty text cancels, the address stays
    };
    // The end address sets how many digits count: 0xFF has two, so "1234" is cut to "12", and
    // 0xFFFFF has five, so "00ABCDEF" becomes "00ABC". The cut keeps leading zeros and drops
    // digits from the right.
    for (const Case& c : cases) {
        CGotoDialog dialog(0x40, c.end);
        dialog.show();
        auto* box = Child<CHistoryComboBox>(&dialog, "1000");
        // The start address is shown with four digits even where the end address has two.
        EXPECT_EQ(box->currentText(), "0040");
        EXPECT_EQ(box->lineEdit()->cursorPosition(), 0);
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), c.typed);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(dialog.result(), c.result) << c.typed;
        EXPECT_EQ(dialog.GetAddr(), c.address) << c.typed;
    }
    // The newest entry comes first, and the text is kept as it was cut, not as it was typed. The
    // cancelled empty text adds nothing.
    EXPECT_EQ(CGotoDialog::m_arrHistory, (std::vector<std::string>{"00ABC", "1234", "12"}));
    // Older entries are offered whatever their length: "00ABC" stays in the list of a dialog that
    // takes two digits.
    CGotoDialog later(0, 0xFF);
    EXPECT_EQ(Child<CHistoryComboBox>(&later, "1000")->count(), 3);
}

TEST(DumpDialogs, FindDialogRemembersItsSettingsAndNeedsAText) {
    CDumpFindDialog::s_history = {"AB"};
    CDumpFindDialog::s_direction = 1;
    CDumpFindDialog::s_mismatch = 0;
    {
        // An empty initial text adds no history entry, so the box opens with the last search.
        CDumpFindDialog dialog("");
        dialog.show();
        auto* text = Child<QComboBox>(&dialog, "1010");
        auto* find = Child<QPushButton>(&dialog, "1009");
        EXPECT_EQ(text->currentText(), "AB");
        EXPECT_TRUE(find->isEnabled());
        EXPECT_TRUE(Child<QRadioButton>(&dialog, "1013")->isChecked());
        // Find follows the text as it changes: disabled while the box is empty, enabled again with
        // the first character.
        text->lineEdit()->clear();
        EXPECT_FALSE(find->isEnabled());
        QTest::keyClicks(text->lineEdit(), "ab");
        EXPECT_TRUE(find->isEnabled());
        Child<QRadioButton>(&dialog, "1012")->setChecked(true);
        Child<QCheckBox>(&dialog, "1011")->setChecked(true);
        QTest::mouseClick(find, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Result().text, "ab");
        EXPECT_EQ(dialog.Result().direction, 0);
        EXPECT_EQ(dialog.Result().mismatch, 1);
    }
    // Another dialog, of any window: the choices of the last one, the
    // initial text first, equal texts compared with case.
    CDumpFindDialog again("7F");
    EXPECT_TRUE(Child<QRadioButton>(&again, "1012")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(&again, "1011")->isChecked());
    // Checked before the dialog is closed: building it is enough to put "7F" in front. "ab" and
    // "AB" stay two entries here, unlike in the address box.
    EXPECT_EQ(CDumpFindDialog::s_history, (std::vector<std::string>{"7F", "ab", "AB"}));
    QTest::mouseClick(Child<QPushButton>(&again, "2"), Qt::LeftButton);
    EXPECT_EQ(again.result(), QDialog::Rejected);
}

// A window that records the UM_SEL_CHANGE it hears.
struct Listener {
    Listener() {
        // The handler holds a pointer to this object, so a Listener must stay where it was built.
        window.Register([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == UM_SEL_CHANGE) heard.emplace_back(w, l);
            return 0;
        });
    }
    kiv::ui::MessageWindow window;
    std::vector<std::pair<WPARAM, LPARAM>> heard;
};

TEST(DumpDialogs, SelectionBarParsesEnteredAddressesAndReportsChoices) {
    Listener frame, parent;
    CDumpMainFrameDlg bar;
    bar.SetTargets(frame.window.hwnd(), parent.window.hwnd());
    bar.SetAddressLimit(0xFF);
    bar.show();
    QLineEdit* edit = bar.AddressBox()->lineEdit();
    // With the limit 0xFF two digits count, so "1234" is reported as 0x12. Enter sends the parent
    // two messages, the address under code 1 and then code 4 with no value. "ab" is reported again
    // as 0xAB although it adds no entry.
    for (const char* typed : {"1234", "AB", "ab"}) {
        edit->clear();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    using Heard = std::vector<std::pair<WPARAM, LPARAM>>;
    EXPECT_EQ(parent.heard, (Heard{{1, 0x12}, {4, 0}, {1, 0xAB}, {4, 0}, {1, 0xAB}, {4, 0}}));
    EXPECT_TRUE(frame.heard.empty());
    EXPECT_EQ(bar.AddressBox()->count(), 2); // "12" and "AB"
    EXPECT_EQ(bar.AddressBox()->currentText(), "AB");

    auto* format = Child<QComboBox>(&bar, "1005");
    bar.FillFormatList(2);
    EXPECT_EQ(format->count(), 1);
    EXPECT_EQ(format->itemText(0), "Bit");
    bar.FillFormatList(1);
    EXPECT_EQ(format->count(), 3);
    EXPECT_EQ(bar.GetFormatIndex(), 0);

    auto* area = Child<QComboBox>(&bar, "1004");
    _MemoryItem current{};
    std::strcpy(current.szName, "xdata"); // named in another case
    // The list is reordered, with Bit moving from third place to first, and the current area is
    // found without regard to case.
    bar.FillAreaList({"Data", "XData", "Bit", "Code"}, &current);
    EXPECT_EQ(area->currentText(), "XData");
    EXPECT_EQ(area->itemText(0), "Bit");
    parent.heard.clear();
    // XData stands at index 3, so one step up selects index 2. The choice goes to both windows
    // under code 2, while an entered address goes to the parent alone.
    QTest::keyClick(area, Qt::Key_Up); // a choice by keyboard
    EXPECT_EQ(frame.heard, (Heard{{2, 2}}));
    EXPECT_EQ(parent.heard, (Heard{{2, 2}}));
}

// Draws text in a label's font; for telling real glyphs from the boxes of missing ones.
QImage Drawn(const QFont& font, const QString& text) {
    // Size, background and text position are fixed, so two images differ just where the glyphs
    // differ.
    QImage image(120, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(2, 22, text);
    return image;
}

TEST(DumpDialogs, SelectionBarAndFindDialogDrawTheirChineseLabels) {
    CDumpMainFrameDlg bar;
    bar.FillFormatList(1);
    bar.resize(640, 28);
    bar.show();
    CDumpFindDialog find("41");
    find.show();
    QApplication::processEvents();
    const QString dir = kiv::test::ArtifactFolder(QStringLiteral("memview"));
    ASSERT_TRUE(bar.grab().save(dir + "/selection-bar.png"));
    ASSERT_TRUE(find.grab().save(dir + "/find-dialog.png"));
    for (QLabel* label : bar.findChildren<QLabel*>()) {
        const QImage glyphs = Drawn(label->font(), label->text());
        // A private-use character normally has no glyph, so two of them draw the boxes a
        // two-character label would show in a font without Chinese. The comparison with an empty
        // text catches a label that draws nothing at all.
        EXPECT_NE(glyphs, Drawn(label->font(), QString(2, QChar(0xE000)))) << label->text().toStdString();
        EXPECT_NE(glyphs, Drawn(label->font(), QString()));
    }
}

// The find and go-to dialogs at their own size, and the selection bar at
// the width it has over a memory window: each control whole, none over another.
TEST(DumpDialogs, EveryDialogShowsEveryControlWhole) {
    kiv::ui::InstallFontSubstitutes(); // as the program has them
    // Findings of the three pages are collected and compared once at the end, so a failing run
    // lists them together.
    std::string report;
    CDumpFindDialog find("41 42");
    find.show();
    report += kiv::test::CheckPage(&find, "memview", "find");
    CGotoDialog go(0x1234, 0xFFFF);
    go.show();
    report += kiv::test::CheckPage(&go, "memview", "go-to");
    CDumpMainFrameDlg bar;
    bar.FillFormatList(1);
    _MemoryItem current{};
    std::strcpy(current.szName, "XData");
    bar.FillAreaList({"Data", "IData", "XData", "Code", "Bit"}, &current);
    bar.SetLabel("DELAY_10MS");
    bar.resize(640, bar.sizeHint().height());
    bar.show();
    report += kiv::test::CheckPage(&bar, "memview", "selection-bar");
    EXPECT_EQ(report, "");
}

class BinaryFileCtrl : public ::testing::Test {
  protected:
    BinaryFileCtrl() {
        // The process id in the name keeps test programs that run at the same time from sharing a
        // file.
        path = std::filesystem::temp_directory_path() / ("dumpdialogs" + std::to_string(::getpid()) + ".bin");
        std::string bytes(0x200, '\0');
        // The two 5AH bytes lie on either side of 0x100, so a search from there shows its
        // direction by where it lands.
        bytes[0x150] = 0x5A;
        bytes[0x30] = 0x5A;
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before the control opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        ctrl.resize(700, 300);
        ctrl.SetBinaryFile(path.c_str());
        ctrl.show();
    }
    ~BinaryFileCtrl() override { std::filesystem::remove(path); }
    std::filesystem::path path;
    CCustomDumpCtrl ctrl;
};

TEST_F(BinaryFileCtrl, CtrlGAsksForTheAddressAndCtrlFUsesTheFindDialog) {
    OnModal([](QWidget* dialog) {
        auto* box = Child<CHistoryComboBox>(dialog, "1000");
        EXPECT_EQ(box->currentText(), "0000");
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), "100");
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    });
    QTest::keyClick(&ctrl, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(ctrl.CaretAddress(), 0x100);

    // Forwards is preset so that choosing the other direction in the dialog is a real change,
    // which the later check of s_direction can see.
    CDumpFindDialog::s_direction = 1;
    CDumpFindDialog::s_mismatch = 0;
    OnModal([](QWidget* dialog) {
        auto* text = Child<QComboBox>(dialog, "1010");
        EXPECT_EQ(text->currentText(), "0"); // the caret byte
        text->lineEdit()->clear();
        QTest::keyClicks(text->lineEdit(), "5a");
        Child<QRadioButton>(dialog, "1012")->setChecked(true);
        QTest::mouseClick(Child<QPushButton>(dialog, "1009"), Qt::LeftButton);
    });
    QTest::keyClick(&ctrl, Qt::Key_F, Qt::ControlModifier);
    // Backwards from 0x100 the nearest 5AH is at 0x30; forwards it would have been 0x150.
    EXPECT_EQ(ctrl.CaretAddress(), 0x30);
    // The same byte forwards: the dialog's settings stay as chosen.
    ctrl.FindSame(true);
    // The search starts past the caret's own byte, otherwise it would stay at 0x30.
    EXPECT_EQ(ctrl.CaretAddress(), 0x150);
    EXPECT_EQ(CDumpFindDialog::s_direction, 0);
    QTest::keyClick(&ctrl, Qt::Key_F3); // find next repeats the last search: forwards, 5AH
    // Nothing matches between 0x150 and the end at 0x1FF, so the search wraps round to the first
    // match.
    EXPECT_EQ(ctrl.CaretAddress(), 0x30);
}

// The find dialog opens with its proposal (the caret byte) selected in the
// focused box: "5A" typed and Enter search for 5AH, not for "05A".
TEST_F(BinaryFileCtrl, TheFindDialogsProposalIsReplacedByWhatIsTyped) {
    CDumpFindDialog::s_history.clear();
    CDumpFindDialog::s_direction = 1;
    CDumpFindDialog::s_mismatch = 0;
    QString proposed;
    // Typing goes to whatever widget has the focus, without clearing it first, so the test depends
    // on the dialog's own focus and selection. The references captured here stay valid because the
    // key click below returns after the dialog is closed.
    kiv::test::WhenModalFocused([&](QWidget* dialog, QWidget* focus) {
        proposed = Child<QComboBox>(dialog, "1010")->currentText();
        QTest::keyClicks(focus, "5A");
        QTest::keyClick(focus, Qt::Key_Return);
    });
    ctrl.setFocus();
    QTest::keyClick(&ctrl, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(proposed, "0");
    EXPECT_EQ(ctrl.FindState().text, "5A");
    EXPECT_EQ(ctrl.CaretAddress(), 0x30);
}

} // namespace
} // namespace kiv::memview
