/*
 * Drives live widgets with simulated keys, clicks and direct calls, then reads back their state
 * and signals. Modal forms are handled through RunModal, whose action runs inside the form's own
 * loop and has to end it, or the test would never return. Geometry tests compare positions with
 * the owner window and the screen's available area. The colour button's dialog is answered by a
 * script, queued before each click.
 */
#include "platform/ui/Editors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/ScreenFit.h"
#include "platform/core/ScriptedInteraction.h"
#include "platform/ui/TreeList.h"

#include <QHeaderView>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

using namespace kiv::ui;

namespace {

// A form with OK (default) and Cancel buttons and an edit, as the plug-ins build them.
struct OkCancelForm : Form {
    QLineEdit* edit = new QLineEdit(this);
    QPushButton* ok = new QPushButton("OK", this);
    QPushButton* cancel = new QPushButton("Cancel", this);
    // closedWith stays -1 until FormClose has run, and then holds the result of the latest close.
    int created = 0, shown = 0, closedWith = -1;
    // The counter lives outside the form because it is read after Release, when the form may no
    // longer be used. Null means nobody is counting.
    int* destroyed = nullptr;
    OkCancelForm() {
        ok->setObjectName("Cmd_Ok");
        cancel->setObjectName("Cmd_Cancel");
        SetButtonResult(ok, mrOk);
        SetButtonResult(cancel, mrCancel);
        SetDefaultButton(ok);
        SetCancelButton(cancel);
    }
    void FormCreate() override { ++created; }
    void FormShow() override { ++shown; }
    void FormClose(int result) override { closedWith = result; }
    void FormDestroy() override {
        if (destroyed) ++*destroyed;
    }
};

// Runs form modally while action pokes at it from inside the loop.
int RunModal(Form& form, std::function<void()> action) {
    // A zero timer fires only when events are processed, so the action waits for the loop that
    // ShowModal runs. With form as its context, the action is dropped if the form is destroyed
    // first.
    QTimer::singleShot(0, &form, std::move(action));
    return form.ShowModal();
}

} // namespace

TEST(Form, EscCancelsEnterTakesTheDefaultCloseBoxCancels) {
    OkCancelForm form;
    EXPECT_EQ(RunModal(form, [&] { QTest::keyClick(form.edit, Qt::Key_Escape); }), mrCancel);
    EXPECT_EQ(form.closedWith, mrCancel);
    // The same form is shown again after closing, and the key goes to the edit, not to a button:
    // the form itself has to answer Enter and Esc.
    EXPECT_EQ(RunModal(form, [&] { QTest::keyClick(form.edit, Qt::Key_Return); }), mrOk);
    EXPECT_EQ(RunModal(form, [&] { form.close(); }), mrCancel);
    EXPECT_EQ(form.created, 1);
    // FormShow runs for each of the three ShowModal calls so far, while FormCreate ran just once.
    EXPECT_EQ(form.shown, 3);

    // A disabled default button does not answer Enter.
    form.ok->setEnabled(false);
    EXPECT_EQ(RunModal(form,
                       [&] {
                           QTest::keyClick(form.edit, Qt::Key_Return);
                           EXPECT_TRUE(form.isVisible());
                           // Enter left the form open, so the action must end the loop itself.
                           // Neither button gives mrYes, which proves that the result came from
                           // here.
                           form.setModalResult(mrYes);
                       }),
              mrYes);
}

TEST(Form, ReleaseRunsTheDestroyHookAndDeletesTheForm) {
    int destroyed = 0;
    // Release deletes the form, so it must be on the heap; the QPointer turns null at that moment
    // and shows that it happened.
    QPointer<OkCancelForm> form = new OkCancelForm;
    form->destroyed = &destroyed;
    form->Release();
    EXPECT_EQ(destroyed, 1);
    // No event loop runs in this test, so the pending deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

TEST(Form, EscWithoutCancelButtonGivesCancelAndACancelButtonMayKeepItOpen) {
    Form bare;
    EXPECT_EQ(RunModal(bare, [&] { QTest::keyClick(&bare, Qt::Key_Escape); }), mrCancel);

    // A cancel button without a result runs its handler and leaves the form open.
    Form form;
    auto* cancel = new QPushButton("Cancel", &form);
    form.SetCancelButton(cancel);
    int clicks = 0;
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++clicks; });
    // Esc clicks the cancel button, but no SetButtonResult was made for it, so the loop goes on
    // until the action sets mrOk.
    EXPECT_EQ(RunModal(form,
                       [&] {
                           QTest::keyClick(&form, Qt::Key_Escape);
                           EXPECT_TRUE(form.isVisible());
                           form.setModalResult(mrOk);
                       }),
              mrOk);
    EXPECT_EQ(clicks, 1);
}

TEST(Form, CentresOnTheOwnerWindow) {
    QWidget owner;
    owner.setGeometry(50, 60, 500, 400);
    owner.show();
    Form form;
    // An odd size makes the rounding matter. With an owner frame at 50, 60 of 500 by 400, x is
    // (100 + 500 - 101) / 2 = 249 and y is (120 + 400 - 51) / 2 = 234.
    form.resize(101, 51);
    form.CentreOn(&owner);
    const QRect o = owner.frameGeometry();
    EXPECT_EQ(form.x(), (o.left() * 2 + o.width() - 101) / 2);
    EXPECT_EQ(form.y(), (o.top() * 2 + o.height() - 51) / 2);
}

// Centred on a window that is partly off the screen, or larger than the
// form's room, a form still opens inside the screen's available area.
TEST(Form, CentredOnAWindowPartlyOffTheScreenStaysInside) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The first window hangs off the top left, the second off the bottom right. Without window
    // borders, plain centring would put the 300 by 200 form at -300, -200 for the first, and
    // beyond the right and bottom edges for the second.
    for (const QRect& owned :
         {QRect(-400, -300, 500, 400), QRect(area.right() - 100, area.bottom() - 50, 600, 500)}) {
        QWidget owner;
        owner.setGeometry(owned);
        Form form;
        form.resize(300, 200);
        form.CentreOn(&owner);
        EXPECT_TRUE(area.contains(form.frameGeometry())) << form.x() << "," << form.y();
    }
}

TEST(ScreenFit, ARectangleIsMovedAndCutToLieInsideTheArea) {
    // The area ends at x 800 and y 600, and its top is not zero, so a fit that ignored the origin
    // would fail. In the third case 700 + 300 passes 800 by 200, giving x 500, and 500 + 200
    // passes 600 by 100, giving y 400.
    const QRect area(0, 30, 800, 570);
    struct Case {
        QRect given, fitted;
    } cases[] = {
        {{100, 100, 300, 200}, {100, 100, 300, 200}}, // inside: unchanged
        {{-50, 0, 300, 200}, {0, 30, 300, 200}},      // above and left of it
        {{700, 500, 300, 200}, {500, 400, 300, 200}}, // below and right
        {{300, 200, 1400, 950}, {0, 30, 800, 570}},   // larger: cut to the area
        {{100, 10, 200, 900}, {100, 30, 200, 570}},   // too tall only
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitInside(c.given, area), c.fitted) << c.given.x() << "," << c.given.y();
    EXPECT_EQ(FitInside(QRect(5, 5, 10, 10), QRect()), QRect(5, 5, 10, 10)) << "no area: unchanged";
}

TEST(Frame, TagFollowsProgrammaticAndUserChanges) {
    Frame frame;
    auto* edit = new QLineEdit(&frame);
    auto* check = new QCheckBox(&frame);
    auto* spin = new SpinEdit(&frame, 0, 10);
    auto* combo = new ImageCombo(&frame);
    combo->AddItem("a", 10);
    combo->AddItem("b", 20);
    // The casts give the braced list a single element type; the four different widget pointers
    // would not deduce one.
    for (QObject* c : {static_cast<QObject*>(edit), static_cast<QObject*>(check), static_cast<QObject*>(spin),
                       static_cast<QObject*>(combo)})
        frame.MarkModifiedOnChange(c);

    // The edits run in this order on the same controls and build on each other: the last types
    // into the edit that already holds "x", and the spin box is left at 3 for the check after the
    // loop.
    const std::function<void()> edits[] = {
        [&] { edit->setText("x"); },  [&] { check->setChecked(true); },     [&] { spin->setValue(3); },
        [&] { combo->SetValue(20); }, [&] { QTest::keyClicks(edit, "y"); },
    };
    for (const auto& change : edits) {
        // Clearing the tag each time makes every edit raise it on its own.
        frame.SetTag(0);
        change();
        EXPECT_EQ(frame.Tag(), 1);
    }
    frame.SetTag(0);
    spin->setValue(3); // no change, no mark
    EXPECT_EQ(frame.Tag(), 0);
}

TEST(KeyFilter, SwallowsAndChangesTypedCharacters) {
    QLineEdit edit;
    // The filter changes the character through the reference, and a null one is swallowed. From
    // "axbx1", a and b become capitals, both x's vanish and 1 passes unchanged.
    InstallKeyFilter(&edit, [](QChar& c) {
        if (c == u'x')
            c = QChar();
        else if (c.isLower())
            c = c.toUpper();
    });
    QTest::keyClicks(&edit, "axbx1");
    EXPECT_EQ(edit.text(), "AB1");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "AB");
}

TEST(TreeList, SortsSearchesAndTicks) {
    TreeList list;
    list.AddColumn("Column_Name", "Name", 100);
    list.AddColumn("Column_Size", "Size", 60);
    // A hidden column still takes an index, here 2, and a text in each row.
    const int hidden = list.AddColumn("Column_Key", "", 10, false);
    list.SetCheckColumn(0);
    EXPECT_EQ(list.ColumnByName("Column_Size"), 1);
    EXPECT_EQ(list.ColumnByName("nothing"), -1);
    EXPECT_TRUE(list.isColumnHidden(hidden));

    struct Row {
        const char* name;
        int size;
    } rows[] = {{"beta", 10}, {"Alpha", 9}, {"gamma", 100}, {"alpine", 2}};
    for (const Row& r : rows) {
        auto* node = list.AddNode({r.name, QString::number(r.size), "k"});
        // Stored as a number, the size sorts 2, 9, 10, 100; as text, "10" and "100" would come
        // before "2".
        node->setData(1, TreeList::SortRole, r.size);
    }
    auto names = [&] {
        QStringList out;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            out << list.topLevelItem(i)->text(0);
        return out;
    };
    list.Sort(1);
    EXPECT_EQ(names(), (QStringList{"alpine", "Alpha", "beta", "gamma"})) << "numeric by sort value";
    list.Sort(0, Qt::DescendingOrder);
    EXPECT_EQ(names().front(), "gamma");
    list.Sort(0);
    EXPECT_EQ(names(), (QStringList{"Alpha", "alpine", "beta", "gamma"}));

    list.resize(400, 300);
    list.show();
    list.SetClickSorting(true);
    // Sorting by column 0 first makes the click on the other header a visible change.
    list.sortByColumn(0, Qt::AscendingOrder);
    QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {},
                      QPoint(list.header()->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(list.sortColumn(), 1) << "a header click sorts by its column";

    // Back to name order, which the row numbers below rely on: Alpha 0, alpine 1, beta 2, gamma 3.
    list.Sort(0);
    std::vector<QString> focused;
    QObject::connect(&list, &TreeList::focusedNodeChanged,
                     [&](QTreeWidgetItem* n, QTreeWidgetItem*) { focused.push_back(n ? n->text(0) : ""); });
    list.show();
    list.setFocus();
    list.SetSearchColumn(0);
    // Starting at the last row forces the search to wrap. It takes all four letters to tell alpine
    // from Alpha, since both start with "alp" when case is ignored.
    list.SetFocusedNode(list.topLevelItem(3));
    QTest::keyClicks(&list, "alpi");
    ASSERT_NE(list.FocusedNode(), nullptr);
    EXPECT_EQ(list.FocusedNode()->text(0), "alpine") << "the prefix grows as keys come";
    // Without this, "g" typed within the search interval would extend the old text to "alpig" and
    // match nothing.
    list.ClearSearch();
    QTest::keyClicks(&list, "g");
    EXPECT_EQ(list.FocusedNode()->text(0), "gamma");
    list.ClearSearch();
    QTest::keyClicks(&list, "z");
    EXPECT_EQ(list.FocusedNode()->text(0), "gamma") << "no match keeps the focus";
    EXPECT_FALSE(focused.empty());
    EXPECT_EQ(focused.back(), "gamma");

    std::vector<std::pair<QString, bool>> ticks;
    QObject::connect(&list, &TreeList::nodeChecked,
                     [&](QTreeWidgetItem* n, bool on) { ticks.emplace_back(n->text(0), on); });
    QTreeWidgetItem* beta = list.topLevelItem(2);
    const QRect cell = list.visualItemRect(beta);
    QStyleOptionViewItem opt;
    opt.rect = cell;
    // The style decides where the tick box lies, so the test asks it instead of assuming an
    // offset. The option must announce a check indicator, or the style would leave no room for
    // one.
    opt.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, &list);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_TRUE(list.IsChecked(beta)) << "a click on the tick box ticks";
    list.SetChecked(beta, false);
    // The click and the call to SetChecked both emit nodeChecked, so two entries are expected.
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0], std::make_pair(QString("beta"), true));
    EXPECT_EQ(ticks[1], std::make_pair(QString("beta"), false));
}

TEST(TreeList, CustomCellPainterDrawsItsCells) {
    TreeList list;
    list.AddColumn("Column_A", "A");
    list.AddColumn("Column_B", "B");
    list.AddNode({"one", "two"});
    std::vector<int> columns;
    list.SetCellPainter([&](QPainter* p, const QStyleOptionViewItem& o, QTreeWidgetItem*, int column) {
        columns.push_back(column);
        // Returning false hands the cell back to the normal drawing; column 1 alone is painted
        // here.
        if (column != 1) return false;
        p->fillRect(o.rect, Qt::red);
        return true;
    });
    list.resize(300, 200);
    list.show();
    // Grabbing renders the viewport at once, so the cell painter has run before the checks below.
    QImage shot = list.viewport()->grab().toImage();
    const QRect cell = list.visualRect(list.model()->index(0, 1));
    EXPECT_EQ(shot.pixelColor(cell.center()), QColor(Qt::red));
    // Column 0 was offered to the painter as well, although the painter declined it.
    EXPECT_NE(std::find(columns.begin(), columns.end(), 0), columns.end());
}

TEST(Editors, UpDownVetoImageComboAndColourButton) {
    UpDown upDown(nullptr, 0, 10);
    upDown.setValue(5);
    std::vector<std::pair<int, int>> asked;
    // The veto is asked with the old and the new value before a step takes effect. From 5, the
    // step to 6 is allowed; the step from 6 to 7 is refused and the value stays.
    upDown.SetVeto([&](int from, int to) {
        asked.emplace_back(from, to);
        return to != 7;
    });
    upDown.stepBy(1);
    EXPECT_EQ(upDown.value(), 6);
    upDown.stepBy(1);
    EXPECT_EQ(upDown.value(), 6) << "vetoed";
    EXPECT_EQ(asked.back(), std::make_pair(6, 7));

    DecimalSpinEdit decimal(nullptr, 0, 10);
    // The editor keeps one decimal, so 1.26 is rounded to 1.3.
    decimal.setValue(1.26);
    EXPECT_DOUBLE_EQ(decimal.value(), 1.3);

    ImageCombo combo;
    combo.AddItem("默认", 0);
    combo.AddItem("古典", 1);
    EXPECT_TRUE(combo.SetValue(1));
    EXPECT_EQ(combo.Value(), 1);
    // A value no item carries is refused with false and the earlier choice stays.
    EXPECT_FALSE(combo.SetValue(9));
    EXPECT_EQ(combo.Value(), 1);

    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction use(script);
    ColourButton colour;
    colour.SetColour(0x00112233);
    std::vector<COLORREF> changes;
    QObject::connect(&colour, &ColourButton::colourChanged, [&](COLORREF c) { changes.push_back(c); });
    // A cancelled dialog must leave the colour alone and emit nothing, so changes holds just the
    // second click's colour.
    script.CancelColour();
    colour.click();
    EXPECT_EQ(colour.Colour(), 0x00112233u);
    script.AnswerColour(0x00FF0000);
    colour.click();
    EXPECT_EQ(colour.Colour(), 0x00FF0000u);
    EXPECT_EQ(changes, std::vector<COLORREF>{0x00FF0000});
    ASSERT_EQ(script.requests().size(), 2u);
    EXPECT_EQ(script.requests()[0].style, 0x00112233u) << "the dialog starts at the current colour";
    // A COLORREF keeps red in its lowest byte and blue in its third, so 0x00FF0000 is pure blue.
    EXPECT_EQ(ToQColor(0x00FF0000), QColor(0, 0, 255));
}
