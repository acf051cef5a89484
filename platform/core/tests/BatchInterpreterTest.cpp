#include "platform/core/BatchInterpreter.h"

#include "platform/core/Gbk.h"
#include "platform/core/tests/ChildProgram.h"
#include "platform/testing/TestSupport.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kiv;
using kiv::test::FileExists;
using kiv::test::kChild;
using kiv::test::ReadFile;
using kiv::test::RealPath;
using kiv::test::TempDir;
using kiv::test::WriteFile;

namespace {
// A project tree like the build engine's: P1 with Src and Debug, a program
// folder holding the "assembler" (the test child, staged as "qas").
struct Project {
    Project() : root(RealPath(dir.path())) {
        ::mkdir((root + "/P1").c_str(), 0755);
        ::mkdir((root + "/P1/Src").c_str(), 0755);
        ::mkdir((root + "/P1/Debug").c_str(), 0755);
        ::mkdir((root + "/bin").c_str(), 0755);
        symlink(kChild.c_str(), (root + "/bin/qas").c_str());
        options.workDir = root + "/P1";
        options.outputPath = "OutPut.rpt";
        options.programDir = root + "/bin";
    }
    BatchResult Run(const std::string& text) {
        WriteFile(root + "/P1/Projects.bat", text);
        return RunBatchFile("Projects.bat", options);
    }
    std::string Report() { return ReadFile(root + "/P1/OutPut.rpt"); }
    TempDir dir;
    std::string root;
    BatchOptions options;
};
} // namespace

TEST(BatchInterpreter, RunsTheCompileBatchOfTheBuildEngine) {
    Project p;
    const std::string P1 = p.root + "/P1", Src = P1 + "/Src", Debug = P1 + "/Debug";
    // What the assembler leaves behind, in its own spelling.
    WriteFile(Src + "/MAIN.OBJ", "object");
    WriteFile(Src + "/MAIN.LST", "listing");
    const std::string text = "SET C51TMP=" + P1 + "\r\n" + "SET C51INC=/tools/inc;" + P1 + "/inc\r\n" +
                             "C:\r\n" + "CD" + Src + "\r\n" +
                             "QAS.EXE env C51INC env C51TMP out MAIN.ASM\r\n" + "\r\n" + "MOVE " + Src +
                             "\\MAIN.obj " + Debug + "\r\n" + "MOVE " + Src + "\\MAIN.lst " + Debug;
    BatchResult r = p.Run(text);
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.finalDir, Src);
    EXPECT_EQ(ReadFile(Debug + "/MAIN.OBJ"), "object");
    EXPECT_EQ(ReadFile(Debug + "/MAIN.LST"), "listing");
    EXPECT_FALSE(FileExists(Src + "/MAIN.OBJ"));
    // Echo on: each line after its prompt, then the tool's own output.
    EXPECT_EQ(p.Report(),
              "\r\n" + P1 + ">SET C51TMP=" + P1 + "\r\n" + "\r\n" + P1 + ">SET C51INC=/tools/inc;" + P1 +
                  "/inc\r\n" + "\r\n" + P1 + ">C:\r\n" + "\r\n" + P1 + ">CD" + Src + "\r\n" + "\r\n" + Src +
                  ">QAS.EXE env C51INC env C51TMP out MAIN.ASM\r\n" + "/tools/inc;" + P1 + "/inc\n" + P1 +
                  "\nMAIN.ASM\n" + "\r\n" + Src + ">MOVE " + Src + "\\MAIN.obj " + Debug + "\r\n" + "\r\n" +
                  Src + ">MOVE " + Src + "\\MAIN.lst " + Debug + "\r\n");
}

// The engine doubles every '%' of a folder it writes into the batch, quotes
// MOVE's words when they hold a blank, and leaves SET and CD unquoted (they
// take the rest of their line). Folders with '%', blanks and GBK text must
// come through that whole; the GBK text reaches the system and the commands
// in the system's spelling.
TEST(BatchInterpreter, EngineBatchKeepsPercentBlanksAndGbkInFolders) {
    Project p;
    const std::string P1 = p.root + "/P1/100% a %b% \xd6\xd0"; // 中
    const std::string Src = P1 + "/Src %x%", Debug = P1 + "/Deb ug";
    auto sys = [](const std::string& gbk) { return GbkToUtf8(gbk); };
    ASSERT_EQ(::mkdir(sys(P1).c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(sys(Src).c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(sys(Debug).c_str(), 0755), 0);
    WriteFile(sys(Src) + "/main.obj", "object");
    WriteFile(sys(Src) + "/MAIN.LST", "listing");
    auto text = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            out += c;
            if (c == '%') out += '%';
        }
        return out;
    };
    auto word = [&](const std::string& s) {
        return s.find(' ') == std::string::npos ? text(s) : "\"" + text(s) + "\"";
    };
    // Variables of the same names exist, so a '%' left unescaped would show.
    p.options.env = {{"b", "WRONG"}, {"x", "WRONG"}};
    BatchResult r =
        p.Run("SET C51TMP=" + text(P1) + "\r\nSET C51INC=" + text(P1 + "/inc") + ";" + text(Src) + "\r\nCD" +
              text(Src) + "\r\nQAS.EXE env C51TMP env C51INC cwd\r\nMOVE " + word(Src + "/main.obj") + " " +
              word(Debug) + "\r\nMOVE " + word(Src + "/main.lst") + " " + word(Debug));
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_EQ(r.exitCode, 0) << p.Report();
    EXPECT_EQ(r.finalDir, Src);
    const std::string report = p.Report();
    EXPECT_NE(report.find(sys(P1) + "\n" + sys(P1) + "/inc;" + sys(Src) + "\n" + sys(Src) + "\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("WRONG"), std::string::npos) << report;
    EXPECT_EQ(ReadFile(sys(Debug) + "/main.obj"), "object");
    EXPECT_EQ(ReadFile(sys(Debug) + "/MAIN.LST"), "listing");

    // The link batch: the linker named by its whole path, quoted.
    const std::string tools = p.root + "/to ols 50%x%";
    ASSERT_EQ(::mkdir(tools.c_str(), 0755), 0);
    ASSERT_EQ(symlink(kChild.c_str(), (tools + "/qlk").c_str()), 0);
    r = p.Run("@echo off\r\nSET C51LIB=" + text(tools + "/lib") + "\r\n" + word(tools + "/QLK.EXE") +
              " env C51LIB args @Projects.lnk\r\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(p.Report(), tools + "/lib\n[@Projects.lnk]\n");
}

TEST(BatchInterpreter, RunsTheLinkBatchQuietly) {
    Project p;
    setenv("C51LIB", "inherited", 1);
    BatchResult r = p.Run("@echo off\r\nSET C51LIB=\r\nqas env C51LIB exit 2\r\n");
    unsetenv("C51LIB");
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(p.Report(), "<unset>\n");

    // The report is created anew on each run.
    r = p.Run("@ECHO OFF\r\nqas out second\r\n");
    EXPECT_EQ(p.Report(), "second\n");
}

TEST(BatchInterpreter, VariablesQuotesAndRedirection) {
    Project p;
    BatchResult r = p.Run("@echo off\n"
                          "set Tool=qas\n"
                          "SET word=a b\n"
                          "%TOOL% args \"%word%\" c\"d e\"f 100%% %undefined%x \"x > y\"\n"
                          "qas out redirected > one.txt\n"
                          "qas out first >> two.txt\n"
                          "qas out second>>two.txt 2>&1\n"
                          "qas err to-the-file 2>&1 >three.txt\n"
                          "CD /D \"" +
                          p.root +
                          "/P1/Src\"\n"
                          "qas cwd\n"
                          "cd ..\n"
                          "qas cwd\n");
    ASSERT_TRUE(r.ran);
    const std::string P1 = p.root + "/P1";
    EXPECT_EQ(p.Report(), "[a b]\n[cd ef]\n[100%]\n[x]\n[x > y]\n" + P1 + "/Src\n" + P1 + "\n");
    EXPECT_EQ(ReadFile(P1 + "/one.txt"), "redirected\n");
    EXPECT_EQ(ReadFile(P1 + "/two.txt"), "first\nsecond\n");
    EXPECT_EQ(ReadFile(P1 + "/three.txt"), "to-the-file\n");
}

TEST(BatchInterpreter, FailuresAreReportedAndTheBatchGoesOn) {
    Project p;
    BatchResult r = p.Run("@echo off\n"
                          "nosuchtool a b\n"
                          "CD /no/such/folder\n"
                          "MOVE missing.obj Debug\n"
                          "MOVE onlyone\n"
                          "SET =x\n"
                          "qas out still-running\n"
                          "nosuchtool\n");
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.exitCode, 127);
    EXPECT_EQ(r.finalDir, p.root + "/P1");
    std::string report = p.Report();
    for (const char* part :
         {"nosuchtool", "/no/such/folder", "missing.obj", "MOVE needs", "SET needs", "still-running"})
        EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;

    // Missing batch file or output folder: nothing runs.
    EXPECT_FALSE(RunBatchFile("NoSuch.bat", p.options).ran);
    BatchOptions bad = p.options;
    bad.outputPath = "no/folder/OutPut.rpt";
    BatchResult b = BatchInterpreter(bad).RunText("qas out x\n");
    EXPECT_FALSE(b.ran);
    EXPECT_NE(b.error.find("OutPut.rpt"), std::string::npos);
}

TEST(BatchInterpreter, ProgramFolderComesBeforePath) {
    Project p;
    const std::string other = p.root + "/other";
    ::mkdir(other.c_str(), 0755);
    WriteFile(other + "/tool", "#!/bin/sh\necho from-path\n");
    ::chmod((other + "/tool").c_str(), 0755);
    symlink(kChild.c_str(), (p.root + "/bin/Tool").c_str());
    p.options.env = {{"PATH", other}};
    p.Run("@echo off\ntool.exe out from-program-folder\n");
    EXPECT_EQ(p.Report(), "from-program-folder\n");
    ::unlink((p.root + "/bin/Tool").c_str());
    p.Run("@echo off\ntool\nTOOL.EXE\n");
    EXPECT_EQ(p.Report(), "from-path\nfrom-path\n");
    // A path with a folder part counts from the current folder.
    p.Run("@echo off\n../bin/QAS.EXE out relative\n");
    EXPECT_EQ(p.Report(), "relative\n");
}

TEST(BatchInterpreter, TimeOutStopsACommand) {
    Project p;
    ManualClock clock;
    p.options.clock = &clock;
    p.options.commandTimeoutMs = 500;
    // (Any program would time out on a clock that only moves while waiting,
    // so the line after it is one the interpreter runs itself.)
    BatchResult r = p.Run("@echo off\nqas sleep 60000\ncd Src\n");
    EXPECT_EQ(r.finalDir, p.root + "/P1/Src");
    EXPECT_EQ(r.exitCode, 0);
    std::string report = p.Report();
    EXPECT_NE(report.find("did not finish in time"), std::string::npos) << report;
}

// The stop request (Esc during a build) ends the running command and the
// batch: nothing after it runs.
TEST(BatchInterpreter, StopRequestEndsTheCommandAndTheBatch) {
    Project p;
    int asked = 0;
    p.options.stopRequested = [&] { return ++asked > 3; };
    auto start = MonotonicMs();
    BatchResult r = p.Run("@echo off\nqas sleep 60000\ncd Src\n");
    EXPECT_LT(MonotonicMs() - start, 20000u);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.finalDir, p.root + "/P1"); // the CD after it did not run
    std::string report = p.Report();
    EXPECT_NE(report.find("was stopped"), std::string::npos) << report;

    // Without a request the batch runs to its end.
    p.options.stopRequested = [] { return false; };
    r = p.Run("@echo off\ncd Src\n");
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.finalDir, p.root + "/P1/Src");
}

TEST(BatchInterpreter, DamagedBatchTextDoesNoHarm) {
    Project p;
    const std::string texts[] = {
        std::string("\0\0\0\r\n", 5),
        "%",
        "%%%\r\n%a%%b\r\n",
        "\"unterminated quote\r\n",
        ">\r\n",
        std::string(70000, 'x'),
        "\xd6\r\n\xff\xfe\r\n",
        "CD\r\nCD \"\"\r\n",
    };
    for (const auto& text : texts) {
        BatchResult r = p.Run("@echo off\r\n" + text);
        EXPECT_TRUE(r.ran);
        EXPECT_EQ(r.finalDir, p.root + "/P1");
    }
}

TEST(BatchInterpreter, SplitArguments) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"qas MAIN.ASM DB", {"qas", "MAIN.ASM", "DB"}},
        {"  a\t b  ", {"a", "b"}},
        {"\"C:\\Program Files\\qas.exe\" x", {"C:\\Program Files\\qas.exe", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\" x", {"", "x"}},
        {"INCDIR(C:\\P\\INC) SET(SMALL,DEBUG_ON)", {"INCDIR(C:\\P\\INC)", "SET(SMALL,DEBUG_ON)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatchInterpreter::SplitArguments(c.line), c.words) << c.line;
}
