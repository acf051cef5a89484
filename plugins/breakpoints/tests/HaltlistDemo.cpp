// Shows the breakpoint manager with a small breakpoint file, for a look on a
// real display: haltlist_demo [PROGRAM_FOLDER]
#include "abi/DebugToolExports.h"
#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/ModuleLoader.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/WidgetWindow.h"

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const fs::path program = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "haltlist-demo";
    fs::create_directories(program / "blink/sys");
    ::setenv("KIVORA_PROGRAM_DIR", program.c_str(), 1);
    // Overwriting lets a rebuilt library replace the copy left in the folder by an earlier run.
    fs::copy_file(fs::path(KIV_BIN_DIR) / "Haltlist.so", program / "Haltlist.so",
                  fs::copy_options::overwrite_existing);
    // Two entries of main.a51, one on and one off, and one of util.a51 without source text, so the
    // list has rows of different kinds to show.
    kiv::WriteFileAtomic(
        (program / "blink/sys/blink.bpf").string(),
        "[main.a51]\r\nLINE 12=TRUE,0,0X1A3,0001B,\"  mov a, #1\"\r\n"
        "LINE 20=FALSE,0,0X30,0001B,\"  sjmp $\"\r\n[util.a51]\r\nLINE 3=TRUE,0,0X20,0001B\r\n");
    // Qt needs the application object before the first QWidget is made further down.
    QApplication app(argc, argv);
    kiv::ui::InstallFontSubstitutes();
    GLOBALDATA g{};
    kiv::AllocateSharedBuffers(g);
    g.pBreakPointBuffer->nBufferSize = 24640;
    g.pBreakPointBuffer->pBreakPointMap = static_cast<std::uint8_t*>(std::calloc(1, 24640));
    // The flag fills the first four bytes of szReserved. HaltlistTest shows the exports refusing
    // to work with 0 or 2 there.
    const std::int32_t enabled = 1;
    std::memcpy(g.pCompileInfo->szReserved, &enabled, sizeof enabled);
    const std::string sys = (program / "blink/sys").string();
    QWidget main;
    kiv::ui::MessageWindow window(
        [&](UINT m, WPARAM w, LPARAM) -> LRESULT {
            // strncpy fills all 255 bytes, padding with zeros, so the sender's buffer must hold at
            // least that many.
            if (m == UM_GET_PROJECT_SYS_PATH && w) std::strncpy(reinterpret_cast<char*>(w), sys.c_str(), 255);
            return 0;
        },
        &main);
    kiv::ModuleHandle module = kiv::LoadModule(kHaltlistLibraryName);
    auto manager = kiv::FindExportAs<PFN_BreakPointManager>(module, "BreakPointManager");
    const int result = manager ? manager(window.hwnd(), &g) : 0;
    kiv::FreeSharedBuffers(g);
    // The manager returns 1 when it is left through its Close button; another result, or an export
    // that was not found, makes the demo exit with 1.
    return result == 1 ? 0 : 1;
}
