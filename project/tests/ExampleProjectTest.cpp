// The example project a new user opens: examples/blink/BLINK.kpf, written by
// the project controller itself. Opened and saved it stays byte for byte as
// committed; a build changes only the recorded file and object times.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "builder/tests/QasProgram.h"
#include "project/tests/ProjectCtrlRig.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;
using ExampleProject = ProjectCtrlRig;

std::string ExampleDir() {
    const char* src = std::getenv("KIV_SOURCE_DIR");
    return src ? std::string(src) + "/examples/blink" : std::string();
}

// The project text with the recorded file and object times blanked.
std::string WithoutTimes(std::string text) {
    for (const char* key : {"FileTime=\"", "ObjTime=\""}) {
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            const std::size_t from = at + std::strlen(key);
            const std::size_t end = text.find('"', from);
            if (end == std::string::npos) break;
            text.replace(from, end - from, "");
        }
    }
    return text;
}

void UseBuiltTools(GLOBALDATA& g) {
    g.pCompileInfo->nToolMode = 0;
    KivCopyText(g.pCompileInfo->szAssembler, keiltest::BuiltTool("qas"));
    KivCopyText(g.pCompileInfo->szLinker, keiltest::BuiltTool("qlk"));
}

TEST_F(ExampleProject, OpensAndBuildsWithoutChangingTheProjectFile) {
    if (!keiltest::QasToolsPresent()) GTEST_SKIP() << "qas or qlk is not built in $KIV_BIN_DIR";
    const std::string symparse = FindBuiltProgram("Symparse.so");
    if (symparse.empty()) GTEST_SKIP() << "Symparse.so is not built in $KIV_BIN_DIR";
    // Staged for this test only: other tests expect the program folder without it.
    struct Unstage {
        std::string path;
        ~Unstage() { std::remove(path.c_str()); }
    } staged{StageFile(symparse)};
    const std::string from = ExampleDir();
    ASSERT_FALSE(from.empty()) << "KIV_SOURCE_DIR is not set";
    // Copied as ./kiv run copies it: the project must not depend on where it lies.
    const std::string dir = tmp / "example";
    fs::copy(from, dir, fs::copy_options::recursive);
    const std::string file = dir + "/BLINK.kpf";
    const std::string committed = ReadFile(file);

    UseBuiltTools(g);
    ASSERT_EQ(ctrl->OpenProject(file), 1);
    ASSERT_EQ(ctrl->SaveProject(0), 1);
    ctrl->CloseProject();
    EXPECT_EQ(ReadFile(file), committed);

    ASSERT_EQ(ctrl->OpenProject(file), 1);
    const std::string main = dir + "/BLINK/MAIN.ASM";
    EXPECT_TRUE(ctrl->IsFileInSourceGroup(main.c_str()));
    EXPECT_TRUE(ctrl->IsFileInSourceGroup((dir + "/BLINK/DELAY.ASM").c_str()));
    ASSERT_EQ(ctrl->Build(1, 0), 1);
    // The image lands in the copy's own folder.
    EXPECT_EQ(ctrl->GetOutPutName().rfind(dir + "/BLINK/", 0), 0u) << ctrl->GetOutPutName();
    ASSERT_TRUE(FileExists(ctrl->GetOutPutName())) << ctrl->GetOutPutName();
    ASSERT_EQ(ctrl->Convert(nullptr), 1);
    EXPECT_NE(g.pDebugState->pDebugTable, nullptr);
    unsigned char bank = 0xFF;
    unsigned long address = 0xFFFF;
    ASSERT_EQ(ctrl->GetSrcAddr(main.c_str(), 19, bank, address), 1);
    EXPECT_EQ(address, 0u); // LJMP START at the reset vector
    ctrl->CloseProject();
    EXPECT_EQ(WithoutTimes(ReadFile(file)), WithoutTimes(committed));
    EXPECT_NE(ReadFile(file), committed); // the build's times were recorded
    EXPECT_EQ(MessagesShown(), 0);
}

// Writes the example project again into $KIV_EXAMPLE_OUT (the folder must
// hold BLINK/MAIN.ASM and BLINK/DELAY.ASM, the project folder's sources). Run by hand:
//   KIV_EXAMPLE_OUT=/some/dir project_tests --gtest_also_run_disabled_tests
//       --gtest_filter='*WriteExample*'
TEST_F(ExampleProject, DISABLED_WriteExample) {
    const char* out = std::getenv("KIV_EXAMPLE_OUT");
    ASSERT_NE(out, nullptr);
    const std::string dir = out;
    host.wizard = Wizard(dir + "/BLINK.kpf", "BLINK", {dir + "/BLINK/MAIN.ASM", dir + "/BLINK/DELAY.ASM"});
    ASSERT_EQ(ctrl->NewProject(), 1);
    host.wizard = nullptr;
    ASSERT_EQ(ctrl->SaveProject(0), 1);
    ctrl->CloseProject();
}

} // namespace
} // namespace kiv::test
