// Shows one viewer over a tiny program's debug table, for a look on a real
// display: symscope_demo AAA|BBB|CCC DEBUG_TABLE_FILE
#include "abi/DebugToolExports.h"
#include "abi/SharedBuffers.h"
#include "platform/core/ModuleLoader.h"
#include "platform/core/Paths.h"
#include "platform/ui/WidgetWindow.h"

#include <QApplication>
#include <QWidget>

#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    // Exit code 2 means missing arguments; 1 means the viewer was not found or did not answer 1.
    if (argc < 3) return 2;
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<unsigned char> table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QApplication app(argc, argv);
    GLOBALDATA g{};
    kiv::AllocateSharedBuffers(g);
    // The block only borrows the bytes, so the vector has to live until the viewer returns.
    g.pDebugState->pDebugTable = table.data();
    g.pDebugState->nDebugTableSize = std::uint32_t(table.size());
    QWidget main;
    // The viewer needs a main window handle in the block; this one answers 0 to every message.
    kiv::ui::MessageWindow window([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, &main);
    g.pSystemState->hMainWnd = window.hwnd();
    kiv::ModuleHandle module = kiv::LoadModule(kSymscopeLibraryName);
    auto viewer = kiv::FindExportAs<PFN_SymscopeViewer>(module, argv[1]);
    const int result = viewer ? viewer(&g) : 0;
    // The vector owns the table, so the pointer is cleared before the shared buffers go.
    g.pDebugState->pDebugTable = nullptr;
    kiv::FreeSharedBuffers(g);
    return result == 1 ? 0 : 1;
}
