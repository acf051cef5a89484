/*
 * Drives the number edits, the base forms and AddressField through simulated keys, clicks and
 * pastes and compares the resulting text, caret and mode. Most edits are never shown, because
 * QTest delivers keys to a widget directly; tests that depend on focus, a popup menu or visibility
 * show their widgets first. The clipboard outlives a single test, so the tests that paste from it
 * set it themselves. Messages go to a ScriptedInteraction, which lets a test read them back.
 */
#include "plugin-common/forms/AddressField.h"
#include "plugin-common/forms/Base0.h"
#include "plugin-common/forms/Base1.h"
#include "plugin-common/forms/HexEdit.h"

#include "platform/ui/WidgetWindow.h"
#include "platform/ui/QtText.h"
#include "platform/core/ScriptedInteraction.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

using namespace kiv::plugin;

namespace {

// Reaches keyPressEvent and with it the digit filter, which setText would bypass.
void Type(QWidget* w, const QString& keys) {
    for (QChar c : keys)
        QTest::keyClicks(w, QString(c));
}

} // namespace

TEST(THexEdit, FixedWidthShiftsDigitsInFromTheRight) {
    THexEdit edit;
    edit.SetValueType(vtWord);
    EXPECT_EQ(edit.text(), "0000");
    EXPECT_EQ(edit.maxLength(), 4);
    // Each digit moves the rest left: 0001, 0012, 0123, 1234, and the fifth pushes out the 1.
    Type(&edit, "12345");
    EXPECT_EQ(edit.text(), "2345");
    // Backspace runs the other way: the 5 drops off at the right and a 0 comes in at the left.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "0234");
    Type(&edit, "g -");
    EXPECT_EQ(edit.text(), "0234");
    // Goes from 0234 through 234A to 34AB.
    Type(&edit, "ab");
    EXPECT_EQ(edit.text(), "34AB") << "lower-case digits appear in upper case";
    EXPECT_EQ(edit.cursorPosition(), 4);
}

TEST(THexEdit, ReadOnlyTakesNoTypingOrPasting) {
    THexEdit fixed;
    fixed.SetValueType(vtWord);
    Type(&fixed, "12");
    fixed.setReadOnly(true);
    Type(&fixed, "3a");
    QTest::keyClick(&fixed, Qt::Key_Backspace);
    fixed.PasteText("AB");
    EXPECT_EQ(fixed.text(), "0012");

    THexEdit free;
    free.SetValueType(vtNormalByte);
    free.setReadOnly(true);
    // PasteText deletes a selection before it types, so the text staying "00" proves that
    // read-only is checked before that deletion.
    free.selectAll();
    free.PasteText("1");
    EXPECT_EQ(free.text(), "00");
}

// Any key press of a fixed-width control ends with the text upper-cased,
// also one that is no digit.
TEST(THexEdit, OtherCharactersUpperCaseATextSetByTheProgram) {
    THexEdit edit;
    edit.SetValueType(vtByte);
    // setText does not go through the key handler, so the lower case stays until a key is pressed.
    edit.setText("ab");
    Type(&edit, "g");
    EXPECT_EQ(edit.text(), "AB");
    EXPECT_EQ(edit.cursorPosition(), 2);
}

TEST(THexEdit, FixedWidthCaretStaysAtTheEnd) {
    THexEdit edit;
    edit.SetValueType(vtByte);
    Type(&edit, "5");
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Home, Qt::Key_Right, Qt::Key_End})
        QTest::keyClick(&edit, k);
    EXPECT_EQ(edit.cursorPosition(), 2);
    // Moves the caret from code, where no key filter applies; the handler of cursorPositionChanged
    // has to bring it back.
    edit.setCursorPosition(0);
    EXPECT_EQ(edit.cursorPosition(), 2);
    edit.setSelection(0, 1);
    EXPECT_FALSE(edit.hasSelectedText());
    // The digit still enters at the right, 05 to 57, wherever the caret was sent before.
    Type(&edit, "7");
    EXPECT_EQ(edit.text(), "57");
}

TEST(THexEdit, EnteringSelectsNothing) {
    QWidget form;
    auto* before = new QLineEdit(&form);
    auto* edit = new THexEdit(&form);
    // A free type on purpose: the fixed types drop every selection anyway, so only here does the
    // result depend on focusInEvent. The eight zeros give Tab something to select.
    edit->SetValueType(vtNormalBit);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(before);
    layout->addWidget(edit);
    form.show();
    form.activateWindow();
    // A widget gets the focus only in an active window, so the Tab below has to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_FALSE(edit->hasSelectedText());
}

TEST(THexEdit, SettingTheTypeResetsToItsZeroText) {
    THexEdit edit;
    edit.SetValueType(vtDWord);
    Type(&edit, "1F");
    EXPECT_EQ(edit.text(), "0000001F");
    const struct {
        TValueType type;
        const char* zero;
    } table[] = {{vtByte, "00"},       {vtZByte, "000"},         {vtWord, "0000"},
                 {vtZWord, "00000"},   {vtDWord, "00000000"},    {vtZDWord, "000000000"},
                 {vtNormalByte, "00"}, {vtNormalBit, "00000000"}};
    // One edit runs through all types, so the width grows and shrinks. When it grows, the length
    // limit must be raised before the text is set, or "000" after vtByte would be cut to "00".
    for (const auto& row : table) {
        edit.SetValueType(row.type);
        EXPECT_EQ(edit.text(), row.zero) << row.type;
        EXPECT_EQ(edit.maxLength(), int(strlen(row.zero)));
    }
}

TEST(THexEdit, FreeTypesFilterTypedCharacters) {
    THexEdit bits;
    bits.SetValueType(vtNormalBit);
    // The zero text already fills all eight places, so nothing could be typed without clearing it.
    bits.clear();
    // Without 2, a and x twelve binary digits remain; the first eight fit and the length limit
    // refuses the other four.
    Type(&bits, "10201a1x0111111");
    EXPECT_EQ(bits.text(), "10011011") << "only 0 and 1, at most eight";
    QTest::keyClick(&bits, Qt::Key_Home);
    EXPECT_EQ(bits.cursorPosition(), 0) << "caret movement is normal";
    QTest::keyClick(&bits, Qt::Key_Right);
    EXPECT_EQ(bits.cursorPosition(), 1);
    // The caret stands after the first digit, so Backspace removes the leading 1, and no zero is
    // shifted in.
    QTest::keyClick(&bits, Qt::Key_Backspace);
    EXPECT_EQ(bits.text(), "0011011");

    THexEdit byte;
    byte.SetValueType(vtNormalByte);
    byte.clear();
    Type(&byte, "g-f");
    EXPECT_EQ(byte.text(), "f") << "free types keep the case typed";
}

TEST(THexEdit, PasteFiltersTheWholeText) {
    THexEdit byte;
    byte.SetValueType(vtByte);
    // Pasting types the characters one by one, so a byte keeps the last two of the six.
    byte.PasteText("ABCDEF");
    EXPECT_EQ(byte.text(), "EF");
    // One bad character rejects the whole text; otherwise 12 would have been shifted in before the
    // Z.
    byte.PasteText("12Z");
    EXPECT_EQ(byte.text(), "EF");

    for (TValueType t : {vtWord, vtNormalBit}) {
        THexEdit e;
        e.SetValueType(t);
        const QString before = e.text();
        e.PasteText("12Z");
        EXPECT_EQ(e.text(), before) << t;
    }

    THexEdit free;
    free.SetValueType(vtNormalByte);
    free.setText("AB");
    free.setSelection(0, 1);
    // The selected A is deleted before the text is checked, and the Z then stops the typing.
    free.PasteText("1Z");
    EXPECT_EQ(free.text(), "B") << "the selection goes even when nothing is pasted";
    free.setSelection(0, 1);
    free.PasteText("c");
    EXPECT_EQ(free.text(), "c");

    THexEdit bits;
    bits.SetValueType(vtNormalBit);
    bits.clear();
    // The 2 is no binary digit, so the valid 1 before it is not typed either.
    bits.PasteText("12");
    EXPECT_EQ(bits.text(), "");
    bits.PasteText("1010");
    EXPECT_EQ(bits.text(), "1010");

    // Ctrl+V takes the same road.
    QApplication::clipboard()->setText("3C4");
    THexEdit word;
    word.SetValueType(vtWord);
    // The edit recognises the paste shortcut before it looks at characters: 0000 becomes 0003,
    // 003C and then 03C4.
    QTest::keyClick(&word, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(word.text(), "03C4");
}

TEST(THexEdit, ContextMenuPasteIsFilteredToo) {
    THexEdit edit;
    edit.SetValueType(vtWord);
    edit.show();
    for (const char* clip : {"12Z", "BEEF1"}) {
        QApplication::clipboard()->setText(clip);
        QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(2, 2), edit.mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(&edit, &ev);
        // The menu is opened with popup, which returns at once, so the test can pick it up as the
        // active popup.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* paste = nullptr;
        // Looks for the object name, which does not depend on the wording of the menu.
        for (QAction* a : menu->actions())
            if (a->objectName() == "edit-paste") paste = a;
        ASSERT_NE(paste, nullptr);
        paste->trigger();
        // Closing also deletes the menu later, so the pointers are not used after this, and the
        // next round finds its own menu.
        menu->close();
    }
    // The first text changes nothing; the second shifts in five digits, and the B falls out at the
    // left.
    EXPECT_EQ(edit.text(), "EEF1");
}

TEST(TFrm_Base_0, PicturesFollowTheInputMode) {
    TFrm_Base_0 form;
    int fired = 0;
    QObject* sender = nullptr;
    form.OnInputModelChange = [&](QObject* s) {
        ++fired;
        sender = s;
    };
    // isVisible is false for the children of a hidden form, so the form must be shown before the
    // pictures are checked.
    form.show();
    form.Set_InputModel(0);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(sender, &form);
    EXPECT_TRUE(form.Img_PC()->isVisible());
    EXPECT_FALSE(form.Img_Calc()->isVisible());
    EXPECT_EQ(form.GBox_BItemIndex(), 0);

    // The computer picture carries tag 1, so this click is the second change counted.
    QTest::mouseClick(form.Img_PC(), Qt::LeftButton);
    EXPECT_EQ(form._InputModel(), 1);
    EXPECT_TRUE(form.Img_Calc()->isVisible());
    EXPECT_FALSE(form.Img_PC()->isVisible());
    EXPECT_EQ(form.GBox_BItemIndex(), 1);

    form.Set_InputModel(1);
    EXPECT_EQ(fired, 3) << "fires also when the mode stays";
    auto radios = form.GBox_B()->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    // click emits clicked as a user's click does, which leads to Set_InputModel(0).
    radios[0]->click();
    EXPECT_EQ(form._InputModel(), 0);
    EXPECT_EQ(form.GBox_B()->title(), QString::fromUtf8(" 输入方式 "));
}

TEST(TFrm_Base_1, CentresOnTheHostMainWindow) {
    QWidget host;
    // The odd width makes the centre fall on a half pixel and so checks the rounding: without a
    // frame, (100 + 501 - 200) / 2 gives 200.
    host.setGeometry(100, 80, 401, 300);
    host.show();
    // Gives the host a window handle, through which GetCentrePosition finds the widget.
    kiv::ui::MessageWindow hostWindow([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, &host);
    TFrm_Base_1 form(nullptr, hostWindow.hwnd());
    // Before show, so that the form is centred with its final size.
    form.resize(200, 100);
    form.show();
    const QRect h = host.frameGeometry();
    const QRect f = form.frameGeometry();
    EXPECT_EQ(f.left(), (h.left() + h.left() + h.width() - f.width()) / 2);
    EXPECT_EQ(f.top(), (h.top() + h.top() + h.height() - f.height()) / 2);
}

TEST(AddressField, TypesValuesAndParsing) {
    QLineEdit text;
    THexEdit hex;
    AddressField address(&text, &hex);
    // Both fields use the same two edits, so the type read from hex belongs to whichever field set
    // its maximum last.
    AddressField length(&text, &hex, true);
    const struct {
        AddressField* field;
        std::uint32_t max;
        TValueType type;
    } table[] = {{&address, 255, vtByte},      {&address, 256, vtWord},  {&address, 0xFFFF, vtWord},
                 {&address, 0x10000, vtDWord}, {&length, 0xFF, vtZByte}, {&length, 0xFFFF, vtZWord},
                 {&length, 0x10000, vtZDWord}};
    for (const auto& row : table) {
        row.field->SetMaxValue(row.max);
        EXPECT_EQ(hex.ValueType(), row.type) << row.max;
    }

    // The table ended with a nine-digit type; the four digits set here are what the padded texts
    // below depend on.
    address.SetMaxValue(0xFFFF);
    address.SetValue(0x1A, 0, 0);
    EXPECT_EQ(text.text(), "001AH");
    EXPECT_EQ(hex.text(), "001A");
    address.SetValue(0xAB, 0, 1);
    EXPECT_EQ(text.text(), "0x00AB");
    // Decimal text is not padded, unlike the hexadecimal forms above.
    address.SetValue(26, 1, 0);
    EXPECT_EQ(text.text(), "26");

    std::uint32_t v = 0;
    EXPECT_TRUE(address.GetValue(0, v));
    EXPECT_EQ(v, 26u);
    EXPECT_TRUE(address.GetValue(1, v));
    EXPECT_EQ(v, 0x1Au);
    text.setText("zz");
    EXPECT_FALSE(address.GetValue(0, v));

    // The first field that is no number is refused by its label's name.
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scoped(script);
    QWidget form;
    auto* text2 = new QLineEdit(&form);
    auto* label = new QLabel(QString::fromUtf8("结束地址(&E)"), &form);
    label->setBuddy(text2);
    THexEdit hex2;
    AddressField second(text2, &hex2);
    // RefuseValue searches the window of the refused edit. No label there has this edit as its
    // buddy, so its message uses the general word.
    text.setParent(&form);
    text2->setText("12");
    EXPECT_EQ(AddressField::CheckFields({&second, &address}, 0), 1);
    // Mode 1 reads the THexEdits, which hold "00" and "001A", so the bad text edit does not
    // matter.
    EXPECT_EQ(AddressField::CheckFields({&second, &address}, 1), -1);
    // A blank is trimmed to nothing, which selects the request to enter a value, with (&E) removed
    // from the label's name.
    text2->setText(" ");
    EXPECT_EQ(AddressField::CheckFields({&second, &address}, 0), 0);
    const auto said = script.Take();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(kiv::ui::FromGbk(said[0].text), QString::fromUtf8("数值“zz”不是有效的数值"));
    EXPECT_EQ(kiv::ui::FromGbk(said[1].text), QString::fromUtf8("请输入结束地址"));
    // form is declared later and so destroyed first, and it would delete its children; text lives
    // on the stack and has to leave it before that.
    text.setParent(nullptr);
}
