// The workspace trees on a real project controller: item names by mode, the
// in-place refresh with listing companions, positions of companions, moving
// and dragging files, the start-up command line and the project manager's
// keys and menus.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "platform/core/Gbk.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Images.h"
#include "platform/ui/MenuTable.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/core/ScriptedInteraction.h"
#include "project/ProjectCtrlHost.h"
#include "project/ProjectCtrlMessages.h"
#include "project/tree/WorkSpaceTree1.h"
#include "project/tree/WorkSpaceTree2.h"
#include "shared/HostHelpers.h"
#include "shared/PathHelpers.h"

namespace kiv::test {
namespace {

// Answers the controller's dialogs from its fields without showing a window, and records what it
// is asked for. A test sets the fields before the call that leads to a dialog and reads the
// records afterwards.
class Host : public IProjectCtrlHost {
  public:
    std::string projectFile;
    std::vector<std::string> sources, headers;
    std::vector<std::string> opened;
    // Fills the new project from the fields: the 0xA1 files turn up in the tree as 0x21 items, the
    // 0xA2 files as 0x22 items. IDOK lets NewProject go on to succeed.
    int RunNewProjectWizard(CProjectCtrl& ctrl, const char*) override {
        SetProjectPathDefault(ctrl.GetKivProject(), projectFile.c_str());
        SetProjectAlias(ctrl.GetKivProject(), "alias");
        ctrl.AddFiles(0xA1, &sources, false);
        ctrl.AddFiles(0xA2, &headers, false);
        return IDOK;
    }
    int RunConvertDialog(const char*, const char*, std::string&, bool&) override { return IDCANCEL; }
    void OpenDocumentFile(const char* path) override { opened.emplace_back(path); }
    void CloseAllDocuments() override {}
    int addToGroup = -1; // the group chosen in dialog 9510; -1 cancels
    // One pair per property request: the item data and the position in its group. The first source
    // file gives (0x21, 0), the project itself (0, -1).
    std::vector<std::pair<unsigned, int>> properties;
    // Writes code only when a group was chosen, so a cancelled call leaves the caller's value
    // untouched.
    int RunAddToGroupDialog(const char*, int& code) override {
        if (addToGroup < 0) return IDCANCEL;
        code = addToGroup;
        return IDOK;
    }
    // Cancels after recording, so a test can count the requests and see their targets without
    // supplying new settings.
    int RunPropertyDialog(HWND, unsigned data, int position) override {
        properties.emplace_back(data, position);
        return IDCANCEL;
    }
};

// One message the frame received. For UM_OPEN_PROJECT the path is copied into text on arrival,
// because the pointer in wParam need not outlive the send.
struct Sent {
    UINT message;
    WPARAM wParam;
    std::string text;
};

// Builds the surroundings the trees need in a fixed order: shared buffers, a main frame that hands
// them out, the dialog host, then the file tree. The manager tree is left to the tests that want
// it, and TearDown undoes the steps from the end.
class WorkspaceTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(AllocateSharedBuffers(g), 1);
        // Requests for the global data are answered here and not recorded. Checks on sent, such as
        // its first entry or a count, therefore see just the other messages.
        frame.Register([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == UM_GET_GLOBALDATA) {
                *reinterpret_cast<GLOBALDATA**>(l) = &g;
                return 0;
            }
            Sent s{m, w, {}};
            if (m == UM_OPEN_PROJECT && w) s.text = reinterpret_cast<const char*>(w);
            sent.push_back(s);
            return 0;
        });
        // From here on CustomGetGlobalData finds g by way of the frame. The tree is created after
        // this, so the options are within reach during its creation.
        SetMainFrameWindow(frame.hwnd());
        previous = SetProjectCtrlHost(&host);
        tree = std::make_unique<CWorkSpaceTree2>();
        ASSERT_TRUE(tree->Create(nullptr));
    }
    void TearDown() override {
        // The manager goes before the file tree, because it works on project objects the file tree
        // owns. The frame and the buffers go last, so that they are still there while the trees
        // are destroyed.
        manager.reset();
        tree.reset();
        SetProjectCtrlHost(previous);
        SetMainFrameWindow(0);
        FreeSharedBuffers(g);
    }
    // Creates the file on disk and returns its full path. The content is the same one-line
    // assembler text for each extension; the tests rely on names and existence, not on content.
    std::string Source(const std::string& name) {
        WriteFile(tmp / name, "        END\n");
        return tmp / name;
    }
    // The host's fields must be filled before tree->NewProject(), since the wizard reads them
    // during that call.
    void NewProject(std::vector<std::string> sources, std::vector<std::string> headers = {}) {
        host.projectFile = tmp / "demo.kpf";
        host.sources = std::move(sources);
        host.headers = std::move(headers);
        ASSERT_EQ(tree->NewProject(), 1);
    }
    CKivGroup* Model() { return tree->Ctrl().GetKivGroup(); }
    // Group n below the root: 0 holds the sources, 1 the headers and 3 is the output group.
    QTreeWidgetItem* Group(int n) { return tree->Root()->child(n); }
    int Count(UINT message) const {
        int n = 0;
        for (const Sent& s : sent)
            n += s.message == message;
        return n;
    }

    GLOBALDATA g{};
    kiv::ui::MessageWindow frame;
    std::vector<Sent> sent;
    kiv::ScriptedInteraction ui;
    // Declared after ui, so it is destroyed first and does not outlive the object it refers to.
    kiv::ScopedInteraction scoped{ui};
    TempDir tmp;
    Host host;
    IProjectCtrlHost* previous = nullptr;
    std::unique_ptr<CWorkSpaceTree2> tree;
    std::unique_ptr<CWorkSpaceTree1> manager;
};

// Makes a model entry without a project, for the naming functions that need just an item. It is a
// source file (0x21) with image 5 unless told otherwise; the alias goes into szHeadPath, and texts
// too long for their fields are cut.
KivItem Entry(const char* path, const char* alias, int image = 5) {
    KivItem e{};
    e.nCode = 0x21;
    std::snprintf(e.szPath, sizeof e.szPath, "%s", path);
    std::snprintf(e.szHeadPath, sizeof e.szHeadPath, "%s", alias);
    e.nImage = static_cast<std::uint8_t>(image);
    return e;
}

TEST_F(WorkspaceTreeTest, NamesFollowTheNameAndPaneDisplayModes) {
    const KivItem file = Entry("/w/proj/src/Main.asm", "Blinker");
    tree->SetRelativeConsult("/w/proj");
    // One path under six modes. With /w/proj as the base, mode 1 turns /w/proj/src/Main.asm into
    // ./src/Main.asm; mode 4 adds the alias in brackets, and mode 7 gives the full path just as
    // mode 0 does.
    const struct {
        int mode;
        std::string text;
    } names[] = {{0, "/w/proj/src/Main.asm"}, {1, "./src/Main.asm"},      {2, "Main.asm"}, {3, "Main"},
                 {4, "Main(Blinker)"},        {7, "/w/proj/src/Main.asm"}};
    for (const auto& c : names) {
        tree->SetShowTreeNameMode(c.mode);
        EXPECT_EQ(tree->GetTreeSHowName(file), c.text) << c.mode;
    }
    tree->SetShowTreeNameMode(4);
    EXPECT_EQ(tree->GetTreeSHowName(Entry("/w/a/Old.kpf", "x", 1)), "Old"); // read from the list file

    // The tree's texts are GBK, so the expected prefix is converted from this file's UTF-8 before
    // it is compared.
    const std::string prefix = kiv::Utf8ToGbk("项目:");
    const KivItem root = Entry("blink", "Blinker");
    const KivItem bare = Entry("blink", "");
    const KivItem known = Entry("/w/proj/blink.kpf", "/w/x/Blinker.kpf");
    // The alias may be missing: mode 1 then falls back to the name, while mode 2 keeps its
    // brackets and gives blink(). For a known project, mode 1 shows the title of the alias path,
    // Blinker, but mode 2 puts that whole path in the brackets.
    const struct {
        int mode;
        std::string root, rootWithoutAlias, known;
    } panes[] = {
        {0, prefix + "blink", prefix + "blink", "blink"},
        {1, prefix + "Blinker", prefix + "blink", "Blinker"},
        {2, prefix + "blink(Blinker)", prefix + "blink()", "blink(/w/x/Blinker.kpf)"},
        {3, "blink", "blink", "blink"},
    };
    for (const auto& c : panes) {
        // These naming functions are static and take no mode, so the mode is set in the option
        // block they read rather than on the tree.
        g.pWindowOption->View_Scaffold_DisplayModel = c.mode;
        EXPECT_EQ(CKivTreeCtrl::GetTreeSHowRoot(root), c.root) << c.mode;
        EXPECT_EQ(CKivTreeCtrl::GetTreeSHowRoot(bare), c.rootWithoutAlias) << c.mode;
        EXPECT_EQ(CKivTreeCtrl::GetTreeSHowWorkSpace1(known), c.known) << c.mode;
    }
}

TEST_F(WorkspaceTreeTest, RefreshKeepsItemsAndShowsCompanionsOnlyForBuildableSources) {
    NewProject({Source("MAIN.ASM"), Source("util.c")}, {Source("regs.h")});
    ASSERT_TRUE(tree->Root());
    QTreeWidgetItem* source = Group(0);
    ASSERT_EQ(source->childCount(), 2);
    QTreeWidgetItem* main = source->child(0);
    QTreeWidgetItem* util = source->child(1);
    EXPECT_EQ(CKivTreeCtrl::ItemText(main), "MAIN.ASM");
    EXPECT_EQ(CKivTreeCtrl::ItemData(main), 0x21u);
    EXPECT_EQ(CKivTreeCtrl::ItemData(Group(1)->child(0)), 0x22u);
    // The entries are edited directly below. RefreshTree then has to carry the change from the
    // model into the existing items.
    KivItem* mainEntry = Model()->GetItem(tree->GetSelAbsoult(main));
    KivItem* utilEntry = Model()->GetItem(tree->GetSelAbsoult(util));
    ASSERT_TRUE(mainEntry && utilEntry);
    ASSERT_STREQ(mainEntry->szPath, (tmp / "MAIN.ASM").c_str());

    // Each step sets three fields of util.c and lists the children expected after a refresh. With
    // state 0 and generateSrc 1 both companions show; state 5 or exclusion hides them even though
    // generateSrc is still 1. The last steps check that they return and that util.src alone can go
    // away again.
    struct Step {
        int exclude, state, generateSrc;
        std::vector<std::string> companions; // of util.c
    } steps[] = {
        {0, 0, 0, {"util.lst"}}, {0, 0, 1, {"util.lst", "util.src"}}, {0, 5, 1, {}},
        {1, 0, 1, {}},           {0, 2, 1, {"util.lst", "util.src"}}, {0, 2, 0, {"util.lst"}},
    };
    for (const Step& s : steps) {
        utilEntry->bExcludeBuild = static_cast<std::uint8_t>(s.exclude);
        utilEntry->nBuildState = static_cast<std::uint8_t>(s.state);
        utilEntry->bGenerateSrc = static_cast<std::uint8_t>(s.generateSrc);
        tree->RefreshTree(Model(), 1);
        // The same pointer proves the item was kept. A rebuilt item would lose its selection and
        // expansion, and util would dangle for the rest of the loop.
        ASSERT_EQ(source->child(1), util); // refreshed in place
        std::vector<std::string> shown;
        for (int i = 0; i < util->childCount(); ++i)
            shown.push_back(CKivTreeCtrl::ItemText(util->child(i)));
        EXPECT_EQ(shown, s.companions) << s.exclude << s.state << s.generateSrc;
        // Exclusion wins over the state and gives image 14. Otherwise the state is the image, with
        // 0 shown as 5: step (0, 2, 1) expects 2 and step (1, 0, 1) expects 14.
        EXPECT_EQ(tree->ItemImage(util), s.exclude ? 14 : (s.state ? s.state : 5));
    }
    // A change of case alone keeps the old text; the root text needs a name.
    std::snprintf(mainEntry->szPath, sizeof mainEntry->szPath, "%s", (tmp / "main.asm").c_str());
    tree->RefreshTree(Model(), 1);
    EXPECT_EQ(CKivTreeCtrl::ItemText(main), "MAIN.ASM");
    const std::string rootText = CKivTreeCtrl::ItemText(tree->Root());
    Model()->GetItem(0)->szPath[0] = 0;
    // Set together with the empty name to show that the refresh skips the root's image as well as
    // its text: 9 must not appear.
    Model()->GetItem(0)->nImage = 9;
    tree->RefreshTree(Model(), 1);
    EXPECT_EQ(CKivTreeCtrl::ItemText(tree->Root()), rootText);
    EXPECT_NE(tree->ItemImage(tree->Root()), 9);
}

// A file and the root show the image of their build state; a file whose
// listing or generated source exists shows the same image as without.
TEST_F(WorkspaceTreeTest, BuildStatesShowTheirImages) {
    NewProject({Source("MAIN.ASM")});
    QTreeWidgetItem* main = Group(0)->child(0);
    KivItem* entry = Model()->GetItem(tree->GetSelAbsoult(main));
    ASSERT_TRUE(entry);
    // The bits 0x10 and 0x20 are added to a file's state and must not change its image. 11 | 0x10
    // is 27 and still shows 11; 12 | 0x30 is 60 and still shows 12.
    const std::pair<int, int> files[] = {{5, 5},          {6, 6},          {11, 11},      {12, 12},
                                         {11 | 0x10, 11}, {12 | 0x30, 12}, {6 | 0x10, 6}, {11 | 0x20, 11}};
    for (const auto& [state, image] : files) {
        entry->nBuildState = static_cast<std::uint8_t>(state);
        tree->RefreshTree(Model(), 1);
        EXPECT_EQ(tree->ItemImage(main), image) << state;
    }
    // The project's state is used whole, unlike a file's: 16 is the same bit as 0x10 but is an
    // image number of its own here.
    for (int state : {6, 11, 12, 15, 16}) {
        Model()->GetItem(0)->nBuildState = static_cast<std::uint8_t>(state);
        tree->RefreshTree(Model(), 1);
        EXPECT_EQ(tree->ItemImage(tree->Root()), state);
    }
}

// The strip's build-state images say what the states mean: red only for
// failures, green for built, yellow for warnings, blue for current. The
// picture shows each with its meaning.
TEST(BuildStateImages, SayWhatTheStatesMean) {
    // The flags say which colours the badge must contain; a colour marked false must be absent, so
    // a badge with two signal colours fails.
    struct State {
        int image;
        const char* meaning;
        bool red, green, yellow, blue;
    } states[] = {
        {5, "5 需要编译（文件）", false, false, true, false},
        {6, "6 失败：编译错误、缺目标文件或连接失败（文件、项目）", true, false, false, false},
        {11, "11 已编译，没有警告（文件、项目）", false, true, false, false},
        {12, "12 已编译，有警告（文件、项目）", false, false, true, false},
        {15, "15 有编译错误，未连接（项目）", true, false, false, false},
        {16, "16 输出已是最新，未连接（项目）", false, false, false, true},
    };
    const QList<QPixmap> strip = kiv::ui::ImageStrip(857, 18);
    // Stops the test before the loop indexes the strip, which it does up to image 16.
    ASSERT_EQ(strip.size(), 18);
    QWidget sheet;
    sheet.setFont(kiv::ui::DefaultUiFont());
    auto* grid = new QGridLayout(&sheet);
    int row = 0;
    for (const State& s : states) {
        const QImage image = strip[s.image].toImage();
        // The badge at the lower right.
        bool red = false, green = false, yellow = false, blue = false;
        // Scans from column 9 and row 7 to the far corner, so colours in the rest of the picture
        // do not count as a state.
        for (int y = 7; y < image.height(); ++y)
            for (int x = 9; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Pixels less than half opaque are skipped, as their stored colour is hardly
                // visible.
                if (c.alpha() < 128) continue;
                // One matching pixel is enough. The ranges keep the colours apart: (250, 210, 40)
                // counts as yellow, but not as red because its green is not below 80, nor as green
                // because its red is not below 90.
                red = red || (c.red() > 180 && c.green() < 80 && c.blue() < 80);
                green = green || (c.green() > 130 && c.red() < 90 && c.blue() < 110);
                yellow = yellow || (c.red() > 230 && c.green() > 190 && c.blue() < 90);
                blue = blue || (c.blue() > 170 && c.red() < 80 && c.green() < 120);
            }
        EXPECT_EQ(red, s.red) << s.image;
        EXPECT_EQ(green, s.green) << s.image;
        EXPECT_EQ(yellow, s.yellow) << s.image;
        EXPECT_EQ(blue, s.blue) << s.image;
        // Colour alone does not separate the states, as 5 and 12 are both yellow and 6 and 15 both
        // red, so the pictures must differ from one another too.
        for (const State& other : states) {
            if (other.image != s.image) {
                EXPECT_NE(image, strip[other.image].toImage()) << s.image;
            }
        }
        auto* big = new QLabel(&sheet);
        big->setPixmap(strip[s.image].scaled(54, 51));
        auto* small = new QLabel(&sheet);
        small->setPixmap(strip[s.image]);
        grid->addWidget(big, row, 0);
        grid->addWidget(small, row, 1);
        // The row advances here, after the third cell, so both pictures and the meaning share a
        // line.
        grid->addWidget(new QLabel(QString::fromUtf8(s.meaning), &sheet), row++, 2);
    }
    sheet.show();
    EXPECT_EQ(kiv::test::CheckPage(&sheet, "project", "tree-build-states"), "");
}

TEST_F(WorkspaceTreeTest, ACompanionStandsForItsFileNotTheNextOne) {
    NewProject({Source("A.ASM"), Source("B.ASM")});
    QTreeWidgetItem* a = Group(0)->child(0);
    Model()->GetItem(tree->GetSelAbsoult(a))->nBuildState = 2; // built: its listing shows
    tree->RefreshTree(Model(), 1);
    ASSERT_GE(a->childCount(), 1);
    // The listing under A must answer with A's own index. Counted as an entry of its own, it would
    // get the index that belongs to B, and commands on it would reach the wrong file.
    const int fileIndex = tree->GetSelAbsoult(a);
    EXPECT_EQ(tree->GetSelAbsoult(a->child(0)), fileIndex);
    EXPECT_STREQ(Model()->GetItem(fileIndex)->szPath, (tmp / "A.ASM").c_str());
    EXPECT_EQ(tree->GetSelAbsoult(tree->Root()), 0);
    EXPECT_EQ(tree->GetSelAbsoult(Group(0)), Model()->GetItemIndex(KIV_GROUP_SOURCE));
    // With no selection both queries answer -1; the item data is unsigned, so there it is the
    // value with every bit set.
    tree->Select(nullptr);
    EXPECT_EQ(tree->GetSelItemData(), static_cast<unsigned>(-1));
    EXPECT_EQ(tree->GetSelAbsoult(), -1);

    // Removing with the companion selected removes nothing: only files are removed.
    tree->Select(a->child(0));
    // The result 1 does not mean that something was removed, so the child count is checked as
    // well.
    EXPECT_EQ(tree->RemoveFile(1), 1);
    EXPECT_EQ(Group(0)->childCount(), 2);
    // Delete on the file takes it out of the project, the file stays on disk.
    tree->Select(Group(0)->child(1));
    QTest::keyClick(tree.get(), Qt::Key_Delete);
    ASSERT_EQ(Group(0)->childCount(), 1);
    EXPECT_EQ(Model()->GetItemChildCount(KIV_GROUP_SOURCE), 1);
    EXPECT_TRUE(FileExists(tmp / "B.ASM"));
}

TEST_F(WorkspaceTreeTest, MovingAndDraggingFilesFollowTheModel) {
    NewProject({Source("A.ASM"), Source("B.ASM"), Source("C.ASM")});
    // Reads the order from the tree and from the model and expects them to agree, so each call
    // checks both sides. The model keeps a group's files directly after the group's entry, hence
    // index + 1 + i. One-letter file names make the two strings comparable.
    auto order = [&] {
        std::string s;
        for (int i = 0; i < Group(0)->childCount(); ++i)
            s += CKivTreeCtrl::ItemText(Group(0)->child(i)).substr(0, 1);
        std::string m;
        const int first = Model()->GetItemIndex(KIV_GROUP_SOURCE) + 1;
        for (int i = 0; i < Model()->GetItemChildCount(KIV_GROUP_SOURCE); ++i)
            m += kiv::misc::FileTitle(Model()->GetItem(first + i)->szPath);
        EXPECT_EQ(s, m);
        return s;
    };
    // Asks for the command's state the way a menu does. The first file of a group cannot move up,
    // the second can.
    auto upEnabled = [&] { return kiv::ui::RouteUpdate({tree.get()}, ID_TREE_MOVE_UP).enabled; };
    tree->Select(Group(0)->child(0));
    EXPECT_FALSE(upEnabled());
    tree->Select(Group(0)->child(1));
    EXPECT_TRUE(upEnabled());
    // The selection travels with the moved file, so Shift+Down right afterwards acts on B again
    // and restores the order.
    QTest::keyClick(tree.get(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(order(), "BAC");
    EXPECT_EQ(CKivTreeCtrl::ItemText(tree->SelectedItem()), "B.ASM");
    QTest::keyClick(tree.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(order(), "ABC");

    // Drags start only on files outside the output group.
    EXPECT_FALSE(tree->BeginDrag(tree->Root()));
    EXPECT_FALSE(tree->BeginDrag(Group(0)));
    ASSERT_TRUE(tree->BeginDrag(Group(0)->child(2)));
    // The dragged file lands behind its target, not before it: C dropped on A turns ABC into ACB.
    tree->EndDrag(Group(0)->child(0)); // C dropped on A
    EXPECT_EQ(order(), "ACB");
    EXPECT_EQ(CKivTreeCtrl::ItemText(tree->SelectedItem()), "C.ASM");
    ASSERT_TRUE(tree->BeginDrag(Group(0)->child(1)));
    tree->EndDrag(Group(0)->child(1)); // dropped on itself: nothing moves
    EXPECT_EQ(order(), "ACB");
    // A drop that moves nothing still has to end the drag.
    EXPECT_FALSE(tree->IsDragging());
}

TEST_F(WorkspaceTreeTest, TheCommandLineOpensAProjectFromOutsideOrTheLastOne) {
    NewProject({Source("A.ASM")});
    const std::string file = tmp / "demo.kpf";
    // Closing leaves the project as the manager's active one, which the third case needs: it names
    // no file and expects the last project to open.
    ASSERT_EQ(tree->CloseProject(), 1);
    EXPECT_EQ(tree->Root(), nullptr);
    // A quoted file after the program opens whatever the start-up option says. Build-and-load is
    // expected only where a project opened and action is 1, so the missing none.kpf gives neither.
    // The first line has both options on and still opens nothing, since its program name is not
    // quoted.
    const struct {
        std::string line;
        int openLast, action;
        int opened;
        bool buildAndLoad;
    } cases[] = {
        {"kivora " + file, 1, 1, 0, false},        // no quote at all
        {"\"/usr/bin/kivora\"", 0, 0, 0, false},   // start-up option off
        {"\"/usr/bin/kivora\"  ", 1, 0, 1, false}, // the last active project
        {"\"/usr/bin/kivora\" \"" + file + "\"", 0, 0, 1, false},
        {"\"/usr/bin/kivora\" \"" + file + "\" ", 0, 1, 1, true},
        {"\"/usr/bin/kivora\" \"" + tmp / "none.kpf" + "\"", 0, 1, 0, false},
    };
    for (const auto& c : cases) {
        // Every case starts with no project open. The messages are cleared after the close, so
        // those counted below come from InitDialog.
        tree->CloseProject();
        sent.clear();
        g.pGeneralOption->OpenLastProject = c.openLast;
        g.pGeneralOption->OpenLastProjectAction = c.action;
        EXPECT_EQ(tree->InitDialog(c.line.c_str()), c.opened) << c.line;
        EXPECT_EQ(tree->IsProjectClose(), c.opened ? 0 : 1) << c.line;
        int buildAndLoad = 0;
        for (const Sent& s : sent)
            buildAndLoad += s.message == WM_COMMAND && s.wParam == ID_PROJECT_BUILD_AND_LOAD;
        EXPECT_EQ(buildAndLoad, c.buildAndLoad ? 1 : 0) << c.line;
    }
    ui.Take();
}

TEST_F(WorkspaceTreeTest, ProjectManagerActivatesClosesAndRemovesProjects) {
    NewProject({Source("A.ASM")});
    manager = std::make_unique<CWorkSpaceTree1>();
    ASSERT_TRUE(manager->Create(nullptr));
    QTreeWidgetItem* root = manager->Root();
    ASSERT_TRUE(root);
    ASSERT_GE(root->childCount(), 1);
    const int active = tree->Manager().GetActiveIndex();
    // Manager indexes start at 1 for the first project, while tree children start at 0: active
    // index 1 is child 0.
    QTreeWidgetItem* project = root->child(active - 1);
    EXPECT_EQ(manager->ItemImage(project), CKivTreeCtrl::kImageActive);

    auto enabled = [&](UINT id) { return kiv::ui::RouteUpdate({manager.get()}, id).enabled; };
    // Enter on the root is no project: nothing is sent.
    manager->Select(root);
    QTest::keyClick(manager.get(), Qt::Key_Return);
    EXPECT_EQ(Count(UM_OPEN_PROJECT), 0);
    EXPECT_FALSE(enabled(ID_MANAGER_ACTIVATE));
    // The open active project can be closed but not activated. After CloseProject and a refresh it
    // is the other way round.
    manager->Select(project);
    EXPECT_FALSE(enabled(ID_MANAGER_ACTIVATE));
    EXPECT_TRUE(enabled(ID_MANAGER_CLOSE));
    tree->CloseProject();
    manager->RefreshManager();
    EXPECT_TRUE(enabled(ID_MANAGER_ACTIVATE));
    EXPECT_FALSE(enabled(ID_MANAGER_CLOSE));
    QTest::keyClick(manager.get(), Qt::Key_Return);
    // The frame of this fixture records the request but opens nothing, so the test has to open the
    // project itself before the next part.
    ASSERT_EQ(Count(UM_OPEN_PROJECT), 1);
    EXPECT_EQ(sent.back().text, tmp / "demo.kpf");

    // Removing the active, open project closes it first.
    ASSERT_EQ(tree->OpenProject((tmp / "demo.kpf").c_str()), 1);
    manager->RefreshManager();
    // The item is looked up anew after the refresh instead of relying on the earlier pointer.
    manager->Select(manager->Root()->child(tree->Manager().GetActiveIndex() - 1));
    const int before = tree->Manager().GetProjectCounts();
    // Makes sent[0] the first message of the removal. The close command has to come first, while
    // the project is still in the list.
    sent.clear();
    QTest::keyClick(manager.get(), Qt::Key_Delete);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].message, WM_COMMAND);
    EXPECT_EQ(sent[0].wParam, ID_PROJECT_CLOSE);
    EXPECT_EQ(tree->Manager().GetProjectCounts(), before - 1);
    manager->Select(manager->Root());
    // Delete on the root must leave the list alone: the count stays at before - 1.
    QTest::keyClick(manager.get(), Qt::Key_Delete);
    EXPECT_EQ(tree->Manager().GetProjectCounts(), before - 1);

    // Display modes: checked item and the options' copy.
    EXPECT_TRUE(manager->OnCmdMsg(ID_MANAGER_SHOW_ALIAS));
    EXPECT_EQ(g.pWindowOption->View_Scaffold_DisplayModel, 1);
    EXPECT_EQ(kiv::ui::RouteUpdate({manager.get()}, ID_MANAGER_SHOW_ALIAS).checked, true);
    // The change is announced once, so other windows can pick up the new mode from the option
    // block.
    EXPECT_EQ(Count(UM_OPTIONS_CHANGED), 1);
}

TEST_F(WorkspaceTreeTest, AddedFilesJoinTheirGroupWhichOpens) {
    NewProject({Source("A.ASM")});
    // Collapsed on purpose, so that the expansion checked below can come only from adding the
    // file.
    Group(0)->setExpanded(false);
    const std::vector<std::string> added{Source("B.ASM")};
    // 161 is 0xA1, the code the wizard uses for sources. The vector travels by address, and a
    // local one will do because SendMessage returns after the message is handled.
    SendMessage(tree->GetHwnd(), UM_ADD_FILE, 161, reinterpret_cast<LPARAM>(&added));
    ASSERT_EQ(Group(0)->childCount(), 2);
    EXPECT_EQ(CKivTreeCtrl::ItemText(Group(0)->child(1)), "B.ASM");
    EXPECT_TRUE(Group(0)->isExpanded());
    // The output group takes no files from the add command.
    tree->Select(Group(3));
    // The call returns 1 although nothing is added; the empty request list shows that it gave up
    // before asking for files.
    EXPECT_EQ(tree->AddFile(-1), 1);
    EXPECT_TRUE(ui.requests().empty());
}

// The Project menu's properties with nothing selected in the tree (as right
// after opening a project) show the project's own pages, not an empty set.
TEST_F(WorkspaceTreeTest, PropertiesWithNothingSelectedAreTheProjects) {
    NewProject({Source("A.ASM")});
    // Clearing the selection leaves Qt's current item in place, so that is reset separately.
    tree->clearSelection();
    tree->setCurrentItem(nullptr);
    ASSERT_EQ(tree->SelectedItem(), nullptr);
    tree->DoProjectProperty(-1);
    ASSERT_EQ(host.properties.size(), 1u);
    // Item data 0 with position -1 means the project itself. Once a file is selected, the same
    // call with -1 asks for that file instead.
    EXPECT_EQ(host.properties[0], std::make_pair(0u, -1));
    tree->Select(Group(0)->child(0));
    tree->DoProjectProperty(-1);
    ASSERT_EQ(host.properties.size(), 2u);
    EXPECT_EQ(host.properties[1], std::make_pair(0x21u, 0));
}

TEST_F(WorkspaceTreeTest, AskingForPropertiesOfAFileOutsideTheProjectAddsItToTheChosenGroup) {
    NewProject({Source("A.ASM")}, {Source("first.h")});
    const std::string header = Source("regs.h");
    SendMessage(tree->GetHwnd(), UM_EDIT_ASK_FILE_PROPERTY, reinterpret_cast<WPARAM>(header.c_str()), 0);
    EXPECT_TRUE(host.properties.empty()); // cancelled: nothing added
    EXPECT_EQ(tree->IsFileInProject(header.c_str()), 0);
    // The same message is now answered with the header group, so the file is added before its
    // properties are shown.
    host.addToGroup = 0xA2;
    SendMessage(tree->GetHwnd(), UM_EDIT_ASK_FILE_PROPERTY, reinterpret_cast<WPARAM>(header.c_str()), 0);
    EXPECT_EQ(tree->IsFileInProject(header.c_str()), 1);
    ASSERT_EQ(host.properties.size(), 1u);
    // The position is 1 because first.h already holds position 0 in the header group.
    EXPECT_EQ(host.properties[0], std::make_pair(0x22u, 1));
    EXPECT_EQ(CKivTreeCtrl::ItemText(tree->SelectedItem()), "regs.h");
    // A file of the project goes straight to its properties.
    const std::string source = tmp / "A.ASM";
    SendMessage(tree->GetHwnd(), UM_EDIT_ASK_FILE_PROPERTY, reinterpret_cast<WPARAM>(source.c_str()), 0);
    ASSERT_EQ(host.properties.size(), 2u);
    EXPECT_EQ(host.properties[1], std::make_pair(0x21u, 0));
}

// Chooses the item with command id from the popup about to open, or closes
// the popup when it has no such item.
void ChooseFromNextPopup(UINT id) {
    QTimer::singleShot(0, [id] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) return;
        for (QAction* a : popup->actions())
            if (kiv::ui::CommandOf(a) == id && a->isEnabled()) {
                popup->setActiveAction(a);
                QTest::keyClick(popup, Qt::Key_Return);
                return;
            }
        // Without this the popup would go on waiting for input and the test would hang.
        popup->close();
    });
}

// The right button selects the item under it and the popup's chosen command
// runs once, in both trees.
TEST_F(WorkspaceTreeTest, TheRightButtonSelectsAndAChosenPopupCommandRunsOnce) {
    NewProject({Source("A.ASM")});
    manager = std::make_unique<CWorkSpaceTree1>();
    ASSERT_TRUE(manager->Create(nullptr));
    manager->resize(300, 200);
    // Both views need a size and the file's group must be expanded, because visualItemRect gives a
    // usable rectangle only for items that are laid out and visible.
    tree->resize(300, 200);
    tree->expandAll();
    QTreeWidgetItem* project = manager->Root()->child(tree->Manager().GetActiveIndex() - 1);
    QTreeWidgetItem* file = Group(0)->child(0);
    // The callbacks let one loop drive both trees: runs reads the host's record at the time of the
    // call, and show opens that tree's own popup.
    struct Case {
        CKivTreeCtrl* view;
        kiv::ui::CommandMap* commands;
        QTreeWidgetItem* item;
        UINT id;
        std::function<size_t()> runs;
        std::function<void(const QPoint&)> show;
    } cases[] = {
        {manager.get(), manager.get(), project, ID_MANAGER_PROPERTY, [&] { return host.properties.size(); },
         [&](const QPoint& at) { manager->ShowMenu(at); }},
        {tree.get(), tree.get(), file, ID_TREE_OPEN, [&] { return host.opened.size(); },
         [&](const QPoint& at) { tree->ShowMenu(at); }},
    };
    for (const Case& c : cases) {
        // Starts without a selection, so the item found selected afterwards was selected by the
        // click.
        c.view->Select(nullptr);
        const QPoint at = c.view->visualItemRect(c.item).center();
        QTest::mouseClick(c.view->viewport(), Qt::RightButton, {}, at);
        ASSERT_EQ(c.view->SelectedItem(), c.item) << c.id;
        const size_t before = c.runs();
        ChooseFromNextPopup(c.id);
        c.show(c.view->viewport()->mapToGlobal(at));
        // Exactly one more record is expected. This catches a command that is lost as well as one
        // that runs twice, once from the action and once from the popup's result.
        EXPECT_EQ(c.runs(), before + 1) << c.id;
    }
}

// A watch expression reaches the evaluator by its text's address: the whole
// address, also where it lies above 4 GB (as every heap or stack address does
// on a 64-bit system).
TEST_F(WorkspaceTreeTest, WatchExpressionTextsReachTheEvaluatorAtTheirFullAddress) {
    NewProject({Source("A.ASM")});
    const std::string text = "6 * 7 + 0                      ";
    // Below 4 GB an address cut to 32 bits would still be right, and the test would prove nothing.
    ASSERT_GT(reinterpret_cast<std::uintptr_t>(text.c_str()), std::uintptr_t(0xFFFFFFFFu));
    _WatchItem item;
    // Filled with a pattern so that the expected values, nError 0 among them, must have been
    // written by the evaluator.
    std::memset(&item, 0xCC, sizeof item);
    SendMessage(tree->GetHwnd(), UM_CALC_EXPRESS, reinterpret_cast<WPARAM>(text.c_str()),
                reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(item.nStatus, 15);
    EXPECT_EQ(item.nError, 0);
    EXPECT_EQ(item.Value[0], 42);
}

} // namespace
} // namespace kiv::test
