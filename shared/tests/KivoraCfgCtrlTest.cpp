/*
 * Checks how CKivoraCfgCtrl sorts files after LoadData: an extension gives a type code, and the
 * type gives the project group that may hold the file and the language shown for it. Other tests
 * read the filter texts built for file dialogs, using Descriptions to split them. The last test
 * creates and removes real files to see which folder the configuration file is taken from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/UserStore.h"
#include "platform/testing/TestSupport.h"
#include "shared/KivoraCfgCtrl.h"

#include <filesystem>

namespace {

// A filter is a row of pairs, a description and then its patterns, each ended by a null; the flag
// flips at every text so that the descriptions are kept. The last text needs its null as well,
// since the next start is counted from it. One null too many would show up as an extra empty
// description.
std::vector<std::string> Descriptions(const std::string& filter) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    bool description = true;
    while (pos < filter.size()) {
        const std::size_t end = filter.find('\0', pos);
        if (description) out.push_back(filter.substr(pos, end - pos));
        description = !description;
        pos = end + 1;
    }
    return out;
}

TEST(KivoraCfgCtrl, FileTypesByExtension) {
    CKivoraCfgCtrl cfg;
    cfg.LoadData();
    // Case is ignored and a dot in a folder name is no extension, so "/p.d/file" has no type. The
    // table also fixes two less obvious results: "a.in" counts as 0x21, like .inc, and "a.bak.c",
    // with its second dot, gives -1.
    struct {
        const char* path;
        int type;
    } cases[] = {{"main.C", 0x12}, {"/p/reg51.inc", 0x21}, {"readme", -1},    {"lib.OBJ", 0x03},
                 {"x.A51", 0x11},  {"C:\\p\\x.asm", 0x11}, {"hdr.h", 0x22},   {"notes.txt", 0x04},
                 {"a.in", 0x21},   {"a.bak.c", -1},        {"/p.d/file", -1}, {"k.lib", 0x03}};
    for (const auto& c : cases)
        EXPECT_EQ(cfg.GetFileType(c.path), c.type) << c.path;

    // The assembler and C variants of a kind share one group: 0x11 and 0x12 go to 0x11, 0x21 and
    // 0x22 to 0x12. Text files, 0x04, belong to no group.
    struct {
        int type, group;
    } groups[] = {{0x11, 0x11}, {0x12, 0x11}, {0x21, 0x12}, {0x22, 0x12}, {0x03, 0x13}, {0x04, -1}};
    for (const auto& c : groups)
        EXPECT_EQ(CKivoraCfgCtrl::GetGroupType(c.type), c.group) << c.type;
}

TEST(KivoraCfgCtrl, GroupRulesAndLanguageNames) {
    CKivoraCfgCtrl cfg;
    cfg.LoadData();
    // The language matches the low four bits of the file type: 0x12 gives 2, and the -1 of an
    // unknown file gives 15. It is reported even when the group refuses the file, as for "x.c" in
    // 0x13.
    struct {
        int group;
        const char* path;
        int valid, language;
    } cases[] = {{0x12, "x.asm", 1, 1}, {0x13, "x.c", 0, 2}, {0x11, "x.txt", 0, 4},
                 {0x13, "x.lib", 1, 3}, {0x11, "x", 0, 15},  {0x14, "x.hex", 1, 15}};
    for (const auto& c : cases) {
        // Set to -1 for each row, a value no row expects, so a call that leaves it alone is
        // noticed.
        int language = -1;
        EXPECT_EQ(cfg.CheckFileLanValid(c.group, c.path, language), c.valid) << c.path;
        EXPECT_EQ(language, c.language) << c.path;
    }
    // The names are held in GBK and converted for the comparison. A full type code works as well
    // as a bare language number: 0x22 gives the name of language 2.
    EXPECT_EQ(kiv::GbkToUtf8(cfg.GetFileLangDepict(0x22)), "C语言");
    EXPECT_EQ(kiv::GbkToUtf8(cfg.GetFileLangDepict(1)), "汇编语言");
    EXPECT_EQ(kiv::GbkToUtf8(cfg.GetFileLangDepict(3)), "库文件");
    EXPECT_EQ(cfg.GetFileLangDepict(4), "Text file");
    EXPECT_EQ(kiv::GbkToUtf8(cfg.GetFileLangDepict(9)), "未知语言");
    std::vector<std::string> names;
    cfg.GetAllLanguageName(names);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(kiv::GbkToUtf8(names[3]), "未知语言");

    std::string name = "main";
    // An extension is added when the name has none; "main.x" keeps its own although it does not
    // match language 1.
    CKivoraCfgCtrl::SetLanguageExtexsion(name, 2);
    EXPECT_EQ(name, "main.c");
    name = "main.x";
    CKivoraCfgCtrl::SetLanguageExtexsion(name, 1);
    EXPECT_EQ(name, "main.x");
}

TEST(KivoraCfgCtrl, FilterTexts) {
    CKivoraCfgCtrl cfg;
    cfg.LoadData();
    EXPECT_EQ(Descriptions(cfg.GetSrcFileFilter()),
              (std::vector<std::string>{"Source Files(*.asm;*.a51;*.c)", "Asm source files(*.asm;*.a51)",
                                        "C51 source files(*.c)", "All Files(*.*)"}));
    EXPECT_EQ(Descriptions(cfg.GetHedFileFilter()),
              (std::vector<std::string>{"Head Files(*.inc;*.h)", "Asm include files(*.inc)",
                                        "C51 head files(*.h)", "All Files(*.*)"}));
    EXPECT_EQ(Descriptions(cfg.GetLibFileFilter()),
              (std::vector<std::string>{"Library files(*.lib;*.obj)", "All Files(*.*)"}));
    EXPECT_EQ(Descriptions(cfg.GetAllFileFilter()).size(), 8u);
    EXPECT_EQ(cfg.GetFileFilter(0x12), cfg.GetHedFileFilter());
    EXPECT_EQ(cfg.GetFileFilter(0x14), "");
    const std::string src = cfg.GetSrcFileFilter();
    // Descriptions drops the patterns, so the raw text is checked here: 29 characters of
    // description, the null, and the first nine characters of the patterns make 39.
    EXPECT_EQ(src.substr(0, 39),
              std::string("Source Files(*.asm;*.a51;*.c)\0*.asm;*.a51;*.c\0", 46).substr(0, 39));
    EXPECT_EQ(Descriptions(CKivoraCfgCtrl::GetProjectFileFilter()).size(), 3u);
    // Without a parameter block the work folder stays unset.
    cfg.SetWorkDir(nullptr);
    EXPECT_EQ(cfg.GetWorkDir(), "");
}

} // namespace

namespace {
// Turns the buffer-filling GetCfgPathName into a string that can be compared; "(none)" stands for
// a failed call and cannot be mistaken for a path.
struct CfgPath : CKivoraCfgCtrl {
    std::string Path() const {
        char out[256] = {};
        return GetCfgPathName(out, sizeof out) ? std::string(out) : std::string("(none)");
    }
};
} // namespace

// The configuration file goes through the user's store: the program folder
// may be read-only and is every user's.
TEST(KivoraCfgCtrl, TheConfigurationFileIsTheUsersFirstThenTheProgramFolders) {
    namespace fs = std::filesystem;
    const std::string store = kiv::UserStoreDir(), program = kiv::ProgramDir();
    fs::create_directories(store);
    fs::create_directories(program);
    // One object serves all the lookups, so the changing answers show that the folders are
    // searched again on each call.
    const CfgPath cfg;
    EXPECT_EQ(cfg.Path(), kiv::JoinPath(store, "Kivora.cfg")) << "none yet: the user's goes to the store";
    kiv::test::WriteFile(kiv::JoinPath(program, "KIVORA.CFG"), "shared");
    // With nothing in the store, the program folder's file is used, and the path keeps the
    // upper-case spelling found on disk.
    EXPECT_EQ(cfg.Path(), kiv::JoinPath(program, "KIVORA.CFG"));
    kiv::test::WriteFile(kiv::JoinPath(store, "Kivora.cfg"), "own");
    EXPECT_EQ(cfg.Path(), kiv::JoinPath(store, "Kivora.cfg"));
    // The first expectation needs both folders without the file, so neither copy may be left for a
    // later run.
    fs::remove(kiv::JoinPath(store, "Kivora.cfg"));
    fs::remove(kiv::JoinPath(program, "KIVORA.CFG"));
}
