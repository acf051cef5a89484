// Loads a generated 200,000-line assembly text, analyses it, and performs
// 10,000 random edits with their reanalysis, then undoes them all.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "editor/engine/EditBuffer.h"
#include "editor/engine/LineState.h"
#include "editor/tests/FakeHost.h"

namespace {
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
// The CPU time of this thread: an edit's own cost, without the time other
// programs on a busy machine take the processor away.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
} // namespace

int main() {
    FakeHost host;
    CEditBuffer buf;
    // Both buffers below work through this one parameter block: positions are written here before
    // each operation.
    UNDORETURN r{};
    buf.SetOperateParam(&r);
    buf.SetLanguage(kLanguageAsm);
    buf.SetTabSize(8);

    std::string text;
    text.reserve(200000 * 32);
    for (int i = 0; i < 200000; ++i) {
        if (i % 25 == 0)
            text += "L" + std::to_string(i) + ":\tMOV\tA,#" + std::to_string(i % 256) + "\t; step\n";
        else if (i % 7 == 0)
            text += "\t; comment line " + std::to_string(i) + "\n";
        else
            text += "\tADD\tA,R" + std::to_string(i % 8) + "\n";
    }
    auto t0 = std::chrono::steady_clock::now();
    r.nStartLine = r.nStartCol = 0;
    buf.OperateDispatch(kOpInsert, text);
    // Keeps the load itself out of the history, so that the undo loop below takes back the edits
    // alone.
    buf.ResetUndoHistory();
    double load = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    buf.ReanalyseAllLines();
    double analyse = Seconds(t0);

    // The fixed seed repeats the same edits on each run with the same standard library, which
    // keeps timings comparable.
    std::mt19937 rng(42);
    // Picks from 0 to n - 1, so n must be at least 1. The callers add 1 to the last line index and
    // to the text length, which also allows the column after the last character.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // Line breaks, halves of a block comment and single brackets are included because their effect
    // can reach past the edited line.
    const char* pieces[] = {"MOV A,R1", "LOOP:", "; x", "/* c", "*/", "\r\nNEW:\tNOP\r\n", "(", ")"};
    double worst = 0, worstWall = 0;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 10000; ++i) {
        auto e0 = std::chrono::steady_clock::now();
        const double c0 = ThreadSeconds();
        int line = pick(buf.GetLastLine() + 1);
        std::string cur;
        buf.GetLineText(line, cur);
        int col = pick(static_cast<int>(cur.size()) + 1);
        r.nStartLine = r.nEndLine = line;
        r.nStartCol = r.nEndCol = col;
        switch (pick(3)) {
        case 0:
            buf.Operate(kOpInsert, pieces[pick(8)]);
            break;
        case 1:
            r.nEndLine = std::min(line + pick(3), buf.GetLastLine());
            r.nEndCol = 0;
            buf.Operate(kOpDelete, "");
            break;
        default:
            buf.Operate(kOpInsert, "x");
            break;
        }
        // Both worst values also include picking the position and fetching the line's text.
        worst = std::max(worst, ThreadSeconds() - c0);
        worstWall = std::max(worstWall, Seconds(e0));
    }
    double edits = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    buf.UpdateLine();
    int undos = 0;
    while (buf.DoUndo())
        ++undos;
    double undo = Seconds(t0);
    std::printf("load 200000 lines:       %.3f s\n", load);
    std::printf("full analysis:           %.3f s (goal < 0.5 s)\n", analyse);
    // The total and the average are wall time, while the worst edit is CPU time: 2 s in total
    // prints as 0.200 ms per edit.
    std::printf(
        "10000 edits + analysis:  %.3f s, %.3f ms per edit, worst %.3f ms (goal < 1 ms; CPU time, the "
        "worst in wall time %.3f ms)\n",
        edits, edits * 1000 / 10000, worst * 1000, worstWall * 1000);
    std::printf("undo all (%d steps):   %.3f s\n", undos, undo);

    // Replace-all of 10,000 matches in a 200,000-line file, next to sed.
    std::string file;
    // Every twentieth line holds one match, which makes 10,000.
    for (int i = 0; i < 200000; ++i)
        file += (i % 20 == 0) ? "\tMOV\tA,TARGET\r\n" : "\tADD\tA,R1\r\n";
    // The process id keeps runs at the same time from sharing a file.
    std::string path = "/tmp/kiv-editor-bench-" + std::to_string(::getpid()) + ".asm";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    CEditBuffer doc;
    doc.SetOperateParam(&r);
    doc.SetLanguage(kLanguageAsm);
    doc.LoadFileLines(path);
    // DoReplaceAll is passed no texts, so both are entered in the histories beforehand.
    kiv::editor::AddFindHistory("TARGET");
    kiv::editor::AddReplaceHistory("OTHER");
    // Clears the positions left by the random edits, since doc shares the block.
    r = {};
    t0 = std::chrono::steady_clock::now();
    doc.DoReplaceAll(false);
    double replaceAll = Seconds(t0);
    int replaced = 0;
    // Counts lines, which equals matches because no line holds more than one. It runs after the
    // clock was read and does not add to the time.
    for (int i = 0; i <= doc.GetLastLine(); ++i) {
        std::string l;
        doc.GetLineText(i, l);
        replaced += l.find("OTHER") != std::string::npos;
    }
    std::string command = "sed -i 's/TARGET/OTHER/g' " + path;
    t0 = std::chrono::steady_clock::now();
    // This time includes starting a shell and sed and reading and rewriting the file, whereas the
    // editor's leaves out loading.
    int rc = std::system(command.c_str());
    double sed = Seconds(t0);
    std::remove(path.c_str());
    std::printf("replace-all %d matches: %.3f s; sed: %.3f s (rc %d); ratio %.1f (goal within 3x)\n",
                replaced, replaceAll, sed, rc, replaceAll / sed);
    // The goals are only printed; missing one does not change the exit code.
    return 0;
}
