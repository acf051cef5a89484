// Files coming into a project through the real main window, as a person
// brings them: archives imported from the Project menu by its keys, and new
// sources made with the new-file wizard from the file tree.
#include "shell/tests/road/RoadFixture.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <map>

#include "platform/testing/ModalDialogs.h"
#include "platform/ui/QtText.h"
#include "project/ProjectArchive.h"
#include "project/ProjectCtrlMessages.h"

namespace {

namespace fs = std::filesystem;
using road::Road;

class RoadProjectFiles : public Road {
  protected:
    std::vector<std::string> Messages() { return kiv::ScriptedInteraction::MessageTexts(script.requests()); }
    // A menu item chosen by its keys on the focused widget: Alt and the
    // menu's letter, then the item's.
    void MenuKeys(Qt::Key menuKey, Qt::Key itemKey) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no widget has the focus";
        QTest::keyClick(focus, menuKey, Qt::AltModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "Alt opened no menu";
        QTest::keyClick(menu, itemKey);
        Poll(3);
    }
    static std::map<std::string, std::string> TreeWithContents(const fs::path& root) {
        std::map<std::string, std::string> tree;
        for (const auto& e : fs::recursive_directory_iterator(root))
            tree[fs::relative(e.path(), root).string()] =
                e.is_directory() ? "<folder>" : kiv::test::ReadFile(e.path().string());
        return tree;
    }
};

// Project > 导入项目 (Alt+P, I) on a zip bomb (the project file of 64 MiB of
// zeros packed by zip) and on an archive without a project file: each is
// refused with a message naming its cause, the work folder holds what it
// held, and the example stays open.
TEST_F(RoadProjectFiles, ImportingABombOrAnArchiveWithoutAProjectLeavesNothing) {
    fs::copy_file(fs::path(road::EnvOrEmpty("KIV_BIN_DIR")) / "Tuckbox.so",
                  fs::path(kiv::ProgramDir()) / "Tuckbox.so");
    const fs::path folder = StartWithExample();
    const std::string example = app.WorkSpaceTree()->GetActiveProject();
    const fs::path work = road::FreshFolder(scratch, "road-import"),
                   made = road::FreshFolder(scratch, "road-kzf");
    kiv::test::WriteFile((work / "BLINK" / "notes.txt").string(), "the user's");
    kiv::CopyWholeToField(app.Host().Block()->pWorkPath->szWorkDir, Gbk(work));
    const auto before = TreeWithContents(work);

    // Bundles: the 512-byte header, then records of a name and a length.
    auto record = [](const std::string& name, std::uint32_t length) {
        std::string r(1, char(name.size()));
        r += name;
        for (int i = 0; i < 4; ++i)
            r += char((length >> (8 * i)) & 0xFF);
        return r;
    };
    const std::string header(kBundleHeaderSize, 'h');
    kiv::test::WriteFile((made / "start").string(), header + record(".\\BLINK.kpf", 64u << 20));
    kiv::test::WriteFile((made / "BLINK1A2B3C").string(), header + record(".\\BLINK\\MAIN.ASM", 5) + "  END");
    using kiv::test::ShellQuote;
    const std::string at = ShellQuote(made.string());
    ASSERT_EQ(kiv::test::RunShell("cd " + at +
                                  " && { cat start; head -c 64M /dev/zero; } | zip -q -9 Bomb.kzf - && "
                                  "zip -q NoProject.kzf BLINK1A2B3C")
                  .status,
              0);

    const std::pair<const char*, unsigned> archives[] = {{"Bomb.kzf", KIVPROJECT_MSG_TOO_LARGE},
                                                         {"NoProject.kzf", KIVPROJECT_MSG_NOT_A_PROJECT}};
    QWidget* tree = QApplication::focusWidget(); // the file tree, as the project opened
    for (const auto& [name, cause] : archives) {
        SCOPED_TRACE(name);
        // Back in the file tree, as a person clicks there after a message.
        if (tree && !QApplication::focusWidget()) {
            frame->activateWindow();
            QCoreApplication::processEvents();
            tree->setFocus();
        }
        script.Take();
        script.AnswerFiles({Gbk(made / name)});
        ASSERT_NO_FATAL_FAILURE(MenuKeys(Qt::Key_P, Qt::Key_I));
        ASSERT_EQ(Messages().size(), 1u) << "no word on the refused import";
        EXPECT_EQ(Messages()[0], kiv::InsertArgument(KivProjectString(cause), Gbk(made / name)));
        EXPECT_TRUE(TreeWithContents(work) == before) << "the work folder changed";
        EXPECT_EQ(app.WorkSpaceTree()->GetActiveProject(), example);
    }
    EXPECT_TRUE(fs::exists(folder / "MAIN.ASM"));
}

// The new-file wizard opened from the file tree's source group (the menu
// key, then N) on the example, which holds DELAY.ASM. The name DELAY is
// refused with the project's own message at Finish (Alt+O) and when the user
// leaves the name (Alt+N); the wizard stays on the name and nothing is
// written. UART is then made and joins the project.
TEST_F(RoadProjectFiles, TheNewFileWizardRefusesANameOfTheProjectBeforeWritingAnything) {
    fs::copy_file(fs::path(road::EnvOrEmpty("KIV_BIN_DIR")) / "Scaffold.so",
                  fs::path(kiv::ProgramDir()) / "Scaffold.so");
    const fs::path folder = StartWithExample();
    ASSERT_TRUE(fs::exists(folder / "DELAY.ASM"));
    auto* tree = qobject_cast<QTreeWidget*>(QApplication::focusWidget());
    ASSERT_NE(tree, nullptr) << "the file tree has not the focus";
    // Down the tree by keys to the source group.
    const QString sources = kiv::ui::FromGbk("\xd4\xb4\xce\xc4\xbc\xfe\xd7\xe9"); // 源文件组
    QTest::keyClick(tree, Qt::Key_Home);
    for (int i = 0; i < 8 && tree->currentItem() && tree->currentItem()->text(0) != sources; ++i)
        QTest::keyClick(tree, Qt::Key_Down);
    ASSERT_TRUE(tree->currentItem() && tree->currentItem()->text(0) == sources);
    const auto before = TreeWithContents(folder);
    const std::string refused =
        kiv::InsertArgument(ProjectCtrlString(KIVPRJ_MSG_FILE_IN_PROJECT), Gbk(folder / "DELAY.asm"));

    bool driven = false, finished = false;
    kiv::test::WhenModalFocused([&](QWidget* wizard, QWidget* name) {
        driven = true;
        [&] {
            ASSERT_EQ(wizard->objectName(), QStringLiteral("TFrm_NewFile"));
            ASSERT_TRUE(qobject_cast<QLineEdit*>(name)) << "the name box has not the focus";
            QTest::keyClicks(name, QStringLiteral("DELAY"));
            for (Qt::Key button : {Qt::Key_O, Qt::Key_N}) { // Finish, then Next
                script.Take();
                QTest::keyClick(QApplication::focusWidget(), button, Qt::AltModifier);
                // A button's key presses it as a click does, a moment later.
                (void)QTest::qWaitFor([&] { return !script.requests().empty(); }, 2000);
                ASSERT_EQ(Messages(), std::vector<std::string>{refused});
                ASSERT_TRUE(wizard->isVisible());
                EXPECT_EQ(wizard->windowTitle(), kiv::ui::FromGbk("\xd0\xc2\xbd\xa8\xce\xc4\xbc\xfe\xcf\xf2"
                                                                  "\xb5\xbc-\xb5\xda"
                                                                  "1\xb2\xbd")) // 新建文件向导-第1步
                    << "the wizard left the name";
                EXPECT_EQ(QApplication::focusWidget(), name);
                EXPECT_TRUE(TreeWithContents(folder) == before) << "a file was written under a refused name";
            }
            // The name corrected: the files are made.
            QTest::keyClicks(name, QStringLiteral("UART")); // over the selected name
            QTest::keyClick(name, Qt::Key_O, Qt::AltModifier);
            finished = true;
        }();
        if (!finished) wizard->close(); // after a failure
    });
    // The menu key: the tree's menu, and N in it.
    QTimer::singleShot(0, [] {
        if (QWidget* menu = QApplication::activePopupWidget()) QTest::keyClick(menu, Qt::Key_N);
    });
    const QPoint at = tree->visualItemRect(tree->currentItem()).center();
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, tree->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(tree, &menuKey);
    Poll(3);
    ASSERT_TRUE(driven) << "the menu key and N opened no wizard";
    EXPECT_TRUE(fs::exists(folder / "UART.asm"));
    EXPECT_TRUE(fs::exists(folder / "UART.inc"));
    EXPECT_FALSE(fs::exists(folder / "DELAY.asm"));
    EXPECT_FALSE(fs::exists(folder / "DELAY.inc"));
    ASSERT_NE(Controller(), nullptr);
    EXPECT_TRUE(Controller()->IsFileInSourceGroup(Gbk(folder / "UART.asm").c_str()));
}

} // namespace
