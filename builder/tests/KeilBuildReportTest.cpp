// What a build writes into the build pane, read as a person reads it: every
// path names the file as it is on disk, and a source is reported assembled
// only when it was.
#include <sys/stat.h>

#include <functional>
#include <map>
#include <set>

#include "builder/KeilProjectCtrl.h"
#include "builder/tests/BuildTestRig.h"
#include "builder/tests/QasProgram.h"
#include "platform/core/FileLookup.h"

namespace {

namespace fs = std::filesystem;
using buildtest::Msg;

// <汇编命令行>, <连接命令行>
const std::string kAsmEcho = "<\xBB\xE3\xB1\xE0\xC3\xFC\xC1\xEE\xD0\xD0> ";
const std::string kLinkEcho = "<\xC1\xAC\xBD\xD3\xC3\xFC\xC1\xEE\xD0\xD0> ";

// Every path in text that begins with one of roots, found ignoring case (so
// that a path in capitals is found too), up to a quote, a blank, a comma or
// the end, without the "..." after it.
std::vector<std::string> PathsIn(const std::string& text, const std::vector<std::string>& roots) {
    std::vector<std::string> paths;
    const std::string upper = kiv::GbkUpperAscii(text);
    for (const std::string& root : roots) {
        const std::string key = kiv::GbkUpperAscii(root);
        for (std::size_t at = upper.find(key); at != std::string::npos; at = upper.find(key, at + 1)) {
            const std::size_t end = text.find_first_of("\" ,)", at);
            std::string path = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            while (!path.empty() && path.back() == '.')
                path.pop_back();
            paths.push_back(path);
        }
    }
    return paths;
}

// A project in a mixed-case folder, Projects/Blink, with Main.asm and
// Util.asm, built with the system's own tools through the facade.
class BuildReport : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!keiltest::QasToolsPresent()) GTEST_SKIP() << "qas or qlk not built";
        buildtest::SetTool(host.Tools().szAssembler, keiltest::BuiltTool("qas"));
        buildtest::SetTool(host.Tools().szLinker, keiltest::BuiltTool("qlk"));
        item().SetKivGroup(&group);
        SetProjectPathDefault(group.GetKivProject(), (root + "/Blink.kpf").c_str());
        item().InitCtrl();
        item().InitGroups();
        item().InitOutputFiles();
        item().GetAsmCtrl()->bMod51 = 1;
        kiv::test::WriteFile(folder + "/Main.asm", keiltest::kQasMain);
        kiv::test::WriteFile(folder + "/Util.asm", keiltest::kQasUtil);
        for (const char* name : {"Main.asm", "Util.asm"}) {
            KivItem e{};
            e.nCode = KIV_FILE_SOURCE;
            KivCopyText(e.szPath, folder + "/" + name);
            e.nFileType = 1;
            e.bMod51 = 1;
            e.bDebug = 1;
            const int at =
                group.GetItemIndex(KIV_GROUP_SOURCE) + group.GetItemChildCount(KIV_GROUP_SOURCE) + 1;
            group.InsertItem(at, &e, 1);
        }
    }
    CKeilProjectItem& item() { return *facade.GetProjectItem(); }
    void WriteUtilWithError() {
        std::string util = keiltest::kQasUtil;
        util.replace(util.find("        RET"), 11, "        MOVX    R9,#1");
        kiv::test::WriteFile(folder + "/Util.asm", util);
    }
    // The sources the pane announced as being assembled.
    std::set<std::string> Announced() const {
        std::set<std::string> names;
        for (const char* name : {"Main.asm", "Util.asm"})
            if (host.CountText(Msg(53025, (folder + "/" + name).c_str())) > 0) names.insert(name);
        return names;
    }
    // The object file of a source as the assembler left it in the Debug
    // folder: its modification time in nanoseconds, 0 when there is none.
    long long ObjectTime(const std::string& title) const {
        const auto found = kiv::FindFileIgnoringCase(folder + "/Debug", title + ".obj");
        struct stat st {};
        if (!found || ::stat(found->c_str(), &st) != 0) return 0;
        return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    }

    buildtest::Host host;
    kiv::test::TempDir dir;
    std::string root = dir / "Projects";
    std::string folder = root + "/Blink";
    CKivGroup group;
    CKeilProjectCtrl facade;
};

// A failed build and a good one, then the code image and the debug table:
// every path the pane shows exists as spelled, the announced sources, the
// image and the linked file among them; the linker's command line names the
// objects as the assembler wrote them; an error line leads to the source as
// it is on disk although the assembler's listing names it in capitals.
TEST_F(BuildReport, EveryPathInThePaneIsSpelledAsOnDisk) {
    WriteUtilWithError();
    EXPECT_EQ(facade.Build(0, host.tree.hwnd()), 0);
    const buildtest::PaneLine* located = nullptr;
    for (const auto& l : host.lines)
        if (l.located) located = &l;
    ASSERT_NE(located, nullptr) << host.Dump();
    EXPECT_EQ(located->file, folder + "/Util.asm");
    EXPECT_EQ(located->line, 6);
    EXPECT_NE(located->text.find("(UTIL.ASM, LINE 6)"), std::string::npos)
        << "the listing's own text is shown as the assembler wrote it: " << located->text;

    kiv::test::WriteFile(folder + "/Util.asm", keiltest::kQasUtil);
    ASSERT_EQ(facade.Build(0, host.tree.hwnd()), 1) << host.Dump();
    item().GetOutPutCtrl()->HexFile = 1;
    EXPECT_EQ(facade.ProduceKeilOutPutFile(""), 1) << host.Dump();
    unsigned char* table = nullptr;
    EXPECT_GT(facade.Convert(nullptr, table), 0u) << host.Dump();
    delete[] table;

    for (const std::string& line :
         {Msg(53025, (folder + "/Main.asm").c_str()), Msg(53025, (folder + "/Util.asm").c_str()),
          Msg(52059, (folder + "/Output/Blink.hex").c_str()),
          Msg(52054, (folder + "/Debug/Blink.omf").c_str())})
        EXPECT_GE(host.CountText(line), 1) << kiv::GbkToUtf8(line) << "\n" << host.Dump();
    int paths = 0;
    for (const auto& l : host.lines)
        for (const std::string& path : PathsIn(l.text, {dir.path(), kiv::test::BinDir()})) {
            ++paths;
            EXPECT_TRUE(fs::exists(path)) << path << " in \"" << kiv::GbkToUtf8(l.text) << "\"";
        }
    EXPECT_GE(paths, 9) << host.Dump();

    int echoes = 0;
    for (const auto& l : host.lines) {
        if (l.text.rfind(kLinkEcho, 0) != 0) continue;
        ++echoes;
        // "<连接命令行> <linker> <objects> TO <linked file> ..." run in the Debug folder.
        std::istringstream words(l.text.substr(kLinkEcho.size()));
        std::string linker, inputs, to, linked;
        words >> linker >> inputs >> to >> linked;
        EXPECT_EQ(inputs, "MAIN.OBJ,UTIL.OBJ") << kiv::GbkToUtf8(l.text);
        std::istringstream names(inputs);
        for (std::string name; std::getline(names, name, ',');)
            EXPECT_TRUE(fs::exists(folder + "/Debug/" + name)) << name;
        EXPECT_EQ(to, "TO");
        EXPECT_TRUE(fs::exists(folder + "/Debug/" + linked)) << linked;
    }
    EXPECT_EQ(echoes, 1) << host.Dump();
}

// A project file that names a source in capitals (written where case did not
// matter): the source is built, and the pane names it as it is on disk.
TEST_F(BuildReport, ASourceNamedInAnotherCaseIsShownAsOnDisk) {
    KivItem* util = group.GetItem(KIV_GROUP_SOURCE, 1);
    ASSERT_NE(util, nullptr);
    KivCopyText(util->szPath, folder + "/UTIL.ASM");
    ASSERT_EQ(facade.Build(0, host.tree.hwnd()), 1) << host.Dump();
    EXPECT_EQ(host.CountText(Msg(53025, (folder + "/Util.asm").c_str())), 1) << host.Dump();
    EXPECT_EQ(host.CountText(Msg(53025, (folder + "/UTIL.ASM").c_str())), 0) << host.Dump();
}

// Builds in a row, each after a change (or none): the pane announces exactly
// the sources assembled now, each announced source that assembles has its
// object written again, no other object is touched, and no line says a
// source was assembled that was not.
TEST_F(BuildReport, OnlySourcesAssembledNowAreReported) {
    using Names = std::set<std::string>;
    const struct Step {
        const char* what;
        std::function<void()> change;
        int result;
        Names announced;
        Names failed;
    } steps[] = {
        {"first build", [] {}, 1, {"Main.asm", "Util.asm"}, {}},
        {"nothing changed", [] {}, 1, {}, {}},
        {"Main.asm changed", [&] { buildtest::SetTime(folder + "/Main.asm", 5); }, 1, {"Main.asm"}, {}},
        {"an error put into Util.asm", [&] { WriteUtilWithError(); }, 0, {"Util.asm"}, {"Util.asm"}},
        {"the error still there", [] {}, 0, {"Util.asm"}, {"Util.asm"}},
        {"the error mended",
         [&] { kiv::test::WriteFile(folder + "/Util.asm", keiltest::kQasUtil); },
         1,
         {"Util.asm"},
         {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const std::map<std::string, long long> before = {{"Main.asm", ObjectTime("Main")},
                                                         {"Util.asm", ObjectTime("Util")}};
        host.lines.clear();
        EXPECT_EQ(facade.Build(0, host.tree.hwnd()), step.result) << host.Dump();
        EXPECT_EQ(Announced(), step.announced) << host.Dump();
        EXPECT_EQ(host.CountText(Msg(53030)), 0) << host.Dump();
        for (const auto& [name, time] : before) {
            const long long now = ObjectTime(name.substr(0, name.find('.')));
            if (step.failed.count(name))
                EXPECT_EQ(now, 0) << name << " failed, yet has an object";
            else if (step.announced.count(name))
                EXPECT_NE(now, time) << name << " was announced, yet its object was not written";
            else
                EXPECT_EQ(now, time) << name << " was not announced, yet its object changed";
        }
    }
}

} // namespace
