// The program's file dialog on a desktop: a real X server with a window
// manager (platform/testing/DesktopTestMain.cpp), the platform's own fonts.
#include "platform/core/UserInteraction.h"
#include "platform/testing/FileDialogCheck.h"
#include "platform/testing/TestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

TEST(DesktopFileDialog, RowsAreChineseAndEveryColumnFitsAtTheDefaultSize) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    kiv::test::TempDir dir;
    kiv::test::WriteFile(dir / "sub/x", "");
    kiv::test::WriteFile(dir / "MAIN.ASM", "  MOV A,#1\r\n");
    kiv::test::WriteFile(dir / "notes.txt", "text");
    const QDateTime modified = QFileInfo(QString::fromStdString(dir / "MAIN.ASM")).lastModified();
    kiv::test::FileDialogView seen;
    QImage screen;
    // Looked at once it is shown (a busy machine's window manager may take
    // its time); no key is pressed, so the focus does not matter.
    QTimer poll;
    QElapsedTimer since;
    since.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (since.elapsed() > 60000 && QApplication::activeModalWidget())
                QApplication::activeModalWidget()->close();
            return;
        }
        poll.stop();
        seen = kiv::test::LookAtFileDialog(dialog, 3);
        screen = dialog->screen()->grabWindow(0).toImage();
        dialog->reject();
    });
    poll.start(10);
    kiv::FileDialogRequest request;
    request.initialFolder = dir.path();
    EXPECT_TRUE(kiv::Interaction().OpenFiles(request, false).empty());

    ASSERT_TRUE(seen.loaded);
    EXPECT_EQ(seen.rows.value(QStringLiteral("sub")).value(2).toStdString(), "文件夹");
    const QStringList file = seen.rows.value(QStringLiteral("MAIN.ASM"));
    EXPECT_EQ(file.value(1).toStdString(), "12 字节");
    EXPECT_EQ(file.value(3).toStdString(), modified.toString(QStringLiteral("yyyy/M/d HH:mm")).toStdString());
    EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral(u"取消"), QStringLiteral(u"打开")}));
    EXPECT_TRUE(seen.layout.isEmpty()) << seen.layout.join('\n').toStdString();
    EXPECT_TRUE(seen.elided.isEmpty()) << seen.elided.join('\n').toStdString();
    EXPECT_TRUE(
        screen.save(kiv::test::ArtifactFolder(QStringLiteral("platform")) + "/file_dialog_desktop.png"));
}
