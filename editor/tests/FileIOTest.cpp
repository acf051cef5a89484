/*
 * Checks how the engine loads text files, writes them back, and refuses those it cannot take. The
 * usual path is to write exact bytes to a temporary file, load it with LoadFileLines, compare the
 * lines, then compare the bytes from WriteAllLines. Options are changed through host.block between
 * steps, since the engine consults them at load or save time. After a refused load the tests check
 * that the earlier text is still there.
 */
#include "editor/tests/EngineFixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "editor/engine/LineState.h"
#include "platform/testing/PipeWatchdog.h"
#include "platform/testing/TestSupport.h"

using namespace kiv::editor;

namespace {
// Binary mode keeps the bytes as given, so no platform turns a line feed into something else.
std::string TempFile(const std::string& name, const std::string& bytes) {
    std::string path = ::testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
using kiv::test::ReadFile;
} // namespace

using FileIO = EngineTest;

TEST_F(FileIO, LineEndingsRoundTrip) {
    // Saving puts CR LF between lines and nothing after the last one. A file that ended in a line
    // break is therefore held with an empty last line: "a\nb\n" loads as a, b and "", and saves as
    // "a\r\nb\r\n". A 0x1A byte is dropped at the end of the file but kept in the middle.
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> lines;
        std::string saved;
    } cases[] = {
        {"crlf", "a\r\nb", {"a", "b"}, "a\r\nb"},
        {"crlf-trailing", "a\r\nb\r\n", {"a", "b", ""}, "a\r\nb\r\n"},
        {"lf", "a\nb", {"a", "b"}, "a\r\nb"},
        {"lf-trailing", "a\nb\n", {"a", "b", ""}, "a\r\nb\r\n"},
        {"lone-cr", "a\rxb", {"a", "xb"}, "a\r\nxb"}, // a lone CR breaks the line and swallows nothing
        {"cr-at-end", "ab\r", {"ab", ""}, "ab\r\n"},
        {"empty", "", {""}, ""},
        {"mid-1a", std::string("a\x1A") + "b", {std::string("a\x1A") + "b"}, std::string("a\x1A") + "b"},
        {"end-1a", "a\r\n\x1A", {"a", ""}, "a\r\n"},
        {"blank-lines", "\r\n\r\n", {"", "", ""}, "\r\n\r\n"},
    };
    for (const auto& c : cases) {
        std::string path = TempFile(std::string("le-") + c.name, c.file);
        ASSERT_TRUE(buf.LoadFileLines(path)) << c.name;
        EXPECT_EQ(Lines(), c.lines) << c.name;
        std::string out;
        ASSERT_TRUE(buf.WriteAllLines(out));
        EXPECT_EQ(out, c.saved) << c.name;
    }
}

TEST_F(FileIO, LongLinesWrapOnACharacterBoundaryWithoutEmptyLines) {
    // FakeHost sets a limit of 2048 bytes. In the first line that limit falls between the two
    // bytes of a character, so the break moves back to 2047 and the whole character starts the
    // next line. The second line has 2049 bytes and splits into 2048 and 1.
    std::string line = std::string(2047, 'a') + "\xB0\xA1" + "bc";
    std::string path = TempFile("long", line + "\r\n" + std::string(2049, 'z') + "\r\nend");
    ASSERT_TRUE(buf.LoadFileLines(path));
    EXPECT_EQ(Lines(), (std::vector<std::string>{std::string(2047, 'a'),
                                                 "\xB0\xA1"
                                                 "bc",
                                                 std::string(2048, 'z'), "z", "end"}));
    EXPECT_TRUE(buf.GetCutLines().empty());
    // With LineTooLong at 0 the excess is dropped instead of wrapped.
    host.block.pEditorOption->LineTooLong = 0;
    ASSERT_TRUE(buf.LoadFileLines(path));
    EXPECT_EQ(Lines(), (std::vector<std::string>{std::string(2047, 'a'), std::string(2048, 'z'), "end"}));
    // The cut lines are known by their line in the file and the bytes read.
    ASSERT_EQ(buf.GetCutLines().size(), 2u);
    EXPECT_EQ(buf.GetCutLines()[0].line, 1);
    // 2047 letters, a two-byte character and "bc" make 2051 bytes. The line break is not counted.
    EXPECT_EQ(buf.GetCutLines()[0].length, 2051u);
    EXPECT_EQ(buf.GetCutLines()[1].line, 2);
    EXPECT_EQ(buf.GetCutLines()[1].length, 2049u);
}

TEST_F(FileIO, TrimAndTabConversions) {
    host.block.pEditorOption->AutoRTrim = 1;
    std::string path = TempFile("trim", "x  \r\n\ty \t\r\n");
    ASSERT_TRUE(buf.LoadFileLines(path));
    // Only blanks and tabs at the end of a line go, so the leading tab of the second line stays.
    // Trimming during the load does not count as a modification.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"x", "\ty", ""}));
    EXPECT_FALSE(buf.IsModified());
    host.block.pEditorOption->AutoRTrim = 0;
    buf.SetTabSize(4);
    path = TempFile("tabs", "        a\r\n\tb");
    ASSERT_TRUE(buf.LoadFileLines(path));
    // The conversion shows up in the written bytes. With a tab size of 4, mode 2 turns eight
    // blanks into two tabs, and mode 1 turns each leading tab here into four blanks.
    host.block.pEditorOption->TabCharacterDone = 2;
    std::string out;
    ASSERT_TRUE(buf.WriteAllLines(out));
    EXPECT_EQ(out, "\t\ta\r\n\tb");
    host.block.pEditorOption->TabCharacterDone = 1;
    out.clear();
    ASSERT_TRUE(buf.WriteAllLines(out));
    EXPECT_EQ(out, "        a\r\n    b");
}

TEST_F(FileIO, UnreadableOrTooLargeFilesLeaveTheTextAlone) {
    Load("keep me");
    EXPECT_FALSE(buf.LoadFileLines(::testing::TempDir() + "/does-not-exist"));
    EXPECT_EQ(Text(), "keep me");
    EXPECT_FALSE(buf.LoadFileLines(::testing::TempDir())); // a folder
    EXPECT_EQ(Text(), "keep me");
    // More lines than the directory holds.
    std::string path = TempFile("many", std::string(CEditBufferBase::kMaxLines + 5, '\n'));
    // The file holds kMaxLines + 5 line feeds and so kMaxLines + 6 lines, which is over the limit
    // although the file can be read.
    EXPECT_FALSE(buf.LoadFileLines(path));
    EXPECT_EQ(buf.GetLoadError(), 44003);
    EXPECT_EQ(Text(), "keep me");
    std::remove(path.c_str());
}

// A named pipe would stall the editor for ever, and a file too large for the
// store was read whole before it was refused: both are refused unread.
TEST_F(FileIO, PipesAndFilesTooLargeAreRefusedBeforeTheyAreRead) {
    Load("keep me");
    const kiv::test::TempDir dir;
    const std::string pipe = dir / "MAIN.ASM";
    ASSERT_TRUE(kiv::test::MakePipe(pipe));
    {
        // The watchdog lives only in this block, so it is gone before the error code and the text
        // are checked.
        kiv::test::PipeWatchdog dog(pipe);
        EXPECT_FALSE(buf.LoadFileLines(pipe));
        EXPECT_FALSE(dog.Released()) << "the editor waited for a writer";
    }
    EXPECT_EQ(buf.GetLoadError(), 1);
    EXPECT_EQ(Text(), "keep me");

    const std::string huge = dir / "HUGE.ASM";
    kiv::test::WriteFile(huge, "");
    // One byte over the limit is enough to be refused, and the size alone has to decide it.
    std::filesystem::resize_file(huge, CEditBufferBase::kMaxFileSize + 1); // sparse: no disk
    const std::uint64_t before = kiv::test::BytesReadSoFar();
    // A counter that does not work would stay at 0 and make the difference below pass without
    // proving anything.
    ASSERT_GT(before, 0u) << "the system counts the bytes read";
    EXPECT_FALSE(buf.LoadFileLines(huge));
    // The bound leaves up to 1 MiB for unrelated reads by the process.
    EXPECT_LT(kiv::test::BytesReadSoFar() - before, 1u << 20);
    EXPECT_EQ(buf.GetLoadError(), 44003);
    EXPECT_EQ(Text(), "keep me");
}

TEST_F(FileIO, NulBytesAreReported) {
    // The explicit length of 6 is needed, because a string built from the literal alone would stop
    // at the NUL. The byte loads as a blank, and the next load of an ordinary file resets the
    // flag.
    std::string path = TempFile("nul", std::string("a\0b\r\nc", 6));
    ASSERT_TRUE(buf.LoadFileLines(path));
    EXPECT_TRUE(buf.HasNulBytes());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a b", "c"}));
    path = TempFile("plain", "abc");
    ASSERT_TRUE(buf.LoadFileLines(path));
    EXPECT_FALSE(buf.HasNulBytes());
}

TEST_F(FileIO, ReloadEmptiesUndoAndRebuildKeepsRecords) {
    std::string path = TempFile("reload", "one\r\ntwo");
    ASSERT_TRUE(buf.LoadFileLines(path));
    Op(kOpInsert, "x", 0, 0);
    buf.UpdateLine();
    EXPECT_TRUE(buf.IsCanDoUndo());
    // The mark is set directly on the line record, to show later that a rebuild keeps the records.
    buf.GetLineInfo(1)->wMarkState = HasBookmark;
    std::string out;
    ASSERT_TRUE(buf.WriteAllLines(out));
    // The file gets exactly the current text, so the rebuild can pair each line with its existing
    // record.
    TempFile("reload", out);
    std::uint32_t heapBefore = buf.GetHeapUsed();
    ASSERT_TRUE(buf.RebuildFromFile(path));
    // The rebuild drops the undo history as well, and the heap in use shrinks.
    EXPECT_LT(buf.GetHeapUsed(), heapBefore);
    EXPECT_EQ(Text(), "xone\ntwo");
    EXPECT_EQ(buf.GetLineInfo(1)->wMarkState, HasBookmark);
    EXPECT_FALSE(buf.IsCanDoUndo());
    TempFile("reload", "new\r\ntext\r\nhere");
    // ReloadFile takes whatever the file now holds, here three lines instead of two, and also
    // leaves nothing to undo.
    buf.ReloadFile(path);
    EXPECT_EQ(Text(), "new\ntext\nhere");
    EXPECT_FALSE(buf.IsCanDoUndo());
}

TEST_F(FileIO, AssemblySourcesOfTheSystemLibrariesRoundTrip) {
    // Every assembly source that ships with the installed 8051 libraries,
    // converted to CR LF, reads and writes back unchanged.
    namespace fs = std::filesystem;
    int files = 0;
    for (const char* root : {"/usr/share/sdcc/lib/src", "/usr/share/sdcc/lib", "/usr/share/sdcc"}) {
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            std::string ext = entry.path().extension().string();
            if (ext != ".asm" && ext != ".s" && ext != ".S" && ext != ".a51") continue;
            std::string raw = ReadFile(entry.path().string()), crlf;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                // A CR is added only before a line feed that lacks one, so files already using CR
                // LF are not doubled.
                if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) crlf += '\r';
                crlf += raw[i];
            }
            // A NUL would load as a blank and could not come back unchanged, so such files are
            // passed over.
            if (crlf.find('\0') != std::string::npos) continue;
            std::string path = TempFile("lib.asm", crlf);
            buf.SetLanguage(kLanguageAsm);
            ASSERT_TRUE(buf.LoadFileLines(path)) << entry.path();
            std::string out;
            ASSERT_TRUE(buf.WriteAllLines(out));
            ASSERT_EQ(out, crlf) << entry.path();
            ++files;
        }
        // The roots lie inside one another, the deepest first. Stopping after the first that
        // exists keeps files from being tested twice.
        break;
    }
    if (files == 0) GTEST_SKIP() << "no assembly sources of the 8051 libraries installed";
    std::printf("%d assembly sources round-tripped\n", files);
}
