// The new-file wizard's windows, offscreen: its steps, keys and rules, and
// the plug-in's export as the project library calls it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QRadioButton>
#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "abi/ScaffoldExports.h"
#include "abi/SharedBuffers.h"
#include "platform/core/ModuleLoader.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/testing/GlyphCheck.h"
#include "platform/ui/Fonts.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/ui/QtText.h"
#include "platform/core/ScriptedInteraction.h"
#include "platform/core/UserInteraction.h"
#include "platform/ui/Utf8Text.h"
#include "plugins/newfile/WizardForms.h"

namespace fs = std::filesystem;
using namespace kiv::scaffold;

namespace {

// A parameter block whose main window is a plain widget.
class FakeHost {
  public:
    // The buffers have to exist before pSystemState is written through. The window handler answers
    // 0 to everything; the window is there so that its handle leads back to widget_, which the
    // wizard must take as its parent.
    FakeHost() {
        kiv::AllocateSharedBuffers(g_);
        main_.Register([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, &widget_);
        g_.pSystemState->hMainWnd = main_.hwnd();
    }
    ~FakeHost() { kiv::FreeSharedBuffers(g_); }
    GLOBALDATA* block() { return &g_; }
    HWND hwnd() const { return main_.hwnd(); }

  private:
    GLOBALDATA g_{};
    // Members are destroyed in reverse order, so main_, which was given a pointer to widget_, goes
    // first. The shared buffers are freed earlier still, in the destructor body.
    QWidget widget_;
    kiv::ui::MessageWindow main_;
};

class Scripted {
  public:
    // Message boxes are answered and recorded by the script, so none waits for a user. Tests
    // declare this object before the form, so it outlives the form, and the previous handler
    // returns after the form is gone.
    Scripted() { previous_ = kiv::SetInteraction(&script); }
    ~Scripted() { kiv::SetInteraction(previous_); }
    kiv::ScriptedInteraction script;

  private:
    kiv::UserInteraction* previous_ = nullptr;
};

using kiv::test::ReadFile;

using kiv::ui::U;

// Runs fn on the wizard once its modal loop has started. The wizard comes
// from the loaded plug-in, so its controls are found by name.
void WhenModal(std::function<void(QWidget*)> fn, int tries = 200) {
    // The call that opens the wizard blocks in its modal loop, so the steps have to be queued
    // before it. The first look comes as soon as events run, then one every 10 ms for up to 200
    // retries, about two seconds in all.
    QTimer::singleShot(tries == 200 ? 0 : 10, [fn, tries] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->objectName() != "TFrm_NewFile") {
            if (tries > 0) return WhenModal(fn, tries - 1);
            FAIL() << "the wizard did not come up";
        }
        fn(w);
        // Never leave a modal loop hanging when a step above failed.
        QPointer<QWidget> open(w);
        // Queued and not done at once, so that a Finish or Cancel clicked in fn can end the loop
        // first. QPointer turns null if the wizard has been deleted by then.
        QTimer::singleShot(0, [open] {
            if (open && open->isVisible()) open->close();
        });
    });
}

// A missing control is recorded as a failure and returned as null. SetName and Click test for
// that; code that uses the pointer directly depends on the control being there.
template <class T> T* Find(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, c) << name;
    return c;
}

void SetName(QWidget* w, const char* text) {
    if (auto* e = Find<QLineEdit>(w, "Txt_FileName")) e->setText(text);
}

void Click(QWidget* w, const char* name) {
    if (auto* b = Find<QAbstractButton>(w, name)) b->click();
}

// The export loaded from the program folder by its fixed name.
struct Plugin {
    // The library has to be staged before it is loaded. If loading fails, create stays null and
    // the destructor frees nothing, so users of this struct check create or module first.
    Plugin() {
        kiv::test::StageProgram("Scaffold.so");
        module = kiv::LoadModule(kNewFileWizardLibrary);
        if (module) create = kiv::FindExportAs<CreateNewFileFn>(module, kNewFileWizardExport);
    }
    ~Plugin() {
        if (module) kiv::FreeModule(module);
    }
    kiv::ModuleHandle module = 0;
    CreateNewFileFn create = nullptr;
};

// What the plug-in left in the caller's buffer: two names, one behind the other, and whether every
// byte is zero, the sign of a cancelled wizard.
struct Result {
    std::string first, second;
    bool zeros = false;
};

Result Call(Plugin& plugin, FakeHost& host, const std::string& folder, int kind) {
    char buffer[kNewFileWizardBuffer];
    // The X filling makes untouched bytes visible: zeros comes out true only if the plug-in
    // cleared the full length. The folder text and its NUL have to fit into the buffer.
    std::memset(buffer, 'X', sizeof buffer);
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    plugin.create(host.block(), buffer, kind);
    Result r;
    r.zeros = std::all_of(buffer, buffer + sizeof buffer, [](char c) { return c == 0; });
    r.first = buffer;
    // The second name starts right behind the NUL of the first: for main.asm, 8 characters long,
    // that is offset 9. It is empty when no header was written.
    r.second = buffer + r.first.size() + 1;
    return r;
}

} // namespace

TEST(ScaffoldWizard, CaptionsAndButtonsFollowTheStep) {
    TFrm_NewFile form(nullptr, 0);
    form.FFrame_Step_0->Txt_FileName->setText("io");
    // Captions count from 1 and StepIndex from 0. The frames for steps 2 and 3 are the assembly
    // ones, as the form is opened with kind 0.
    struct Step {
        int index;
        const char* caption;
        bool pre, next;
        QFrame* frame;
    } steps[] = {
        {0, "新建文件向导-第1步", false, true, form.FFrame_Step_0},
        {1, "新建文件向导-第2步", true, true, form.FFrame_Step_1},
        {2, "新建文件向导-第3步", true, true, form.FFrame_Step_2_0},
        {3, "新建文件向导-第4步", true, true, form.FFrame_Step_3_0},
        {4, "新建文件向导-第5步", true, false, form.FFrame_Step_4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.index);
        if (s.index > 0) form.Cmd_Next->click();
        EXPECT_EQ(s.index, form.StepIndex());
        EXPECT_EQ(U(s.caption), form.windowTitle());
        EXPECT_EQ(s.pre, form.Cmd_Pre->isEnabled());
        EXPECT_EQ(s.next, form.Cmd_Next->isEnabled());
        EXPECT_TRUE(form.Cmd_Finish->isEnabled());
        // isHidden is asked because the form itself is not shown: isVisible would be false for all
        // its children, whichever page is current.
        EXPECT_FALSE(s.frame->isHidden());
    }
    EXPECT_EQ("io.asm", form.FFrame_Step_4->Lab_Title_1->text());
    // The preview is made from the name typed on step 0, so io turns up as the symbol _IO_.
    EXPECT_TRUE(form.FFrame_Step_4->Memo_Code->toPlainText().contains("$SET (_IO_)"));

    // Back to step 0, change the kind: steps 2 and 3 follow it, the preview is regenerated.
    for (int k = 0; k < 4; ++k)
        form.Cmd_Pre->click();
    form.FFrame_Step_0->Rad_C->click();
    EXPECT_EQ("c", form.FFrame_Step_0->Txt_ExtFileName->text());
    form.Cmd_Next->click();
    form.Cmd_Next->click();
    // The assembly and C variants of a page exist side by side, so it is not enough that the right
    // one is shown; the other has to be hidden as well.
    EXPECT_FALSE(form.FFrame_Step_2_1->isHidden());
    EXPECT_TRUE(form.FFrame_Step_2_0->isHidden());
    form.Cmd_Next->click();
    EXPECT_FALSE(form.FFrame_Step_3_1->isHidden());
    EXPECT_EQ("io", form.FFrame_Step_3_1->root->text(0));
    form.Cmd_Next->click();
    EXPECT_EQ("io.c", form.FFrame_Step_4->Lab_Title_1->text());
    EXPECT_EQ("io.h", form.FFrame_Step_4->Lab_Title_2->text());
}

TEST(ScaffoldWizard, NameBoxKeysAndPastedNames) {
    Scripted ui;
    TFrm_NewFile form(nullptr, 0);
    form.show();
    QLineEdit* name = form.FFrame_Step_0->Txt_FileName;
    name->setFocus();
    // The key filter drops the hyphen, the point and the blank, so 7 of the 10 typed characters
    // remain. Backspace and the Ctrl shortcuts have to get through the same filter, which the next
    // lines check.
    QTest::keyClicks(name, "ab-c.d e_1");
    EXPECT_EQ("abcde_1", name->text());
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ("abcde_", name->text());
    name->selectAll();
    QTest::keyClick(name, Qt::Key_C, Qt::ControlModifier);
    name->clear();
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ("abcde_", name->text());
    // Six characters are there already, so 26 of the 40 are accepted before the limit of 32 is
    // reached.
    QTest::keyClicks(name, QString(40, 'x'));
    EXPECT_EQ(32, name->text().size());

    // Pasted text is not filtered by keys; Next and Finish refuse it and say why.
    for (const char* bad : {"../x", "a-b", "  ", "x y"}) {
        SCOPED_TRACE(bad);
        name->setText(bad);
        form.Cmd_Next->click();
        EXPECT_EQ(0, form.StepIndex());
        form.Cmd_Finish->click();
        EXPECT_EQ(kiv::ui::mrNone, form.modalResult());
        EXPECT_EQ(name, form.focusWidget());
        // Two messages are due, the first from Next and the second from Finish, and the latter is
        // examined. Take empties the record, so the count starts again for every bad name. A blank
        // name is answered with a request for one, the others with a text that calls the name
        // invalid.
        const auto said = ui.script.Take();
        ASSERT_EQ(2u, said.size());
        const QString text = kiv::ui::FromGbk(said[1].text);
        EXPECT_TRUE(QString(bad).trimmed().isEmpty() ? text == U("请输入文件名") : text.contains(U("无效")))
            << text.toStdString();
    }
    // Blanks at the ends are dropped and not refused, so the file becomes io.asm.
    name->setText("  io ");
    form.Cmd_Next->click();
    EXPECT_EQ(1, form.StepIndex());
    EXPECT_EQ("io.asm", form.CodeFileName());

    QLineEdit* crystal = form.FFrame_Step_1->Txt_Serial_InputBaud;
    form.FFrame_Step_1->Page->setCurrentIndex(kSerial);
    // The serial controls are off until initialisation is ticked, so this comes before the crystal
    // box is given the focus. Selecting its old text makes the first key replace it.
    form.FFrame_Step_1->src[kSerial].init->click();
    crystal->setFocus();
    crystal->selectAll();
    QTest::keyClicks(crystal, "1a2.-5");
    EXPECT_EQ("12.5", crystal->text());
    QTest::keyClick(crystal, Qt::Key_Backspace);
    EXPECT_EQ("12.", crystal->text());
}

TEST(ScaffoldWizard, SerialSheetComputesBaudAndSetsTimerOne) {
    TFrm_NewFile form(nullptr, 0);
    TFrame_Step_1* s = form.FFrame_Step_1;
    EXPECT_FALSE(s->Cmb_Serial_Model->isEnabled());
    // Ticking initialisation wakes the sheet in mode 0, where the rate is the crystal / 12:
    // 11,059,200 / 12 = 921,600. Doubling does not apply to that mode, so its box stays off.
    s->src[kSerial].init->click();
    EXPECT_TRUE(s->Cmb_Serial_Model->isEnabled());
    EXPECT_FALSE(s->Chk_Serial_BaudDouble->isEnabled()); // mode 0
    EXPECT_EQ("921600", s->Txt_Serial_Baud->text());
    s->Cmb_Serial_Model->setCurrentIndex(1);
    EXPECT_TRUE(s->Chk_Serial_BaudMaker->isEnabled());
    EXPECT_TRUE(s->Txt_Serial_LoadValue->isReadOnly());
    // The baud maker runs on timer 1, so ticking it also changes the sheet of that timer:
    // initialised, mode 2, which reloads itself, timing and not gated. It unlocks the reload value
    // at the same time.
    s->Chk_Serial_BaudMaker->click();
    EXPECT_FALSE(s->Txt_Serial_LoadValue->isReadOnly());
    EXPECT_TRUE(s->src[kTime1].init->isChecked());
    EXPECT_EQ(2, s->timer[1].model->currentIndex());
    EXPECT_TRUE(s->timer[1].time->isChecked());
    EXPECT_FALSE(s->timer[1].gate->isChecked());

    // Text box and spin box hold one reload value, in hex and in decimal: FD is 253, and two steps
    // up is 255 or FF. The rate follows each change: 11,059,200 / (384 × 3) = 9600, doubled
    // 19,200, and with FF 11,059,200 / 192 = 57,600.
    s->Txt_Serial_LoadValue->setText("FD");
    EXPECT_EQ(253, s->UD_Serial_LoadValue->value());
    EXPECT_EQ("9600", s->Txt_Serial_Baud->text());
    s->Chk_Serial_BaudDouble->click();
    EXPECT_EQ("19200", s->Txt_Serial_Baud->text());
    s->UD_Serial_LoadValue->stepBy(2);
    EXPECT_EQ("FF", s->Txt_Serial_LoadValue->text());
    EXPECT_EQ("57600", s->Txt_Serial_Baud->text());
    s->UD_Serial_LoadValue->stepBy(1); // 255 is the most
    EXPECT_EQ("FF", s->Txt_Serial_LoadValue->text());
    s->Rad_Serial_Rate[4]->click(); // "其它" keeps the user's text
    // An empty crystal shows a rate of 0 and brings no refusal. A button with a fixed frequency
    // then puts its own text into the box.
    s->Txt_Serial_InputBaud->setText("");
    EXPECT_EQ("0", s->Txt_Serial_Baud->text());
    s->Rad_Serial_Rate[2]->click();
    EXPECT_EQ("12", s->Txt_Serial_InputBaud->text());

    Settings read;
    // Receive adds 0x10 to the 0x40 of mode 1, which makes 0x50. The reload value read is the FF
    // left by the steps above.
    s->Chk_Serial_Receive->click();
    s->Read(read);
    EXPECT_EQ(0x50, read.serialSCON);
    EXPECT_TRUE(read.serialBaudMaker);
    EXPECT_EQ("FF", read.serialLoadValue);
    // Back in mode 0 the reload value of FF no longer counts: with the 12 MHz crystal chosen above
    // the rate is 12,000,000 / 12 = 1,000,000.
    s->Cmb_Serial_Model->setCurrentIndex(0);
    EXPECT_FALSE(s->Chk_Serial_BaudDouble->isEnabled());
    EXPECT_FALSE(s->Chk_Serial_BaudMaker->isEnabled());
    EXPECT_EQ("1000000", s->Txt_Serial_Baud->text());
}

TEST(ScaffoldWizard, FinishRefusesNamesThatBreakTheSource) {
    Scripted ui;
    const kiv::test::TempDir dir;
    TFrm_NewFile form(nullptr, 0);
    // Finish is pressed on step 0, so it has to check the later pages too and open the one with
    // the fault. "A B" is refused because there is no comma between the names.
    form.SetFilePath(dir.path() + "\\");
    form.FFrame_Step_0->Txt_FileName->setText("m");
    form.FFrame_Step_2_0->Chk_Include_Set->click();
    form.FFrame_Step_2_0->Txt_Include_Set->setText("A B");
    form.show();
    form.Cmd_Finish->click();
    EXPECT_EQ(2, form.StepIndex());
    EXPECT_EQ(kiv::ui::mrNone, form.modalResult());
    EXPECT_EQ(form.FFrame_Step_2_0->Txt_Include_Set, form.focusWidget());
    EXPECT_TRUE(kiv::ui::FromGbk(ui.script.Take().at(0).text).contains("SET"));
    // An empty list passes although its box is ticked, so the next Finish gets as far as the
    // segments.
    form.FFrame_Step_2_0->Txt_Include_Set->setText("");
    // A segment named like a generated label, second on the bit sheet.
    form.FFrame_Step_3_0->lists[kSegBit]->AddNode({"FLAGS", ""});
    // AddNode goes round the segment dialog, which would refuse START itself, so the check made by
    // Finish has to catch it. With FLAGS in front, the focus must land on the second row and not
    // simply on the first.
    form.FFrame_Step_3_0->lists[kSegBit]->AddNode({"START", ""});
    form.Cmd_Finish->click();
    EXPECT_EQ(3, form.StepIndex());
    EXPECT_FALSE(fs::exists(dir / "m.asm"));
    EXPECT_EQ(U("“START”是向导生成的程序中的标号，不能用作段名"),
              kiv::ui::FromGbk(ui.script.Take().at(0).text));
    EXPECT_EQ(kSegBit, form.FFrame_Step_3_0->Page_Segment->currentIndex());
    EXPECT_EQ(form.FFrame_Step_3_0->lists[kSegBit], form.focusWidget());
    EXPECT_EQ("START", form.FFrame_Step_3_0->lists[kSegBit]->FocusedNode()->text(0));
    // Deleting a tree item also takes it out of its list, so FLAGS remains and Finish can go
    // through.
    delete form.FFrame_Step_3_0->lists[kSegBit]->topLevelItem(1);
    form.Cmd_Finish->click();
    EXPECT_EQ(kiv::ui::mrOk, form.modalResult());
    EXPECT_EQ(std::string::npos, ReadFile(dir / "m.asm").find("$SET ()"));
}

class ScaffoldExport : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running and so from calling a null create.
    void SetUp() override { ASSERT_NE(nullptr, plugin.create); }
    // These are destroyed from the bottom up, so the plug-in is unloaded while the parameter block
    // and the window it was given still exist.
    FakeHost host;
    Plugin plugin;
    Scripted ui;
    const kiv::test::TempDir dir;
};

TEST_F(ScaffoldExport, CancelOnAnyStepLeavesZeros) {
    // Covers steps 0, 2 and 4, the last with a generated preview already on screen. The name is
    // needed because Next refuses an empty one.
    for (int steps = 0; steps < 5; steps += 2) {
        WhenModal([steps](QWidget* w) {
            SetName(w, "x");
            for (int k = 0; k < steps; ++k)
                Click(w, "Cmd_Next");
            Click(w, "Cmd_Cancel");
        });
        const Result r = Call(plugin, host, dir.path() + "\\", 0);
        EXPECT_TRUE(r.zeros) << steps;
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(ScaffoldExport, FinishOnStepZeroWritesAndReportsTheFiles) {
    // The parent check shows that the wizard finds the main window through the handle in the
    // parameter block. Finish on the first page then has to work with the defaults of all the
    // later ones.
    WhenModal([this](QWidget* w) {
        EXPECT_EQ(w->parentWidget(), kiv::ui::WidgetFromHandle(host.hwnd()));
        SetName(w, "main");
        Click(w, "Cmd_Finish");
    });
    Result r = Call(plugin, host, dir.path() + "\\", 0);
    EXPECT_EQ("main.asm", r.first);
    EXPECT_EQ("main.inc", r.second);
    EXPECT_NE(std::string::npos, ReadFile(dir / "main.asm").find("$INCLUDE (main.inc)\r\n"));
    EXPECT_TRUE(fs::exists(dir / "main.inc"));

    // C with the same-name header off: only the source is written and reported.
    WhenModal([](QWidget* w) {
        EXPECT_TRUE(Find<QRadioButton>(w, "Rad_C")->isChecked());
        SetName(w, "uart");
        Click(w, "Chk_Include_H");
        Click(w, "Cmd_Finish");
    });
    // Kind 1 opens the wizard with C already chosen. The empty second name tells the caller that
    // there is no header.
    r = Call(plugin, host, dir.path() + "\\", 1);
    EXPECT_EQ("uart.c", r.first);
    EXPECT_EQ("", r.second);
    EXPECT_FALSE(fs::exists(dir / "uart.h"));
    EXPECT_NE(std::string::npos, ReadFile(dir / "uart.c").find("#include \"REG51.H\"\r\n"));
}

TEST_F(ScaffoldExport, ExistingFilesAreOverwrittenOnlyWhenConfirmed) {
    std::ofstream(dir / "io.asm") << "mine";
    // Cancel: nothing is written and the wizard stays open.
    ui.script.AnswerMessage(IDCANCEL);
    ui.script.AnswerMessage(IDOK);
    WhenModal([this](QWidget* w) {
        SetName(w, "io");
        Click(w, "Cmd_Finish");
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ("mine", ReadFile(dir / "io.asm"));
        EXPECT_FALSE(fs::exists(dir / "io.inc"));
        Click(w, "Cmd_Finish");
    });
    const Result r = Call(plugin, host, dir.path() + "\\", 0);
    EXPECT_EQ("io.asm", r.first);
    const auto asked = ui.script.Take();
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ(kiv::ui::ToGbk(U("询问")), asked[0].caption);
    EXPECT_NE(std::string::npos, ReadFile(dir / "io.asm").find("$SET (_IO_)"));
}

// The caller's check is asked about each file before any is written: the
// source or its header refused writes nothing and keeps the wizard open;
// both taken, Finish writes them. A cleared check is not asked.
TEST_F(ScaffoldExport, TheCallersCheckComesBeforeAnyFileIsWritten) {
    const auto setCheck = kiv::FindExportAs<SetNewFileCheckFn>(plugin.module, kNewFileWizardCheckExport);
    ASSERT_NE(nullptr, setCheck);
    struct Asked {
        std::vector<std::string> paths;
        std::string refused;
    } asked;
    // The lambda captures nothing, so it converts to the plain function pointer that the export
    // takes, and asked reaches it through context. The plug-in holds on to that pointer between
    // calls, so asked has to live until the check is cleared below. A result of 1 accepts the
    // path, 0 refuses it.
    setCheck(
        [](void* context, const char* path) -> std::int32_t {
            auto* a = static_cast<Asked*>(context);
            a->paths.emplace_back(path);
            return a->paths.back() == a->refused ? 0 : 1;
        },
        &asked);
    const std::vector<std::string> both = {dir / "io.asm", dir / "io.inc"};
    for (const std::string& refused : both) {
        // Clears the record and sets the path to refuse. With io.asm the questions stop after the
        // first; with io.inc the source is accepted and its header refused. In both rounds the
        // last path asked is the refused one.
        asked = {{}, refused};
        WhenModal([&](QWidget* w) {
            SetName(w, "io");
            Click(w, "Cmd_Finish");
            EXPECT_TRUE(w->isVisible()) << refused;
            EXPECT_TRUE(fs::is_empty(dir.path())) << refused;
            Click(w, "Cmd_Cancel");
        });
        EXPECT_TRUE(Call(plugin, host, dir.path() + "\\", 0).zeros);
        EXPECT_EQ(asked.paths.back(), refused);
    }
    // The earlier rounds left no files, so this Finish meets neither a refusal nor an overwrite
    // question. Both paths are expected in writing order, the source first.
    asked = {};
    WhenModal([](QWidget* w) {
        SetName(w, "io");
        Click(w, "Cmd_Finish");
    });
    EXPECT_EQ("io.asm", Call(plugin, host, dir.path() + "\\", 0).first);
    EXPECT_EQ(asked.paths, both);
    EXPECT_TRUE(fs::exists(dir / "io.asm") && fs::exists(dir / "io.inc"));

    setCheck(nullptr, nullptr);
    asked = {};
    // A new name is used because io.asm exists by now and would bring up the overwrite question.
    WhenModal([](QWidget* w) {
        SetName(w, "uart");
        Click(w, "Cmd_Finish");
    });
    EXPECT_EQ("uart.asm", Call(plugin, host, dir.path() + "\\", 0).first);
    EXPECT_TRUE(asked.paths.empty());
}

TEST(ScaffoldExports, VersionTextAndCompany) {
    Plugin plugin;
    ASSERT_NE(0u, plugin.module);
    auto version = kiv::FindExportAs<GetFileVersionFn>(plugin.module, "GetFileVersion");
    auto company = kiv::FindExportAs<GetFileCompanyFn>(plugin.module, "GetFileCompany");
    ASSERT_TRUE(version && company);
    char out[kNewFileWizardBuffer];
    std::memset(out, 'X', sizeof out);
    // For a file that does not exist the whole buffer has to be cleared; the X filling would
    // betray a byte left out.
    version("/nonexistent", out);
    EXPECT_TRUE(std::all_of(out, out + sizeof out, [](char c) { return c == 0; }));
    // There is no result to compare: the test shows only that the call returns.
    company(1, 2);
}

TEST(ScaffoldWizard, ScreenshotsOfTheSerialSheetAndThePreview) {
    TFrm_NewFile form(nullptr, 0);
    form.FFrame_Step_0->Txt_FileName->setText("Uart");
    form.show();
    form.Cmd_Next->click();
    form.FFrame_Step_1->Page->setCurrentIndex(kSerial);
    form.FFrame_Step_1->src[kSerial].init->click();
    form.FFrame_Step_1->src[kSerial].routing->click();
    form.FFrame_Step_1->Cmb_Serial_Model->setCurrentIndex(1);
    form.FFrame_Step_1->Chk_Serial_BaudMaker->click();
    const std::string folder = kiv::test::ArtifactFolder(QStringLiteral("newfile")).toStdString();
    const QImage serial = form.grab().toImage();
    EXPECT_TRUE(serial.save(QString::fromStdString(folder + "/wizard-serial.png")));
    // The form stands on step 1, so three clicks lead to the preview.
    for (int k = 0; k < 3; ++k)
        form.Cmd_Next->click();
    // Scroll the code preview to its first placeholder line.
    QPlainTextEdit* memo = form.FFrame_Step_4->Memo_Code;
    QTextCursor at = memo->document()->find(U("输入程序代码"));
    // A null cursor means that the placeholder is not in the text; the test ends here, as there
    // would be nothing to scroll to.
    ASSERT_FALSE(at.isNull());
    memo->setTextCursor(at);
    memo->centerCursor();
    const QImage preview = form.grab().toImage();
    EXPECT_TRUE(preview.save(QString::fromStdString(folder + "/wizard-preview.png")));

    // The Chinese placeholders and captions have glyphs in the font the memo draws with.
    QFontMetrics metrics(form.FFrame_Step_4->Memo_Code->font());
    for (QChar c : U("输入程序代码向导"))
        EXPECT_TRUE(metrics.inFont(c)) << int(c.unicode());
    // Some dark text is drawn in the memo area.
    EXPECT_GT(kiv::test::CountPixels(preview, QRect(20, 60, 480, 190),
                                     [](QColor c) { return qGray(c.rgb()) < 100; }),
              200);
}

// A folder text without its NUL is read within the 256 bytes only.
TEST_F(ScaffoldExport, AnUnterminatedFolderIsReadWithinTheBuffer) {
    WhenModal([](QWidget* w) { Click(w, "Cmd_Cancel"); });
    char buffer[kNewFileWizardBuffer];
    // The filling leaves no NUL anywhere in the array, so the text has no end mark of its own.
    // After Cancel the last byte has to be zero too.
    std::memset(buffer, 'A', sizeof buffer);
    plugin.create(host.block(), buffer, 0);
    EXPECT_TRUE(std::all_of(buffer, buffer + sizeof buffer, [](char c) { return c == 0; }));
}

namespace {

// Runs fn on the next modal dialog with the given object name.
void WhenDialog(const char* name, std::function<void(QWidget*)> fn, int tries = 200) {
    // Looks every 5 ms with up to 200 retries, about one second. Unlike WhenModal it does not
    // close the dialog afterwards, so fn has to end with a click that does, or the call that
    // opened the dialog does not return. name is kept as a bare pointer across the timers, so it
    // has to be a string literal or live as long.
    QTimer::singleShot(5, [name, fn, tries] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->objectName() != QLatin1String(name)) {
            if (tries > 0) return WhenDialog(name, fn, tries - 1);
            ADD_FAILURE() << name << " did not come up";
            return;
        }
        fn(w);
    });
}

} // namespace

TEST(ScaffoldWizard, MacroAndSegmentNamesAreUniqueAcrossTheLists) {
    Scripted ui;
    TFrm_NewFile form(nullptr, 0);
    TFrame_Step_2_0* step2 = form.FFrame_Step_2_0;
    step2->Chk_Include_Marco->click();
    ASSERT_TRUE(step2->Cmd_Code_New->isEnabled());
    EXPECT_FALSE(step2->Cmd_Code_Delete->isEnabled());
    // Answers the one message expected here, the refusal of the second DELAY.
    ui.script.AnswerMessage(IDOK);
    // DELAY added, DELAY again refused with the message, then closed.
    WhenDialog("TFrm_MarcoInfo", [](QWidget* d) {
        Find<QLineEdit>(d, "Txt_Marco_Name")->setText("DELAY");
        Find<QLineEdit>(d, "Txt_Marco_Para")->setText("N");
        Click(d, "Cmd_Ok");
        // Cmd_Ok adds the entry and brings the dialog up again for another, while Cmd_AddClose
        // adds it and ends the series. The next callback is therefore set from inside the current
        // one, and it looks the dialog up again by the same name.
        WhenDialog("TFrm_MarcoInfo", [](QWidget* d) {
            Find<QLineEdit>(d, "Txt_Marco_Name")->setText("DELAY");
            Click(d, "Cmd_AddClose");
            WhenDialog("TFrm_MarcoInfo", [](QWidget* d) {
                // After a refusal the dialog comes back with the rejected text still in it, so
                // that it can be corrected.
                EXPECT_EQ("DELAY", Find<QLineEdit>(d, "Txt_Marco_Name")->text());
                Click(d, "Cmd_Cancel");
            });
        });
    });
    // This call returns after the whole series of dialogs, so the counts below see the final
    // state.
    step2->Cmd_Code_New->click();
    ASSERT_EQ(1, step2->TView_Marco->topLevelItemCount());
    EXPECT_TRUE(step2->Cmd_Code_Delete->isEnabled());
    const auto asked = ui.script.Take();
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(kiv::ui::ToGbk(U("宏名已存在，请检查")), asked[0].text);

    // A code segment "delay" clashes with the macro; "PROG1" then "PROG" are both fine.
    form.FFrame_Step_0->Txt_FileName->setText("m");
    form.SetStepIndex(3);
    TFrame_Step_3_0* step3 = form.FFrame_Step_3_0;
    ui.script.AnswerMessage(IDOK);
    WhenDialog("TFrm_SegmentInfo", [](QWidget* d) {
        // delay differs from the macro DELAY only in case and belongs to another list, yet it is
        // refused: both would be names in one assembly source, where case does not count. PROG
        // after PROG1 shows that a shared beginning is no clash.
        Find<QLineEdit>(d, "Txt_Name")->setText("delay");
        Click(d, "Cmd_Ok");
        WhenDialog("TFrm_SegmentInfo", [](QWidget* d) {
            Find<QLineEdit>(d, "Txt_Name")->setText("PROG1");
            Click(d, "Cmd_Ok");
            WhenDialog("TFrm_SegmentInfo", [](QWidget* d) {
                Find<QLineEdit>(d, "Txt_Name")->setText("PROG");
                Click(d, "Cmd_AddClose");
            });
        });
    });
    step3->AddSegment();
    ASSERT_EQ(2, step3->lists[kSegCode]->topLevelItemCount());
    EXPECT_EQ("PROG1", step3->lists[kSegCode]->topLevelItem(0)->text(0));
    EXPECT_EQ("PROG", step3->lists[kSegCode]->topLevelItem(1)->text(0));
    EXPECT_EQ(kiv::ui::ToGbk(U("段名重名，请检查")), ui.script.Take().at(0).text);
}

TEST(ScaffoldWizard, VariablesFollowTheFocusedRowAndGoWithTheirFunction) {
    TFrm_NewFile form(nullptr, 0);
    TFrame_Step_3_1* step = form.FFrame_Step_3_1;
    step->SetFileName("io");
    EXPECT_FALSE(step->Cmd_Function_Delete->isEnabled());
    WhenDialog("TFrm_FunctionInfo", [](QWidget* d) {
        Find<QLineEdit>(d, "Txt_Name")->setText("init");
        Click(d, "Cmd_AddClose");
    });
    step->AddFunction();
    ASSERT_EQ(1, step->root->childCount());
    // The parameter box was left alone, and the row shows that as (void).
    EXPECT_EQ("void init(void)", step->root->child(0)->text(0));
    // A new variable goes under the focused function, so init has to be focused before AddVariable
    // for flag to become one of its locals.
    step->TView_Function->SetFocusedNode(step->root->child(0));
    WhenDialog("TFrm_VariableInfo", [](QWidget* d) {
        Find<QLineEdit>(d, "Txt_Name")->setText("flag");
        Click(d, "Rad_UChar");
        Click(d, "Cmd_AddClose");
    });
    step->AddVariable();
    ASSERT_EQ(1, step->root->child(0)->childCount());
    EXPECT_EQ("unsigned char flag", step->root->child(0)->child(0)->text(0));
    Settings s;
    // Read turns the tree into rows. The variable is a child of the function, so the result is one
    // row with flag among its locals, not two rows.
    step->Read(s);
    ASSERT_EQ(1u, s.rows.size());
    EXPECT_EQ("flag", s.rows[0].locals.at(0).name);
    step->TView_Function->SetFocusedNode(step->root->child(0));
    step->DeleteRow();
    EXPECT_EQ(0, step->root->childCount());
}

// A C file with its own main() and "产生main()函数" ticked: Next and Finish
// say so and show the row; without the tick the file is written.
TEST(ScaffoldWizard, TwoMainFunctionsAreRefusedWithTheReason) {
    Scripted ui;
    const kiv::test::TempDir dir;
    TFrm_NewFile form(nullptr, 0);
    form.SetFilePath(dir.path() + "\\");
    form.show();
    form.FFrame_Step_0->Rad_C->click();
    form.FFrame_Step_0->Txt_FileName->setText("app");
    form.SetStepIndex(3);
    TFrame_Step_3_1* step = form.FFrame_Step_3_1;
    // main is entered while the box is still unticked, because a function of that name is refused
    // once the wizard is to write its own.
    WhenDialog("TFrm_FunctionInfo", [](QWidget* d) {
        Find<QLineEdit>(d, "Txt_Name")->setText("main");
        Click(d, "Cmd_AddClose");
    });
    step->AddFunction();
    ASSERT_EQ(1, step->root->childCount());
    step->Chk_MainFunction->click();
    // Moves the focus away from the main row, so that finding it there later proves that the
    // refusal put it there.
    step->TView_Function->SetFocusedNode(step->root);
    for (QPushButton* button : {form.Cmd_Next, form.Cmd_Finish}) {
        button->click();
        // Next has to stay on this page as well, or the preview would show a source with two main
        // functions.
        EXPECT_EQ(3, form.StepIndex());
        EXPECT_EQ(kiv::ui::mrNone, form.modalResult());
        const auto said = ui.script.Take();
        ASSERT_EQ(1u, said.size());
        EXPECT_TRUE(kiv::ui::FromGbk(said[0].text).contains(U("产生main()函数"))) << said[0].text;
        EXPECT_EQ(step->TView_Function, form.focusWidget());
        EXPECT_EQ(step->root->child(0), step->TView_Function->FocusedNode());
    }
    EXPECT_FALSE(fs::exists(dir / "app.c"));
    // Unticking the box removes the clash, so the same tree is now written with the user's own
    // main() and without a message.
    step->Chk_MainFunction->click();
    form.Cmd_Finish->click();
    EXPECT_EQ(kiv::ui::mrOk, form.modalResult());
    EXPECT_TRUE(ui.script.Take().empty());
}

// The segment dialog refuses a name qas would not take, and an empty one,
// saying why; "START" on an empty list is no duplicate.
TEST(ScaffoldWizard, SegmentNamesAreRefusedWithTheReason) {
    Scripted ui;
    TFrm_NewFile form(nullptr, 0);
    form.FFrame_Step_0->Txt_FileName->setText("m");
    form.SetStepIndex(3);
    TFrame_Step_3_0* step = form.FFrame_Step_3_0;
    WhenDialog("TFrm_SegmentInfo", [](QWidget* d) {
        Click(d, "Cmd_Ok"); // empty: refused in the dialog
        EXPECT_EQ(Find<QLineEdit>(d, "Txt_Name"), d->focusWidget());
        Find<QLineEdit>(d, "Txt_Name")->setText("my-seg");
        Click(d, "Cmd_Ok");
        // The empty name left the dialog open, so d could be used again. my-seg is refused on the
        // way out and the dialog returns with the text kept, so it has to be waited for and looked
        // up anew.
        WhenDialog("TFrm_SegmentInfo", [](QWidget* d) {
            EXPECT_EQ("my-seg", Find<QLineEdit>(d, "Txt_Name")->text());
            Find<QLineEdit>(d, "Txt_Name")->setText("START");
            Click(d, "Cmd_Ok");
            WhenDialog("TFrm_SegmentInfo", [](QWidget* d) { Click(d, "Cmd_Cancel"); });
        });
    });
    step->AddSegment();
    EXPECT_EQ(0, step->lists[kSegCode]->topLevelItemCount());
    const auto said = ui.script.Take();
    // One message for each refusal, in the order they were made: the empty name, the wrong
    // character and the generated label. Cancel adds none.
    ASSERT_EQ(3u, said.size());
    EXPECT_EQ(U("请输入段名"), kiv::ui::FromGbk(said[0].text));
    EXPECT_TRUE(kiv::ui::FromGbk(said[1].text).startsWith(U("段名“my-seg”无效"))) << said[1].text;
    EXPECT_EQ(U("“START”是向导生成的程序中的标号，不能用作段名"), kiv::ui::FromGbk(said[2].text));
}

// Every step of both kinds, with every sheet, and every dialog the steps
// open, at their own size: each control whole, none over another.
TEST(ScaffoldWizard, EveryStepAndDialogShowsEveryControlWhole) {
    kiv::ui::InstallFontSubstitutes(); // as the program has them
    Scripted ui;
    // The findings from all pages and dialogs are gathered in one text that is compared at the
    // end, so a single run names every faulty control.
    std::string report;
    auto check = [&report](const char* name) {
        // This inner lambda runs later, from a timer. It holds report by reference, which outlives
        // it, and name as a pointer to a literal. The closing Cancel lets the blocking call return
        // and keeps a dialog under check from changing the lists.
        return [&report, name](QWidget* d) {
            report += kiv::test::CheckPageAndTabs(d, "newfile", QString::fromLatin1(name));
            Click(d, "Cmd_Cancel");
        };
    };
    for (const char* kind : {"asm", "c"}) {
        // A new form for each kind, walked through with Next, gives ten pages, wizard-asm-1 to
        // wizard-c-5.
        TFrm_NewFile form(nullptr, 0);
        form.show();
        if (kind[0] == 'c') form.FFrame_Step_0->Rad_C->click();
        form.FFrame_Step_0->Txt_FileName->setText("io");
        for (int step = 0; step < 5; ++step) {
            if (step > 0) form.Cmd_Next->click();
            ASSERT_EQ(step, form.StepIndex());
            report += kiv::test::CheckPageAndTabs(&form, "newfile",
                                                  QString("wizard-%1-%2").arg(kind).arg(step + 1));
        }
    }

    TFrm_NewFile form(nullptr, 0);
    form.show();
    TFrame_Step_2_0* macros = form.FFrame_Step_2_0;
    macros->Chk_Include_Marco->click();
    WhenDialog("TFrm_MarcoInfo", check("macro-add"));
    macros->AddMacro();
    // The cancelled add dialog left no macro behind, so a row is put in and focused directly to
    // give ModifyMacro something to open.
    macros->TView_Marco->SetFocusedNode(macros->TView_Marco->AddNode({"DELAY", "N"}));
    WhenDialog("TFrm_MarcoInfo", check("macro-modify"));
    macros->ModifyMacro();
    TFrame_Step_3_0* segments = form.FFrame_Step_3_0;
    for (int type = 0; type < kSegmentTypes; ++type) {
        // The current sheet decides which list the two calls below work on, so it is set first.
        // The bit sheet's dialogs get names of their own in the report.
        segments->Page_Segment->setCurrentIndex(type);
        WhenDialog("TFrm_SegmentInfo", check(type == kSegBit ? "segment-add-bit" : "segment-add"));
        segments->AddSegment();
        segments->lists[type]->SetFocusedNode(segments->lists[type]->AddNode({"PROG", ""}));
        WhenDialog("TFrm_SegmentInfo", check(type == kSegBit ? "segment-modify-bit" : "segment-modify"));
        segments->ModifySegment();
    }
    // The C page is driven directly although this form was opened for assembly, which works
    // because the form holds both variants from the start.
    TFrame_Step_3_1* rows = form.FFrame_Step_3_1;
    WhenDialog("TFrm_FunctionInfo", check("function-add"));
    rows->AddFunction();
    WhenDialog("TFrm_VariableInfo", check("variable-add"));
    rows->AddVariable();
    // This dialog is completed and not cancelled, because the modify check needs a function row
    // and the variable added later needs one to sit under.
    WhenDialog("TFrm_FunctionInfo", [](QWidget* d) {
        Find<QLineEdit>(d, "Txt_Name")->setText("init");
        Click(d, "Cmd_AddClose");
    });
    rows->AddFunction();
    rows->TView_Function->SetFocusedNode(rows->root->child(0));
    WhenDialog("TFrm_FunctionInfo", check("function-modify"));
    rows->ModifyRow();
    // Completed for the same reason: variable-modify needs flag to exist below init.
    WhenDialog("TFrm_VariableInfo", [](QWidget* d) {
        Find<QLineEdit>(d, "Txt_Name")->setText("flag");
        Click(d, "Cmd_AddClose");
    });
    rows->AddVariable();
    rows->TView_Function->SetFocusedNode(rows->root->child(0)->child(0));
    WhenDialog("TFrm_VariableInfo", check("variable-modify"));
    rows->ModifyRow();
    EXPECT_EQ(report, "");
}
