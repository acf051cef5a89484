// The build library's project facade: pending file operations, a build with
// the system's own tools followed by the code images and the debug table.
#include <cstdlib>

#include "builder/KeilProjectCtrl.h"
#include "builder/tests/BuildTestRig.h"
#include "builder/tests/QasProgram.h"

namespace {

namespace fs = std::filesystem;
using buildtest::Msg;

// The members are declared in the order they depend on each other: folder is built from dir, and
// facade comes last, so it is destroyed before the group that its project item was given.
class Facade : public ::testing::Test {
  protected:
    void SetUp() override {
        // The item gets its group first, since InitGroups and InitOutputFiles put their entries
        // into that group and take their paths from the project path set on the next line.
        item().SetKivGroup(&group);
        SetProjectPathDefault(group.GetKivProject(), (dir / "p1.kpf").c_str());
        item().InitCtrl();
        item().InitGroups();
        item().InitOutputFiles();
    }
    CKeilProjectItem& item() { return *facade.GetProjectItem(); }
    // Appends a zero-filled entry to the end of its group and returns it for further settings. The
    // low four bits of the code choose the group: 0xC1 and 0xB1 both give 0x10 | 1 = 0x11, while
    // 0xB2 gives 0x12. The group's own entry stands before its children, so the new index is the
    // group's index plus the child count plus one.
    KivItem& Add(std::uint8_t code, const std::string& path, std::uint8_t language) {
        KivItem e{};
        e.nCode = code;
        KivCopyText(e.szPath, path);
        e.nFileType = language;
        const std::uint8_t g = std::uint8_t(0x10 | (code & 0x0F));
        const int at = group.GetItemIndex(g) + group.GetItemChildCount(g) + 1;
        group.InsertItem(at, &e, 1);
        return *group.GetItem(at);
    }

    buildtest::Host host;
    kiv::test::TempDir dir;
    std::string folder = dir / "p1";
    CKivGroup group;
    CKeilProjectCtrl facade;
};

TEST_F(Facade, PendingFileOperations) {
    fs::create_directories(folder);
    kiv::test::WriteFile(dir / "lib/a.asm", "new copy");
    kiv::test::WriteFile(folder + "/a.asm", "already here");
    // Add leaves bMod51 at 0 in each entry, so a 1 found after the walk can only have come from
    // this project setting.
    item().GetAsmCtrl()->bMod51 = 1;
    Add(0xC1, dir / "lib/a.asm", 1);       // copy into the project folder
    Add(0xB1, folder + "/sub/new.asm", 1); // create
    Add(0x21, folder + "/plain.asm", 1);   // no pending operation
    Add(0xB2, folder + "/inc.h", 4);
    ASSERT_EQ(facade.RefreshKeilProjectFiles(), 1);
    KivItem* copied = group.GetItem(std::uint8_t(KIV_GROUP_SOURCE), 0);
    EXPECT_EQ(std::string(copied->szPath), folder + "/a.asm");
    EXPECT_EQ(kiv::test::ReadFile(folder + "/a.asm"), "already here") << "an existing file stays";
    EXPECT_EQ(copied->nCode, KIV_FILE_SOURCE);
    EXPECT_EQ(copied->bModified, 1);
    EXPECT_EQ(copied->bMod51, 1) << "options taken from the project";
    // The test never makes the sub folder, so creating the file has to create its folder as well.
    EXPECT_TRUE(fs::exists(folder + "/sub/new.asm"));
    EXPECT_EQ(group.GetItem(std::uint8_t(KIV_GROUP_SOURCE), 2)->bModified, 0)
        << "a plain entry is left alone";
    EXPECT_EQ(group.GetItem(std::uint8_t(KIV_GROUP_HEADER), 0)->nCode, KIV_FILE_HEADER);

    // A source of no language (it takes no options) and a copy that fails
    // fail the walk, but the entries chosen with them are still carried out;
    // only the failed copy stays pending, and the next walk tries it again.
    Add(0xA1, folder + "/notes.txt", 4);
    Add(0xC1, dir / "missing.asm", 1);
    Add(0xB1, folder + "/later.asm", 1);
    EXPECT_EQ(facade.RefreshKeilProjectFiles(), 0);
    const auto source = [&](int i) { return group.GetItem(std::uint8_t(KIV_GROUP_SOURCE), i); };
    // The first walk left three source entries at 0 to 2, so notes.txt is at 3, missing.asm at 4
    // and later.asm at 5.
    EXPECT_EQ(source(3)->nCode, KIV_FILE_SOURCE);
    EXPECT_EQ(source(4)->nCode, 0xC1);
    EXPECT_EQ(std::string(source(4)->szPath), dir / "missing.asm");
    EXPECT_EQ(source(5)->nCode, KIV_FILE_SOURCE);
    EXPECT_TRUE(fs::exists(folder + "/later.asm"));
    EXPECT_EQ(source(5)->bModified, 1);
    EXPECT_EQ(source(5)->bMod51, 1);
    // Once the file exists, the entry still coded 0xC1 can be copied. The notes entry already has
    // a plain code and no longer fails the walk, so the result is 1.
    kiv::test::WriteFile(dir / "missing.asm", "found");
    EXPECT_EQ(facade.RefreshKeilProjectFiles(), 1);
    EXPECT_EQ(std::string(source(4)->szPath), folder + "/missing.asm");
}

TEST_F(Facade, ReportsAndImagesWithoutOutputs) {
    facade.SendMessageReport(1, 53033, "/w/x.asm");
    // With the message layer at 1, a report sent at level 0 arrives at level 1.
    host.g.pSystemState->nMessageLayer = 1;
    facade.SendMessageReport(0, 53019, nullptr);
    ASSERT_EQ(host.lines.size(), 2u);
    EXPECT_EQ(host.lines[0].level, 1);
    EXPECT_EQ(host.lines[0].text, Msg(53033, "/w/x.asm"));
    EXPECT_EQ(host.lines[1].level, 1);
    host.lines.clear();
    item().GetOutPutCtrl()->HexFile = 0;
    item().GetOutPutCtrl()->BinFile = 0;
    // With both image kinds switched off there is nothing to write, which counts as success and
    // gives a single message.
    EXPECT_EQ(facade.ProduceKeilOutPutFile(nullptr), 1);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].text, Msg(52057));
    EXPECT_EQ(facade.Translates(3), 0);
    // No linked file: the conversion fails and hands out no table.
    unsigned char* table = reinterpret_cast<unsigned char*>(&host);
    // The pointer starts out non-null, so the null check below shows that a failed conversion
    // clears it and does not just leave it untouched.
    EXPECT_EQ(facade.Convert("", table), 0u);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(host.lines.back().text, Msg(52055));
}

TEST_F(Facade, OwnToolsBuildThenImagesAndDebugTable) {
    const char* bin = std::getenv("KIV_BIN_DIR");
    if (!bin || !fs::exists(std::string(bin) + "/qas") || !fs::exists(std::string(bin) + "/qlk"))
        GTEST_SKIP() << "qas or qlk not built";
    buildtest::SetTool(host.Tools().szAssembler, std::string(bin) + "/qas");
    buildtest::SetTool(host.Tools().szLinker, std::string(bin) + "/qlk");
    kiv::test::WriteFile(folder + "/main.asm", keiltest::kQasMain);
    kiv::test::WriteFile(folder + "/util.asm", keiltest::kQasUtil);
    item().GetAsmCtrl()->bMod51 = 1;
    for (const char* name : {"main.asm", "util.asm"}) {
        KivItem& e = Add(KIV_FILE_SOURCE, folder + "/" + name, 1);
        e.bMod51 = 1;
        e.bDebug = 1;
    }
    // The build has to come first, because the images and the debug table are made from the file
    // it links.
    ASSERT_EQ(facade.Build(0, host.tree.hwnd()), 1) << host.Dump();
    EXPECT_EQ(host.treeRefreshes, 1);
    // HexFile keeps its default of 1, so switching BinFile on here makes the next call write both
    // images.
    item().GetOutPutCtrl()->BinFile = 1;
    item().GetOutPutCtrl()->BinFileFill = "0";
    EXPECT_EQ(facade.ProduceKeilOutPutFile(""), 1) << host.Dump();
    EXPECT_TRUE(fs::exists(item().GetProjectOutPutHexFile()));
    EXPECT_TRUE(fs::exists(item().GetProjectOutPutBinFile()));
    unsigned char* table = nullptr;
    // Given a null path, Convert still finds the file the build has just linked.
    const unsigned long length = facade.Convert(nullptr, table);
    EXPECT_GT(length, 0u) << host.Dump();
    EXPECT_NE(table, nullptr);
    // The table belongs to the caller and is an array, so it is released with delete[].
    delete[] table;
    EXPECT_EQ(host.lines.back().text, Msg(52056));
    EXPECT_EQ(host.lines.back().level, 1);
}

} // namespace
