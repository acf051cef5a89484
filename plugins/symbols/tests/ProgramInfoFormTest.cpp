// The program structure form: where scope rows go and what they say.
#include "platform/testing/LayoutCheck.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/TreeList.h"
#include "platform/core/Gbk.h"
#include "plugins/symbols/CodeMapForm.h"
#include "plugins/symbols/ProgramInfoForm.h"
#include "plugins/symbols/VariableListForm.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <cstring>

using namespace kiv::symscope;

namespace {

// Clearing the whole record first leaves the fields without a parameter at zero. The int
// parameters spare the callers casts and are narrowed to the record's 8 and 16 bit fields here.
SymScopeRecord Scope(const char* name, int level, int low, int high) {
    SymScopeRecord s;
    std::memset(&s, 0, sizeof s);
    kiv::CopyWholeToField(s.szName, name);
    s.nDepth = std::uint8_t(level);
    s.nLow = std::uint16_t(low);
    s.nHigh = std::uint16_t(high);
    return s;
}

SymVariableRecord Variable(const char* name, int kind, int space, int address, int type) {
    SymVariableRecord r;
    std::memset(&r, 0, sizeof r);
    kiv::CopyWholeToField(r.szName, name);
    r.nKind = std::uint8_t(kind);
    r.nSpace = std::uint8_t(space);
    r.nAddress = std::uint16_t(address);
    r.nType = std::uint8_t(type);
    return r;
}

} // namespace

TEST(ProgramInfoForm, NestedBlocksAndASiblingScope) {
    ProgramModule m;
    // The variable main has kind 2 and gets no row of its own; the row called main further down
    // comes from the scope. That is why three children are expected and not four.
    m.name = "MAIN";
    // Only module-level symbols hang under the module.
    m.variables = {Variable("state", 1, 2, 0x40, 3), Variable("main", 2, 0, 0x100, 37)};
    m.scopes = {Scope("main", 1, 0x100, 0x11F), Scope("", 2, 0x104, 0x10F), Scope("isr", 1, 0x200, 0x20F)};
    // This list runs parallel to the scopes: entry 1 belongs to the unnamed depth-2 scope, so i
    // must end up under that block and not under main.
    m.scopeVariables = {{}, {Variable("i", 0, 2, 0x41, 2)}, {}};
    TFrm_ProgramInfo form;
    // The second module has neither variables nor scopes, and must still get a top-level row, with
    // no children.
    form.Load({m, ProgramModule{"EMPTY", {}, {}, {}}}, 0);
    auto* tree = form.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* module = tree->topLevelItem(0);
    ASSERT_EQ(module->childCount(), 3) << "state, main, isr";
    EXPECT_TRUE(module->child(0)->text(0).startsWith("state"));
    // A depth-1 scope name is padded to 30 columns, so the 4 letters of main are followed by 26
    // spaces.
    EXPECT_EQ(module->child(1)->text(0).toStdString(),
              "main" + std::string(26, ' ') + "range scope (0100H - 011FH)");
    EXPECT_TRUE(module->child(2)->text(0).startsWith("isr"));
    QTreeWidgetItem* block = module->child(1)->child(0);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->text(0).startsWith("[ do ]"));
    ASSERT_EQ(block->childCount(), 1);
    // A variable under a depth-2 scope is padded to 26.
    EXPECT_EQ(block->child(0)->text(0).toStdString(), "i" + std::string(25, ' ') + "char data(0041H)");
    EXPECT_TRUE(module->isExpanded() && module->child(1)->isExpanded());
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 0);
}

// The three viewers, with a few symbols, at their own size: each control
// whole, none over another; the variable list flat and as a tree, the code
// map on each of its pages.
TEST(SymbolViewers, EveryViewShowsEveryControlWhole) {
    kiv::ui::InstallFontSubstitutes();
    // Each layout check adds its complaints to this one string, so a single run reports the faults
    // of all the views, and an empty string at the end means none was found.
    std::string report;
    ProgramModule m;
    m.name = "MAIN";
    m.variables = {Variable("state", 1, 2, 0x40, 3), Variable("main", 2, 0, 0x100, 37)};
    m.scopes = {Scope("main", 1, 0x100, 0x11F)};
    m.scopeVariables = {{Variable("i", 0, 2, 0x41, 2)}};
    TFrm_ProgramInfo structure;
    structure.Load({m}, 0);
    structure.show();
    // The structure and the variable tree are lines padded to line up, wider than the form.
    kiv::test::LayoutRules longLines;
    // The exception names the two grids by object name, so sideways scrolling is still reported
    // for other controls. The flat variable list is checked without it.
    longLines.mayScrollSideways = QStringList{"Grd_Program", "Grd_Variable_List"};
    report += kiv::test::CheckPage(&structure, "symscope", "program-structure", longLines);

    TFrm_VariableList variables;
    TFrm_VariableList::Source source;
    // The form asks for its symbols through this callback, so the records are built inside it and
    // returned by value; nothing here has to outlive the call.
    source.load = [] {
        SymbolLists symbols;
        symbols.publics = {Variable("main", 2, 0, 0x100, 37), Variable("count", 2, 2, 0x30, 3)};
        symbols.modules = {{Variable("buf", 1, 1, 0x200, 38)}};
        for (auto& r : symbols.publics)
            r.nHandle = -1;
        symbols.modules[0][0].nHandle = -1;
        // The field is larger than the four letters, so strncpy fills the rest with zeros and the
        // name stays terminated.
        std::strncpy(symbols.modules[0][0].szModule, "MAIN", sizeof symbols.modules[0][0].szModule);
        return symbols;
    };
    variables.Load(std::move(source));
    variables.show();
    report += kiv::test::CheckPage(&variables, "symscope", "variable-list-flat");
    // The click switches from the flat list to the tree, so the check before it and the one after
    // it see different contents in the same form.
    variables.findChild<QAbstractButton*>("Cmd_View")->click();
    report += kiv::test::CheckPage(&variables, "symscope", "variable-list-tree", longLines);

    TFrm_CodeMap map;
    TFrm_CodeMap::Source banks;
    banks.bankCount = 3;
    banks.entries = {{0, 0x0000, 0x1000}, {1, 0x8000, 0x1000}, {2, 0x8000, 0x100}};
    // Bank 0 gets a default range, and banks 1 and 2 share the window 8000H to FFFFH. With three
    // banks the map has two pages to check.
    banks.range = [](int bank) { return bank == 0 ? BankRange{} : BankRange{0x8000, 0xFFFF}; };
    map.Load(banks);
    map.show();
    report += kiv::test::CheckPageAndTabs(&map, "symscope", "code-map");
    EXPECT_EQ(report, "");
}
