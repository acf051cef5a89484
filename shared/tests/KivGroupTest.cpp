/*
 * Exercises CKivGroup, a project tree kept as one flat array in which a group's files follow its
 * group entry, and the KivProject record that goes with it. Fill builds the nine-entry tree used
 * by most tests, and Paths turns the array into a list of texts so that order can be compared. The
 * tests look entries up, edit the array, grow it, and work on a temporary copy that is then
 * applied or dropped. The last test checks the paths derived from a project file and the refusal
 * of texts that do not fit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shared/KivGroup.h"

namespace {

// Builds a zeroed record and derives its image from the code: 0 gives 1, a code whose high four
// bits are 1 gives 3, and the rest give 5. The path must fit szPath with its terminator, as strcpy
// does not check.
KivItem Item(std::uint8_t code, const char* path) {
    KivItem it{};
    it.nCode = code;
    std::strcpy(it.szPath, path);
    it.nImage = code == 0 ? 1 : (code >> 4) == 1 ? 3 : 5;
    it.nFileType = code == KIV_FILE_SOURCE ? 1 : 0;
    return it;
}

// 0 root, 1 source group, 2-3 its files, 4 header group, 5 its file,
// 6 library group (empty), 7 output group, 8 its file.
void Fill(CKivGroup& g) {
    g.SetDataBuff(300);
    const KivItem items[] = {
        Item(KIV_CODE_ROOT, "demo"),
        Item(KIV_GROUP_SOURCE, "src"),
        Item(KIV_FILE_SOURCE, "/p/demo/main.asm"),
        Item(KIV_FILE_SOURCE, "/p/demo/util/timer.c"),
        Item(KIV_GROUP_HEADER, "hdr"),
        Item(KIV_FILE_HEADER, "/p/demo/reg51.inc"),
        Item(KIV_GROUP_LIBRARY, "lib"),
        Item(KIV_GROUP_OUTPUT, "out"),
        Item(KIV_FILE_OUTPUT, "/p/demo/Output/demo.hex"),
    };
    // A failed ASSERT leaves Fill but not the calling test, and it needs a function that returns
    // void.
    ASSERT_EQ(g.AddItem(items, 9), 1);
}

std::vector<std::string> Paths(CKivGroup& g) {
    std::vector<std::string> out;
    for (int i = 0; i < g.GetUsedCounts(); ++i)
        out.emplace_back(g.GetItemPathFile(i));
    return out;
}

TEST(KivGroup, NavigationByGroupPathAndName) {
    CKivGroup g;
    Fill(g);
    struct {
        std::uint8_t group;
        int index, children;
    } groups[] = {{KIV_GROUP_SOURCE, 1, 2},
                  {KIV_GROUP_HEADER, 4, 1},
                  {KIV_GROUP_LIBRARY, 6, 0},
                  {KIV_GROUP_OUTPUT, 7, 1}};
    // The index is the group's own place in the array and the count is the run of files behind it:
    // source sits at 1 with files at 2 and 3, so it has two children.
    for (const auto& c : groups) {
        EXPECT_EQ(g.GetItemIndex(c.group), c.index) << int(c.group);
        EXPECT_EQ(g.GetItemChildCount(c.group), c.children) << int(c.group);
    }
    // No entry has code 0x15, so the index is -1 while the count is a plain 0.
    EXPECT_EQ(g.GetItemIndex(std::uint8_t(0x15)), -1);
    EXPECT_EQ(g.GetItemChildCount(std::uint8_t(0x15)), 0);

    // The absolute index is the group's index plus one plus the child number: 1 + 1 + 0 = 2. For
    // the output group, child 1 would be 7 + 1 + 1 = 9, which equals the used count and is
    // refused.
    EXPECT_EQ(g.GetAbsoulteIndex(KIV_GROUP_SOURCE, 0), 2);
    EXPECT_EQ(g.GetAbsoulteIndex(KIV_GROUP_SOURCE, 1), 3);
    EXPECT_EQ(g.GetAbsoulteIndex(KIV_GROUP_OUTPUT, 1), -1); // past the end
    EXPECT_EQ(g.GetAbsoulteIndex(KIV_GROUP_SOURCE, -1), -1);
    EXPECT_STREQ(g.GetItem(KIV_GROUP_HEADER, 0)->szPath, "/p/demo/reg51.inc");

    EXPECT_EQ(g.GetItemIndex("/p/demo/main.asm"), 2);
    EXPECT_EQ(g.GetItemIndex("/P/DEMO/MAIN.ASM"), -1); // another file on this file system
    EXPECT_EQ(g.GetItemIndex("/p/demo/none.asm"), -1);
    // This index counts from the group's first file: timer.c is at 3 and its group at 1, so 3 - 1
    // - 1 = 1.
    EXPECT_EQ(g.GetIndexFullInGroup(KIV_GROUP_SOURCE, "/p/demo/util/timer.c"), 1);
    // The file exists, but under the source group; a lookup in one group does not see another's
    // files.
    EXPECT_EQ(g.IsFullInGroup(KIV_GROUP_HEADER, "/p/demo/main.asm"), 0);
    EXPECT_EQ(g.GetItem("/p/demo/reg51.inc", KIV_GROUP_HEADER), g.GetItem(5));
    // By name: folder and extension ignored on both sides.
    EXPECT_EQ(g.GetItemInGroup(KIV_GROUP_SOURCE, "C:\\elsewhere\\Timer.h"), 3);
    // The name is known in the source group, so the 0 comes from the search staying inside the
    // header group.
    EXPECT_EQ(g.IsNameInGroup(KIV_GROUP_HEADER, "timer"), 0);
    EXPECT_EQ(g.GetItemNameInGroup(KIV_GROUP_SOURCE, "main"), g.GetItem(2));

    EXPECT_EQ(g.GetItem(9), nullptr);
    EXPECT_EQ(g.GetItem(-1), nullptr);
    EXPECT_EQ(g.GetItemGroupId(4), KIV_GROUP_HEADER);
    EXPECT_EQ(g.GetItemImage(0), 1);
    EXPECT_EQ(g.GetItemLanguage(2), 1);
}

TEST(KivGroup, ChildCountStopsAtTheNextGroup) {
    CKivGroup g;
    g.SetDataBuff(10);
    const KivItem items[] = {Item(KIV_GROUP_SOURCE, "src"), Item(KIV_FILE_SOURCE, "a.asm"),
                             Item(KIV_GROUP_HEADER, "hdr"), Item(KIV_FILE_SOURCE, "stray.asm")};
    g.AddItem(items, 4);
    // The second source file lies behind the header group. Counting goes by position, not by the
    // file's code, so it does not add to the source group.
    EXPECT_EQ(g.GetItemChildCount(KIV_GROUP_SOURCE), 1);
}

TEST(KivGroup, InsertDeleteAndMove) {
    // One edit on a freshly filled group, with the result it returns and the paths it leaves. A
    // plain function pointer is enough because the lambdas capture nothing.
    struct Case {
        const char* what;
        int (*op)(CKivGroup&);
        int result;
        std::vector<std::string> after; // empty: unchanged
    };
    const std::vector<std::string> base = {
        "demo", "src", "/p/demo/main.asm",       "/p/demo/util/timer.c", "hdr", "/p/demo/reg51.inc",
        "lib",  "out", "/p/demo/Output/demo.hex"};
    // Static, so the lambdas can use it without a capture, which would stop them converting to
    // function pointers.
    static const KivItem added = Item(KIV_FILE_LIBRARY, "/p/x.lib");
    // An insert takes positions 0 up to the used count, 9 here, which appends. DeleteItem(8, 2)
    // needs entries 8 and 9, so it is refused whole and entry 8 stays. The second argument of
    // MovItem names the entry to land behind, in the old numbering: MovItem(2, 6) puts main.asm
    // after "lib", and MovItem(5, 4) changes nothing because 5 already follows 4, yet it counts as
    // done.
    const Case cases[] = {
        {"append at used",
         [](CKivGroup& g) { return g.InsertItem(9, &added, 1); },
         1,
         {"demo", "src", "/p/demo/main.asm", "/p/demo/util/timer.c", "hdr", "/p/demo/reg51.inc", "lib", "out",
          "/p/demo/Output/demo.hex", "/p/x.lib"}},
        {"insert past used", [](CKivGroup& g) { return g.InsertItem(10, &added, 1); }, 0, {}},
        {"insert negative", [](CKivGroup& g) { return g.InsertItem(-1, &added, 1); }, 0, {}},
        {"insert in group",
         [](CKivGroup& g) { return g.InsertItem(7, &added, 1); },
         1,
         {"demo", "src", "/p/demo/main.asm", "/p/demo/util/timer.c", "hdr", "/p/demo/reg51.inc", "lib",
          "/p/x.lib", "out", "/p/demo/Output/demo.hex"}},
        {"delete two",
         [](CKivGroup& g) { return g.DeleteItem(2, 2); },
         1,
         {"demo", "src", "hdr", "/p/demo/reg51.inc", "lib", "out", "/p/demo/Output/demo.hex"}},
        {"delete past end", [](CKivGroup& g) { return g.DeleteItem(8, 2); }, 0, {}},
        {"move right after", [](CKivGroup& g) { return g.MovItem(5, 4); }, 1, {}},
        {"move down",
         [](CKivGroup& g) { return g.MovItem(2, 6); },
         1,
         {"demo", "src", "/p/demo/util/timer.c", "hdr", "/p/demo/reg51.inc", "lib", "/p/demo/main.asm", "out",
          "/p/demo/Output/demo.hex"}},
        {"move up",
         [](CKivGroup& g) { return g.MovItem(5, 1); },
         1,
         {"demo", "src", "/p/demo/reg51.inc", "/p/demo/main.asm", "/p/demo/util/timer.c", "hdr", "lib", "out",
          "/p/demo/Output/demo.hex"}},
        {"move out of range", [](CKivGroup& g) { return g.MovItem(9, 1); }, 0, {}},
    };
    for (const Case& c : cases) {
        CKivGroup g;
        // Filled anew for each case, so one edit cannot shift the indexes of the next.
        Fill(g);
        EXPECT_EQ(c.op(g), c.result) << c.what;
        EXPECT_EQ(Paths(g), c.after.empty() ? base : c.after) << c.what;
    }
}

// A project holds more entries than the initial capacity: nothing is dropped.
TEST(KivGroup, GrowsPastItsInitialCapacity) {
    CKivGroup g;
    g.SetDataBuff(300);
    const KivItem group = Item(KIV_GROUP_SOURCE, "src");
    ASSERT_EQ(g.AddItem(&group, 1), 1);
    for (int i = 0; i < 1000; ++i) {
        const std::string path = "/p/f" + std::to_string(i) + ".asm";
        const KivItem file = Item(KIV_FILE_SOURCE, path.c_str());
        // One plus the child count is the place just behind the last file, so file i lands at
        // index 1 + i and f999 at 1000.
        ASSERT_EQ(g.InsertItem(1 + g.GetItemChildCount(KIV_GROUP_SOURCE), &file, 1), 1) << i;
    }
    // Without arguments, GetItem hands out the free record behind the last used one. What is
    // written there becomes an entry only when CountAdd raises the count, here from 1001 to 1002.
    KivItem* slot = g.GetItem();
    ASSERT_NE(slot, nullptr);
    *slot = Item(KIV_FILE_SOURCE, "/p/last.asm");
    g.CountAdd(1);
    EXPECT_EQ(g.GetUsedCounts(), 1002);
    EXPECT_EQ(g.GetItemChildCount(KIV_GROUP_SOURCE), 1001);
    EXPECT_STREQ(g.GetItemPathFile(1000), "/p/f999.asm");
    EXPECT_EQ(g.GetItemIndex("/p/last.asm"), 1001);
    // Inserting records taken from the array itself survives the growth.
    CKivGroup h;
    h.SetDataBuff(2);
    const KivItem two[] = {Item(KIV_FILE_SOURCE, "a"), Item(KIV_FILE_SOURCE, "b")};
    h.AddItem(two, 2);
    // The array is already full at two, so this insert has to grow it while the source pointer
    // still points into the old one. Between "a" and "b" go copies of both, which gives a, a, b,
    // b.
    ASSERT_EQ(h.InsertItem(1, h.GetBuff(), 2), 1);
    EXPECT_EQ(Paths(h), (std::vector<std::string>{"a", "a", "b", "b"}));
}

TEST(KivGroup, TemporaryCopyAppliesOrCancels) {
    for (bool apply : {true, false}) {
        CKivGroup g;
        Fill(g);
        SetProjectPathDefault(g.GetKivProject(), "/w/demo.kpf");
        SetProjectDepict(g.GetKivProject(), "original", true);
        // Kept to compare addresses later: equal text alone would not show that the temporary
        // project has its own string.
        const char* mainDepict = GetProjectDepict(g.GetKivProject());

        // From here the same calls work on the temporary side, which starts empty until
        // DumpBuffToTemp fills it from the main one.
        g.SetTempModule();
        EXPECT_EQ(g.GetUsedCounts(), 0);
        ASSERT_EQ(g.DumpBuffToTemp(), 1);
        KivProject* temp = g.GetKivProject();
        ASSERT_NE(GetProjectDepict(temp), mainDepict); // its own copy
        EXPECT_STREQ(GetProjectDepict(temp), "original");
        SetProjectDepict(temp, "edited", true);
        SetProjectAlias(temp, "Alias");
        g.DeleteItem(2, 1);
        EXPECT_EQ(g.GetItemIndex("/p/demo/main.asm"), -1); // lookups see the temporary copy
        if (apply) {
            ASSERT_EQ(g.DumpTempToBuff(), 1);
        }
        // Ends the temporary mode in both runs. Edits that were not applied before this call are
        // lost, which is how a cancel works.
        g.CleanTempModule();

        // Asked for again, because temp pointed at the temporary project.
        KivProject* p = g.GetKivProject();
        EXPECT_STREQ(GetProjectDepict(p), apply ? "edited" : "original");
        // The cancelled run shows "demo", the alias that SetProjectPathDefault took from demo.kpf.
        EXPECT_STREQ(GetProjectAlias(p), apply ? "Alias" : "demo");
        EXPECT_EQ(g.GetUsedCounts(), apply ? 8 : 9);
    }
    CKivGroup g;
    Fill(g);
    // Temporary mode was never entered, so there is nothing to apply and the nine entries must
    // survive.
    EXPECT_EQ(g.DumpTempToBuff(), 0);
    EXPECT_EQ(g.GetUsedCounts(), 9);
}

TEST(KivGroup, CopiesAreDeep) {
    CKivGroup a;
    Fill(a);
    SetProjectDepict(a.GetKivProject(), "text", true);
    // Copy construction and assignment are separate code paths, so both are tried.
    CKivGroup b(a);
    CKivGroup c;
    c = a;
    for (CKivGroup* copy : {&b, &c}) {
        EXPECT_NE(copy->GetBuff(), a.GetBuff());
        EXPECT_NE(GetProjectDepict(copy->GetKivProject()), GetProjectDepict(a.GetKivProject()));
        EXPECT_EQ(Paths(*copy), Paths(a));
    }
    // Emptying the original would show through in a copy that still shared its array or its text.
    a.DeleteItem(0, 9);
    SetProjectDepict(a.GetKivProject(), nullptr, true);
    EXPECT_EQ(b.GetUsedCounts(), 9);
    EXPECT_STREQ(GetProjectDepict(c.GetKivProject()), "text");
} // every copy frees its own arrays: the sanitizer catches double frees

TEST(KivProject, DefaultsFromTheProjectFileAndRefusesOverlongTexts) {
    for (const char* file : {"/w/demo.kpf", "C:\\w\\demo.kpf"}) {
        KivProject p{};
        ASSERT_TRUE(SetProjectPathDefault(&p, file)) << file;
        // The project folder is the file's path without its extension, and backslashes come back
        // as forward slashes.
        const std::string root = file[0] == 'C' ? "C:/w/demo" : "/w/demo";
        EXPECT_STREQ(GetProjectName(&p), "demo");
        EXPECT_STREQ(GetProjectAlias(&p), "demo");
        EXPECT_EQ(GetProjectPath(&p), root);
        EXPECT_EQ(GetProjectDebugPath(&p), root + "/Debug");
        EXPECT_EQ(GetProjectSysPath(&p), root + "/System");
        EXPECT_EQ(GetProjectOutPutPath(&p), root + "/Output");
        EXPECT_STREQ(GetProjectDepict(&p), "");
        EXPECT_EQ(GetProjectFormat(&p), 0);
        SetProjectDepict(&p, nullptr, true);
    }
    KivProject p{};
    ASSERT_TRUE(SetProjectName(&p, "keep"));
    // 256 characters plus the terminator are one too many for the name; dropping one leaves 255,
    // which fits. The refusal must keep the old name rather than store a shortened one.
    const std::string longText(256, 'x');
    EXPECT_FALSE(SetProjectName(&p, longText.c_str()));
    EXPECT_STREQ(GetProjectName(&p), "keep");
    EXPECT_TRUE(SetProjectName(&p, longText.substr(1).c_str())); // 255 fits
    KivItem item{};
    EXPECT_TRUE(KivCopyText(item.szSet, std::string(127, 's')));
    // 127 characters and a terminator fill szSet, so 128 are refused and the earlier text stays.
    EXPECT_FALSE(KivCopyText(item.szSet, std::string(128, 't')));
    EXPECT_EQ(item.szSet[0], 's');
    // The derived Debug folder would not fit: the whole change is refused.
    const std::string folder = "/" + std::string(250, 'f');
    ASSERT_TRUE(SetProjectPath(&p, "/ok"));
    // The folder has 251 characters and would fit by itself, but "/Debug" makes it 257, over the
    // limit of 255. The project path must then stay "/ok" too, so that it never disagrees with its
    // subfolders.
    EXPECT_FALSE(SetProjectPath(&p, folder.c_str()));
    EXPECT_STREQ(GetProjectPath(&p), "/ok");
}

} // namespace
