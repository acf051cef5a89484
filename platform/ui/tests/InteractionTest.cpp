#include "platform/core/StringTable.h"
#include "platform/ui/MessageBus.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ScriptedInteraction.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

using namespace kiv::ui;

namespace {

// GBK: "不能打开"%1"文件！"
const std::string kCannotOpen = "\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA\"%1\"\xCE\xC4\xBC\xFE\xA3\xA1";

std::string TestTexts(UINT id) {
    if (id == 57669) return kCannotOpen;
    if (id == 100) return "Save?";
    return {};
}

} // namespace

TEST(ScriptedInteraction, AnswersInOrderAndRecordsWhatWasAsked) {
    ScriptedInteraction script;
    ScopedInteraction use(script);
    SetMessageTextFinder(&TestTexts);

    ErrorMessage1(57669, "Symscope.dll");
    script.AnswerMessage(IDOK);
    script.AnswerMessage(IDCANCEL);
    EXPECT_EQ(QuestionMessage(100), IDOK);
    EXPECT_EQ(QuestionMessage(100), IDCANCEL);
    EXPECT_EQ(QuestionMessage(100), IDCANCEL) << "no answer left: cancelled";

    script.AnswerFiles({"/a/x.asm", "/a/y.asm"});
    FileDialogRequest req;
    req.title = "Open";
    req.initialFolder = "/a";
    EXPECT_EQ(Interaction().OpenFiles(req, true), (std::vector<std::string>{"/a/x.asm", "/a/y.asm"}));
    EXPECT_TRUE(Interaction().OpenFiles(req, false).empty());
    script.AnswerFolder("/b");
    EXPECT_EQ(Interaction().ChooseFolder(nullptr, "Pick", "/start"), "/b");
    EXPECT_TRUE(script.AllAnswersUsed());

    const auto& asked = script.requests();
    ASSERT_EQ(asked.size(), 7u);
    EXPECT_EQ(asked[0].kind, ScriptedInteraction::Kind::Message);
    EXPECT_EQ(asked[0].text, "\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA\"Symscope.dll\"\xCE\xC4\xBC\xFE\xA3\xA1");
    EXPECT_EQ(asked[0].caption, "\xB4\xED\xCE\xF3"); // 错误
    EXPECT_EQ(asked[0].style, MB_OK | MB_ICONERROR);
    EXPECT_EQ(asked[1].caption, "\xD1\xAF\xCE\xCA"); // 询问
    EXPECT_EQ(asked[1].style, MB_OKCANCEL | MB_ICONQUESTION);
    EXPECT_TRUE(asked[2].answered);
    EXPECT_FALSE(asked[3].answered);
    EXPECT_TRUE(asked[4].multiSelect);
    EXPECT_EQ(asked[4].file.initialFolder, "/a");
    EXPECT_FALSE(asked[5].answered);
    EXPECT_EQ(asked[6].kind, ScriptedInteraction::Kind::Folder);
    EXPECT_EQ(asked[6].caption, "/start");
    SetMessageTextFinder(nullptr);
}

TEST(ScriptedInteraction, ServiceIsRestoredAfterScope) {
    UserInteraction* before = &Interaction();
    {
        ScriptedInteraction script;
        ScopedInteraction use(script);
        EXPECT_EQ(&Interaction(), &script);
    }
    EXPECT_EQ(&Interaction(), before);
}

TEST(UserInteraction, PlaceholderAndFilterList) {
    EXPECT_EQ(InsertArgument("a%1b%1", "X"), "aXbX");
    EXPECT_EQ(InsertArgument("100%", "X"), "100%");
    std::string native("Src(*.asm;*.a51)\0*.asm;*.a51\0All Files(*.*)\0*.*\0\0", 47);
    auto pairs = SplitFilterList(native);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].second, "*.asm;*.a51");
    EXPECT_EQ(pairs[1].first, "All Files(*.*)");
    auto piped = SplitFilterList("A|*.a|B|*.b||");
    ASSERT_EQ(piped.size(), 2u);
    EXPECT_EQ(piped[1].second, "*.b");
    EXPECT_TRUE(SplitFilterList("lonely").empty());
}

TEST(UserInteraction, QtMessageBoxMapsButtonsAndEscape) {
    struct Case {
        UINT style;
        bool escape;
        int expected;
    } cases[] = {
        {MB_YESNOCANCEL | MB_ICONQUESTION, true, IDCANCEL},
        {MB_YESNO, true, IDNO},
        {MB_OK | MB_ICONERROR, true, IDOK},
        {MB_YESNOCANCEL, false, IDYES}, // Enter takes the first (default) button
    };
    for (const Case& c : cases) {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            if (c.escape) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->button(QMessageBox::Yes)->click();
            }
        });
        EXPECT_EQ(Interaction().MessageBox(nullptr, "\xCE\xC4\xBC\xFE", "t", c.style), c.expected) << c.style;
    }
}

// A dialog asked to start in a folder that does not exist yet starts in its
// nearest folder that does, with an empty name box, never with the missing
// folder's name typed in.
TEST(UserInteraction, FileDialogsStartInAFolderThatExists) {
    kiv::test::TempDir dir;
    struct Seen {
        QString folder, name;
    };
    auto watch = [](Seen& seen) {
        QTimer::singleShot(0, [&seen] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen.folder = dialog->directory().absolutePath();
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) seen.name = name->text();
            dialog->reject();
        });
    };
    FileDialogRequest request;
    request.initialFolder = dir / "WORKDIR";
    Seen open, save;
    watch(open);
    EXPECT_TRUE(Interaction().OpenFiles(request, false).empty());
    watch(save);
    EXPECT_TRUE(Interaction().SaveFile(request).empty());
    for (const Seen& seen : {open, save}) {
        EXPECT_EQ(seen.folder, QString::fromStdString(dir.path()));
        EXPECT_EQ(seen.name, QString());
    }
}

TEST(QtText, GbkEdge) {
    EXPECT_EQ(FromGbk("\xCE\xC4\xBC\xFE"), QStringLiteral(u"文件"));
    EXPECT_EQ(ToGbk(QStringLiteral(u"文件 ok")), "\xCE\xC4\xBC\xFE ok");
    EXPECT_EQ(FromGbk("a\xFF"
                      "b"),
              QStringLiteral(u"a?b"));
    EXPECT_EQ(ToGbk(QStringLiteral(u"a\u20AC\U0001F600b")), "a\x80?b"); // the euro sign exists in GBK (CP936)
}

TEST(MessagePump, DeliversPostedMessagesDropsInputAndReportsEscape) {
    int delivered = 0;
    MessageWindow window([&](UINT, WPARAM, LPARAM) -> LRESULT { return ++delivered; });
    QWidget top;
    auto* button = new QPushButton("b", &top);
    top.show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    top.activateWindow();
    button->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
    // Input waiting in the queue while the operation runs.
    auto key = [&](QEvent::Type type, int k) {
        QCoreApplication::postEvent(
            button,
            new QKeyEvent(type, k, Qt::NoModifier, k == Qt::Key_Space ? QStringLiteral(" ") : QString()));
    };

    std::atomic<int> stop{0};
    PostMessage(window.hwnd(), WM_USER);
    key(QEvent::KeyPress, Qt::Key_Space);
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(PumpWaitingMessages(&stop));
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(stop.load(), 0);

    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_TRUE(PumpWaitingMessages(&stop));
    EXPECT_EQ(stop.load(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 0) << "input given during the operation must not fire afterwards";
}

TEST(UserInteraction, MessageTextsComeFromTheMessageModulesInOrder) {
    static const kiv::StringEntry program[] = {{42036, "busy"}};
    static const kiv::StringEntry library[] = {{42036, "other"}, {52060, "lib %1"}};
    kiv::RegisterStringTable("TestProgram", program);
    kiv::RegisterStringTable("TestLibrary", library);
    AddMessageModule("TestProgram");
    AddMessageModule("testlibrary");
    EXPECT_EQ(MessageText(42036), "busy");
    EXPECT_EQ(MessageText(52060), "lib %1");
    EXPECT_EQ(MessageText(1), "1");
    kiv::UnregisterStringTable("TestProgram");
    EXPECT_EQ(MessageText(42036), "other");
    kiv::UnregisterStringTable("TestLibrary");
}
