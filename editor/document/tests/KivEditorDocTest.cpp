#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "editor/document/KivEditorDoc.h"
#include "editor/engine/LineState.h"
#include "editor/tests/FakeHost.h"
#include "platform/core/FileSystem.h"
#include "platform/testing/InterruptedWrite.h"
#include "platform/testing/TestSupport.h"

using namespace kiv::editor;
namespace fs = std::filesystem;

namespace {
using kiv::test::ReadFile;
// Binary mode keeps CR LF pairs and NUL bytes exactly as given, since the tests compare whole
// files. The stream is a temporary that closes at the end of its statement, so the file is
// complete when the function returns.
void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Plays the window and the user of a document: it shows nothing, records the requests, and answers
// with what the test put into answer and savePath beforehand. By default the user says no to
// questions and picks no file.
class FakeDocHost : public EditorDocHost {
  public:
    // Keyed by timer id alone, so documents sharing one host share an entry; killing a timer
    // removes it, and a count of 0 means none is running.
    std::map<int, unsigned> timers;
    std::vector<std::string> errors, warnings, questions;
    bool answer = false;
    std::string savePath, saveFolder;
    std::string title;
    void SetTimer(int id, unsigned ms) override { timers[id] = ms; }
    void KillTimer(int id) override { timers.erase(id); }
    void TitleChanged(const std::string& t) override { title = t; }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    void ShowWarning(const std::string& text) override { warnings.push_back(text); }
    bool AskQuestion(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    std::string AskSavePath(const std::string&, const std::string& folder, bool) override {
        saveFolder = folder;
        return savePath;
    }
};

// The fake host and the two project lists are members, so they outlive the documents, which are
// locals of the test bodies.
class Document : public ::testing::Test {
  protected:
    FakeHost host;
    FakeDocHost docHost;
    CBookMarkList bookmarks;
    CBreakPointList breakpoints;
    std::string dir;
    // Where the next edit goes. Open hands its address to the document, so one record serves all
    // documents a test opens that way.
    UNDORETURN r{};

    Document() {
        // Named after the running test and emptied first, so files left from an earlier run cannot
        // decide a result.
        dir =
            ::testing::TempDir() + "/doc-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        host.block.pPaneTable->pBookMarkList = &bookmarks;
        host.block.pPaneTable->pBreakPointList = &breakpoints;
        // Made-up handles; they only have to differ, so that PaneMessages can tell the panes
        // apart.
        host.block.pPaneTable->hBookMarkWnd = 11;
        host.block.pPaneTable->hBreakPointWnd = 12;
        host.block.pPaneTable->hFuncListWnd = 13;
    }
    // Attaches the edit record before opening. A failed open is reported with its path, yet the
    // document is still returned and the test goes on.
    std::unique_ptr<CKivEditorDoc> Open(const std::string& path) {
        auto doc = std::make_unique<CKivEditorDoc>(&docHost);
        doc->SetOperateParam(&r);
        EXPECT_TRUE(doc->OnOpenDocument(path)) << path;
        return doc;
    }
    // Counts the view updates recorded for one pane. Loading marks can send some as well, so tests
    // compare the count before and after a step.
    int PaneMessages(std::uint32_t hwnd) {
        int n = 0;
        for (const auto& s : host.sent)
            n += s.hwnd == hwnd && s.msg == UM_UPDATE_VIEW;
        return n;
    }
};
} // namespace

TEST_F(Document, OpenEditSaveKeepsThePreviousVersionInTheBackup) {
    std::string path = dir + "/main.asm";
    WriteFile(path, "\tMOV\tA,#1\r\n");
    host.block.pEditorOption->SaveBackUp = 1;
    auto doc = Open(path);
    EXPECT_EQ(doc->GetDocType(), kLanguageAsm);
    EXPECT_EQ(doc->GetTabSize(), 8);
    EXPECT_EQ(GetRecentFile(0), path);
    ASSERT_NE(FindOpenFileItem(GetOpenFileTable(), path), nullptr);
    // The file ends in CR LF, so it has an empty second line; index 1 is that line, and the
    // inserted text lands behind the old bytes.
    r.nStartLine = 1;
    r.nStartCol = 0;
    ASSERT_TRUE(doc->Operate(kOpInsert, "\tNOP"));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(docHost.title.substr(docHost.title.size() - 2), " *");
    EXPECT_EQ(host.block.pSystemState->bDocumentModified, 1);
    EXPECT_EQ(docHost.timers.count(CKivEditorDoc::kTimerRefresh), 1u);
    // An empty path saves under the document's own name, and only then is the old text kept as
    // main.bak.
    ASSERT_TRUE(doc->DoSave(""));
    EXPECT_EQ(ReadFile(path), "\tMOV\tA,#1\r\n\tNOP");
    EXPECT_EQ(ReadFile(dir + "/main.bak"), "\tMOV\tA,#1\r\n");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(docHost.title.find(" *"), std::string::npos);
    // Under a new name no backup is written.
    fs::remove(dir + "/main.bak");
    ASSERT_TRUE(doc->DoSave(dir + "/copy.asm"));
    EXPECT_FALSE(fs::exists(dir + "/copy.bak"));
    EXPECT_EQ(doc->GetPathName(), dir + "/copy.asm");
}

// A line longer than a line holds is cut on reading (the default of the
// over-long-line option): the user hears of it at once, and a save that
// would write the cut line asks first.
TEST_F(Document, CutLinesAreNamedAtOpenAndASaveOfThemAsksFirst) {
    host.block.pEditorOption->LineTooLong = 0;
    const std::string path = dir + "/long.asm";
    const std::string original = "\tNOP\r\n; " + std::string(99998, 'x') + "\r\n\tNOP";
    WriteFile(path, original);
    auto doc = Open(path);
    ASSERT_EQ(docHost.warnings.size(), 1u);
    // The literal is split before the 2 because a hexadecimal escape takes in all hex digits that
    // follow it; unsplit, the 2 would become part of the escape.
    EXPECT_NE(docHost.warnings[0].find(path + "\n\xB5\xDA"
                                              "2\xD0\xD0(100000\xD7\xD6\xBD\xDA)"),
              std::string::npos)
        << docHost.warnings[0];
    // The edit is made on another line, so the question comes from the line cut at opening and not
    // from what was typed.
    r.nStartLine = 2;
    r.nStartCol = 0;
    ASSERT_TRUE(doc->Operate(kOpInsert, ";"));

    // Cancel: nothing written, still modified.
    docHost.answer = false;
    EXPECT_FALSE(doc->DoSave(""));
    ASSERT_EQ(docHost.questions.size(), 1u);
    EXPECT_NE(docHost.questions[0].find("\xB5\xDA"
                                        "2\xD0\xD0(100000"),
              std::string::npos);
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_TRUE(doc->IsModified());
    // OK cuts, as the option says; later saves have nothing more to cut.
    docHost.answer = true;
    ASSERT_TRUE(doc->DoSave(""));
    // Two bytes and 2046 of x are the 2048 that remain of the long line; its neighbours are
    // written whole.
    EXPECT_EQ(ReadFile(path), "\tNOP\r\n; " + std::string(2046, 'x') + "\r\n;\tNOP");
    ASSERT_TRUE(doc->Operate(kOpInsert, ";"));
    ASSERT_TRUE(doc->DoSave(""));
    // One question came from the refused save and one from the accepted; the third save added
    // none.
    EXPECT_EQ(docHost.questions.size(), 2u);
    // A file without such lines says nothing.
    WriteFile(dir + "/short.asm", "\tNOP");
    Open(dir + "/short.asm");
    EXPECT_EQ(docHost.warnings.size(), 1u);
}

TEST_F(Document, SaveToAPathOpenInAnotherEditorIsRefused) {
    std::string a = dir + "/a.c", b = dir + "/b.c";
    WriteFile(a, "int a;");
    WriteFile(b, "int b;");
    auto docA = Open(a);
    auto docB = Open(b);
    // The file is still open in docA, so the save is turned down. That is a refusal and not a
    // failed write, and no error is recorded for it.
    EXPECT_FALSE(docB->OnSaveDocument(a));
    EXPECT_EQ(ReadFile(a), "int a;");
    EXPECT_TRUE(docHost.errors.empty());
}

TEST_F(Document, AFailedSaveKeepsTheModifiedMarkAndTheFile) {
    std::string path = dir + "/keep.c";
    WriteFile(path, "int x;");
    auto doc = Open(path);
    r.nStartLine = 0;
    r.nStartCol = 0;
    ASSERT_TRUE(doc->Operate(kOpInsert, "static "));
    // A plain file stands where the path needs a folder, so the write fails whatever rights the
    // test runs with.
    WriteFile(dir + "/blocker", "a file, not a folder");
    EXPECT_FALSE(doc->OnSaveDocument(dir + "/blocker/keep.c"));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_NE(docHost.title.find(" *"), std::string::npos);
    // One failure gives one message, and the file the document came from keeps its text.
    EXPECT_EQ(docHost.errors.size(), 1u);
    EXPECT_EQ(ReadFile(path), "int x;");
    EXPECT_EQ(docHost.timers.count(CKivEditorDoc::kTimerAutoSave), 0u); // autosave is off
    // A failed save of an unchanged document leaves it unmarked.
    auto clean = Open(dir + "/blocker");
    EXPECT_FALSE(clean->OnSaveDocument(dir + "/blocker/x"));
    EXPECT_FALSE(clean->IsModified());
}

// Saving under a name that differs only in case writes another file: the
// file of that name is not taken for the document's own (no backup of it,
// the marks move to the new name) nor for the other document open on the
// first name.
TEST_F(Document, SaveAsANameDifferingOnlyInCaseIsANewFile) {
    host.block.pEditorOption->SaveBackUp = 1;
    WriteFile(dir + "/main.asm", "\tNOP");
    // The two names must be two files, so the test needs a file system that tells capitals from
    // small letters.
    WriteFile(dir + "/MAIN.ASM", "\tRET");
    WriteFile(dir + "/b.asm", "\tMOV\tA,#2");
    auto other = Open(dir + "/main.asm");
    auto doc = Open(dir + "/b.asm");
    // The list takes this pointer and the save renames the same object, so the test can read the
    // new name through it.
    auto* marks = new CBookMarkItems;
    marks->m_strFileName = dir + "/b.asm";
    bookmarks.Add(marks);

    ASSERT_TRUE(doc->DoSave(dir + "/MAIN.ASM"));
    EXPECT_EQ(ReadFile(dir + "/MAIN.ASM"), "\tMOV\tA,#2");
    EXPECT_EQ(ReadFile(dir + "/main.asm"), "\tNOP");
    EXPECT_FALSE(fs::exists(dir + "/MAIN.bak")) << "a backup of a file that is not the document's own";
    EXPECT_EQ(doc->GetPathName(), dir + "/MAIN.ASM");
    EXPECT_EQ(marks->m_strFileName, dir + "/MAIN.ASM");
    // The record of main.asm belongs to the other document and must survive; the save adds a
    // second record whose name differs only in case.
    EXPECT_NE(FindOpenFileItem(GetOpenFileTable(), dir + "/main.asm"), nullptr);
    EXPECT_NE(FindOpenFileItem(GetOpenFileTable(), dir + "/MAIN.ASM"), nullptr);
    // A dot-file keeps its name in its backup.
    r.nStartLine = r.nStartCol = 0;
    ASSERT_TRUE(doc->Operate(kOpInsert, ";"));
    // The save to a new name makes no backup; only the next one finds a file of its own to keep.
    // For .inc the suffix is appended, where main.asm has its extension replaced, since replacing
    // would leave a file named just .bak.
    ASSERT_TRUE(doc->DoSave(dir + "/.inc"));
    ASSERT_TRUE(doc->Operate(kOpInsert, ";"));
    ASSERT_TRUE(doc->DoSave(""));
    EXPECT_EQ(ReadFile(dir + "/.inc.bak"), ";\tMOV\tA,#2");
    EXPECT_FALSE(fs::exists(dir + "/.bak"));
}

TEST_F(Document, UntitledSaveAsksForAName) {
    CKivEditorDoc doc(&docHost);
    doc.SetOperateParam(&r);
    ASSERT_TRUE(doc.OnNewDocument());
    doc.SetTitle("Text1 #2");
    r.nStartLine = r.nStartCol = 0;
    ASSERT_TRUE(doc.Operate(kOpInsert, "hello"));
    // The folder offered to the save dialog is read from this entry, and after a successful save
    // it holds the folder of the chosen file.
    std::snprintf(host.block.pWorkPath->szDialogDir[3], 256, "%s", dir.c_str());
    // An empty path from the dialog counts as Cancel, and DoSave then returns false.
    docHost.savePath = "";
    EXPECT_FALSE(doc.DoSave("")); // cancelled
    EXPECT_EQ(docHost.saveFolder, dir);
    docHost.savePath = dir + "/sub/new.txt";
    fs::create_directories(dir + "/sub");
    ASSERT_TRUE(doc.DoSave(""));
    EXPECT_EQ(ReadFile(dir + "/sub/new.txt"), "hello");
    EXPECT_EQ(doc.GetPathName(), dir + "/sub/new.txt");
    EXPECT_EQ(std::string(host.block.pWorkPath->szDialogDir[3]), dir + "/sub");
}

TEST_F(Document, ASaveUnderANewNameThatFailedCanBeTriedAgain) {
    // The failed attempt must not leave the target looking open elsewhere.
    CKivEditorDoc doc(&docHost);
    doc.SetOperateParam(&r);
    ASSERT_TRUE(doc.OnNewDocument());
    r.nStartLine = r.nStartCol = 0;
    ASSERT_TRUE(doc.Operate(kOpInsert, "hello"));
    const std::string target = dir + "/later/new.c";
    EXPECT_FALSE(doc.DoSave(target)); // the folder does not exist yet
    // A record left by the failed try would make the next one look like a save onto a file open in
    // another editor, which is refused.
    EXPECT_EQ(FindOpenFileItem(GetOpenFileTable(), target), nullptr);
    fs::create_directories(dir + "/later");
    ASSERT_TRUE(doc.DoSave(target));
    EXPECT_EQ(ReadFile(target), "hello");
    EXPECT_NE(FindOpenFileItem(GetOpenFileTable(), target), nullptr);
}

TEST_F(Document, FilesThatCannotBeReadNeverOpen) {
    CKivEditorDoc missing(&docHost);
    EXPECT_FALSE(missing.OnOpenDocument(dir + "/none.c"));
    // A document that fails to open must leave nothing behind: no record in the open-file table,
    // and the busy mark back at 0.
    EXPECT_EQ(GetOpenFileTable()->nCount, 0);
    EXPECT_EQ(docHost.errors.size(), 1u);
    EXPECT_EQ(GetOpenFileBusy(), 0);
    std::string big = dir + "/big.asm";
    // Ten line ends beyond the limit of lines make the file too large, and the whole open is
    // refused instead of the text being cut.
    WriteFile(big, std::string(CEditBufferBase::kMaxLines + 10, '\n'));
    CKivEditorDoc tooLarge(&docHost);
    EXPECT_FALSE(tooLarge.OnOpenDocument(big));
    EXPECT_EQ(docHost.errors.back(), EditorString(44003));
    EXPECT_EQ(GetOpenFileTable()->nCount, 0);
}

TEST_F(Document, FilesWithNulBytesOpenReadOnly) {
    std::string path = dir + "/bin.c";
    // The length is given because a literal taken as a C string would end at the NUL, after two
    // bytes.
    WriteFile(path, std::string("ab\0cd", 5));
    auto doc = Open(path);
    EXPECT_TRUE(doc->IsReadOnly());
    EXPECT_EQ(docHost.warnings.size(), 1u);
    r.nStartLine = r.nStartCol = 0;
    // Both ways of changing such a file are shut, the edit and the save, so its bytes stay as they
    // were.
    EXPECT_FALSE(doc->Operate(kOpInsert, "x"));
    EXPECT_FALSE(doc->OnSaveDocument(path));
    EXPECT_EQ(ReadFile(path), std::string("ab\0cd", 5));
}

TEST_F(Document, OutsideChangesAskBeforeReplacingEdits) {
    std::string path = dir + "/out.c";
    WriteFile(path, "old");
    auto doc = Open(path);
    _OpenFileItem* record = FindOpenFileItem(GetOpenFileTable(), path);
    // Unmodified: the new text replaces the old without a question.
    WriteFile(path, "new");
    // The test sets the mark itself, so it does not depend on a notice from the disk.
    record->bChangedOnDisk = 1;
    EXPECT_TRUE(doc->CheckFileOutModify());
    std::string line;
    doc->GetLineText(0, line);
    EXPECT_EQ(line, "new");
    EXPECT_TRUE(docHost.questions.empty());
    // Modified: asked; No keeps the edits.
    r.nStartLine = 0;
    // Column 3 is behind the three letters of new, which makes the edited line new! and sets it
    // apart from both texts on disk.
    r.nStartCol = 3;
    ASSERT_TRUE(doc->Operate(kOpInsert, "!"));
    doc->UpdateLine();
    WriteFile(path, "newer");
    docHost.answer = false;
    EXPECT_FALSE(doc->CheckFileOutModify());
    doc->GetLineText(0, line);
    EXPECT_EQ(line, "new!");
    EXPECT_EQ(docHost.questions.size(), 1u);
    // Saying no does not settle the matter: the next check, now answered yes, takes the text from
    // disk, and the document counts as unmodified again.
    docHost.answer = true;
    EXPECT_TRUE(doc->CheckFileOutModify());
    doc->GetLineText(0, line);
    EXPECT_EQ(line, "newer");
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(Document, CheckingForOutsideChangesKeepsTheSearchHistories) {
    std::string path = dir + "/keep.c";
    WriteFile(path, "x");
    auto doc = Open(path);
    AddFindHistory("needle");
    AddReplaceHistory("thread");
    // Nothing has changed outside, so the check returns false, and it must do so without touching
    // either history.
    EXPECT_FALSE(doc->CheckFileOutModify());
    EXPECT_EQ(GetFindHistory(0), "needle");
    EXPECT_EQ(GetReplaceHistory(0), "thread");
}

TEST_F(Document, LanguageFromTheProjectOrTheExtension) {
    std::string path = dir + "/x.txt";
    WriteFile(path, "");
    // With this value from the host the file ends up as other and outside the project, with a tab
    // size of 4 where an assembler file has 8.
    host.languages[path] = 0x1FFFF;
    auto doc = Open(path);
    EXPECT_EQ(doc->GetDocType(), kLanguageOther);
    EXPECT_EQ(doc->GetTabSize(), 4);
    EXPECT_EQ(doc->IsInProject(), 0);
    std::string inProject = dir + "/y.txt";
    WriteFile(inProject, "");
    // Both files end in .txt, so only the host's value can make this one C and a member of the
    // project.
    host.languages[inProject] = 0x10002;
    auto doc2 = Open(inProject);
    EXPECT_EQ(doc2->GetDocType(), kLanguageC);
    EXPECT_EQ(doc2->IsInProject(), 1);
}

TEST_F(Document, AutosaveWritesATempCopyOnlyWhenEnabled) {
    std::string path = dir + "/auto.c";
    WriteFile(path, "a");
    auto off = Open(path);
    EXPECT_EQ(docHost.timers.count(CKivEditorDoc::kTimerAutoSave), 0u);
    // The first document was opened while the option was off and got no timer; the option has to
    // be set before the second one opens.
    host.block.pEditorOption->AutoSave = 1;
    host.block.pEditorOption->AutoSaveTime = 5;
    std::string path2 = dir + "/auto2.c";
    WriteFile(path2, "b\r\n");
    auto on = Open(path2);
    // Five minutes are 5 x 60 x 1000 = 300000 milliseconds.
    EXPECT_EQ(docHost.timers[CKivEditorDoc::kTimerAutoSave], 300000u);
    // The timer is fired by hand. The copy goes to the full name with .temp appended, and the
    // document stays unmodified.
    on->OnTimer(CKivEditorDoc::kTimerAutoSave);
    EXPECT_EQ(ReadFile(path2 + ".temp"), "b\r\n");
    EXPECT_FALSE(on->IsModified());
}

namespace {
// A debug table with one module: lines 0 and 2 start code at 0 and 3; line 1
// claims address 3 too (shared code), line 4 an address inside line 0's code.
std::vector<unsigned char> DebugTable(const std::string& source) {
    // All bytes start at zero, so only what differs is written, and the source name copied in
    // below ends at a NUL without one being copied.
    std::vector<unsigned char> t(4096, 0);
    // Stores a number low byte first and one byte at a time, so the place need not be aligned and
    // the machine's byte order does not matter.
    auto u32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            t[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    std::memcpy(t.data(), "Kivora Convert File", 19);
    u32(128, 256);  // bank directory
    u32(132, 1280); // module directory
    t[256] = 1;
    u32(257, 0);    // first address
    u32(261, 9);    // last address
    u32(265, 2600); // code map
    for (int a = 0; a < 10; ++a) {
        std::size_t at = 2600 + a * 7;
        t[at] = 0;
        u32(at + 1, 0xFFFFFFFFu);
    }
    u32(2600 + 0 * 7 + 1, 0);
    u32(2600 + 3 * 7 + 1, 2);
    t[1280] = 1;
    u32(1281, 1536); // module record
    // The name has the 256 bytes up to offset 288, where the next number of the record goes, so a
    // source path must be shorter than that.
    std::memcpy(t.data() + 1536 + 32, source.c_str(), source.size());
    t[1536 + 308] = 1; // the module has its source
    u32(1536 + 288, 3000);
    u32(3000, 5);
    unsigned char lines[5][4] = {{1, 0, 0, 0}, {1, 0, 3, 0}, {1, 0, 3, 0}, {0, 0, 0, 0}, {1, 0, 1, 0}};
    std::memcpy(t.data() + 3004, lines, sizeof lines);
    return t;
}
} // namespace

TEST_F(Document, DebugTableMarksOnlyLinesWhoseCodeLeadsBack) {
    std::string path = dir + "/code.asm";
    WriteFile(path, "L0\r\nL1\r\nL2\r\nL3\r\nL4");
    host.languages[path] = 0x10001;
    // A project written where case did not matter names the source in capitals.
    std::vector<unsigned char> table = DebugTable(dir + "/CODE.ASM");
    // The host gets a bare pointer, so the vector must live as long as the document may read it.
    host.block.pDebugState->pDebugTable = table.data();
    host.block.pDebugState->nDebugTableSize = static_cast<std::uint32_t>(table.size());
    auto doc = Open(path);
    EXPECT_EQ(doc->GetModuleId(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ((doc->GetLineInfo(i)->wMarkState & HasCode) != 0, i == 0 || i == 2) << i;
    EXPECT_EQ(doc->GetLineInfo(2)->nAddress, 3u);
    std::vector<unsigned char> reply(sizeof(_SrcTextBuffer), 0);
    doc->EditGetSrcFileText(0, 3, reply.data());
    const auto* src = reinterpret_cast<const _SrcTextBuffer*>(reply.data());
    EXPECT_EQ(src->bFound, 1);
    EXPECT_EQ(src->nLine, 2);
    EXPECT_STREQ(src->szText, "L2");
    EXPECT_EQ(src->nSize, 3 + 4);
    // The buffer is refilled in place and not reallocated, so src still points into it, and the
    // old answer cannot pass for a new one.
    std::fill(reply.begin(), reply.end(), 0);
    doc->EditGetSrcFileText(0, 1, reply.data()); // inside a line's code
    EXPECT_EQ(src->bFound, 0);
    // A damaged (truncated) table marks nothing and reads nothing outside it.
    for (std::size_t size : {std::size_t(0), std::size_t(130), std::size_t(1300), std::size_t(2060)}) {
        // The sizes end the table at different depths: at once, inside the first directory offset
        // at 128 to 131, behind the module directory but before its record at 1536, and behind
        // that record but before the code map at 2600.
        std::vector<unsigned char> cut(table.begin(), table.begin() + size);
        host.block.pDebugState->pDebugTable = cut.data();
        host.block.pDebugState->nDebugTableSize = static_cast<std::uint32_t>(size);
        doc->LoadFormatData(path);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(doc->GetLineInfo(i)->wMarkState & HasCode, 0) << size;
    }
    // The last shortened copy is gone after the loop, so the pointer is cleared before the
    // document is closed.
    host.block.pDebugState->pDebugTable = nullptr;
}

// The module of a document is found by its whole path: named as the project
// names it or as the disk spells it, but never another file whose name
// differs only in case; a GBK character whose second byte is 0x5C is no
// separator.
TEST_F(Document, DebugTableModuleIsTheDocumentsOwnFile) {
    // To a plain byte search the second byte is a backslash, so a path split without regard to
    // double-byte characters would break inside the folder name.
    const std::string gbkFolder = dir + "/\xD5\x5C"; // 誠
    // The files on disk matter as much as the two names: A.ASM in the table stands for a.asm while
    // that is the only such file, but A.asm names a file of its own once both exist. A module of
    // -1 means none was found.
    const struct Case {
        const char* what;
        std::string document;
        std::string inTable;
        std::vector<std::string> onDisk;
        int module;
    } cases[] = {
        {"spelled alike", dir + "/a.asm", dir + "/a.asm", {dir + "/a.asm"}, 0},
        {"table in capitals", dir + "/a.asm", dir + "/A.ASM", {dir + "/a.asm"}, 0},
        {"table in the stored form", gbkFolder + "/a.asm", gbkFolder + "\\a.asm", {gbkFolder + "/a.asm"}, 0},
        {"two files differing in case", dir + "/a.asm", dir + "/A.asm", {dir + "/a.asm", dir + "/A.asm"}, -1},
        {"two files differing in case, the other one",
         dir + "/A.asm",
         dir + "/A.asm",
         {dir + "/a.asm", dir + "/A.asm"},
         0},
        {"a folder holding 0x5C as a second byte",
         gbkFolder + "/a.asm",
         gbkFolder + "/a.asm",
         {gbkFolder + "/a.asm"},
         0},
        {"another folder", dir + "/a.asm", gbkFolder + "/a.asm", {dir + "/a.asm", gbkFolder + "/a.asm"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What lies on disk decides the answer, so a file left by the case before could change it.
        fs::remove_all(dir);
        for (const std::string& file : c.onDisk)
            WriteFile(kiv::ToSystemName(file).value(), "L0\r\nL1\r\nL2");
        const std::vector<unsigned char> table = DebugTable(c.inTable);
        EXPECT_EQ(CKivEditorDoc::GetModuleId(table.data(), table.size(), c.document), c.module);
    }
}

TEST_F(Document, BreakpointFileOfOneBreakpoint) {
    // The breakpoint file takes its name from the project folder: for proj/System it is
    // proj/System/proj.bpf, and the section name is relative to proj.
    host.projectSysPath = dir + "/proj/System";
    std::string path = dir + "/proj/src/main.asm";
    std::string text;
    for (int i = 1; i <= 12; ++i)
        text += i == 12 ? "\tMOV\tA,#1 ; a, b" : "\tNOP\r\n";
    WriteFile(path, text);
    fs::create_directories(host.projectSysPath);
    host.languages[path] = 0x10001;
    auto* items = new CBreakPointItems;
    items->m_strFileName = path;
    auto* item = new CBreakPointItem;
    item->nLine = 12;
    item->nKind = 1;
    // Only the item is given this address, which shows that the entry takes it from there and not
    // from the line state.
    item->nAddress = 0x1A3;
    items->Add(item);
    breakpoints.Add(items);
    auto doc = Open(path);
    EXPECT_TRUE(doc->GetLineInfo(11)->wMarkState & HasBreakpoint);
    EXPECT_EQ(GetBreakpointKind(doc->GetLineInfo(11)->wMarkState), 1);
    // No debug table is set up in this test, so the line is given code by hand; that makes the
    // entry start with TRUE.
    doc->GetLineInfo(11)->wMarkState |= HasCode;
    doc->SetSourceBreakpoint(path);
    std::string bpf = ReadFile(dir + "/proj/System/proj.bpf");
    EXPECT_NE(bpf.find("[src\\main.asm]"), std::string::npos) << bpf;
    // Tabs come out as four spaces, and the commas of the text lie inside the quotes, apart from
    // those that separate the fields.
    EXPECT_NE(bpf.find("LINE 12=TRUE,0,0X1A3,0001B,\"    MOV    A,#1 ; a, b\""), std::string::npos) << bpf;
}

// The document's section of the breakpoint file is rewritten in one step: a
// full disk or a kill leaves the old file or the new one.
TEST_F(Document, InterruptedBreakpointWriteLeavesTheFileWhole) {
    host.projectSysPath = dir + "/w/System";
    const std::string bpf = dir + "/w/System/w.bpf";
    const std::string path = dir + "/w/m.asm";
    WriteFile(path, "\tNOP\r\n\tNOP\r\n\tNOP\r\n\tNOP");
    WriteFile(
        bpf,
        "[other.asm]\r\nLINE 1=TRUE,0,0X0,0001B,\"x\"\r\n[m.asm]\r\nLINE 9=TRUE,0,0X0,0001B,\"old\"\r\n");
    host.languages[path] = 0x10001;
    auto* items = new CBreakPointItems;
    items->m_strFileName = path;
    for (int line = 1; line <= 4; ++line) {
        auto* item = new CBreakPointItem;
        item->nLine = line;
        item->nKind = 1;
        items->Add(item);
    }
    breakpoints.Add(items);
    auto doc = Open(path);
    // Opening the document comes before this step, so an interruption can only hit the rewrite of
    // the section.
    kiv::test::ExpectWholeOrUntouched({bpf}, [&] {
        doc->SetSourceBreakpoint(path);
        return true;
    });
}

TEST_F(Document, BreakpointsMoveToTheNextLineWithCode) {
    host.projectSysPath = dir + "/p/System";
    fs::create_directories(host.projectSysPath);
    std::string path = dir + "/p/m.asm";
    WriteFile(path, "; comment\r\n\r\n\tNOP\r\n\tNOP\r\n; tail");
    host.languages[path] = 0x10001;
    // An empty list has to exist: without one for the path, SetBreakPointAllAndTestValid returns
    // before it looks at a line.
    auto* items = new CBreakPointItems;
    items->m_strFileName = path;
    breakpoints.Add(items);
    auto doc = Open(path);
    doc->GetLineInfo(2)->wMarkState |= HasCode;
    doc->GetLineInfo(3)->wMarkState |= HasCode;
    doc->GetLineInfo(0)->wMarkState |= HasBreakpoint;
    SetBreakpointKind(&doc->GetLineInfo(0)->wMarkState, 3);
    doc->GetLineInfo(1)->wMarkState |= HasBreakpoint;
    SetBreakpointKind(&doc->GetLineInfo(1)->wMarkState, 5);
    doc->GetLineInfo(4)->wMarkState |= HasBreakpoint; // below the last line with code
    int before = PaneMessages(12);
    doc->SetBreakPointAllAndTestValid(path);
    ASSERT_EQ(items->GetSize(), 1);
    EXPECT_EQ(items->GetAt(0)->nLine, 3);
    EXPECT_EQ(items->GetAt(0)->nKind, 3);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ((doc->GetLineInfo(i)->wMarkState & HasBreakpoint) != 0, i == 2) << i;
    EXPECT_EQ(PaneMessages(12), before + 1);
    std::string bpf = ReadFile(dir + "/p/System/p.bpf");
    // The kind is written in binary, so 3 appears as 0011B.
    EXPECT_NE(bpf.find("LINE 3=TRUE,0,0X0,0011B,\"    NOP\""), std::string::npos) << bpf;
    EXPECT_EQ(bpf.find("LINE 5"), std::string::npos);
}

TEST_F(Document, TogglesAndRemoveAll) {
    std::string path = dir + "/t.asm";
    WriteFile(path, "a\r\nb\r\nc");
    host.languages[path] = 0x10001;
    auto doc = Open(path);
    // The mark is changed before the call, because the list follows the line state: the same call
    // adds the item when the mark is set and removes it when the mark is gone.
    doc->GetLineInfo(1)->wMarkState |= HasBookmark;
    doc->ChangeBookMarkTableBySet(path, 0, 1);
    int sent = PaneMessages(11);
    doc->ChangeBookMarkTableBySet(path, 0, 1); // already listed: nothing, no message
    EXPECT_EQ(PaneMessages(11), sent);
    CBookMarkItems* marks = FindBookMarkItems(path);
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->GetSize(), 1);
    doc->GetLineInfo(1)->wMarkState &= ~HasBookmark;
    doc->ChangeBookMarkTableBySet(path, 0, 1);
    EXPECT_EQ(marks->GetSize(), 0);

    // Remove all breakpoints with no driver loaded: lines with code keep theirs.
    for (int i = 0; i < 3; ++i) {
        doc->GetLineInfo(i)->wMarkState |= HasBreakpoint;
        doc->ChangeBreakPointTableBySet(path, 0, i);
    }
    doc->GetLineInfo(0)->wMarkState |= HasCode;
    CBreakPointItems* bps = FindBreakPointItems(path);
    ASSERT_EQ(bps->GetSize(), 3);
    doc->ChangeBreakPointTableBySet(path, 1, 0);
    ASSERT_EQ(bps->GetSize(), 1);
    EXPECT_EQ(bps->GetAt(0)->nLine, 1);
    doc->ChangeBreakPointTableBySet(path, 1, 1); // already removed in the emulator
    EXPECT_EQ(bps->GetSize(), 0);
    EXPECT_FALSE(doc->GetLineInfo(0)->wMarkState & HasBreakpoint);
}

TEST_F(Document, MarksLoadedFromTheProjectListsSkipALineZero) {
    // A damaged project list holds a line 0: only that item goes; the marks
    // after it still load, and an item past the end drops the rest.
    std::string path = dir + "/m.asm";
    WriteFile(path, "a\r\nb\r\nc");
    host.languages[path] = 0x10001;
    auto* marks = new CBookMarkItems;
    marks->m_strFileName = path;
    auto* bps = new CBreakPointItems;
    bps->m_strFileName = path;
    for (int line : {0, 2, 3, 9, 10}) {
        auto* m = new CBookMarkItem;
        m->nLine = line;
        marks->Add(m);
        auto* b = new CBreakPointItem;
        b->nLine = line;
        b->nKind = 1;
        bps->Add(b);
    }
    bookmarks.Add(marks);
    breakpoints.Add(bps);
    auto doc = Open(path);
    ASSERT_EQ(marks->GetSize(), 2);
    EXPECT_EQ(marks->GetAt(0)->nLine, 2);
    EXPECT_EQ(marks->GetAt(1)->nLine, 3);
    ASSERT_EQ(bps->GetSize(), 2);
    EXPECT_EQ(bps->GetAt(0)->nLine, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ((doc->GetLineInfo(i)->wMarkState & HasBookmark) != 0, i >= 1) << i;
        EXPECT_EQ((doc->GetLineInfo(i)->wMarkState & HasBreakpoint) != 0, i >= 1) << i;
    }
}

TEST_F(Document, ARebuildStopsWhenAnEditBegins) {
    std::string path = dir + "/r.asm";
    WriteFile(path, "a\r\nb\r\nc\r\nd");
    auto doc = Open(path);
    for (int i = 0; i < 4; ++i)
        doc->GetLineInfo(i)->wMarkState |= HasBookmark;
    int pumps = 0;
    host.onPump = [&] {
        if (++pumps == 2) doc->SetFuncFlag(0);
    };
    int sent = PaneMessages(11);
    doc->ProduceBookMarkTable(path);
    EXPECT_EQ(FindBookMarkItems(path)->GetSize(), 1); // partly built
    EXPECT_EQ(PaneMessages(11), sent);                // the pane is not told
    // The hook refers to locals of this test, so it is taken off once used. The second call raises
    // the flag again itself, empties the list and builds it whole.
    host.onPump = nullptr;
    doc->ProduceBookMarkTable(path);
    EXPECT_EQ(FindBookMarkItems(path)->GetSize(), 4);
    doc->OnCloseDocument();
    EXPECT_EQ(FindBookMarkItems(path), nullptr); // outside the project: removed on close
    EXPECT_EQ(FindOpenFileItem(GetOpenFileTable(), path), nullptr);
}

TEST_F(Document, LeavingTheProjectAndReloadingKeepTheRightMarks) {
    std::string path = dir + "/m.asm";
    WriteFile(path, "a\r\nb\r\nc\r\nd");
    host.languages[path] = 0x10001;
    auto* marks = new CBookMarkItems;
    marks->m_strFileName = path;
    for (int line : {2, 4}) {
        auto* item = new CBookMarkItem;
        item->nLine = line;
        marks->Add(item);
    }
    bookmarks.Add(marks);
    // An empty breakpoint list is enough to see later that leaving the project removes it.
    auto* bps = new CBreakPointItems;
    bps->m_strFileName = path;
    breakpoints.Add(bps);
    auto doc = Open(path);
    EXPECT_TRUE(doc->GetLineInfo(3)->wMarkState & HasBookmark);
    // The file became shorter outside: the bookmark of line 4 is dropped, line 2 keeps its own.
    WriteFile(path, "a\r\nb");
    FindOpenFileItem(GetOpenFileTable(), path)->bChangedOnDisk = 1;
    ASSERT_TRUE(doc->CheckFileOutModify());
    EXPECT_TRUE(doc->GetLineInfo(1)->wMarkState & HasBookmark);
    EXPECT_EQ(marks->GetSize(), 1);
    // Leaving the project clears code and breakpoint marks and the file's breakpoint list.
    doc->GetLineInfo(0)->wMarkState |= HasCode | HasBreakpoint;
    // Clearing the record's field plays the file leaving the project. The refresh acts on it and
    // returns 1; called again, it finds no difference and returns 0.
    FindOpenFileItem(GetOpenFileTable(), path)->bInProject = 0;
    EXPECT_EQ(doc->RefreshDocumentAttrChange(path), 1);
    EXPECT_EQ(doc->GetLineInfo(0)->wMarkState & (HasCode | HasBreakpoint), 0);
    EXPECT_EQ(FindBreakPointItems(path), nullptr);
    EXPECT_EQ(doc->RefreshDocumentAttrChange(path), 0); // nothing changed any more
}
