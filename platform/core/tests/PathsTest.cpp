#include "platform/core/FileLookup.h"
#include "platform/core/Paths.h"

#include "platform/testing/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace kiv;
using kiv::test::TempDir;
using kiv::test::WriteFile;

namespace {
// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};
} // namespace

TEST(Paths, ProgramFolderAndUserFolders) {
    {
        ScopedEnv env("KIVORA_PROGRAM_DIR", "/opt/kiv/bin/");
        EXPECT_EQ(ProgramDir(), "/opt/kiv/bin");
    }
    {
        ScopedEnv env("KIVORA_PROGRAM_DIR", nullptr);
        // The folder of this test program.
        char buf[4096];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
        ASSERT_GT(n, 0);
        EXPECT_EQ(ProgramDir(), FolderOf(std::string(buf, size_t(n))));
    }
    ScopedEnv home("HOME", "/home/u");
    {
        ScopedEnv cfg("XDG_CONFIG_HOME", "/x/cfg");
        EXPECT_EQ(ConfigHome(), "/x/cfg");
        EXPECT_EQ(KivoraConfigDir(), "/x/cfg/kivora");
    }
    ScopedEnv cfg("XDG_CONFIG_HOME", "relative/ignored");
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(ConfigHome(), "/home/u/.config");
    EXPECT_EQ(DataHome(), "/home/u/.local/share");
}

TEST(Paths, FixedNamesMapAndAreFoundIgnoringCase) {
    struct Case {
        const char* given;
        const char* mapped;
    } cases[] = {
        {"Prefpanel.dll", "Prefpanel.so"},
        {"KIVDRIVER.DLL", "KIVDRIVER.so"},
        {"QAS.EXE", "QAS"},
        {"qlk.Exe", "qlk"},
        {"TQ38UX.LIB", "TQ38UX.LIB"},
        {"drive.ini", "drive.ini"},
        {"dll", "dll"},
        {".exe", ".exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapFixedFileName(c.given), c.mapped) << c.given;

    TempDir dir;
    WriteFile(dir / "qas", "");
    WriteFile(dir / "Prefpanel.so", "");
    WriteFile(dir / "tq38ux.lib", "");
    EXPECT_EQ(FindFixedFile(dir.path(), "QAS.EXE"), dir / "qas");
    EXPECT_EQ(FindFixedFile(dir.path(), "prefpanel.DLL"), dir / "Prefpanel.so");
    EXPECT_EQ(FindFixedFile(dir.path(), "TQ38UX.LIB"), dir / "tq38ux.lib");
    EXPECT_EQ(FindFixedFile(dir.path(), "QLK.EXE"), std::nullopt);
}

TEST(FileLookup, ExactSpellingFirstThenIgnoringCase) {
    TempDir dir;
    WriteFile(dir / "MAIN.OBJ", "upper");
    WriteFile(dir / "main.obj", "lower");
    WriteFile(dir / "Main.Lst", "");
    WriteFile(dir / "\xe4\xb9\xa4.asm", "");     // 乤.asm, as the system names it
    WriteFile(dir / "\xf0\x9f\x98\x80.ASM", ""); // a name GBK cannot hold is passed over
    EXPECT_EQ(FindFileIgnoringCase(dir.path(), "main.obj"), dir / "main.obj");
    EXPECT_EQ(FindFileIgnoringCase(dir.path(), "Main.obj"), dir / "MAIN.OBJ"); // first in byte order
    EXPECT_EQ(FindFileIgnoringCase(dir.path(), "MAIN.LST"), dir / "Main.Lst");
    EXPECT_EQ(FindFileIgnoringCase(dir.path(), "\x81\x61.ASM"), dir / "\x81\x61.asm");
    EXPECT_EQ(FindFileIgnoringCase(dir.path(), "\x81\x41.asm"), std::nullopt); // another character
    EXPECT_EQ(FindFileIgnoringCase(dir.path(), "?.asm"), std::nullopt);
    EXPECT_EQ(FindFileIgnoringCase(dir.path(), "x/../MAIN.OBJ"), std::nullopt);
    EXPECT_EQ(FindFileIgnoringCase(dir / "missing", "a"), std::nullopt);
    EXPECT_EQ(FindPathIgnoringCase(dir / "MAIN.lst"), dir / "Main.Lst");
    EXPECT_EQ(FindPathIgnoringCase(dir / "nothing"), std::nullopt);
}

TEST(Paths, StoredFormKeepsGbkSecondBytes) {
    // 0x5C is also the second byte of some GBK characters ("\x81\x5c").
    EXPECT_EQ(FromStoredPath("Src\\\x81\x5c\\Main.asm"), "Src/\x81\x5c/Main.asm");
    EXPECT_EQ(ToStoredPath("Src/\x81\x5c/Main.asm"), "Src\\\x81\x5c\\Main.asm");
    EXPECT_EQ(FromStoredPath("..\\inc\\a.h"), "../inc/a.h");
}

TEST(Paths, NormaliseAndCompare) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a//b/./c/", "/a/b/c"},
        {"/a/b/../c", "/a/c"},
        {"/../x", "/x"},
        {"a/../../b", "../b"},
        {"./", "."},
        {"/", "/"},
        {"", ""},
        {"a/./b", "a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizePath(c.in), c.out) << c.in;
    EXPECT_EQ(MakeAbsolute("x/../y.asm", "/p/q"), "/p/q/y.asm");
    EXPECT_EQ(MakeAbsolute("/abs/f", "/p"), "/abs/f");
    EXPECT_TRUE(SamePath("/p/q/../q/a.c", "/p/q/a.c"));
    EXPECT_FALSE(SamePath("/p/A.c", "/p/a.c")); // whole paths compare exactly

    EXPECT_TRUE(HasExtension("/p/MAIN.ASM", ".asm"));
    EXPECT_TRUE(HasExtension("main.Asm", "ASM"));
    EXPECT_FALSE(HasExtension("/p.asm/main", ".asm"));
    EXPECT_FALSE(HasExtension(".asm", ".asm")); // a hidden file, no extension
    EXPECT_EQ(ExtensionOf("a.b/c.tar.gz"), ".gz");
    EXPECT_EQ(ReplaceExtension("/p/main.asm", ".obj"), "/p/main.obj");
    EXPECT_EQ(ReplaceExtension("/p/main", ".obj"), "/p/main.obj");
    EXPECT_EQ(FileNameOf("/p/main.asm"), "main.asm");
    EXPECT_EQ(FolderOf("/main.asm"), "/");
    EXPECT_EQ(JoinPath("/p/", "a"), "/p/a");
}

TEST(Paths, MakeFoldersCreatesParents) {
    TempDir dir;
    EXPECT_TRUE(MakeFolders(dir / "a/b/c"));
    EXPECT_TRUE(MakeFolders(dir / "a/b/c"));
    WriteFile(dir / "file", "");
    EXPECT_FALSE(MakeFolders(dir / "file/sub"));
}
