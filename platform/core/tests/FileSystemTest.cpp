/*
 * Checks the layer that lets the program hold paths in GBK while the disk holds UTF-8 names. The
 * tests convert names alone, then take files through the Sys calls, then feed in environment
 * values, arguments and random bytes. Files are also looked up by their UTF-8 paths, so a
 * conversion skipped in both directions would show. The long file test depends on its order, as
 * later steps use what earlier ones left on disk.
 */
#include "platform/core/FileSystem.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Gbk.h"
#include "platform/testing/TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

using namespace kiv;
using kiv::test::FileExists;
using kiv::test::ReadFile;
using kiv::test::TempDir;
using kiv::test::WriteFile;

namespace {
// 项目 目录 and 源文件.asm in the program's spelling (GBK) and the system's (UTF-8).
const std::string kFolderGbk = "\xcf\xee\xc4\xbf \xc4\xbf\xc2\xbc";
const std::string kFolderUtf8 = "\xe9\xa1\xb9\xe7\x9b\xae \xe7\x9b\xae\xe5\xbd\x95";
const std::string kFileGbk = "\xd4\xb4\xce\xc4\xbc\xfe.asm";
const std::string kFileUtf8 = "\xe6\xba\x90\xe6\x96\x87\xe4\xbb\xb6.asm";
// Names GBK cannot hold: an emoji and a character outside GBK (U+2A6A5).
const std::string kEmoji = "\xf0\x9f\x98\x80.asm";
const std::string kRare = "\xf0\xaa\x9a\xa5.asm";
} // namespace

TEST(FileSystem, NamesConvertBetweenGbkAndTheSystemsSpelling) {
    struct Row {
        std::string gbk, system;
    };
    // In the last row the trail byte equals an ASCII backslash, so code that looked at single
    // bytes could take half a character for a separator.
    for (const Row& r :
         std::vector<Row>{{"/tmp/a b/MAIN.ASM", "/tmp/a b/MAIN.ASM"},
                          {"/" + kFolderGbk + "/" + kFileGbk, "/" + kFolderUtf8 + "/" + kFileUtf8},
                          {"\x81\x5c.asm", "\xe4\xb9\x97.asm"}}) { // 乗: a trail byte 0x5C
        EXPECT_EQ(ToSystemName(r.gbk), r.system);
        EXPECT_EQ(FromSystemName(r.system), r.gbk);
    }
    // After the two whole characters come a three-byte UTF-8 sequence cut after two bytes, and
    // 0xFF, which UTF-8 never uses.
    for (const std::string& unheld : {kEmoji, kRare, std::string("\xe9\xa1"), std::string("\xff.asm")})
        EXPECT_EQ(FromSystemName(unheld), std::nullopt);
    // A lead byte at the end, a lead byte before 0x7F, which cannot trail, and 0xFF, which cannot
    // lead.
    for (const std::string& notGbk :
         {std::string("a\x81"), std::string("\x81\x7f.asm"), std::string("\xff\xff")})
        EXPECT_EQ(ToSystemName(notGbk), std::nullopt);
    EXPECT_EQ(SysPath("a\x81"), "");
}

TEST(FileSystem, FileCallsTakeGbkPathsAndListingsGiveGbkNames) {
    TempDir dir;
    const std::string folder = dir / kFolderGbk;
    ASSERT_EQ(SysMkdir(folder, 0777), 0);
    EXPECT_TRUE(FileExists(dir / kFolderUtf8)); // the name on disk is the system's
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(folder + "/" + kFileGbk, "mov a,#1\r\n", &error)) << error;
    EXPECT_EQ(ReadFile(dir / kFolderUtf8 + "/" + kFileUtf8), "mov a,#1\r\n");
    // Made under system names, since no GBK path can name them; the listing must report them in
    // unheld and keep them out of entries.
    WriteFile(dir / kFolderUtf8 + "/" + kEmoji, "");
    WriteFile(dir / kFolderUtf8 + "/" + kRare, "");

    std::vector<FolderEntry> entries;
    std::vector<std::string> unheld;
    ASSERT_TRUE(ListFolder(folder, entries, &unheld));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, kFileGbk);
    EXPECT_EQ(entries[0].type, DT_REG);
    // A folder is listed in no fixed order; sorted by bytes, F0 9F comes before F0 AA.
    std::sort(unheld.begin(), unheld.end());
    EXPECT_EQ(unheld, (std::vector<std::string>{kEmoji, kRare}));

    const std::string file = folder + "/" + kFileGbk;
    struct stat st {};
    EXPECT_EQ(SysStat(file, &st), 0);
    EXPECT_EQ(st.st_size, 10);
    EXPECT_TRUE(IsRegularFile(file));
    EXPECT_TRUE(IsSameFile(file, folder + "/../" + kFolderGbk + "/" + kFileGbk));
    EXPECT_EQ(SysAccess(file, R_OK), 0);
    std::string data;
    EXPECT_TRUE(ReadWholeFile(file, data));
    if (std::FILE* f = SysFopen(file, "rb")) {
        EXPECT_EQ(std::fgetc(f), 'm');
        std::fclose(f);
    } else {
        ADD_FAILURE() << "SysFopen";
    }

    std::string temp = folder + "/\xc1\xd9\xca\xb1.XXXXXX"; // 临时.XXXXXX
    const int fd = SysMkstemp(temp, O_CLOEXEC);
    ASSERT_GE(fd, 0);
    close(fd);
    // Only the six X's may change, and the name handed back is still GBK.
    EXPECT_EQ(temp.substr(0, temp.size() - 6), folder + "/\xc1\xd9\xca\xb1.");
    EXPECT_TRUE(IsRegularFile(temp));
    const std::string renamed = folder + "/\xd6\xd0.obj"; // 中.obj
    ASSERT_EQ(SysRename(temp, renamed), 0);
    EXPECT_TRUE(FileExists(dir / kFolderUtf8 + "/\xe4\xb8\xad.obj"));
    ASSERT_EQ(symlink(kFileUtf8.c_str(), (dir / kFolderUtf8 + "/link").c_str()), 0);
    EXPECT_EQ(SysReadLink(folder + "/link"), kFileGbk);
    EXPECT_EQ(SysUnlink(renamed), 0);
    EXPECT_EQ(SysChmod(file, 0600), 0);

    // A path that is no GBK text reaches no system call.
    errno = 0;
    EXPECT_EQ(SysOpen(folder + "/\x81", O_RDONLY), -1);
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(SysRename(file, folder + "/\x81"), -1);
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_TRUE(FileExists(dir / kFolderUtf8 + "/" + kFileUtf8));
    // 0x81 pairs with the first X as its trail byte, so replacing the six X's would cut that
    // character in half.
    std::string bad = folder + "/\x81XXXXXX";
    EXPECT_EQ(SysMkstemp(bad), -1);
    EXPECT_FALSE(ListFolder(folder + "/\x81", entries));
}

TEST(FileSystem, EnvironmentAndCommandLinesComeInGbk) {
    setenv("KIV_FS_TEST", ("/home/" + kFolderUtf8).c_str(), 1);
    EXPECT_EQ(SysGetEnv("KIV_FS_TEST"), "/home/" + kFolderGbk);
    setenv("KIV_FS_TEST", kEmoji.c_str(), 1);
    // A value GBK cannot hold reads as empty, just like the unset variable below.
    EXPECT_EQ(SysGetEnv("KIV_FS_TEST"), "");
    unsetenv("KIV_FS_TEST");
    EXPECT_EQ(SysGetEnv("KIV_FS_TEST"), "");

    const char* args[] = {"qas", kFileUtf8.c_str(), "DEBUG"};
    EXPECT_EQ(ArgumentsFromSystem(3, args), (std::vector<std::string>{"qas", kFileGbk, "DEBUG"}));
    const char* unheld[] = {"qas", kRare.c_str()};
    std::string refused;
    // One such argument refuses the whole line, and refused gets it in the system's spelling.
    EXPECT_EQ(ArgumentsFromSystem(2, unheld, &refused), std::nullopt);
    EXPECT_EQ(refused, kRare);
}

// Names come from the file system and command lines: any bytes at all.
TEST(FileSystem, DamagedNamesConvertOrAreRefusedWhole) {
    std::mt19937 rng(47);
    for (int i = 0; i < 4000; ++i) {
        // Lengths run from 0 to 11, and about two bytes in three are 0x80 or above, so lead and
        // trail bytes often meet.
        std::string bytes(rng() % 12, '\0');
        for (char& c : bytes)
            c = char(rng() % 3 == 0 ? 0x80 + rng() % 0x80 : rng() % 0x100);
        // A refusal passes; a conversion that does not lead back to the same bytes fails.
        if (std::optional<std::string> gbk = FromSystemName(bytes)) {
            EXPECT_EQ(ToSystemName(*gbk), bytes);
        }
        if (std::optional<std::string> system = ToSystemName(bytes)) {
            EXPECT_EQ(FromSystemName(*system), bytes);
        }
    }
}
