/*
 * Exercises atomic saving, whole-file reading, the error texts and the clean-up of stale
 * temporaries on real files in scratch folders. Most tests provoke a failure and then check three
 * things: the message, the old content, and through Entries that the folder holds no extra names.
 * For the clean-up, StartHalfSave forks a child whose save stops midway, either killed or held
 * open through a pipe, so that a dead and a live temporary lie side by side when the next save
 * runs.
 */
#include "platform/core/AtomicFile.h"

#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/SystemError.h"
#include "platform/testing/InterruptedWrite.h"
#include "platform/testing/PipeWatchdog.h"
#include "platform/testing/TestSupport.h"

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kiv;
using kiv::test::FileExists;
using kiv::test::FileSizeLimit;
using kiv::test::ReadFile;
using kiv::test::TempDir;
using kiv::test::WriteFile;

namespace {
// Names without "." and "..", sorted because readdir promises no order, so that a test can compare
// the result with a fixed list. A folder that cannot be opened gives an empty list.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

TEST(AtomicFile, ReplacesContentKeepsPermissionsAndLinks) {
    TempDir dir;
    const std::string file = dir / "a.txt";
    WriteFile(file, "old content");
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomic(file, "new"));
    EXPECT_EQ(ReadFile(file), "new");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions, which must survive although the
    // content was replaced.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A link stays a link and its target gets the content.
    const std::string link = dir / "link.txt";
    // The target is relative, so it counts from the link's folder and not from the current one.
    ASSERT_EQ(symlink("a.txt", link.c_str()), 0);
    ASSERT_TRUE(WriteFileAtomic(link, "via link"));
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(file), "via link");

    // A link to a file not there yet creates the file behind the link; a
    // loop of links is refused and stays as it was.
    const std::string dangling = dir / "dangling.txt";
    ASSERT_EQ(symlink("c.txt", dangling.c_str()), 0);
    ASSERT_TRUE(WriteFileAtomic(dangling, "made"));
    EXPECT_EQ(ReadFile(dir / "c.txt"), "made");
    ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const std::string loopA = dir / "loopA", loopB = dir / "loopB";
    ASSERT_EQ(symlink("loopB", loopA.c_str()), 0);
    ASSERT_EQ(symlink("loopA", loopB.c_str()), 0);
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(loopA, "x", &error));
    EXPECT_NE(error.find("loopA"), std::string::npos) << error;
    for (const auto& l : {loopA, loopB}) {
        ASSERT_EQ(lstat(l.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << l;
    }
    // Removed so that the listing at the end holds only the lasting files and whatever a save may
    // have left behind.
    for (const auto& l : {dangling, loopA, loopB})
        ::unlink(l.c_str());
    ::unlink((dir / "c.txt").c_str());

    // A new file; no temporary files are left behind.
    ASSERT_TRUE(WriteFileAtomic(dir / "b.bin", std::string("\0\r\n\xff", 4)));
    // The length 4 is spelled out because the leading NUL would otherwise end the literal and
    // leave an empty string. The bytes must come back with no line end changed.
    EXPECT_EQ(ReadFile(dir / "b.bin"), std::string("\0\r\n\xff", 4));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.txt", "b.bin", "link.txt"}));
}

TEST(AtomicFile, FailedWriteLeavesOldFileIntact) {
    TempDir dir;
    const std::string file = dir / "project.kpf";
    WriteFile(file, "precious");

    // The disk "fills up" half way: a file size limit makes write() fail
    // (this works for root too, unlike read-only folders).
    std::string error;
    bool ok = false;
    {
        // 4096 is far below the 100000 bytes to write, so the save can begin but not finish.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Set());
        ok = WriteFileAtomic(file, std::string(100000, 'x'), &error);
    }

    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("project.kpf"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(file), "precious");
    // The half-written temporary must be gone too, not just the old file kept.
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"project.kpf"});

    // A folder in the way and a missing folder fail with a message too.
    ::mkdir((dir / "sub").c_str(), 0755);
    EXPECT_FALSE(WriteFileAtomic(dir / "sub", "x", &error));
    EXPECT_FALSE(WriteFileAtomic(dir / "none/x", "x", &error));
    EXPECT_NE(error.find("none/x"), std::string::npos) << error;
    EXPECT_FALSE(WriteFileAtomic("", "x", &error));
}

TEST(AtomicFile, ReadWholeFile) {
    TempDir dir;
    std::string data, error;
    EXPECT_FALSE(ReadWholeFile(dir / "missing", data, &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    // The values i * 7 cut to a byte run 0, 7, 14 and so on, and take on all 256 values before
    // they repeat, as 7 is odd. NUL, CR and LF are therefore among them, and a read that stops at
    // or converts one of these would show.
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    WriteFile(dir / "big", big);
    ASSERT_TRUE(ReadWholeFile(dir / "big", data));
    EXPECT_EQ(data, big);
}

// ---- the reasons in the program's language ----

namespace {
std::string Gbk(const char* utf8) {
    return Utf8ToGbk(utf8);
}
} // namespace

TEST(AtomicFile, FailuresNameThePathAndTheReasonInChinese) {
    TempDir dir;
    const std::string file = dir / "FULL.ASM";
    WriteFile(file, "old");
    ::mkdir((dir / "sub").c_str(), 0755);
    std::string error;

    // A write cut short by a size limit (a full disk is the same path).
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Set());
        EXPECT_FALSE(WriteFileAtomic(file, std::string(100000, 'x'), &error));
    }
    // The path stands in the message exactly as it was passed in; only the text around it is
    // converted from UTF-8.
    EXPECT_EQ(error, Gbk("不能写入文件\"") + file + Gbk("\"：文件太大"));

    struct Case {
        std::string path;
        std::string message;
    };
    const std::string missing = dir / "none/x.asm";
    // Each path fails for a different reason: no folder to hold the temporary, a folder where the
    // file should be, and a lone 0x81, which is the first half of a GBK character without its
    // second and so has no system name.
    for (const Case& c : std::vector<Case>{
             {missing, Gbk("不能在文件\"") + missing + Gbk("\"旁边建立临时文件：文件或文件夹不存在")},
             {dir / "sub", Gbk("不能写入文件\"") + (dir / "sub") + Gbk("\"：这是一个文件夹")},
             {dir / "a\x81", Gbk("不能写入文件\"") + (dir / "a\x81") + Gbk("\"：文件名中含有不能使用的字符")},
         }) {
        EXPECT_FALSE(WriteFileAtomic(c.path, "x", &error)) << c.path;
        EXPECT_EQ(error, c.message);
    }
    std::string data;
    EXPECT_FALSE(ReadWholeFile(missing, data, &error));
    EXPECT_EQ(error, Gbk("不能打开文件\"") + missing + Gbk("\"：文件或文件夹不存在"));
    EXPECT_EQ(ReadFile(file), "old");
}

TEST(SystemError, CommonCausesHaveTheProgramsOwnTextOthersAChineseOrTheirName) {
    struct Row {
        int err;
        const char* text;
    };
    for (const Row& r : std::vector<Row>{{ENOSPC, "磁盘空间不足"},
                                         {EROFS, "文件系统是只读的"},
                                         {EACCES, "没有访问权限"},
                                         {EPERM, "没有访问权限"},
                                         {ENOENT, "文件或文件夹不存在"},
                                         {ENAMETOOLONG, "文件名太长"},
                                         {EBUSY, "文件或设备正忙"},
                                         {ETXTBSY, "文件正被运行中的程序使用"},
                                         {EDQUOT, "超出了磁盘配额"}})
        EXPECT_EQ(SystemErrorText(r.err), Gbk(r.text)) << r.err;
    // Any other value: the C library's Chinese text where the locale is
    // installed, else the value's name; never the English text.
    struct Other {
        int err;
        const char* name;
    };
    // 9999 is no error the system defines, so its name is the number itself.
    for (const Other& o : std::vector<Other>{{ECHILD, "ECHILD"}, {ENOTSOCK, "ENOTSOCK"}, {9999, "9999"}}) {
        const std::string text = SystemErrorText(o.err);
        ASSERT_TRUE(GbkToUtf8Strict(text)) << o.err;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. With it, the rest must be exactly the name; without it, the text must hold no
        // Latin letter, which rules out an English message.
        if (text.rfind(Gbk("系统错误 "), 0) == 0)
            EXPECT_EQ(text, Gbk("系统错误 ") + o.name);
        else
            EXPECT_EQ(text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                      std::string::npos)
                << GbkToUtf8(text);
    }
}

// ---- inputs that stall or bite ----

TEST(AtomicFile, ReadersRefuseWhatIsNotARegularFileWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir / "pipe.kpf";
    ASSERT_TRUE(kiv::test::MakePipe(fifo));
    std::string data, error;
    {
        // Opening a pipe to read normally blocks until someone opens it to write. The watchdog
        // keeps a reader that does so from hanging the test, and Released() tells that it had to
        // step in.
        kiv::test::PipeWatchdog dog(fifo);
        EXPECT_FALSE(ReadWholeFile(fifo, data, &error));
        EXPECT_FALSE(dog.Released()) << "the read waited for a writer";
    }
    EXPECT_EQ(error, Utf8ToGbk("不能打开文件\"") + fifo + Utf8ToGbk("\"：这不是普通文件（命名管道或设备）"));

    struct Case {
        std::string path;
        int err;
    };
    for (const Case& c : std::vector<Case>{{fifo, EINVAL}, {dir.path(), EISDIR}, {"/dev/null", EINVAL}}) {
        // Cleared so that the value compared below must come from this call.
        errno = 0;
        EXPECT_EQ(OpenFileToRead(c.path, &error), -1) << c.path;
        EXPECT_EQ(errno, c.err) << c.path;
    }
}

TEST(AtomicFile, ReadsCheckTheSizeFirst) {
    TempDir dir;
    WriteFile(dir / "big.hex", std::string(1000, 'x'));
    // Filled beforehand to show that a refused read leaves the caller's data alone.
    std::string data = "kept", error;
    // The limit is inclusive: 1000 bytes are refused at 999 and accepted at 1000.
    EXPECT_FALSE(ReadWholeFile(dir / "big.hex", data, &error, 999));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(data, "kept");
    EXPECT_EQ(error, Utf8ToGbk("不能打开文件\"") + (dir / "big.hex") + Utf8ToGbk("\"：文件太大"));
    EXPECT_TRUE(ReadWholeFile(dir / "big.hex", data, &error, 1000));
    EXPECT_EQ(data.size(), 1000u);
}

TEST(AtomicFile, APathWithANulByteIsRefusedNotCut) {
    TempDir dir;
    WriteFile(dir / "a", "the file a");
    // The length 6 keeps the NUL inside the name. A C call would stop at it and see just "a", an
    // existing file that a save would then overwrite.
    const std::string nul = dir / std::string("a\0.bak", 6);
    const std::string newNul = dir / std::string("b\0.bak", 6);
    std::string error, data;
    EXPECT_FALSE(WriteFileAtomic(nul, "written", &error));
    EXPECT_FALSE(WriteFileAtomic(newNul, "written", &error));
    EXPECT_FALSE(ReadWholeFile(nul, data, &error));
    errno = 0;
    // Cut at the NUL, this name would be "b", and the open would create it. The listing at the end
    // shows that no such file appeared.
    EXPECT_EQ(SysOpen(newNul, O_WRONLY | O_CREAT, 0644), -1);
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(SysMkdir(newNul, 0755), -1);
    EXPECT_EQ(SysRename(dir / "a", newNul), -1);
    EXPECT_EQ(SysUnlink(nul), -1);
    EXPECT_EQ(ToSystemName(nul), std::nullopt);
    EXPECT_EQ(ReadFile(dir / "a"), "the file a");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"a"});
}

// ---- temporaries left behind ----

namespace {
// Sets both times of path two minutes back. Links are not followed, so a link is aged itself and
// its target keeps its times.
void MakeOld(const std::string& path) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 120;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The temporaries of a save of file in a child process that stops half way:
// killed, or (live) waiting until the returned descriptor is closed.
struct HalfSave {
    // Both stay -1 when there is no child left to look after. For a live save the caller must
    // close release and then wait for pid.
    pid_t pid = -1;
    int release = -1;
};
HalfSave StartHalfSave(const std::string& file, bool kill) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return {};
    const pid_t pid = fork();
    // The child closes its own copy of go[1] because a pipe reports its end only when no writer is
    // left. Holding it, the child would wait on go[0] for ever, even after the parent had closed
    // release.
    if (pid == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        bool first = true;
        WriteFileAtomic(file, [&](char* buffer, std::size_t size) -> long {
            // The first call hands over one full buffer and reports on ready; the second is where
            // the save stops. In the live case the read returns once release is closed, and the 0
            // then ends the content, so the save completes.
            if (!first) {
                if (kill) raise(SIGKILL);
                char c;
                (void)!read(go[0], &c, 1); // until the parent lets go
                return 0;
            }
            first = false;
            std::memset(buffer, 'n', size);
            (void)!write(ready[1], "r", 1);
            return long(size);
        });
        // Leaves without the exit handlers and buffered output copied from the test process, which
        // would otherwise run or be printed twice.
        _exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    // Since the parent has closed its ready[1], the read below also returns if the child dies
    // before it reports.
    char c;
    (void)!read(ready[0], &c, 1); // the temporary is there
    ::close(ready[0]);
    if (kill) {
        int status = 0;
        // Waits until the killed child is really gone, so that the temporary it leaves has no
        // living owner.
        waitpid(pid, &status, 0);
        ::close(go[1]);
        return {-1, -1};
    }
    return {pid, go[1]};
}
} // namespace

TEST(AtomicFile, TheNextSaveRemovesItsOwnStaleTemporariesAndNothingElse) {
    TempDir dir;
    const std::string file = dir / "MAIN.ASM";
    WriteFile(file, "old");

    // A save killed half way leaves its temporary; a live one keeps its own.
    StartHalfSave(file, true);
    // Gathered before the live save starts, so the only extra name here is the killed save's
    // temporary.
    std::vector<std::string> killed;
    for (const std::string& e : Entries(dir.path()))
        if (e != "MAIN.ASM") killed.push_back(e);
    ASSERT_EQ(killed.size(), 1u);
    HalfSave live = StartHalfSave(file, false);
    ASSERT_GT(live.pid, 0);

    // Look-alikes, and names of another file: kept whatever their age.
    const std::vector<std::string> alike = {".MAIN.ASM.abc12", ".MAIN.ASM.abc1234", ".MAIN.ASM.ab-123",
                                            "MAIN.ASM.abcdef", ".main.asm.abcdef",  ".MAIN.ASM.bak",
                                            ".MAIN.ASMabcdef", ".OTHER.ASM.Zx81Qa", ".MAIN.ASM",
                                            ".MAIN.ASM.",      "..MAIN.ASM.abcdef"};
    // A temporary is named by a dot, the file's name, a dot and six letters or digits. These miss
    // by little: abc12 has five, abc1234 seven, ab-123 a hyphen, and others differ in case or in a
    // dot.
    for (const std::string& name : alike)
        WriteFile(dir / name, "look-alike");
    // Of the right name but not a file of its own: kept too.
    ::mkdir((dir / ".MAIN.ASM.dir123").c_str(), 0755);
    ASSERT_EQ(symlink("OTHER.ASM", (dir / ".MAIN.ASM.lnk123").c_str()), 0);
    WriteFile(dir / "OTHER.ASM", "other");
    // A second name for OTHER.ASM's own data: a regular file with a fitting name, told apart by
    // its link count of 2.
    ASSERT_EQ(link((dir / "OTHER.ASM").c_str(), (dir / ".MAIN.ASM.hrd123").c_str()), 0);
    // One of the program's own, but written a moment ago: kept for now.
    WriteFile(dir / ".MAIN.ASM.Young1", "young");

    std::vector<std::string> all = Entries(dir.path());
    // The live save's temporary is made old as well, so its age cannot be what spares it below.
    for (const std::string& e : all)
        if (e != ".MAIN.ASM.Young1") MakeOld(dir / e);

    ASSERT_TRUE(WriteFileAtomic(file, "new"));
    EXPECT_EQ(ReadFile(file), "new");
    std::vector<std::string> left = Entries(dir.path());
    std::vector<std::string> expected;
    // Only the killed save's temporary may vanish. The order of all is kept, so expected is sorted
    // just as Entries returns it.
    for (const std::string& e : all)
        if (e != killed[0]) expected.push_back(e);
    EXPECT_EQ(left, expected);

    // The live save finishes normally.
    ::close(live.release);
    int status = 0;
    waitpid(live.pid, &status, 0);
    // One buffer of 65536 bytes from the callback's first call, which replaces the "new" saved in
    // the meantime.
    EXPECT_EQ(ReadFile(file), std::string(65536, 'n'));

    // Several files at once, as a project is opened: OTHER.ASM's goes; the
    // young one stays until it is old.
    EXPECT_EQ(RemoveStaleTemporaries(std::vector<std::string>{file, dir / "OTHER.ASM"}), 1);
    // This name was a look-alike while only MAIN.ASM was saved; with OTHER.ASM in the list it is a
    // stale temporary, and the one counted above.
    EXPECT_FALSE(FileExists(dir / ".OTHER.ASM.Zx81Qa"));
    EXPECT_TRUE(FileExists(dir / ".MAIN.ASM.Young1"));
    // Nothing but the age changes, and the same file is now removed.
    MakeOld(dir / ".MAIN.ASM.Young1");
    EXPECT_EQ(RemoveStaleTemporaries(file), 1);
    for (const std::string& name : alike) {
        if (name == ".OTHER.ASM.Zx81Qa") continue;
        EXPECT_EQ(ReadFile(dir / name), "look-alike") << name;
    }
    EXPECT_EQ(ReadFile(dir / "OTHER.ASM"), "other");
}
