// The example program examples/blink built by the system's own assembler and
// linker, its debug table from the build engine, and the driver plug-in
// talking to the emulator stand-in on a pseudo-terminal: the editor's
// breakpoint, program-counter and run-to-caret commands reach the target.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "abi/DriverExports.h"
#include "builder/KeilOmfConvert.h"
#include "builder/tests/OmfFixtures.h"
#include "builder/tests/QasProgram.h"
#include "driver/WorkBuffer.h"
#include "driver/tests/PluginRig.h"
#include "editor/engine/EditBuffer.h"
#include "editor/engine/LineState.h"
#include "editor/view/tests/EditorWidgetFixture.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/core/ModuleLoader.h"
#include "platform/ui/Images.h"

using namespace kiv::editor;
using namespace kiv::editor::test;
namespace fs = std::filesystem;

namespace {

int LineOf(CKivEditorView* v, const std::string& text) {
    for (int i = 0; i <= v->Buffer().GetLastLine(); ++i)
        if (v->GetLineText(i).find(text) != std::string::npos) return i;
    return -1;
}

std::string PcOf(const std::string& state) {
    const std::size_t at = state.find("pc=");
    return at == std::string::npos ? "" : state.substr(at + 3, 4);
}

TEST_F(EditorWidgets, BlinkDebugsThroughTheDriverAndTheEmulator) {
    const char* source = std::getenv("KIV_SOURCE_DIR");
    const std::string symparse = kiv::test::BinDir() + "/Symparse.so";
    if (!keiltest::QasToolsPresent() || !source || !fs::exists(symparse))
        GTEST_SKIP() << "qas, qlk, Symparse or the sources missing";
    kiv::driver::test::LoadedPlugin plugin;
    ASSERT_NO_FATAL_FAILURE(plugin.Load());
    kiv::driver::test::EmulatorOnPty& emulator = *plugin.emulator;

    // Build examples/blink.
    const fs::path project = fs::path(dir.path()) / "Blink";
    fs::create_directories(project / "System");
    for (const char* f : {"MAIN.ASM", "DELAY.ASM"})
        fs::copy_file(fs::path(source) / "examples/blink/BLINK" / f, project / f);
    const std::string qas = keiltest::BuiltTool("qas"), qlk = keiltest::BuiltTool("qlk");
    const std::string cmd = "cd '" + project.string() + "' && '" + qas + "' MAIN.ASM DEBUG >/dev/null && '" +
                            qas + "' DELAY.ASM DEBUG >/dev/null && '" + qlk +
                            "' MAIN.OBJ,DELAY.OBJ TO BLINK >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string linked = (project / "BLINK").string();
    const std::string main = (project / "MAIN.ASM").string();
    CKivGroup group;
    keiltest::FillProject(group, {main, (project / "DELAY.ASM").string()});
    CKeilOmfConvert convert(linked.c_str(), &group);
    unsigned char* image = nullptr;
    const unsigned long size = convert.Convert(image);
    ASSERT_NE(size, 0u) << convert.GetLastError();
    std::unique_ptr<unsigned char[]> owned(image);

    // The parameter block as the main program fills it for a debug session.
    GLOBALDATA& b = rig.fake.block;
    // The block frees its work buffer with the fake host, as the program's does.
    b.pDriverBuffer->pWorkBuffer = std::calloc(1, kiv::driver::kWorkBufferSize);
    ASSERT_NE(b.pDriverBuffer->pWorkBuffer, nullptr);
    b.pSystemState->hMainWnd = rig.mainWindow.hwnd();
    b.pDebugState->pDebugTable = image;
    b.pDebugState->nDebugTableSize = std::uint32_t(size);
    b.pDebugState->bSourceDebug = 1;
    std::string error;
    const kiv::ModuleHandle driver = plugin.module;
    const kiv::ModuleHandle reader = kiv::LoadModuleFromPath(symparse, &error);
    ASSERT_NE(reader, 0u) << error;
    b.pSystemState->hDriver = driver;
    b.pSystemState->hSymparse = reader;
    // However the test ends, the block lets go of the table and the modules
    // before they go.
    struct Release {
        std::function<void()> run;
        ~Release() { run(); }
    } release{[&] {
        rig.host.realDriver = false;
        b.pSystemState->hDriver = 0;
        b.pSystemState->hSymparse = 0;
        b.pDebugState->pDebugTable = nullptr;
        b.pDebugState->nDebugTableSize = 0;
        kiv::FreeModule(reader);
        kiv::FreeModule(driver);
    }};
    auto driveFree = kiv::FindExportAs<PFN_DriverSession>(driver, "DriveFree");
    auto readState = kiv::FindExportAs<PFN_DriverSession>(driver, "Read_State");
    auto download = kiv::FindExportAs<PFN_DriverSession>(driver, "DownLoadCode");
    auto getBreak = kiv::FindExportAs<int (*)(GLOBALDATA*, int, int)>(driver, "GetBreakPoint");
    ASSERT_TRUE(driveFree && readState && download && getBreak);
    ASSERT_NO_FATAL_FAILURE(plugin.Connect(&b));
    ASSERT_EQ(download(&b), 1);
    rig.host.realDriver = true;

    // MAIN.ASM in the project, with its code addresses.
    rig.languages[main] = 0x10001;
    b.pWindowOption->View_BreakPointStyle = 1; // breakpoints as icons
    rig.projectSysPath = (project / "System").string();
    EditorDocument* doc = Open(main);
    ASSERT_NE(doc, nullptr);
    doc->EditorDoc().LoadFormatData(main);
    CKivEditorView* v = View();
    v->setFocus();
    const int inc = LineOf(v, "INC     COUNT"), next = LineOf(v, "MOV     R7,COUNT");
    ASSERT_GE(inc, 0);
    const EDITLINEINFO* incInfo = v->Buffer().GetLineInfo(inc);
    const EDITLINEINFO* nextInfo = v->Buffer().GetLineInfo(next);
    ASSERT_TRUE(incInfo->wMarkState & HasCode);
    const int incAddress = int(incInfo->nAddress), nextAddress = int(nextInfo->nAddress);

    // F2 on "INC COUNT": a driver breakpoint, and icon 235 in the margin.
    v->MoveOnly(inc, 0);
    Key(Qt::Key_F2);
    EXPECT_EQ(getBreak(&b, 0, incAddress), 1);
    EXPECT_TRUE(incInfo->wMarkState & HasBreakpoint);
    QApplication::processEvents();
    const QImage shot = v->grab().toImage();
    shot.save(kiv::test::ArtifactFolder(QStringLiteral("editor")) + "/blink_breakpoint.png");
    const QImage icon = kiv::ui::ResourceImage(235).toImage().convertToFormat(QImage::Format_ARGB32);
    const int ch = v->Grid().CellHeight();
    const int row = inc - v->m_nVertHead;
    const int x = v->Margin().BreakpointX() + 2, y = row * ch + (ch - 16) / 2;
    int same = 0;
    for (int dy = 0; dy < 16; ++dy)
        for (int dx = 0; dx < 16; ++dx)
            if (qAlpha(icon.pixel(dx, dy)) == 255) same += shot.pixel(x + dx, y + dy) == icon.pixel(dx, dy);
    EXPECT_GT(same, 30) << "icon 235 on the breakpoint line";

    // Ctrl+N: the emulator's program counter moves to the line.
    Key(Qt::Key_N, Qt::ControlModifier);
    char pc[8];
    std::snprintf(pc, sizeof pc, "%04X", incAddress);
    EXPECT_EQ(PcOf(emulator.Ask("state")), pc);

    // F4 on the next line runs there; the step refresh puts the caret on the stop.
    v->MoveOnly(next, 0);
    Key(Qt::Key_F4);
    kiv::driver::test::ReadStateUntil(readState, &b,
                                      [&] { return (b.pSystemState->nPcAddress & 0xFFFF) == nextAddress; });
    EXPECT_EQ(b.pSystemState->nPcAddress & 0xFFFF, nextAddress);
    v->MoveOnly(0, 0);
    ::SendMessage(v->GetSafeHwnd(), UM_EDIT_FRESH_STEP, 0, 0);
    EXPECT_EQ(v->m_nCaretLine, next);

    // F2 on a comment line only toggles the line's bit.
    v->MoveOnly(0, 0);
    Key(Qt::Key_F2);
    EXPECT_TRUE(v->Buffer().GetLineInfo(0)->wMarkState & HasBreakpoint);
    EXPECT_EQ(getBreak(&b, 0, 0), 0);

    rig.host.realDriver = false;
    EXPECT_EQ(driveFree(&b), 1);
}

} // namespace
