// The side files of a project: bookmarks, breakpoints, watch expressions
// and the open-document list, against fixtures as other writers leave them.
#include <filesystem>

#include "platform/core/PrivateProfile.h"
#include "project/tests/ProjectCtrlRig.h"

namespace kiv::test {
namespace {

class SideFiles : public ProjectCtrlRig {
  protected:
    void SetUp() override {
        ProjectCtrlRig::SetUp();
        std::filesystem::create_directories(tmp / "side");
        a = Source("side/main.a51", "END\n");
        h = Source("side/defs.inc", "");
        file = NewProject("side", {a}, {h});
        sys = tmp / "side/System";
    }
    std::string a, h, file, sys;
};

TEST_F(SideFiles, EditorBreakpointLineComesBackFromTheControllerWithoutAddress) {
    WriteFile(sys + "/side.bpf", "[main.a51]\r\n"
                                 "LINE 12=TRUE,0,0X1A3,0001B,\"  mov a, #1 ; a, b\"\r\n"
                                 "LINE 14=TRUE,1,0X20,0101B,\"x\"\r\n"
                                 "LINE 15=TRUE,0,0X0,zz,\"not a kind\"\r\n"
                                 "LINE 16=TRUE,0,0X0\r\n"
                                 "LINEX 17=TRUE,0,0X0,0001B,\"bad key\"\r\n"
                                 "[..\\elsewhere.a51]\r\n"
                                 "LINE 1=TRUE,0,0X0,0001B,\"not in the project\"\r\n");
    ASSERT_EQ(ctrl->LoadProjectFileList(file.c_str()), 1);
    CBreakPointItems* items = ctrl->IsFileInBreakPintItems(a.c_str());
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->GetSize(), 2);
    EXPECT_EQ(items->GetAt(0)->nLine, 12);
    EXPECT_EQ(items->GetAt(0)->nKind, 1);
    EXPECT_STREQ(items->GetAt(0)->szText, "  mov a, #1 ; a, b");
    EXPECT_EQ(items->GetAt(1)->nKind, 5);
    EXPECT_EQ(ctrl->GetBreakPointList()->GetSize(), 1);

    ASSERT_EQ(ctrl->SaveProject(0), 1);
    const auto bpf = PrivateProfile::Parse(ReadFile(sys + "/side.bpf"));
    EXPECT_EQ(bpf.Sections(), std::vector<std::string>{"main.a51"});
    EXPECT_EQ(bpf.Get("main.a51", "LINE 12").value_or("?"), "FALSE,0,0X0,0001B,\"  mov a, #1 ; a, b\"");
    EXPECT_EQ(bpf.Get("main.a51", "LINE 14").value_or("?"), "FALSE,0,0X0,0101B,\"x\"");
}

TEST_F(SideFiles, BookmarkTextWithCommasRoundTrips) {
    WriteFile(sys + "/side.bmf",
              "[main.a51]\r\nLINE 7=FALSE,0,0X0,\"a, b,, c\"\r\nLINE 2=FALSE,0,0X0,\"\"\r\n"
              "LINE 3=FALSE,0\r\n");
    ASSERT_EQ(ctrl->LoadProjectFileList(file.c_str()), 1);
    ASSERT_EQ(ctrl->GetBookMarkList()->GetSize(), 1);
    CBookMarkItems* items = ctrl->GetBookMarkList()->GetAt(0);
    ASSERT_EQ(items->GetSize(), 2);
    EXPECT_EQ(items->GetAt(0)->nLine, 2); // line order
    EXPECT_STREQ(items->GetAt(1)->szText, "a, b,, c");
    ASSERT_EQ(ctrl->SaveProject(0), 1);
    EXPECT_EQ(PrivateProfile::Parse(ReadFile(sys + "/side.bmf")).Get("main.a51", "LINE 7").value_or("?"),
              "FALSE,0,0X0,\"a, b,, c\"");
}

TEST_F(SideFiles, SaveBookMarkOffDeletesTheBookmarkFile) {
    const std::string bmf = sys + "/side.bmf";
    WriteFile(bmf, "[main.a51]\r\nLINE 7=FALSE,0,0X0,\"x\"\r\n");
    g.pGeneralOption->SaveBookMark = 0;
    ASSERT_EQ(ctrl->LoadProjectFileList(file.c_str()), 1);
    EXPECT_FALSE(FileExists(bmf));
    EXPECT_EQ(ctrl->GetBookMarkList()->GetSize(), 0);
    ASSERT_EQ(ctrl->SaveProject(0), 1);
    EXPECT_FALSE(FileExists(bmf));
}

TEST_F(SideFiles, WatchExpressionsSurviveWhatKeysCannotHold) {
    watchRows[0] = {"a=b", ";comment", "[idx]", "Abc", "abc", "abc", " padded "};
    watchRows[3] = {"R7"};
    ASSERT_EQ(ctrl->SaveProject(0), 1);
    for (auto& rows : watchRows)
        rows.clear();
    ASSERT_EQ(ctrl->LoadWatchList(nullptr), 1);
    EXPECT_EQ(watchRows[0], (std::vector<std::string>{"a=b", ";comment", "[idx]", "Abc", "abc", " padded "}));
    EXPECT_TRUE(watchRows[1].empty());
    EXPECT_EQ(watchRows[3], std::vector<std::string>{"R7"});
}

TEST_F(SideFiles, OldKeyOnlyWatchFilesStillLoad) {
    WriteFile(sys + "/side.wf", "[Watch0]\r\nR0=\"\"\r\nACC=\"\"\r\n[Watch2]\r\nP1=\"\"\r\n");
    ASSERT_EQ(ctrl->LoadWatchList(nullptr), 1);
    EXPECT_EQ(watchRows[0], (std::vector<std::string>{"R0", "ACC"}));
    EXPECT_EQ(watchRows[2], std::vector<std::string>{"P1"});
}

TEST_F(SideFiles, OpenDocumentsInsideTheSourceGroupAreReopened) {
    const std::string outside = tmp / "outside.a51";
    const std::string inside = Source("side/notes.txt", "");
    g.pOpenFileList->nCount = 3;
    const std::pair<std::string, int> docs[] = {{a, 1}, {outside, 1}, {inside, 0}};
    for (int i = 0; i < 3; ++i) {
        _OpenFileItem& rec = g.pOpenFileList->Items[i];
        KivCopyText(rec.szPath, docs[i].first);
        rec.bInProject = docs[i].second;
        rec.nVertHead = 40 + i;
        rec.nCaretLine = 50 + i;
    }
    ASSERT_EQ(ctrl->SaveProject(0), 1);
    EXPECT_EQ(g.pOpenFileList->nBusy, 0);
    g.pOpenFileList->nCount = 0;
    ASSERT_EQ(ctrl->LoadOpenFileList(file.c_str()), 1);
    // Only the project's source inside the project folder is reopened.
    EXPECT_EQ(host.opened, std::vector<std::string>{a});

    // A source inside the project folder is reopened with its position.
    const std::string src = Source("side/in.a51", "END\n");
    std::vector<std::string> one{src};
    ctrl->AddFiles(0xA1, &one, false);
    ctrl->RefreshProjectFiles();
    g.pOpenFileList->nCount = 1;
    KivCopyText(g.pOpenFileList->Items[0].szPath, src);
    g.pOpenFileList->Items[0].bInProject = 1;
    g.pOpenFileList->Items[0].nVertHead = 9;
    ASSERT_EQ(ctrl->SaveProject(0), 1);
    g.pOpenFileList->nCount = 0;
    ASSERT_EQ(ctrl->LoadOpenFileList(file.c_str()), 1);
    EXPECT_EQ(host.opened, std::vector<std::string>{src});
    EXPECT_EQ(g.pOpenFileList->nCount, 1);
    EXPECT_EQ(g.pOpenFileList->Items[0].nVertHead, 9);
}

TEST_F(SideFiles, OpenDocumentListIsNotWrittenWhileTheTableIsBusy) {
    const std::string ofl = sys + "/side.ofl";
    WriteFile(ofl, "[kept]\r\nVertHead=1\r\n");
    g.pOpenFileList->nBusy = 9;
    ASSERT_EQ(ctrl->SaveOpenFileList(file.c_str()), 1);
    EXPECT_EQ(ReadFile(ofl), "[kept]\r\nVertHead=1\r\n");
    EXPECT_EQ(g.pOpenFileList->nBusy, 9);
}

TEST_F(SideFiles, RemovedBreakpointOfAClosedFileLeavesItsList) {
    WriteFile(sys + "/side.bpf",
              "[main.a51]\r\nLINE 3=TRUE,0,0X0,0001B,\"a\"\r\nLINE 4=TRUE,0,0X0,0001B,\"b\"\r\n");
    ASSERT_EQ(ctrl->LoadProjectFileList(file.c_str()), 1);
    _BreakPntItem rec{};
    KivCopyText(rec.szFile, "main.a51");
    rec.nLine = 3;
    ctrl->RemoveBreakPnt(1, reinterpret_cast<long>(&rec));
    rec.nLine = 4;
    rec.nGroup = 2;
    ctrl->RemoveBreakPnt(2, reinterpret_cast<long>(&rec));
    CBreakPointItems* items = ctrl->IsFileInBreakPintItems(a.c_str());
    ASSERT_EQ(items->GetSize(), 1);
    EXPECT_EQ(items->GetAt(0)->nKind, 2);
    EXPECT_EQ(PrivateProfile::Parse(ReadFile(sys + "/side.bpf")).Keys("main.a51"),
              std::vector<std::string>{"LINE 4"});
}

TEST_F(SideFiles, DamagedSideFilesLoadWithoutHarm) {
    std::string noise;
    for (int i = 0; i < 8192; ++i)
        noise += static_cast<char>((i * 197 + 11) & 0xFF);
    const std::string longName(400, 'n');
    const std::string damaged =
        "[main.a51]\r\nLINE 99999999999=FALSE,0,0X0,0001B,\"x\"\r\nLINE -3=a,b,c,d,e\r\n"
        "LINE 5=,,,,\r\nLINE 6=\"\r\n[" +
        longName + "]\r\nLINE 1=a,b,c,d,e\r\n[" + noise;
    for (const char* ext : {".bmf", ".bpf", ".wf", ".ofl"})
        WriteFile(sys + "/side" + ext, damaged);
    g.pOpenFileList->nCount = 0;
    ASSERT_EQ(ctrl->LoadProjectFileList(file.c_str()), 1);
    // "LINE 5=,,,," has five empty fields: its kind is not a number.
    CBreakPointItems* items = ctrl->IsFileInBreakPintItems(a.c_str());
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->GetSize(), 0);
    ASSERT_EQ(ctrl->GetBookMarkList()->GetSize(), 1);
    EXPECT_EQ(ctrl->GetBookMarkList()->GetAt(0)->GetSize(), 1); // LINE 5: four empty fields and an empty text
    EXPECT_LE(g.pOpenFileList->nCount, 512);
    EXPECT_EQ(ctrl->SaveProject(0), 1);
}

} // namespace
} // namespace kiv::test
