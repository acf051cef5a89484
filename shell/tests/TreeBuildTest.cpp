// A build through either project file tree the shell drives, the docked file
// tree or the stand-in it uses while that tree is not docked, does the same
// work: the busy animation around it and, after a successful build, the HEX
// image (the bytes srec_cat reads from the linked program), the debug table
// published and the project saved with the times the build set; after a
// failed one none of these.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "platform/core/FileLookup.h"
#include "platform/core/ScriptedInteraction.h"
#include "platform/core/UserStore.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/WidgetWindow.h"
#include "project/ProjectCtrl.h"
#include "project/tree/WorkSpaceTree2.h"
#include "shared/HostHelpers.h"
#include "shell/ProjectTreeAdapter.h"
#include "shell/WorkSpaceTreeLink.h"

namespace fs = std::filesystem;

namespace {

// The docked file tree as the shell reaches it: the widget behind its link.
class DockedTree : public CWorkSpaceTreeLink {
  public:
    explicit DockedTree(std::unique_ptr<CWorkSpaceTree2> widget)
        : CWorkSpaceTreeLink(*widget), widget_(std::move(widget)) {}
    CProjectCtrl& Controller() { return widget_->Ctrl(); }

  private:
    std::unique_ptr<CWorkSpaceTree2> widget_;
};

struct Road {
    const char* name;
    // Makes the tree and hands out its project controller.
    std::function<std::unique_ptr<IWorkSpaceTree2>(CProjectCtrl*&)> make;
};

const Road kRoads[] = {
    {"the docked file tree",
     [](CProjectCtrl*& ctrl) -> std::unique_ptr<IWorkSpaceTree2> {
         auto widget = std::make_unique<CWorkSpaceTree2>();
         if (!widget->Create(nullptr)) return nullptr;
         auto tree = std::make_unique<DockedTree>(std::move(widget));
         ctrl = &tree->Controller();
         return tree;
     }},
    {"the stand-in tree",
     [](CProjectCtrl*& ctrl) -> std::unique_ptr<IWorkSpaceTree2> {
         auto tree = std::make_unique<CProjectTreeAdapter>();
         ctrl = &tree->Controller();
         return tree;
     }},
};

class TreeBuildTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(kiv::AllocateSharedBuffers(g), 1);
        frame.Register([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == UM_GET_GLOBALDATA) {
                *reinterpret_cast<GLOBALDATA**>(l) = &g;
                return 0;
            }
            if (m == UM_BUSY_ANIMATION) busy.push_back(std::to_string(w) + "," + std::to_string(l));
            return 0;
        });
        SetMainFrameWindow(frame.hwnd());
        const std::string qas = kiv::test::FindBuiltProgram("qas"), qlk = kiv::test::FindBuiltProgram("qlk");
        ASSERT_FALSE(qas.empty() || qlk.empty()) << "qas and qlk are built beside the tests";
        g.pCompileInfo->nToolMode = 0;
        std::snprintf(g.pCompileInfo->szAssembler, sizeof g.pCompileInfo->szAssembler, "%s", qas.c_str());
        std::snprintf(g.pCompileInfo->szLinker, sizeof g.pCompileInfo->szLinker, "%s", qlk.c_str());
    }
    void TearDown() override {
        SetMainFrameWindow(0);
        kiv::FreeSharedBuffers(g);
        kiv::test::EmptyFolder(kiv::UserStoreDir());
    }

    // A fresh copy of the example project in its own folder; its file.
    fs::path CopyExample(const std::string& name) {
        const fs::path dir = fs::path(tmp.path()) / name;
        fs::copy(fs::path(kiv::test::EnvOrEmpty("KIV_SOURCE_DIR")) / "examples" / "blink", dir,
                 fs::copy_options::recursive);
        return dir / "BLINK.kpf";
    }
    static std::string HexImage(const fs::path& project) {
        const fs::path output = project.parent_path() / "BLINK" / "Output";
        return kiv::FindFileIgnoringCase(output.string(), "BLINK.hex").value_or("");
    }
    // The program as srec_cat reads it from a file of the given format, as a
    // binary image from address 0.
    std::string SrecCatImage(const std::string& path, const char* format, const std::string& out) {
        const kiv::test::ShellResult r =
            kiv::test::RunShell("srec_cat " + kiv::test::ShellQuote(path) + " " + format + " -o " +
                                kiv::test::ShellQuote(out) + " -binary 2>&1");
        EXPECT_EQ(r.status, 0) << r.output;
        return kiv::test::ReadFileIfThere(out);
    }

    std::string Asked() {
        std::string text;
        for (const auto& r : ui.Take())
            text += r.text + "\n";
        return text;
    }

    GLOBALDATA g{};
    kiv::ui::MessageWindow frame;
    std::vector<std::string> busy;
    kiv::test::TempDir tmp;
    kiv::ScriptedInteraction ui;
    kiv::ScopedInteraction scoped{ui};
};

TEST_F(TreeBuildTest, ABuildWritesTheImagesPublishesTheTableAndSavesTheProjectThroughEitherTree) {
    const bool srec = kiv::test::HaveTool("srec_cat");
    int row = 0;
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        const fs::path project = CopyExample("built" + std::to_string(row++));
        // Each tree starts with no known project: the other's is of the same name.
        kiv::test::EmptyFolder(kiv::UserStoreDir());
        CProjectCtrl* ctrl = nullptr;
        std::unique_ptr<IWorkSpaceTree2> tree = road.make(ctrl);
        ASSERT_TRUE(tree && ctrl);
        ASSERT_EQ(tree->OpenProject(project.c_str()), 1) << Asked();
        busy.clear();

        ASSERT_EQ(tree->Build(1), 1);
        EXPECT_EQ(busy, (std::vector<std::string>{"0,1", "1,1"}));
        const std::string hex = HexImage(project);
        EXPECT_FALSE(hex.empty()) << "no HEX image in " << project.parent_path() / "BLINK" / "Output";
        EXPECT_NE(g.pDebugState->pDebugTable, nullptr);
        EXPECT_EQ(g.pDebugState->pDebugTable, ctrl->GetDebugTable());
        // Saved: the object times the build set are in the project file.
        EXPECT_EQ(kiv::test::ReadFile(project).find("ObjTime=\"00000000-00000000\"\r\nExcludeBuild"),
                  std::string::npos)
            << "a source's object time is not in the saved project file";
        if (srec && !hex.empty()) {
            const std::string ours = SrecCatImage(hex, "-intel", tmp.path() + "/ours.bin");
            const std::string linked =
                SrecCatImage(ctrl->GetOutPutName(), "-aomf", tmp.path() + "/linked.bin");
            EXPECT_FALSE(linked.empty());
            EXPECT_EQ(ours, linked);
        }
        // The next tree must publish a table of its own.
        tree.reset();
        g.pDebugState->pDebugTable = nullptr;
        g.pDebugState->nDebugTableSize = 0;
    }
}

TEST_F(TreeBuildTest, AFailedBuildWritesNoImageAndLeavesTheProjectFileAsItWas) {
    int row = 0;
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        const fs::path project = CopyExample("failed" + std::to_string(row++));
        const fs::path main = project.parent_path() / "BLINK" / "MAIN.ASM";
        std::string source = kiv::test::ReadFile(main);
        const size_t at = source.find("        SJMP    LOOP");
        ASSERT_NE(at, std::string::npos);
        kiv::test::WriteFile(main, source.insert(at, "        MOV     A,NOWHERE\n"));
        // Each tree starts with no known project: the other's is of the same name.
        kiv::test::EmptyFolder(kiv::UserStoreDir());
        CProjectCtrl* ctrl = nullptr;
        std::unique_ptr<IWorkSpaceTree2> tree = road.make(ctrl);
        ASSERT_TRUE(tree && ctrl);
        ASSERT_EQ(tree->OpenProject(project.c_str()), 1);
        const std::string before = kiv::test::ReadFile(project);
        busy.clear();

        EXPECT_EQ(tree->Build(1), 0);
        EXPECT_EQ(busy, (std::vector<std::string>{"0,1", "1,1"}));
        EXPECT_EQ(HexImage(project), "");
        EXPECT_EQ(g.pDebugState->pDebugTable, nullptr);
        EXPECT_EQ(kiv::test::ReadFile(project), before);
    }
}

} // namespace
