// The new-project wizard, the conversion dialog, the export window and the
// find windows on a real project controller; end to end: a project made
// through the wizard with the example's sources builds with qas and qlk and
// goes out and comes back through the export window and the archiver.
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "builder/tests/QasProgram.h"
#include "project/FindEngine.h"
#include "project/dialogs/ConvertProjectDialog.h"
#include "project/dialogs/FindDialogs.h"
#include "project/dialogs/NewProjectDialog.h"
#include "project/dialogs/ProjectOutputWindow.h"
#include "project/dialogs/tests/DialogRig.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

// Runs the wizard as a shown window without a modal loop, so a test can click a button and look at
// the result on its next line. The wizard edits the controller's temporary copy, which Open starts
// and TearDown ends.
class WizardTest : public DialogRig {
  protected:
    // The wizard on the controller's temporary copy, as NewProject runs it.
    CNewProjectDialog& Open() {
        // The temporary mode comes first, so that InitData and everything the wizard sets work on
        // the copy.
        ctrl->SetTempModule();
        ctrl->InitData();
        wizard = std::make_unique<CNewProjectDialog>(*ctrl, tmp.path().c_str());
        // ASSERT_TRUE returns without a value and would not compile in a function that returns a
        // reference, hence EXPECT_TRUE.
        EXPECT_TRUE(wizard->Create());
        wizard->show();
        return *wizard;
    }
    // The order counts: the wizard refers to the controller and its copy, so it goes first, then
    // the temporary mode ends, and only then does the rig take down the controller.
    void TearDown() override {
        wizard.reset();
        ctrl->CleanTempModule();
        DialogRig::TearDown();
    }
    void Next() { wizard->NextButton()->click(); }
    void Back() { wizard->BackButton()->click(); }
    QLineEdit* Name() { return wizard->LocationPage()->NameEdit(); }
    // One column of a list, "|" between the rows.
    std::string Column(CFileGroupListPage* page, int column) {
        // Texts are read from the widget and not from the model, so a test can compare what the
        // user sees with what the project holds.
        QStringList out;
        for (int r = 0; r < page->List()->rowCount(); ++r)
            out << page->List()->item(r, column)->text();
        return out.join('|').toStdString();
    }
    std::string Row(CFileGroupListPage* page, int row) {
        return page->List()->item(row, 0)->text().toStdString();
    }
    std::unique_ptr<CNewProjectDialog> wizard;
};

TEST_F(WizardTest, UbrofCannotLeaveTheFirstStep) {
    Open();
    EXPECT_EQ(wizard->m_nCurStep, 0);
    EXPECT_EQ(wizard->PictureId(), 852);
    EXPECT_EQ(wizard->windowTitle(), QString::fromUtf8("新建项目"));
    EXPECT_TRUE(wizard->NextButton()->isEnabled());
    EXPECT_FALSE(wizard->FinishButton()->isEnabled());
    // The radio button writes the format into the project at the click, without waiting for Next.
    // Format 1 then disables Next, and format 0 enables it again.
    wizard->FormatPage()->findChild<QRadioButton*>("1001")->click();
    EXPECT_EQ(GetProjectFormat(ctrl->GetKivProject()), 1);
    EXPECT_FALSE(wizard->NextButton()->isEnabled());
    EXPECT_FALSE(wizard->FinishButton()->isEnabled());
    // Qt ignores click() on a disabled button, so the step has to stay at 0.
    Next();
    EXPECT_EQ(wizard->m_nCurStep, 0);
    wizard->FormatPage()->findChild<QRadioButton*>("1000")->click();
    EXPECT_EQ(GetProjectFormat(ctrl->GetKivProject()), 0);
    EXPECT_TRUE(wizard->NextButton()->isEnabled());
    Next();
    EXPECT_EQ(wizard->m_nCurStep, 1);
    // Picture numbers follow the steps: 852 for step 0, 853 for step 1, and 855 and 856 for steps
    // 3 and 4 in the tests below.
    EXPECT_EQ(wizard->PictureId(), 853);
    const QLabel* picture = wizard->findChild<QLabel*>("1000");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().size(), QSize(150, 300));
}

TEST_F(WizardTest, ProjectNamesFollowTheRules) {
    Open();
    Next();
    // "taken" has only allowed characters, so it gets past that check and is refused for the
    // existing file alone.
    WriteFile(tmp / "taken.kpf", "[Project]\n");
    // All its characters are allowed, so only the length of 256 can be the reason for the refusal,
    // which uses the same message as a bad character.
    const std::string longName(256, 'a');
    const struct {
        std::string name;
        unsigned message; // 0: accepted
    } cases[] = {
        {"", KIVPROJECT_MSG_PROJECT_NAME_EMPTY},
        {"a b", KIVPROJECT_MSG_PROJECT_NAME_CHARS},
        {"a-b", KIVPROJECT_MSG_PROJECT_NAME_CHARS},
        {"a*", KIVPROJECT_MSG_PROJECT_NAME_CHARS},
        {"../x", KIVPROJECT_MSG_PROJECT_NAME_CHARS},
        {longName, KIVPROJECT_MSG_PROJECT_NAME_CHARS},
        {"taken", KIVPROJECT_MSG_PROJECT_EXISTS},
        {"项目", 0},
        {"Blink_2", 0},
    };
    for (const auto& c : cases) {
        // Taking the recorded requests empties the list, so each count below belongs to one name.
        ui.Take();
        Name()->setText(QString::fromUtf8(c.name.c_str()));
        // Validate is called directly, so an accepted name does not move the wizard on and the
        // same page serves every case.
        EXPECT_EQ(wizard->LocationPage()->Validate(), c.message == 0) << c.name;
        if (c.message) {
            EXPECT_EQ(ShownProject(c.message), 1) << c.name;
            EXPECT_EQ(wizard->focusWidget(), Name()) << c.name;
        } else {
            EXPECT_TRUE(ui.requests().empty()) << c.name;
            // An accepted name is stored as a path in GBK without an extension: "Blink_2" gives
            // the temporary folder followed by "Blink_2".
            EXPECT_EQ(std::string(GetProjectPath(ctrl->GetKivProject())), tmp / kiv::Utf8ToGbk(c.name));
        }
    }
    // A refused name keeps the wizard on its step.
    Name()->setText("a-b");
    Next();
    EXPECT_EQ(wizard->m_nCurStep, 1);
    EXPECT_TRUE(wizard->LocationPage()->isVisible());
}

// While the alias is untouched, each change of the name is copied into it. The first key typed
// into the alias box ends that for good, even though the name goes on changing.
TEST_F(WizardTest, AliasFollowsTheNameUntilTheUserTypesOne) {
    Open();
    Next();
    EXPECT_EQ(wizard->focusWidget(), Name()); // typing goes to the name at once
    EXPECT_FALSE(wizard->NextButton()->isEnabled());
    QTest::keyClicks(Name(), "blink");
    EXPECT_TRUE(wizard->NextButton()->isEnabled());
    EXPECT_TRUE(wizard->FinishButton()->isEnabled());
    EXPECT_EQ(wizard->LocationPage()->AliasEdit()->text(), QStringLiteral("blink"));
    // The alias box was filled by the program here, and that must not count as an edit, or the
    // alias would stop following after the first letter.
    EXPECT_EQ(wizard->LocationPage()->m_bAliasEdited, 0);
    EXPECT_EQ(wizard->LocationPage()->LocationEdit()->text().toStdString(), tmp / "blink/");
    QTest::keyClicks(wizard->LocationPage()->AliasEdit(), "Led");
    // The alias had become "blinkLed" by typing at its end. If it still followed the name, this
    // key would turn it into "blink2".
    QTest::keyClicks(Name(), "2");
    EXPECT_EQ(wizard->LocationPage()->AliasEdit()->text(), QStringLiteral("blinkLed"));
    // Both values are already in the project although Next was not clicked, so the page writes
    // them as they are typed.
    EXPECT_STREQ(GetProjectAlias(ctrl->GetKivProject()), "blinkLed");
    EXPECT_STREQ(GetProjectName(ctrl->GetKivProject()), "blink2");
    // Emptying the name disables Next and Finish again.
    Name()->clear();
    EXPECT_FALSE(wizard->NextButton()->isEnabled());
    EXPECT_FALSE(wizard->FinishButton()->isEnabled());
}

TEST_F(WizardTest, GroupPagesNumberTheCompileOrderAndFollowMoves) {
    Open();
    Next();
    QTest::keyClicks(Name(), "groups");
    Next();
    EXPECT_EQ(wizard->m_nCurStep, 2);
    // Entering the option step asks the pages once for a default output name. FakeStep3 fills an
    // empty box with the project's name, here "groups".
    EXPECT_EQ(FakeStep3::last->outputInits, 1);
    EXPECT_EQ(FakeStep3::last->output->text(), QStringLiteral("groups"));
    Next();
    ASSERT_EQ(wizard->m_nCurStep, 3);
    EXPECT_EQ(wizard->PictureId(), 855);
    CFileGroupsPage* groups = wizard->GroupsPage();
    CFileGroupListPage* sources = groups->ListPage(1);
    std::vector<std::string> files{Source("a.asm"), Source("b.asm"), Source("c.asm")};
    // 0xA1 addresses the source group and 0xA2 the header group. The vector is passed by address,
    // so it only has to live until SendMessage returns.
    EXPECT_EQ(SendMessage(sources->GetSafeHwnd(), UM_ADD_FILE, 0xA1, reinterpret_cast<LPARAM>(&files)), 1);
    std::vector<std::string> headers{Source("board.h")};
    SendMessage(groups->ListPage(2)->GetSafeHwnd(), UM_ADD_FILE, 0xA2, reinterpret_cast<LPARAM>(&headers));
    // The third column is the place in the compile order, counted from 0. Headers are not compiled
    // and show "--" instead.
    EXPECT_EQ(Column(sources, 2), "0|1|2");
    EXPECT_EQ(Column(groups->ListPage(2), 2), "--");
    EXPECT_FALSE(sources->List()->item(0, 1)->text().isEmpty()); // the language

    sources->SelectRow(0);
    EXPECT_FALSE(groups->ButtonById(CFileGroupsPage::IDC_UP)->isEnabled());
    EXPECT_TRUE(groups->ButtonById(CFileGroupsPage::IDC_DOWN)->isEnabled());
    // Moving a.asm down turns a, b, c into b, a, c. The numbers belong to the rows and still read
    // 0, 1, 2, while the selection goes along with the file to row 1.
    groups->ButtonById(CFileGroupsPage::IDC_DOWN)->click();
    EXPECT_EQ(Row(sources, 1), files[0]);
    EXPECT_EQ(Column(sources, 2), "0|1|2");
    EXPECT_EQ(sources->SelectedRow(), 1);
    // The model has to be reordered with the list, since the order of its entries is the one the
    // project keeps.
    EXPECT_EQ(std::string(ctrl->GetKivGroup()->GetItem(KIV_GROUP_SOURCE, 1)->szPath), files[0]);
    sources->SelectRow(2);
    EXPECT_FALSE(groups->ButtonById(CFileGroupsPage::IDC_DOWN)->isEnabled());
    // From b, a, c the last row moves up, giving b, c, a, so c.asm is now at place 1 in both the
    // model and the list.
    groups->ButtonById(CFileGroupsPage::IDC_UP)->click();
    EXPECT_EQ(std::string(ctrl->GetKivGroup()->GetItem(KIV_GROUP_SOURCE, 1)->szPath), files[2]);
    EXPECT_EQ(Row(sources, 1), files[2]);
    // The selection moved with c.asm, so Delete removes that file. b and a remain and are
    // renumbered 0 and 1.
    groups->ButtonById(CFileGroupsPage::IDC_DELETE)->click();
    EXPECT_EQ(Column(sources, 2), "0|1");
    EXPECT_EQ(ctrl->GetKivGroup()->GetItemChildCount(KIV_GROUP_SOURCE), 2);

    // Only the header tab offers "自动添加"; the output tab's buttons are off.
    EXPECT_TRUE(groups->ButtonById(CFileGroupsPage::IDC_AUTO_ADD)->isHidden());
    EXPECT_TRUE(groups->ButtonById(CFileGroupsPage::IDC_NEW)->isHidden());
    groups->SelectGroup(2);
    EXPECT_FALSE(groups->ButtonById(CFileGroupsPage::IDC_AUTO_ADD)->isHidden());
    EXPECT_EQ(groups->ButtonById(CFileGroupsPage::IDC_AUTO_ADD)->text(), QString::fromUtf8("自动添加"));
    groups->SelectGroup(4);
    EXPECT_EQ(groups->ListPage(4)->List()->rowCount(), 2); // link map and HEX image
    // A row is selected so that a missing selection cannot explain the disabled buttons. With the
    // first of two rows selected, Down would be enabled on the source tab.
    groups->ListPage(4)->SelectRow(0);
    for (int id : {CFileGroupsPage::IDC_ADD, CFileGroupsPage::IDC_IMPORT, CFileGroupsPage::IDC_DELETE,
                   CFileGroupsPage::IDC_UP, CFileGroupsPage::IDC_DOWN})
        EXPECT_FALSE(groups->ButtonById(id)->isEnabled()) << id;
    EXPECT_TRUE(groups->ButtonById(CFileGroupsPage::IDC_AUTO_ADD)->isHidden());
}

// The summary is put together each time the last step is entered, so a second visit must replace
// the text and not append to it.
TEST_F(WizardTest, BackAndForthShowsOneSummary) {
    Open();
    Next();
    QTest::keyClicks(Name(), "sum");
    Next();
    Next();
    Next();
    ASSERT_EQ(wizard->m_nCurStep, 4);
    EXPECT_EQ(wizard->PictureId(), 856);
    EXPECT_FALSE(wizard->NextButton()->isEnabled());
    Back();
    EXPECT_EQ(wizard->m_nCurStep, 3);
    Next();
    // The reference is taken after the second visit, so the checks below read the text that visit
    // left.
    const std::string& text = wizard->SummaryPage()->m_strSummary;
    const std::string rule = std::string(38, '=') + "\r\n";
    // The first and the last place of the rule are the same only if it occurs once. A summary
    // appended to the old one would have two.
    EXPECT_EQ(text.find(rule), text.rfind(rule));
    // The first line break directly follows "格式: 0", so the format line comes first in the text.
    EXPECT_EQ(text.find("\r\n"), text.find(kiv::Utf8ToGbk("格式: 0\r\n")) + kiv::Utf8ToGbk("格式: 0").size());
    EXPECT_NE(text.find(kiv::Utf8ToGbk("名字: sum\r\n")), std::string::npos);
    EXPECT_NE(text.find(kiv::Utf8ToGbk("路径: ") + (tmp / "sum") + "\r\n"), std::string::npos);
    // One line per entry of the model after the rule.
    const std::string entries = text.substr(text.find(rule) + rule.size());
    // Each entry ends in one line feed, so counting them gives the number of entries, which must
    // equal the count of the model.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), '\n'), ctrl->GetKivGroup()->GetUsedCounts());
    EXPECT_NE(wizard->SummaryPage()->findChild<QPlainTextEdit*>("1019")->toPlainText().indexOf("sum"), -1);
}

TEST_F(WizardTest, FolderThatCannotBeMadeKeepsTheWizardOpen) {
    Open();
    Next();
    // A plain file already has the name of the project folder, so the folder cannot be created
    // whatever the rights of the user are.
    WriteFile(tmp / "clash", "a file where the folder would go\n");
    QTest::keyClicks(Name(), "clash");
    wizard->FinishButton()->click();
    EXPECT_EQ(ShownProject(KIVPROJECT_MSG_FOLDER_FAILED), 1);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->IsNewProjectOK(), 0);
    ui.Take();
    Name()->setText("fine");
    // Finish is clicked from the name step, so it has to do without the later steps and still
    // create the folder with its System subfolder.
    wizard->FinishButton()->click();
    EXPECT_TRUE(ui.requests().empty());
    EXPECT_EQ(wizard->result(), IDOK);
    EXPECT_EQ(wizard->IsNewProjectOK(), 1);
    EXPECT_TRUE(fs::is_directory(tmp / "fine/System"));
}

TEST_F(WizardTest, KeysAndTheProposedFolder) {
    Open();
    Next();
    // The name is still empty. In a QDialog, Return can trigger a button, so this checks that it
    // does not close the wizard.
    QTest::keyClick(Name(), Qt::Key_Return);
    EXPECT_TRUE(wizard->isVisible());
    Name()->setText("keys");
    Next();
    Next();
    // The key is sent to a list deep inside a page, and it still has to cancel the whole wizard.
    QTest::keyClick(wizard->GroupsPage()->ListPage(1)->List(), Qt::Key_Escape);
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), IDCANCEL);

    // The folder does not exist, so the wizard has to propose the home folder instead. It decides
    // this when constructed: the window is neither created nor shown.
    CNewProjectDialog elsewhere(*ctrl, (tmp / "missing").c_str());
    EXPECT_EQ(elsewhere.InitialFolder(), std::string(std::getenv("HOME")));
}

// ------------------------------------------------------------ conversion and export

using SmallDialogTest = DialogRig;

TEST_F(SmallDialogTest, ConversionTakesOnlyAProjectName) {
    // The string is input and output at once: it supplies the proposed name "Blink", stays
    // untouched while names are refused, and receives the new project path on OK.
    std::string path = "/w/old/Blink.uv2";
    CConvertProjectDialog dialog(tmp.path().c_str(), path);
    dialog.show();
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("Blink"));
    const struct {
        const char* name;
        unsigned message;
    } refused[] = {{"", KIVPROJECT_MSG_PROJECT_NAME_EMPTY},
                   {"../x", KIVPROJECT_MSG_PROJECT_NAME_CHARS},
                   {"a/../../b", KIVPROJECT_MSG_PROJECT_NAME_CHARS}};
    // The same window is used for all names, so each refusal also has to leave it ready for the
    // next try.
    for (const auto& r : refused) {
        ui.Take();
        dialog.NameEdit()->setText(r.name);
        dialog.findChild<QPushButton*>("IDOK")->click();
        EXPECT_EQ(ShownProject(r.message), 1) << r.name;
        EXPECT_TRUE(dialog.isVisible()) << r.name;
        EXPECT_EQ(dialog.focusWidget(), dialog.NameEdit());
        EXPECT_EQ(path, "/w/old/Blink.uv2");
    }
    // An existing project file is the controller's question, not this dialog's.
    ui.Take();
    WriteFile(tmp / "New.kpf", "");
    dialog.NameEdit()->setText("New");
    dialog.findChild<QCheckBox*>("2034")->setChecked(true);
    dialog.findChild<QPushButton*>("IDOK")->click();
    EXPECT_TRUE(ui.requests().empty());
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(path, tmp / "New.kpf");
    EXPECT_TRUE(dialog.ImportAll());
}

// Follows a conversion from OpenProject through the host's dialog and back to the controller. The
// target exists already, and the question about replacing it must come from one side only.
TEST_F(SmallDialogTest, ConversionThroughTheHostAsksOnlyOnceBeforeReplacing) {
    const std::string uv2 = tmp / "keil/Old.uv2";
    WriteFile(uv2, "### uVision2 Project, (C) Keil Software\n### Do not modify !\n");
    fs::create_directories(tmp / "new");
    // The target folder is the work folder, so the name "conv" typed below leads to the existing
    // new/conv.kpf.
    std::strcpy(g.pWorkPath->szWorkDir, (tmp / "new").c_str());
    const std::string taken = tmp / "new/conv.kpf";
    WriteFile(taken, "[Project]\r\n");
    SetProjectCtrlHost(&dialogHost);
    // This only arms a timer; the action runs inside OpenProject once the dialog is up. The
    // answers queued below are therefore in place before it starts.
    OnNextModal([this](QWidget* w) {
        auto* dialog = qobject_cast<CConvertProjectDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->NameEdit()->text(), QStringLiteral("Old"));
        dialog->NameEdit()->setText("../x");
        dialog->findChild<QPushButton*>("IDOK")->click();
        EXPECT_EQ(ShownProject(KIVPROJECT_MSG_PROJECT_NAME_CHARS), 1);
        dialog->NameEdit()->setText("conv");
        dialog->findChild<QPushButton*>("IDOK")->click();
    });
    // Answers are used in the order of the questions, so the one for the refused name must be
    // queued first.
    ui.AnswerMessage(IDOK); // the refused name
    ui.AnswerMessage(IDOK); // the controller's one question before replacing conv.kpf
    ASSERT_EQ(ctrl->OpenProject(uv2), 1);
    EXPECT_EQ(ctrl->GetProjectFile(), taken);
    EXPECT_EQ(Shown(KIVPRJ_MSG_REPLACE_PROJECT, taken), 1);
    // Exactly two messages, the refusal and the replacement. A third would mean that the dialog
    // had asked about the existing file as well.
    EXPECT_EQ(MessagesShown(), 2);
    SetProjectCtrlHost(&host);
}

TEST_F(SmallDialogTest, ExportWindowFocusesTheNameAfterARefusal) {
    fs::create_directories(tmp / "out");
    // The name, the folder and the archive path live in this object; the window only edits it. It
    // has to outlive the window, which refers to it.
    CProjectOutputDialog logic((tmp / "demo.kpf").c_str(), (tmp / "out").c_str());
    CProjectOutputWindow window(logic);
    window.show();
    EXPECT_EQ(window.NameEdit()->text(), QStringLiteral("demo"));
    // The focus is moved away from the name first, otherwise the check after the refusal would
    // hold without the window doing anything.
    window.FolderEdit()->setFocus();
    window.NameEdit()->clear();
    window.findChild<QPushButton*>("IDOK")->click();
    EXPECT_EQ(ShownProject(KIVPROJECT_MSG_PROJECT_NAME_EMPTY), 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.focusWidget(), window.NameEdit());

    // An existing archive is replaced only when the user agrees.
    WriteFile(tmp / "out/Arch.kzf", "old");
    QTest::keyClicks(window.NameEdit(), "Arch");
    EXPECT_EQ(logic.m_strName, "Arch");
    // The same click is tried with both answers: Cancel leaves the window open with the name in
    // place, OK lets it close.
    ui.AnswerMessage(IDCANCEL);
    window.findChild<QPushButton*>("IDOK")->click();
    EXPECT_TRUE(window.isVisible());
    ui.AnswerMessage(IDOK);
    window.findChild<QPushButton*>("IDOK")->click();
    EXPECT_EQ(window.result(), IDOK);
    EXPECT_EQ(logic.GetArchivePath(), tmp / "out/Arch.kzf");
}

// ------------------------------------------------------------ find

// An empty box is named and takes the focus; nothing is searched or remembered.
TEST_F(SmallDialogTest, FindButtonsSayWhichBoxIsEmpty) {
    CProjectFindDialog project("", nullptr);
    project.show();
    project.TypesCombo()->setEditText("*.asm");
    project.findChild<QPushButton*>("9019")->click();
    EXPECT_TRUE(project.isVisible());
    // An editable combo box may pass the focus to its inner line edit, so either of the two counts
    // as focused.
    EXPECT_TRUE(project.focusWidget() == project.TextCombo() ||
                project.TextCombo()->isAncestorOf(project.focusWidget()));
    project.TextCombo()->setEditText("x");
    project.TypesCombo()->setEditText("");
    project.findChild<QPushButton*>("9019")->click();
    EXPECT_TRUE(project.isVisible());
    // The text "x" was valid by now, but the missing file type stopped the search, so the text
    // must not have entered the history.
    EXPECT_EQ(g.pListTable->nFindText, 0);

    CFilesFindDialog files("x", "", nullptr);
    files.show();
    files.FolderCombo()->setEditText("");
    files.findChild<QPushButton*>("1092")->click();
    EXPECT_TRUE(files.isVisible());
    EXPECT_TRUE(files.focusWidget() == files.FolderCombo() ||
                files.FolderCombo()->isAncestorOf(files.focusWidget()));
    EXPECT_EQ(g.pListTable->nFindText, 0);
    EXPECT_TRUE(FolderHistory().Empty());
    // Each message is expected once over the whole test, so no click may have reported a second
    // box along with the empty one.
    EXPECT_EQ(ShownText(kiv::ui::ToGbk(QString::fromUtf8("请输入查找内容"))), 1);
    EXPECT_EQ(ShownText(kiv::ui::ToGbk(QString::fromUtf8("请输入文件类型"))), 1);
    EXPECT_EQ(ShownText(kiv::ui::ToGbk(QString::fromUtf8("请输入查找目录"))), 1);
}

TEST_F(SmallDialogTest, FindWindowsKeepTheirOptions) {
    // These settings outlive a dialog and are shared between dialogs, so the test resets them at
    // its start and again at its end.
    ProjectFindSettings() = {};
    FileTypeHistory().Clear();
    KivCopyText(g.pGeneralOption->AsmExtendName, ".asm;.a51");
    KivCopyText(g.pGeneralOption->CExtendName, ".c");
    CProjectFindDialog dialog("", nullptr);
    EXPECT_FALSE(dialog.TypesCombo()->isEnabled());
    dialog.Box(CProjectFindDialog::IDC_TYPE_LIMIT)->click();
    EXPECT_TRUE(dialog.TypesCombo()->isEnabled());
    dialog.Box(CProjectFindDialog::IDC_ONLY_COMMENT)->click();
    // The two comment options exclude each other: choosing this one has to clear the one clicked
    // just before.
    dialog.Box(CProjectFindDialog::IDC_IGNORE_COMMENT)->click();
    EXPECT_FALSE(dialog.Box(CProjectFindDialog::IDC_ONLY_COMMENT)->isChecked());
    // The settings already hold the new values although the dialog was never confirmed, so the
    // clicks themselves write them.
    EXPECT_EQ(ProjectFindSettings().nOnlyComment, 0);
    EXPECT_EQ(ProjectFindSettings().nIgnoreComment, 1);
    EXPECT_EQ(ProjectFindSettings().nFileTypeLimit, 1);
    // The file types start with the assembler and C lists joined.
    ASSERT_EQ(dialog.TypesCombo()->count(), 3);
    // The first entry joins both extension lists with a semicolon: ".asm;.a51" and ".c" give
    // ".asm;.a51;.c".
    EXPECT_EQ(dialog.TypesCombo()->currentText(), QStringLiteral(".asm;.a51;.c"));
    // A second dialog is built while the first still exists, so it can only have these states from
    // the shared settings.
    CProjectFindDialog again("", nullptr);
    EXPECT_TRUE(again.Box(CProjectFindDialog::IDC_IGNORE_COMMENT)->isChecked());
    EXPECT_TRUE(again.TypesCombo()->isEnabled());
    ProjectFindSettings() = {};
}

TEST_F(SmallDialogTest, ProjectSearchWritesItsLinesToTheFindPane) {
    const std::string main = Source("find/main.asm", "        NAME MAIN\n        INC COUNT\n        END\n");
    const std::string head = Source("find/board.h", "#define COUNT 3\n");
    NewProject("find", {main}, {head});
    ProjectFindSettings() = {};
    dialogHost.SetProjectCtrl(ctrl.get());
    SetProjectCtrlHost(&dialogHost);
    OnNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<CProjectFindDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // The word at the caret is typed in.
        EXPECT_EQ(dialog->TextCombo()->currentText(), QStringLiteral("count"));
        dialog->findChild<QPushButton*>("9019")->click();
    });
    EXPECT_EQ(dialogHost.RunFindDialog(false, "count", ""), IDOK);
    // Four lines: a heading, one hit in each file and a closing line with the number of hits, 2.
    // The hits are in capitals while "count" was searched, so case does not matter by default.
    ASSERT_EQ(paneLines.size(), 4u);
    EXPECT_NE(paneLines[1].find(main + "(2):"), std::string::npos) << paneLines[1];
    EXPECT_NE(paneLines[2].find(head + "(1):"), std::string::npos) << paneLines[2];
    EXPECT_NE(paneLines[3].find('2'), std::string::npos);
    EXPECT_EQ(kiv::FieldText(g.pListTable->szFindText[0]), "count");

    // Find in files over the project's folder, its types typed in; the
    // folder box starts at the folder given.
    FilesFindSettings() = {};
    FolderHistory().Clear();
    OnNextModal([this](QWidget* w) {
        auto* dialog = qobject_cast<CFilesFindDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // The folder was given without a slash at its end, and the box adds one. The history below
        // keeps that same form.
        EXPECT_EQ(dialog->FolderCombo()->currentText().toStdString(), tmp / "find/");
        dialog->TypesCombo()->setEditText("*.h");
        dialog->findChild<QPushButton*>("1092")->click();
    });
    EXPECT_EQ(dialogHost.RunFindDialog(true, "COUNT", (tmp / "find").c_str()), IDOK);
    ASSERT_EQ(paneLines.size(), 3u);
    EXPECT_NE(paneLines[1].find(head + "(1):"), std::string::npos) << paneLines[1];
    EXPECT_EQ(FileTypeHistory().First(), "*.h");
    EXPECT_EQ(FolderHistory().First(), tmp / "find/");
    SetProjectCtrlHost(&host);
}

// ------------------------------------------------------------ end to end

TEST_F(SmallDialogTest, WizardProjectBuildsAndRoundTripsThroughTheExportWindow) {
    // Without the assembler and the linker there is nothing to build with, so the test is reported
    // as skipped and not as failed.
    if (!keiltest::QasToolsPresent()) GTEST_SKIP() << "qas or qlk is not built in $KIV_BIN_DIR";
    StageProgram("Tuckbox.so");
    fs::create_directories(tmp / "src");
    fs::create_directories(tmp / "work");
    std::vector<std::string> sources;
    for (const char* name : {"MAIN.ASM", "DELAY.ASM"}) {
        // The sources are put next to the work folder and not into the project's own folder, which
        // decides what the imported copy must name at the end.
        sources.push_back(tmp / (std::string("src/") + name));
        fs::copy_file(fs::path(KIV_EXAMPLES_DIR) / "blink" / "BLINK" / name, sources.back());
    }
    std::strcpy(g.pWorkPath->szWorkDir, (tmp / "work").c_str());
    dialogHost.SetProjectCtrl(ctrl.get());
    SetProjectCtrlHost(&dialogHost);

    // Capturing by reference works because NewProject runs the modal loop itself, so the locals
    // are still alive when the action is called.
    OnNextModal([&](QWidget* w) {
        auto* wizard = qobject_cast<CNewProjectDialog*>(w);
        ASSERT_NE(wizard, nullptr);
        EXPECT_EQ(wizard->InitialFolder(), tmp / "work");
        wizard->NextButton()->click();
        QTest::keyClicks(wizard->LocationPage()->NameEdit(), "Blink");
        wizard->NextButton()->click();
        wizard->NextButton()->click();
        // This must wait for the group step, reached by the third Next. The files are given to its
        // source list as a vector, in the order in which they are to be compiled.
        SendMessage(wizard->GroupsPage()->ListPage(1)->GetSafeHwnd(), UM_ADD_FILE, 0xA1,
                    reinterpret_cast<LPARAM>(&sources));
        wizard->NextButton()->click();
        wizard->FinishButton()->click();
    });
    ASSERT_EQ(ctrl->NewProject(), 1);
    // The project file lies beside the project folder: work/Blink.kpf and work/Blink. The
    // comparison at the end therefore covers the folder only.
    EXPECT_EQ(ctrl->GetProjectFile(), tmp / "work/Blink.kpf");
    ASSERT_TRUE(FileExists(tmp / "work/Blink.kpf"));
    ASSERT_EQ(ctrl->GetKivGroup()->GetItemChildCount(KIV_GROUP_SOURCE), 2);

    g.pCompileInfo->nToolMode = 0;
    KivCopyText(g.pCompileInfo->szAssembler, keiltest::BuiltTool("qas"));
    KivCopyText(g.pCompileInfo->szLinker, keiltest::BuiltTool("qlk"));
    ASSERT_EQ(ctrl->Build(1, 0), 1);
    const std::string omf = ctrl->GetOutPutName();
    ASSERT_TRUE(FileExists(omf)) << omf;

    // The export cleans the build's files away and packs the rest of the folder.
    WriteFile(tmp / "work/Blink/doc/notes.txt", "kept\n");
    fs::create_directories(tmp / "out");
    OnNextModal([&](QWidget* w) {
        auto* window = qobject_cast<CProjectOutputWindow*>(w);
        ASSERT_NE(window, nullptr);
        window->NameEdit()->setText("BlinkCopy");
        window->FolderEdit()->setText(QString::fromStdString(tmp / "out"));
        window->findChild<QPushButton*>("IDOK")->click();
    });
    // The archive's name and folder come from the window, worked by the action above while this
    // call runs.
    ASSERT_EQ(ctrl->OutputProject(nullptr), 1);
    const std::string kzf = tmp / "out/BlinkCopy.kzf";
    ASSERT_TRUE(FileExists(kzf));
    ctrl->CloseProject();

    fs::create_directories(tmp / "dest");
    // The work folder is changed before the import, so the copy is unpacked into dest and cannot
    // mix with the original under work.
    std::strcpy(g.pWorkPath->szWorkDir, (tmp / "dest").c_str());
    ui.AnswerFiles({kzf});
    ASSERT_EQ(ctrl->InputProject(), 1);
    EXPECT_EQ(ctrl->GetProjectFile(), tmp / "dest/BlinkCopy.kpf");
    // The sources lie outside the project folder: the copy names their old paths.
    ASSERT_EQ(ctrl->GetKivGroup()->GetItemChildCount(KIV_GROUP_SOURCE), 2);
    EXPECT_EQ(std::string(ctrl->GetKivGroup()->GetItem(KIV_GROUP_SOURCE, 0)->szPath), sources[0]);
    // Everything under the project folder came back byte for byte.
    const fs::path before = tmp / "work/Blink", after = tmp / "dest/BlinkCopy";
    int compared = 0;
    for (const auto& e : fs::recursive_directory_iterator(before)) {
        // Folders are skipped, and so are files lying directly in a folder named System; the rest
        // of the original must have a twin at the same relative path.
        if (!e.is_regular_file() || e.path().parent_path().filename() == "System") continue;
        const fs::path twin = after / fs::relative(e.path(), before);
        EXPECT_EQ(ReadFile(twin), ReadFile(e.path())) << twin;
        ++compared;
    }
    // If the folder held no file to compare, the loop would pass without checking anything.
    EXPECT_GT(compared, 0);
    EXPECT_EQ(ReadFile(after / "doc/notes.txt"), "kept\n");
    // The rig's own host is put back, so the controller no longer uses the dialog host when the
    // rig is taken down.
    SetProjectCtrlHost(&host);
}

} // namespace
} // namespace kiv::test
