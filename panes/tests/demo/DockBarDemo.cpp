// Shows the build pane and the bookmark tree with sample lines, for a look
// under a real X server (xvfb-shot). Keys reach the panes as usual.
#include <QApplication>
#include <QMainWindow>

#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "panes/DockBar.h"
#include "platform/core/Gbk.h"
#include "platform/ui/WidgetWindow.h"
#include "shared/HostHelpers.h"

#include <cstdio>

namespace {

// Value initialisation leaves bHasLocation and nLine at zero, so a line without a file stays free
// of a location. The text goes in as GBK with CR LF at its end, and snprintf cuts an overlong one
// but still terminates it.
_MessageLineItem Line(const char* utf8, int level, const char* file = nullptr, int line = 0) {
    _MessageLineItem item{};
    item.nLevel = level;
    std::snprintf(item.szMessage, sizeof item.szMessage, "%s\r\n", kiv::Utf8ToGbk(utf8).c_str());
    if (file) {
        item.bHasLocation = 1;
        std::snprintf(item.szFile, sizeof item.szFile, "%s", file);
        item.nLine = line;
    }
    return item;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    GLOBALDATA g{};
    kiv::AllocateSharedBuffers(g);
    CBookMarkList bookmarks;
    g.pPaneTable->pBookMarkList = &bookmarks;
    // Answers synchronously through the caller's pointers: l holds the address of a GLOBALDATA
    // pointer to fill, w a buffer of 256 bytes for the path. The window must be registered before
    // the panes are created and start asking.
    kiv::ui::MessageWindow frame([&](UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == UM_GET_GLOBALDATA) *reinterpret_cast<GLOBALDATA**>(l) = &g;
        if (m == UM_GET_PROJECT_SYS_PATH) std::snprintf(reinterpret_cast<char*>(w), 256, "/work/proj/System");
        return 0;
    });
    SetMainFrameWindow(frame.hwnd());

    QMainWindow window;
    window.resize(760, 420);
    auto build = CreateDockBar(DOCKBAR_BUILD, 32460, QStringLiteral("构建窗口"), &window);
    auto marks = CreateDockBar(DOCKBAR_BOOKMARK, 32451, QStringLiteral("书签窗口"), &window);
    build->Create();
    marks->Create();
    window.addDockWidget(Qt::BottomDockWidgetArea, build.get());
    window.addDockWidget(Qt::BottomDockWidgetArea, marks.get());
    window.setCentralWidget(new QWidget);

    const _MessageLineItem lines[] = {
        Line("构建 项目：闪灯", 0), Line("汇编 MAIN.ASM ...", 1),
        Line("MAIN.ASM(12): 错误：未定义的符号 LOOP1", 2, "/work/proj/MAIN.ASM", 12),
        Line("汇编 DELAY.ASM ...", 1), Line("编译结束：1 个错误", 1)};
    // Each record is passed by address; that works because SendMessage returns only after the pane
    // has handled it.
    for (const auto& l : lines)
        SendMessage(build->GetViewHwnd(), UM_ADD_MESSAGE_LINE, 0, reinterpret_cast<LPARAM>(&l));
    SendMessage(build->GetViewHwnd(), UM_GOTO_NEXT_MESSAGE, 0, 0);
    for (int line : {3, 17, 40}) {
        auto* items = new CBookMarkItems;
        items->m_strFileName = line == 40 ? "/work/proj/src/DELAY.ASM" : "/work/proj/MAIN.ASM";
        auto* item = new CBookMarkItem;
        item->nLine = line;
        item->SetText(kiv::Utf8ToGbk("        MOV  A,#0FFH    ; 闪灯主循环"));
        items->Add(item);
        bookmarks.Add(items);
    }
    SendMessage(marks->GetViewHwnd(), UM_UPDATE_VIEW, 0, 0);
    window.show();
    build->View()->setFocus();
    const int result = app.exec();
    // The panes go first, while the frame window and the shared buffers they use still exist.
    build.reset();
    marks.reset();
    SetMainFrameWindow(0);
    // The list is a local of main, so the table drops its pointer before the buffers are freed.
    g.pPaneTable->pBookMarkList = nullptr;
    kiv::FreeSharedBuffers(g);
    return result;
}
