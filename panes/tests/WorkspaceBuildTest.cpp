// The workspace panes with a real project: a copy of the example project is
// built through the file tree with qas and qlk; the build pane gets the
// lines, listing companions appear, and an error line leads to its source.
// Also the screenshot of the file tree with a project.
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <filesystem>

#include "panes/WorkspaceDockBars.h"
#include "panes/tests/PaneRig.h"
#include "platform/core/Gbk.h"
#include "platform/testing/GlyphCheck.h"
#include "platform/testing/TestSupport.h"
#include "project/ProjectCtrlHost.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

class Host : public IProjectCtrlHost {
  public:
    std::string projectFile;
    std::vector<std::string> sources;
    std::vector<std::string> opened;
    // Fills the control's project from projectFile and sources, so SetUp must set both before a
    // test calls NewProject. The alias literal is UTF-8 and is converted to GBK before it is
    // stored.
    int RunNewProjectWizard(CProjectCtrl& ctrl, const char*) override {
        SetProjectPathDefault(ctrl.GetKivProject(), projectFile.c_str());
        SetProjectAlias(ctrl.GetKivProject(), kiv::Utf8ToGbk("闪灯").c_str());
        ctrl.AddFiles(0xA1, &sources, false);
        return IDOK;
    }
    int RunConvertDialog(const char*, const char*, std::string&, bool&) override { return IDCANCEL; }
    void OpenDocumentFile(const char* path) override { opened.emplace_back(path); }
    void CloseAllDocuments() override {}
};

class WorkspaceBuildTest : public PaneRig {
  protected:
    // Works on copies in tmp, because a test later rewrites MAIN.ASM. Each pane is created before
    // its view handle goes into the pane table.
    void SetUp() override {
        PaneRig::SetUp();
        previous = SetProjectCtrlHost(&host);
        const std::string example = EnvOrEmpty("KIV_SOURCE_DIR") + "/examples/blink/BLINK";
        for (const char* name : {"MAIN.ASM", "DELAY.ASM"}) {
            fs::copy_file(example + "/" + name, tmp / name);
            host.sources.push_back(tmp / name);
        }
        host.projectFile = tmp / "blink.kpf";
        ASSERT_TRUE(build.Create());
        g.pPaneTable->hMessageWnd = build.GetViewHwnd();
        ASSERT_TRUE(files.Create());
        tree = files.GetPageCtrl();
        g.pPaneTable->hWorkspace2Wnd = files.GetViewHwnd();
    }
    // host is a member of this fixture, so the earlier host is put back before the fixture and its
    // host go away.
    void TearDown() override {
        SetProjectCtrlHost(previous);
        PaneRig::TearDown();
    }
    // Looks up both programs before storing either path, so a false result leaves the compile
    // settings untouched. Must run before Build.
    bool HaveTools() {
        const std::string qas = FindBuiltProgram("qas"), qlk = FindBuiltProgram("qlk");
        if (qas.empty() || qlk.empty()) return false;
        std::snprintf(g.pCompileInfo->szAssembler, sizeof g.pCompileInfo->szAssembler, "%s", qas.c_str());
        std::snprintf(g.pCompileInfo->szLinker, sizeof g.pCompileInfo->szLinker, "%s", qlk.c_str());
        return true;
    }
    // Searches only the direct children of the root's first child; gives nullptr when there is no
    // root, no such child or no matching text.
    QTreeWidgetItem* FileItem(const char* name) {
        const QTreeWidgetItem* source = tree->Root() ? tree->Root()->child(0) : nullptr;
        for (int i = 0; source && i < source->childCount(); ++i)
            if (CKivTreeCtrl::ItemText(source->child(i)) == name) return source->child(i);
        return nullptr;
    }

    // Declared first and so destroyed last, after the panes and the host.
    TempDir tmp;
    Host host;
    IProjectCtrlHost* previous = nullptr;
    CDockBarMessage build{32460, QStringLiteral("构建窗口")};
    CDockBarWorkspace2 files{32453, QStringLiteral("文件管理器")};
    // Obtained from files in SetUp, once that pane has been created; null until then.
    CWorkSpaceTree2* tree = nullptr;
};

TEST_F(WorkspaceBuildTest, BuildFillsTheBuildPaneAndAnErrorLineLeadsToItsSource) {
    // The check sits here and not in SetUp, so the screenshot test still runs without the tools.
    if (!HaveTools()) GTEST_SKIP() << "qas or qlk not built";
    ASSERT_EQ(tree->NewProject(), 1);
    ASSERT_TRUE(FileItem("MAIN.ASM"));
    // As the shell does: its own headline, then the build's lines one level in.
    g.pSystemState->nMessageLayer = 1;
    EXPECT_EQ(tree->Build(1), 1) << build.GetView()->toPlainText().toStdString();
    EXPECT_GT(build.GetView()->RecordCount(), 2) << build.GetView()->toPlainText().toStdString();
    QApplication::processEvents();
    // Looked up after the build, when the listing child is expected beneath it.
    QTreeWidgetItem* main = FileItem("MAIN.ASM");
    ASSERT_TRUE(main);
    ASSERT_GE(main->childCount(), 1);
    EXPECT_EQ(CKivTreeCtrl::ItemText(main->child(0)), "MAIN.lst");
    // The companion opens the listing qas wrote, whatever its case.
    tree->Select(main->child(0));
    tree->OpenFile();
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_TRUE(fs::exists(host.opened[0])) << host.opened[0];

    // An error in MAIN.ASM: the build fails and its line takes the user there.
    std::string source = ReadFile(tmp / "MAIN.ASM");
    const size_t at = source.find("        SJMP    LOOP");
    ASSERT_NE(at, std::string::npos);
    // The new line goes in at offset at, so it takes the SJMP line's number and pushes that line
    // down by one.
    source.insert(at, "        MOV     A,NOWHERE\n");
    WriteFile(tmp / "MAIN.ASM", source);
    EXPECT_EQ(tree->Build(0), 0);
    CMessageRichView* view = build.GetView();
    int located = -1;
    // Stops at the first record with a location; located stays -1 if there is none, and the
    // assertion then prints the pane's text.
    for (int i = 0; i < view->RecordCount() && located < 0; ++i)
        if (view->Record(i).bHasLocation) located = i;
    ASSERT_GE(located, 0) << view->toPlainText().toStdString();
    // Record indexes and text lines are different counts, so the record is mapped to its first
    // line before the cursor is placed.
    const int line = view->FirstLineOfRecord(located);
    // The pane needs a size and a layout before cursorRect can give a point to double-click.
    build.resize(600, 300);
    build.show();
    QApplication::processEvents();
    view->setTextCursor(QTextCursor(view->document()->findBlockByNumber(line)));
    view->ensureCursorVisible();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect().center());
    const auto gotos = Sent(UM_GOTO_ERROR_LINE);
    ASSERT_EQ(gotos.size(), 1u);
    EXPECT_TRUE(kiv::GbkEqualNoCase(gotos[0].text, tmp / "MAIN.ASM")) << gotos[0].text;
    // Newlines before the insertion point plus one give the 1-based line: with 11 newlines ahead,
    // the bad line is 12.
    const int errorLine = 1 + static_cast<int>(std::count(source.begin(), source.begin() + at, '\n'));
    EXPECT_EQ(gotos[0].lParam, errorLine);
}

TEST_F(WorkspaceBuildTest, FileTreeScreenshotShowsTheProjectWithImages) {
    ASSERT_EQ(tree->NewProject(), 1);
    tree->Ctrl().GetKivGroup()->GetItem(tree->GetSelAbsoult(FileItem("DELAY.ASM")))->bExcludeBuild = 1;
    // The flag was set on the project item, not on the tree row, so the tree is refreshed before
    // the shot.
    tree->RefreshTree(tree->Ctrl().GetKivGroup(), 1);
    files.resize(260, 300);
    files.show();
    QApplication::processEvents();
    const QString rootText = tree->Root()->text(0);
    EXPECT_TRUE(rootText.startsWith(QStringLiteral("项目:"))) << rootText.toStdString();
    QImage shot;
    SaveShot(files, "file-tree.png", &shot);
    // Every line starts with its image.
    const QPoint origin = tree->viewport()->mapTo(&files, QPoint(0, 0));
    for (QTreeWidgetItem* item = tree->Root(); item; item = tree->GetNextItem(item, 3)) {
        // visualItemRect is relative to the viewport while the shot covers the whole pane; with
        // the viewport at y 24, a row at y 20 is found at y 44.
        const QRect r = tree->visualItemRect(item).translated(origin);
        // Looks at an 18-pixel strip at the row's left edge. White has saturation 0 and lightness
        // 255 and is not counted; pure red passes on saturation, black on lightness.
        const int coloured =
            kiv::test::CountPixels(shot, QRect(r.left(), r.top(), 18, r.height()),
                                   [](QColor c) { return c.saturation() > 60 || c.lightness() < 160; });
        EXPECT_GT(coloured, 5) << item->text(0).toStdString();
    }
}

} // namespace
} // namespace kiv::test
