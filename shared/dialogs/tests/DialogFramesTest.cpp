/*
 * Exercises the dialog frames through real widgets, clicks and key presses. Two small derived
 * classes supply the pages the wizard and tab frames need, while plain frames check that creation
 * is refused by default. Folder choices come from a scripted interaction instead of a user, and a
 * message window stands as owner of the file dialog and records what it is sent. Temporary folders
 * hold the files and folders that must exist.
 */
#include "shared/dialogs/GuideDialog.h"
#include "shared/dialogs/KivFileDialog.h"
#include "shared/dialogs/ProjectCustomDirDialog.h"
#include "shared/dialogs/ProjectPropertyPage.h"
#include "shared/dialogs/TabDialog.h"

#include "platform/testing/LayoutCheck.h"
#include "platform/ui/Fonts.h"
#include "platform/core/ScriptedInteraction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdlib>

using namespace kiv::ui;

namespace {

// A wizard of three label pages that enables its own buttons, as derived wizards do.
class ThreeStepWizard : public CGuideDialog {
  public:
    QLabel* pages[3] = {};
    int okAnswer = 1;
    int cancels = 0;
    int initShows = 0;
    // The count must be there before the first show, when SelCurStep compares the step with it.
    ThreeStepWizard() { m_nStepCount = 3; }

  protected:
    int InitCreate() override { return 0; }
    void InitPages() override {
        for (int i = 0; i < 3; ++i) {
            pages[i] = new QLabel(QString("page %1").arg(i));
            AddPage(pages[i]);
        }
    }
    void InitShow() override { ++initShows; }
    QWidget* GetShowPage() override {
        // A step outside 0 to 2 has no page, and the frame then gets null.
        return m_nCurStep >= 0 && m_nCurStep < 3 ? pages[m_nCurStep] : nullptr;
    }
    // Enables first and lets the frame disable afterwards. On step 2 Next is switched on here and
    // off again by the base call; the other way round it would stay enabled on the last step.
    int SelCurStep() override {
        SendMessage(GetSafeHwnd(), UM_REFRESH_BUTTON, 2, 1);
        if (m_nCurStep > 0) SendMessage(GetSafeHwnd(), UM_REFRESH_BUTTON, 1, 1);
        return CGuideDialog::SelCurStep();
    }
    int DoOk() override { return okAnswer; }
    void Cancel() override { ++cancels; }
};

class TwoTabDialog : public CTabDialog {
  public:
    // Has no parent until AddPage gives it to the page host.
    QLabel* first = new QLabel("first");

  protected:
    int InitCreate() override { return 0; }
    void InitPages() override {
        TabCtrl()->addTab("one");
        TabCtrl()->addTab("two");
        AddPage(first);
        // Adding the first tab selects it, but the frame blocks the signal during InitPages, so
        // the page has to be named here.
        SetActivePage(first);
    }
    // The second tab has no page on purpose, for the test of a switch that must not happen.
    QWidget* GetPageHandle(int index) override { return index == 0 ? first : nullptr; }
};

} // namespace

// Walks forward to the last step and back, then drives the buttons by message and ends with
// Finish.
TEST(CGuideDialog, ButtonsOverThreeSteps) {
    ThreeStepWizard wizard;
    // Create adds the pages; the show that follows picks the one for step 0.
    ASSERT_TRUE(wizard.Create());
    wizard.show();
    EXPECT_EQ(wizard.m_nCurStep, 0);
    EXPECT_FALSE(wizard.BackButton()->isEnabled());
    EXPECT_TRUE(wizard.NextButton()->isEnabled());
    EXPECT_FALSE(wizard.FinishButton()->isEnabled()) << "Finish starts disabled";
    EXPECT_TRUE(wizard.pages[0]->isVisible());

    // The step goes from 0 to 1, which is neither end, so both Back and Next must be enabled.
    wizard.NextButton()->click();
    EXPECT_TRUE(wizard.pages[1]->isVisible());
    EXPECT_FALSE(wizard.pages[0]->isVisible());
    EXPECT_TRUE(wizard.BackButton()->isEnabled());
    wizard.NextButton()->click();
    EXPECT_EQ(wizard.m_nCurStep, 2);
    EXPECT_FALSE(wizard.NextButton()->isEnabled()) << "the last step disables Next";
    EXPECT_TRUE(wizard.pages[2]->isVisible());
    // From step 2 back to 1: the wizard's own SelCurStep turns Next on again.
    wizard.BackButton()->click();
    EXPECT_EQ(wizard.m_nCurStep, 1);
    EXPECT_TRUE(wizard.pages[1]->isVisible());

    // UM_REFRESH_BUTTON: 3 is Finish; 4 is nothing.
    EXPECT_EQ(SendMessage(wizard.GetSafeHwnd(), UM_REFRESH_BUTTON, 3, 1), 0);
    EXPECT_TRUE(wizard.FinishButton()->isEnabled());
    const bool states[3] = {wizard.BackButton()->isEnabled(), wizard.NextButton()->isEnabled(), true};
    // Sent with enable 0, so a button wrongly matched by number 4 would go off and show up in the
    // next checks.
    SendMessage(wizard.GetSafeHwnd(), UM_REFRESH_BUTTON, 4, 0);
    EXPECT_EQ(wizard.BackButton()->isEnabled(), states[0]);
    EXPECT_EQ(wizard.NextButton()->isEnabled(), states[1]);
    EXPECT_TRUE(wizard.FinishButton()->isEnabled());
    SendMessage(wizard.GetSafeHwnd(), UM_REFRESH_BUTTON, 3, 0);
    EXPECT_FALSE(wizard.FinishButton()->isEnabled());

    // Finish closes only when DoOk agrees.
    SendMessage(wizard.GetSafeHwnd(), UM_REFRESH_BUTTON, 3, 1);
    wizard.okAnswer = 0;
    wizard.FinishButton()->click();
    // DoOk answered 0, so the dialog has to stay open.
    EXPECT_TRUE(wizard.isVisible());
    wizard.okAnswer = 1;
    wizard.FinishButton()->click();
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.result(), IDOK);
}

TEST(CGuideDialog, CancelAndEscapeCallCancelAndAFrameWithoutPagesRefusesToCreate) {
    ThreeStepWizard wizard;
    // DoModal blocks, so the key press is queued beforehand; the zero timer fires once the
    // dialog's event loop runs.
    QTimer::singleShot(0, &wizard, [&] { QTest::keyClick(&wizard, Qt::Key_Escape); });
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    // Exactly one call: Esc goes through reject to OnCancel, and done does not come back to
    // reject.
    EXPECT_EQ(wizard.cancels, 1);
    // A lower bound, because the frame calls InitShow on hiding as well as on showing.
    EXPECT_GE(wizard.initShows, 1);

    CGuideDialog bare; // InitCreate's default stops the creation
    EXPECT_EQ(bare.DoModal(), -1);
}

TEST(CTabDialog, TabWithoutPageKeepsThePreviousPage) {
    QWidget host;
    // Declared after host, so it is destroyed first and leaves the host's child list. In the other
    // order host would delete an object on the stack.
    TwoTabDialog tabs;
    ASSERT_EQ(tabs.Create(&host), 1);
    // Showing the host shows the tab dialog with it, and its showEvent makes the first page
    // visible.
    host.show();
    EXPECT_TRUE(tabs.first->isVisible());
    // GetPageHandle(1) returns null, so the switch stops before it hides the current page.
    tabs.TabCtrl()->setCurrentIndex(1);
    EXPECT_EQ(tabs.GetActivePage(), tabs.first);
    EXPECT_TRUE(tabs.first->isVisible());
    CTabDialog bare;
    // The default InitCreate gives -1, which Create reports as 0.
    EXPECT_EQ(bare.Create(&host), 0);
}

// Checks the filling of the form, then typed edits, then the folder button with a cancelled and an
// accepted choice.
TEST(CProjectPropertyPage, EditsGoStraightIntoTheRecord) {
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction use(script);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    // Value-initialised, so the description pointer starts null and the page must show it as
    // empty.
    KivProject project{};
    ASSERT_TRUE(SetProjectPathDefault(&project, "/w/demo.kpf"));
    ASSERT_TRUE(SetProjectHeadPath(&project, "/w/inc"));
    project.nFormat = 1;
    CProjectPropertyPage page;
    page.SetDataCtrl(&project);
    // The path "/w/demo.kpf" is expected to yield alias and name "demo" and location "/w/demo".
    EXPECT_EQ(page.AliasEdit()->text(), "demo");
    EXPECT_EQ(page.findChild<QLineEdit*>("5011")->text(), "UBROF FORMAT");
    EXPECT_EQ(page.findChild<QLineEdit*>("5012")->text(), "demo");
    EXPECT_EQ(page.findChild<QLineEdit*>("5013")->text(), "/w/demo");

    // The key lands after the filled text, and the record must follow without any OK or Apply.
    QTest::keyClicks(page.AliasEdit(), "X");
    EXPECT_STREQ(project.szAlias, "demoX");
    page.DescriptionEdit()->setFocus();
    QTest::keyClicks(page.DescriptionEdit(), "a");
    QTest::keyClick(page.DescriptionEdit(), Qt::Key_Return);
    QTest::keyClicks(page.DescriptionEdit(), "b");
    ASSERT_NE(project.pDepict, nullptr);
    // Return puts a single LF into the edit; the record must hold CR LF.
    EXPECT_STREQ(project.pDepict, "a\r\nb");

    script.AnswerFolder(""); // cancelled: nothing changes
    page.findChild<QPushButton*>("1013")->click();
    EXPECT_STREQ(project.szHeadPath, "/w/inc");
    // The picker answers with a path in bytes, so the Qt path is encoded the way file names are.
    const std::string chosen = QFile::encodeName(folder.path()).toStdString();
    script.AnswerFolder(chosen);
    page.findChild<QPushButton*>("1013")->click();
    EXPECT_EQ(std::string(project.szHeadPath), chosen);
    EXPECT_EQ(page.HeadPathEdit()->text(), folder.path());
    // One request for each click on the button, the cancelled one included.
    ASSERT_EQ(script.requests().size(), 2u);
    EXPECT_EQ(script.requests()[0].caption, "/w/inc") << "the picker starts at the header folder";
    // The description was allocated while typing, and the test releases it.
    std::free(project.pDepict);
}

TEST(CProjectCustomDirDialog, ResultsAndShortName) {
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction use(script);
    QTemporaryDir folder;
    const std::string path = QFile::encodeName(folder.path()).toStdString();

    // No answer has been queued yet, which must count as a cancel.
    CProjectCustomDirDialog cancelled("/start", 0, nullptr);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.GetPathName(), "/start");

    // A path below the temporary folder that was not created: a non-empty answer is refused too.
    script.AnswerFolder(path + "/missing");
    CProjectCustomDirDialog notAFolder("/start", 0, nullptr);
    EXPECT_EQ(notAFolder.DoModal(), IDCANCEL);
    EXPECT_EQ(notAFolder.GetPathName(), "/start");

    script.AnswerFolder(path);
    // A null initial folder is taken as empty, and the flag is needed for the status text to be
    // set at all.
    CProjectCustomDirDialog ok(nullptr, BIF_STATUSTEXT, nullptr);
    EXPECT_EQ(ok.DoModal(), IDOK);
    EXPECT_EQ(ok.GetPathName(), path);
    EXPECT_EQ(ok.StatusText(), ShortName(path));
    EXPECT_EQ(script.requests().back().text, "\xB5\xB1\xC7\xB0\xC4\xBF\xC2\xBC:"); // 当前目录:

    const std::string p35(35, 'a');
    // Exactly at the limit the path comes back unchanged; one more byte brings the cut and the
    // dots.
    EXPECT_EQ(ShortName(p35), p35);
    EXPECT_EQ(ShortName(p35 + "b"), p35 + "...");
    // A two-byte character across the cut is left out whole.
    const std::string gbk = std::string(34, 'a') + "\xCE\xC4" + "zz";
    // The two-byte character fills bytes 35 and 36, so a cut at 35 would split it. The cut moves
    // back to 34, and the result is 37 bytes long with the dots.
    EXPECT_EQ(ShortName(gbk), std::string(34, 'a') + "...");
}

// Sends two selections from one open dialog and checks the group and the paths of each message.
TEST(CKivFileDialog, EachOkSendsTheChosenGroupAndTheDialogStays) {
    QTemporaryDir folder;
    // The files must exist, since accept passes on existing files and leaves anything else to the
    // base class.
    for (const char* name : {"a.asm", "b.inc", "c.lib"}) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Got {
        WPARAM kind;
        std::vector<std::string> paths;
    };
    std::vector<Got> got;
    QWidget ownerWidget;
    MessageWindow owner(
        [&](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            // Copies the paths during the message, because the dialog overwrites its list with the
            // next selection.
            if (m == UM_ADD_FILE) got.push_back({w, *reinterpret_cast<const std::vector<std::string>*>(l)});
            return 0;
        },
        &ownerWidget);

    // The all-files filter list in its native form: texts each ended by a zero.
    std::string all;
    for (const char* part :
         {"Source Files(*.asm;*.a51;*.c)", "*.asm;*.a51;*.c", "Asm source files(*.asm;*.a51)", "*.asm;*.a51",
          "C51 source files(*.c)", "*.c", "Head Files(*.inc;*.h)", "*.inc;*.h", "Asm include files(*.inc)",
          "*.inc", "C51 head files(*.h)", "*.h", "Library files(*.lib;*.obj)", "*.lib;*.obj",
          "All Files(*.*)", "*.*"}) {
        all += part;
        // The zeros split the list into eight pairs of text and pattern. The source, header and
        // library groups thus start at entries 0, 3 and 6.
        all += '\0';
    }
    std::vector<std::string> filters{all};
    const std::string dir = QFile::encodeName(folder.path()).toStdString();
    // In 0x12 the low nibble 2 is the header group; the high nibble 1 must come back unchanged in
    // the messages.
    CKivFileDialog dialog(owner.hwnd(), dir.c_str(), "Add", filters, 0x12);
    dialog.show();
    EXPECT_TRUE(dialog.GroupButton(1)->isChecked()) << "头文件组 for kind 0x12";
    EXPECT_EQ(dialog.GroupButton(1)->text(), QString::fromUtf8("头文件组"));
    EXPECT_TRUE(dialog.selectedNameFilter().startsWith("Head Files"))
        << dialog.selectedNameFilter().toStdString();

    dialog.GroupButton(2)->click();
    // The click changed 2 to 3 and left the 0x10 in place.
    EXPECT_EQ(dialog.GroupKind(), 0x13);
    EXPECT_TRUE(dialog.selectedNameFilter().startsWith("Library files"));
    dialog.selectFile(folder.filePath("c.lib"));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";

    dialog.GroupButton(0)->click();
    // A filter chosen by hand must not alter the group: the second message is still expected with
    // kind 0x11.
    dialog.selectNameFilter(dialog.nameFilters().last());
    dialog.selectFile(folder.filePath("a.asm"));
    dialog.accept();

    // Two confirmations, two messages; the clicks on the radio buttons send none.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, 0x13u);
    EXPECT_EQ(got[0].paths, std::vector<std::string>{dir + "/c.lib"});
    EXPECT_EQ(got[1].kind, 0x11u);
    EXPECT_EQ(got[1].paths, std::vector<std::string>{dir + "/a.asm"})
        << "the second array holds only the second choice";
    // Closes the dialog, which confirming files did not do.
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
}

// The group choice the add-files dialog adds to the platform's file dialog
// shows whole at the dialog's own size.
TEST(CKivFileDialog, TheGroupChoiceShowsEveryControlWhole) {
    kiv::ui::InstallFontSubstitutes(); // as the program has them
    QTemporaryDir folder;
    MessageWindow owner([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    const std::string dir = QFile::encodeName(folder.path()).toStdString();
    // Without filters the constructor skips setNameFilters; the layout of the group box does not
    // depend on them.
    CKivFileDialog dialog(owner.hwnd(), dir.c_str(), "\xcc\xed\xbc\xd3\xce\xc4\xbc\xfe", {},
                          0x11); // 添加文件
    dialog.show();
    // The radio buttons' parent is the group box, so the checks cover the added row and not the
    // rest of the file dialog.
    QWidget* groups = dialog.GroupButton(0)->parentWidget();
    const std::string report = kiv::test::CheckPage(&dialog, "shared", "add-files");
    EXPECT_EQ(kiv::test::LayoutProblems(groups).join('\n').toStdString(), "") << report;
    // A box smaller than its minimum size hint would cut off its controls.
    EXPECT_GE(groups->width(), groups->minimumSizeHint().width());
    EXPECT_GE(groups->height(), groups->minimumSizeHint().height());
}
