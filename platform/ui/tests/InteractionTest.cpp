/*
 * Exercises how questions, messages and file choices reach the user, first through a scripted
 * service that answers from a queue, then through the real Qt dialogs. A modal call blocks the
 * test, so the code that acts on the open dialog is queued on a timer or hook beforehand and runs
 * inside the dialog's own event loop. What it sees is copied into locals and checked after the
 * call returns. The remaining tests cover GBK conversion, the message pump and message lookup by
 * module. The text finder and string tables set here are shared state and are taken out again at
 * the end.
 */
#include "platform/testing/LayoutCheck.h"
#include "platform/core/StringTable.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/testing/ModalDialogs.h"
#include "platform/core/MessagePump.h"
#include "platform/ui/QtText.h"
#include "platform/core/ScriptedInteraction.h"

#include <gtest/gtest.h>

#include "platform/testing/FileDialogCheck.h"
#include "platform/testing/GlyphCheck.h"
#include "platform/testing/TestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest/QTest>

#include <memory>

using namespace kiv::ui;

namespace {

// GBK: "不能打开"%1"文件！"
const std::string kCannotOpen = "\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA\"%1\"\xCE\xC4\xBC\xFE\xA3\xA1";

// Text source for the first test, which therefore needs no registered string table. One id carries
// a %1 placeholder and one does not; other ids give an empty string.
std::string TestTexts(UINT id) {
    if (id == 57669) return kCannotOpen;
    if (id == 100) return "Save?";
    return {};
}

} // namespace

TEST(ScriptedInteraction, AnswersInOrderAndRecordsWhatWasAsked) {
    kiv::ScriptedInteraction script;
    // Declared after the script, so it is destroyed first and the previous service is back before
    // the script goes away.
    kiv::ScopedInteraction use(script);
    kiv::SetMessageTextFinder(&TestTexts);

    kiv::ErrorMessage1(57669, "Symscope.dll");
    // Two answers for three questions. The third finds the queue empty and also returns IDCANCEL,
    // so the return value alone cannot tell it from the second; the answered flags of requests 2
    // and 3 do that below.
    script.AnswerMessage(IDOK);
    script.AnswerMessage(IDCANCEL);
    EXPECT_EQ(kiv::QuestionMessage(100), IDOK);
    EXPECT_EQ(kiv::QuestionMessage(100), IDCANCEL);
    EXPECT_EQ(kiv::QuestionMessage(100), IDCANCEL) << "no answer left: cancelled";

    // One AnswerFiles call is the result of one dialog: both paths go to the first OpenFiles, and
    // the second gets an empty list, just like a cancelled dialog.
    script.AnswerFiles({"/a/x.asm", "/a/y.asm"});
    kiv::FileDialogRequest req;
    req.title = "Open";
    req.initialFolder = "/a";
    EXPECT_EQ(kiv::Interaction().OpenFiles(req, true), (std::vector<std::string>{"/a/x.asm", "/a/y.asm"}));
    EXPECT_TRUE(kiv::Interaction().OpenFiles(req, false).empty());
    script.AnswerFolder("/b");
    EXPECT_EQ(kiv::Interaction().ChooseFolder(nullptr, "Pick", "/start"), "/b");
    // True means no queued answer is left over. It does not mean that every request had one: two
    // of them went unanswered here.
    EXPECT_TRUE(script.AllAnswersUsed());

    const auto& asked = script.requests();
    // One error, three questions, two file dialogs and one folder dialog make seven, in call
    // order. The ASSERT stops the test before the indexing below could run past the end.
    ASSERT_EQ(asked.size(), 7u);
    EXPECT_EQ(asked[0].kind, kiv::ScriptedInteraction::Kind::Message);
    // The argument is already in place of %1 when the service sees the text, and the text is still
    // GBK.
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
    EXPECT_EQ(asked[6].kind, kiv::ScriptedInteraction::Kind::Folder);
    // For a folder request the caption field holds the start folder, not the title "Pick".
    EXPECT_EQ(asked[6].caption, "/start");
    // The finder is global; left set, later tests would read their messages from TestTexts.
    kiv::SetMessageTextFinder(nullptr);
}

TEST(ScriptedInteraction, ServiceIsRestoredAfterScope) {
    // Keeps the address, so the last check proves that the very same object is back and not just
    // an equal one.
    kiv::UserInteraction* before = &kiv::Interaction();
    {
        kiv::ScriptedInteraction script;
        kiv::ScopedInteraction use(script);
        EXPECT_EQ(&kiv::Interaction(), &script);
    }
    EXPECT_EQ(&kiv::Interaction(), before);
}

TEST(UserInteraction, PlaceholderAndFilterList) {
    // Each %1 is replaced, while a percent sign without the 1 stays as it is.
    EXPECT_EQ(kiv::InsertArgument("a%1b%1", "X"), "aXbX");
    EXPECT_EQ(kiv::InsertArgument("100%", "X"), "100%");
    // The length is given because a plain C string would end at the first NUL. 16+1+11+1+14+1+3 =
    // 47 stops right after the last "*.*", so the final pattern has to be accepted without a
    // closing NUL.
    std::string native("Src(*.asm;*.a51)\0*.asm;*.a51\0All Files(*.*)\0*.*\0\0", 47);
    auto pairs = kiv::SplitFilterList(native);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].second, "*.asm;*.a51");
    EXPECT_EQ(pairs[1].first, "All Files(*.*)");
    // Bars work as separators too. The doubled bar at the end closes the list and adds no empty
    // third pair.
    auto piped = kiv::SplitFilterList("A|*.a|B|*.b||");
    ASSERT_EQ(piped.size(), 2u);
    EXPECT_EQ(piped[1].second, "*.b");
    // A text without a separator has no pattern to pair with, so nothing is returned.
    EXPECT_TRUE(kiv::SplitFilterList("lonely").empty());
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
        // Queued before the blocking call and run by the box's own event loop. Capturing by
        // reference works because the call returns only after the box has closed.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            if (c.escape) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                // Clicks the button directly, so this case checks the mapping from Yes to IDYES
                // without any key.
                box->button(QMessageBox::Yes)->click();
            }
        });
        EXPECT_EQ(kiv::Interaction().MessageBox(nullptr, "\xCE\xC4\xBC\xFE", "t", c.style), c.expected)
            << c.style;
    }
}

// The toolkit's own texts read Chinese: message-box buttons, the file
// dialog's labels, an edit box's context menu.
TEST(UserInteraction, ToolkitTextsAreChinese) {
    QImage shot;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Strips the accelerator marks before comparing: "是(&Y)" becomes "是" and "&Yes" becomes
        // "Yes".
        for (QAbstractButton* b : box->buttons())
            buttons << b->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
        // The picture has to be taken before Escape closes the box.
        shot = box->grab().toImage();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    kiv::Interaction().MessageBox(nullptr, "\xCA\xC7\xB7\xF1\xB1\xA3\xB4\xE6\xA3\xBF", "\xD1\xAF\xCE\xCA",
                                  MB_YESNOCANCEL | MB_ICONQUESTION); // 是否保存？ 询问
    // The order of the buttons depends on the platform's layout, so both sides are compared in
    // code point order: 取, 否, 是.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral(u"取消"), QStringLiteral(u"否"), QStringLiteral(u"是")}));
    EXPECT_TRUE(
        shot.save(kiv::test::ArtifactFolder(QStringLiteral("platform")) + "/message_box_buttons.png"));
    // Equal strings say nothing about the font, so the drawing of the characters is checked
    // separately.
    EXPECT_TRUE(kiv::test::AllGlyphsDrawn(QStringLiteral(u"是否取消"), QApplication::font()));

    QFileDialog dialog;
    // Must come before the search for labels: a native dialog has no Qt child widgets to read.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const auto labels = dialog.findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* l : labels)
        texts << l->text();
    // "Look in", "File name"
    EXPECT_TRUE(texts.join('|').contains(QStringLiteral(u"查找范围"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.join('|').contains(QStringLiteral(u"文件名称"))) << texts.join('|').toStdString();

    QLineEdit edit;
    // createStandardContextMenu hands the menu to the caller, who must delete it.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (QAction* a : menu->actions())
        items << a->text();
    // Chinese has two usual spellings of "undo"; either will do.
    EXPECT_TRUE(items.join('|').contains(QStringLiteral(u"撤销")) ||
                items.join('|').contains(QStringLiteral(u"撤消")))
        << items.join('|').toStdString();
}

// The file dialogs speak the program's language whatever the system's locale
// is: a folder's type, dates and sizes in Chinese, every column readable at
// the dialog's own size.
TEST(UserInteraction, FileDialogRowsAreChineseAndFit) {
    kiv::test::TempDir dir;
    const QDateTime modified = kiv::test::FillDialogFolder(dir);
    kiv::test::FileDialogView seen;
    QImage shot;
    // Must be set up before OpenFiles, which does not return until the dialog is closed.
    kiv::test::WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // Copied out here because the dialog no longer exists when the rows are checked.
        seen = kiv::test::LookAtFileDialog(dialog, 3);
        shot = dialog->grab().toImage();
        // Rejecting ends the modal call, and OpenFiles then returns an empty list.
        dialog->reject();
    });
    kiv::FileDialogRequest request;
    request.initialFolder = dir.path();
    EXPECT_TRUE(kiv::Interaction().OpenFiles(request, false).empty());

    kiv::test::ExpectChineseRowsThatFit(seen, modified);
    EXPECT_EQ(seen.headers, (QStringList{QStringLiteral(u"名称"), QStringLiteral(u"体积"),
                                         QStringLiteral(u"类型"), QStringLiteral(u"修改日期")}));
    EXPECT_TRUE(shot.save(kiv::test::ArtifactFolder(QStringLiteral("platform")) + "/file_dialog.png"));
}

// A name GBK cannot hold is refused where it is chosen: the dialog says why
// and stays for another choice, which comes back in GBK.
TEST(UserInteraction, ADialogRefusesANameGbkCannotHold) {
    kiv::test::TempDir dir;
    // The folder is created under its UTF-8 name, while the request below names the same folder in
    // GBK, so the dialog code has to convert between the two.
    const std::string folder = dir / "\xE9\xA1\xB9\xE7\x9B\xAE \xE7\x9B\xAE\xE5\xBD\x95"; // 项目 目录
    kiv::test::WriteFile(folder + "/\xF0\x9F\x98\x80.asm", "");                           // 😀.asm
    kiv::test::WriteFile(folder + "/\xE6\xBA\x90.asm", "");                               // 源.asm
    const std::string folderGbk = dir / "\xCF\xEE\xC4\xBF \xC4\xBF\xC2\xBC";
    std::vector<QString> refusals;
    int step = 0;
    // A repeating timer, not a single shot, because several modal windows follow each other: the
    // file dialog, the refusal, then the file dialog again.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            refusals.push_back(box->text());
            box->button(QMessageBox::Ok)->click();
        } else if (auto* fd = qobject_cast<QFileDialog*>(modal); fd && fd->isVisible()) {
            // The first visit picks the name GBK cannot hold, any later one the name it can.
            fd->selectFile(QString::fromUtf8(step++ == 0 ? "\xF0\x9F\x98\x80.asm" : "\xE6\xBA\x90.asm"));
            // Called by name through the meta-object because accept is protected in QFileDialog.
            QMetaObject::invokeMethod(fd, "accept");
        }
    });
    poll.start(5);
    kiv::FileDialogRequest request;
    request.initialFolder = folderGbk;
    const std::vector<std::string> chosen = kiv::Interaction().OpenFiles(request, false);
    poll.stop();
    EXPECT_EQ(chosen, (std::vector<std::string>{folderGbk + "/\xD4\xB4.asm"}));
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_TRUE(refusals[0].contains(QStringLiteral(u"GBK"))) << refusals[0].toStdString();
    // Two visits to the file dialog for one refusal: it was offered again after the bad name and
    // not a third time.
    EXPECT_EQ(step, 2);
}

// A dialog asked to start in a folder that does not exist yet starts in its
// nearest folder that does, with an empty name box, never with the missing
// folder's name typed in.
TEST(UserInteraction, FileDialogsStartInAFolderThatExists) {
    kiv::test::TempDir dir;
    struct Seen {
        QString folder, name;
    };
    // The callback writes through the reference after this lambda has returned, so the Seen object
    // must outlive the dialog call.
    auto watch = [](Seen& seen) {
        QTimer::singleShot(0, [&seen] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen.folder = dialog->directory().absolutePath();
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) seen.name = name->text();
            dialog->reject();
        });
    };
    kiv::FileDialogRequest request;
    // Never created, so the nearest existing folder is the temporary folder itself.
    request.initialFolder = dir / "WORKDIR";
    Seen open, save;
    // Each single shot serves one dialog, so it is set again just before the next blocking call.
    watch(open);
    EXPECT_TRUE(kiv::Interaction().OpenFiles(request, false).empty());
    watch(save);
    EXPECT_TRUE(kiv::Interaction().SaveFile(request).empty());
    for (const Seen& seen : {open, save}) {
        EXPECT_EQ(seen.folder, QString::fromStdString(dir.path()));
        EXPECT_EQ(seen.name, QString());
    }
}

TEST(QtText, GbkEdge) {
    EXPECT_EQ(FromGbk("\xCE\xC4\xBC\xFE"), QStringLiteral(u"文件"));
    EXPECT_EQ(ToGbk(QStringLiteral(u"文件 ok")), "\xCE\xC4\xBC\xFE ok");
    // The literal is split because "b" is a hex digit and would otherwise become part of the \xFF
    // escape. 0xFF starts no GBK character and turns into "?".
    EXPECT_EQ(FromGbk("a\xFF"
                      "b"),
              QStringLiteral(u"a?b"));
    // The emoji takes two UTF-16 units but gives a single "?"; the euro sign becomes the one byte
    // 0x80.
    EXPECT_EQ(ToGbk(QStringLiteral(u"a\u20AC\U0001F600b")), "a\x80?b"); // the euro sign exists in GBK (CP936)
}

TEST(MessagePump, DeliversPostedMessagesDropsInputAndReportsEscape) {
    int delivered = 0;
    kiv::MessageWindow window([&](UINT, WPARAM, LPARAM) -> LRESULT { return ++delivered; });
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
        // The event must be on the heap: postEvent takes ownership and the queue deletes it.
        QCoreApplication::postEvent(
            button,
            new QKeyEvent(type, k, Qt::NoModifier, k == Qt::Key_Space ? QStringLiteral(" ") : QString()));
    };

    std::atomic<int> stop{0};
    // A window message and a key press with its release now wait together. The pump must deliver
    // the first and drop the others; a Space that got through would click the button.
    PostMessage(window.hwnd(), WM_USER);
    key(QEvent::KeyPress, Qt::Key_Space);
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(kiv::PumpWaitingMessages(&stop));
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(stop.load(), 0);

    key(QEvent::KeyPress, Qt::Key_Escape);
    // Escape is the one key that is reported: the pump returns true and sets the flag to 1, where
    // the Space before left it at 0.
    EXPECT_TRUE(kiv::PumpWaitingMessages(&stop));
    EXPECT_EQ(stop.load(), 1);
    // Runs the normal loop once more to show that the keys were removed and not merely held back.
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 0) << "input given during the operation must not fire afterwards";
}

TEST(UserInteraction, MessageTextsComeFromTheMessageModulesInOrder) {
    static const kiv::StringEntry program[] = {{42036, "busy"}};
    // Id 42036 is in both tables, so the result shows which module is asked first; 52060 is only
    // in the second and shows the search going on.
    static const kiv::StringEntry library[] = {{42036, "other"}, {52060, "lib %1"}};
    kiv::RegisterStringTable("TestProgram", program);
    kiv::RegisterStringTable("TestLibrary", library);
    kiv::AddMessageModule("TestProgram");
    // Written in lower case on purpose: module names match without regard to case.
    kiv::AddMessageModule("testlibrary");
    EXPECT_EQ(kiv::MessageText(42036), "busy");
    EXPECT_EQ(kiv::MessageText(52060), "lib %1");
    // An id that no module knows comes back as its own number in text form.
    EXPECT_EQ(kiv::MessageText(1), "1");
    kiv::UnregisterStringTable("TestProgram");
    // With the first table gone, the same id falls through to the next module.
    EXPECT_EQ(kiv::MessageText(42036), "other");
    kiv::UnregisterStringTable("TestLibrary");
}
