// The project properties tab frame and its option pages, offscreen, inside a
// host dialog that answers the file page's language change as the property
// dialog does; message boxes are scripted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "builder/KeilBuildCtrl.h"
#include "builder/KeilStrings.h"
#include "builder/dialogs/KeilOptionPages.h"
#include "builder/dialogs/KeilProjectStep3.h"
#include "builder/tests/KeilTestProject.h"
#include "platform/core/Gbk.h"
#include "platform/testing/GlyphCheck.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/core/ScriptedInteraction.h"
#include "platform/ui/Utf8Text.h"
#include "shared/HostHelpers.h"

namespace {

namespace fs = std::filesystem;
using kiv::ScriptedInteraction;

using kiv::ui::U;

// Texts from left to right, so one comparison covers the number of tabs, their order and their
// captions.
QStringList TabTexts(CKeilProjectStep3& step3) {
    QStringList out;
    for (int i = 0; i < step3.TabCtrl()->count(); ++i)
        out << step3.TabCtrl()->tabText(i);
    return out;
}

class Step3Test : public ::testing::Test {
  protected:
    Step3Test() {
        // The buffers are allocated before the frame window is published, so whoever asks it for
        // the global data finds them in place.
        kiv::AllocateSharedBuffers(g);
        frame.Register([this](UINT m, WPARAM, LPARAM l) -> LRESULT {
            // The caller passes the address of its own pointer in the last parameter and gets the
            // fixture's data written there.
            if (m == UM_GET_GLOBALDATA) *reinterpret_cast<GLOBALDATA**>(l) = &g;
            return 0;
        });
        SetMainFrameWindow(frame.hwnd());
        // The host dialog: the property dialog's part in a language change.
        hostWindow.Register(
            [this](UINT m, WPARAM, LPARAM) -> LRESULT {
                if (m == UM_FILE_TYPE_CHANGED) {
                    // Counted so that a test can tell one notification per change from several.
                    // The call below needs step3, which is still null while this handler is being
                    // registered.
                    ++typeChanges;
                    step3->AddLanguagePage();
                }
                return 0;
            },
            &host);
        // No delete is needed: adding the widget to the host's layout makes the host its parent,
        // and the host destroys it.
        step3 = new CKeilProjectStep3;
        EXPECT_EQ(step3->Create(&host), 1);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(step3);
        host.resize(480, 420);
        step3->SetProjectItem(&project.item);
    }
    ~Step3Test() override {
        // The destructor body runs while the members still exist, so the global window handle is
        // cleared before the frame window goes away.
        SetMainFrameWindow(0);
        kiv::FreeSharedBuffers(g);
    }

    // Shows the entry as the property dialog does after a tree selection.
    void Show(unsigned long code, int child) {
        // The entry has to be chosen first, as InitPages sets up the tabs for it. In these tests
        // 0x00 is the project, 0x11 and 0x14 are groups, and 0x21 and 0x22 are files in the source
        // and header groups. The child is the file's index in its group, or -1 for none. Events
        // are processed so that the tabs have their final places before a click.
        step3->InitData(code, child);
        step3->InitPages();
        host.show();
        QApplication::processEvents();
    }

    // Sends a real click to the middle of the tab, so leaving a page goes through the same checks
    // as for a user. The page may refuse, so tests look at the active page afterwards.
    void ClickTab(int index) {
        QTabBar* tabs = step3->TabCtrl();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        QApplication::processEvents();
    }

    // Widgets carry their control id in decimal as object name. An id that is not found is
    // reported, but the test runs on with the null pointer.
    template <class T> T* Find(QWidget* page, int id) {
        T* w = page->findChild<T*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }

    // An empty text means that nothing has been asked or reported yet.
    std::string LastMessage() const {
        return ui.requests().empty() ? std::string() : ui.requests().back().text;
    }

    GLOBALDATA g{};
    kiv::ui::MessageWindow frame;
    ScriptedInteraction ui;
    // Installs the scripted answers for as long as the fixture lives; it refers to ui and so must
    // be declared after it.
    kiv::ScopedInteraction scope{ui};
    kiv::test::TempDir dir;
    // This initialiser and the next one use dir, so the temporary folder has to be declared before
    // both.
    std::string folder = dir / "p1";
    keiltest::Project project{dir / "p1.kpf"};
    // Declared after the project: closed and destroyed first.
    QDialog host;
    // Registered for the host widget and declared after it, so it is destroyed while the host
    // still exists.
    kiv::ui::MessageWindow hostWindow;
    CKeilProjectStep3* step3 = nullptr;
    int typeChanges = 0;
};

TEST_F(Step3Test, TabSetsFollowTheEntry) {
    // The last argument is the language: 1 for assembler, 2 for C, 4 for a file without tool
    // options. Children count from 0 in the order added, which makes main.c child 3 of the source
    // group.
    project.Add(KIV_GROUP_SOURCE, folder + "/a.asm", 1);
    project.Add(KIV_GROUP_SOURCE, folder + "/b.asm", 1);
    project.Add(KIV_GROUP_SOURCE, folder + "/notes.txt", 4);
    project.Add(KIV_GROUP_SOURCE, folder + "/main.c", 2);
    project.Add(KIV_GROUP_HEADER, folder + "/main.h", 2);

    Show(0x21, 3);
    // The property type decides the tab set: 1 adds the assembler tab to a file, 2 the C tab, and
    // 3 leaves the file tab alone.
    EXPECT_EQ(step3->GetShowPropertyType(), 2);
    EXPECT_EQ(step3->GetKeilFileItem(), &project.File(KIV_GROUP_SOURCE, 3));
    EXPECT_EQ(TabTexts(*step3), QStringList({U("属性"), U("C语言")}));
    EXPECT_EQ(step3->GetActivePage(), step3->GetPageHandle(CKeilProjectStep3::PAGE_FILE));
    // The C page edits the file's own record, starting from the project's.
    EXPECT_EQ(step3->C51Page()->GetRecord(), &project.File(KIV_GROUP_SOURCE, 3));

    Show(0x21, 2);
    EXPECT_EQ(step3->GetShowPropertyType(), 3);
    EXPECT_EQ(TabTexts(*step3), QStringList({U("属性")}));

    Show(0x21, -1);
    EXPECT_EQ(step3->GetShowPropertyType(), 1);
    EXPECT_EQ(TabTexts(*step3), QStringList({U("属性"), U("汇编语言")}));

    // A C header is no source file: one tab.
    Show(0x22, 0);
    EXPECT_EQ(step3->GetShowPropertyType(), 3);
    EXPECT_EQ(step3->TabCtrl()->count(), 1);

    Show(0x00, -1);
    EXPECT_EQ(TabTexts(*step3), QStringList({U("项目属性"), U("目标"), U("汇编语言"), U("C语言"),
                                             U("连接控制"), U("输出代码")}));
    EXPECT_EQ(step3->IsTargetPageShown(), 1);

    // Type 4 is the tool settings set. It drops the project tab, so every later index is one
    // lower: the output page is tab 5 in the full set and tab 4 here.
    step3->SetShowPropertyType(4);
    step3->InitPages();
    EXPECT_EQ(step3->TabCtrl()->count(), 5);
    EXPECT_EQ(step3->GetActivePage(), step3->GetPageHandle(CKeilProjectStep3::PAGE_TARGET));

    Show(0x11, -1);
    EXPECT_EQ(TabTexts(*step3), QStringList({U("属性"), U("汇编语言"), U("C语言")}));
    EXPECT_EQ(Find<QLabel>(step3->BlankPage(), 1007)->text(), U("参与编译的源文件组"));
    // The group's tabs show the project-wide records.
    ClickTab(2);
    // The record behind a group's tab is the project's own, so an edit made here applies
    // project-wide, unlike the file case above.
    EXPECT_EQ(step3->GetActivePage(), step3->GetPageHandle(CKeilProjectStep3::PAGE_C51));
    EXPECT_EQ(step3->C51Page()->GetRecord(), project.item.GetC51Ctrl());

    Show(0x14, -1);
    EXPECT_EQ(TabTexts(*step3), QStringList({U("属性")}));
    EXPECT_EQ(Find<QLabel>(step3->BlankPage(), 1007)->text(), U("项目的输出文件组"));
    // Without an item there is nothing to check.
    {
        // This frame never gets a project item. It still creates its six tabs, gives null for an
        // unknown page number and reports success on saving.
        CKeilProjectStep3 empty;
        EXPECT_EQ(empty.Create(&host), 1);
        EXPECT_EQ(empty.TabCtrl()->count(), 6);
        EXPECT_EQ(empty.GetPageHandle(8), nullptr);
        EXPECT_EQ(empty.GetPageHandle(0x11), empty.TargetPage());
        EXPECT_EQ(empty.SaveProjectTargetPage(), 1);
    }
    // Nothing to check for a group: a bad target text is not looked at.
    project.item.GetTargetCtrl()->RamSize = 999;
    EXPECT_EQ(step3->SaveProjectTargetPage(), 1);
    EXPECT_TRUE(ui.requests().empty());
}

TEST_F(Step3Test, LeavingTheTargetTabWithABadRowKeepsIt) {
    Show(0x00, -1);
    ClickTab(1);
    ASSERT_EQ(step3->GetActivePage(), step3->TargetPage());
    // 1044 and 1056 are start and length of CODE row 1, 1045 and 1057 those of row 2. Row 1 runs
    // from 0 for 8000H bytes and so touches row 2 at 8000H, which counts as an overlap.
    Find<QLineEdit>(step3->TargetPage(), 1044)->setText("0");
    Find<QLineEdit>(step3->TargetPage(), 1056)->setText("8000H");
    Find<QLineEdit>(step3->TargetPage(), 1045)->setText("8000H");
    Find<QLineEdit>(step3->TargetPage(), 1057)->setText("100H");

    ClickTab(4);
    // The click asked for tab 4, so the tab bar itself must be put back as well as the page, or
    // the two would disagree.
    EXPECT_EQ(step3->TabCtrl()->currentIndex(), 1);
    EXPECT_EQ(step3->GetActivePage(), step3->TargetPage());
    ASSERT_EQ(ui.requests().size(), 1u);
    EXPECT_EQ(ui.requests()[0].text, "External memory #2 overlaps #1");
    EXPECT_EQ(ui.requests()[0].caption, "\xB4\xED\xCE\xF3"); // 错误
    EXPECT_EQ(Find<QLineEdit>(step3->TargetPage(), 1044)->text(), "0X0000") << "rows shown rewritten";
    // The rows go into the project after the whole page has passed, so a refused page leaves no
    // half-stored settings.
    EXPECT_TRUE(project.item.GetTargetCtrl()->CodeBase2.empty()) << "nothing stored yet";

    // Mended, the tab can be left and the page is stored.
    Find<QLineEdit>(step3->TargetPage(), 1045)->setText("9000H");
    ClickTab(4);
    EXPECT_EQ(step3->GetActivePage(), step3->LinkPage());
    EXPECT_EQ(project.item.GetTargetCtrl()->CodeBase2, "0X9000");
    // What gets stored is the normalised text: 8000H was typed, 0X8000 is kept.
    EXPECT_EQ(project.item.GetTargetCtrl()->CodeLen1, "0X8000");
    EXPECT_EQ(ui.requests().size(), 1u);
}

TEST_F(Step3Test, OkChecksTheOutputPageToo) {
    // Starts the page with a valid name, so the refusal below is caused by the typed one.
    project.item.GetOutPutCtrl()->OutPutName = "p1";
    Show(0x00, -1);
    ClickTab(5);
    Find<QLineEdit>(step3->OutputPage(), 1036)->setText("a-b");
    // The user goes back to the project tab: the output check refuses.
    ClickTab(0);
    EXPECT_EQ(step3->GetActivePage(), step3->OutputPage());
    ASSERT_EQ(ui.requests().size(), 1u);
    EXPECT_EQ(ui.requests()[0].text, KivKeilString(53010));

    // OK from another tab (the wizard's Finish, say) checks it as well.
    ui.Take();
    Find<QLineEdit>(step3->OutputPage(), 1036)->setText("ok");
    ClickTab(0);
    // The output page is hidden at this point, so its bad name goes unnoticed until the save. The
    // save must then bring the page forward, select its tab and put the focus on the edit.
    Find<QLineEdit>(step3->OutputPage(), 1036)->setText("a b");
    EXPECT_EQ(step3->SaveProjectTargetPage(), 0);
    EXPECT_EQ(step3->GetActivePage(), step3->OutputPage());
    EXPECT_EQ(step3->TabCtrl()->currentIndex(), 5);
    EXPECT_EQ(LastMessage(), KivKeilString(53010));
    // The host's own focus widget is asked because an offscreen window may not be active, and then
    // the application as a whole reports no focus.
    EXPECT_EQ(host.focusWidget(), Find<QLineEdit>(step3->OutputPage(), 1036));

    // A bad fill byte on the tool-settings tab set.
    step3->SetShowPropertyType(4);
    step3->InitPages();
    Find<QLineEdit>(step3->OutputPage(), 1036)->setText("ok");
    step3->findChild<QCheckBox*>("1032")->setChecked(true);
    // The X makes this no number in any notation; 0FFH below is the same byte written properly.
    Find<QLineEdit>(step3->OutputPage(), 2036)->setText("0FFX");
    EXPECT_EQ(step3->SaveProjectTargetPage(), 0);
    EXPECT_EQ(step3->TabCtrl()->currentIndex(), 4);
    EXPECT_EQ(LastMessage(), KivKeilString(53034));

    // And the target page before it.
    Find<QLineEdit>(step3->OutputPage(), 2036)->setText("0FFH");
    // The output page is valid again by now, so the refusal comes from the RAM size: 300 is
    // neither 128 nor 256. The text is set directly because 300 is not an entry of the list.
    step3->TargetPage()->findChild<QComboBox*>("1043")->setEditText("300");
    EXPECT_EQ(step3->SaveProjectTargetPage(), 0);
    EXPECT_EQ(LastMessage(), KivKeilString(53032));
    EXPECT_EQ(step3->GetActivePage(), step3->TargetPage());
    step3->TargetPage()->findChild<QComboBox*>("1043")->setEditText("256");
    EXPECT_EQ(step3->SaveProjectTargetPage(), 1);
    // One successful save covers both pages: the typed 256 arrives as a number and the output name
    // as text.
    EXPECT_EQ(project.item.GetTargetCtrl()->RamSize, 256);
    EXPECT_EQ(project.item.GetOutPutCtrl()->OutPutName, "ok");
}

TEST_F(Step3Test, LanguageChangeOnTheFilePageSwapsTheOptionTab) {
    KivItem& file = project.Add(KIV_GROUP_SOURCE, folder + "/main.s51", 1);
    // These old settings must be gone after the change of language. The project's C51 flags below
    // differ from them, so the test can tell inherited values from leftovers.
    file.bUseSet = 0;
    KivCopyText(file.szSet, "OLD");
    file.nOptimize = 0;
    file.nOptimizeLayer = 3;
    project.item.GetC51Ctrl()->bUseSet = 1;
    project.item.GetC51Ctrl()->bNoAregs = 1;
    Show(0x21, 0);
    ASSERT_EQ(TabTexts(*step3), QStringList({U("属性"), U("汇编语言")}));
    auto* type = Find<QComboBox>(step3->FilePage(), 1001);
    ASSERT_TRUE(type->isEnabled()) << "a source file whose extension names no language";
    ASSERT_EQ(type->count(), 4);
    EXPECT_EQ(type->currentIndex(), 0);

    // The list position is one less than the stored language: entry 1 is type 2, C, and entry 3 is
    // type 4. Selecting by code sends the same signal as a user's choice, so the host is notified
    // and exchanges the option tab.
    type->setCurrentIndex(1);
    EXPECT_EQ(typeChanges, 1);
    EXPECT_EQ(file.nFileType, 2);
    EXPECT_EQ(TabTexts(*step3), QStringList({U("属性"), U("C语言")}));
    EXPECT_EQ(step3->GetShowPropertyType(), 2);
    // The flags are taken over from the project but the text is not: the Define flag is set while
    // its text is empty.
    EXPECT_EQ(file.szSet[0], 0);
    EXPECT_EQ(file.bUseSet, 1);
    EXPECT_EQ(file.bNoAregs, 1);
    // 2 and 10 are the "<default>" entries of the two lists on the C51 page.
    EXPECT_EQ(file.nOptimize, 2);
    EXPECT_EQ(file.nOptimizeLayer, 10);
    // The option tab is exchanged behind the file page, and the user stays where the choice was
    // made.
    EXPECT_EQ(step3->GetActivePage(), step3->FilePage());
    ClickTab(1);
    EXPECT_EQ(step3->GetActivePage(), step3->C51Page());
    // The new tab edits the file's own record, not the project's, so it cannot change other files.
    EXPECT_EQ(step3->C51Page()->GetRecord(), &file);

    // A language with no options: only the file tab is left.
    ClickTab(0);
    // Back on the file tab, entry 3 gives type 4, for which no option page exists.
    type->setCurrentIndex(3);
    EXPECT_EQ(file.nFileType, 4);
    EXPECT_EQ(TabTexts(*step3), QStringList({U("属性")}));

    // A known extension fixes the language.
    project.Add(KIV_GROUP_SOURCE, folder + "/main.asm", 1);
    Show(0x21, 1);
    EXPECT_FALSE(Find<QComboBox>(step3->FilePage(), 1001)->isEnabled());
}

TEST_F(Step3Test, DefineEnablesItsEditAndMarksTheRecord) {
    Show(0x00, -1);
    ClickTab(3);
    KivItem* record = project.item.GetC51Ctrl();
    // Cleared first, so that the mark found after the click is known to come from the click.
    record->bModified = 0;
    auto* box = Find<QCheckBox>(step3->C51Page(), 1071);
    auto* edit = Find<QLineEdit>(step3->C51Page(), 1069);
    EXPECT_FALSE(edit->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(record->bUseSet, 1);
    EXPECT_EQ(record->bModified, 1);
    // Sent key by key, so the page stores the record and rebuilds the control text after each
    // letter, not once at the end.
    QTest::keyClicks(edit, "DEBUG");
    EXPECT_STREQ(record->szSet, "DEBUG");
    EXPECT_NE(Find<QPlainTextEdit>(step3->C51Page(), 1063)->toPlainText().indexOf("DEBUG"), -1);
    // Unticking clears the flag and disables the edit, but the text stays in both the edit and the
    // record, ready for the next tick.
    box->click();
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(record->bUseSet, 0);
    EXPECT_EQ(edit->text(), "DEBUG");
    EXPECT_STREQ(record->szSet, "DEBUG");
}

TEST_F(Step3Test, LongTextsAreCutOnACharacterBoundary) {
    Show(0x00, -1);
    ClickTab(3);
    KivItem* record = project.item.GetC51Ctrl();
    // 126 ASCII bytes and then Chinese characters: the field keeps 127 bytes
    // and so ends before the character that would not fit whole.
    const QString text = QString(126, 'A') + U("汉字汉字");
    Find<QLineEdit>(step3->C51Page(), 1069)->setText(text);
    EXPECT_EQ(std::strlen(record->szSet), 126u);
    // 254 bytes and a two-byte character make 256, one more than the 255 this field can hold
    // beside its zero. The character is dropped whole and 254 bytes remain.
    Find<QLineEdit>(step3->C51Page(), 1068)->setText(QString(254, 'B') + U("汉"));
    EXPECT_EQ(std::strlen(record->szHeadPath), 254u);
    // One byte less before the character: 253 + 2 = 255 fits exactly, and the two bytes from
    // offset 253 still form the full character.
    Find<QLineEdit>(step3->C51Page(), 1064)->setText(QString(253, 'C') + U("汉"));
    EXPECT_EQ(std::strlen(record->szMisc), 255u);
    EXPECT_EQ(kiv::GbkToUtf8(record->szMisc + 253), "汉");
}

TEST_F(Step3Test, BankListFollowsTheTarget) {
    CKeilTargetCtrl* target = project.item.GetTargetCtrl();
    // Four banks give five entries, COMMON followed by BANK0 to BANK3. The stored number is the
    // list position, so the 2 below means BANK1.
    target->UseBank = 1;
    target->BankNumbles = 4;
    KivItem& a = project.Add(KIV_GROUP_SOURCE, folder + "/a.asm", 1);
    a.nBankNumb = 2;
    KivItem& b = project.Add(KIV_GROUP_SOURCE, folder + "/b.asm", 1);
    // One past the last position, 4. Showing the file is enough to turn this into COMMON and to
    // store 0, without any edit.
    b.nBankNumb = 5;
    project.Add(KIV_GROUP_HEADER, folder + "/a.h", 2);

    Show(0x21, 0);
    auto* bank = Find<QComboBox>(step3->FilePage(), 1000);
    ASSERT_EQ(bank->count(), 5);
    EXPECT_EQ(bank->itemText(0), "COMMON");
    EXPECT_EQ(bank->itemText(4), "BANK3");
    EXPECT_EQ(bank->currentIndex(), 2);
    EXPECT_TRUE(bank->isEnabled());
    // The bank is stored as soon as it is selected, while the file page is still open.
    bank->setCurrentIndex(4);
    EXPECT_EQ(a.nBankNumb, 4);

    Show(0x21, 1);
    EXPECT_EQ(bank->currentText(), "COMMON");
    EXPECT_EQ(b.nBankNumb, 0);

    // "缺省" on a source file: in the build, with debug information, in COMMON.
    b.bExcludeBuild = 1;
    b.bDebug = 0;
    b.nImage = 9;
    b.nBankNumb = 3;
    // The record was changed behind the page, so the entry is shown again to load the new values
    // into the widgets.
    Show(0x21, 1);
    EXPECT_TRUE(Find<QCheckBox>(step3->FilePage(), 1005)->isChecked());
    Find<QCheckBox>(step3->FilePage(), 1006)->click();
    EXPECT_EQ(b.bDebug, 1);
    EXPECT_EQ(b.bModified, 1);
    // Also changed behind the page: the reset has to restore this field from its default, not from
    // what the page shows.
    b.bDebug = 0;
    // Works on whichever page is active, here the file page, because showing an entry opens its
    // first tab.
    step3->RefreshActivePage();
    EXPECT_EQ(b.bExcludeBuild, 0);
    EXPECT_EQ(b.bDebug, 1);
    // The reset replaces the 9 set above, whatever the field held before.
    EXPECT_EQ(b.nImage, 5);
    EXPECT_EQ(b.nBankNumb, 0);
    EXPECT_EQ(bank->currentIndex(), 0);
    EXPECT_FALSE(Find<QCheckBox>(step3->FilePage(), 1005)->isChecked());

    // A header: no bank, no build options.
    Show(0x22, 0);
    EXPECT_FALSE(bank->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(step3->FilePage(), 1005)->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(step3->FilePage(), 1006)->isEnabled());
    // The header was added to the project but never written to disk, so the page shows the text
    // for a file that does not exist.
    EXPECT_EQ(Find<QLineEdit>(step3->FilePage(), 1004)->text(), U("文件不存在"));

    // The target page: a bank count not in the list shows none and stores 0.
    target->BankNumbles = 3;
    Show(0x00, -1);
    ClickTab(1);
    EXPECT_EQ(Find<QComboBox>(step3->TargetPage(), 1061)->currentIndex(), -1);
    // Leaving the tab is what stores the page; until then the target still holds 3.
    ClickTab(0);
    EXPECT_EQ(target->BankNumbles, 0);
}

TEST_F(Step3Test, UseBankProposesAnAreaAndDefaultsResetThePage) {
    CKeilTargetCtrl* target = project.item.GetTargetCtrl();
    Show(0x00, -1);
    ClickTab(1);
    auto* base = Find<QLineEdit>(step3->TargetPage(), 1059);
    EXPECT_FALSE(base->isEnabled());
    // Ticking the box enables the two edits and proposes an area at once: the end becomes 7FFFH in
    // the record and in the edit. Unlike the memory rows, these settings do not wait for the tab
    // to be left.
    Find<QCheckBox>(step3->TargetPage(), 1062)->click();
    EXPECT_TRUE(base->isEnabled());
    EXPECT_EQ(target->UseBank, 1);
    EXPECT_EQ(target->BankEnd, 0x7FFF);
    EXPECT_EQ(Find<QLineEdit>(step3->TargetPage(), 1060)->text(), "0X7FFF");
    Find<QComboBox>(step3->TargetPage(), 1053)->setCurrentIndex(2);
    EXPECT_EQ(target->RamModal, 2);

    // "缺省": the page's settings go back to their defaults.
    project.item.m_bModified = 0;
    step3->RefreshActivePage();
    EXPECT_EQ(target->UseBank, 0);
    EXPECT_EQ(target->RamModal, 0);
    EXPECT_FALSE(base->isEnabled());
    EXPECT_EQ(project.item.IsModified(), 1);
}

TEST_F(Step3Test, EnterDoesNothingAndEscClosesTheDialog) {
    Show(0x00, -1);
    ClickTab(1);
    QLineEdit* edit = Find<QLineEdit>(step3->TargetPage(), 1044);
    // Keys are sent to the edit and travel up to the host dialog if nobody takes them. Enter must
    // be stopped on the way, since in a dialog it would otherwise press the default button.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_TRUE(host.isVisible());
    EXPECT_EQ(host.result(), 0);
    QTest::keyClick(edit, Qt::Key_Escape);
    // The visibility is the telling check here: Rejected is 0, the same value the result had
    // before Escape was pressed.
    EXPECT_FALSE(host.isVisible());
    EXPECT_EQ(host.result(), QDialog::Rejected);
}

TEST_F(Step3Test, OutputNameFollowsTheProjectUntilTyped) {
    Show(0x00, -1);
    // The output name is still empty, so it is taken from the project, and the path of the HEX
    // file follows from it.
    step3->SetOutPutFileInit();
    CKeilOutPutCtrl* out = project.item.GetOutPutCtrl();
    EXPECT_EQ(out->OutPutName, "p1");
    EXPECT_EQ(Find<QLineEdit>(step3->OutputPage(), 1035)->text().toStdString(), folder + "/Output/p1.hex");
    ClickTab(5);
    // The keys go in at the end of the existing name, and both the name and the HEX path are
    // updated while typing.
    QTest::keyClicks(Find<QLineEdit>(step3->OutputPage(), 1036), "X");
    EXPECT_EQ(out->OutPutName, "p1X");
    EXPECT_EQ(out->strHexFile, folder + "/Output/p1X.hex");
    step3->SetOutPutFileInit();
    EXPECT_EQ(out->OutPutName, "p1X") << "the user's name stays";
}

TEST_F(Step3Test, DefaultsOfAFilesAssemblerOptionsComeFromTheProject) {
    KivItem* project_asm = project.item.GetAsmCtrl();
    // The project's flags are the opposite of the file's, and the file has texts that the project
    // lacks, so every field checked below must change to pass.
    project_asm->bMod51 = 0;
    project_asm->bUseSet = 1;
    project_asm->bUseReSet = 1;
    KivItem& file = project.Add(KIV_GROUP_SOURCE, folder + "/a.asm", 1);
    file.bMod51 = 1;
    KivCopyText(file.szMisc, "XREF");
    KivCopyText(file.szSet, "A");
    file.bDebug = 0;
    Show(0x21, 0);
    ClickTab(1);
    ASSERT_EQ(step3->GetActivePage(), step3->AsmPage());
    EXPECT_EQ(Find<QLineEdit>(step3->AsmPage(), 1008)->text(), "XREF");
    // The file's record is initialised from the project's assembler record: flags are copied,
    // texts are emptied, and debug information is switched on.
    step3->RefreshActivePage();
    EXPECT_EQ(file.bMod51, 0);
    EXPECT_EQ(file.bUseSet, 1);
    EXPECT_EQ(file.bUseReSet, 1);
    EXPECT_EQ(file.szMisc[0], 0);
    EXPECT_EQ(file.szSet[0], 0);
    EXPECT_EQ(file.bDebug, 1);
    EXPECT_EQ(Find<QLineEdit>(step3->AsmPage(), 1008)->text(), "");
    // The edit is empty but enabled, because the copied Define flag is what decides its state.
    EXPECT_TRUE(Find<QLineEdit>(step3->AsmPage(), 1012)->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(step3->AsmPage(), 1009)->isChecked());
}

TEST_F(Step3Test, LinkerRangesFollowTheTargetUntilTurnedOff) {
    CKeilTargetCtrl* target = project.item.GetTargetCtrl();
    target->CodeBase1 = "0X0000";
    target->CodeLen1 = "0X4000";
    target->XdataBase1 = "0X8000";
    target->XdataLen1 = "0X100";
    CKeilLinkCtrl* link = project.item.GetLinkCtrl();
    link->UseTargetLayout = 1;
    // A leftover text that must not appear while the ranges are derived from the target.
    link->CodeRange = "stored";
    Show(0x00, -1);
    ClickTab(4);
    auto* code = Find<QLineEdit>(step3->LinkPage(), 1028);
    EXPECT_FALSE(code->isEnabled());
    // The last address is start plus length minus one: 0 + 4000H - 1 = 3FFFH, and for XDATA 8000H
    // + 100H - 1 = 80FFH.
    EXPECT_EQ(code->text(), "0X0000-0X3FFF");
    EXPECT_EQ(Find<QLineEdit>(step3->LinkPage(), 1029)->text(), "0X8000-0X80FF");
    // The Bit edit stores without marking the project changed; others mark it.
    project.item.m_bModified = 0;
    QTest::keyClicks(Find<QLineEdit>(step3->LinkPage(), 1017), "FLAGS");
    EXPECT_EQ(link->Bit, "FLAGS");
    EXPECT_EQ(project.item.m_bModified, 0);
    QTest::keyClicks(Find<QLineEdit>(step3->LinkPage(), 1025), "?STACK");
    EXPECT_EQ(link->Stack, "?STACK");
    EXPECT_EQ(project.item.m_bModified, 1);
    EXPECT_NE(Find<QPlainTextEdit>(step3->LinkPage(), 1031)->toPlainText().indexOf("STACK(?STACK)"), -1);

    // Turning the box off stores the derived ranges over the leftover text, so the user starts
    // editing from what was shown.
    Find<QCheckBox>(step3->LinkPage(), 1030)->click();
    EXPECT_EQ(link->UseTargetLayout, 0);
    EXPECT_TRUE(code->isEnabled());
    EXPECT_EQ(link->CodeRange, "0X0000-0X3FFF");
    EXPECT_EQ(link->XdataRange, "0X8000-0X80FF");
    code->setText("0-7FFFH");
    // A typed range is kept as it stands, without the rewriting that the target rows go through.
    EXPECT_EQ(link->CodeRange, "0-7FFFH");
}

TEST_F(Step3Test, OutputFolderAndCommandsAreChosenThroughTheDialogs) {
    const std::string other = dir / "images";
    fs::create_directories(other);
    project.item.GetOutPutCtrl()->OutPutName = "p1";
    Show(0x00, -1);
    ClickTab(5);
    // The answer is queued before the click, because the folder dialog is asked and answered
    // within the click itself.
    ui.AnswerFolder(other);
    QTest::mouseClick(Find<QPushButton>(step3->OutputPage(), 2030), Qt::LeftButton);
    CKeilOutPutCtrl* out = project.item.GetOutPutCtrl();
    EXPECT_EQ(out->OutPutPath, other);
    EXPECT_EQ(out->strHexFile, other + "/p1.hex");
    // The edit shows the folder with a closing slash, while the stored path has none.
    EXPECT_EQ(Find<QLineEdit>(step3->OutputPage(), 2029)->text().toStdString(), other + "/");

    auto* before = Find<QCheckBox>(step3->OutputPage(), 1039);
    auto* browse = Find<QPushButton>(step3->OutputPage(), 1041);
    EXPECT_FALSE(browse->isEnabled());
    before->click();
    EXPECT_EQ(out->OutPutBeforExeCheck, 1);
    // Must hold before going on: a disabled button ignores the click, and the queued file would
    // stay unused.
    ASSERT_TRUE(browse->isEnabled());
    // One answer serves one click. The second click below finds none queued, which counts as a
    // cancelled dialog.
    ui.AnswerFiles({"/usr/bin/true"});
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(out->OutPutBeforExe, "/usr/bin/true");
    ASSERT_FALSE(ui.requests().empty());
    EXPECT_EQ(ui.requests().back().text, "\xD1\xA1\xD4\xF1\xD3\xC3\xBB\xA7\xB3\xCC\xD0\xF2"); // 选择用户程序
    // A cancelled choice leaves the command alone.
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(out->OutPutBeforExe, "/usr/bin/true");

    // "缺省": the project's name and Output folder again.
    step3->RefreshActivePage();
    EXPECT_EQ(out->OutPutPath, folder + "/Output");
    EXPECT_EQ(out->OutPutBeforExeCheck, 0);
    EXPECT_EQ(out->strHexFile, folder + "/Output/p1.hex");
}

// The linker page shows what the linker gets, and what is typed there is
// what a build hands the linker.
TEST_F(Step3Test, TypedSegmentPlacementReachesTheLinker) {
    const char* bin = std::getenv("KIV_BIN_DIR");
    // The test runs the real assembler and linker and is skipped where the two programs are not at
    // hand.
    if (!bin || !fs::exists(std::string(bin) + "/qas") || !fs::exists(std::string(bin) + "/qlk"))
        GTEST_SKIP() << "qas or qlk not built";
    _CompileInfo& tools = *g.pCompileInfo;
    tools.nToolMode = 0;
    std::snprintf(tools.szAssembler, sizeof tools.szAssembler, "%s/qas", bin);
    std::snprintf(tools.szLinker, sizeof tools.szLinker, "%s/qlk", bin);
    fs::create_directories(folder);
    // The main module calls DELAY, which lives in the other module's relocatable segment DELAYSEG.
    // Nothing in the sources fixes that segment's address, so finding it at 0800H later proves
    // that the text typed on the linker page was obeyed.
    kiv::test::WriteFile(folder + "/main.asm", "        NAME    MAIN\r\n"
                                               "        EXTRN   CODE (DELAY)\r\n"
                                               "        CSEG    AT 0\r\n"
                                               "        LJMP    START\r\n"
                                               "?PR?MAIN SEGMENT CODE\r\n"
                                               "        RSEG    ?PR?MAIN\r\n"
                                               "START:  LCALL   DELAY\r\n"
                                               "        SJMP    START\r\n"
                                               "        END\r\n");
    kiv::test::WriteFile(folder + "/delay.asm", "        NAME    DELAYMOD\r\n"
                                                "        PUBLIC  DELAY\r\n"
                                                "DELAYSEG SEGMENT CODE\r\n"
                                                "        RSEG    DELAYSEG\r\n"
                                                "DELAY:  NOP\r\n"
                                                "        RET\r\n"
                                                "        END\r\n");
    for (const char* name : {"main.asm", "delay.asm"}) {
        KivItem& e = project.Add(KIV_GROUP_SOURCE, folder + "/" + name, 1);
        e.bMod51 = 1;
    }
    project.item.GetAsmCtrl()->bMod51 = 1;
    project.item.InitOutputFiles();

    // The property dialog's way: edit the temporary copy, take it over on OK.
    project.item.SetTempModule();
    project.item.DumpProjectToTemp();
    step3->SetShowPropertyType(4);
    step3->InitPages();
    host.show();
    // Type 4 has no project tab, so the linker page is tab 3 here and not 4.
    ClickTab(3);
    ASSERT_EQ(step3->GetActivePage(), step3->LinkPage());
    QTest::keyClicks(Find<QLineEdit>(step3->LinkPage(), 1018), "DELAYSEG(0800H)");
    const QString shown = Find<QPlainTextEdit>(step3->LinkPage(), 1031)->toPlainText();
    // The visible text must be the generated one after the last key, with no edit lagging behind.
    EXPECT_EQ(shown.toStdString(), step3->LinkPage()->ControlText());
    EXPECT_NE(shown.indexOf("CODE(DELAYSEG(0800H))"), -1) << shown.toStdString();
    // The RAM size comes from the target settings, so the line combines both pages.
    EXPECT_NE(shown.indexOf("RAMSIZE(128)"), -1) << shown.toStdString();
    ASSERT_EQ(step3->SaveProjectTargetPage(), 1);
    project.item.DumpTempToProject();
    project.item.CleanTempModule();
    host.close();
    EXPECT_EQ(project.item.GetLinkCtrl()->Code, "DELAYSEG(0800H)");

    project.item.SetCompileCtrl(&tools);
    SetKeilGlobalData(&g);
    CKeilBuildCtrl engine;
    engine.SetProjectItem(&project.item);
    // The result is kept in a variable so that the global pointer is cleared before the assertion,
    // which may leave the test early.
    const int built = engine.Build(0, 0);
    SetKeilGlobalData(nullptr);
    ASSERT_EQ(built, 1);
    std::string response, map;
    // Searches all subfolders, so the test does not depend on where the build puts its files.
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.path().filename() == "Projects.lnk") response = kiv::test::ReadFile(e.path().string());
        if (e.path().extension() == ".m51") map = kiv::test::ReadFile(e.path().string());
    }
    // The response file shows what the linker was given; the map below shows what it made of it.
    EXPECT_NE(response.find("CODE(DELAYSEG(0800H))"), std::string::npos) << response;
    ASSERT_FALSE(map.empty());
    // The segment table row (not the echoed command line) places DELAYSEG at 0800H.
    std::istringstream lines(map);
    // Lines with a bracket are skipped, as the echoed command contains DELAYSEG(0800H) and would
    // pass without any placement. The last matching line is kept.
    std::string line, placed;
    while (std::getline(lines, line))
        if (line.find("DELAYSEG") != std::string::npos && line.find('(') == std::string::npos) placed = line;
    EXPECT_NE(placed.find("CODE"), std::string::npos) << map;
    EXPECT_NE(placed.find("0800H"), std::string::npos) << map;
}

// Records read from a damaged project file: texts filled to the brim with
// no terminating zero, counts and indexes out of range. The pages show what
// fits and read nothing past a field.
TEST_F(Step3Test, DamagedRecordsLoad) {
    KivItem& file = project.Add(KIV_GROUP_SOURCE, "x", 2);
    // Fills the array to its last byte, so no zero ends the text and a plain string function would
    // run on into the next field.
    std::memset(file.szPath, 'A', sizeof file.szPath);
    // Each byte is a GBK lead byte, so the field may also end in the middle of a character.
    std::memset(file.szSet, '\x81', sizeof file.szSet);
    std::memset(file.szReSet, 'B', sizeof file.szReSet);
    std::memset(file.szHeadPath, 'C', sizeof file.szHeadPath);
    std::memset(file.szMisc, 'D', sizeof file.szMisc);
    // Expected to count as a C file, type 2, in spite of the odd value.
    file.nFileType = 0xF2;
    // Far past both lists; the C page shows such values as "<default>", entries 2 and 10.
    file.nOptimize = 200;
    file.nOptimizeLayer = 99;
    file.nBankNumb = 255;
    CKeilTargetCtrl* target = project.item.GetTargetCtrl();
    target->UseBank = 1;
    target->BankNumbles = 64;
    target->RamModal = 7;
    target->Rtos = -3;
    Show(0x21, 0);
    EXPECT_EQ(step3->GetShowPropertyType(), 2);
    EXPECT_EQ(Find<QLineEdit>(step3->FilePage(), 1002)->text(), QString(256, 'A'));
    EXPECT_EQ(Find<QComboBox>(step3->FilePage(), 1000)->currentIndex(), 0);
    // 255 is beyond the 64 banks, so showing the file already sets it to COMMON.
    EXPECT_EQ(file.nBankNumb, 0);
    ClickTab(1);
    EXPECT_EQ(Find<QLineEdit>(step3->C51Page(), 1070)->text(), QString(128, 'B'));
    EXPECT_EQ(Find<QComboBox>(step3->C51Page(), 1065)->currentIndex(), 10);
    EXPECT_EQ(Find<QComboBox>(step3->C51Page(), 1066)->currentIndex(), 2);
    // Typing into one edit stores every field cut to fit, with its zero.
    QTest::keyClicks(Find<QLineEdit>(step3->C51Page(), 1064), "x");
    EXPECT_EQ(std::strlen(file.szMisc), 255u);
    EXPECT_EQ(std::strlen(file.szReSet), 127u);
    Show(0x00, -1);
    ClickTab(1);
    // 7 and -3 match no entry, so nothing is selected; these lists do not fall back to a default
    // entry as the C page does.
    EXPECT_EQ(Find<QComboBox>(step3->TargetPage(), 1053)->currentIndex(), -1);
    EXPECT_EQ(Find<QComboBox>(step3->TargetPage(), 1055)->currentIndex(), -1);
}

// ASCII is taken for granted and just the other characters are looked up. Each 16-bit unit is
// tested by itself, which is enough for the Chinese captions used here.
bool HasGlyphs(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    for (QChar c : text)
        if (c.unicode() > 127 && !metrics.inFontUcs4(c.unicode())) return false;
    return true;
}

TEST_F(Step3Test, ScreenshotWithChineseTabs) {
    project.item.GetOutPutCtrl()->OutPutName = "p1";
    project.item.GetTargetCtrl()->CodeBase1 = "0X0000";
    project.item.GetTargetCtrl()->CodeLen1 = "0X8000";
    Show(0x00, -1);
    ClickTab(1);
    host.resize(520, 440);
    // The new size has to be laid out before tab rectangles are read and the picture is taken.
    QApplication::processEvents();
    QTabBar* tabs = step3->TabCtrl();
    // Needed beside the pixel count below: a font without these characters draws empty boxes,
    // whose dark pixels could pass for text.
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_TRUE(HasGlyphs(tabs->font(), tabs->tabText(i))) << tabs->tabText(i).toStdString();
    const QImage shot = host.grab().toImage();
    const QString dir = QStringLiteral(KIV_ARTIFACT_DIR "/builder");
    // Saving into a folder that does not exist would fail with no more than a false return value,
    // so the folder is made first.
    QDir().mkpath(dir);
    shot.save(dir + "/project-step3-target.png");
    // The label of the third tab ("汇编语言") is drawn: dark pixels in its rectangle.
    const QRect r = tabs->tabRect(2).translated(tabs->mapTo(&host, QPoint(0, 0)));
    EXPECT_GT(kiv::test::CountPixels(shot, r, [](QColor c) { return c.lightness() < 110; }), 40);
    ClickTab(3);
    host.grab().save(dir + "/project-step3-c51.png");
    // Set while the linker page is hidden, so that its picture shows the control text with a
    // placed segment.
    Find<QLineEdit>(step3->LinkPage(), 1018)->setText("DELAYSEG(0800H)");
    ClickTab(4);
    host.grab().save(dir + "/project-step3-link.png");
    ClickTab(5);
    host.grab().save(dir + "/project-step3-output.png");
    project.Add(KIV_GROUP_SOURCE, folder + "/main.c", 2);
    Show(0x21, 0);
    host.grab().save(dir + "/project-step3-file.png");
    // Opens the dialog for good when the variable is set, and the test then waits until it is
    // closed; an ordinary run skips this.
    if (std::getenv("KIV_SHOW_STEP3")) {
        // For a look under a real X server.
        host.setResult(0);
        host.exec();
    }
}

} // namespace
