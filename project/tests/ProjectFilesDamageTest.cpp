// Damaged project files and side files through the controller: a table of
// hand-made damage, then repeatable mutations of files the controller wrote
// itself. Every open must end cleanly (opened or refused, never busy), load
// only what fits, and a later save may write only the project file and the
// project folder.
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "platform/core/PrivateProfile.h"
#include "project/tests/ProjectCtrlRig.h"
#include "shared/PathHelpers.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

// Pieces that damaged files tend to hold, spliced in by the mutator.
const std::string kSplices[] = {
    "\r\n[",
    "]\r\n",
    "=",
    "\"",
    std::string("\0", 1),
    "\r",
    "\n",
    "LINE 4294967296=",
    "LINE -1=",
    "99999999999999999999",
    "-2147483649",
    "0x7FFFFFFF",
    "FFFFFFFFB",
    ",,,,,",
    "../../../../",
    "/dev/zero",
    "\xD6",
    "\xFF\xFE",
    "[Source/../../outside.a51]\r\nFileType=1\r\n",
    "[Output/../../x.hex]\r\n",
    "[Watch0]\r\n",
    std::string(3000, 'A'),
    std::string(300, '/'),
};

std::string Mutate(std::string text, std::mt19937& rng) {
    auto pick = [&](std::size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    const int steps = 1 + static_cast<int>(pick(4));
    for (int s = 0; s < steps; ++s) {
        switch (pick(6)) {
        case 0: // flip a byte
            if (!text.empty()) text[pick(text.size())] = static_cast<char>(pick(256));
            break;
        case 1: // cut the file short
            text.resize(pick(text.size() + 1));
            break;
        case 2: // splice a piece in
            text.insert(pick(text.size() + 1), kSplices[pick(std::size(kSplices))]);
            break;
        case 3: { // repeat a stretch
            const std::size_t from = pick(text.size() + 1);
            const std::size_t len = std::min<std::size_t>(pick(200), text.size() - from);
            const std::string part = text.substr(from, len);
            for (std::size_t n = pick(20); n > 0; --n)
                text.insert(from, part);
            break;
        }
        case 4: // drop a stretch
            if (!text.empty()) {
                const std::size_t from = pick(text.size());
                text.erase(from, pick(100));
            }
            break;
        default: // random bytes
            for (std::size_t n = pick(64); n > 0; --n)
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(pick(text.size() + 1)),
                            static_cast<char>(pick(256)));
            break;
        }
    }
    return text;
}

class ProjectFilesDamage : public ProjectCtrlRig {
  protected:
    void SetUp() override {
        ProjectCtrlRig::SetUp();
        root = tmp / "work";
        fs::create_directories(root + "/dmg");
        a = Source("work/dmg/main.a51", "END\n");
        c = Source("work/dmg/util.c", "");
        h = Source("work/dmg/defs.inc", "");
        file = NewProject("work/dmg", {a, c}, {h});
        folder = root + "/dmg";
        sys = folder + "/System";
        // Settings away from their defaults, bookmarks, breakpoints, watches,
        // open documents and a description, so that every reader has text.
        ctrl->GetKeilProjectItem()->GetOutPutCtrl()->OutPutName = "image";
        ctrl->GetKeilProjectItem()->GetTargetCtrl()->CodeBase2 = "0X8000";
        SetProjectDepict(ctrl->GetKivProject(), "a description\nof two lines", true);
        g.pOpenFileList->nCount = 1;
        KivCopyText(g.pOpenFileList->Items[0].szPath, a);
        g.pOpenFileList->Items[0].bInProject = 1;
        g.pOpenFileList->Items[0].nCaretLine = 7;
        WriteFile(sys + "/dmg.bmf", "[main.a51]\r\nLINE 3=FALSE,0,0X0,\"mov a, #1\"\r\n");
        WriteFile(sys + "/dmg.bpf", "[main.a51]\r\nLINE 4=TRUE,0,0X1A,0001B,\"x, y\"\r\n");
        ASSERT_EQ(ctrl->LoadProjectFileList(file.c_str()), 1);
        watchRows[0] = {"R0", "a=b"};
        watchRows[2] = {"P1"};
        ASSERT_EQ(ctrl->CloseProject(), 1);
        for (const char* ext : {".kpf"})
            pristine[ext] = ReadFile(folder + ext);
        for (const char* ext : {".bmf", ".bpf", ".wf", ".ofl", ".txt"}) {
            pristine[ext] = ReadFile(sys + "/dmg" + ext);
            ASSERT_FALSE(pristine[ext].empty()) << ext;
        }
    }

    // Every file under the work folder with its bytes.
    std::map<std::string, std::string> Snapshot() {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) out[e.path().string()] = ReadFile(e.path().string());
        return out;
    }

    // Files added or changed since before that lie neither in the project
    // folder nor are the project file.
    std::vector<std::string> WrittenOutside(const std::map<std::string, std::string>& before) {
        std::vector<std::string> out;
        for (const auto& [path, bytes] : Snapshot()) {
            const auto old = before.find(path);
            if (old != before.end() && old->second == bytes) continue;
            if (path == file || path.rfind(folder + "/", 0) == 0) continue;
            out.push_back(path);
        }
        return out;
    }

    // Opens the project file as it is now, loads its side files, checks what
    // came in, closes (which saves) and checks where the save wrote.
    void OpenLoadClose(const std::string& what) {
        const auto before = Snapshot();
        const int opened = ctrl->OpenProject(file);
        ASSERT_NE(ctrl->GetProjectState(), CProjectCtrl::kStateBusy) << what;
        if (!opened) {
            EXPECT_EQ(ctrl->GetProjectState(), CProjectCtrl::kStateClosed) << what;
            EXPECT_TRUE(WrittenOutside(before).empty()) << what;
            return;
        }
        EXPECT_EQ(ctrl->GetProjectFile(), file) << what;
        EXPECT_LT(std::strlen(ctrl->GetProjectAlias()), 256u) << what;
        EXPECT_LT(std::strlen(ctrl->GetProjectHeadPath()), 256u) << what;
        CKivGroup* group = ctrl->GetKivGroup();
        for (int i = 0; i < group->GetUsedCounts(); ++i)
            ASSERT_LT(strnlen(group->GetItem(i)->szPath, sizeof group->GetItem(i)->szPath),
                      sizeof group->GetItem(i)->szPath)
                << what;

        // What was loaded can be saved again.
        EXPECT_EQ(ctrl->SaveProject(0), 1) << what;

        host.opened.clear();
        ASSERT_EQ(ctrl->LoadProjectFileList(file.c_str()), 1) << what;
        EXPECT_LE(g.pOpenFileList->nCount, 512) << what;
        for (const std::string& doc : host.opened) {
            char rel[256];
            EXPECT_EQ(PathRelativePathToEx(rel, doc.c_str(), folder.c_str()), 1)
                << what << ": reopened " << doc;
        }
        for (int i = 0; i < ctrl->GetBookMarkList()->GetSize(); ++i)
            EXPECT_EQ(ctrl->IsFileInSourceGroup(ctrl->GetBookMarkList()->GetAt(i)->m_strFileName.c_str()), 1)
                << what;
        for (int i = 0; i < ctrl->GetBreakPointList()->GetSize(); ++i)
            EXPECT_EQ(ctrl->IsFileInSourceGroup(ctrl->GetBreakPointList()->GetAt(i)->m_strFileName.c_str()),
                      1)
                << what;
        for (const auto& rows : watchRows)
            for (const std::string& row : rows)
                EXPECT_FALSE(row.empty()) << what;
        ctrl->CloseProject();
        EXPECT_EQ(ctrl->GetProjectState(), CProjectCtrl::kStateClosed) << what;
        EXPECT_TRUE(WrittenOutside(before).empty()) << what;
    }

    void Restore() {
        WriteFile(file, pristine[".kpf"]);
        for (const char* ext : {".bmf", ".bpf", ".wf", ".ofl", ".txt"})
            WriteFile(sys + "/dmg" + ext, pristine[ext]);
    }

    std::string root, folder, sys, file, a, c, h;
    std::map<std::string, std::string> pristine;
};

TEST_F(ProjectFilesDamage, HandMadeProjectFileDamage) {
    const std::string kpf = pristine[".kpf"];
    const std::string overLong(300, 'x');
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"cut inside a section name", kpf.substr(0, kpf.find("[Source/") + 9)},
        {"cut inside a value", kpf.substr(0, kpf.find("Alias=") + 8)},
        {"NUL bytes", std::string(64, '\0') + kpf},
        {"no line ends", "[Project]Format=0Alias=\"x\"[Source/main.a51]FileType=1"},
        {"CR only", "[Project]\rFormat=0\r[Source/main.a51]\rFileType=1\r"},
        {"huge numbers", "[Project]\r\nFormat=4294967296\r\n[Target]\r\nRamSize=99999999999999\r\n"
                         "BankNumbles=-2147483649\r\nBankBase=0xFFFFFFFFFF\r\n[Source/main.a51]\r\n"
                         "FileType=2147483647\r\nBankNumb=-5\r\n"},
        {"format in hex", "[Project]\r\nFormat=0x1\r\n"},
        {"stray carriage returns", "[Project]\r\nAlias=\"a\rb\"\r\nHeadPath=/x\r/y\r\n"},
        {"over-long alias and head path",
         "[Project]\r\nAlias=\"" + overLong + "\"\r\nHeadPath=" + overLong + "\r\n"},
        {"over-long line", "[Project]\r\nAlias=" + std::string(1 << 20, 'L') + "\r\n" + kpf},
        {"over-long file sections", "[Source/" + overLong + ".a51]\r\nFileType=1\r\n[Header/" +
                                        std::string(250, 'h') + "/x.inc]\r\n[Library/]\r\n"},
        {"paths leaving the folder", "[Source/../../../../../../etc/passwd]\r\nFileType=1\r\n"
                                     "[Output/../../escape.hex]\r\n[Source//dev/zero]\r\nFileType=2\r\n"},
        {"many sections",
         [] {
             std::string t = "[Project]\r\n";
             for (int i = 0; i < 100; ++i)
                 t += "[Source/f" + std::to_string(i) + ".a51]\r\nFileType=1\r\n";
             return t;
         }()},
        {"duplicate sections and keys", kpf + kpf + "[Project]\r\nFormat=1\r\n"},
        {"section header never closed", "[Project\r\nFormat=0\r\n[Source/main.a51\r\n"},
    };
    for (const auto& [what, text] : cases) {
        WriteFile(file, text);
        OpenLoadClose(what);
        if (::testing::Test::HasFatalFailure()) return;
    }

    // Format 1 is refused whatever surrounds it; an over-long alias is not
    // taken (the project name stands in for it).
    WriteFile(file, "[Project]\r\nFormat=1\r\n");
    EXPECT_EQ(ctrl->OpenProject(file), 0);
    WriteFile(file, "[Project]\r\nAlias=\"" + overLong + "\"\r\n");
    ASSERT_EQ(ctrl->OpenProject(file), 1);
    EXPECT_EQ(std::string(ctrl->GetProjectAlias()).find(overLong), std::string::npos);
    ctrl->CloseProject();
}

TEST_F(ProjectFilesDamage, ProjectFileBeyondThePathLimitIsRefused) {
    std::string deep = root;
    while (deep.size() < 300)
        deep += "/" + std::string(40, 'd');
    fs::create_directories(deep);
    const std::string longFile = deep + "/p.kpf";
    WriteFile(longFile, pristine[".kpf"]);
    const auto before = Snapshot();
    EXPECT_EQ(ctrl->OpenProject(longFile), 0);
    EXPECT_EQ(Shown(KIVPRJ_MSG_OPEN_FAILED, longFile), 1);
    EXPECT_EQ(ctrl->GetProjectState(), CProjectCtrl::kStateClosed);
    EXPECT_TRUE(WrittenOutside(before).empty());
    EXPECT_FALSE(fs::exists(deep + "/p"));
}

TEST_F(ProjectFilesDamage, HandMadeSideFileDamage) {
    std::string manyDocs;
    for (int i = 0; i < 700; ++i)
        manyDocs += "[f" + std::to_string(i) + ".a51]\r\nVertHead=" + std::to_string(i) + "\r\n";
    const std::string outsideDoc = Source("work/secret.a51", "");
    const std::pair<const char*, std::string> cases[] = {
        {"open documents beyond the table", manyDocs},
        {"open documents outside the folder", "[../secret.a51]\r\nVertHead=1\r\n[" + outsideDoc +
                                                  "]\r\n[/dev/zero]\r\nCaretLine=99999999999\r\n"
                                                  "[main.a51]\r\nVertHead=-2147483649\r\n"},
        {"over-long section", "[" + std::string(400, 'n') + "]\r\nLINE 1=a,b,c,d,e\r\n"},
        {"huge line numbers",
         "[main.a51]\r\nLINE 2147483648=F,0,0,1B,\"x\"\r\nLINE 0000000000001=F,0,0,1B,\"y\"\r\n"},
        {"over-long texts", "[main.a51]\r\nLINE 1=FALSE,0,0X0,1B,\"" + std::string(5000, 't') + "\"\r\n"},
        {"over-long watch", "[Watch0]\r\n1=\"" + std::string(100000, 'w') + "\"\r\n[Watch9]\r\n1=\"x\"\r\n"},
        {"binary", std::string("\0\x01\xff[\0]\r\n=\0", 10)},
    };
    for (const auto& [what, text] : cases) {
        Restore();
        for (const char* ext : {".bmf", ".bpf", ".wf", ".ofl", ".txt"})
            WriteFile(sys + "/dmg" + ext, text);
        OpenLoadClose(what);
        if (::testing::Test::HasFatalFailure()) return;
    }

    // Only the documents inside the project folder come back, at most a
    // table's worth.
    Restore();
    WriteFile(sys + "/dmg.ofl",
              "[../secret.a51]\r\n[" + outsideDoc + "]\r\n[/dev/zero]\r\n[main.a51]\r\nCaretLine=5\r\n");
    ASSERT_EQ(ctrl->OpenProject(file), 1);
    host.opened.clear();
    ctrl->LoadProjectFileList(file.c_str());
    EXPECT_EQ(host.opened, std::vector<std::string>{a});
    ASSERT_EQ(g.pOpenFileList->nCount, 1);
    EXPECT_EQ(g.pOpenFileList->Items[0].nCaretLine, 5);
    ctrl->CloseProject();
    WriteFile(sys + "/dmg.ofl", manyDocs);
    ASSERT_EQ(ctrl->OpenProject(file), 1);
    ctrl->LoadProjectFileList(file.c_str());
    EXPECT_EQ(g.pOpenFileList->nCount, 512);
    ctrl->CloseProject();
}

TEST_F(ProjectFilesDamage, RepeatableMutationsOfEveryFile) {
    const char* exts[] = {".kpf", ".bmf", ".bpf", ".wf", ".ofl", ".txt"};
    for (unsigned start = 1; start <= 240; ++start) {
        std::mt19937 rng(start);
        Restore();
        const char* ext = exts[start % std::size(exts)];
        const std::string target = std::string(ext) == ".kpf" ? file : sys + "/dmg" + ext;
        WriteFile(target, Mutate(pristine[ext], rng));
        OpenLoadClose("case " + std::to_string(start) + " " + ext);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

} // namespace
} // namespace kiv::test
