// The file check: KivOutput's marking, the busy flag taken by compare-and-set,
// the notification and the thread's end before the table goes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "outside/output/CheckFileCtrl.h"
#include "platform/core/FileSystem.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/WidgetWindow.h"
#include "shell/CheckFileThread.h"

namespace fs = std::filesystem;

namespace {

// Runs the check on a real table and real files. The window counts notifications, and its count
// moves only when Deliver lets posted messages through.
class FileCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(kiv::AllocateSharedBuffers(g), 1);
        window.Register([this](UINT m, WPARAM, LPARAM) -> LRESULT {
            if (m == UM_CHECK_FILE_MODIFY) ++notified;
            return 0;
        });
    }
    void TearDown() override {
        // The thread works on the open-file table, so it must have ended before the table is
        // freed.
        thread.Stop();
        kiv::FreeSharedBuffers(g);
    }
    // An open-file record for a new file, with its current time. The
    // record holds the path in GBK, as every record does.
    _OpenFileItem& Open(const std::string& name) {
        const std::string path = (folder / name).string();
        std::ofstream(path) << "x";
        _OpenFileItem& item = g.pOpenFileList->Items[g.pOpenFileList->nCount++];
        item.bValid = 1;
        std::snprintf(item.szPath, sizeof item.szPath, "%s", kiv::FromSystemName(path).value_or("").c_str());
        // This stored time is the baseline a later check compares with, so a file not touched
        // afterwards counts as unchanged.
        EXPECT_TRUE(GetFileWriteTime(item.szPath, item.ftLastWrite));
        return item;
    }
    static void Touch(const _OpenFileItem& item, int secondsLater) {
        // The record's GBK path is turned back into the system's name before the file is reached.
        const std::string path = kiv::SysPath(item.szPath);
        struct stat st {};
        ::stat(path.c_str(), &st);
        // Moves the modification time by whole seconds instead of waiting, so the change shows
        // even where file times are coarse. The access time is kept.
        utimbuf times{st.st_atime, st.st_mtime + secondsLater};
        ::utime(path.c_str(), &times);
    }
    void Deliver() {
        // Posted messages arrive through the event loop.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    GLOBALDATA g{};
    kiv::test::TempDir scratch;
    // Taken from scratch, which must therefore be declared first.
    fs::path folder = scratch.path();
    kiv::ui::MessageWindow window;
    int notified = 0;
    CCheckFileThread thread;
};

TEST_F(FileCheckTest, MarksOnlyValidRecordsWhoseFileChanged) {
    _OpenFileItem& same = Open("same.asm");
    _OpenFileItem& changed = Open("changed.asm");
    _OpenFileItem& deleted = Open("deleted.asm");
    _OpenFileItem& invalid = Open("invalid.asm");
    // The name is given in UTF-8 while the record holds GBK, so a mark on this file shows that the
    // check converts the path back.
    _OpenFileItem& chinese = Open("\xE4\xB8\xBB\xE7\xA8\x8B\xE5\xBA\x8F.asm"); // 主程序.asm
    invalid.bValid = 0;
    Touch(changed, 5);
    Touch(chinese, 5);
    Touch(invalid, 5);
    fs::remove(deleted.szPath);
    std::memset(same.szPath + std::strlen(same.szPath) + 1, 'z', 10); // junk after the path is ignored

    CCheckFileCtrl check(g.pOpenFileList);
    EXPECT_NE(check.CheckFileModify(), 0);
    EXPECT_EQ(same.bChangedOnDisk, 0);
    EXPECT_EQ(changed.bChangedOnDisk, 1);
    EXPECT_EQ(chinese.bChangedOnDisk, 1);
    EXPECT_EQ(deleted.bChangedOnDisk, 0) << "a deleted file is not marked changed";
    EXPECT_EQ(invalid.bChangedOnDisk, 0);
    // The file times still differ from those at opening, yet a second pass reports nothing: one
    // change is announced once.
    EXPECT_EQ(check.CheckFileModify(), 0) << "nothing new";
}

TEST_F(FileCheckTest, APathFillingItsWholeFieldIsReadSafely) {
    _OpenFileItem& item = Open("full.asm");
    // A reader looking for the terminator must stop at the field's end, and one walking the
    // records must not follow the count past the table. The answer is then 0, nothing changed.
    std::memset(item.szPath, 'a', sizeof item.szPath); // no terminator at all
    g.pOpenFileList->nCount = 100000;                  // and a damaged count
    CCheckFileCtrl check(g.pOpenFileList);
    EXPECT_EQ(check.CheckFileModify(), 0);
}

TEST_F(FileCheckTest, APassSkipsWhileTheEditorHoldsTheTableAndNotifiesAfterReleasingIt) {
    _OpenFileItem& item = Open("a.asm");
    Touch(item, 3);
    // Any holder's value blocks the pass. It answers -1 for skipped, against 1 below for a change
    // found, and must not reset a flag it did not take.
    g.pOpenFileList->nBusy = 9;
    EXPECT_EQ(CCheckFileThread::CheckOnce(g.pOpenFileList, window.hwnd()), -1);
    EXPECT_EQ(item.bChangedOnDisk, 0);
    EXPECT_EQ(g.pOpenFileList->nBusy, 9) << "the editor's flag is left alone";

    g.pOpenFileList->nBusy = 0;
    EXPECT_EQ(CCheckFileThread::CheckOnce(g.pOpenFileList, window.hwnd()), 1);
    EXPECT_EQ(g.pOpenFileList->nBusy, 0) << "released before the notification";
    EXPECT_EQ(item.bChangedOnDisk, 1);
    EXPECT_EQ(notified, 0) << "posted, not sent: the checker never waits for the window";
    Deliver();
    EXPECT_EQ(notified, 1);
}

TEST_F(FileCheckTest, TheThreadRunsOnResumeOnlyWhenTheTableIsFreeAndEndsBeforeTheTableGoes) {
    _OpenFileItem& item = Open("b.asm");
    // Starting makes no pass by itself: the count is still 0 after the first Resume, which finds
    // the table busy.
    ASSERT_TRUE(thread.Start(g.pOpenFileList, window.hwnd()));
    Touch(item, 4);
    g.pOpenFileList->nBusy = 9;
    thread.Resume(); // the table is busy: no pass
    thread.WaitIdle();
    EXPECT_EQ(thread.Passes(), 0);
    g.pOpenFileList->nBusy = 0;
    // The earlier request was dropped, not kept for later, so the count is 1 and not 2.
    thread.Resume();
    thread.WaitIdle();
    EXPECT_EQ(thread.Passes(), 1);
    EXPECT_EQ(item.bChangedOnDisk, 1);
    Deliver();
    EXPECT_EQ(notified, 1);
    // Asked again and stopped at once: the join waits for the pass.
    thread.Resume();
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsChecking());
}

} // namespace
