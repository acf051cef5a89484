// The project and document commands' rules that need no window: binary
// content, paths the records hold, the recent-file list, the build pane's
// headlines, titles in messages and the open dialog's filter.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "abi/GlobalData.h"
#include "platform/core/UserInteraction.h"
#include "platform/testing/PipeWatchdog.h"
#include "platform/testing/TestSupport.h"
#include "shell/ProjectRules.h"

namespace {

// Tab, line ends, form feed and 0x1A pass as text, and so do bytes above 0x7F, while zero, 0x07
// and 0x1B make a file binary. An empty file, and one that is missing or cannot be read, is not
// binary.
TEST(ProjectRules, BinaryContentIsDecidedByItsFirstControlByte) {
    kiv::test::TempDir dir;
    std::string late(10000, 'x');
    // Offset 9000 lies past two blocks of 4096 bytes (8192), so a check that looked only at the
    // start of the file would miss it.
    late[9000] = '\x1b'; // in the third block read
    struct Row {
        const char* name;
        std::string content;
        bool binary;
    } rows[] = {
        {"empty", "", false},
        {"text", "MOV A,#1\r\n\tNOP\f\x1a", false},
        {"gbk", "\xb0\xa1\xcf\xee\r\n", false},
        {"nul", std::string("AB\0C", 4), true},
        {"late", late, true},
        {"bell", "\x07", true},
        {"a block of text exactly", std::string(4096, 'y'), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        kiv::test::WriteFile(dir / r.name, r.content);
        EXPECT_EQ(IsBinaryContent(dir / r.name), r.binary);
    }
    EXPECT_FALSE(IsBinaryContent(dir / "none"));
    EXPECT_FALSE(IsBinaryContent(dir.path())) << "a folder cannot be read";
    // A named pipe is not waited on: it goes to the editor, which refuses it.
    ASSERT_TRUE(kiv::test::MakePipe(dir / "pipe.asm"));
    // A plain blocking open of a pipe for reading waits until something opens it for writing. The
    // check after the call shows that this wait did not happen.
    kiv::test::PipeWatchdog dog(dir / "pipe.asm");
    EXPECT_FALSE(IsBinaryContent(dir / "pipe.asm"));
    EXPECT_FALSE(dog.Released()) << "waited for a writer";
}

// The limit is inclusive: kMaxRecordPath characters fit, one more does not. A path with a zero
// inside is refused however short, since read as a C string "/a\0b" would end at "/a".
TEST(ProjectRules, PathsTheRecordsCannotHoldWholeAreRefused) {
    EXPECT_TRUE(FitsPathRecord(""));
    EXPECT_TRUE(FitsPathRecord(std::string(kMaxRecordPath, 'a')));
    EXPECT_FALSE(FitsPathRecord(std::string(kMaxRecordPath + 1, 'a')));
    EXPECT_FALSE(FitsPathRecord(std::string("/a\0b", 4))) << "cut at the zero it would name another file";
}

class RecentFiles : public ::testing::Test {
  protected:
    // Entries "/r/0".."/r/9", of which count are in the list.
    void Fill(int count) {
        // All ten slots are filled whatever the count, so a read past the count would return
        // visible text instead of passing by luck. The count is stored unchecked, which lets tests
        // plant damaged values.
        std::memset(lists->szRecentFile, 0, sizeof lists->szRecentFile);
        for (int i = 0; i < 10; ++i)
            std::snprintf(lists->szRecentFile[i], 256, "/r/%d", i);
        lists->nRecentFile = count;
    }
    // Returns all ten slots regardless of nRecentFile, so changes beyond the count show up too.
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        for (int i = 0; i < 10; ++i)
            out.push_back(lists->szRecentFile[i]);
        return out;
    }
    // The table is 40 kB: on the heap.
    std::unique_ptr<_ListTable> lists = std::make_unique<_ListTable>();
};

TEST_F(RecentFiles, OnlyEntriesWithinTheCountAreReadOrForgotten) {
    Fill(4);
    EXPECT_EQ(RecentFile(*lists, 0), "/r/0");
    EXPECT_EQ(RecentFile(*lists, 3), "/r/3");
    // Slots 4 and 9 hold text but lie past the count of 4; 10 and -1 lie outside the table.
    for (int index : {4, 9, 10, -1})
        EXPECT_EQ(RecentFile(*lists, index), "") << index;

    // Removing entry 1 moves every later slot up, including those past the count, and empties the
    // last one.
    ForgetRecentFile(*lists, 1);
    EXPECT_EQ(lists->nRecentFile, 3);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"/r/0", "/r/2", "/r/3", "/r/4", "/r/5", "/r/6", "/r/7",
                                                   "/r/8", "/r/9", ""}));
    // Index 3 was valid before the removal but now equals the count, so it must change nothing.
    for (int index : {3, 9, -1, 10}) {
        const std::vector<std::string> before = Entries();
        ForgetRecentFile(*lists, index);
        EXPECT_EQ(lists->nRecentFile, 3) << index;
        EXPECT_EQ(Entries(), before) << index;
    }
}

TEST_F(RecentFiles, TheLastOfAFullListAndADamagedCount) {
    // With index 9 there is no later entry to move up; the slot is only emptied and the count
    // lowered.
    Fill(10);
    ForgetRecentFile(*lists, 9);
    EXPECT_EQ(lists->nRecentFile, 9);
    EXPECT_EQ(Entries()[8], "/r/8");
    EXPECT_EQ(Entries()[9], "");

    // A count past the ten entries reads as ten, never past the table.
    Fill(1000);
    EXPECT_EQ(RecentFile(*lists, 9), "/r/9");
    EXPECT_EQ(RecentFile(*lists, 10), "");
    // The count is first taken as ten and then lowered, so 1000 becomes 9 and not 999.
    ForgetRecentFile(*lists, 0);
    EXPECT_EQ(lists->nRecentFile, 9);
    EXPECT_EQ(Entries()[0], "/r/1");
    // A negative count reads as an empty list, and forgetting leaves it as it was.
    Fill(-3);
    EXPECT_EQ(RecentFile(*lists, 0), "");
    ForgetRecentFile(*lists, 0);
    EXPECT_EQ(lists->nRecentFile, -3);
}

TEST(ProjectRules, HeadlinesNameWhatIsBuiltAndHow) {
    const std::string build = "\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb"; // 产生代码
    const std::string again = "\xd6\xd8\xd0\xc2";                 // 重新
    const std::string load = "\xb2\xa2\xd7\xb0\xc8\xeb";          // 并装入
    const std::string all = "\xc8\xab\xb2\xbf";                   // 全部
    // The word for "all" appears only when a rebuild also loads; a rebuild alone gets just the
    // prefix. The value 2 gives the same text as 0.
    struct Row {
        int rebuild;
        bool load;
        std::string text;
    } rows[] = {
        {0, false, build},       {1, false, again + build},
        {0, true, build + load}, {1, true, all + again + build + load},
        {2, false, build}, // only 1 rebuilds
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.rebuild) + (r.load ? " load" : ""));
        // The path's bytes must come through unchanged inside the quotes, followed directly by the
        // text and a line end.
        EXPECT_EQ(BuildHeadline("/p/\xb2\xe2.kpf", r.rebuild, r.load),
                  "\"/p/\xb2\xe2.kpf\"" + r.text + "\r\n");
    }
    EXPECT_EQ(CompileHeadline("/p/a.asm"), "\xb1\xe0\xd2\xeb/\xbb\xe3\xb1\xe0 \"/p/a.asm\" \r\n");
}

// The mark is a space and an asterisk at the end, removed as often as it occurs: "a.asm * *" loses
// two. Without the space the asterisk belongs to the name, so "*" and "a*" stay whole, while " *"
// leaves an empty title.
TEST(ProjectRules, MessagesNameADocumentWithoutItsModifiedMark) {
    const std::pair<const char*, const char*> rows[] = {
        {"a.asm *", "a.asm"}, {"a.asm * *", "a.asm"}, {"a.asm", "a.asm"}, {"*", "*"},
        {" *", ""},           {"a*", "a*"},
    };
    for (const auto& [title, shown] : rows)
        EXPECT_EQ(TitleWithoutModifiedMark(title), shown) << title;
}

TEST(ProjectRules, TheOpenDialogOffersNineKindsSourcesFirst) {
    const auto pairs = kiv::SplitFilterList(OpenFilesFilter());
    // Stops the test on a wrong count, so front() and back() are not called on an empty list.
    ASSERT_EQ(pairs.size(), 9u);
    EXPECT_EQ(pairs.front().first, "C51/ASM Files (*.c;*.asm;*.a51;*.h;*.inc)");
    EXPECT_EQ(pairs.front().second, "*.c;*.asm;*.a51;*.h;*.inc");
    EXPECT_EQ(pairs.back().second, "*.*");
    // The patterns shown to the user in parentheses must be the very ones the dialog filters by,
    // so a change to one half of a pair needs the same change in the other.
    for (const auto& [description, patterns] : pairs)
        EXPECT_NE(description.find("(" + patterns + ")"), std::string::npos) << description;
}

} // namespace
