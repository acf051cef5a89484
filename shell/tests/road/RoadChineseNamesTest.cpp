// A project in a tree of Chinese folder and file names, walked as a person
// walks it: every name reaches the disk as it was given, and every path a
// window shows reads as the name on disk. A name with a character GBK lacks
// is refused where it is chosen.
#include "shell/tests/road/RoadFixture.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "abi/CommandIds.h"
#include "project/ManagerCtrl.h"
#include "project/ProjectArchive.h"
#include "project/dialogs/FindDialogs.h"
#include "project/dialogs/ProjectOutputWindow.h"

namespace {

namespace fs = std::filesystem;

// The names, as the system spells them (UTF-8).
const std::string kWork = "\xE9\xA1\xB9\xE7\x9B\xAE \xE7\x9B\xAE\xE5\xBD\x95"; // 项目 目录
const std::string kProject = "\xE9\x97\xAA\xE7\x81\xAF";                       // 闪灯
const std::string kMain = "\xE4\xB8\xBB\xE7\xA8\x8B\xE5\xBA\x8F.ASM";          // 主程序.ASM
const std::string kDelay = "\xE5\xBB\xB6\xE6\x97\xB6.ASM";                     // 延时.ASM
const std::string kEmoji = "\xF0\x9F\x98\x80.ASM";                             // 😀.ASM

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

class RoadChineseNames : public road::Road {
  protected:
    // The text of a pane's text box ("" when it has none).
    QString PaneText(int number) {
        kiv::ui::Pane* pane = frame->PaneAt(number);
        auto* text = pane ? pane->findChild<QPlainTextEdit*>() : nullptr;
        return text ? text->toPlainText() : QString();
    }
    // The File menu's recent files as drawn, built as the menu opens.
    QStringList RecentFiles() {
        QStringList entries;
        for (QMenu* menu : frame->findChildren<QMenu*>()) {
            emit menu->aboutToShow();
            for (QAction* a : menu->actions())
                if (kiv::ui::CommandOf(a) >= ID_FILE_RECENT_FIRST &&
                    kiv::ui::CommandOf(a) <= ID_FILE_RECENT_LAST && a->isVisible())
                    entries << a->text();
        }
        return entries;
    }
    // The messages the program showed through the scripted service.
    std::vector<std::string> Messages() { return kiv::ScriptedInteraction::MessageTexts(script.requests()); }
    // Every name below folder reads as UTF-8 with no sign of GBK bytes read
    // as UTF-8 or the reverse.
    static void ExpectNamesAsGiven(const fs::path& folder) {
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            const QString name = Q(e.path().filename().string());
            EXPECT_FALSE(name.contains(QChar::ReplacementCharacter)) << e.path();
            EXPECT_FALSE(name.contains(QString::fromUtf8("椤")) || name.contains(QString::fromUtf8("鐩")))
                << e.path();
        }
    }
};

TEST_F(RoadChineseNames, NewProjectBuildsAndEveryWindowShowsThePathsAsNamed) {
    if (!road::PeerAvailable()) GTEST_SKIP() << "s51 (sdcc-ucsim) or srec_cat is not installed";
    ASSERT_NO_FATAL_FAILURE(Start());
    const fs::path work = road::FreshFolder(scratch, "road-cn") / kWork;
    fs::create_directories(work);
    const fs::path folder = NewProject(work, kProject);
    ASSERT_FALSE(folder.empty());
    const fs::path projectFile = work / (kProject + ".kpf");
    EXPECT_TRUE(fs::exists(projectFile));
    fs::copy_file(road::ExampleSources() / "MAIN.ASM", folder / kMain);
    fs::copy_file(road::ExampleSources() / "DELAY.ASM", folder / kDelay);
    fs::copy_file(road::ExampleSources() / "DELAY.ASM", folder / kEmoji);

    // The add-files dialog refuses the name GBK cannot hold and stays for
    // the others.
    AddFiles(folder, {kEmoji, kMain, kDelay});
    const auto refused = Messages();
    ASSERT_EQ(refused.size(), 1u) << "the name GBK cannot hold is refused once, with a message";
    EXPECT_NE(refused[0].find("GBK"), std::string::npos);
    CKivGroup* group = Controller()->GetKivGroup();
    ASSERT_EQ(group->GetItemChildCount(KIV_GROUP_SOURCE), 2);
    EXPECT_EQ(OnDisk(group->GetItem(KIV_GROUP_SOURCE, 0)->szPath), folder / kMain);
    EXPECT_EQ(OnDisk(group->GetItem(KIV_GROUP_SOURCE, 1)->szPath), folder / kDelay);

    // Ctrl+F8 builds with qas and qlk and loads; the build pane shows the
    // project's path as it is named.
    ASSERT_NO_FATAL_FAILURE(BuildAndLoad());
    EXPECT_TRUE(fs::path(omf).parent_path().string().find(kWork) != std::string::npos) << omf;
    const QString build = PaneText(10);
    EXPECT_TRUE(build.contains(Q(kWork + "/" + kProject + ".kpf"))) << build.toStdString();
    EXPECT_TRUE(build.contains(Q(kMain))) << build.toStdString();
    QPlainTextEdit* pane = road::BuildPaneText(frame);
    ASSERT_NE(pane, nullptr);
    pane->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    const QImage shot = frame->grab().toImage();
    shot.save(road::ArtifactFolder() + "/08-chinese-tree-built.png");
    road::ExpectDrawnWithGlyphs(pane, frame, shot, Q(kWork));
    for (const char* listing : {"\xE4\xB8\xBB\xE7\xA8\x8B\xE5\xBA\x8F.LST", "\xE5\xBB\xB6\xE6\x97\xB6.LST"})
        EXPECT_TRUE(fs::exists(folder / listing) || fs::exists(folder / "Debug" / listing)) << listing;

    // Find in files over the project's folder lists the lines under their
    // files' names.
    WhenModal<CFilesFindDialog>([](CFilesFindDialog* dialog) {
        auto* text = dialog->findChild<QComboBox*>(QString::number(CFilesFindDialog::IDC_TEXT));
        text->setEditText(QStringLiteral("DELAY"));
        dialog->findChild<QPushButton*>(QStringLiteral("1092"))->click();
    });
    Command(ID_EDIT_FIND_IN_FILES);
    const QString found = PaneText(9);
    EXPECT_TRUE(found.contains(Q(kWork + "/" + kProject + "/" + kMain + "("))) << found.toStdString();

    // The source opened becomes a recent file, shown by its name; the
    // project is in the known-projects list by its name.
    ASSERT_NE(OpenSource(folder / kMain), nullptr);
    const QStringList recent = RecentFiles();
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_TRUE(recent.front().endsWith(Q(kWork + "/" + kProject + "/" + kMain)))
        << recent.front().toStdString();
    CManagerCtrl* known = Controller()->GetManagerCtrl();
    ASSERT_NE(known, nullptr);
    EXPECT_GE(known->IsInManager(Gbk(projectFile).c_str()), 1) << "the new project is not a known project";
    frame->PaneAt(DOCKBAR_WORKSPACE1)->ShowPane(true, false);
    QCoreApplication::processEvents();
    auto* manager = frame->PaneAt(DOCKBAR_WORKSPACE1)->findChild<QTreeWidget*>();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->findItems(Q(kProject), Qt::MatchContains | Qt::MatchRecursive).isEmpty());

    // Files dropped on the main window: a Chinese name opens, the name GBK
    // cannot hold is refused with the same message as in the dialog.
    auto drop = [&](const fs::path& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(Q(file.string()))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame, &event);
        Poll(2);
    };
    drop(folder / kDelay);
    EXPECT_EQ(ActiveFileName(), Gbk(kDelay));
    drop(folder / kEmoji);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[1], Messages()[0]) << "the drop is refused as the dialog refused it";
    EXPECT_EQ(ActiveFileName(), Gbk(kDelay));

    // Closing the project writes its side files beside it under its name;
    // opening it again reopens the source from them.
    Command(ID_FILE_CLOSE);
    Command(ID_FILE_CLOSE);
    Command(ID_PROJECT_CLOSE);
    EXPECT_EQ(app.WorkSpaceTree()->IsProjectClose(), 1);
    EXPECT_TRUE(fs::exists(folder / "System" / (kProject + ".ofl")) ||
                fs::exists(folder / (kProject + ".ofl")))
        << "no list of open documents under the project's name";
    ExpectNamesAsGiven(work);
    EXPECT_EQ(Messages().size(), 2u) << "a message besides the refusals: " << Messages().back();
}

// The example in a Chinese folder, opened from the command line: exported
// into an archive (refused while the folder holds a name GBK lacks) and
// imported into another Chinese folder, where it opens under its names.
TEST_F(RoadChineseNames, ExampleExportsAndImportsInChineseFolders) {
    fs::copy_file(fs::path(road::EnvOrEmpty("KIV_BIN_DIR")) / "Tuckbox.so",
                  fs::path(kiv::ProgramDir()) / "Tuckbox.so");
    const fs::path root = road::FreshFolder(scratch, "road-cn-archive");
    const fs::path folder = StartWithExample(root / kWork);
    ASSERT_NE(Controller(), nullptr);
    EXPECT_TRUE(OnDisk(app.WorkSpaceTree()->GetActiveProject()) == root / kWork / "BLINK.kpf")
        << app.WorkSpaceTree()->GetActiveProject();
    fs::copy_file(folder / "DELAY.ASM", folder / kDelay);
    fs::copy_file(folder / "DELAY.ASM", folder / kEmoji);
    const fs::path exported = root / "\xE5\xAF\xBC\xE5\x87\xBA"; // 导出
    fs::create_directories(exported);
    auto exportTo = [&](const fs::path& where) {
        WhenModal<CProjectOutputWindow>([where](CProjectOutputWindow* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>(QString::number(CProjectOutputDialog::IDC_FOLDER));
            edit->setText(Q(where.string()));
            dialog->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
        });
        Command(ID_PROJECT_EXPORT);
    };
    exportTo(exported);
    EXPECT_FALSE(fs::exists(exported / "BLINK.kzf"))
        << "a file named with a character GBK lacks was left out";
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find(kiv::Utf8ToGbk(kWork + "/BLINK/")), std::string::npos) << Messages()[0];

    fs::remove(folder / kEmoji);
    exportTo(exported);
    ASSERT_TRUE(fs::exists(exported / "BLINK.kzf")) << Messages().back();

    // Imported into another work folder: the files come out under their names.
    const fs::path other = root / "\xE5\xAF\xBC\xE5\x85\xA5 \xE7\x9B\xAE\xE5\xBD\x95"; // 导入 目录
    fs::create_directories(other);
    kiv::CopyWholeToField(app.Host().Block()->pWorkPath->szWorkDir, Gbk(other));
    script.AnswerFiles({Gbk(exported / "BLINK.kzf")});
    script.AnswerMessage(IDOK); // a project of that file name is known: it is replaced
    Command(ID_PROJECT_IMPORT);
    EXPECT_TRUE(fs::exists(other / "BLINK.kpf"));
    EXPECT_TRUE(fs::exists(other / "BLINK" / kDelay));
    EXPECT_EQ(OnDisk(app.WorkSpaceTree()->GetActiveProject()), other / "BLINK.kpf");
    ExpectNamesAsGiven(root);
    ASSERT_EQ(Messages().size(), 2u) << Messages().back();
    EXPECT_NE(Messages()[1].find(Gbk(other / "BLINK.kpf")), std::string::npos) << Messages()[1];
}

} // namespace
