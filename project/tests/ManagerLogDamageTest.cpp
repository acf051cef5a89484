// Repeatable damage of "Projects.log": the list always loads bounded and in
// range, and what it loaded can be saved and comes back the same.
#include <random>

#include "platform/testing/TextDamage.h"
#include "project/tests/ProjectCtrlRig.h"

namespace kiv::test {
namespace {

using ManagerLogDamage = ProjectCtrlRig;

// Damaged copies of the log are loaded by a new CManagerCtrl, checked against the list's limits,
// saved, and loaded once more to compare. The splices are pieces that matter to the log's syntax,
// such as brackets, quotes, line ends, numbers and section heads, which DamageText works into a
// good log. A second test writes a fixed log with repeated and unwritable names.
const std::string kSplices[] = {
    "\r\n[",
    "]\r\n",
    "=",
    "\"",
    std::string("\0", 1),
    "\r",
    "\n",
    "99999999999",
    "-1",
    "[AcitveProject]\r\nAcitveProject=",
    "[Projects]\r\n",
    std::string(300, 'p'),
    "\xD6",
    ";",
};

std::vector<std::string> Paths(CManagerCtrl& m) {
    std::vector<std::string> out;
    for (int i = 1; i <= m.GetProjectCounts(); ++i)
        out.emplace_back(m.GetItem(i)->szPath);
    return out;
}

TEST_F(ManagerLogDamage, RepeatableMutationsLoadBoundedAndSaveWhatTheyLoaded) {
    // With the fixed order a save does not move the active project, so positions and index can be
    // compared directly.
    g.pWindowOption->View_Scaffold_SortModel = 1;
    for (const char* name : {"one", "two", "three", "four"})
        manager->AppendItem((tmp / name).append(".kpf").c_str(), name);
    manager->SetActive(3);
    ASSERT_TRUE(manager->SaveData());
    const std::string log = JoinPath(UserStoreDir(), "Projects.log");
    const std::string pristine = ReadFile(log);

    for (unsigned start = 1; start <= 300; ++start) {
        SCOPED_TRACE("case " + std::to_string(start));
        // The case number is the seed, so a failure can be repeated from the number in its trace.
        std::mt19937 rng(start);
        // The damage starts from the good text each time, because the save below overwrites the
        // log.
        WriteFile(log, DamageText(pristine, rng, kSplices, {40, 60, 40}));
        CManagerCtrl loaded;
        ASSERT_GE(loaded.GetProjectCounts(), 0);
        ASSERT_LE(loaded.GetProjectCounts(), 127);
        ASSERT_GE(loaded.GetActiveIndex(), 0);
        ASSERT_LE(loaded.GetActiveIndex(), loaded.GetProjectCounts());
        EXPECT_LT(std::strlen(loaded.GetProjectDebugDir()), 256u);
        // The loaded list can be written, and reads back as it was.
        EXPECT_TRUE(loaded.SaveData());
        CManagerCtrl again;
        EXPECT_EQ(Paths(again), Paths(loaded));
        EXPECT_EQ(again.GetActiveIndex(), loaded.GetActiveIndex());
    }
}

TEST_F(ManagerLogDamage, RepeatedAndUnwritableNamesDoNotCostOtherProjects) {
    const std::string log = JoinPath(UserStoreDir(), "Projects.log");
    std::string text = "[Projects]\r\n";
    // 200 copies exceed the 127 places; unless they merge into one entry, the last project finds
    // no room.
    for (int i = 0; i < 200; ++i)
        text += "/p/same.kpf=\"copy\"\r\n";
    // A path holding a carriage return is dropped, while an alias is cut there, leaving "last".
    text += "/p/cr\rname.kpf=\"x\"\r\n/p/last.kpf=\"last\ralias\"\r\n";
    WriteFile(log, text);
    CManagerCtrl loaded;
    EXPECT_EQ(Paths(loaded), (std::vector<std::string>{"/p/same.kpf", "/p/last.kpf"}));
    EXPECT_STREQ(loaded.GetItem(2)->szHeadPath, "last");
    // The list can still be written, so new projects are remembered.
    EXPECT_GT(loaded.AppendItem("/p/new.kpf", "new"), 0);
    ASSERT_TRUE(loaded.SaveData());
    CManagerCtrl again;
    EXPECT_EQ(Paths(again), (std::vector<std::string>{"/p/same.kpf", "/p/last.kpf", "/p/new.kpf"}));
}

} // namespace
} // namespace kiv::test
