// A program built with the system's own assembler and linker, converted by
// the build engine to HEX and to a debug table, downloaded through the debug
// information reader, then run to a breakpoint from the project's breakpoint
// file; the stop is compared with the outside simulator's.
#include "driver/DebugInfoReader.h"
#include "driver/Download.h"
#include "driver/MemoryFiles.h"

#include "builder/KeilImageFiles.h"
#include "builder/KeilOmfConvert.h"
#include "builder/tests/OmfFixtures.h"
#include "builder/tests/QasProgram.h"
#include "driver/tests/DriverRig.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/ModuleLoader.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

using namespace kiv::driver;
using namespace kiv::driver::test;
namespace fs = std::filesystem;

namespace {

// The outside simulator run from reset to a breakpoint: PC and registers.
struct SimulatorStop {
    int pc = -1, a = -1, b = -1, psw = -1, sp = -1, dptr = -1;
    std::string output;
};

SimulatorStop RunSimulator(const std::string& built, unsigned breakAt) {
    // The simulator knows a HEX file by its lower-case extension.
    const std::string hex = built + ".s51.hex";
    fs::copy_file(built, hex, fs::copy_options::overwrite_existing);
    char script[128];
    std::snprintf(script, sizeof script, "break 0x%x\\nrun\\ninfo registers\\nquit\\n", breakAt);
    std::string out = kiv::test::RunShell("printf '" + std::string(script) + "' | timeout 20 s51 -t 8052 '" +
                                          hex + "' 2>&1")
                          .output;
    SimulatorStop s;
    s.output = out;
    auto number = [&](const char* pattern, int& into) {
        std::smatch m;
        if (std::regex_search(out, m, std::regex(pattern))) into = std::stoi(m[1].str(), nullptr, 16);
    };
    number("\\nF 0x([0-9a-fA-F]+)", s.pc);
    number("ACC= 0x([0-9a-fA-F]+)", s.a);
    number("B= 0x([0-9a-fA-F]+)", s.b);
    number("PSW= 0x([0-9a-fA-F]+)", s.psw);
    number("SP 0x([0-9a-fA-F]+)", s.sp);
    number("DPTR= 0x([0-9a-fA-F]+)", s.dptr);
    return s;
}

struct ProgramRig : DriverRig {
    kiv::test::TempDir scratch;
    fs::path root = scratch.path();
    kiv::MessageWindow main;
    std::string systemFolder;
    void SetUp() override {
        DriverRig::SetUp();
        main.Register([this](UINT m, WPARAM w, LPARAM) -> LRESULT {
            if (m != UM_GET_PROJECT_SYS_PATH) return 0;
            std::strncpy(reinterpret_cast<char*>(w), systemFolder.c_str(), 255);
            return 0;
        });
        host.state().hMainWnd = main.hwnd();
    }
    std::uint32_t Register(std::uint32_t address, int count = 1) {
        std::uint8_t data[2] = {}, valid[2] = {};
        _DriverCallBlock b{std::uint32_t(count), address, 3, data, valid};
        EXPECT_EQ(driver->ReadSpace(p, Tq38Driver::Space::Data, &b), 1);
        return count == 1 ? data[0] : std::uint32_t(data[0] | data[1] << 8);
    }
};

} // namespace

TEST_F(ProgramRig, BuiltProgramDownloadsAndStopsAtItsBreakpointLikeTheSimulator) {
    const std::string symparse = kiv::test::BinDir() + "/Symparse.so";
    if (!keiltest::QasToolsPresent() || !fs::exists(symparse) || !kiv::test::HaveTool("s51") ||
        !kiv::test::HaveTool("srec_cat"))
        GTEST_SKIP() << "qas, qlk, Symparse, s51 or srec_cat missing";

    // The project "Blinky": sources in its folder, the breakpoint file in its System folder.
    const fs::path project = root / "Blinky";
    fs::create_directories(project / "System");
    systemFolder = (project / "System").string();
    const std::string linked = keiltest::BuildQasProgram(project.string());
    ASSERT_FALSE(linked.empty()) << "qas or qlk failed";
    const std::string hex = (project / "PROG.HEX").string();
    CKeilHexFile hexWriter;
    ASSERT_EQ(hexWriter.Write(linked.c_str(), hex.c_str()), 0);

    CKivGroup group;
    keiltest::FillProject(group, {(project / "MAIN.ASM").string(), (project / "UTIL.ASM").string()});
    CKeilOmfConvert convert(linked.c_str(), &group);
    unsigned char* image = nullptr;
    const unsigned long size = convert.Convert(image);
    ASSERT_NE(size, 0u) << convert.GetLastError();
    std::unique_ptr<unsigned char[]> owned(image);
    p->pDebugState->pDebugTable = image;
    p->pDebugState->nDebugTableSize = std::uint32_t(size);
    p->pDebugState->bSourceDebug = 1;

    std::string error;
    kiv::ModuleHandle reader = kiv::LoadModuleFromPath(symparse, &error);
    ASSERT_NE(reader, 0u) << error;
    host.state().hSymparse = reader;

    // A breakpoint on "DOUBLE: ADD A,ACC" (UTIL.ASM line 5, 000DH), one whose
    // address the file does not know (MAIN.ASM line 8, 0006H, taken from the
    // program's lines) and one on a line without code (left out).
    ASSERT_TRUE(kiv::WriteFileAtomic(systemFolder + "/Blinky.bpf",
                                     "[UTIL.ASM]\r\nLINE 5=TRUE,0,0XD,0000B,\"DOUBLE: ADD     A,ACC\"\r\n"
                                     "[MAIN.ASM]\r\nLINE 8=FALSE,0,0X0,0000B,\"        MOV     A,#5\"\r\n"
                                     "LINE 2=FALSE,0,0X0,0000B,\"\"\r\n"));

    ASSERT_EQ(DownLoadCode(*driver, p, DebugInfoReader::FromModule(reader)), 1);

    // The emulator's program memory is the HEX file's, and every source line is marked.
    const std::vector<std::uint8_t> built = kiv::test::SrecCatHexBytes(hex, 0, 0x10);
    ASSERT_EQ(built.size(), 0x10u);
    EXPECT_TRUE(std::equal(built.begin(), built.end(), emu.target.cpu().code.begin()));
    for (const auto& line : keiltest::kQasLines)
        EXPECT_TRUE(emu.target.lineStart(std::uint16_t(line.address))) << line.address;
    EXPECT_FALSE(emu.target.lineStart(0x0004));
    for (std::uint16_t a = 0; a < 0x10; ++a)
        EXPECT_EQ(emu.target.breakpointCell(a) != 0, a == 0x000D || a == 0x0006) << a;

    // Saving that range of program memory as HEX gives the build's bytes.
    MemoryFileDialogs dialogs;
    dialogs.askRange = [](GLOBALDATA*, RangeRequest& r) {
        r.start = 0;
        r.length = 0x10;
        return true;
    };
    const std::string saved = (root / "saved.hex").string();
    dialogs.askFileName = [&](GLOBALDATA*, bool, std::string_view, std::string_view) { return saved; };
    ASSERT_EQ(MemoryFiles(*driver, dialogs).Save(p, MemorySpace::Code, 1), 1);
    EXPECT_EQ(kiv::test::SrecCatHexBytes(saved, 0, 0x10), built);

    // The reader names the code at an address.
    std::string name;
    EXPECT_TRUE(FindSymbolName(DebugInfoReader::FromModule(reader), p, SymbolClass::Code, 0x000D, name));
    EXPECT_EQ(name, "DOUBLE");

    // Run: the target stops at the first breakpoint, as the simulator does.
    const std::uint8_t run[] = {0, 0};
    ASSERT_EQ(driver->RunCommand(p, "Cmd_Run", 0, run, 2), 1);
    ASSERT_EQ(driver->ReadState(p), 0);
    const SimulatorStop expected = RunSimulator(hex, 0x0006);
    ASSERT_EQ(expected.pc, 0x0006) << expected.output;
    EXPECT_EQ(host.state().nPcAddress & 0xFFFF, expected.pc);
    EXPECT_EQ(int(Register(0xE0)), expected.a) << expected.output;
    EXPECT_EQ(int(Register(0xF0)), expected.b);
    EXPECT_EQ(int(Register(0xD0)), expected.psw);
    EXPECT_EQ(int(Register(0x81)), expected.sp);
    EXPECT_EQ(int(Register(0x82, 2)), expected.dptr);

    p->pDebugState->pDebugTable = nullptr;
    p->pDebugState->nDebugTableSize = 0;
    host.state().hSymparse = 0;
    kiv::FreeModule(reader);
}
