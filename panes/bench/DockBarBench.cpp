// Pane timings (offscreen): 10,000 build lines against QPlainTextEdit's own
// appendPlainText, a bookmark refresh of 2,000 entries with one changed, a
// function list of 3,000 entries, refreshing four watch panes, expanding a
// large array and reading 128 special function registers.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "panes/DockBar.h"
#include "panes/WorkspaceDockBars.h"
#include "panes/sfr/DockBarSFR.h"
#include "panes/tests/FakeWatchEvaluator.h"
#include "abi/GlobalData.h"
#include "platform/ui/WidgetWindow.h"
#include "shared/HostHelpers.h"

namespace {

// Converts the nanosecond count to fractional milliseconds, so 1,500,000 ns reads as 1.5. The
// timer keeps running, and a second call without restart() would include the time already
// reported.
double Ms(QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Prints the row whether or not the limit holds; a time equal to the limit still counts as met.
// Callers fold the result into ok with &=, so one slow timing neither stops nor hides the later
// ones.
bool Report(const char* what, double ms, double limit) {
    std::printf("%-48s %9.2f ms (limit %.0f ms)%s\n", what, ms, limit, ms <= limit ? "" : "  TOO SLOW");
    return ms <= limit;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    // A non-empty value from the environment is kept, so the timings can also be run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    GLOBALDATA g{};
    kiv::AllocateSharedBuffers(g);
    // Plays the main frame for the panes. Answers travel through the message arguments, the global
    // data as a pointer written to l and the path as text in the buffer at w, while the result
    // stays 0.
    kiv::ui::MessageWindow frame([&](UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == UM_GET_GLOBALDATA) *reinterpret_cast<GLOBALDATA**>(l) = &g;
        if (m == UM_GET_PROJECT_SYS_PATH) std::snprintf(reinterpret_cast<char*>(w), 256, "/work/proj/System");
        return 0;
    });
    SetMainFrameWindow(frame.hwnd());
    bool ok = true;

    // Message view against the plain widget with the same lines; the event
    // loop runs every 100 lines, as a build pumps messages between its steps.
    std::vector<_MessageLineItem> lines(10000);
    QStringList texts;
    for (int i = 0; i < 10000; ++i) {
        _MessageLineItem& item = lines[static_cast<size_t>(i)];
        item.nLevel = 1 + i % 3;
        std::snprintf(item.szMessage, sizeof item.szMessage,
                      "MAIN.ASM(%d): warning W%04d: operand out of range\r\n", i + 1, i % 97);
        item.bHasLocation = 1;
        std::snprintf(item.szFile, sizeof item.szFile, "/work/proj/MAIN.ASM");
        item.nLine = i + 1;
        // The plain widget gets the indent as real characters, three spaces a level, so level 2
        // starts with six. trimmed() drops the CR LF because appendPlainText starts a new
        // paragraph by itself.
        texts.append(QString(3 * item.nLevel, QLatin1Char(' ')) +
                     QString::fromLatin1(item.szMessage).trimmed());
    }
    // Kept outside the block since the message view is judged against it, so the plain widget has
    // to be timed first.
    double plainMs = 0;
    {
        QPlainTextEdit plain;
        plain.resize(600, 300);
        plain.show();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < texts.size(); ++i) {
            plain.appendPlainText(texts[i]);
            if (i % 100 == 99) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        // Handles what is still pending, so that painting the last lines is part of the measured
        // time.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        plainMs = Ms(t);
    }
    {
        CDockBarMessage pane(32460, QStringLiteral("build"));
        pane.Create();
        pane.resize(600, 300);
        pane.show();
        QElapsedTimer t;
        t.start();
        for (size_t i = 0; i < lines.size(); ++i) {
            SendMessage(pane.GetViewHwnd(), UM_ADD_MESSAGE_LINE, 1, reinterpret_cast<LPARAM>(&lines[i]));
            if (i % 100 == 99) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const double ms = Ms(t);
        std::printf("%-48s %9.2f ms\n", "appendPlainText, 10,000 lines", plainMs);
        ok &= Report("message view, 10,000 lines", ms, 1000);
        ok &= Report("  within 2x of appendPlainText", ms, 2 * plainMs);
    }

    // Bookmark refresh: 2,000 entries in 20 files, one text changed.
    {
        // Declared before the pane, so it is destroyed after it; the table's pointer to it is
        // cleared at the end of the block.
        CBookMarkList list;
        for (int f = 0; f < 20; ++f) {
            auto* items = new CBookMarkItems;
            items->m_strFileName = "/work/proj/src/file" + std::to_string(f) + ".asm";
            for (int i = 0; i < 100; ++i) {
                auto* item = new CBookMarkItem;
                item->nLine = i * 3 + 1;
                item->SetText("        MOV  A,#0FFH    ; loop " + std::to_string(i));
                items->Add(item);
            }
            list.Add(items);
        }
        g.pPaneTable->pBookMarkList = &list;
        CDockBarBookMark pane(32451, QStringLiteral("bookmarks"));
        pane.Create();
        pane.resize(600, 300);
        pane.show();
        SendMessage(pane.GetViewHwnd(), UM_UPDATE_VIEW, 0, 0);
        list.GetAt(7)->GetAt(50)->SetText("changed");
        QElapsedTimer t;
        t.start();
        SendMessage(pane.GetViewHwnd(), UM_UPDATE_VIEW, 0, 0);
        ok &= Report("bookmark refresh, 2,000 entries, one changed", Ms(t), 5);
        g.pPaneTable->pBookMarkList = nullptr;
    }

    // Function list of 3,000 entries.
    {
        CFuncSeekItems funcs;
        for (int i = 0; i < 3000; ++i)
            funcs.Add(new CFuncSeekItem(i % 2 ? "void" : "", "func" + std::to_string(i),
                                        i % 2 ? "(int x)" : "", i + 1));
        CDockBarFuncList pane(32454, QStringLiteral("functions"));
        pane.Create();
        pane.resize(300, 400);
        pane.show();
        QElapsedTimer t;
        t.start();
        SendMessage(pane.GetViewHwnd(), UM_UPDATE_VIEW, reinterpret_cast<WPARAM>("/work/proj/main.c"),
                    reinterpret_cast<LPARAM>(&funcs));
        ok &= Report("function list, 3,000 entries", Ms(t), 30);
    }

    // RefreshTree of a 500-file project with nothing changed.
    {
        CWorkSpaceTree2 tree;
        tree.Create(nullptr);
        CKivGroup& model = *tree.Ctrl().GetKivGroup();
        // Fills the record GetItem hands out and counts it only when complete. Clearing it first
        // leaves the fields not set here at 0.
        auto add = [&](unsigned char code, const std::string& path, int image) {
            KivItem* e = model.GetItem();
            std::memset(e, 0, sizeof *e);
            e->nCode = code;
            std::snprintf(e->szPath, sizeof e->szPath, "%s", path.c_str());
            e->nImage = static_cast<std::uint8_t>(image);
            e->nBuildState = code == KIV_FILE_SOURCE ? 2 : 0;
            model.CountAdd(1);
        };
        model.CleanUsedCounts();
        add(0, "bench", 1);
        // A file's code is its group's code plus 0x10. The source group gets 400 files and the
        // header group 100, the 500 of the timing; the remaining groups stay empty.
        for (unsigned char group = KIV_GROUP_SOURCE; group <= KIV_GROUP_OUTPUT; ++group) {
            add(group, "group" + std::to_string(group), 3);
            for (int i = 0; i < (group == KIV_GROUP_SOURCE ? 400 : group == KIV_GROUP_HEADER ? 100 : 0); ++i)
                add(static_cast<unsigned char>(group + 0x10),
                    "/work/proj/src/file" + std::to_string(i) + ".asm", 5);
        }
        // Builds the tree untimed; the same model is passed again below, so the timed call finds
        // nothing changed.
        tree.RefreshTree(&model, 1);
        QElapsedTimer t;
        t.start();
        tree.RefreshTree(&model, 1);
        ok &= Report("RefreshTree, 500 files", Ms(t), 10);
    }

    // Four watch panes of 50 rows, half of them expanded, refreshed once.
    {
        // Answers UM_CALC_EXPRESS with the test evaluator and outlives the panes, which are
        // declared after it.
        kiv::ui::MessageWindow tree([](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            return m == UM_CALC_EXPRESS ? kiv::test::FakeCalc(w, l) : 0;
        });
        g.pPaneTable->hWorkspace2Wnd = tree.hwnd();
        std::vector<std::unique_ptr<CDockBarWatch>> panes;
        for (int p = 0; p < 4; ++p) {
            panes.push_back(std::make_unique<CDockBarWatch>(32461 + p, QStringLiteral("watch")));
            // Stays valid as the vector grows, since only the unique_ptrs move and not the panes.
            CDockBarWatch& pane = *panes.back();
            pane.SetWatchNumb(p);
            pane.Create();
            pane.resize(700, 300);
            pane.show();
            CWatchGridCtrl* grid = pane.GetView();
            for (int i = 0; i < 50; ++i)
                grid->AddExpression((i % 2 ? "i" : "s") + std::to_string(i), -1);
            for (int i = 0; i < 50; i += 2)
                grid->Expand(grid->Rows()[std::size_t(i)].get());
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QElapsedTimer t;
        t.start();
        for (auto& pane : panes)
            SendMessage(pane->GetViewHwnd(), UM_REFRESH_WATCH_VALUES, 0, 0);
        ok &= Report("four watch panes of 50 rows, refreshed", Ms(t), 10);
        t.restart();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::printf("%-48s %9.2f ms\n", "  and painted", Ms(t));

        CWatchGridCtrl* grid = panes[0]->GetView();
        grid->AddExpression("arr", 0);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        t.restart();
        grid->Expand(grid->Rows()[0].get());
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        ok &= Report("expanding an array of 2,048 elements", Ms(t), 50);
        g.pPaneTable->hWorkspace2Wnd = 0;
    }

    // The register pane's flat list of 128 byte registers read once.
    {
        QWidget host;
        // Addresses run from 0x80 to 0xFF in eight groups of 16: i = 17 becomes R017 in G1 at
        // 0x91.
        std::vector<_SfrViewItem> rows(128);
        for (int i = 0; i < 128; ++i) {
            std::snprintf(rows[std::size_t(i)].szGroup, 32, "G%d", i / 16);
            std::snprintf(rows[std::size_t(i)].szName, 16, "R%03d", i);
            rows[std::size_t(i)].nAddress = std::uint32_t(0x80 + i);
            rows[std::size_t(i)].nType = 3;
            rows[std::size_t(i)].nGroupIndex = i / 16;
        }
        _SfrTable table{};
        table.pSfrView = rows.data();
        table.nSfrViewCount = 128;
        g.pSfrTable = &table;
        std::uint8_t image[256] = {};
        // Tied to host, the pane's parent and the place where CDockBarSFR::MainWindow looks first,
        // so the pane's questions and driver calls arrive here.
        kiv::ui::MessageWindow main(
            [&](UINT m, WPARAM, LPARAM l) -> LRESULT {
                if (m == UM_GET_GLOBALDATA) *reinterpret_cast<GLOBALDATA**>(l) = &g;
                if (m != UM_CALL_DRIVER_EXPORT) return 0;
                auto* b = reinterpret_cast<_DriverCallBlock*>(l);
                for (std::uint32_t i = 0; i < b->nCount && b->pValid; ++i) {
                    // Each read raises the byte it returns, so a register read again has a new
                    // value and the timed refresh has rows to update. The mask keeps the index
                    // inside the 256 bytes of image.
                    b->pData[i] = image[(b->nAddress + i) & 0xFF]++;
                    b->pValid[i] = 1;
                }
                return 1;
            },
            &host);
        CDockBarSFR pane(32456, QStringLiteral("sfr"), &host);
        pane.Create();
        host.resize(300, 600);
        pane.resize(300, 600);
        host.show();
        // Builds the rows and, as host is already shown, reads them once, so the timed call below
        // is a second reading.
        pane.RefreshWindow(1);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QElapsedTimer t;
        t.start();
        pane.RefreshWindowData();
        ok &= Report("RefreshWindowData, 128 registers", Ms(t), 5);
        t.restart();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::printf("%-48s %9.2f ms\n", "  and painted", Ms(t));
        g.pSfrTable = nullptr;
    }

    // By now each block has destroyed its panes, so none of them still needs the frame handle or
    // the shared buffers.
    SetMainFrameWindow(0);
    kiv::FreeSharedBuffers(g);
    return ok ? 0 : 1;
}
