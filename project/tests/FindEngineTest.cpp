// The search engine of find in project and find in files, over a small tree,
// with the find-in-files pane stood in by a message receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/WidgetWindow.h"
#include "project/FindEngine.h"

namespace {

// The fixture builds a small tree of files and links, runs CFindEngine over it and compares what
// the engine reports with fixed expectations. Reports arrive as UM_ADD_MESSAGE_LINE messages at
// the window stored in hSearchWnd, where the receiver copies them into Line records in order of
// arrival. A search sends a header line, then its matches, then a summary, and just the matches
// carry a location. The receiver can also raise the stop request in the middle of a search. The
// rule tests further down call the file type, comment and history code directly, without the tree.
struct Line {
    WPARAM wParam;
    int level;
    std::string text;
    int hasLocation;
    std::string file;
    int line;
    int column;
};

class FindEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(kiv::AllocateSharedBuffers(g));
        std::strcpy(g.pGeneralOption->AsmExtendName, "*.asm;*.a51;*.inc");
        std::strcpy(g.pGeneralOption->CExtendName, "*.c;*.h");
        pane.Register([this](UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg != UM_ADD_MESSAGE_LINE) return 0;
            const auto* item = reinterpret_cast<const _MessageLineItem*>(lp);
            lines.push_back({wp, item->nLevel, item->szMessage, item->bHasLocation, item->szFile, item->nLine,
                             item->reserved4});
            // Just lines with a location count down, so the header cannot use up the count. With
            // stopAfter = 1 the first match sets bStopRequest while the engine is still walking;
            // with 0 the search runs to its end.
            if (stopAfter > 0 && item->bHasLocation && --stopAfter == 0) g.pSystemState->bStopRequest = 1;
            return 0;
        });
        g.pPaneTable->hSearchWnd = pane.hwnd();

        kiv::test::WriteFile(dir / "a.asm",
                             "MOV A,#ab ; load\r\n; comment AB here\r\nnothing\r\nxab abc\r\nCALL _AB_\r\n");
        kiv::test::WriteFile(dir / "sub/b.c", "int ab; // ab\n/* Ab */\n");
        kiv::test::WriteFile(dir / "notes.txt", "ab");
        // One link leads back to the root and one to its own folder. A walk that followed them
        // would report the same files again and exceed the seven expected results.
        std::filesystem::create_directory_symlink(dir.path(), dir / "sub/loop");
        std::filesystem::create_directory_symlink(dir / "sub", dir / "sub/self");
    }
    void TearDown() override { kiv::FreeSharedBuffers(g); }

    std::vector<std::string> Results() const {
        std::vector<std::string> out;
        for (const Line& l : lines)
            if (l.hasLocation) out.push_back(l.text);
        // Directory order is unspecified, so both sides are sorted before they are compared.
        std::sort(out.begin(), out.end());
        return out;
    }

    GLOBALDATA g{};
    kiv::test::TempDir dir;
    kiv::ui::MessageWindow pane;
    std::vector<Line> lines;
    int stopAfter = 0;
};

TEST_F(FindEngineTest, FolderSearchAppliesTheCommentAndWordRules) {
    const std::string a = dir / "a.asm", b = dir / "sub/b.c", t = dir / "notes.txt";
    struct Run {
        const char* name;
        FilesFindOptions options;
        std::vector<std::string> expected;
    };
    FilesFindOptions plain, word, only, ignore;
    word.nWholeWord = 1;
    SetOnlyInComments(only, 1);
    SetIgnoreComments(ignore, 1);
    const std::string a1 = a + "(1): MOV A,#ab ; load\r\n", a2 = a + "(2): ; comment AB here\r\n",
                      a4 = a + "(4): xab abc\r\n", a5 = a + "(5): CALL _AB_\r\n",
                      b1 = b + "(1): int ab; // ab\r\n", b2 = b + "(2): /* Ab */\r\n", t1 = t + "(1): ab\r\n";
    std::vector<Run> runs = {
        {"plain", plain, {a1, a2, a4, a5, b1, b2, t1}},
        {"whole word", word, {a1, a2, a5, b1, b2, t1}},
        {"only in comments", only, {a2, b1, t1}},
        {"ignore comments", ignore, {a1, a4, a5, b1, b2, t1}},
    };
    for (Run& run : runs) {
        SCOPED_TRACE(run.name);
        lines.clear();
        CFindEngine engine(&g);
        const int found = engine.SearchFolder(dir.path(), "ab", "", run.options, true);
        std::sort(run.expected.begin(), run.expected.end());
        EXPECT_EQ(Results(), run.expected);
        EXPECT_EQ(found, static_cast<int>(run.expected.size()));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front().wParam, 0u);
        EXPECT_EQ(lines.front().level, 0);
        // The literal is split before "ab" because a hex escape takes in all hex digits that
        // follow it, and a and b are hex digits.
        EXPECT_EQ(lines.front().text, "\xD4\xDA\xA1\xB0" + dir.path() +
                                          "\xA1\xB1\xD6\xD0\xB2\xE9\xD5\xD2\xA1\xB0"
                                          "ab\xA1\xB1\r\n");
        EXPECT_EQ(lines.back().text,
                  "\xD2\xBB\xB9\xB2\xD5\xD2\xB5\xBD" + std::to_string(found) + "\xB4\xA6\r\n");
        EXPECT_EQ(lines.back().wParam, 1u);
    }
}

TEST_F(FindEngineTest, MatchRecordsCaseAndStop) {
    FilesFindOptions options;
    options.nMatchCase = 1;
    CFindEngine engine(&g);
    EXPECT_EQ(engine.SearchFolder(dir.path(), "AB", "*.asm", options, false), 2);
    EXPECT_EQ(lines.front().wParam, 1u); // the pane is not cleared
    // Entry 0 is the header, so entry 1 is the first match. Lines count from 1 and columns from 0:
    // in "; comment AB here" the A stands at offset 10.
    const Line& m = lines[1];
    EXPECT_EQ(m.level, 1);
    EXPECT_EQ(m.hasLocation, 1);
    EXPECT_EQ(m.file, dir / "a.asm");
    EXPECT_EQ(m.line, 2);
    EXPECT_EQ(m.column, 10);

    // Without subfolders only the top folder's files are searched.
    lines.clear();
    FilesFindOptions flat;
    flat.nSubFolder = 0;
    // The tree's one .c file lies in sub, so a flat search finds nothing.
    EXPECT_EQ(CFindEngine(&g).SearchFolder(dir.path(), "ab", "*.c", flat, true), 0);

    // A stop mid-walk still ends with the summary of what was found so far.
    lines.clear();
    stopAfter = 1;
    FilesFindOptions all;
    CFindEngine stopped(&g);
    EXPECT_EQ(stopped.SearchFolder(dir.path(), "ab", "", all, true), 1);
    EXPECT_EQ(lines.back().text, "\xD2\xBB\xB9\xB2\xD5\xD2\xB5\xBD"
                                 "1\xB4\xA6\r\n");
    // The next search clears the request.
    lines.clear();
    // bStopRequest is still set from the stopped search, and stopAfter has run down to 0. Finding
    // all seven again shows that the engine resets the request itself.
    EXPECT_EQ(CFindEngine(&g).SearchFolder(dir.path(), "ab", "", all, true), 7);
}

TEST_F(FindEngineTest, ProjectSearchGroupsAndTypes) {
    const std::vector<std::string> sources = {dir / "a.asm", dir / "missing.asm", dir / "notes.txt"};
    const std::vector<std::string> headers = {dir / "sub/b.c"};
    ProjectFindOptions o;
    // a.asm gives 4, notes.txt 1 and b.c 2, which makes 7; the missing file adds nothing and does
    // not end the search. Sources alone give 5, headers alone 2.
    EXPECT_EQ(CFindEngine(&g).SearchProject(sources, headers, "ab", "", o, true), 7);
    EXPECT_NE(lines.front().text.find("\xCF\xEE\xC4\xBF\xD6\xD0"), std::string::npos);
    SetOnlySourceGroup(o, 1);
    EXPECT_EQ(CFindEngine(&g).SearchProject(sources, headers, "ab", "", o, true), 5);
    SetOnlyHeaderGroup(o, 1);
    // The two group limits exclude each other: setting one must clear the other, or no file would
    // be left to search.
    EXPECT_EQ(o.nOnlySource, 0);
    EXPECT_EQ(CFindEngine(&g).SearchProject(sources, headers, "ab", "", o, true), 2);
    ProjectFindOptions typed;
    typed.nFileTypeLimit = 1;
    EXPECT_EQ(CFindEngine(&g).SearchProject(sources, headers, "ab", "*.txt", typed, true), 1);
}

TEST(FindEngineRules, FileTypeFilter) {
    struct Case {
        const char* types;
        const char* path;
        bool pass;
    };
    // Patterns are separated by semicolons or blanks, compared without regard to case, and applied
    // to the name after the last slash or backslash. An empty list passes any file, and *.* also
    // passes a name without a dot.
    const Case cases[] = {
        {"*.asm;*.a51", "/p/MAIN.ASM", true},
        {"*.asm;*.a51", "/p/x.a51", true},
        {"*.asm;*.a51", "/p/x.c", false},
        {"", "/p/anything.bin", true},
        {"*.c", "/p/x.cpp", false},
        {"*.c *.h", "/p/x.h", true},
        {"m?in.*", "/p/main.c", true},
        {"m?in.*", "/p/mian2.c", false},
        {"*.*", "/p/noext", true},
        {"ma*", "/p/main", true},
        {"x-y.c", "/p/xzz.c", true},
        {"*.asm", "C:\\p\\A.ASM", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFindEngine::MatchFileType(c.types, c.path), c.pass) << c.types << " " << c.path;
}

TEST(FindEngineRules, CommentMarkersAndLineRules) {
    GLOBALDATA g{};
    ASSERT_TRUE(kiv::AllocateSharedBuffers(g));
    std::strcpy(g.pGeneralOption->AsmExtendName, "*.asm;*.a");
    std::strcpy(g.pGeneralOption->CExtendName, "*.c;*.h");
    CFindEngine engine(&g);
    EXPECT_EQ(engine.CommentMarker("x.A"), ";");
    // ".as" is longer than the listed ".a" and shorter than ".asm", so a comparison by prefix
    // would wrongly accept it.
    EXPECT_EQ(engine.CommentMarker("x.as"), "");
    EXPECT_EQ(engine.CommentMarker("x.H"), "//");
    EXPECT_EQ(engine.CommentMarker("x.txt"), "");
    kiv::FreeSharedBuffers(g);

    FindOptions plain;
    FindOptions word;
    word.nWholeWord = 1;
    // Three occurrences: one result, at the first.
    EXPECT_EQ(CFindEngine::FindInLine("AB AB AB", "AB", "", plain), 0);
    // The AB at offset 1 follows an X and is no whole word, so the search must go on to offset 4.
    EXPECT_EQ(CFindEngine::FindInLine("XAB AB", "AB", "", word), 4);
    // A GBK character whose second byte is an ASCII letter never matches it.
    EXPECT_EQ(CFindEngine::FindInLine("\xB0\x41", "A", "", plain), -1);
    // The result is a byte offset: two bytes for the GBK character and one for the blank put the A
    // at 3.
    EXPECT_EQ(CFindEngine::FindInLine("\xB0\x41 A", "A", "", plain), 3);
}

TEST(FindHistories, StoreAndPrepare) {
    CFindHistory h;
    for (int i = 0; i < 40; ++i)
        h.Store("t" + std::to_string(i));
    // Of 40 stored texts the newest 32 stay, t39 down to t8. Storing t20 again moves it to the
    // front instead of adding a second copy.
    EXPECT_EQ(h.Entries().size(), 32u);
    EXPECT_EQ(h.First(), "t39");
    h.Store("t20");
    EXPECT_EQ(h.First(), "t20");
    EXPECT_EQ(std::count(h.Entries().begin(), h.Entries().end(), "t20"), 1);
    h.Store(std::string(300, 'x'));
    EXPECT_EQ(h.First().size(), 255u);

    _GeneralOption o{};
    std::strcpy(o.AsmExtendName, "*.asm");
    std::strcpy(o.CExtendName, "*.c");
    // Preparing the histories must empty the folder history, so an entry is put there first.
    FolderHistory().Store("/old");
    PrepareFindHistories(o);
    ASSERT_EQ(FileTypeHistory().Entries().size(), 3u);
    EXPECT_EQ(FileTypeHistory().Entries()[0], "*.asm;*.c");
    EXPECT_EQ(FileTypeHistory().Entries()[1], "*.asm");
    EXPECT_EQ(FileTypeHistory().Entries()[2], "*.c");
    EXPECT_TRUE(FolderHistory().Empty());

    auto* lists = new _ListTable{};
    StoreFindText(*lists, "one");
    StoreFindText(*lists, "two");
    // Storing "one" again moves it to slot 0 and leaves the count at 2.
    StoreFindText(*lists, "one");
    EXPECT_EQ(lists->nFindText, 2);
    EXPECT_STREQ(lists->szFindText[0], "one");
    EXPECT_STREQ(lists->szFindText[1], "two");
    delete lists;
}

} // namespace
