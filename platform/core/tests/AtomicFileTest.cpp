#include "platform/core/AtomicFile.h"

#include "platform/testing/TestSupport.h"

#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kiv;
using kiv::test::ReadFile;
using kiv::test::TempDir;
using kiv::test::WriteFile;

namespace {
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
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A link stays a link and its target gets the content.
    const std::string link = dir / "link.txt";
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
    for (const auto& l : {dangling, loopA, loopB})
        ::unlink(l.c_str());
    ::unlink((dir / "c.txt").c_str());

    // A new file; no temporary files are left behind.
    ASSERT_TRUE(WriteFileAtomic(dir / "b.bin", std::string("\0\r\n\xff", 4)));
    EXPECT_EQ(ReadFile(dir / "b.bin"), std::string("\0\r\n\xff", 4));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.txt", "b.bin", "link.txt"}));
}

TEST(AtomicFile, FailedWriteLeavesOldFileIntact) {
    TempDir dir;
    const std::string file = dir / "project.kpf";
    WriteFile(file, "precious");

    // The disk "fills up" half way: a file size limit makes write() fail
    // (this works for root too, unlike read-only folders).
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    bool ok = WriteFileAtomic(file, std::string(100000, 'x'), &error);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("project.kpf"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(file), "precious");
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
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    WriteFile(dir / "big", big);
    ASSERT_TRUE(ReadWholeFile(dir / "big", data));
    EXPECT_EQ(data, big);
}
