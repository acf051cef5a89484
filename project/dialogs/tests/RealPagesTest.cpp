// The property dialog with the build library's own option pages, as the
// program shows it: the project's tabs drawn with real glyphs, and OK
// refusing an output name the build could not use.
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include "builder/KeilStrings.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/ui/Fonts.h"
#include "project/dialogs/ConvertProjectDialog.h"
#include "project/dialogs/FindDialogs.h"
#include "project/dialogs/NewProjectDialog.h"
#include "project/dialogs/ProjectOutputWindow.h"
#include "builder/dialogs/KeilOptionPages.h"
#include "builder/dialogs/KeilProjectStep3.h"
#include "project/dialogs/ProjectPropertyDialog.h"
#include "project/dialogs/tests/DialogRig.h"

namespace kiv::test {
namespace {

class RealPagesTest : public DialogRig {
  protected:
    void SetUp() override {
        DialogRig::SetUp();
        SetProjectOptionPagesFactory(
            [] { return std::make_unique<ProjectOptionPagesOf<CKeilProjectStep3>>(); });
    }
};

TEST_F(RealPagesTest, ProjectTabsDrawAndOkRefusesABadOutputName) {
    NewProject("real", {Source("real/main.asm", "        END\n")});
    CProjectPropertyDialog dialog;
    dialog.Setup(*ctrl, 0, KIV_CODE_ROOT, -1);
    ASSERT_TRUE(dialog.Create());
    dialog.resize(700, 460);
    dialog.show();
    QApplication::processEvents();
    ASSERT_NE(dialog.Pages(), nullptr);
    auto* step3 = dynamic_cast<CKeilProjectStep3*>(dialog.Pages()->Widget());
    ASSERT_NE(step3, nullptr);
    QTabBar* tabs = step3->TabCtrl();
    ASSERT_GT(tabs->count(), 1);
    EXPECT_GT(tabs->height(), 0);
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_TRUE(AllGlyphsDrawn(tabs->tabText(i), tabs->font())) << tabs->tabText(i).toStdString();
    const QString folder = QStringLiteral(KIV_ARTIFACT_DIR "/project");
    QDir().mkpath(folder);
    ASSERT_TRUE(dialog.grab().toImage().save(folder + "/property-dialog-real-pages.png"));

    auto* name = step3->OutputPage()->findChild<QLineEdit*>(QStringLiteral("1036"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("a-b"));
    dialog.findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ShownText(KivKeilString(53010)), 1);
    name->setText(QStringLiteral("ab"));
    dialog.findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(ctrl->GetKeilProjectItem()->GetOutPutCtrl()->OutPutName, "ab");
}

// Every step of the new-project wizard, with the build library's pages, at
// its own size: each control whole, none over another.
TEST_F(RealPagesTest, EveryWizardStepShowsEveryControlWhole) {
    kiv::ui::InstallFontSubstitutes(); // as the program has them
    std::string report;
    ctrl->SetTempModule();
    ctrl->InitData();
    {
        CNewProjectDialog wizard(*ctrl, tmp.path().c_str());
        ASSERT_TRUE(wizard.Create());
        wizard.show();
        for (int step = 1; step <= 5; ++step) {
            if (step == 2) wizard.LocationPage()->NameEdit()->setText("sweep");
            report += kiv::test::CheckPageAndTabs(&wizard, "project", QString("wizard-%1").arg(step));
            if (step < 5) wizard.NextButton()->click();
        }
    }
    ctrl->CleanTempModule();
    EXPECT_EQ(report, "");
}

// Every page the property dialog shows for the project, a group and each
// kind of file, and the project's other windows, at their own size.
TEST_F(RealPagesTest, EveryPropertyPageAndWindowShowsEveryControlWhole) {
    kiv::ui::InstallFontSubstitutes(); // as the program has them
    std::string report;
    // Every source of a language: a file of none would stop the pending entries
    // after it from being taken over (the header would stay pending).
    NewProject("sweep", {Source("sweep/main.asm", "        END\n"), Source("sweep/util.c", "")},
               {Source("sweep/board.h", "")});
    CProjectPropertyDialog dialog;
    dialog.Setup(*ctrl, 0, KIV_CODE_ROOT, -1);
    ASSERT_TRUE(dialog.Create());
    dialog.show();
    QTreeWidgetItem* root = dialog.Tree()->Root();
    ASSERT_NE(root, nullptr);
    const std::pair<QTreeWidgetItem*, const char*> entries[] = {
        {root, "property-project"},
        {root->child(0), "property-group"},
        {root->child(0)->child(0), "property-asm"},
        {root->child(0)->child(1), "property-c"},
        {root->child(1)->child(0), "property-header"}};
    for (const auto& [item, name] : entries) {
        ASSERT_NE(item, nullptr) << name;
        dialog.Tree()->Select(item);
        report += kiv::test::CheckPageAndTabs(&dialog, "project", name);
    }
    dialog.OnCancel();

    KivItem known{};
    std::snprintf(known.szPath, sizeof known.szPath, "%s", (tmp / "sweep.kpf").c_str());
    std::snprintf(known.szHeadPath, sizeof known.szHeadPath, "%s", "LED");
    CProjectInfoDialog info(known);
    std::string path = tmp / "old/Blink.uv2";
    CConvertProjectDialog convert(tmp.path().c_str(), path);
    CProjectOutputDialog logic((tmp / "sweep.kpf").c_str(), tmp.path().c_str());
    CProjectOutputWindow output(logic);
    CProjectFindDialog find("COUNT");
    CFilesFindDialog files("COUNT", tmp.path().c_str());
    const std::pair<QDialog*, const char*> windows[] = {{&info, "project-info"},
                                                        {&convert, "convert"},
                                                        {&output, "export"},
                                                        {&find, "find-in-project"},
                                                        {&files, "find-in-files"}};
    for (const auto& [window, name] : windows) {
        window->show();
        report += kiv::test::CheckPageAndTabs(window, "project", name);
        window->hide();
    }
    EXPECT_EQ(report, "");
}

} // namespace
} // namespace kiv::test
