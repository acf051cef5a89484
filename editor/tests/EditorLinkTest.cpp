/*
 * Checks the free functions through which the editor reaches the shared parameter block and its
 * host: histories, recent files, open documents, the busy flag, status text, driver exports and
 * options. A test that needs the block builds a FakeHost, whose constructor installs itself as the
 * host and its block as the global data. The functions under test then work on that block, so a
 * test can write to host.block to set up a case and read it to see what a call left behind.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "editor/engine/EditBuffer.h"
#include "editor/tests/FakeHost.h"

using namespace kiv::editor;

// The histories are the user's, shared with the toolbar and find in files:
// opening a document keeps them.
TEST(EditorLink, EngineFetchesTheBlockAndKeepsHistories) {
    FakeHost host;
    // The FakeHost constructor has already set the global data, so it is cleared here. Otherwise
    // the pointer check below would pass even if the engine never asked its host for the block.
    SetGlobalData(nullptr);
    host.block.pListTable->nFindText = 5;
    host.block.pListTable->nReplaceText = 7;
    CEditBuffer engine;
    EXPECT_EQ(GetGlobalData(), &host.block);
    EXPECT_EQ(host.block.pListTable->nFindText, 5);
    EXPECT_EQ(host.block.pListTable->nReplaceText, 7);
}

TEST(EditorLink, HistoriesKeepThirtyTwoMostRecentFirst) {
    FakeHost host;
    // This adds text0 to text32, one more than the list holds, so text0 drops out and text1 ends
    // up in the last slot, 31.
    for (int i = 0; i < 33; ++i)
        AddFindHistory("text" + std::to_string(i));
    EXPECT_EQ(GetFindHistoryCount(), 32);
    EXPECT_EQ(GetFindHistory(0), "text32");
    EXPECT_EQ(GetFindHistory(31), "text1");
    // Removing the newest entry moves the others up by one, so text31 becomes entry 0.
    RemoveFindHistory(0);
    EXPECT_EQ(GetFindHistoryCount(), 31);
    EXPECT_EQ(GetFindHistory(0), "text31");
    RemoveFindHistory(40); // out of range: nothing
    EXPECT_EQ(GetFindHistoryCount(), 31);
    AddReplaceHistory(std::string(300, 'x')); // cut to 255 bytes
    EXPECT_EQ(GetReplaceHistory(0).size(), 255u);
}

TEST(EditorLink, RecentFilesMoveToFront) {
    FakeHost host;
    for (int i = 0; i < 12; ++i)
        AddRecentFile("/p/f" + std::to_string(i) + ".asm");
    EXPECT_EQ(GetRecentFileCount(), 10);
    EXPECT_EQ(GetRecentFile(0), "/p/f11.asm");
    EXPECT_EQ(GetRecentFile(5), "/p/f6.asm");
    // Before this call the list runs from f11 at 0 to f2 at 9. Paths are compared after resolving
    // "..", so the entry at 5 is moved rather than a second one added. The new spelling is what
    // gets stored. Entries 0 to 4 slide down by one, while f5 at 6 and f2 at 9 keep their places.
    AddRecentFile("/p/q/../f6.asm"); // already listed at position 5, named another way
    EXPECT_EQ(GetRecentFileCount(), 10);
    EXPECT_EQ(GetRecentFile(0), "/p/q/../f6.asm");
    EXPECT_EQ(GetRecentFile(1), "/p/f11.asm");
    EXPECT_EQ(GetRecentFile(6), "/p/f5.asm");
    EXPECT_EQ(GetRecentFile(9), "/p/f2.asm");
    // A name differing only in case is another file: f2 falls off the end.
    AddRecentFile("/p/F6.asm");
    EXPECT_EQ(GetRecentFile(0), "/p/F6.asm");
    EXPECT_EQ(GetRecentFile(1), "/p/q/../f6.asm");
    EXPECT_EQ(GetRecentFile(9), "/p/f3.asm");
}

TEST(EditorLink, OpenDocumentTable) {
    FakeHost host;
    _OpenFileList* table = GetOpenFileTable();
    std::string path = ::testing::TempDir() + "/open_table.asm";
    std::ofstream(path) << "x";
    _OpenFileItem* a = OpenDocumentTableOp(table, path, kOpenFileTouch);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->ftLastWrite.dwHighDateTime, 0u);
    OpenDocumentTableOp(table, "/b.c", kOpenFileTouch);
    EXPECT_EQ(table->nCount, 2);
    // The first record is the one for path. Its time is zeroed so that a nonzero value after the
    // next touch can only come from a fresh read of the file.
    table->Items[0].ftLastWrite = {};
    _OpenFileItem* again = OpenDocumentTableOp(table, path, kOpenFileTouch);
    EXPECT_EQ(again, &table->Items[1]); // moved to the end, time refreshed
    EXPECT_NE(again->ftLastWrite.dwHighDateTime, 0u);
    // The touch moved path behind /b.c, so /b.c is now item 0. The lookup resolves "..", but it
    // respects case.
    EXPECT_EQ(FindOpenFileIndex(table, "/x/../b.c"), 0);
    EXPECT_EQ(FindOpenFileIndex(table, "/B.C"), -1); // another file
    EXPECT_EQ(OpenDocumentTableOp(table, "/b.c", kOpenFileRemove), nullptr);
    EXPECT_EQ(table->nCount, 1);
    EXPECT_EQ(OpenDocumentTableOp(table, "/none", kOpenFileGet), nullptr);
    // The path is still in the table here, so the null comes from the operation code, which is
    // none of the three used above.
    EXPECT_EQ(OpenDocumentTableOp(table, path, 7), nullptr);
    std::remove(path.c_str());
}

TEST(EditorLink, OpenDocumentTableRefusesARecordWhenFull) {
    FakeHost host;
    _OpenFileList* table = GetOpenFileTable();
    for (int i = 0; i < kOpenFileCapacity; ++i)
        ASSERT_NE(OpenDocumentTableOp(table, "/f" + std::to_string(i), kOpenFileTouch), nullptr);
    EXPECT_EQ(OpenDocumentTableOp(table, "/one-more", kOpenFileTouch), nullptr);
    EXPECT_EQ(table->nCount, kOpenFileCapacity);
    // Touching a listed path needs no new slot, so it succeeds even at full capacity.
    EXPECT_NE(OpenDocumentTableOp(table, "/f3", kOpenFileTouch), nullptr); // present ones still work
}

TEST(EditorLink, BusyFlagIsOneAtomicStep) {
    FakeHost host;
    EXPECT_TRUE(SetOpenFileBusy());
    // While the flag is held it reads 9, and a second attempt to set it fails instead of waiting.
    EXPECT_EQ(GetOpenFileBusy(), 9);
    EXPECT_FALSE(SetOpenFileBusy());
    ClearOpenFileBusy();
    // Two threads taking and giving back the flag never hold it together.
    std::atomic<int> holders{0}, overlap{0};
    auto worker = [&] {
        for (int i = 0; i < 2000; ++i) {
            AcquireOpenFileBusy();
            // fetch_add returns the count from before the addition. Anything but 0 means the other
            // thread was between its acquire and its clear at that moment.
            if (holders.fetch_add(1) != 0) overlap++;
            // The count must drop before the flag is cleared. In the other order the next holder
            // could still see 1 and report an overlap that never happened.
            holders.fetch_sub(1);
            ClearOpenFileBusy();
        }
    };
    std::thread t1(worker), t2(worker);
    t1.join();
    t2.join();
    EXPECT_EQ(overlap.load(), 0);
}

TEST(EditorLink, ExtensionLists) {
    struct Case {
        const char* list;
        const char* ext;
        bool in;
    } cases[] = {
        {".SRC;.ASM", ".ASM", true}, {".SRC;.ASM", ".S", false}, {".CPP;.C", ".C", true},
        {".cpp;.c", ".C", true},     {".C51", ".C", false},      {".ASM", "", false},
    };
    // A match needs a whole entry: .S is not found in .ASM, nor .C in .C51. An upper-case
    // extension matches a lower-case list, and an empty extension is in no list.
    for (const auto& c : cases)
        EXPECT_EQ(IsExtensionInList(c.list, c.ext), c.in) << c.list << " " << c.ext;
}

TEST(EditorLink, CaretStatusAndStopRequest) {
    FakeHost host;
    // An address of -1 leaves the address part out of the text. With an address of 0x1A the text
    // starts with that part, written as four hex digits, 001A.
    SetCaretStatus(12, 3, -1, -1);
    EXPECT_EQ(GetCaretStatus(), "\xD0\xD0 12,\xC1\xD0 3");
    EXPECT_EQ(host.block.pSystemState->nCaretLine, 12);
    SetCaretStatus(2, 1, 0, 0x1A);
    EXPECT_EQ(GetCaretStatus(), "\xB5\xD8\xD6\xB7 001A,\xD0\xD0 2,\xC1\xD0 1");
    ClearStopRequest();
    EXPECT_EQ(PollStopRequest(), 0);
    // Each poll takes one message from the queue. The first meets Dispatched and returns 0, and
    // the second meets Escape, returns 1 and records the request in the block.
    host.waiting = {PumpResult::Dispatched, PumpResult::Escape};
    EXPECT_EQ(PollStopRequest(), 0);
    EXPECT_EQ(PollStopRequest(), 1);
    EXPECT_EQ(host.block.pSystemState->bStopRequest, 1);
}

namespace {
// The export is called through a plain function pointer, which cannot carry captures, so the fake
// leaves its arguments in these globals for the test to read.
int g_lastBank, g_lastAddress;
std::int32_t FakeGetBreakPoint(GLOBALDATA*, std::int32_t bank, std::int32_t address) {
    g_lastBank = bank;
    g_lastAddress = address;
    return address == 0x100 ? 2 : 0;
}
} // namespace

TEST(EditorLink, DriverQueryAndBreakpointFilePath) {
    FakeHost host;
    EXPECT_EQ(QueryDriverBreakPoint(0, 0x100), 0); // no driver loaded
    // Any nonzero handle serves, because FakeHost ignores the module and looks exports up by name.
    // The map is still empty, so the lookup yields null and the query answers 0.
    host.block.pSystemState->hDriver = 7;
    EXPECT_EQ(QueryDriverBreakPoint(0, 0x100), 0); // no export
    host.exports["GetBreakPoint"] = reinterpret_cast<void*>(&FakeGetBreakPoint);
    EXPECT_EQ(QueryDriverBreakPoint(1, 0x100), 2);
    EXPECT_EQ(g_lastBank, 1);
    std::string path;
    // projectSysPath is still empty, which stands for no open project, so no path is given.
    EXPECT_FALSE(GetBreakPointFilePath(path));
    host.projectSysPath = "/home/u/proj/System";
    // The file name comes from the folder above System: /home/u/proj/System gives proj.bpf, placed
    // inside System.
    ASSERT_TRUE(GetBreakPointFilePath(path));
    EXPECT_EQ(path, "/home/u/proj/System/proj.bpf");
    // A System folder right under the root names no project: no file, as the
    // driver and the project find none there.
    host.projectSysPath = "/P";
    EXPECT_FALSE(GetBreakPointFilePath(path));
}

TEST(EditorLink, DebugOptionDefaultsWithoutTheBlock) {
    // With no block the getters must fall back to built-in defaults instead of following a null
    // pointer.
    SetGlobalData(nullptr);
    EXPECT_EQ(GetShowListMember(), 1);
    EXPECT_EQ(GetShowListMemberStye(), 2);
    EXPECT_EQ(GetHitTimeMs(), 3000);
    EXPECT_EQ(GetListMemberTimeMs(), 100);
    FakeHost host;
    // The two options use different units: HitTime 2 becomes 2 x 1000 ms, while ListMemberTime 5
    // becomes 5 x 100 ms.
    host.block.pDebugOption->HitTime = 2;
    host.block.pDebugOption->ListMemberTime = 5;
    EXPECT_EQ(GetHitTimeMs(), 2000);
    EXPECT_EQ(GetListMemberTimeMs(), 500);
}

TEST(EditorLink, HistoriesAndFieldsNeverEndInHalfACharacter) {
    FakeHost host;
    std::string chinese;
    for (int i = 0; i < 200; ++i)
        chinese += "\xd6\xd0"; // 400 bytes
    AddFindHistory(chinese);
    // The leading x shifts the pairs by one byte, so 1 + 254 fills the 255 bytes exactly. Without
    // it the cut has to fall one byte earlier, at 254.
    AddReplaceHistory("x" + chinese);
    // 255 bytes of room: 127 characters, never a lone lead byte at the end.
    EXPECT_EQ(GetFindHistory(0), chinese.substr(0, 254));
    EXPECT_EQ(GetReplaceHistory(0), "x" + chinese.substr(0, 254));
}

TEST(EditorLink, MarkListsOfFilesNamedInAnotherCaseStaySeparate) {
    FakeHost host;
    _PaneTable& panes = *host.block.pPaneTable;
    CBookMarkList bookmarks;
    CBreakPointList breakpoints;
    panes.pBookMarkList = &bookmarks;
    panes.pBreakPointList = &breakpoints;
    auto* upper = new CBookMarkItems;
    upper->m_strFileName = "/p/Main.asm";
    bookmarks.Add(upper);
    auto* stops = new CBreakPointItems;
    stops->m_strFileName = "/p/Main.asm";
    breakpoints.Add(stops);
    EXPECT_EQ(FindBookMarkItems("/p/Main.asm"), upper);
    EXPECT_EQ(FindBookMarkItems("/p/main.asm"), nullptr);
    EXPECT_EQ(FindBreakPointItems("/p/Main.asm"), stops);
    EXPECT_EQ(FindBreakPointItems("/p/main.asm"), nullptr);
    // Both lists are locals declared after host, so they are destroyed before it. Clearing the
    // pointers keeps the block from referring to dead lists while the FakeHost destructor frees
    // it.
    panes.pBookMarkList = nullptr;
    panes.pBreakPointList = nullptr;
}
