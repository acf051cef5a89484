// The program structure form: where scope rows go and what they say.
#include "platform/ui/TreeList.h"
#include "platform/core/Gbk.h"
#include "plugins/symbols/ProgramInfoForm.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kiv::symscope;

namespace {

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
    m.name = "MAIN";
    // Only module-level symbols hang under the module.
    m.variables = {Variable("state", 1, 2, 0x40, 3), Variable("main", 2, 0, 0x100, 37)};
    m.scopes = {Scope("main", 1, 0x100, 0x11F), Scope("", 2, 0x104, 0x10F), Scope("isr", 1, 0x200, 0x20F)};
    m.scopeVariables = {{}, {Variable("i", 0, 2, 0x41, 2)}, {}};
    TFrm_ProgramInfo form;
    form.Load({m, ProgramModule{"EMPTY", {}, {}, {}}}, 0);
    auto* tree = form.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* module = tree->topLevelItem(0);
    ASSERT_EQ(module->childCount(), 3) << "state, main, isr";
    EXPECT_TRUE(module->child(0)->text(0).startsWith("state"));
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
