// Files coming into a project through the real main window, as a person
// brings them: archives imported from the Project menu by its keys.
#include "shell/tests/road/RoadFixture.h"

#include <QMenu>

#include <map>

#include "project/ProjectArchive.h"

namespace {

namespace fs = std::filesystem;
using road::Road;

class RoadProjectFiles : public Road {
  protected:
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const auto& r : script.requests())
            if (r.kind == kiv::ScriptedInteraction::Kind::Message) texts.push_back(r.text);
        return texts;
    }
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

} // namespace
