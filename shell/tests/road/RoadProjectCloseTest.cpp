// The project's life cycle as a person meets it in the main window: a
// project made with the wizard takes watch expressions like an opened one,
// Cancel at the question about an edited source stops whatever would close
// the project (close, open another, make a new one) before anything goes,
// and the status bar stops naming the caret of a source that has closed.
#include "shell/tests/road/RoadFixture.h"

#include "panes/WatchTexts.h"

namespace {

namespace fs = std::filesystem;
using namespace road::commands;

class RoadProjectClose : public road::Road {
  protected:
    // The names of a watch pane's rows, top to bottom, as shown.
    std::vector<std::string> WatchNames(int pane) {
        std::vector<std::string> names;
        auto* watch = dynamic_cast<CDockBarWatch*>(frame->PaneAt(pane));
        if (!watch) return names;
        QAbstractItemModel* model = watch->GetView()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            names.push_back(model->index(r, 0).data().toString().toStdString());
        return names;
    }
    static std::string Prompt() { return kiv::GbkToUtf8(DockBarString(IDS_WATCH_PROMPT)); }

    // The file tree's items, each as its depth and text, in order.
    std::vector<std::string> FileTree() {
        std::vector<std::string> items;
        auto* link = dynamic_cast<CWorkSpaceTreeLink*>(app.WorkSpaceTree());
        if (!link) return items;
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
            items.push_back(std::to_string(depth) + " " + item->text(0).toStdString());
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        QTreeWidget& tree = link->Tree();
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            walk(tree.topLevelItem(i), 0);
        return items;
    }
    // The documents open, by path.
    std::vector<std::string> OpenDocuments() {
        std::vector<std::string> paths;
        for (const auto& t : frame->Area()->Templates())
            for (kiv::ui::Document* d : t->Documents())
                paths.push_back(d->GetPathName());
        return paths;
    }
    // The message boxes shown since the last look (the file dialogs left out).
    std::vector<kiv::ScriptedInteraction::Request> Questions() {
        std::vector<kiv::ScriptedInteraction::Request> asked;
        for (auto& r : script.Take())
            if (r.kind == kiv::ScriptedInteraction::Kind::Message) asked.push_back(r);
        return asked;
    }
};

// A project made with the wizard: each watch pane has its prompt row, and
// P1 typed there and entered gives a row and a new prompt row below it.
TEST_F(RoadProjectClose, ANewProjectsWatchPanesTakeAnExpression) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_FALSE(NewProject(road::FreshFolder(scratch, "road-work"), "FRESH").empty());
    for (int pane = DOCKBAR_WATCH1; pane <= DOCKBAR_WATCH4; ++pane) {
        SCOPED_TRACE("watch pane " + std::to_string(pane - DOCKBAR_WATCH1 + 1));
        EXPECT_EQ(WatchNames(pane), std::vector<std::string>{Prompt()})
            << "the new project's list is not loaded";
        ASSERT_NO_FATAL_FAILURE(TypeWatch("P1", pane));
        EXPECT_EQ(WatchNames(pane), (std::vector<std::string>{"P1", Prompt()}));
    }
    Shot("project-new-watch");
}

// The commands that close the open project on their way.
enum class Closing { Close, OpenAnother, New };

class RoadProjectCloseAsks : public RoadProjectClose, public ::testing::WithParamInterface<Closing> {
  protected:
    // Runs the command; the project open once it went through ("" for none).
    fs::path Run() {
        switch (GetParam()) {
        case Closing::Close:
            Command(kCloseProject);
            return {};
        case Closing::OpenAnother: {
            // The example under another name.
            const fs::path copy = CopyExample(road::FreshFolder(scratch, "road-other"));
            const fs::path other = copy.parent_path() / "OTHER.kpf";
            if (!fs::exists(other)) {
                fs::rename(copy.parent_path() / "BLINK", copy.parent_path() / "OTHER");
                fs::rename(copy, other);
            }
            script.AnswerFiles({Gbk(other)});
            Command(kOpenProject);
            return other;
        }
        case Closing::New: {
            const fs::path work = road::FreshFolder(scratch, "road-new");
            kiv::CopyWholeToField(app.Host().Block()->pWorkPath->szWorkDir, Gbk(work));
            WhenModal<CNewProjectDialog>([](CNewProjectDialog* wizard) {
                wizard->findChild<QPushButton*>(QString::number(CGuideDialog::IDC_NEXT))->click();
                if (auto* edit =
                        wizard->findChild<QLineEdit*>(QString::number(CProjectLocationPage::IDC_NAME)))
                    Type(edit, QStringLiteral("FRESH"));
                wizard->findChild<QPushButton*>("IDOK")->click();
            });
            Command(ID_PROJECT_NEW);
            return work / "FRESH.kpf";
        }
        }
        return {};
    }
};

// With MAIN.ASM edited, the command asks once about it. Cancel leaves the
// project, its file tree, its watch and the edited source as they were; No
// then does the command without asking again and leaves the file on disk
// as it was.
TEST_P(RoadProjectCloseAsks, CancelKeepsTheProjectAndItsDocumentsNoClosesThem) {
    const fs::path folder = StartWithExample();
    const fs::path source = folder / "MAIN.ASM";
    const std::string onDisk = kiv::test::ReadFile(source);
    ASSERT_NO_FATAL_FAILURE(TypeWatch("P1"));
    kiv::editor::CKivEditorView* main = OpenSource(source, 3);
    ASSERT_NE(main, nullptr);
    QTest::keyClicks(main, "; edited");
    QCoreApplication::processEvents();
    QPointer<kiv::ui::Document> doc = main->GetDocument();
    ASSERT_TRUE(doc->IsModified());
    ASSERT_EQ(OpenDocuments(), std::vector<std::string>{doc->GetPathName()});
    const std::string project = app.WorkSpaceTree()->GetActiveProject();
    const std::vector<std::string> tree = FileTree(), documents = OpenDocuments();
    const std::vector<std::string> watch = WatchNames(DOCKBAR_WATCH1);
    const std::string text = main->GetLineText(2);
    ASSERT_FALSE(tree.empty());

    script.Take();
    script.AnswerMessage(IDCANCEL);
    Run();
    auto asked = Questions();
    ASSERT_EQ(asked.size(), 1u) << "one question, about the edited source";
    EXPECT_EQ(asked[0].style & 0xF, UINT(MB_YESNOCANCEL));
    EXPECT_NE(asked[0].text.find("MAIN.ASM"), std::string::npos) << asked[0].text;
    EXPECT_EQ(app.WorkSpaceTree()->IsProjectClose(), 0);
    ASSERT_EQ(app.WorkSpaceTree()->GetActiveProject(), project) << "Cancel changed the project";
    EXPECT_EQ(FileTree(), tree) << "Cancel changed the file tree";
    EXPECT_EQ(OpenDocuments(), documents) << "Cancel closed a document";
    ASSERT_TRUE(doc) << "Cancel closed the edited source";
    EXPECT_TRUE(doc->IsModified()) << "Cancel dropped the edit";
    EXPECT_EQ(main->GetLineText(2), text);
    EXPECT_EQ(WatchNames(DOCKBAR_WATCH1), watch) << "Cancel emptied the watch pane";
    EXPECT_EQ(kiv::test::ReadFile(source), onDisk);
    Shot("project-close-cancelled");

    script.AnswerMessage(IDNO);
    const fs::path after = Run();
    asked = Questions();
    EXPECT_EQ(asked.size(), 1u) << "No asks once";
    const std::vector<std::string> left = OpenDocuments();
    EXPECT_EQ(std::count(left.begin(), left.end(), documents.front()), 0) << "No left the source open";
    EXPECT_EQ(kiv::test::ReadFile(source), onDisk) << "No wrote the source";
    if (after.empty())
        EXPECT_EQ(app.WorkSpaceTree()->IsProjectClose(), 1);
    else
        EXPECT_EQ(OnDisk(app.WorkSpaceTree()->GetActiveProject()), after);
    EXPECT_TRUE(script.AllAnswersUsed());
}

std::string ClosingName(const ::testing::TestParamInfo<Closing>& info) {
    switch (info.param) {
    case Closing::Close:
        return "CloseProject";
    case Closing::OpenAnother:
        return "OpenAnotherProject";
    case Closing::New:
        return "NewProject";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Commands, RoadProjectCloseAsks,
                         ::testing::Values(Closing::Close, Closing::OpenAnother, Closing::New), ClosingName);

// Status-bar pane 3 named the caret of a source closed with its project (or
// by File > Close) while the memory pane stayed visible; it names none now.
TEST_F(RoadProjectClose, TheStatusBarNamesNoCaretOfAClosedSource) {
    const fs::path folder = StartWithExample();
    Command(kShowMemory);
    ASSERT_TRUE(frame->PaneAt(DOCKBAR_DUMP)->IsPaneVisible());
    const std::pair<const char*, UINT> closings[] = {{"File > Close", kCloseDocument},
                                                     {"项目 > 关闭项目", kCloseProject}};
    for (const auto& [name, command] : closings) {
        SCOPED_TRACE(name);
        kiv::editor::CKivEditorView* main = OpenSource(folder / "MAIN.ASM", 3);
        ASSERT_NE(main, nullptr);
        KeyIn(main, Qt::Key_Down);
        const std::string caret = frame->StatusPaneText(3);
        // 行 4,列 1
        ASSERT_EQ(caret, "\xD0\xD0 4,\xC1\xD0 1");
        Command(command);
        EXPECT_EQ(frame->Area()->ActiveView(), nullptr);
        EXPECT_EQ(frame->StatusPaneText(3).find("\xD0\xD0 "), std::string::npos)
            << "still " << kiv::GbkToUtf8(frame->StatusPaneText(3));
    }
    Shot("project-closed-status");
}

} // namespace
