// The editor view offscreen at 1280 x 800 on 200,000-line assembly and C
// files: open to the first finished paint, full repaints, Page Down, typed
// characters mid-file (also with every function body hidden) and caret
// moves in a long C function; the open and repaint also for QPlainTextEdit
// with the same text. Then the commands: Find Next from the top to a match
// on the last line, replace-all of 10,000 matches through the view against
// the engine alone, pasting 10,000 lines and opening list members in a file
// of 3,000 labels. Prints medians and worst cases in milliseconds.
#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "editor/engine/EditBuffer.h"
#include "editor/view/EditorDocument.h"
#include "editor/view/KivEditorView.h"
#include "editor/view/tests/EditorViewRig.h"
#include "editor/popups/EditPopups.h"
#include "platform/ui/DocumentArea.h"

using namespace kiv::editor;
using Clock = std::chrono::steady_clock;

namespace {
// Milliseconds as a fraction, taken from a monotonic clock, so a change of the system time during
// a run does not disturb the figures.
double Ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}
struct Stats {
    double median, worst;
};
// Times each call of step on its own and sorts the samples. The median is the element at size / 2,
// for an even count the upper of the two middle ones: 50 samples give t[25], the 26th smallest.
// count has to be at least 1, since an empty list has no element to return.
Stats Measure(int count, const std::function<void()>& step) {
    std::vector<double> t;
    for (int i = 0; i < count; ++i) {
        auto t0 = Clock::now();
        step();
        t.push_back(Ms(t0));
    }
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t.back()};
}
// render() paints at once into the pixmap instead of queueing an update, so the painting falls
// inside the timed step. Creating the pixmap is part of the measured time.
void Paint(QWidget* w) {
    QPixmap pm(w->size());
    w->render(&pm);
}
std::string AsmText() {
    std::string text;
    for (int i = 0; i < 200000; ++i) {
        if (i % 25 == 0)
            text += "L" + std::to_string(i) + ":\tMOV\tA,#" + std::to_string(i % 256) + "\t; step\r\n";
        else
            text += "\tADD\tA,R" + std::to_string(i % 8) + "\r\n";
    }
    return text;
}
std::string CText(int functionLines) {
    std::string text;
    int line = 0;
    for (int f = 0; line < 200000; ++f) {
        const int body = f == 10 ? functionLines : 18;
        text += "void f" + std::to_string(f) + "(int a)\r\n{\r\n";
        for (int k = 0; k < body; ++k)
            text += "    a = a + " + std::to_string(k) + "; /* \xD6\xD0 */\r\n";
        text += "}\r\n";
        line += body + 3;
    }
    return text;
}
} // namespace

int main(int argc, char** argv) {
    // The platform plugin is picked when QApplication is constructed, so the default has to be in
    // the environment before that. A platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared before the document area, so it is destroyed after the area.
    test::EditorRig rig;
    rig.fake.block.pDebugState->bSourceDebug = 0;
    const std::string dir = std::filesystem::temp_directory_path() / "kiv-view-bench";
    std::filesystem::create_directories(dir);
    const std::string asmPath = dir + "/BIG.ASM", cPath = dir + "/BIG.C";
    // Binary mode keeps the \r\n pairs as they were built. The temporary stream closes at the end
    // of the statement, so the file is complete before it is opened below.
    std::ofstream(asmPath, std::ios::binary) << AsmText();
    std::ofstream(cPath, std::ios::binary) << CText(5000);

    kiv::ui::DocumentArea area;
    area.AddDocTemplate(MakeEditorDocTemplate());
    area.resize(1280, 800);
    area.show();

    for (const std::string& path : {asmPath, cPath}) {
        auto t0 = Clock::now();
        auto* doc = qobject_cast<EditorDocument*>(area.OpenDocumentFile(path));
        if (!doc) return 1;
        area.ActiveFrame()->showMaximized();
        auto* v = qobject_cast<CKivEditorView*>(area.ActiveView());
        Paint(v);
        const double open = Ms(t0);
        // Given the view's size, so that both widgets paint the same number of pixels.
        QPlainTextEdit plain;
        plain.resize(v->size());
        // The file is read and decoded before the clock starts again. The QPlainTextEdit figure
        // therefore covers setting the text, showing and painting, while the view's open time also
        // includes loading the file.
        std::ifstream in(path, std::ios::binary);
        const QString text = QString::fromLatin1(std::string(std::istreambuf_iterator<char>(in), {}));
        t0 = Clock::now();
        plain.setPlainText(text);
        plain.show();
        Paint(&plain);
        const double plainOpen = Ms(t0);
        const Stats repaint = Measure(50, [&] { Paint(v); });
        const Stats plainRepaint = Measure(50, [&] { Paint(&plain); });
        plain.hide();
        v->setFocus();
        // Unlike the repaint test, the page moves on before each paint. 200 steps do not run out
        // of text unless a page holds 1,000 lines or more.
        const Stats pageDown = Measure(200, [&] {
            QTest::keyClick(v, Qt::Key_PageDown);
            Paint(v);
        });
        v->MoveOnly(100000, 1);
        // Nothing moves the caret back between keystrokes, so they pile up on one line and later
        // samples work on a longer line than early ones.
        const Stats typing = Measure(2000, [&] {
            QTest::keyClick(v, Qt::Key_X);
            Paint(v);
        });
        std::printf("%s: open %.1f ms (QPlainTextEdit %.1f), repaint %.2f ms (QPlainTextEdit %.2f), "
                    "Page Down %.2f ms, typing %.2f ms median %.2f worst\n",
                    path.c_str(), open, plainOpen, repaint.median, plainRepaint.median, pageDown.median,
                    typing.median, typing.worst);
        if (path == cPath) {
            rig.fake.block.pEditorOption->StructView_C = 1;
            doc->EditorDoc().SetAllFunctionsState(true);
            v->SetStructViewActive(true);
            v->MoveOnly(v->AdjustLine(100000, true), 0);
            const Stats hidden = Measure(2000, [&] {
                QTest::keyClick(v, Qt::Key_X);
                Paint(v);
            });
            v->MoveOnly(v->GetViewMinLine(), 0);
            const Stats hiddenPage = Measure(200, [&] {
                QTest::keyClick(v, Qt::Key_PageDown);
                Paint(v);
            });
            doc->EditorDoc().SetAllFunctionsState(false);
            // The bodies were shown again through the engine's document, not through the view, so
            // the view has to count its visible lines anew before the caret moves.
            v->RecountVisibleLines();
            v->MoveOnly(200, 4);
            const Stats moves = Measure(2000, [&] { QTest::keyClick(v, Qt::Key_Down); });
            std::printf("%s: typing with bodies hidden %.2f ms median %.2f worst, Page Down with bodies "
                        "hidden %.2f ms median, caret moves in a long function %.2f ms median\n",
                        path.c_str(), hidden.median, hidden.worst, hiddenPage.median, moves.median);
        }
        // The typed text is to be dropped, so the document is marked unmodified before it closes.
        // processEvents then handles what the close left in the queue before the next file opens.
        doc->SetModifiedFlag(false);
        doc->OnCloseDocument();
        QApplication::processEvents();
    }

    // --- commands on a 200,000-line file with 10,000 lines holding "FOO"
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += i % 20 == 7 ? "\tMOV\tFOO,A\r\n" : "\tADD\tA,R" + std::to_string(i % 8) + "\r\n";
    // The only match for UNIQUEEND is on the line after the 200,000 others, so a search from the
    // top has to cross the whole file.
    text += "\tSJMP\tUNIQUEEND\r\n";
    const std::string cmdPath = dir + "/CMD.ASM";
    std::ofstream(cmdPath, std::ios::binary) << text;
    // Paints once before returning, so the first paint of a fresh view does not count in the
    // timings that follow.
    auto open = [&](const std::string& path) {
        auto* doc = qobject_cast<EditorDocument*>(area.OpenDocumentFile(path));
        area.ActiveFrame()->showMaximized();
        auto* v = qobject_cast<CKivEditorView*>(area.ActiveView());
        Paint(v);
        return std::make_pair(doc, v);
    };
    auto close = [&](EditorDocument* doc) {
        doc->SetModifiedFlag(false);
        doc->OnCloseDocument();
        QApplication::processEvents();
    };
    {
        auto [doc, v] = open(cmdPath);
        AddFindHistory("UNIQUEEND");
        const Stats find = Measure(20, [&] {
            // A find leaves the caret at the match on the last line. Without the reset and the
            // move to the top, the next sample would not search the whole file again.
            v->ResetBlock();
            v->MoveOnly(0, 0);
            v->DoFindNext();
            Paint(v);
        });
        // Replace-all of the 10,000 matches, with the repaint.
        AddFindHistory("FOO");
        AddReplaceHistory("BAR");
        v->ResetBlock();
        v->MoveOnly(0, 0);
        auto t0 = Clock::now();
        v->DoReplaceAll(false);
        Paint(v);
        const double viewReplace = Ms(t0);
        // Guards against a replace that did nothing and looks fast for that reason; the result
        // line then says NOT REPLACED.
        const bool replaced = v->GetLineText(7).find("BAR") != std::string::npos;
        close(doc);
        // The engine alone on the same text, in the same language (an
        // assembly file's changed lines are analysed either way).
        double engineReplace = 0;
        {
            ::FakeHost engineHost;
            CEditBuffer engine;
            engine.SetLanguage(kLanguageAsm);
            UNDORETURN r{};
            engine.SetOperateParam(&r);
            engine.OperateDispatch(kOpInsert, text);
            // The text was loaded through an insert operation, so the undo history is cleared to
            // let the replace start without it.
            engine.ResetUndoHistory();
            AddFindHistory("FOO");
            AddReplaceHistory("BAR");
            r = {};
            t0 = Clock::now();
            engine.DoReplaceAll(false);
            engineReplace = Ms(t0);
        }
        // The engine's own host is gone by now. The rig's host is put back before the parameter
        // block is fetched again, because the sections below work with the rig once more.
        SetEditorHost(&rig.host);
        SetGlobalData(nullptr);
        FetchParameterBlock();
        // The factor is the view's time over the engine's; 1.00x would mean that the view and its
        // one repaint cost nothing extra.
        std::printf("commands: Find Next to the last line %.2f ms median %.2f worst; replace-all of 10,000 "
                    "matches through the view %.1f ms, engine alone %.1f ms (%.2fx)%s\n",
                    find.median, find.worst, viewReplace, engineReplace, viewReplace / engineReplace,
                    replaced ? "" : " (NOT REPLACED)");
    }
    {
        // Pasting 10,000 lines.
        auto [doc, v] = open(cmdPath);
        std::string lines;
        for (int i = 0; i < 10000; ++i)
            lines += "\tMOV\tA,#" + std::to_string(i % 256) + "\r\n";
        QApplication::clipboard()->setText(QString::fromLatin1(lines));
        v->MoveOnly(100000, 0);
        // The undo takes the pasted lines out again, so that samples start from a file of the same
        // length instead of one 10,000 lines longer. It comes after the paint, so what is painted
        // is the pasted text.
        const Stats paste = Measure(10, [&] {
            v->BlockPaste();
            Paint(v);
            v->DoUndo();
        });
        close(doc);
        std::printf("commands: pasting 10,000 lines %.1f ms median %.1f worst (with its undo)\n",
                    paste.median, paste.worst);
    }
    {
        // List members in a file of 3,000 labels.
        std::string labels;
        for (int i = 0; i < 3000; ++i)
            labels += "LBL" + std::to_string(i) + ":\tNOP\r\n";
        labels += "\r\n";
        const std::string labelPath = dir + "/LABELS.ASM";
        std::ofstream(labelPath, std::ios::binary) << labels;
        rig.fake.block.pDebugOption->ShowListMember = 1;
        rig.fake.block.pDebugOption->ShowListMemberStye = 2;
        auto [doc, v] = open(labelPath);
        // Builds the table for the labels ahead of the measurement, which keeps that work out of
        // the timed steps.
        doc->EditorDoc().ProduceVarTable(labelPath, false);
        v->MoveOnly(3000, 0);
        const Stats list = Measure(20, [&] {
            // Closes the list of the previous sample, so that the step measures opening it and not
            // a list already on screen.
            v->HideListMembers();
            v->DoShowListMember();
            Paint(v->ListMembers());
        });
        // Read before the document closes, since the list is reached through its view. Printing
        // the count shows how full the measured list was.
        const int entries = v->ListMembers()->State().Count();
        close(doc);
        std::printf("commands: opening list members with %d entries %.2f ms median %.2f worst\n", entries,
                    list.median, list.worst);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
