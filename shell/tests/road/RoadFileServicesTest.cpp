// The platform's file services as a person meets them in the program: a
// failed save says why in Chinese, a named pipe chosen as a source or a
// project is refused at once, opening a project clears what killed saves
// left beside its files, and a driver added in the device driver manager
// goes to the user's own store and is loaded from there.
#include "shell/tests/road/RoadFixture.h"

#include <QDialog>

#include "abi/CommandIds.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/UserStore.h"
#include "platform/testing/ModalDialogs.h"
#include "platform/testing/InterruptedWrite.h"
#include "platform/testing/PipeWatchdog.h"
#include "project/ProjectCtrl.h"
#include "project/ProjectCtrlMessages.h"

namespace {

namespace fs = std::filesystem;

class RoadFileServices : public road::Road {
  protected:
    std::vector<std::string> MessagesShown() { return kiv::ScriptedInteraction::MessageTexts(script.Take()); }
};

// Ctrl+S on a source the disk cannot take (here a limit on file sizes, the
// way a full disk fails a write): the message names the file and gives the
// system's reason in Chinese, and the file on disk is as it was.
TEST_F(RoadFileServices, AFailedSaveSaysWhyInChinese) {
    const fs::path folder = StartWithExample();
    const fs::path file = folder / "MAIN.ASM";
    const std::string before = kiv::test::ReadFile(file);
    kiv::editor::CKivEditorView* view = OpenSource(file, 1);
    ASSERT_NE(view, nullptr);
    QTest::keyClicks(view, "; ");
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->GetDocument()->IsModified());
    script.Take();

    {
        kiv::test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.Set());
        KeyIn(view, Qt::Key_S, Qt::ControlModifier);
    }

    const std::vector<std::string> shown = MessagesShown();
    ASSERT_EQ(shown.size(), 1u);
    const std::string path = Gbk(file);
    EXPECT_EQ(shown[0], kiv::Utf8ToGbk("不能保存文件：") + path + "\n" + kiv::Utf8ToGbk("不能写入文件\"") +
                            path + kiv::Utf8ToGbk("\"：文件太大"))
        << kiv::GbkToUtf8(shown[0]);
    EXPECT_TRUE(view->GetDocument()->IsModified());
    EXPECT_EQ(kiv::test::ReadFile(file), before);
}

// A named pipe chosen in File > Open or Project > Open stalled the program
// for ever: both are refused at once with the usual message, and the
// project stays open.
TEST_F(RoadFileServices, ANamedPipeChosenAsASourceOrAProjectIsRefusedAtOnce) {
    const fs::path folder = StartWithExample();
    const std::string project = Controller()->GetProjectFile();
    script.Take();
    const fs::path source = folder / "PIPE.ASM";
    ASSERT_TRUE(kiv::test::MakePipe(source));
    {
        kiv::test::PipeWatchdog dog(source);
        script.AnswerFiles({Gbk(source)});
        Command(ID_FILE_OPEN);
        EXPECT_FALSE(dog.Released()) << "opening the source waited for a writer";
    }
    kiv::editor::CKivEditorView* view = ActiveEditor();
    EXPECT_TRUE(!view || !kiv::SamePath(view->GetDocument()->GetPathName(), Gbk(source)))
        << "a window was opened for the pipe";
    std::vector<std::string> shown = MessagesShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(Gbk(source)), std::string::npos) << kiv::GbkToUtf8(shown[0]);

    const fs::path other = folder.parent_path() / "PIPE.kpf";
    ASSERT_TRUE(kiv::test::MakePipe(other));
    {
        kiv::test::PipeWatchdog dog(other);
        script.AnswerFiles({Gbk(other)});
        Command(ID_PROJECT_OPEN);
        EXPECT_FALSE(dog.Released()) << "opening the project waited for a writer";
    }
    shown = MessagesShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], kiv::InsertArgument(ProjectCtrlString(KIVPRJ_MSG_OPEN_FAILED), Gbk(other)));
    EXPECT_EQ(Controller()->GetProjectFile(), project);
}

// What saves killed half way left beside the project's files (hidden
// temporaries of the project file, a source and a side file, written more
// than a minute ago) is gone once the project is opened; a look-alike and
// another file's temporary stay.
TEST_F(RoadFileServices, OpeningTheProjectClearsWhatKilledSavesLeftBehind) {
    const fs::path project = CopyExample();
    const fs::path folder = project.parent_path() / "BLINK";
    fs::create_directories(folder / "System");
    struct Left {
        fs::path path;
        bool removed;
    };
    const std::vector<Left> left = {
        {project.parent_path() / ".BLINK.kpf.k2Lm9Q", true},
        {folder / ".MAIN.ASM.x7Yz0a", true},
        {folder / "System/.BLINK.bpf.Ab12Cd", true},
        {folder / ".MAIN.ASM.x7Yz0", false},   // not the program's name
        {folder / ".NOTES.TXT.x7Yz0a", false}, // not a file of the project
    };
    for (const Left& l : left) {
        { std::ofstream(l.path, std::ios::binary) << "half a save"; }
        fs::last_write_time(l.path, fs::last_write_time(l.path) - std::chrono::minutes(10));
    }
    ASSERT_NO_FATAL_FAILURE(Start(Gbk(project)));
    ASSERT_NE(Controller(), nullptr);
    for (const Left& l : left)
        EXPECT_EQ(fs::exists(l.path), !l.removed) << l.path;
}

// A system install keeps the program folder read-only and without the
// driver: Settings > Device driver manager, Tab to 添加驱动 (add driver),
// Space, the driver's install file, Enter. The driver's files go to the user's store,
// nothing to the program folder, and the program loads the driver from
// there and finds the emulator.
TEST_F(RoadFileServices, ADriverAddedInTheManagerGoesToTheUsersStoreAndIsLoaded) {
    const std::string bin = kiv::test::EnvOrEmpty("KIV_BIN_DIR");
    const std::string program = kiv::ProgramDir();
    fs::remove(fs::path(program) / "TQ38UX.so");
    fs::copy_file(fs::path(bin) / "Setupdesk.so", fs::path(program) / "Setupdesk.so",
                  fs::copy_options::overwrite_existing);
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_EQ(app.Host().State().hDriver, 0u) << "no driver to load yet";
    script.Take();
    std::vector<std::string> listing;
    for (const auto& e : fs::directory_iterator(program))
        listing.push_back(e.path().filename().string());
    std::sort(listing.begin(), listing.end());

    const std::string inf = bin + "/drivers/TQ38UX/TQ38UX.inf";
    script.AnswerFiles({inf});
    bool shown = false;
    kiv::test::WhenModalFocused([&](QWidget* dialog, QWidget* focus) {
        shown = dialog->findChild<QWidget*>("11002") != nullptr;
        // Tab past 确定 to 添加驱动, Space presses it.
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(focus, Qt::Key_Tab);
            focus = QApplication::focusWidget();
            ASSERT_TRUE(focus && dialog->isAncestorOf(focus));
        }
        ASSERT_EQ(focus->objectName(), "11002");
        QTest::keyClick(focus, Qt::Key_Space);
        focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && dialog->isAncestorOf(focus));
        QTest::keyClick(focus, Qt::Key_Return); // 确定(&O), the default
        if (dialog->isVisible()) dialog->close();
    });
    Command(ID_SETTINGS_DRIVER_MANAGER);
    ASSERT_TRUE(shown) << "the device driver manager did not come up";
    EXPECT_TRUE(script.AllAnswersUsed());
    EXPECT_TRUE(MessagesShown().empty());

    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(program))
        after.push_back(e.path().filename().string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, listing) << "nothing is written beside the program";
    EXPECT_TRUE(kiv::FindInstalledDriverFile("TQ38UX.dll"));
    ASSERT_NE(app.Host().State().hDriver, 0u) << "the added driver was not loaded";
    EXPECT_EQ(kiv::ModulePath(app.Host().State().hDriver),
              kiv::JoinPath(kiv::UserStoreDir(), "KivDriver.so"));
    EXPECT_TRUE(PollUntilIdentified()) << "the emulator was not found through the added driver";
}

} // namespace
