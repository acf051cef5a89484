// The program's file dialog on a desktop: a real X server with a window
// manager (platform/testing/DesktopTestMain.cpp), the platform's own fonts.
#include "platform/core/UserInteraction.h"
#include "platform/testing/FileDialogCheck.h"
#include "platform/testing/TestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

TEST(DesktopFileDialog, RowsAreChineseAndEveryColumnFitsAtTheDefaultSize) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    kiv::test::TempDir dir;
    const QDateTime modified = kiv::test::FillDialogFolder(dir);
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

    kiv::test::ExpectChineseRowsThatFit(seen, modified);
    EXPECT_TRUE(
        screen.save(kiv::test::ArtifactFolder(QStringLiteral("platform")) + "/file_dialog_desktop.png"));
}
