/*
 * Tests the path and file helpers, first those that work on text alone and then those that touch
 * the disk. The text helpers write into a caller's buffer of a given size, accept both kinds of
 * slash and refuse a result that does not fit. The disk tests share the Files fixture, whose
 * temporary folder holds whatever they create. They check return codes together with what is
 * really on disk afterwards, because several helpers report success without changing anything.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/AtomicFile.h"
#include "platform/testing/TestSupport.h"
#include "shared/PathHelpers.h"

namespace {

using Fn2 = bool (*)(char*, const char*, std::size_t);

TEST(PathHelpers, NamePartsOfMemoryAndWindowsPaths) {
    // Backslashes come back as forward slashes. The last dot alone counts, so y.tar.gz loses just
    // .gz, and a dot in a folder name, as in "/p.d/readme", is not an extension. An extension
    // keeps its dot and its case.
    struct {
        const char* what;
        Fn2 fn;
        const char* path;
        const char* result;
    } cases[] = {
        {"file", GetPathFile, "/p/demo/src/a.asm", "a.asm"},
        {"file", GetPathFile, "C:\\p\\demo\\src\\a.asm", "a.asm"},
        {"no ext", RemoveExtexsion, "/p/demo/main.c", "/p/demo/main"},
        {"no ext", RemoveExtexsion, "D:\\x\\y.tar.gz", "D:/x/y.tar"},
        {"title", GetPathFileName, "C:\\p\\demo.kpf", "demo"},
        {"title", GetPathFileName, "readme", "readme"},
        {"folder", GetPathFilePath, "/p/demo/main.c", "/p/demo"},
        {"folder", GetPathFilePath, "C:\\p\\main.c", "C:/p"},
        {"ext", GetPathFileExtension, "/p/main.C", ".C"},
        {"ext", GetPathFileExtension, "/p.d/readme", ""},
        {"project file", CustomGetProjectFile, "/w/demo.uv2", "/w/demo.kpf"},
        {"project file", CustomGetProjectFile, "", ""},
        {"project folder", CustomGetProjectPath, "C:\\w\\demo.kpf", "C:/w/demo"},
        {"debug", CustomGetProjectDebugPath, "/w/demo", "/w/demo/Debug"},
        {"system", CustomGetProjectSyePath, "/w/demo/", "/w/demo/System"},
        {"output", CustomGetProjectOutPutPath, "/w/demo", "/w/demo/Output"},
        {"open list", CustomGetProjectSyeOpenFile, "/w/demo.kpf", "/w/demo/System/demo.ofl"},
    };
    for (const auto& c : cases) {
        // Filled with junk so that a helper that reports success without writing fails, also where
        // the result is empty.
        char dst[256] = "junk";
        // The size is passed explicitly because a call through a function pointer cannot use
        // default arguments.
        EXPECT_TRUE(c.fn(dst, c.path, sizeof dst)) << c.what << " " << c.path;
        EXPECT_STREQ(dst, c.result) << c.what << " " << c.path;
    }
}

TEST(PathHelpers, RenamingAndJoining) {
    char dst[256];
    ASSERT_TRUE(PathRenameName(dst, "/p/demo/main.asm", "boot"));
    EXPECT_STREQ(dst, "/p/demo/boot.asm");
    ASSERT_TRUE(PathRenameExtensionA(dst, "/p/demo/main.asm", ".lst"));
    EXPECT_STREQ(dst, "/p/demo/main.lst");
    ASSERT_TRUE(AddPathRelative(dst, "/p/demo/main.asm", "Debug"));
    EXPECT_STREQ(dst, "/p/demo/Debug/main.asm");
    // The target folder is tidied first: "/w/demo/../out" becomes "/w/out" before the file name is
    // added.
    ASSERT_TRUE(GetNewPathFile(dst, "C:\\src\\a.c", "/w/demo/../out"));
    EXPECT_STREQ(dst, "/w/out/a.c");
    // Three characters, two quotes and the terminator need 6 of the 8 bytes. The next text needs 5
    // + 2 + 1 = 8 but has 6, so it is left without quotes rather than cut.
    char quoted[8] = "a b";
    EXPECT_TRUE(SetDocPath(quoted, sizeof quoted));
    EXPECT_STREQ(quoted, "\"a b\"");
    char tight[6] = "a b c";
    EXPECT_FALSE(SetDocPath(tight, sizeof tight));
    EXPECT_STREQ(tight, "a b c");
}

TEST(PathHelpers, RelativePaths) {
    // The Ex form returns 1 for a file inside the folder and gives the rest of its path; outside
    // it returns 0 and gives the full path. The other form climbs with "..": from C:/p/demo to
    // C:/lib takes two steps. Another drive cannot be reached that way, so the full path stays.
    // Folders are compared by whole names, so /p/demo2 is not inside /p/demo, and the case of the
    // drive letter does not matter.
    struct {
        const char* path;
        const char* folder;
        int ex;
        const char* exResult;
        const char* relative;
    } cases[] = {
        {"C:\\p\\demo\\src\\a.asm", "C:\\p\\demo", 1, "src/a.asm", "./src/a.asm"},
        {"C:\\lib\\x.lib", "C:\\p\\demo", 0, "C:/lib/x.lib", "../../lib/x.lib"},
        {"D:\\x\\y.c", "C:\\p\\demo", 0, "D:/x/y.c", "D:/x/y.c"},
        {"c:/p/demo/a.c", "C:/p/demo/", 1, "a.c", "./a.c"},
        {"/p/demo/src/a.asm", "/p/demo", 1, "src/a.asm", "./src/a.asm"},
        {"/p/demo2/a.asm", "/p/demo", 0, "/p/demo2/a.asm", "../demo2/a.asm"},
        {"/p/demo/./src/../a.asm", "/p/demo", 1, "a.asm", "./a.asm"},
        {"C:\\p\\demo\\a.c", "/p/demo", 0, "C:/p/demo/a.c", "C:/p/demo/a.c"},
    };
    for (const auto& c : cases) {
        char dst[256];
        EXPECT_EQ(PathRelativePathToEx(dst, c.path, c.folder), c.ex) << c.path;
        EXPECT_STREQ(dst, c.exResult) << c.path;
        EXPECT_TRUE(PathRelativePathToA(dst, c.path, c.folder)) << c.path;
        EXPECT_STREQ(dst, c.relative) << c.path;
    }
    // A relative path is taken against the current folder.
    char cwd[512];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char dst[256];
    // sub/x.c is completed with the current folder, which is also the base, so it counts as inside
    // and comes back unchanged.
    EXPECT_EQ(PathRelativePathToEx(dst, "sub/x.c", cwd, sizeof dst), 1);
    EXPECT_STREQ(dst, "sub/x.c");
}

TEST(PathHelpers, ResultsThatDoNotFitAreRefusedNotCut) {
    const std::string longPath = "/" + std::string(300, 'a') + "/b.asm";
    char dst[256] = "old";
    // Without its extension the path still has 303 characters. The old text must not remain
    // either, or a caller that ignores the result would go on with a stale path.
    EXPECT_FALSE(RemoveExtexsion(dst, longPath.c_str()));
    EXPECT_STREQ(dst, "");
    char small[8];
    EXPECT_FALSE(GetPathFile(small, "/p/verylongname.asm", sizeof small));
    EXPECT_STREQ(small, "");
    // Six characters and the terminator take 7 of the 8 bytes; the 16 characters of the name
    // before could not fit.
    EXPECT_TRUE(GetPathFile(small, "/p/ab.asm", sizeof small));
    EXPECT_STREQ(small, "ab.asm");
    const std::string inside = "/p/" + std::string(300, 'c') + ".asm";
    // The file is inside the folder, but the relative part has 304 characters. -1 keeps this
    // failure apart from the 0 that means outside.
    EXPECT_EQ(PathRelativePathToEx(dst, inside.c_str(), "/p"), -1);
    EXPECT_STREQ(dst, "");
}

// Gives each disk test its own temporary folder; P turns a relative name into a path below it.
class Files : public ::testing::Test {
  protected:
    std::string P(const std::string& name) const { return dir_ / name; }
    kiv::test::TempDir dir_; // made read-only folders are removed too
};

TEST_F(Files, FoldersAndEmptyFiles) {
    EXPECT_EQ(CreateProjectFolder(""), 0);
    ASSERT_EQ(CreateProjectFolder(P("w/demo").c_str()), 1);
    for (const char* sub : {"Debug", "System", "Output"})
        EXPECT_EQ(IsPathDirectory(P(std::string("w/demo/") + sub).c_str()), 1) << sub;
    // Folders that already exist count as success, so the call can be repeated.
    EXPECT_EQ(CreateProjectFolder(P("w/demo").c_str()), 1); // again: all there
    EXPECT_EQ(CustomFourceCreatPath(P("a/b/c").c_str()), 1);
    EXPECT_EQ(CustomCreatFile(P("n/e/w.txt").c_str()), 1);
    EXPECT_EQ(IsPathFileExists(P("n/e/w.txt").c_str()), 1);
    EXPECT_EQ(IsPathDirectory(P("n/e/w.txt").c_str()), 0);
    ASSERT_TRUE(kiv::WriteFileAtomic(P("keep.txt"), "data"));
    // Creating a file that exists also succeeds, and it must not empty it.
    EXPECT_EQ(CustomCreatFile(P("keep.txt").c_str()), 1);
    EXPECT_EQ(kiv::test::ReadFile(P("keep.txt")), "data");
    // A file where a folder is needed.
    EXPECT_EQ(CreateProjectFolder(P("keep.txt/x").c_str()), 0);
}

TEST_F(Files, CopyNeverReplacesAndDeleteReportsTheTruth) {
    ASSERT_TRUE(kiv::WriteFileAtomic(P("src.txt"), "new"));
    ASSERT_TRUE(kiv::WriteFileAtomic(P("dst.txt"), "old"));
    // The result is 1 although nothing was copied: a target that exists is kept as it is, so
    // success does not mean that the contents match.
    EXPECT_EQ(CustomCopyFile(P("src.txt").c_str(), P("dst.txt").c_str()), 1);
    EXPECT_EQ(kiv::test::ReadFile(P("dst.txt")), "old");
    // One missing folder above the target is created; the x/y case further down would need two and
    // fails.
    EXPECT_EQ(CustomCopyFile(P("src.txt").c_str(), P("sub/copy.txt").c_str()), 1);
    EXPECT_EQ(kiv::test::ReadFile(P("sub/copy.txt")), "new");
    EXPECT_EQ(CustomCopyFile(P("missing.txt").c_str(), P("c2.txt").c_str()), 0);
    EXPECT_EQ(CustomCopyFile(P("src.txt").c_str(), P("x/y/z.txt").c_str()), 0); // one level only

    // A file that is already gone counts as deleted.
    EXPECT_EQ(CustomDeleteFile(P("missing.txt").c_str(), 0), 1);
    // What cannot be deleted is reported, not claimed as done.
    ASSERT_EQ(CustomFourceCreatPath(P("dir/inner").c_str()), 1);
    // A folder is not removed by the file delete, so the result is 0 and the folder is still
    // there.
    EXPECT_EQ(CustomDeleteFile(P("dir").c_str(), 1), 0);
    EXPECT_EQ(IsPathDirectory(P("dir").c_str()), 1);
    // The file is made read-only, and with 1 as second argument it must go all the same.
    ASSERT_EQ(chmod(P("dst.txt").c_str(), 0444), 0);
    EXPECT_EQ(CustomDeleteFile(P("dst.txt").c_str(), 1), 1);
    EXPECT_EQ(IsPathFileExists(P("dst.txt").c_str()), 0);
    // A file in a folder that may not be changed stays, and the result says so.
    ASSERT_TRUE(kiv::WriteFileAtomic(P("locked/f.txt"), "x") ||
                (mkdir(P("locked").c_str(), 0777) == 0 && kiv::WriteFileAtomic(P("locked/f.txt"), "x")));
    ASSERT_EQ(chmod(P("locked").c_str(), 0555), 0);
    // Root ignores permission bits, so the refusal can be seen only by an ordinary user.
    if (geteuid() != 0) {
        EXPECT_EQ(CustomDeleteFile(P("locked/f.txt").c_str(), 1), 0);
        EXPECT_EQ(IsPathFileExists(P("locked/f.txt").c_str()), 1);
    }
}

TEST_F(Files, ReadLinesFromABuffer) {
    // The byte 0x1A ends the text, so "ef" is never read; it is a separate literal because the hex
    // escape would swallow its letters. When a line is cut, its remainder is skipped up to the
    // line end: "abcdefgh" at 3 gives "abc" and then "ij". With "ab" taken, a two-byte character
    // would need bytes 3 and 4, so it is dropped. The byte 0xB9 directly before LF stands alone
    // and must not take the LF as its second half.
    struct {
        const char* what;
        std::string text;
        int maxLen;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF and EOF mark",
         "ab\r\ncd\x1A"
         "ef",
         80,
         {"ab", "cd"}},
        {"LF only", "ab\ncd\n", 80, {"ab", "cd"}},
        {"lone CR keeps the next character", "ab\rcd\rx", 80, {"ab", "cd", "x"}},
        {"CR at the end", "ab\r", 80, {"ab"}},
        {"CR CR LF", "a\r\r\nb", 80, {"a", "", "b"}},
        {"long line cut to maxLen", "abcdefgh\nij", 3, {"abc", "ij"}},
        // A two-byte character that would straddle the cut is left out whole.
        {"cut before a two-byte character", "ab\xD6\xD0x\ncd", 3, {"ab", "cd"}},
        {"two-byte character that fits", "a\xD6\xD0x\ncd", 3, {"a\xD6\xD0", "cd"}},
        {"two-byte character before LF", "\xD6\xD0\n\xB9\n", 80, {"\xD6\xD0", "\xB9"}},
        {"empty text", "", 80, {}},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> buf(c.text.begin(), c.text.end());
        buf.push_back(0);
        unsigned char* cursor = buf.data();
        // maxLen counts the text alone, so the line needs one more byte for the terminator.
        std::vector<unsigned char> line(static_cast<std::size_t>(c.maxLen) + 1);
        std::vector<std::string> got;
        // The call moves cursor past the line it read and returns 0 for a line, even an empty one,
        // and 1 at the end.
        while (CustomReadLineFromBuff(cursor, line.data(), c.maxLen) == 0) {
            got.emplace_back(reinterpret_cast<char*>(line.data()));
            // Stops the loop if the cursor ever fails to advance.
            ASSERT_LT(got.size(), 10u) << c.what;
        }
        EXPECT_EQ(got, c.lines) << c.what;
        // Reading again at the end must report the end again.
        EXPECT_EQ(CustomReadLineFromBuff(cursor, line.data(), c.maxLen), 1) << c.what;
    }
}

TEST_F(Files, WholeFileReadAndWrites) {
    EXPECT_EQ(CustomReadFileToBuff(P("none").c_str()), nullptr);
    ASSERT_TRUE(kiv::WriteFileAtomic(P("r.bin"), std::string("a\0b", 3)));
    CustomBuff buff = CustomReadFileToBuff(P("r.bin").c_str());
    ASSERT_NE(buff, nullptr);
    // Four bytes are compared for a three-byte file: the null inside is kept and another one is
    // added behind the data.
    EXPECT_EQ(std::memcmp(buff.get(), "a\0b\0", 4), 0);

    // Empty text returns 0, the number of bytes written, and does not even create the file.
    EXPECT_EQ(CustomWriteBuffToFile(P("w.txt").c_str(), "", 0), 0);
    EXPECT_EQ(IsPathFileExists(P("w.txt").c_str()), 0);
    // The last argument chooses between append, 1, and replace, 0. The result is the byte count, 5
    // for "one\r\n".
    EXPECT_EQ(CustomWriteBuffToFile(P("w.txt").c_str(), "one\r\n", 1), 5); // append creates
    EXPECT_EQ(CustomWriteBuffToFile(P("w.txt").c_str(), "two\r\n", 1), 5);
    EXPECT_EQ(kiv::test::ReadFile(P("w.txt")), "one\r\ntwo\r\n");
    EXPECT_EQ(CustomWriteBuffToFile(P("w.txt").c_str(), "new", 0), 3);
    EXPECT_EQ(kiv::test::ReadFile(P("w.txt")), "new");
    // This writer does not create missing folders and answers -1, whereas the one with a length,
    // tested next, creates them and returns 1 or 0.
    EXPECT_EQ(CustomWriteBuffToFile(P("no/folder/w.txt").c_str(), "x", 0), -1);

    EXPECT_EQ(CustomWriteBuffLenToFile(P("deep/er/b.bin").c_str(), "abc", 3, 0), 1);
    EXPECT_EQ(kiv::test::ReadFile(P("deep/er/b.bin")), "abc");
    EXPECT_EQ(CustomWriteBuffLenToFile(P("deep/er/b.bin").c_str(), "de", 2, 1), 1);
    EXPECT_EQ(kiv::test::ReadFile(P("deep/er/b.bin")), "abcde");
    // A length of 0 succeeds without touching the file, even in replace mode, so it cannot be used
    // to empty one.
    EXPECT_EQ(CustomWriteBuffLenToFile(P("deep/er/b.bin").c_str(), "x", 0, 0), 1);
    EXPECT_EQ(kiv::test::ReadFile(P("deep/er/b.bin")), "abcde");
    // A null buffer with a length above 0 is refused.
    EXPECT_EQ(CustomWriteBuffLenToFile(P("deep/er/b.bin").c_str(), nullptr, 3, 0), 0);
    // A failed replacement keeps the old contents.
    ASSERT_EQ(chmod(P("deep/er").c_str(), 0555), 0);
    if (geteuid() != 0) {
        // The file keeps its own write permission and it is the folder that is locked, so a plain
        // overwrite in place would still succeed. The 0 shows that a replacement depends on the
        // folder, which is what leaves the old contents whole.
        EXPECT_EQ(CustomWriteBuffLenToFile(P("deep/er/b.bin").c_str(), "zz", 2, 0), 0);
        EXPECT_EQ(kiv::test::ReadFile(P("deep/er/b.bin")), "abcde");
    }
}

} // namespace
