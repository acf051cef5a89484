/*
 * Checks the path, file-lookup and user-store functions against temporary folders and changed
 * environment variables. The functions under test find their base folders through the environment,
 * which the whole process shares, so a test points a variable at its own folder and a scope guard
 * puts the old value back. Tests that need files build them step by step, and the expected result
 * often depends on what earlier steps left on disk. Names outside ASCII are given as raw bytes,
 * because the library works in GBK while the disk and the desktop settings use UTF-8.
 */
#include "platform/core/FileLookup.h"
#include "platform/core/Paths.h"
#include "platform/core/UserStore.h"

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
        // The old value is copied before the variable changes, since setenv may invalidate the
        // pointer getenv returned.
        if (const char* v = std::getenv(name)) old_ = v;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Guards unwind in reverse order, so nested guards on one name end at the value found first. A
    // variable that was unset is removed again, not left as an empty string.
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // The pointer is kept, not the text, so the name must outlive the guard; the callers here pass
    // literals. The value may be a temporary, because setenv copies it.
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
        // readlink returns -1 on failure and writes no terminating NUL. Stopping here keeps -1
        // from turning into a huge size_t length on the next line, and the string is built from
        // the count n.
        ASSERT_GT(n, 0);
        EXPECT_EQ(ProgramDir(), FolderOf(std::string(buf, size_t(n))));
    }
    ScopedEnv home("HOME", "/home/u");
    {
        ScopedEnv cfg("XDG_CONFIG_HOME", "/x/cfg");
        EXPECT_EQ(ConfigHome(), "/x/cfg");
        EXPECT_EQ(KivoraConfigDir(), "/x/cfg/kivora");
    }
    // A relative value counts as unset, so the result falls back to .config under HOME.
    ScopedEnv cfg("XDG_CONFIG_HOME", "relative/ignored");
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(ConfigHome(), "/home/u/.config");
    EXPECT_EQ(DataHome(), "/home/u/.local/share");
}

// A file dialog starts on the desktop only when there is one.
TEST(Paths, DesktopIsTheHomeFolderWhenThereIsNone) {
    TempDir dir;
    ScopedEnv home("HOME", dir.path().c_str());
    // Moves the settings folder into the empty temporary folder, so the desktop settings of
    // whoever runs the test cannot change the results.
    ScopedEnv cfg("XDG_CONFIG_HOME", (dir / "cfg").c_str());
    EXPECT_EQ(DesktopDir(), dir.path());
    ASSERT_TRUE(MakeFolders(dir / "Desktop"));
    EXPECT_EQ(DesktopDir(), dir / "Desktop");
    kiv::test::WriteFile(dir / "cfg/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    // The plain Desktop folder still exists at this point, yet the answer is the home folder: a
    // name in the settings file rules out the default even when its folder is missing.
    EXPECT_EQ(DesktopDir(), dir.path()) << "a named desktop that is missing";
    ASSERT_TRUE(MakeFolders(dir / "Schreibtisch"));
    EXPECT_EQ(DesktopDir(), dir / "Schreibtisch");
    kiv::test::WriteFile(dir / "cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME\"\n");
    EXPECT_EQ(DesktopDir(), dir.path());
    // A Chinese desktop: the file names it as the system does, it comes back in GBK.
    kiv::test::WriteFile(dir / "cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/\xE6\xA1\x8C\xE9\x9D\xA2\"\n");
    // The same two characters as in the settings file, there three UTF-8 bytes each, here two GBK
    // bytes each. The paths match only if the name is converted when read.
    ASSERT_TRUE(MakeFolders(dir / "\xD7\xC0\xC3\xE6")); // 桌面
    EXPECT_EQ(DesktopDir(), dir / "\xD7\xC0\xC3\xE6");
}

// The ending is matched in any case and the stem keeps its own: "KIVDRIVER.DLL" becomes
// "KIVDRIVER.so", "qlk.Exe" becomes "qlk". A bare "dll" has no dot and ".exe" has no stem, so both
// stay as they are.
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
    // Mapping and lookup combine here: "QAS.EXE" maps to "QAS", which then matches "qas" on disk
    // ignoring case.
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
    // Neither spelling is exact, so both files match. 'M' (0x4D) sorts before 'm' (0x6D), which
    // makes the choice independent of the order the folder lists its entries.
    EXPECT_EQ(FindFileIgnoringCase(dir.path(), "Main.obj"), dir / "MAIN.OBJ"); // first in byte order
    EXPECT_EQ(FindFileIgnoringCase(dir.path(), "MAIN.LST"), dir / "Main.Lst");
    EXPECT_EQ(FindFileIgnoringCase(dir.path(), "\x81\x61.ASM"), dir / "\x81\x61.asm");
    // 0x41 and 0x61 are 'A' and 'a' as single bytes, but here they are second bytes of two
    // different GBK characters. Folding case byte by byte would wrongly match the file found
    // above.
    EXPECT_EQ(FindFileIgnoringCase(dir.path(), "\x81\x41.asm"), std::nullopt); // another character
    // Guards against a conversion that puts '?' for what GBK cannot hold, which would make the
    // emoji name match.
    EXPECT_EQ(FindFileIgnoringCase(dir.path(), "?.asm"), std::nullopt);
    EXPECT_EQ(FindFileIgnoringCase(dir.path(), "x/../MAIN.OBJ"), std::nullopt);
    EXPECT_EQ(FindFileIgnoringCase(dir / "missing", "a"), std::nullopt);
    EXPECT_EQ(FindPathIgnoringCase(dir / "MAIN.lst"), dir / "Main.Lst");
    EXPECT_EQ(FindPathIgnoringCase(dir / "nothing"), std::nullopt);
    // For showing: the disk's spelling, or the path as given when none differs only in case.
    EXPECT_EQ(SpelledAsOnDisk(dir / "main.obj"), dir / "main.obj");
    EXPECT_EQ(SpelledAsOnDisk(dir / "MAIN.lst"), dir / "Main.Lst");
    EXPECT_EQ(SpelledAsOnDisk(dir / "Nothing.asm"), dir / "Nothing.asm");
}

TEST(Paths, StoredFormKeepsGbkSecondBytes) {
    // 0x5C is also the second byte of some GBK characters ("\x81\x5c").
    EXPECT_EQ(FromStoredPath("Src\\\x81\x5c\\Main.asm"), "Src/\x81\x5c/Main.asm");
    // Of the three 0x5C bytes in the stored form, the first and last are separators and the middle
    // one belongs to a character. Swapping bytes blindly would split that character.
    EXPECT_EQ(ToStoredPath("Src/\x81\x5c/Main.asm"), "Src\\\x81\x5c\\Main.asm");
    EXPECT_EQ(FromStoredPath("..\\inc\\a.h"), "../inc/a.h");
}

// Normalising works on the text alone, as these paths need not exist. In "a/../../b" the first
// ".." cancels "a" and the second stays, giving "../b"; in "/../x" there is nothing above the
// root, so ".." is dropped.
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
    // With no extension to replace, the new one is appended.
    EXPECT_EQ(ReplaceExtension("/p/main", ".obj"), "/p/main.obj");
    EXPECT_EQ(FileNameOf("/p/main.asm"), "main.asm");
    EXPECT_EQ(FolderOf("/main.asm"), "/");
    EXPECT_EQ(JoinPath("/p/", "a"), "/p/a");
}

// The side file lies in the system folder but takes the name of that folder's parent: "/P/System"
// gives "/P/System/P.bpf". Without a named parent the result is empty, which callers must expect.
TEST(Paths, ProjectSideFilesAreNamedAfterTheProjectFolder) {
    struct Case {
        const char* system;
        const char* out;
    } cases[] = {
        {"/home/u/Blinky/System", "/home/u/Blinky/System/Blinky.bpf"},
        {"/home/u/Blinky/System/", "/home/u/Blinky/System/Blinky.bpf"},
        {"/home/u/\xb5\xc6/System", "/home/u/\xb5\xc6/System/\xb5\xc6.bpf"},
        {"Blinky/System", "Blinky/System/Blinky.bpf"},
        {"/P/System", "/P/System/P.bpf"},
        // A System folder directly under the root has no project folder name.
        {"/P", ""},
        {"/", ""},
        {"System", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectSideFilePath(c.system, ".bpf"), c.out) << c.system;
    EXPECT_EQ(ProjectSideFilePath("/a/Proj/System", ".wf"), "/a/Proj/System/Proj.wf");
}

TEST(Paths, MakeFoldersCreatesParents) {
    TempDir dir;
    EXPECT_TRUE(MakeFolders(dir / "a/b/c"));
    // A folder that already exists counts as success, so repeating the call is harmless.
    EXPECT_TRUE(MakeFolders(dir / "a/b/c"));
    WriteFile(dir / "file", "");
    EXPECT_FALSE(MakeFolders(dir / "file/sub"));
}

// Dialogs start in a folder that exists, never in a missing one; a work
// folder is made when it is asked for.
TEST(Paths, DialogsStartInAFolderThatExistsAndTheWorkFolderIsMade) {
    TempDir dir;
    ScopedEnv home("HOME", (dir / "home").c_str());
    MakeFolders(dir / "home");
    WriteFile(dir / "file", "");
    // The search climbs to the nearest existing folder: "a/b/" goes past "a" to the temporary
    // folder, and a plain file on the way is passed over too. Reaching the root by climbing gives
    // home instead, while "/" asked for directly is kept.
    const std::pair<std::string, std::string> starts[] = {
        {dir / "home/WORKDIR", dir / "home"},
        {dir / "a/b/", dir.path()},
        {dir / "file/sub", dir.path()},
        {dir / "home", dir / "home"},
        {"", dir / "home"},
        {"relative/x", dir / "home"},
        {"/no-such-top/x", dir / "home"},
        {"/", "/"},
    };
    for (const auto& [initial, start] : starts)
        EXPECT_EQ(ExistingFolderFor(initial), start) << initial;

    // This table must run after the one above, because it creates WORKDIR and a/b, which the first
    // table expects to be missing. A folder that cannot be made gives home, not the nearest
    // parent: "file/sub" differs between the two tables.
    const std::pair<std::string, std::string> works[] = {
        {dir / "home/WORKDIR", dir / "home/WORKDIR"},
        {dir / "a/b/", dir / "a/b"},
        {dir / "file/sub", dir / "home"},
        {"", dir / "home"},
        {"relative/x", dir / "home"},
    };
    for (const auto& [configured, work] : works) {
        EXPECT_EQ(MakeWorkFolder(configured), work) << configured;
        EXPECT_EQ(ExistingFolderFor(work), work) << configured;
    }
}

// The user's store is read first and the program folder second; writes go to
// the user's store, which starts as a copy of the program folder's file.
TEST(UserStore, ReadsPreferTheUsersFileAndWritesNeverTouchTheProgramFolder) {
    struct Case {
        const char* name;
        const char* user;    // the user's file as spelt on disk, nullptr for none
        const char* program; // the program folder's, nullptr for none
        const char* read;    // "user", "program" or "none"
        const char* written; // the content the write path holds before the write, nullptr: no file
    } cases[] = {
        {"Projects.log", nullptr, nullptr, "none", nullptr},
        {"Projects.log", nullptr, "Projects.log", "program", "program"},
        {"Projects.log", "Projects.log", nullptr, "user", "user"},
        {"Projects.log", "Projects.log", "Projects.log", "user", "user"},
        {"drive.ini", "DRIVE.INI", "Drive.ini", "user", "user"},
        {"drive.ini", nullptr, "DRIVE.INI", "program", "program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " user " + (c.user ? c.user : "-") + " program " +
                     (c.program ? c.program : "-"));
        TempDir dir;
        ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
        ScopedEnv program("KIVORA_PROGRAM_DIR", (dir / "program").c_str());
        const std::string store = dir / "data/kivora";
        EXPECT_EQ(UserStoreDir(), store);
        if (c.user) WriteFile(store + "/" + c.user, "user");
        if (c.program) WriteFile(dir / "program/" + std::string(c.program), "program");

        // Taken before the write path is asked for, since that call copies the program folder's
        // file into the store and would change where reads go.
        const std::string read = StoredFileToRead(c.name);
        EXPECT_EQ(FindStoredFile(c.name).has_value(), std::string(c.read) != "none");
        if (std::string(c.read) == "none") {
            // With no file anywhere, the read path still points into the store, so a path alone
            // does not prove that a file exists; FindStoredFile tells the two apart.
            EXPECT_EQ(read, store + "/" + c.name);
        } else {
            EXPECT_EQ(kiv::test::ReadFile(read), c.read);
        }

        std::string error;
        const std::string write = StoredFileToWrite(c.name, &error);
        ASSERT_FALSE(write.empty()) << error;
        EXPECT_EQ(FolderOf(write), store);
        // When neither folder has the file, asking for the write path creates none. When the user
        // has DRIVE.INI, the path for "drive.ini" leads to that existing file, so no second
        // spelling appears beside it.
        EXPECT_EQ(kiv::test::FileExists(write), c.written != nullptr);
        if (c.written) {
            EXPECT_EQ(kiv::test::ReadFile(write), c.written);
        }
        if (c.program) {
            EXPECT_EQ(kiv::test::ReadFile(dir / "program/" + std::string(c.program)), "program");
        }
        EXPECT_EQ(StoredFileToRead(c.name), c.written ? write : store + "/" + c.name)
            << "what is written is what is read next";
    }

    // A store that cannot be made: no path, and the reason.
    TempDir dir;
    // A plain file in the folder's place blocks its creation even for root, whom permission bits
    // would not stop.
    WriteFile(dir / "data", "a file where the folder should be");
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    std::string error;
    // The empty string is the failure sign, so callers must test for it before opening the path.
    EXPECT_EQ(StoredFileToWrite("Projects.log", &error), "");
    EXPECT_NE(error.find(dir / "data"), std::string::npos) << error;
}
