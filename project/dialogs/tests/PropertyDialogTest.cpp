// The property dialog on a real project controller with a stand-in page set:
// the tree follows the pages' changes without disturbing the selection or
// the pages, Apply and Cancel keep and drop what they should, a refused
// value keeps the dialog open; the project-properties dialog and a
// screenshot with the Chinese tab labels.
#include <QDir>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include "project/dialogs/ProjectPropertyDialog.h"
#include "project/dialogs/tests/DialogRig.h"

namespace kiv::test {
namespace {

using PropertyDialogTest = DialogRig;

// Two update paths are checked here: the tabs must change before ChangeLanguage returns, while the
// tree's image may wait for the dialog's refresh timer.
TEST_F(PropertyDialogTest, PageChangesShowInTheTreeWithoutDisturbingTheUser) {
    const std::string asmFile = Source("p/main.asm", "        END\n");
    const std::string cFile = Source("p/util.c", "");
    const std::string text = Source("p/notes.txt", "");
    NewProject("prop", {asmFile, cFile, text});
    ASSERT_EQ(ctrl->GetKivGroup()->GetItemChildCount(KIV_GROUP_SOURCE), 3);

    CProjectPropertyDialog dialog;
    // Entry 1 of the source group is util.c, the second file given to NewProject, so the dialog
    // must open on a C file and not on the project root.
    dialog.Setup(*ctrl, 0, KIV_FILE_SOURCE, 1);
    ASSERT_TRUE(dialog.Create());
    dialog.show();
    FakeStep3* pages = FakeStep3::last;
    ASSERT_NE(pages, nullptr);
    // FakeStep3::InitData reports the file's own nFileType for a source file of language 1 or 2,
    // so a C file gives 2 and the tab list "属性|C语言".
    EXPECT_EQ(pages->type, 2);
    EXPECT_EQ(pages->TabTexts(), "属性|C语言");
    QTreeWidgetItem* selected = dialog.Tree()->SelectedItem();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(CKivTreeCtrl::ItemText(selected), "util.c");
    EXPECT_TRUE(dialog.RefreshTimer()->isActive());
    EXPECT_EQ(dialog.RefreshTimer()->interval(), 100);

    // The user types on a page; the file page changes the language and
    // leaves the file out of the build.
    QTest::keyClicks(pages->typed, "half typed");
    // InitPages clears the typed box and counts its calls. The count is kept here so that the
    // checks below can tell an update in place from a rebuild.
    const int builds = pages->initPages;
    // The fake page writes the new language and the exclusion straight into the file's entry, then
    // sends UM_FILE_TYPE_CHANGED to its parent. SendMessage is synchronous, so the language tab
    // can be checked on the next line.
    pages->ChangeLanguage(1, true);
    EXPECT_EQ(pages->languagePages, 1);
    EXPECT_EQ(pages->TabTexts(), "属性|汇编语言");
    // Nothing tells the tree about the exclusion directly, so the image is polled for up to 200
    // ms, twice the timer's interval of 100 ms.
    QTRY_COMPARE_WITH_TIMEOUT(dialog.Tree()->ItemImage(selected), int(CKivTreeCtrl::kImageExcluded), 200);
    // Comparing the pointers shows that the refresh changed the item in place. The test also goes
    // on using this pointer to reach the parent, so it has to stay alive.
    EXPECT_EQ(dialog.Tree()->SelectedItem(), selected);
    EXPECT_EQ(pages->typed->text(), QStringLiteral("half typed"));
    EXPECT_EQ(pages->initPages, builds);

    // Choosing another entry shows its pages: the text file has one tab, the
    // project root the six project tabs.
    dialog.Tree()->Select(selected->parent()->child(2));
    // notes.txt is neither assembler nor C, so InitData falls back to type 3, whose only label is
    // "属性".
    EXPECT_EQ(pages->type, 3);
    EXPECT_EQ(pages->TabTexts(), "属性");
    dialog.Tree()->Select(dialog.Tree()->Root());
    EXPECT_EQ(pages->tabs->count(), 6);
    // "缺省" goes to the page shown.
    dialog.findChild<QPushButton*>("1022")->click();
    EXPECT_EQ(pages->refreshes, 1);

    // Cancel drops the change: the project still holds a C file in the build.
    dialog.findChild<QPushButton*>("IDCANCEL")->click();
    EXPECT_EQ(dialog.result(), IDCANCEL);
    EXPECT_FALSE(dialog.RefreshTimer()->isActive());
    EXPECT_FALSE(ctrl->GetKeilProjectItem()->IsTempModule());
    // The entry is fetched again because pages->file was taken while the dialog was editing the
    // temporary copy.
    const KivItem* kept = ctrl->GetKivGroup()->GetItem(KIV_GROUP_SOURCE, 1);
    EXPECT_EQ(kept->nFileType, 2);
    EXPECT_EQ(kept->bExcludeBuild, 0);
}

// Apply moves the point that Cancel returns to: edits made before it stay, edits made after it go,
// and the dialog keeps working on a temporary copy in between.
TEST_F(PropertyDialogTest, ApplyThenCancelKeepsTheAppliedChangeOnly) {
    NewProject("apply", {Source("apply/a.asm", "        END\n"), Source("apply/b.asm", "        END\n")});
    std::vector<UINT> ownerMessages;
    kiv::ui::MessageWindow owner([&](UINT m, WPARAM, LPARAM) -> LRESULT {
        ownerMessages.push_back(m);
        return 0;
    });
    CProjectPropertyDialog dialog;
    dialog.Setup(*ctrl, owner.hwnd(), KIV_CODE_ROOT, -1);
    ASSERT_TRUE(dialog.Create());
    dialog.show();
    FakeStep3* pages = FakeStep3::last;
    ASSERT_NE(pages, nullptr);
    CKeilProjectItem* item = ctrl->GetKeilProjectItem();

    pages->output->setText("first");
    // The model is changed directly, as a file page would do it, so that Apply has to carry over
    // both a value read from a widget and one already in the copy.
    ctrl->GetKivGroup()->GetItem(KIV_GROUP_SOURCE, 0)->bExcludeBuild = 1;
    // Messages from creating the project and opening the dialog are dropped here, so the count
    // below belongs to Apply alone.
    frameMessages.clear();
    dialog.findChild<QPushButton*>("1023")->click();
    EXPECT_EQ(item->m_OutPut.OutPutName, "first");
    EXPECT_TRUE(item->IsTempModule()); // still editing the temporary copy
    EXPECT_EQ(std::count(ownerMessages.begin(), ownerMessages.end(), UINT(UM_REFRESH_DOCK_WINDOW)), 1);
    EXPECT_GE(std::count(frameMessages.begin(), frameMessages.end(), UINT(UM_EDIT_REFRESH_VIEW)), 1);

    pages->output->setText("second");
    // Now both kinds of edit are pending again, an output name and an exclusion, and Cancel has to
    // undo the two together.
    ctrl->GetKivGroup()->GetItem(KIV_GROUP_SOURCE, 1)->bExcludeBuild = 1;
    dialog.OnCancel();
    EXPECT_FALSE(item->IsTempModule());
    EXPECT_EQ(item->m_OutPut.OutPutName, "first");
    // File 0 was excluded before Apply and stays at 1; file 1 was excluded after it and returns to
    // 0.
    EXPECT_EQ(ctrl->GetKivGroup()->GetItem(KIV_GROUP_SOURCE, 0)->bExcludeBuild, 1);
    EXPECT_EQ(ctrl->GetKivGroup()->GetItem(KIV_GROUP_SOURCE, 1)->bExcludeBuild, 0);
}

TEST_F(PropertyDialogTest, RefusedOutputNameKeepsTheDialogOpen) {
    NewProject("refuse");
    CProjectPropertyDialog dialog;
    dialog.Setup(*ctrl, 0, KIV_CODE_ROOT, -1);
    ASSERT_TRUE(dialog.Create());
    dialog.show();
    FakeStep3* pages = FakeStep3::last;
    CKeilProjectItem* item = ctrl->GetKeilProjectItem();
    const std::string before = item->m_OutPut.OutPutName;

    // The "-" is an ASCII character that is neither a letter, a digit nor "_", so
    // SaveProjectTargetPage shows its message and returns 0, which has to stop the closing.
    pages->output->setText("a-b");
    dialog.findChild<QPushButton*>("IDOK")->click();
    EXPECT_EQ(ShownText("53010"), 1);
    EXPECT_TRUE(dialog.isVisible());
    // A QDialog's result stays 0 until it is finished, so this shows that the refused OK did not
    // end the dialog half way.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(item->IsTempModule());
    EXPECT_TRUE(dialog.RefreshTimer()->isActive());
    // Apply refuses it the same way and changes nothing.
    dialog.findChild<QPushButton*>("1023")->click();
    // ShownText counts over all requests recorded so far: one from OK and one from Apply.
    EXPECT_EQ(ShownText("53010"), 2);
    EXPECT_EQ(item->m_OutPut.OutPutName, before);

    pages->output->setText("ab");
    dialog.findChild<QPushButton*>("IDOK")->click();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_FALSE(item->IsTempModule());
    EXPECT_EQ(item->m_OutPut.OutPutName, "ab");
}

TEST_F(PropertyDialogTest, WithoutPagesTheTreeStillShowsAndOkEndsTheTemporaryMode) {
    NewProject("bare", {Source("bare/a.asm", "        END\n")});
    // This replaces the factory that SetUp installed and must come before Create. TearDown puts
    // the previous factory back.
    SetProjectOptionPagesFactory(nullptr);
    CProjectPropertyDialog dialog;
    dialog.Setup(*ctrl, 0, KIV_FILE_SOURCE, 0);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.Pages(), nullptr);
    EXPECT_EQ(CKivTreeCtrl::ItemText(dialog.Tree()->SelectedItem()), "a.asm");
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_FALSE(ctrl->GetKeilProjectItem()->IsTempModule());
}

TEST_F(PropertyDialogTest, ProjectInfoShowsNameFolderAndAliasWithoutItsLastExtension) {
    KivItem entry{};
    KivCopyText(entry.szPath, "/w/projects/Blink.kpf");
    // The alias is kept in GBK, in the entry as well as in m_strAlias; only the edit box holds
    // Unicode. Cutting at the last dot turns "灯.v1.kpf" into "灯.v1", so the earlier dot survives.
    KivCopyText(entry.szHeadPath, kiv::Utf8ToGbk("灯.v1.kpf"));
    CProjectInfoDialog dialog(entry);
    EXPECT_EQ(dialog.m_strName, "Blink");
    EXPECT_EQ(dialog.m_strFolder, "/w/projects");
    EXPECT_EQ(dialog.m_strAlias, kiv::Utf8ToGbk("灯.v1"));
    auto* alias = dialog.findChild<QLineEdit*>("1099");
    ASSERT_NE(alias, nullptr);
    EXPECT_TRUE(alias->isReadOnly());
    EXPECT_EQ(alias->text(), QString::fromUtf8("灯.v1"));
}

TEST_F(PropertyDialogTest, HostOpensThePropertyDialogOrTheKnownProjectsDialog) {
    NewProject("hosted", {Source("hosted/a.asm", "        END\n")});
    dialogHost.SetProjectCtrl(ctrl.get());
    // The action is set up first because RunPropertyDialog does not return until its modal window
    // closes.
    OnNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<CProjectPropertyDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(CKivTreeCtrl::ItemText(dialog->Tree()->SelectedItem()), "a.asm");
        // Escape goes to the tree and not to the dialog, so the key has to work from a child that
        // has the focus.
        QTest::keyClick(dialog->Tree(), Qt::Key_Escape);
    });
    EXPECT_EQ(dialogHost.RunPropertyDialog(0, KIV_FILE_SOURCE, 0), IDCANCEL);
    EXPECT_FALSE(ctrl->GetKeilProjectItem()->IsTempModule());

    // The project manager's call names a known project by its place in the list.
    ASSERT_GE(manager->GetProjectCounts(), 1);
    OnNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<CProjectInfoDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->m_strName, "hosted");
        dialog->findChild<QPushButton*>("IDOK")->click();
    });
    // The same call serves two windows: a file code opened the property dialog above, while the
    // group code with a place opens the information of a known project.
    EXPECT_EQ(dialogHost.RunPropertyDialog(0, KIV_GROUP_SOURCE, 1), IDOK);
}

TEST_F(PropertyDialogTest, ScreenshotShowsTheTreeAndChineseTabs) {
    NewProject("shot", {Source("shot/main.asm", "        END\n"), Source("shot/delay.asm", "        END\n")},
               {Source("shot/board.h", "")});
    CProjectPropertyDialog dialog;
    dialog.Setup(*ctrl, 0, KIV_CODE_ROOT, -1);
    ASSERT_TRUE(dialog.Create());
    dialog.resize(660, 420);
    dialog.show();
    // Layout and painting are done from events, so they must run before the glyph checks and the
    // grab.
    QApplication::processEvents();
    FakeStep3* pages = FakeStep3::last;
    for (int i = 0; i < pages->tabs->count(); ++i)
        EXPECT_TRUE(AllGlyphsDrawn(pages->tabs->tabText(i), pages->tabs->font())) << i;
    EXPECT_TRUE(AllGlyphsDrawn(QString::fromUtf8("属性确定取消缺省应用"), dialog.font()));
    const QImage shot = dialog.grab().toImage();
    const QString folder = QStringLiteral(KIV_ARTIFACT_DIR "/project");
    QDir().mkpath(folder);
    ASSERT_TRUE(shot.save(folder + "/property-dialog.png"));
    // The tree draws its entries: dark text pixels in the tree's area.
    const QRect tree = dialog.Tree()->geometry();
    const QRect inside(tree.left(), tree.top(), tree.width() - 1, tree.height() - 1);
    // An empty tree would be almost all background, so more than 50 pixels darker than grey level
    // 100 stand for drawn text.
    EXPECT_GT(kiv::test::CountPixels(shot, inside, [](QColor c) { return qGray(c.rgb()) < 100; }), 50);
    dialog.OnCancel();
}

} // namespace
} // namespace kiv::test
