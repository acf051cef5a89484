// A two-module project built with the system's own assembler and linker.
#include <cstdlib>

#include "builder/tests/BuildTestRig.h"
#include "builder/tests/QasProgram.h"

namespace {

namespace fs = std::filesystem;

// Builds run against a real project on disk: SetUp points the host's tool paths at the built qas
// and qlk, writes two sources below folder and adds both to the source group, so Build starts the
// actual programs. The tests read back the pane lines, the files in Debug and the build states.
class OwnTools : public ::testing::Test {
  protected:
    // sub: the folder below the temporary folder that holds the project.
    explicit OwnTools(const std::string& sub = "") : root(sub.empty() ? dir.path() : dir / sub) {}

    void SetUp() override {
        const char* bin = std::getenv("KIV_BIN_DIR");
        // An unset variable is tested first, because building a std::string from a null pointer is
        // undefined. Either tool missing skips the test instead of failing it.
        if (!bin || !fs::exists(std::string(bin) + "/qas") || !fs::exists(std::string(bin) + "/qlk"))
            GTEST_SKIP() << "qas or qlk not built";
        auto& t = host.Tools();
        t.nToolMode = 0;
        buildtest::SetTool(t.szAssembler, std::string(bin) + "/qas");
        buildtest::SetTool(t.szLinker, std::string(bin) + "/qlk");
        project.item.SetCompileCtrl(&t);
        project.item.InitOutputFiles();
        project.item.GetAsmCtrl()->bMod51 = 1;
        engine.SetProjectItem(&project.item);
        kiv::test::WriteFile(folder + "/main.asm", keiltest::kQasMain);
        kiv::test::WriteFile(folder + "/util.asm", keiltest::kQasUtil);
        for (const char* name : {"main.asm", "util.asm"}) {
            KivItem& e = project.Add(KIV_GROUP_SOURCE, folder + "/" + name, 1);
            e.bMod51 = 1;
            e.bDebug = 1;
        }
    }

    buildtest::Host host;
    // Members are initialised in the order declared, so dir must stay above root, and root above
    // folder and project, which are derived from it. Destruction runs the other way: engine and
    // project go before the folder and the host.
    kiv::test::TempDir dir;
    std::string root;
    std::string folder = root + "/p1";
    keiltest::Project project{root + "/p1.kpf"};
    CKeilBuildCtrl engine;
};

// Projects in folders whose names the batch interpreter would otherwise split
// at a blank or read as a variable reference.
class OwnToolsAwkwardFolder : public OwnTools, public ::testing::WithParamInterface<const char*> {
  protected:
    OwnToolsAwkwardFolder() : OwnTools(GetParam()) {}

    // The tools too are run from a folder of the same kind.
    void SetUp() override {
        OwnTools::SetUp();
        // GTEST_SKIP in the base SetUp leaves only that function. Without this return the copying
        // below would go on, with KIV_BIN_DIR possibly null.
        if (IsSkipped()) return;
        const std::string tools = root + "/my tools";
        fs::create_directories(tools);
        auto& t = host.Tools();
        // Taking the field as a reference to char[256] keeps its array type; a plain pointer
        // parameter would lose the size.
        auto place = [&](const char* name, char(&field)[256]) {
            fs::copy_file(std::string(std::getenv("KIV_BIN_DIR")) + "/" + name, tools + "/" + name);
            buildtest::SetTool(field, tools + "/" + name);
        };
        place("qas", t.szAssembler);
        place("qlk", t.szLinker);
    }
};

TEST_F(OwnTools, TwoModulesAssembleAndLink) {
    ASSERT_EQ(engine.Build(0, 0), 1) << host.Dump();
    const std::string complete =
        "<\xBB\xE3\xB1\xE0\xC6\xF7\xCC\xE1\xCA\xBE> ASSEMBLY COMPLETE.  0 WARNING(S), 0 ERROR(S)";
    // One completion line is expected for each of the two modules.
    EXPECT_EQ(host.CountText(complete), 2) << host.Dump();
    for (const auto& l : host.lines)
        if (l.text == complete) {
            EXPECT_EQ(l.level, 1);
        }
    EXPECT_TRUE(fs::file_size(folder + "/Debug/p1.omf") > 0);
    EXPECT_EQ(project.group.GetItem(0)->nBuildState, KEIL_STATE_BUILT) << host.Dump();
    // Nothing changed: the linker is not run again.
    host.lines.clear();
    // The return value is 1 here as well, so only the group's build state tells a skipped link
    // from a fresh one.
    ASSERT_EQ(engine.Build(0, 0), 1);
    EXPECT_EQ(project.group.GetItem(0)->nBuildState, KEIL_STATE_LINK_SKIPPED);
}

TEST_F(OwnTools, ErrorIsReportedWithFileAndLine) {
    std::string util = keiltest::kQasUtil;
    // The 11 characters replaced are the eight blanks and "RET", so the line count stays the same
    // and the faulty instruction is reported at the line RET had, 6.
    util.replace(util.find("        RET"), 11, "        MOVX    R9,#1");
    kiv::test::WriteFile(folder + "/util.asm", util);
    EXPECT_EQ(engine.Build(0, 0), 0);
    const buildtest::PaneLine* located = nullptr;
    // The last located line wins.
    for (const auto& l : host.lines)
        if (l.located) located = &l;
    ASSERT_NE(located, nullptr) << host.Dump();
    EXPECT_EQ(located->file, folder + "/util.asm");
    EXPECT_EQ(located->line, 6);
    EXPECT_EQ(located->level, 2);
    EXPECT_EQ(located->text.rfind("ERROR #", 0), 0u) << located->text;
    EXPECT_EQ(project.File(KIV_GROUP_SOURCE, 1).nBuildState, KEIL_STATE_FAILED);
    // The failure of Util does not undo the module before it: main.asm keeps its built state while
    // the group as a whole shows compile errors.
    EXPECT_EQ(project.File(KIV_GROUP_SOURCE, 0).nBuildState, KEIL_STATE_BUILT);
    EXPECT_EQ(project.group.GetItem(0)->nBuildState, KEIL_STATE_COMPILE_ERRORS);
}

TEST_P(OwnToolsAwkwardFolder, TwoModulesBuild) {
    ASSERT_EQ(engine.Build(0, 0), 1) << host.Dump();
    EXPECT_TRUE(fs::file_size(folder + "/Debug/p1.omf") > 0);
    // The sources are named in small letters but the objects are looked for in capitals, which
    // matters on a file system that tells case apart.
    for (const char* object : {"MAIN.OBJ", "UTIL.OBJ"})
        EXPECT_TRUE(fs::exists(folder + "/Debug/" + object)) << object;
    EXPECT_EQ(project.group.GetItem(0)->nBuildState, KEIL_STATE_BUILT) << host.Dump();
}

// The values cover a single blank, a double blank with a nested folder, a complete %name%
// reference, and a lone percent sign together with a blank.
INSTANTIATE_TEST_SUITE_P(Folders, OwnToolsAwkwardFolder,
                         ::testing::Values("My Projects", "two  blanks/p 1", "100%PATH%x", "50% off"));

} // namespace
