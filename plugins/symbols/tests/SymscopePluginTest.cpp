// The viewers as the host uses them: Symscope.so loaded by name from the
// program folder, over a program converted by the build engine and read
// through the debug-information reader.
#include "abi/DebugToolExports.h"
#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "builder/tests/OmfFixtures.h"
#include "outside/symparse/tests/DebugTableFromOmf.h"
#include "platform/core/ModuleLoader.h"
#include "platform/core/Paths.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/ui/ScreenFit.h"

#include <QDialog>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

using keiltest::Bytes;
using keiltest::OmfFile;
namespace fs = std::filesystem;

namespace {

fs::path Artifacts() {
    // KIV_BIN_DIR must be set, since a path cannot be built from a null pointer. The folder is
    // created on demand, so a test can save into it straight away.
    const fs::path folder = fs::path(std::getenv("KIV_BIN_DIR")).parent_path() / "tests/artifacts/symscope";
    fs::create_directories(folder);
    return folder;
}

QStringList Rows(QTreeWidget* tree, int column) {
    QStringList out;
    // The iterator walks depth first, so a nested row comes right after its parent and the result
    // reads like the fully expanded tree.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        out << (*it)->text(column);
    return out;
}

// Sets up what the host would supply: both libraries loaded, a shared block with a converted debug
// table, and a main window that records watch requests. Tests change the block and then call Show,
// which opens a viewer through its export name.
class SymscopePlugin : public ::testing::Test {
  protected:
    void SetUp() override {
        kiv::ui::InstallFontSubstitutes();
        const fs::path bin = std::getenv("KIV_BIN_DIR");
        // The copies must be in the program folder before LoadModule looks for them. Overwriting
        // replaces what an earlier run left there.
        for (const char* lib : {"Symscope.so", "Symparse.so"})
            fs::copy_file(bin / lib, fs::path(kiv::ProgramDir()) / lib, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(kiv::AllocateSharedBuffers(g_));
        module_ = kiv::LoadModule(kSymscopeLibraryName);
        ASSERT_NE(module_, 0u);
        // Asked for by its .dll name although the file just copied is Symparse.so; the loader has
        // to match the two.
        symparse_ = kiv::LoadModule("Symparse.dll");
        ASSERT_NE(symparse_, 0u);

        const std::string main = dir_ / "src/main.c";
        keiltest::FillProject(project_, {main});
        // The fixture nests INNER inside main inside module MAIN, and each opening scope needs its
        // closing record in reverse order. The symbols get different places, public, module,
        // procedure and inner block, so the tests can tell from a name where it came from.
        const Bytes omf = OmfFile()
                              .header()
                              .scope(0, "MAIN")
                              .source("main")
                              .symbols(1, {{"main", omf51::kCode, 0x0100}, {"count", omf51::kData, 0x30, 3}})
                              .symbols(0, {{"state", omf51::kData, 0x40, 3}})
                              .scope(2, "main")
                              .code(0x0100, 0x20)
                              .symbols(0, {{"i", omf51::kData, 0x41, 2}})
                              .scope(2, "INNER")
                              .symbols(0, {{"j", omf51::kIData, 0x90, 4}})
                              .scope(5, "INNER")
                              .scope(5, "main")
                              .scope(3, "MAIN")
                              .end()
                              .bytes();
        kiv::test::WriteFile(dir_ / "prog.omf", std::string(omf.begin(), omf.end()));
        unsigned long size = 0;
        ASSERT_NO_FATAL_FAILURE(
            symparsetest::ConvertToDebugTable(dir_ / "prog.omf", project_, &image_, &size));
        // The block borrows the image; image_ keeps the ownership, so the pointer is good for the
        // length of a test.
        g_.pDebugState->pDebugTable = image_.get();
        g_.pDebugState->nDebugTableSize = std::uint32_t(size);
        size_ = size;
        g_.pSystemState->hSymparse = symparse_;
        g_.pSystemState->hMainWnd = window_.hwnd();
        window_.Register(
            [this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
                // The message carries the expression as a pointer in WPARAM and a number in
                // LPARAM. The text is copied into a string at once, so the record does not depend
                // on the sender's buffer.
                if (m == UM_ADD_WATCH_EXPRESSION)
                    watched_.push_back({reinterpret_cast<const char*>(w), int(l)});
                return 0;
            },
            &main_);
        // The handle is stored again because Register has just bound the window to main_, and the
        // block must carry the handle that belongs to that binding.
        g_.pSystemState->hMainWnd = window_.hwnd();
    }
    void TearDown() override {
        // gtest runs this even after a failed ASSERT in SetUp. The table belongs to image_ or to a
        // test's vector, so the block drops it before the modules and buffers are released.
        g_.pDebugState->pDebugTable = nullptr;
        kiv::FreeModule(module_);
        kiv::FreeModule(symparse_);
        kiv::FreeSharedBuffers(g_);
    }
    // Calls an export; look runs on its modal form, which is then closed.
    int Show(const char* name, const std::function<void(QDialog*)>& look) {
        auto viewer = kiv::FindExportAs<PFN_SymscopeViewer>(module_, name);
        EXPECT_NE(viewer, nullptr) << name;
        if (!viewer) return 0;
        bool looked = false;
        // The viewer blocks in its modal loop until the form closes, so the checks are queued
        // first and run inside that loop. The references in the lambda stay valid because viewer
        // returns before this function does.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only the lambda. Then looked stays false and the check after
            // the viewer call reports the export by name.
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->parentWidget(), &main_) << "owned by the main window";
            // Centred on the screen at the size it shows at, as far as the
            // screen's available area lets it.
            QRect centred = form->frameGeometry();
            centred.moveCenter(form->screen()->geometry().center());
            // The ideal position goes through InsideScreen as well, so a form too large for the
            // available area is compared with where it can really be. Up to 8 pixels of horizontal
            // and vertical offset together are accepted.
            const QPoint off = kiv::ui::InsideScreen(centred) - form->frameGeometry().topLeft();
            EXPECT_LE(off.manhattanLength(), 8) << name << " is off the centre";
            looked = true;
            look(form);
            // Without this click the modal loop would go on and viewer would not return.
            form->findChild<QPushButton*>("Cmd_Cancel")->click();
        });
        const int result = viewer(&g_);
        EXPECT_TRUE(looked) << name;
        return result;
    }

    GLOBALDATA g_{};
    kiv::ModuleHandle module_ = 0, symparse_ = 0;
    kiv::test::TempDir dir_;
    CKivGroup project_;
    std::unique_ptr<unsigned char[]> image_;
    unsigned long size_ = 0;
    // Declared before window_, so it is destroyed after it: members go in reverse order, and the
    // message window is bound to this widget.
    QWidget main_;
    kiv::ui::MessageWindow window_;
    std::vector<std::pair<std::string, int>> watched_;
};

} // namespace

TEST_F(SymscopePlugin, ExportsTheThreeViewersAndNothingElse) {
    // Comparing the whole set also catches a symbol exported by accident, which looking up the
    // three names would not.
    EXPECT_EQ(kiv::test::ModuleExports((fs::path(kiv::ProgramDir()) / "Symscope.so").string()),
              (std::set<std::string>{"AAA", "BBB", "CCC"}));
    // The variable dump's entries are not there.
    EXPECT_EQ(kiv::FindExport(module_, "GetVariable_Count"), nullptr);
    EXPECT_EQ(kiv::FindExport(module_, "GetVariable_Info"), nullptr);
}

TEST_F(SymscopePlugin, NullBlockAnswersOneAndShowsNothing) {
    for (const char* name : {"AAA", "BBB", "CCC"}) {
        auto viewer = kiv::FindExportAs<PFN_SymscopeViewer>(module_, name);
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer(nullptr), 1) << name;
        EXPECT_EQ(QApplication::topLevelWidgets().count(), 1) << "only the test's main window";
    }
}

TEST_F(SymscopePlugin, VariableListHoldsTheProgramsSymbolsAndAddsWatches) {
    // The second pass puts 0 in the block, so the same rows and the same watch must come out when
    // the viewer has to find the reader itself.
    for (kiv::ModuleHandle reader : {symparse_, kiv::ModuleHandle(0)}) {
        // Without a reader kept by the host the viewer loads its own by name.
        g_.pSystemState->hSymparse = reader;
        // Both passes share the fixture, so the first pass's watch has to go before the count of
        // one is checked again.
        watched_.clear();
        EXPECT_EQ(Show("AAA",
                       [&](QDialog* form) {
                           auto* list = form->findChild<QTreeWidget*>("Grd_Variable_List");
                           ASSERT_NE(list, nullptr);
                           // Public symbols come first, then the module's own, then those of its
                           // scopes from the outside in.
                           EXPECT_EQ(Rows(list, 4), (QStringList{"main", "count", "state", "i", "j"}))
                               << Rows(list, 4).join(",").toStdString();
                           EXPECT_EQ(Rows(list, 2).first(), "Public");
                           // Row 1 is count, and the tick box sits in column 1. Only this row is
                           // ticked, so exactly one message is expected.
                           list->topLevelItem(1)->setCheckState(1, Qt::Checked);
                           form->findChild<QPushButton*>("Cmd_AddWatch")->click();
                           form->grab().save(
                               QString::fromStdString((Artifacts() / "aaa-variable-list.png").string()));
                       }),
                  1);
        ASSERT_EQ(watched_.size(), 1u);
        EXPECT_EQ(watched_[0].first, "count");
        EXPECT_EQ(watched_[0].second, 0);
    }
}

TEST_F(SymscopePlugin, CodeMapShowsTheProgramsCode) {
    // The table, kept for the demo program that shows a viewer on a real display.
    kiv::test::WriteFile(Artifacts() / "demo-table.bin",
                         std::string(reinterpret_cast<const char*>(image_.get()), size_));
    EXPECT_EQ(Show("BBB",
                   [&](QDialog* form) {
                       auto* tabs = form->findChild<QTabBar*>("Tab_Bank");
                       ASSERT_NE(tabs, nullptr);
                       EXPECT_GE(tabs->count(), 1);
                       QImage shot = form->grab().toImage();
                       // Cells are 4 pixels wide at zoom 0, so x = 32 * 4 + 2 = 130 falls inside
                       // cell 32, away from its edges. The point is mapped because the picture is
                       // of the whole form.
                       QWidget* grid = form->findChild<QWidget*>("Grd_CodeMap");
                       // 0100H at zoom 0 is cell 32 of row 0: common code, red.
                       EXPECT_EQ(shot.pixelColor(grid->mapTo(form, QPoint(32 * 4 + 2, 2))),
                                 QColor(255, 0, 0));
                       shot.save(QString::fromStdString((Artifacts() / "bbb-code-map.png").string()));
                   }),
              1);
}

TEST_F(SymscopePlugin, ProgramStructureNestsTheScopes) {
    // Selects the 0x0100 style of address that the row checks look for, in place of 0100H.
    g_.pGeneralOption->HexDisplay = 1;
    EXPECT_EQ(Show("CCC",
                   [&](QDialog* form) {
                       auto* tree = form->findChild<QTreeWidget*>("Grd_Program");
                       ASSERT_NE(tree, nullptr);
                       ASSERT_GE(tree->topLevelItemCount(), 1);
                       const QStringList rows = Rows(tree, 0);
                       EXPECT_EQ(rows.first(), "MAIN") << rows.join("\n").toStdString();
                       bool scopeSeen = false, nestedVariable = false;
                       for (const QString& r : rows) {
                           // The code record starts at 0100H and is 20H long, so the last address
                           // is 011FH.
                           scopeSeen |= r.contains("range scope (0x0100 - 0x011F)");
                           nestedVariable |= r.startsWith("j ") && r.contains("idata(0x0090)");
                       }
                       EXPECT_TRUE(scopeSeen) << rows.join("\n").toStdString();
                       EXPECT_TRUE(nestedVariable) << rows.join("\n").toStdString();
                       form->grab().save(
                           QString::fromStdString((Artifacts() / "ccc-program-structure.png").string()));
                   }),
              1);
}

TEST_F(SymscopePlugin, DamagedTablesStillAnswerOne) {
    // Cut and scribbled copies of the table: every viewer opens and closes.
    const std::vector<unsigned char> whole(image_.get(), image_.get() + size_);
    // The cuts give an empty table, a few bytes, a third, a half, and everything but the last
    // byte. With two scribble settings and three viewers that makes 30 forms opened and closed.
    for (std::size_t cut :
         {std::size_t(0), std::size_t(7), whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
        for (bool scribble : {false, true}) {
            std::vector<unsigned char> damaged(whole.begin(), whole.begin() + long(cut));
            if (scribble)
                for (std::size_t i = 16; i < damaged.size(); i += 13)
                    damaged[i] = 0xFF;
            damaged.push_back(0); // never an empty vector's null data
            g_.pDebugState->pDebugTable = damaged.data();
            // The size leaves out the byte added above, so a cut of 0 is a table of size 0 behind
            // a pointer that is not null.
            g_.pDebugState->nDebugTableSize = std::uint32_t(cut);
            for (const char* name : {"AAA", "BBB", "CCC"})
                EXPECT_EQ(Show(name, [](QDialog*) {}), 1)
                    << name << " cut " << cut << " scribbled " << scribble;
        }
    }
    // The vector the block last pointed to ended with its loop pass, so the pointer must not stay
    // behind.
    g_.pDebugState->pDebugTable = nullptr;
}
