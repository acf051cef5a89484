// The property dialog with the build library's own option pages, as the
// program shows it: the project's tabs drawn with real glyphs, and OK
// refusing an output name the build could not use.
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include "builder/KeilStrings.h"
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

} // namespace
} // namespace kiv::test
