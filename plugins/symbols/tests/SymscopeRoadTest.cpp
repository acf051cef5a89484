// The whole road to the variable list: the blink example built with the
// system's own assembler and linker through the project controller, its debug
// table published, and the controller opening the list through Symscope
// loaded by name.
#include "builder/tests/QasProgram.h"
#include "project/tests/ProjectCtrlRig.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kiv::test {
namespace {

using SymscopeRoad = ProjectCtrlRig;

std::string Example(const char* name) {
    return ReadFile(std::string(std::getenv("KIV_SOURCE_DIR")) + "/examples/blink/BLINK/" + name);
}

TEST_F(SymscopeRoad, BlinkPublicsInTheVariableList) {
    if (!keiltest::QasToolsPresent()) GTEST_SKIP() << "qas or qlk is not built in $KIV_BIN_DIR";
    for (const char* lib : {"Symparse.so", "Symscope.so"}) {
        const std::string built = FindBuiltProgram(lib);
        ASSERT_FALSE(built.empty()) << lib;
        StageFile(built);
    }
    std::filesystem::create_directories(tmp / "blink");
    const std::string main = Source("blink/MAIN.ASM", Example("MAIN.ASM"));
    const std::string delay = Source("blink/DELAY.ASM", Example("DELAY.ASM"));
    NewProject("blink", {main, delay});
    ASSERT_EQ(ctrl->SaveProject(0), 1);
    g.pCompileInfo->nToolMode = 0;
    KivCopyText(g.pCompileInfo->szAssembler, keiltest::BuiltTool("qas"));
    KivCopyText(g.pCompileInfo->szLinker, keiltest::BuiltTool("qlk"));
    ASSERT_EQ(ctrl->Build(1, 0), 1);
    ASSERT_EQ(ctrl->Convert(nullptr), 1);
    ASSERT_NE(g.pDebugState->pDebugTable, nullptr);

    QStringList names;
    QTimer::singleShot(0, [&] {
        QWidget* form = QApplication::activeModalWidget();
        ASSERT_NE(form, nullptr);
        auto* list = form->findChild<QTreeWidget*>("Grd_Variable_List");
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(2) == "Public") names << list->topLevelItem(i)->text(4);
        form->findChild<QPushButton*>("Cmd_Cancel")->click();
    });
    EXPECT_EQ(ctrl->ShowVariableList(), 1);
    EXPECT_TRUE(names.contains("COUNT")) << names.join(",").toStdString();
    EXPECT_TRUE(names.contains("DELAY")) << names.join(",").toStdString();

    // The variable dump finds no entry in Symscope and does nothing.
    unsigned char* records = nullptr;
    EXPECT_EQ(ctrl->GetVariableDump(0, records), 0);
    EXPECT_EQ(records, nullptr);
}

} // namespace
} // namespace kiv::test
