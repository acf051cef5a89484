// The variable list's form over symbol lists given directly: both views,
// the filter boxes, ticking, Add Watch and the load order.
#include "platform/ui/Fonts.h"
#include "platform/ui/TreeList.h"
#include "platform/core/Gbk.h"
#include "plugins/symbols/VariableListForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QtTest/QTest>

#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace kiv::symscope;
namespace fs = std::filesystem;

namespace {

SymVariableRecord Symbol(const char* module, const char* name, int space, int address, int type, int kind) {
    SymVariableRecord r;
    std::memset(&r, 0, sizeof r);
    kiv::CopyWholeToField(r.szModule, module);
    // Copies at most the field's size and adds no terminator; a shorter name ends in the zeros set
    // by memset, and one that fills the field has none.
    std::memcpy(r.szName, name, std::min<std::size_t>(std::strlen(name), sizeof r.szName));
    r.nSpace = std::uint8_t(space);
    r.nAddress = std::uint16_t(address);
    r.nType = std::uint8_t(type);
    r.nKind = std::uint8_t(kind);
    r.nHandle = -1;
    return r;
}

// A loaded form together with the symbols behind it and the watches it sends. The callbacks
// capture this, so a Fixture must stay where it was built. The form is declared last and is
// therefore destroyed first, while the members its callbacks use still exist.
struct Fixture {
    SymbolLists symbols;
    std::vector<std::string> watched;
    int loads = 0;
    TFrm_VariableList form;

    explicit Fixture(int hex = 0) {
        symbols.publics = {Symbol("", "main", 0, 0x100, 37, 2), Symbol("", "count", 2, 0x30, 3, 2)};
        // The numbers are space, address, type and kind. One module has a stack symbol (7) and a
        // pdata symbol (8), which the filter treats differently.
        symbols.modules = {{Symbol("MAIN", "buf", 1, 0x200, 38, 1), Symbol("MAIN", "sp_area", 7, 0x60, 3, 1),
                            Symbol("MAIN", "pd", 8, 0x10, 3, 1)},
                           {Symbol("UTIL", "flag", 4, 0x08, 1, 1)}};
        TFrm_VariableList::Source s;
        // Returns a copy of the current symbols on each call, so a test can edit them and have the
        // form load again.
        s.load = [this] {
            ++loads;
            return symbols;
        };
        s.hexDisplay = hex;
        s.addWatch = [this](const std::string& name) { watched.push_back(name); };
        form.Load(std::move(s));
    }
    kiv::ui::TreeList* list() { return form.list(); }
    // Reads top-level rows only: every symbol in the flat view, but just the module rows in the
    // tree view.
    QStringList Column(int column) {
        QStringList out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            out << list()->topLevelItem(i)->text(column);
        return out;
    }
    void Click(const char* name) {
        // Sends a real mouse click, so the button's own signal path is tested and a check box
        // flips its state.
        QTest::mouseClick(form.findChild<QAbstractButton*>(name), Qt::LeftButton);
    }
};

} // namespace

TEST(VariableListForm, FlatViewTextsByHexOption) {
    struct Case {
        int hex;
        const char *space, *address;
    } cases[] = {{0, "code(0100H)", "0100H"}, {1, "code(0x0100)", "0x0100"}};
    for (const Case& c : cases) {
        Fixture f(c.hex);
        QTreeWidgetItem* main = f.list()->topLevelItem(0);
        EXPECT_EQ(main->text(Module), "Public");
        EXPECT_EQ(main->text(Type), "function");
        EXPECT_EQ(main->text(Name), "main()");
        EXPECT_EQ(main->text(Field), c.space);
        EXPECT_EQ(main->text(Addr), c.address);
        EXPECT_EQ(TFrm_VariableList::Raw(main, Name), "main") << "the raw value stays in the cell";
        // Raw values are text too, and the type is kept in hexadecimal: 37 is 2 * 16 + 5, so 25.
        EXPECT_EQ(TFrm_VariableList::Raw(main, Type), "25");
    }
}

TEST(VariableListForm, FilterBoxesAndTheSpacesNeverShown) {
    Fixture f;
    // pdata (8) never shows; the stack (7) passes the PData box.
    EXPECT_EQ(f.Column(Name), (QStringList{"main()", "count", "buf[]", "sp_area", "flag"}));
    EXPECT_EQ(f.list()->topLevelItem(3)->text(Field), "stack(0060H)");
    f.list()->SetChecked(f.list()->topLevelItem(1), true);
    // The boxes start ticked, so this click hides the code symbols. The public main goes and count
    // moves up to row 0.
    f.Click("Chk_Code");
    EXPECT_EQ(f.Column(Name), (QStringList{"count", "buf[]", "sp_area", "flag"}));
    for (int i = 0; i < f.list()->topLevelItemCount(); ++i)
        EXPECT_EQ(TFrm_VariableList::Raw(f.list()->topLevelItem(i), Flag), "False")
            << "a filter change clears ticks";
    // With this box off the stack symbol sp_area goes as well, since it has no box of its own.
    f.Click("Chk_PData");
    EXPECT_EQ(f.Column(Name), (QStringList{"count", "buf[]", "flag"}));
}

TEST(VariableListForm, TreeViewTicksModulesAndSendsRawNames) {
    Fixture f;
    auto* view = f.form.findChild<QPushButton*>("Cmd_View");
    EXPECT_EQ(view->text(), QString::fromUtf8("树形显示"));
    f.Click("Cmd_View");
    EXPECT_EQ(f.form.ViewType(), 2);
    EXPECT_EQ(view->text(), QString::fromUtf8("平面显示"));
    EXPECT_FALSE(f.form.findChild<QPushButton*>("Cmd_Default")->isEnabled());
    EXPECT_EQ(f.Column(Module), (QStringList{"Public", "MAIN", "UTIL"}));
    QTreeWidgetItem* mainModule = f.list()->topLevelItem(1);
    // MAIN has three symbols, but pd is in pdata and is left out of the tree too.
    ASSERT_EQ(mainModule->childCount(), 2);
    EXPECT_TRUE(mainModule->isExpanded());
    // The name is padded to 22 columns before the arrow: 3 letters and 19 spaces.
    EXPECT_EQ(mainModule->child(0)->text(Module).toStdString(),
              "buf" + std::string(19, ' ') + "==>xdata(0200H),array[],module");

    // Ticking a module ticks its symbols; unticking one unticks the module.
    f.list()->SetChecked(mainModule, true);
    EXPECT_TRUE(f.list()->IsChecked(mainModule->child(0)));
    EXPECT_TRUE(f.list()->IsChecked(mainModule->child(1)));
    // A module row is ticked only while all its symbols are, so clearing one clears the module,
    // and ticking it again brings the module's tick back.
    f.list()->SetChecked(mainModule->child(1), false);
    EXPECT_FALSE(f.list()->IsChecked(mainModule));
    f.list()->SetChecked(mainModule->child(1), true);
    EXPECT_TRUE(f.list()->IsChecked(mainModule));
    f.list()->SetChecked(f.list()->topLevelItem(0)->child(0), true);
    f.Click("Cmd_AddWatch");
    // The names go out in row order, not in the order of ticking: main was ticked last and comes
    // first. They are the raw names, without the () and [] of the flat view, and the module row
    // sends nothing itself.
    EXPECT_EQ(f.watched, (std::vector<std::string>{"main", "buf", "sp_area"}));

    f.Click("Cmd_View");
    EXPECT_EQ(f.form.ViewType(), 1);
    EXPECT_EQ(f.Column(Name).size(), 5);
    f.watched.clear();
    f.Click("Cmd_AddWatch");
    EXPECT_TRUE(f.watched.empty()) << "a view change clears the ticks";
}

// The padded lines of the tree put every "==>" at the same place on screen.
TEST(VariableListForm, TreeViewLinesUpItsArrows) {
    Fixture f;
    f.Click("Cmd_View");
    const QFontMetrics metrics(f.list()->font());
    QList<int> arrows;
    for (int m = 0; m < f.list()->topLevelItemCount(); ++m)
        for (int k = 0; k < f.list()->topLevelItem(m)->childCount(); ++k) {
            const QString line = f.list()->topLevelItem(m)->child(k)->text(Module);
            // Measures in pixels with the list's own font. Counting characters would pass even in
            // a font where a space and a letter differ in width.
            arrows << metrics.horizontalAdvance(line.left(line.indexOf("==>")));
        }
    // Two publics, two from MAIN and one from UTIL; the count also keeps the loop below from
    // passing on an empty list.
    ASSERT_EQ(arrows.size(), 5);
    for (int x : arrows)
        EXPECT_EQ(x, arrows.first());
    f.Click("Cmd_View");
    // The tree may use another font for its columns, so going back to the flat view has to restore
    // the form's.
    EXPECT_EQ(f.list()->font(), f.form.font()) << "the flat list keeps the form's font";
}

TEST(VariableListForm, DefaultRestoresLoadOrderPastTenRows) {
    Fixture f;
    f.symbols.publics.clear();
    f.symbols.modules = {{}};
    // Twelve names in no sorted order. Past ten rows, a load position compared as text would put
    // 10 before 2, and this list would show it.
    const char* names[] = {"m", "K", "x", "a", "q", "b", "z", "C", "y", "d", "w", "_e"};
    for (const char* n : names)
        f.symbols.modules[0].push_back(Symbol("M", n, 2, 0x30, 3, 1));
    // Setting the view makes the form load again, which brings in the symbols changed since the
    // Fixture was built.
    f.form.SetViewType(1);
    // A click on a header sorts by the text shown, character by character.
    f.list()->sortByColumn(Name, Qt::AscendingOrder);
    // Order by character code: capitals first, then the underscore, then small letters. A sort
    // that ignored case would put a before C.
    EXPECT_EQ(f.Column(Name), QStringList({"C", "K", "_e", "a", "b", "d", "m", "q", "w", "x", "y", "z"}));
    f.Click("Cmd_Default");
    QStringList expected;
    for (const char* n : names)
        expected << n;
    EXPECT_EQ(f.Column(Name), expected);
}

TEST(VariableListForm, Screenshot) {
    kiv::ui::InstallFontSubstitutes();
    Fixture f;
    f.Click("Cmd_View");
    f.form.show();
    // Lets the pending layout and paint events run, so the picture shows the finished form.
    QApplication::processEvents();
    const fs::path folder = fs::path(std::getenv("KIV_BIN_DIR")).parent_path() / "tests/artifacts/symscope";
    fs::create_directories(folder);
    EXPECT_TRUE(f.form.grab().save(QString::fromStdString((folder / "variable-list-tree.png").string())));
    f.Click("Cmd_View");
    QApplication::processEvents();
    EXPECT_TRUE(f.form.grab().save(QString::fromStdString((folder / "variable-list-flat.png").string())));
}

TEST(VariableListForm, SpaceTicksTheFocusedRow) {
    Fixture f;
    f.form.show();
    f.list()->setFocus();
    QApplication::processEvents();
    // The key acts on the focused row, so both the list's keyboard focus and its focused node must
    // be set first. Row 1 is used so that a focus left on the first row would not pass.
    f.list()->SetFocusedNode(f.list()->topLevelItem(1));
    QTest::keyClick(f.list(), Qt::Key_Space);
    EXPECT_TRUE(f.list()->IsChecked(f.list()->topLevelItem(1)));
    QTest::keyClick(f.list(), Qt::Key_Space);
    EXPECT_FALSE(f.list()->IsChecked(f.list()->topLevelItem(1)));
    // In the tree a module row passes its tick on.
    f.Click("Cmd_View");
    f.list()->setFocus();
    // The view change replaced the rows, so the focus has to be set again; row 1 is now the module
    // MAIN, and its first child is buf.
    f.list()->SetFocusedNode(f.list()->topLevelItem(1));
    QTest::keyClick(f.list(), Qt::Key_Space);
    EXPECT_TRUE(f.list()->IsChecked(f.list()->topLevelItem(1)->child(0)));
}
