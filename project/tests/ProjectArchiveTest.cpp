// Project export and import through the archiver plug-in, hostile bundles,
// and the export dialog's checks.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "abi/SharedBuffers.h"
#include "outside/tuckbox/Tuckbox.h"
#include "platform/core/ModuleLoader.h"
#include "platform/testing/PipeWatchdog.h"
#include "platform/testing/TestSupport.h"
#include "platform/core/ScriptedInteraction.h"
#include "platform/testing/InterruptedWrite.h"
#include "project/ProjectArchive.h"
#include "project/tests/BundleImage.h"

namespace fs = std::filesystem;
using kiv::test::Bundle;
using kiv::test::FileExists;
using kiv::test::ReadFile;
using kiv::test::WriteFile;

namespace {

// The tests export a project folder to a .kzf archive with OutputProject, import it with
// InputProject, or hand a raw bundle straight to SeparateFile. FakeHost takes the application's
// place: it names the open project, counts cleans, records which project an import opens, and
// answers the export dialog. Answers to messages and file choices are queued in ui before the call
// that needs them, and the requests shown are read back afterwards. Exports and .kzf imports need
// the archiver staged in the program folder first; SeparateFile works on the unpacked bundle
// without it.
class FakeHost : public IProjectArchiveHost {
  public:
    std::string open;
    int cleans = 0;
    std::vector<std::string> opened;
    std::function<int(CProjectOutputDialog&)> dialog;
    std::string OpenProjectFile() override { return open; }
    void Clean() override { ++cleans; }
    int OpenProject(const std::string& file) override {
        opened.push_back(file);
        // Opening succeeds only if the file is there, so an import that names a project it did not
        // unpack is noticed.
        return FileExists(file) ? 1 : 0;
    }
    // Without a prepared answer the dialog counts as cancelled.
    int RunExportDialog(CProjectOutputDialog& d) override { return dialog ? dialog(d) : IDCANCEL; }
};

// Gives sorted paths relative to the root. A missing root gives the same empty list as an empty
// one, and links are listed but not entered.
std::vector<std::string> TreeOf(const std::string& root) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (auto& e : fs::recursive_directory_iterator(root))
        out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

class ProjectArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(kiv::AllocateSharedBuffers(g));
        project = dir / "src/Proj.kpf";
        WriteFile(project, "[Project]\r\nFormat=0\r\n");
        WriteFile(dir / "src/Proj/main.asm", "ORG 0\r\nSJMP $\r\n");
        WriteFile(dir / "src/Proj/empty.inc", "");
        // The length 9 is given because the text holds a NUL; without it the string would end
        // after the first 6 bytes and lose the two high ones.
        WriteFile(dir / "src/Proj/sub/deep/util.c", std::string("int x;\0\xff\x80", 9));
        // Proj.bmf and Proj.wf carry the project's name and are renamed with it on import;
        // Other.bmf must keep its name.
        WriteFile(dir / "src/Proj/System/Proj.bmf", "bookmarks");
        WriteFile(dir / "src/Proj/System/Proj.wf", "watch");
        WriteFile(dir / "src/Proj/System/Other.bmf", "not a side file of Proj");
        WriteFile(dir / "src/Proj/Debug/main.obj", "obj");
        WriteFile(dir / "src/outside.asm", "not in the project folder");
        fs::create_directories(dir / "out");
        fs::create_directories(dir / "dest");
        // The import unpacks into the work folder, so this decides where imported projects appear.
        std::strcpy(g.pWorkPath->szWorkDir, (dir / "dest").c_str());
    }
    void TearDown() override { kiv::FreeSharedBuffers(g); }

    // The dialog as a user fills it: a name and a folder, then OK.
    void AnswerDialog(const std::string& name, const std::string& folder) {
        // Name and folder are captured by value, because the dialog runs after AnswerDialog has
        // returned.
        host.dialog = [name, folder](CProjectOutputDialog& d) {
            d.OnNameChanged(name);
            d.m_strFolder = folder;
            return d.OnOK() ? IDOK : IDCANCEL;
        };
    }

    GLOBALDATA g{};
    kiv::test::TempDir dir;
    std::string project;
    FakeHost host;
    kiv::ScriptedInteraction ui;
    // Declared after ui, so it is destroyed first and never refers to an interaction that is gone.
    kiv::ScopedInteraction scope{ui};
};

TEST_F(ProjectArchiveTest, ExportThenImportGivesTheSameFilesUnderTheArchiveName) {
    kiv::test::StageProgram("Tuckbox.so");
    CProjectArchive archive(&g, host);
    AnswerDialog("Renamed", dir / "out");
    ASSERT_EQ(archive.OutputProject(project.c_str()), 1);
    EXPECT_EQ(host.cleans, 0); // not the open project
    const std::string kzf = dir / "out/Renamed.kzf";
    ASSERT_TRUE(FileExists(kzf));
    EXPECT_EQ(TreeOf(dir / "out"), std::vector<std::string>{"Renamed.kzf"}); // no bundle left behind
    // The archive must also be readable by the ordinary unzip tool, which has to be installed for
    // this check.
    EXPECT_EQ(std::system(("unzip -tq '" + kzf + "' >/dev/null 2>&1").c_str()), 0);

    ui.AnswerFiles({kzf});
    EXPECT_EQ(archive.InputProject(), 1);
    ASSERT_EQ(host.opened, std::vector<std::string>{dir / "dest/Renamed.kpf"});
    const std::string out = dir / "dest";
    EXPECT_EQ(ReadFile(out + "/Renamed.kpf"), ReadFile(project));
    EXPECT_EQ(ReadFile(out + "/Renamed/main.asm"), ReadFile(dir / "src/Proj/main.asm"));
    EXPECT_EQ(ReadFile(out + "/Renamed/sub/deep/util.c"), ReadFile(dir / "src/Proj/sub/deep/util.c"));
    EXPECT_TRUE(FileExists(out + "/Renamed/empty.inc"));
    EXPECT_EQ(ReadFile(out + "/Renamed/empty.inc"), "");
    EXPECT_EQ(ReadFile(out + "/Renamed/System/Renamed.bmf"), "bookmarks");
    EXPECT_EQ(ReadFile(out + "/Renamed/System/Renamed.wf"), "watch");
    EXPECT_EQ(ReadFile(out + "/Renamed/System/Other.bmf"), "not a side file of Proj");
    // The side file is renamed, not copied: the old name must not appear next to the new one.
    EXPECT_FALSE(FileExists(out + "/Renamed/System/Proj.bmf"));
    EXPECT_FALSE(FileExists(out + "/outside.asm"));
    EXPECT_FALSE(FileExists(out + "/Renamed/outside.asm"));
    // The source project has no Output folder, so the import makes it itself.
    EXPECT_TRUE(FileExists(out + "/Renamed/Output"));
    // The import unpacks the archive to a bundle beside it, named with "Temp" added, and has to
    // remove that again.
    EXPECT_FALSE(FileExists(kzf + "Temp"));

    // A renamed archive still imports under the name in its records; the
    // project file exists now, so the first record asks once.
    fs::copy_file(kzf, dir / "out/Moved.kzf");
    ui.AnswerFiles({dir / "out/Moved.kzf"});
    ui.AnswerMessage(IDOK);
    // The changed text makes sure that the second import really writes the file again.
    WriteFile(out + "/Renamed/main.asm", "changed");
    EXPECT_EQ(archive.InputProject(), 1);
    EXPECT_EQ(host.opened.back(), dir / "dest/Renamed.kpf");
    EXPECT_EQ(ReadFile(out + "/Renamed/main.asm"), ReadFile(dir / "src/Proj/main.asm"));
    EXPECT_FALSE(FileExists(out + "/Moved"));
    // One OK was queued and must be used up; together with the successful import this shows that
    // the question was asked.
    EXPECT_TRUE(ui.AllAnswersUsed());

    // Exporting the open project cleans its build first.
    host.open = project;
    AnswerDialog("Again", dir / "out");
    // A null path means the project the host reports as open.
    EXPECT_EQ(archive.OutputProject(nullptr), 1);
    EXPECT_EQ(host.cleans, 1);
}

TEST_F(ProjectArchiveTest, HostileBundlesWriteNothing) {
    CProjectArchive archive(&g, host);
    const std::string dest = dir / "dest";
    WriteFile(dir / "secret", "keep");
    fs::create_directories(dir / "elsewhere");
    struct Hostile {
        const char* name;
        std::string image;
    };
    // The first record is valid in most of these bundles. Code that wrote records as it read them
    // would leave A.kpf behind, so an empty destination shows that the whole bundle is checked
    // first.
    std::string truncated = Bundle({{".\\A.kpf", "x"}, {".\\A\\b.asm", "0123456789"}});
    // The last record still announces 10 bytes, but 7 are left.
    truncated.resize(truncated.size() - 3);
    std::string shortName = Bundle({{".\\A.kpf", "x"}});
    // The length byte promises a name of 40 characters, but 3 follow.
    shortName += static_cast<char>(40);
    shortName += "abc";
    // In the last two cases the project name is what remains without the leading ".\" and the
    // ending ".kpf": "...kpf" leaves "..", and "..kpf" leaves ".". The NUL case gives its length,
    // 7, so that the bytes behind the NUL stay in the name.
    const Hostile cases[] = {
        {"parent", Bundle({{".\\A.kpf", "x"}, {"..\\secret", "owned"}})},
        {"parent inside", Bundle({{".\\A.kpf", "x"}, {".\\A\\..\\..\\secret", "owned"}})},
        {"absolute", Bundle({{".\\A.kpf", "x"}, {(dir / "secret"), "owned"}})},
        {"drive", Bundle({{".\\A.kpf", "x"}, {"C:\\secret", "owned"}})},
        {"empty", Bundle({{".\\A.kpf", "x"}, {"", "owned"}})},
        {"dot only", Bundle({{".\\A.kpf", "x"}, {".\\", "owned"}})},
        {"nul", Bundle({{".\\A.kpf", "x"}, {std::string(".\\A\\a\0b", 7), "owned"}})},
        {"truncated contents", truncated},
        {"truncated name", shortName},
        {"short header", std::string(100, 'h')},
        // The first record names the project: ".." or "." would put its
        // folders beside the destination.
        {"project named ..", Bundle({{".\\...kpf", "x"}})},
        {"project named .", Bundle({{".\\..kpf", "x"}, {".\\.\\a.asm", "x"}})},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "b.bundle", c.image);
        EXPECT_EQ(archive.SeparateFile((dir / "b.bundle").c_str(), dest.c_str()), 0);
        EXPECT_TRUE(TreeOf(dest).empty());
        EXPECT_EQ(ReadFile(dir / "secret"), "keep");
        // With a project named "..", its folders would be made in the parent of the destination,
        // which is this test's own folder.
        for (const char* beside : {"Debug", "System", "Output", "..kpf", "...kpf"})
            EXPECT_FALSE(fs::exists(dir / beside)) << beside;
    }
    std::vector<BundleRecord> records;
    std::string why;
    // The parser alone already refuses the path to the parent folder and gives a reason.
    EXPECT_FALSE(ParseBundle(cases[0].image, records, &why));
    EXPECT_FALSE(why.empty());

    // A link planted in the destination is not followed.
    fs::create_directories(dest + "/A");
    fs::create_directory_symlink(dir / "elsewhere", dest + "/A/link");
    WriteFile(dir / "b.bundle", Bundle({{".\\A.kpf", "x"}, {".\\A\\link\\x.asm", "owned"}}));
    EXPECT_EQ(archive.SeparateFile((dir / "b.bundle").c_str(), dest.c_str()), 0);
    EXPECT_TRUE(TreeOf(dir / "elsewhere").empty());
    // The project file is the first record and harmless in itself, yet it must not be written when
    // a later record is refused.
    EXPECT_FALSE(FileExists(dest + "/A.kpf"));
    // Here the last part of the path is the link: writing through it would overwrite the secret
    // file.
    fs::create_symlink(dir / "secret", dest + "/A/file.asm");
    WriteFile(dir / "b.bundle", Bundle({{".\\A.kpf", "x"}, {".\\A\\file.asm", "owned"}}));
    EXPECT_EQ(archive.SeparateFile((dir / "b.bundle").c_str(), dest.c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "secret"), "keep");
    // remove_all deletes links, not their targets. The destination must be empty again for the
    // checks that follow.
    fs::remove_all(dest + "/A");

    // Only the header, or files without their project file: no project, and
    // nothing is written.
    for (const std::string& image : {Bundle({}), Bundle({{".\\Solo\\main.asm", "x"}})}) {
        // Clears the requests recorded so far, so that the count of 1 below covers this bundle
        // alone.
        ui.Take();
        WriteFile(dir / "Solo.kzfTemp", image);
        EXPECT_EQ(archive.SeparateFile((dir / "Solo.kzfTemp").c_str(), dest.c_str()), 0);
        EXPECT_TRUE(TreeOf(dest).empty());
        ASSERT_EQ(ui.requests().size(), 1u);
        EXPECT_EQ(ui.requests()[0].text,
                  kiv::InsertArgument(KivProjectString(KIVPROJECT_MSG_NOT_A_PROJECT), dir / "Solo.kzfTemp"));
    }
}

// A write that fails half-way (a full disk) takes away the files and folders
// the unpacking made, and nothing that was there before.
TEST_F(ProjectArchiveTest, AWriteFailingHalfWayRemovesWhatWasUnpacked) {
    const std::string dest = dir / "dest";
    // This file and its folder exist before the unpacking, so the clean-up must leave both in
    // place.
    WriteFile(dest + "/A/keep.asm", "the user's");
    WriteFile(dir / "b.bundle", Bundle({{".\\A.kpf", "[Project]\r\n"},
                                        {".\\A\\keep.asm", "replaced"},
                                        {".\\A\\src\\one.asm", "one"},
                                        {".\\A\\src\\big.bin", std::string(256 * 1024, 'b')},
                                        {".\\A\\z.asm", "never written"}}));
    // The 64 KiB limit is larger than the small records and smaller than the 256 KiB of big.bin.
    // The failure therefore comes after some files were written and before z.asm is reached.
    const int status = kiv::test::RunInterrupted(
        [&] {
            CProjectArchive a(&g, host);
            return a.SeparateFile((dir / "b.bundle").c_str(), dest.c_str()) == 1;
        },
        kiv::test::Interruption::WriteFails, 64 * 1024);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the unpacking did not fail";
    // The file it replaced keeps what it was given; all else it made is gone.
    EXPECT_EQ(TreeOf(dest), (std::vector<std::string>{"A", "A/keep.asm"}));
    EXPECT_EQ(ReadFile(dest + "/A/keep.asm"), "replaced");
}

// A large record is copied through a small buffer: the import's memory does
// not grow with the unpacked size.
TEST_F(ProjectArchiveTest, LargeRecordsAreStreamed) {
    // 48 MiB is three times the growth allowed below, so holding the whole record in memory would
    // fail the test.
    const std::uint32_t big = 48u << 20;
    std::string image = Bundle({{".\\Big.kpf", "x"}});
    const std::string name = ".\\Big\\big.bin";
    // A record starts with its name length in one byte, then the name, then the size in four
    // bytes, lowest first: 48 MiB is 0x03000000, stored as 00 00 00 03.
    image += static_cast<char>(name.size());
    image += name;
    for (int i = 0; i < 4; ++i)
        image += static_cast<char>((big >> (8 * i)) & 0xFF);
    WriteFile(dir / "b.bundle", image);
    // The contents: a hole of zeros, then one mark at the end.
    {
        // Opening with in and out together keeps the header and records already written; out alone
        // would empty the file.
        std::ofstream out(dir / "b.bundle", std::ios::binary | std::ios::in | std::ios::out);
        // Seeking past the end and writing one byte gives the file its full length without writing
        // 48 MiB. The mark is the last byte of the record.
        out.seekp(static_cast<std::streamoff>(image.size() + big - 1));
        out.put('!');
    }
    ASSERT_EQ(fs::file_size(dir / "b.bundle"), image.size() + big);
    const std::string dest = dir / "dest";
    fs::create_directories(dest);
    // Pending output is written before the fork, or the child would inherit a copy of it and might
    // print it twice.
    fflush(nullptr);
    // The import runs in a child process, so that its peak memory can be measured apart from what
    // earlier tests used.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rusage before {
        }, after{};
        getrusage(RUSAGE_SELF, &before);
        CProjectArchive a(&g, host);
        const int ok = a.SeparateFile((dir / "b.bundle").c_str(), dest.c_str());
        getrusage(RUSAGE_SELF, &after);
        // On Linux ru_maxrss is the peak in kilobytes, so dividing by 1024 gives megabytes.
        const long grownMb = (after.ru_maxrss - before.ru_maxrss) / 1024;
        // An exit status holds 8 bits: 255 stands for a failed import and growth is capped at 254.
        // _exit keeps the child from going on with the test program and from removing the folder
        // the parent still checks.
        _exit(ok != 1 ? 255 : static_cast<int>(std::min<long>(grownMb, 254)));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 255) << "import failed";
    EXPECT_LT(WEXITSTATUS(status), 16) << "MB grown";
    EXPECT_EQ(fs::file_size(dest + "/Big/big.bin"), big);
    std::ifstream in(dest + "/Big/big.bin", std::ios::binary);
    // Reading the mark at the last offset shows that the copy reached the end of the record.
    in.seekg(big - 1);
    EXPECT_EQ(in.get(), '!');
}

TEST_F(ProjectArchiveTest, FirstRecordAsksBeforeReplacing) {
    CProjectArchive archive(&g, host);
    const std::string dest = dir / "dest";
    WriteFile(dest + "/A.kpf", "mine");
    WriteFile(dir / "b.bundle", Bundle({{".\\A.kpf", "theirs"}, {".\\A\\x.asm", "x"}}));
    ui.AnswerMessage(IDCANCEL);
    EXPECT_EQ(archive.SeparateFile((dir / "b.bundle").c_str(), dest.c_str()), 0);
    EXPECT_EQ(ReadFile(dest + "/A.kpf"), "mine");
    EXPECT_EQ(TreeOf(dest), std::vector<std::string>{"A.kpf"}) << "Cancel leaves nothing made";
    ASSERT_EQ(ui.requests().size(), 1u);
    EXPECT_NE(ui.requests()[0].text.find(dest + "/A.kpf"), std::string::npos);
    ui.AnswerMessage(IDOK);
    EXPECT_EQ(archive.SeparateFile((dir / "b.bundle").c_str(), dest.c_str()), 1);
    // OK replaces the existing project file and lets the remaining records through without a
    // further question.
    EXPECT_EQ(ReadFile(dest + "/A.kpf"), "theirs");
    EXPECT_EQ(ReadFile(dest + "/A/x.asm"), "x");
}

TEST_F(ProjectArchiveTest, ExportFailuresKeepTheOldArchive) {
    // An earlier test may have staged the archiver in the shared program folder, so it is taken
    // away first.
    fs::remove(kiv::test::ProgramDirForTest() + "/Tuckbox.so");
    CProjectArchive archive(&g, host);
    WriteFile(dir / "out/Proj.kzf", "old archive");
    // No archiver in the program folder: 52060 with its file name.
    AnswerDialog("Proj", dir / "out");
    ui.AnswerMessage(IDOK); // replace the existing archive
    EXPECT_EQ(archive.OutputProject(project.c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "out/Proj.kzf"), "old archive");
    EXPECT_EQ(TreeOf(dir / "out"), std::vector<std::string>{"Proj.kzf"});
    ASSERT_FALSE(ui.requests().empty());
    EXPECT_NE(ui.requests().back().text.find("Tuckbox.so"), std::string::npos);

    kiv::test::StageProgram("Tuckbox.so");
    // A file whose record name cannot be stored is refused by name.
    const std::string deep =
        dir / ("src/Proj/" + std::string(120, 'd') + "/" + std::string(130, 'e') + ".asm");
    // The record name would be 262 characters: 7 for ".\Proj\", 120, a separator, 130 and 4 for
    // ".asm". One length byte holds at most 255. Each part alone is short enough for the file
    // system.
    WriteFile(deep, "x");
    ui.Take();
    ui.AnswerMessage(IDOK);
    EXPECT_EQ(archive.OutputProject(project.c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "out/Proj.kzf"), "old archive");
    ASSERT_FALSE(ui.requests().empty());
    EXPECT_NE(ui.requests().back().text.find(std::string(130, 'e')), std::string::npos);
    fs::remove_all(dir / ("src/Proj/" + std::string(120, 'd')));

    // Root can read a file whatever its permissions are, so this failure can be produced only as
    // another user.
    if (geteuid() != 0) {
        fs::permissions(dir / "src/Proj/main.asm", fs::perms::none);
        ui.Take();
        ui.AnswerMessage(IDOK);
        EXPECT_EQ(archive.OutputProject(project.c_str()), 0);
        EXPECT_EQ(ReadFile(dir / "out/Proj.kzf"), "old archive");
        EXPECT_NE(ui.requests().back().text.find("main.asm"), std::string::npos);
        // The permissions are given back so that the file can be used normally again.
        fs::permissions(dir / "src/Proj/main.asm", fs::perms::owner_read | fs::perms::owner_write);
    }
    // After the failures neither a half-made archive nor a temporary bundle may be left in the
    // folder.
    EXPECT_EQ(TreeOf(dir / "out"), std::vector<std::string>{"Proj.kzf"});
}

// A named pipe is never waited on: chosen as the archive to import it is
// refused as a damaged archive, and one in the project's folder is passed
// over by an export.
TEST_F(ProjectArchiveTest, NamedPipesAreRefusedWithoutWaiting) {
    kiv::test::StageProgram("Tuckbox.so");
    CProjectArchive archive(&g, host);
    const std::string kzf = dir / "pipe.kzf";
    ASSERT_TRUE(kiv::test::MakePipe(kzf));
    {
        // Opening a pipe for reading normally blocks until a writer appears. The watchdog frees a
        // reader that is stuck, so a mistake shows as a failed check instead of a hanging test.
        kiv::test::PipeWatchdog dog(kzf);
        ui.AnswerFiles({kzf});
        EXPECT_EQ(archive.InputProject(), 0);
        EXPECT_FALSE(dog.Released()) << "the import waited for a writer";
    }
    EXPECT_TRUE(host.opened.empty());
    ASSERT_FALSE(ui.requests().empty());
    EXPECT_NE(ui.requests().back().text.find("pipe.kzf"), std::string::npos) << ui.requests().back().text;

    const std::string source = dir / "src/Proj/pipe.asm";
    ASSERT_TRUE(kiv::test::MakePipe(source));
    {
        kiv::test::PipeWatchdog dog(source);
        AnswerDialog("Proj", dir / "out");
        // The pipe is passed over, so the export still succeeds with the other files.
        EXPECT_EQ(archive.OutputProject(project.c_str()), 1);
        EXPECT_FALSE(dog.Released()) << "the export waited for a writer";
    }
    EXPECT_TRUE(FileExists(dir / "out/Proj.kzf"));
}

TEST_F(ProjectArchiveTest, WalkSkipsLoopsAndItsOwnArchive) {
    kiv::test::StageProgram("Tuckbox.so");
    CProjectArchive archive(&g, host);
    // This link leads back into the folder being walked; following it would never end or would
    // pack files twice.
    fs::create_directory_symlink(dir / "src/Proj", dir / "src/Proj/loop");
    // Links that lead out of the project folder are not followed.
    WriteFile(dir / "src/private/secret.txt", "not for the archive");
    // The target is relative to the folder that holds the link, so it means src/private, beside
    // the project folder.
    fs::create_directory_symlink("../private", dir / "src/Proj/private");
    fs::create_directory_symlink("/", dir / "src/Proj/sub/root");
    fs::create_symlink(dir / "src/outside.asm", dir / "src/Proj/outside.asm");
    fs::create_symlink("gone.asm", dir / "src/Proj/dangling.asm"); // nothing to pack, nothing to tell
    // The archive goes into the project folder itself, twice.
    AnswerDialog("Proj", dir / "src/Proj");
    ASSERT_EQ(archive.OutputProject(project.c_str()), 1);
    ui.AnswerMessage(IDOK);
    // The first archive now lies inside the folder being packed. The second export must leave it
    // out, or the archive would contain its own predecessor.
    ASSERT_EQ(archive.OutputProject(project.c_str()), 1);

    const PFN_UnzipProject unzip = [] {
        // The module is asked for by its .dll name although the staged file is Tuckbox.so, so
        // LoadModule has to translate the name.
        const kiv::ModuleHandle m = kiv::LoadModule("Tuckbox.dll");
        return kiv::FindExportAs<PFN_UnzipProject>(m, "UnzipProject");
    }();
    ASSERT_NE(unzip, nullptr);
    // The second archive is unpacked with the plug-in itself, so that the names in its records can
    // be read directly.
    ASSERT_EQ(unzip((dir / "src/Proj/Proj.kzf").c_str(), (dir / "bundle").c_str()), 1);
    std::vector<BundleRecord> records;
    ASSERT_TRUE(ParseBundle(ReadFile(dir / "bundle"), records));
    std::vector<std::string> names;
    for (const BundleRecord& r : records)
        names.push_back(r.name);
    // The project file comes first, because the first record names the project. The rest follows
    // in byte order, capitals before small letters. Debug is included here because only the open
    // project is cleaned before an export.
    const std::vector<std::string> expected = {".\\Proj.kpf",
                                               ".\\Proj\\Debug\\main.obj",
                                               ".\\Proj\\System\\Other.bmf",
                                               ".\\Proj\\System\\Proj.bmf",
                                               ".\\Proj\\System\\Proj.wf",
                                               ".\\Proj\\empty.inc",
                                               ".\\Proj\\main.asm",
                                               ".\\Proj\\sub\\deep\\util.c"};
    EXPECT_EQ(names, expected);
    // The user is told which links were left out, each time.
    const std::string told = kiv::InsertArgument(KivProjectString(KIVPROJECT_MSG_LINKS_LEFT_OUT),
                                                 "outside.asm\nprivate\nsub/root");
    int shown = 0;
    for (const auto& r : ui.requests())
        shown += r.kind == kiv::ScriptedInteraction::Kind::Message && r.text == told;
    // One message is expected for each of the two exports. The loop back into the project and the
    // dangling link are left out without being named.
    EXPECT_EQ(shown, 2);
    const std::string bundle = ReadFile(dir / "bundle");
    EXPECT_EQ(bundle.substr(256, 15), "Kivora V1,0,0,0");
    EXPECT_TRUE(std::all_of(bundle.begin() + 272, bundle.begin() + 512, [](char c) {
        // char may be signed, and bytes above 127 would then compare as negative, so the value is
        // converted first.
        return static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 127;
    }));
}

TEST_F(ProjectArchiveTest, ExportDialogChecks) {
    CProjectOutputDialog d(project.c_str(), (dir / "out").c_str());
    EXPECT_EQ(d.m_strName, "Proj");
    // Until the name is changed, the archive path lies beside the project file, not in the folder
    // passed to the dialog.
    EXPECT_EQ(d.GetArchivePath(), dir / "src/Proj.kzf");
    struct Case {
        std::string name;
        bool ok;
        std::string message; // a text the error holds
    };
    // Refused are an empty name, a hyphen, a blank and a name of 256 characters. Letters, digits,
    // underscores and bytes above 0x7F are accepted.
    const Case cases[] = {
        {"", false, "\xcf\xee\xc4\xbf\xc3\xfb\xb2\xbb\xc4\xdc\xce\xaa\xbf\xd5"},
        {"a-b", false, "\"-,*,?\""},
        {"a b", false, "\"-,*,?\""},
        {std::string(256, 'n'), false, "\"-,*,?\""},
        {"\xd6\xd0\xce\xc4_1", true, ""},
        {"Good_2", true, ""},
    };
    for (const Case& c : cases) {
        // Forgets the previous case's message, so that exactly one request belongs to this name.
        ui.Take();
        d.OnNameChanged(c.name);
        EXPECT_EQ(d.OnOK(), c.ok) << c.name;
        if (!c.ok) {
            // A refused name sends the focus back to the name field, where the user has to correct
            // it.
            EXPECT_EQ(d.m_nFocus, CProjectOutputDialog::IDC_NAME);
            ASSERT_EQ(ui.requests().size(), 1u);
            EXPECT_NE(ui.requests()[0].text.find(c.message), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(d.GetArchivePath(), dir / ("out/" + c.name + ".kzf"));
        }
    }
    // An existing archive: Cancel keeps the dialog, OK closes it and the old
    // file stays until a new archive replaces it.
    WriteFile(dir / "out/Good_2.kzf", "old");
    d.OnNameChanged("Good_2");
    ui.AnswerMessage(IDCANCEL);
    EXPECT_FALSE(d.OnOK());
    ui.AnswerMessage(IDOK);
    EXPECT_TRUE(d.OnOK());
    // OnOK just settles the question of replacing; the dialog itself must not touch the old
    // archive.
    EXPECT_EQ(ReadFile(dir / "out/Good_2.kzf"), "old");
    ui.AnswerFolder(dir / "elsewhere");
    d.OnBrowse();
    // The folder chosen while browsing goes directly into m_strFolder.
    EXPECT_EQ(d.m_strFolder, dir / "elsewhere");
}

} // namespace
