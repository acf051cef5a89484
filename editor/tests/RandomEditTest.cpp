// Random edit sequences with fixed starting values: undo-all gives back the original
// bytes, redo-all the final ones, and the structure words kept up to date
// edit by edit equal a full analysis.
#include "editor/tests/EngineFixture.h"

#include <random>

#include "editor/engine/LineState.h"

using namespace kiv::editor;

namespace {
// The pieces open and close comments, strings, braces and conditionals at random, so one edit can
// change the state of many lines after it. The pieces with bytes above 0x7F are two-byte
// characters, which edits must not split.
const char* const kWords[] = {"x",   "int",    "{",   "}", "(",   ")",        ";",
                              "/*",  "*/",     "//",  " ", "\t",  ":",        "LOOP:",
                              "MOV", "\"s:\"", "'c'", "$", "#if", "\xB0\xA1", "\xC4\xE3\xBA\xC3",
                              "a,b"};

struct Snapshot {
    std::vector<std::string> lines;
    bool operator==(const Snapshot&) const = default;
};

class RandomEdits : public EngineTest {
  protected:
    std::mt19937 rng;

    // Returns 0 to n - 1, so n must be at least 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    std::string RandomText(int maxPieces, bool breaks) {
        std::string s;
        int n = Pick(maxPieces) + 1;
        for (int i = 0; i < n; ++i) {
            s += kWords[Pick(static_cast<int>(std::size(kWords)))];
            if (breaks && Pick(5) == 0) s += Pick(2) ? "\r\n" : "\n";
        }
        // This adds 1500 to 2999 letters, enough in many cases to pass the 2048-byte line limit
        // that Run checks.
        if (Pick(40) == 0) s += std::string(1500 + Pick(1500), 'w'); // now and then an over-long piece
        return s;
    }
    // Allows up to three columns past the end of the line, to exercise edits in the empty space
    // there. Inside the text, a column between the two bytes of a character moves back by one: for
    // a line holding one such character, column 1 becomes 0.
    int Boundary(int line, int col) {
        std::string text = Line(line);
        col = std::min(col, static_cast<int>(text.size()) + 3);
        if (col <= static_cast<int>(text.size()) && !IsCharBoundary(text, col)) --col;
        return col;
    }
    void RandomPosition(int* line, int* col) {
        *line = Pick(buf.GetLastLine() + 1);
        *col = Boundary(*line, Pick(static_cast<int>(Line(*line).size()) + 4));
    }
    Snapshot Take() {
        Snapshot s;
        s.lines = Lines();
        return s;
    }
    // Compares the line states the edits left behind with those of a full analysis. FoldBits are
    // masked on both sides, so differences in folding do not count.
    void ExpectStructureMatchesFullAnalysis(int step) {
        struct State {
            std::uint16_t word;
            std::uint8_t brace, paren;
            bool operator==(const State&) const = default;
        };
        // The states are copied out first, because the full analysis rewrites the same line
        // records.
        std::vector<State> incremental;
        for (int i = 0; i <= buf.GetLastLine(); ++i) {
            const EDITLINEINFO* r = buf.GetLineInfo(i);
            incremental.push_back(
                {static_cast<std::uint16_t>(r->wStructState & ~FoldBits), r->nBraceDepth, r->nParenDepth});
        }
        ASSERT_TRUE(buf.ReanalyseAllLines());
        for (int i = 0; i <= buf.GetLastLine(); ++i) {
            const EDITLINEINFO* r = buf.GetLineInfo(i);
            State full{static_cast<std::uint16_t>(r->wStructState & ~FoldBits), r->nBraceDepth,
                       r->nParenDepth};
            ASSERT_EQ(incremental[i], full) << "step " << step << " line " << i << " text " << Line(i);
        }
    }
    void RandomEdit() {
        if (buf.GetLastLine() > 300) { // keep the text small: cut a long stretch
            Op(kOpDelete, "", 100, 0, buf.GetLastLine() - Pick(50), 0);
            return;
        }
        int sl, sc, el, ec;
        RandomPosition(&sl, &sc);
        RandomPosition(&el, &ec);
        // The two positions are drawn independently, so they are put in order before they serve as
        // a range.
        if (sl > el || (sl == el && sc > ec)) {
            std::swap(sl, el);
            std::swap(sc, ec);
        }
        r.nTopLine = sl;
        switch (Pick(13)) {
        case 0:
        case 1: { // typing a run
            int col = sc;
            for (int k = Pick(4) + 1; k > 0; --k) {
                std::string ch = Pick(6) ? std::string(1, "ab _;("[Pick(6)]) : std::string("\xB0\xA1");
                Op(kOpInsert, ch, sl, col);
                // Advancing by the byte count, 2 for a two-byte character, makes each insert
                // follow directly on the last, as in real typing.
                col += static_cast<int>(ch.size());
            }
            break;
        }
        case 2:
            Op(kOpInsert, RandomText(6, true), sl, sc);
            break;
        case 3:
            Op(kOpDelete, "", sl, sc, el, ec);
            break;
        case 4:
            Op(kOpReplace, RandomText(4, true), sl, sc, el, ec);
            break;
        case 5: {
            int tab = buf.GetTabSize();
            int a = Pick(12), b = Pick(12);
            // The columns a and b run from 0 to 11 and are not ordered, so the block may be given
            // from right to left. The final 1 selects column mode, and the height is held to five
            // lines.
            Op(kOpDelete, "", sl, a, std::min(el, sl + 4), b, 1);
            (void)tab;
            break;
        }
        case 6: {
            std::string block = RandomText(2, false) + "\r\n" + RandomText(2, false);
            SetColumnCopyText(&block);
            Op(kOpInsertBlock, block, sl, sc, sl, sc, 1);
            // The engine was given a pointer to the local block, so it is withdrawn before block
            // goes out of scope.
            SetColumnCopyText(nullptr);
            break;
        }
        case 7:
            // The range ends at column 0 of the line after el, which is one past the last line
            // when el is the last.
            Op(Pick(2) ? kOpIndent : kOpUnindent, "", sl, 0, el + 1, 0);
            break;
        case 8:
            Op(Pick(2) ? kOpComment : kOpUncomment, "", sl, 0, el, 0);
            break;
        case 9: { // move the range below itself or above it
            std::string moved;
            CMemDump dump;
            buf.UpdateLine();
            buf.GetText(dump, sl, sc, el, ec, false);
            moved = dump.ToString();
            int dl, dc;
            RandomPosition(&dl, &dc);
            // The target must lie outside the range, though it may touch either end. A target
            // inside it is skipped, since text cannot be moved into itself.
            bool after = dl > el || (dl == el && dc >= ec);
            bool before = dl < sl || (dl == sl && dc <= sc);
            if (!after && !before) break;
            // A target on the range's last line but beyond its text is skipped too.
            if (dl == el && dc > static_cast<int>(Line(el).size())) break;
            // The move takes its target from the caret fields, while Op fills in only the source
            // range.
            r.nCaretLine = dl;
            r.nCaretCol = dc;
            Op(kOpMove, moved, sl, sc, el, ec);
            break;
        }
        case 10:
            Op(kOpReplaceBlock, RandomText(3, true), sl, sc, el, ec);
            break;
        case 11: { // a multi-step command: one undo group
            buf.UpdateLine();
            // Emptying both histories first leaves just the entries added below, so entry 0 is
            // this step's text.
            host.block.pListTable->nFindText = host.block.pListTable->nReplaceText = 0;
            AddFindHistory(kWords[Pick(static_cast<int>(std::size(kWords)))]);
            AddReplaceHistory(RandomText(2, true));
            r.nStartLine = sl;
            r.nStartCol = sc;
            switch (Pick(5)) {
            case 0:
                buf.DoReplaceAll(false);
                break;
            case 1:
                buf.DoReplace();
                break;
            case 2:
                buf.DoFindRemarkAll();
                break;
            case 3:
                // Casting both arms to void gives the conditional one type, whatever the two calls
                // return.
                buf.GetLanguage() == kLanguageC ? (void)buf.DoPackC() : (void)buf.DoPackAsm();
                break;
            default:
                r.nEndLine = el;
                r.nEndCol = ec;
                r.bColumn = 0;
                buf.ChangeWord(Pick(2), Pick(2), Pick(2));
                break;
            }
            break;
        }
        default:
            Op(kOpInsert, std::string(1, "xyz"[Pick(3)]), sl, sc);
            break;
        }
    }

    // rescanLimit: lines an edit carries a changed state through before it
    // leaves the rest for a later read; checkEvery: edits between checks,
    // so that several such rests wait at once.
    void Run(unsigned start, int language, int steps, bool commitAtEnd,
             int rescanLimit = CEditBufferBase::kRescanLimit, int checkEvery = 1) {
        // A fixed start makes the sequence repeatable, so a reported step can be reached again.
        // The distribution's results may differ between standard libraries, so the same start can
        // give other edits elsewhere.
        rng = std::mt19937(start);
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += RandomText(5, false) + "\n";
        Load(text, language, 4);
        // The limit is set after Load, so it governs only the random edits.
        buf.SetRescanLimit(rescanLimit);
        Snapshot original = Take();
        for (int step = 0; step < steps; ++step) {
            RandomEdit();
            // Step 0 is checked in any case. With checkEvery at 7 the next checks come after steps
            // 7 and 14.
            if (step % checkEvery != 0) continue;
            // A failed ASSERT inside the helper only returns from the helper. This wrapper is what
            // stops Run as well.
            ASSERT_NO_FATAL_FAILURE(ExpectStructureMatchesFullAnalysis(step));
            for (int i = 0; i <= buf.GetLastLine(); ++i) {
                ASSERT_LE(Line(i).size(), 2048u);
            }
        }
        if (commitAtEnd && !buf.UpdateLine()) {
            // Refused only when the heap is full of text the history still holds.
            ASSERT_GT(buf.GetHeapUsed(), CEditBufferBase::kHeapCapacity / 10 * 9);
        }
        // Taken after the optional commit, since this is the text that redoing everything has to
        // reproduce.
        Snapshot final = Take();
        int undos = 0;
        // Undo runs until nothing is left, and the extra call after the loop must then report
        // failure.
        while (buf.IsCanDoUndo()) {
            ASSERT_TRUE(buf.DoUndo()) << "undo " << undos;
            ++undos;
        }
        EXPECT_FALSE(buf.DoUndo());
        // One undo can cover several steps, and some steps change nothing, so the bound is loose:
        // 4000 steps need more than 1000 undos.
        EXPECT_GT(undos, steps / 4); // the sequence really changed the text
        ASSERT_EQ(Take(), original) << "after " << undos << " undos";
        // The step numbers -1 and -2 tell a failure after the undos or the redos from one during
        // the edits.
        ASSERT_NO_FATAL_FAILURE(ExpectStructureMatchesFullAnalysis(-1));
        int redos = 0;
        while (buf.IsCanDoRedo()) {
            ASSERT_TRUE(buf.DoRedo()) << "redo " << redos;
            ++redos;
        }
        // Each undo must have left exactly one redo behind it.
        EXPECT_EQ(redos, undos);
        ASSERT_EQ(Take(), final);
        ASSERT_NO_FATAL_FAILURE(ExpectStructureMatchesFullAnalysis(-2));
    }
};
} // namespace

TEST_F(RandomEdits, CSeed1) {
    Run(1, kLanguageC, 4000, true);
}
TEST_F(RandomEdits, CSeed2WithTypingLeftCached) {
    // Without the commit, typing still pending at the end has to survive the undo and redo passes
    // too.
    Run(2, kLanguageC, 3000, false);
}
TEST_F(RandomEdits, AssemblySeed3) {
    Run(3, kLanguageAsm, 4000, true);
}
TEST_F(RandomEdits, AssemblySeed4WithTypingLeftCached) {
    Run(4, kLanguageAsm, 3000, false);
}
TEST_F(RandomEdits, OtherLanguageSeed5) {
    Run(5, kLanguageOther, 800, true);
}
// Edits that leave most of their rescan for later, read back only now and then.
TEST_F(RandomEdits, CSeed6WithRescansLeftWaiting) {
    // Each edit carries a changed state through 2 lines at most, and checks come every 7 edits, so
    // unfinished rescans from several edits overlap.
    Run(6, kLanguageC, 3000, true, 2, 7);
}
TEST_F(RandomEdits, AssemblySeed7WithRescansLeftWaiting) {
    // Combines a limit of 3 lines and checks every 5 edits with typing left uncommitted at the
    // end.
    Run(7, kLanguageAsm, 3000, false, 3, 5);
}
