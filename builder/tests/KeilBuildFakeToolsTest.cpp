// Builds of small projects with stand-in tools that log every call.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <thread>

#include "builder/KeilControls.h"
#include "builder/KeilProjectCtrl.h"
#include "builder/tests/BuildTestRig.h"

namespace {

namespace fs = std::filesystem;

using buildtest::Msg;
using kiv::test::ReadFileIfThere;

class FakeBuild : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(tools);
        for (const char* name : {"A51", "C51", "BL51"}) {
            fs::copy_file(KIV_FAKEKEIL, tools + "/" + name);
            // Includes the right to execute, without which the copies could not be started. One
            // test takes it away again to get that failure.
            fs::permissions(tools + "/" + name, fs::perms::owner_all);
        }
        auto& t = host.Tools();
        t.nToolMode = 1;
        buildtest::SetTool(t.szAssembler, tools + "/A51");
        buildtest::SetTool(t.szCompiler, tools + "/C51");
        buildtest::SetTool(t.szLinker, tools + "/BL51");
        // Given by address, and tests rely on it: MissingToolStopsTheBuild changes host.Tools()
        // after this point and expects the engine to see the new path.
        project.item.SetCompileCtrl(&t);
        project.item.InitOutputFiles();
        engine.SetProjectItem(&project.item);
        AddSource("main.a51", "        MOV A,#1\n");
        AddSource("util.a51", "        RET\n");
        header = &project.Add(KIV_GROUP_HEADER, folder + "/defs.inc", 4);
        kiv::test::WriteFile(folder + "/defs.inc", "X EQU 1\n");
    }
    KivItem& AddSource(const std::string& name, const std::string& text, std::uint8_t language = 1) {
        kiv::test::WriteFile(folder + "/" + name, text);
        return project.Add(KIV_GROUP_SOURCE, folder + "/" + name, language);
    }
    // Index 0 is main.a51 and 1 is util.a51, in the order SetUp adds them. Sources added by a test
    // come after these.
    KivItem& Source(int k) { return project.File(KIV_GROUP_SOURCE, k); }
    // The first item of the group carries the state of the whole build, including the link, while
    // each source carries its own.
    KivItem& Root() { return *project.group.GetItem(0); }
    // The tool calls since the last look, as "NAME argument".
    std::vector<std::string> Calls() {
        std::vector<std::string> out;
        std::string log;
        try {
            log = kiv::test::ReadFile(tools + "/calls.log");
        } catch (...) {
            // No log means that no tool has run since the last look, which is a valid answer and
            // not an error.
            return out;
        }
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string name, cwd, arg;
            // Only the first argument is kept, so the controls after it do not matter to the
            // comparison: "A51 /x/p1 main.a51 DEBUG" becomes "A51 main.a51". The split is at white
            // space, so the working folder must not contain any.
            words >> name >> cwd >> arg;
            out.push_back(name + " " + arg);
        }
        // Removing the log is what makes the next call report only newer tool runs.
        fs::remove(tools + "/calls.log");
        return out;
    }
    std::string Debug(const std::string& name) { return folder + "/Debug/" + name; }

    buildtest::Host host;
    // The order of the members matters: tools, folder and project are initialised from dir.
    // Destruction runs the other way, so engine goes before the project it points to, and host
    // goes last.
    kiv::test::TempDir dir;
    std::string tools = dir / "tools";
    std::string folder = dir / "p1";
    keiltest::Project project{dir / "p1.kpf"};
    KivItem* header = nullptr;
    CKeilBuildCtrl engine;
};

using Log = std::vector<std::string>;

TEST_F(FakeBuild, SecondBuildCompilesAndLinksNothing) {
    // A first argument of 0 builds only what is out of date; 1, used in later tests, rebuilds
    // everything.
    ASSERT_EQ(engine.Build(0, host.tree.hwnd()), 1) << host.Dump();
    EXPECT_EQ(Calls(), (Log{"A51 main.a51", "A51 util.a51", "BL51 @Projects.lnk"}));
    EXPECT_EQ(Source(0).nBuildState, KEIL_STATE_BUILT);
    EXPECT_EQ(Root().nBuildState, KEIL_STATE_BUILT);
    EXPECT_TRUE(fs::exists(Debug("main.obj")));
    EXPECT_TRUE(fs::exists(Debug("p1.omf")));
    EXPECT_EQ(host.treeRefreshes, 1);
    EXPECT_TRUE(host.HasLine(0, Msg(53025, (folder + "/main.a51").c_str()))) << host.Dump();
    EXPECT_TRUE(host.HasLine(0, Msg(53013, "p1"))) << host.Dump();
    EXPECT_TRUE(host.HasLine(
        1, "<\xBB\xE3\xB1\xE0\xC6\xF7\xCC\xE1\xCA\xBE> ASSEMBLY COMPLETE.  0 WARNING(S), 0 ERROR(S)"))
        << host.Dump();
    // The work files as the tools got them.
    EXPECT_EQ(kiv::test::ReadFile(Debug("Projects.lnk")).rfind("main.obj,util.obj TO p1.omf  RAMSIZE(", 0),
              0u);
    // Only the commands for util.a51 are in the file, because it is written anew for each source
    // and util.a51 was the last. The MOVE lines show that results first appear beside the source
    // and are then taken to Debug.
    EXPECT_EQ(kiv::test::ReadFile(folder + "/Projects.bat"),
              "SET C51TMP=" + folder + "\r\nSET C51INC=;\r\nCD" + folder + "\r\n" + tools + "/A51 util.a51 " +
                  BuildAsmControls(project.item.GetAsmCtrl(), project.item.GetTargetCtrl(), &Source(1)) +
                  "\r\n\r\nMOVE " + folder + "/util.obj " + folder + "/Debug\r\nMOVE " + folder +
                  "/util.lst " + folder + "/Debug");

    // Clears the messages of the first build, so the zero counts below concern the second one
    // alone.
    host.lines.clear();
    ASSERT_EQ(engine.Build(0, host.tree.hwnd()), 1) << host.Dump();
    EXPECT_TRUE(Calls().empty());
    // A skipped link still counts as success for the return value; only the state tells it from a
    // real link.
    EXPECT_EQ(Root().nBuildState, KEIL_STATE_LINK_SKIPPED);
    // Nothing was compiled or linked, so nothing is announced or reported done.
    EXPECT_EQ(host.CountText(Msg(53025, (folder + "/main.a51").c_str())), 0) << host.Dump();
    EXPECT_EQ(host.CountText(Msg(53030)), 0) << host.Dump();
    EXPECT_EQ(host.CountText(Msg(53013, "p1")), 0) << host.Dump();
    EXPECT_EQ(host.CountText(Msg(53014)), 0) << host.Dump();

    // Without its linked file the project links again, compiling nothing.
    fs::remove(Debug("p1.omf"));
    ASSERT_EQ(engine.Build(0, 0), 1);
    EXPECT_EQ(Calls(), (Log{"BL51 @Projects.lnk"}));
}

TEST_F(FakeBuild, ChangedHeaderOrMissingObjectRecompiles) {
    ASSERT_EQ(engine.Build(0, 0), 1);
    // Called only to throw away the log of the first build.
    Calls();
    // Makes the header newer than both objects. Neither source text mentions defs.inc, yet both
    // are compiled again: a changed header counts against every source here.
    buildtest::SetTime(folder + "/defs.inc", 5);
    ASSERT_EQ(engine.Build(0, 0), 1);
    EXPECT_EQ(Calls(), (Log{"A51 main.a51", "A51 util.a51", "BL51 @Projects.lnk"}));
    fs::remove(Debug("util.obj"));
    ASSERT_EQ(engine.Build(0, 0), 1);
    // Only the source without an object is compiled, but any compile is followed by a link.
    EXPECT_EQ(Calls(), (Log{"A51 util.a51", "BL51 @Projects.lnk"}));
    // Changed options (the modified flag) and a rebuild.
    Source(0).bModified = 1;
    ASSERT_EQ(engine.Build(0, 0), 1);
    EXPECT_EQ(Calls(), (Log{"A51 main.a51", "BL51 @Projects.lnk"}));
    ASSERT_EQ(engine.Build(1, 0), 1);
    EXPECT_EQ(Calls(), (Log{"A51 main.a51", "A51 util.a51", "BL51 @Projects.lnk"}));
}

TEST_F(FakeBuild, MissingToolStopsTheBuild) {
    buildtest::SetTool(host.Tools().szAssembler, tools + "/NOTHERE");
    EXPECT_EQ(engine.Build(0, host.tree.hwnd()), 0);
    const auto asked = host.ui.Take();
    ASSERT_EQ(asked.size(), 1u);
    std::string box = KivKeilString(53007);
    // Fills the tool name into the message text. If the text had no %1, replace would throw and
    // the test would fail.
    box.replace(box.find("%1"), 2, "\xBB\xE3\xB1\xE0\xC6\xF7"); // the assembler
    EXPECT_EQ(asked[0].text, box);
    // Stops the test here if there are no lines, since back() on an empty vector is undefined.
    ASSERT_FALSE(host.lines.empty());
    EXPECT_EQ(host.lines.back().text, Msg(53019));
    EXPECT_EQ(host.lines.back().level, 0);
    EXPECT_EQ(Source(0).nBuildState, KEIL_STATE_FAILED);
    // The missing tool is noticed before anything is started, although the first source is already
    // marked as failed.
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(host.treeRefreshes, 0);
}

TEST_F(FakeBuild, EscAfterTheFirstFileStopsThePass) {
    // Esc at the first pump once the first file is done (pumps while its
    // tool runs come before that).
    engine.m_PumpHook = [&] {
        // Setting the flag stands for the key press. Waiting for the built state lets main.a51
        // finish, so the stop falls between the two files and util.a51 is never started.
        if (Source(0).nBuildState == KEIL_STATE_BUILT) host.g.pSystemState->bStopRequest = 1;
    };
    EXPECT_EQ(engine.Build(0, host.tree.hwnd()), 0);
    EXPECT_EQ(Calls(), (Log{"A51 main.a51"}));
    EXPECT_EQ(host.lines.back().text, Msg(53019));
    EXPECT_EQ(host.treeRefreshes, 0);
}

// Esc while a tool hangs ends the tool and everything it started: the build
// stops instead of waiting for ever.
TEST_F(FakeBuild, EscEndsAToolThatNeverFinishes) {
    kiv::test::WriteFile(folder + "/main.a51", "; FAKE-HANG\n");
    // A number left from an earlier run would make the hook ask for the stop too early and check
    // the wrong process.
    std::remove((folder + "/hang.pid").c_str());
    int pid = 0;
    engine.m_PumpHook = [&] {
        // Esc once the tool's child is running.
        if (pid == 0) std::sscanf(ReadFileIfThere(folder + "/hang.pid").c_str(), "%d", &pid);
        if (pid > 0) host.g.pSystemState->bStopRequest = 1;
    };
    EXPECT_EQ(engine.Build(0, host.tree.hwnd()), 0);
    // With pid 0 the lookup below would find no such process and report it as gone, so the test
    // would pass without having checked anything.
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Calls(), (Log{"A51 main.a51"}));
    EXPECT_EQ(host.lines.back().text, Msg(53019));
    EXPECT_EQ(Source(0).nBuildState, KEIL_STATE_FAILED);
    // The tool's child went with it: gone, or dead and waiting to be reaped.
    auto state = [&] {
        std::string stat = ReadFileIfThere("/proc/" + std::to_string(pid) + "/stat");
        // The state letter comes two places after the closing bracket of the program name. The
        // last bracket is searched for because the name may contain brackets itself: in "123 (A51)
        // Z" it is at 8 and the state at 10. A file that is missing or too short gives 'X'.
        auto close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() ? 'X' : stat[close + 2];
    };
    char st = state();
    // The child may take a moment to die, so this polls for up to 1000 times 10 ms, about ten
    // seconds.
    for (int i = 0; i < 1000 && st != 'X' && st != 'Z'; ++i) {
        usleep(10000);
        st = state();
    }
    EXPECT_TRUE(st == 'X' || st == 'Z') << "state " << st;
}

TEST_F(FakeBuild, CompileErrorIsLocatedAndStopsTheLink) {
    // The marker is on the second line, which is where the line number 2 expected below comes
    // from.
    kiv::test::WriteFile(folder + "/util.a51", "        NOP\n        BAD FAKE-ERROR\n");
    EXPECT_EQ(engine.Build(0, 0), 0);
    EXPECT_EQ(Calls(), (Log{"A51 main.a51", "A51 util.a51"}));
    EXPECT_EQ(Source(1).nBuildState, KEIL_STATE_FAILED);
    // The project state separates errors in the sources from a failed link, which gives
    // KEIL_STATE_FAILED instead.
    EXPECT_EQ(Root().nBuildState, KEIL_STATE_COMPILE_ERRORS);
    bool located = false;
    // Each located line must point to the same place, and the flag makes sure that there was at
    // least one.
    for (const auto& l : host.lines)
        if (l.located) {
            located = true;
            EXPECT_EQ(l.file, folder + "/util.a51");
            EXPECT_EQ(l.line, 2);
            EXPECT_EQ(l.level, 2);
        }
    EXPECT_TRUE(located) << host.Dump();
    EXPECT_TRUE(host.HasLine(0, Msg(53016)));
}

TEST_F(FakeBuild, FailedToolNeverLeavesAStaleObject) {
    // This build puts a good main.obj into Debug, the first of the two old results that must not
    // survive.
    ASSERT_EQ(engine.Build(0, 0), 1);
    // The tool now writes nothing; old results here and beside the source
    // must not count as built.
    kiv::test::WriteFile(folder + "/main.a51", "; FAKE-NOOBJ\n");
    kiv::test::WriteFile(folder + "/main.obj", "stale");
    // Makes the source newer than its object, so the next build has to run the tool again.
    buildtest::SetTime(folder + "/main.a51", 3);
    EXPECT_EQ(engine.Build(0, 0), 0);
    EXPECT_FALSE(fs::exists(Debug("main.obj")));
    EXPECT_EQ(Source(0).nBuildState, KEIL_STATE_FAILED);
    EXPECT_EQ(Root().nBuildState, KEIL_STATE_COMPILE_ERRORS);
    // A tool that cannot be started fails its file with a message.
    fs::permissions(tools + "/A51", fs::perms::owner_read | fs::perms::owner_write);
    host.lines.clear();
    // A rebuild tries both sources even though the first one fails, hence the two messages counted
    // below.
    EXPECT_EQ(engine.Build(1, 0), 0);
    EXPECT_EQ(Source(1).nBuildState, KEIL_STATE_FAILED);
    EXPECT_EQ(host.CountText("\xB1\xE0\xD2\xEB\xB9\xA4\xBE\xDF\x22" + tools +
                             "/A51\x22\xCE\xDE\xB7\xA8\xC6\xF4\xB6\xAF\xA3\xA1"),
              2)
        << host.Dump();
}

TEST_F(FakeBuild, LinkerWarningAtTheEndStillLinks) {
    kiv::test::WriteFile(folder + "/util.a51", "; FAKE-LINK-WARNING\n");
    ASSERT_EQ(engine.Build(0, 0), 1) << host.Dump();
    // Warnings have their own state, but the build still returns 1.
    EXPECT_EQ(Root().nBuildState, KEIL_STATE_WARNINGS);
    EXPECT_TRUE(host.HasLine(2, "WARNING L16: UNCALLED SEGMENT, IGNORED FOR OVERLAY PROCESS")) << host.Dump();
    kiv::test::WriteFile(folder + "/util.a51", "; FAKE-LINK-ERROR\n");
    EXPECT_EQ(engine.Build(0, 0), 0);
    EXPECT_EQ(Root().nBuildState, KEIL_STATE_FAILED);
    EXPECT_TRUE(host.HasLine(1, Msg(53028)));
}

TEST_F(FakeBuild, ProjectTextsWithLineBreaksNeverReachABatchLine) {
    std::snprintf(Source(0).szMisc, sizeof Source(0).szMisc, "EP\r\nrm -rf /");
    EXPECT_EQ(engine.Build(0, 0), 0);
    // A line break in the controls would begin a new command in Projects.bat, so main.a51 is
    // failed without a tool call. The other source is still compiled, and the link is left out.
    EXPECT_EQ(Calls(), (Log{"A51 util.a51"}));
    EXPECT_EQ(Source(0).nBuildState, KEIL_STATE_FAILED);
    Source(0).szMisc[0] = 0;
    project.item.GetLinkCtrl()->Misc = "X\nY";
    EXPECT_EQ(engine.Build(0, 0), 0);
    // The object of util.a51 is up to date by now. The line break is in the linker controls this
    // time, so the sources compile and only BL51 is not started.
    EXPECT_EQ(Calls(), (Log{"A51 main.a51"}));
    EXPECT_TRUE(host.HasLine(1, Msg(53028)));
}

TEST_F(FakeBuild, SingleFileCompile) {
    // An old linked file, which must be gone after the compile because it no longer matches the
    // new object.
    kiv::test::WriteFile(Debug("p1.omf"), "old");
    const std::string main = folder + "/main.a51";
    EXPECT_EQ(engine.Translate(main.c_str(), host.tree.hwnd()), 1) << host.Dump();
    EXPECT_EQ(Calls(), (Log{"A51 main.a51"}));
    EXPECT_FALSE(fs::exists(Debug("p1.omf")));
    EXPECT_EQ(host.treeRefreshes, 1);
    EXPECT_EQ(host.CountText(Msg(53025, (folder + "/main.a51").c_str())), 0) << "no headline";
    EXPECT_EQ(host.lines.at(0).level, 0) << "the echo line moves up";
    // Translate accepts only sources of the project: a header and an unknown path both give 0.
    EXPECT_EQ(engine.Translate((folder + "/defs.inc").c_str(), 0), 0);
    EXPECT_EQ(engine.Translate("/elsewhere.a51", 0), 0);
    Source(1).bExcludeBuild = 1;
    host.lines.clear();
    EXPECT_EQ(engine.Translate((folder + "/util.a51").c_str(), 0), 0);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].level, 0);
    EXPECT_EQ(host.lines[0].text, Msg(53033, (folder + "/util.a51").c_str()));
    // The log was last emptied after the first Translate, so this covers all three refused calls.
    EXPECT_TRUE(Calls().empty());
}

TEST_F(FakeBuild, UnknownLanguageIsSkipped) {
    AddSource("notes.txt", "x", 4);
    // Its name is still in the linker's input list, where the linker misses it.
    EXPECT_EQ(engine.Build(0, 0), 0);
    EXPECT_TRUE(host.HasLine(0, Msg(53027, (folder + "/notes.txt").c_str())));
    EXPECT_TRUE(host.HasLine(1, Msg(53028)));
    // A skipped source does not hold back the link, unlike one with a compile error.
    EXPECT_EQ(Calls(), (Log{"A51 main.a51", "A51 util.a51", "BL51 @Projects.lnk"}));
}

TEST_F(FakeBuild, GeneratedSourceOfACFile) {
    KivItem& c = AddSource("calc.c", "int f(void) { return 1; }\n", 2);
    c.bGenerateSrc = 1;
    ASSERT_EQ(engine.Build(0, 0), 1) << host.Dump();
    // One C file takes two tool runs: C51 writes calc.src, and A51 then assembles that into the
    // object.
    EXPECT_EQ(Calls(),
              (Log{"A51 main.a51", "A51 util.a51", "C51 calc.c", "A51 calc.src", "BL51 @Projects.lnk"}));
    EXPECT_TRUE(fs::exists(Debug("calc.src")));
    EXPECT_FALSE(fs::exists(folder + "/calc.src"));
    EXPECT_EQ(c.nBuildState, KEIL_STATE_BUILT);
    // The time is stored in two halves, and combining them gives zero only when both are unset.
    EXPECT_NE(c.ftObjTime.dwLowDateTime | c.ftObjTime.dwHighDateTime, 0u);
    EXPECT_EQ(host.CountText(Msg(53025, (folder + "/calc.src").c_str())), 0) << "assembled quietly";
    // A C error stops before the assembler; its line is reported once.
    kiv::test::WriteFile(folder + "/calc.c", "x FAKE-ERROR\n");
    host.lines.clear();
    EXPECT_EQ(engine.Build(0, 0), 0);
    // The assembler sources are unchanged, so the C compiler is the only tool that runs.
    EXPECT_EQ(Calls(), (Log{"C51 calc.c"}));
    int located = 0;
    for (const auto& l : host.lines)
        located += l.located;
    EXPECT_EQ(located, 1) << host.Dump();
    EXPECT_EQ(c.nBuildState, KEIL_STATE_FAILED);
}

TEST_F(FakeBuild, CleanDeletesOnlyInsideTheProject) {
    fs::create_directories(dir / "outside");
    kiv::test::WriteFile(dir / "outside/ext.a51", "NOP\n");
    project.Add(KIV_GROUP_SOURCE, dir / "outside/ext.a51", 1);
    ASSERT_EQ(engine.Build(0, 0), 1) << host.Dump();
    // Written after the build, as is the next file, so neither can have been moved or replaced by
    // it.
    kiv::test::WriteFile(dir / "outside/ext.obj", "user's own");
    kiv::test::WriteFile(folder + "/main.obj", "beside");
    engine.Clean();
    EXPECT_TRUE(fs::exists(dir / "outside/ext.obj"));
    EXPECT_FALSE(fs::exists(folder + "/main.obj"));
    // ext.obj is deleted here although its source lies outside: its place in Debug is what counts.
    for (const char* f : {"main.obj", "main.lst", "ext.obj", "p1.omf", "p1.m51"})
        EXPECT_FALSE(fs::exists(Debug(f))) << f;
}

TEST_F(FakeBuild, BuildStatesWithoutBuilding) {
    ASSERT_EQ(engine.Build(0, 0), 1);
    EXPECT_EQ(engine.RefreshBuildStates(&project.group), 1) << "listing bits appear";
    // The states are compared as whole values, so this also shows that the listing flag is
    // combined with the built state and does not replace it.
    EXPECT_EQ(Source(0).nBuildState, KEIL_STATE_BUILT | KEIL_STATE_HAS_LISTING);
    // The return value tells whether any state changed, so a second look at the same files gives
    // 0.
    EXPECT_EQ(engine.RefreshBuildStates(&project.group), 0);
    buildtest::SetTime(folder + "/util.a51", 4);
    EXPECT_EQ(engine.RefreshBuildStates(&project.group), 1);
    EXPECT_EQ(Source(1).nBuildState, KEIL_STATE_MUST_BUILD);
    buildtest::SetTime(folder + "/defs.inc", 9);
    EXPECT_EQ(engine.RefreshBuildStates(&project.group), 1);
    EXPECT_EQ(Source(0).nBuildState, KEIL_STATE_MUST_BUILD);
    EXPECT_EQ(Source(0).bModified, 1);
    // Refreshing does more than report: after the header change it marks the source as modified
    // and removes its outdated object.
    EXPECT_FALSE(fs::exists(Debug("main.obj")));
}

// The facade runs the command before every build and the one after only a
// successful build, without a shell.
TEST_F(FakeBuild, UserCommandsAroundABuild) {
    CKeilProjectCtrl facade;
    // The facade has a project item of its own. It borrows the group of the fixture but needs its
    // own controls and output files set up.
    facade.GetProjectItem()->SetKivGroup(&project.group);
    facade.GetProjectItem()->InitCtrl();
    facade.GetProjectItem()->InitOutputFiles();
    CKeilOutPutCtrl* out = facade.GetProjectItem()->GetOutPutCtrl();
    out->OutPutBeforExeCheck = out->OutPutAfterExeCheck = 1;
    // The quotes keep the path with the space together as one argument. The / binds tighter than
    // +, so the path is joined before the texts are put together.
    out->OutPutBeforExe = "/usr/bin/touch \"" + dir / "before mark" + "\"";
    out->OutPutAfterExe = "/usr/bin/touch " + dir / "after;touch" + " " + dir / "after2";
    // The commands may still be running when Build returns, so this polls for up to 500 times 10
    // ms, about five seconds.
    auto waitFor = [](const std::string& path) {
        for (int k = 0; k < 500 && !fs::exists(path); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(path);
    };
    kiv::test::WriteFile(folder + "/util.a51", "FAKE-ERROR\n");
    EXPECT_EQ(facade.Build(0, 0), 0);
    EXPECT_TRUE(waitFor(dir / "before mark"));
    // Without this the mark of the failed build would still be there and would satisfy the next
    // wait.
    fs::remove(dir / "before mark");
    kiv::test::WriteFile(folder + "/util.a51", "RET\n");
    EXPECT_EQ(facade.Build(0, 0), 1) << host.Dump();
    EXPECT_TRUE(waitFor(dir / "before mark"));
    // This is the last name on the command line, so once it exists the file named before it can be
    // checked without waiting.
    EXPECT_TRUE(waitFor(dir / "after2"));
    EXPECT_TRUE(fs::exists(dir / "after;touch")) << "the ';' is part of a file name, not a command separator";
    // The facade works through the shared engine that KeilBuildEngine() returns, not through the
    // engine of the fixture.
    EXPECT_EQ(KeilBuildEngine().GetProjectItem(), facade.GetProjectItem());
}

} // namespace
