/*
 * Exercises the driver list kept in drive.ini: reading text into DriverEntry records, writing them
 * back, finding the driver for a device and comparing versions. The file tests work in a temporary
 * folder and compare whole files byte by byte, because a save must either store the complete list
 * or leave the old file as it was. The last test feeds randomly damaged text through the reader,
 * the writer and the search, and checks that what could be saved reads back with the same names.
 */
#include "plugins/drivermanager/DriverList.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Paths.h"
#include "platform/testing/InterruptedWrite.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

using namespace kiv::setupdesk;
namespace fs = std::filesystem;
using kiv::test::ReadFile;
using kiv::test::TempDir;

TEST(DriveIni, SectionRoundTripKeepsTheWrittenKeyOrder) {
    const TempDir dir;
    const std::string& folder = dir.path();
    const std::string path = folder + "/drive.ini";
    ASSERT_TRUE(kiv::WriteFileAtomic(path, "[XYZ]\r\nTypeName=Models\r\nModels=A,B\r\nMemo=ignored\r\n"));
    std::vector<DriverEntry> list;
    ASSERT_TRUE(LoadDriveIni(path, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].typeName, "Models");
    EXPECT_EQ(list[0].types, (std::vector<std::string>{"A", "B"}));
    // Memo is no named key, so it is kept as a detail line: its name survives and its value is
    // dropped. The saved text below therefore has Memo="" and places it before TypeName.
    EXPECT_EQ(list[0].details, (std::vector<std::string>{"Memo"}));
    ASSERT_TRUE(SaveDriveIni(path, list));
    EXPECT_EQ(ReadFile(path),
              "[XYZ]\r\nDescript=\"\"\r\nCopyright=\"\"\r\nVersion=\"\"\r\nLibVersion=\"\"\r\n"
              "LibReleaseTime=\"\"\r\nMemo=\"\"\r\nTypeName=\"Models\"\r\nModels=A,B\r\n");
    // Saved again, the file is the same byte for byte.
    std::vector<DriverEntry> again;
    ASSERT_TRUE(LoadDriveIni(path, again));
    // The first save brought the file into the writer's own order and quoting, so a second one has
    // nothing left to change.
    std::string before = ReadFile(path);
    ASSERT_TRUE(SaveDriveIni(path, again));
    EXPECT_EQ(ReadFile(path), before);
}

TEST(DriveIni, ReadingFollowsKeyOrderCaseAndDropsEmptyTypes) {
    // Keys and section names are matched ignoring case, so the second section [tq38ux] repeats the
    // first and is dropped. In the type line " TQ38PX , ,"Q2"," the blanks and quotes go and the
    // two empty items are skipped, which leaves TQ38PX and Q2. In [Other] a line without '=' still
    // counts as a detail, and X repeats x.
    auto list = ParseDriveIni("; drivers\r\n"
                              "[TQ38UX]\r\ndescript=\"Emulator\"\r\nVERSION=\"1.2\"\r\nModels=early\r\n"
                              "typename=\"Models\"\r\nmodels= TQ38PX , ,\"Q2\",\r\nDevice library=\"\"\r\n"
                              "[tq38ux]\r\nDescript=\"second copy\"\r\n"
                              "[Other]\r\nlibreleasetime=\"2024\"\r\nx\r\nX\r\n");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "TQ38UX");
    EXPECT_EQ(list[0].descript, "Emulator");
    EXPECT_EQ(list[0].version, "1.2");
    // The type key before TypeName is a detail line.
    EXPECT_EQ(list[0].details, (std::vector<std::string>{"Models", "Device library"}));
    EXPECT_EQ(list[0].types, (std::vector<std::string>{"TQ38PX", "Q2"}));
    EXPECT_EQ(list[1].name, "Other");
    EXPECT_EQ(list[1].libReleaseTime, "2024");
    EXPECT_EQ(list[1].details, (std::vector<std::string>{"x"}));
}

TEST(DriveIni, AFailedSaveLeavesTheOldFile) {
    const TempDir dir;
    const std::string& folder = dir.path();
    const std::string path = folder + "/drive.ini";
    const std::string old = "; kept\r\n[OLD]\r\nDescript=\"old\"\r\n";
    ASSERT_TRUE(kiv::WriteFileAtomic(path, old));
    DriverEntry good;
    good.name = "GOOD";
    struct Case {
        const char* what;
        DriverEntry entry;
    };
    // Each entry is a copy of the valid one with one rule broken. It is saved together with the
    // valid entry, so the refusal has to cover the whole list and not just the entry at fault.
    DriverEntry equalsKey = good, withEquals = good, twice = good, badName = good, typeClash = good;
    equalsKey.details = {"version"};
    withEquals.details = {"a=b"};
    twice.details = {"Memo", "MEMO"};
    badName.name = "A]B";
    typeClash.details = {"Models"};
    typeClash.typeName = "models";
    typeClash.types = {"X"};
    for (const Case& c : {Case{"detail equal to a named key", equalsKey}, Case{"'=' in a detail", withEquals},
                          Case{"repeated detail", twice}, Case{"']' in the name", badName},
                          Case{"detail equal to the type heading", typeClash}}) {
        std::string error;
        EXPECT_FALSE(SaveDriveIni(path, {good, c.entry}, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(ReadFile(path), old) << c.what;
    }
    // Two drivers of one name (ignoring case) cannot both be stored.
    DriverEntry other = good;
    other.name = "good";
    EXPECT_FALSE(SaveDriveIni(path, {good, other}));
    // A file that cannot be replaced (a folder in its place) is reported.
    fs::create_directories(folder + "/sub/drive.ini");
    std::string error;
    EXPECT_FALSE(SaveDriveIni(folder + "/sub/drive.ini", {good}, &error));
    EXPECT_FALSE(error.empty());
    // What lies before the first section stays.
    ASSERT_TRUE(SaveDriveIni(path, {good}));
    // rfind with position 0 matches at the start of the text only. As [GOOD] follows the kept line
    // directly, the old section is shown to be gone as well.
    EXPECT_EQ(ReadFile(path).rfind("; kept\r\n[GOOD]\r\n", 0), 0u) << ReadFile(path);
}

TEST(DriveIni, AnInterruptedSaveLeavesTheOldFileOrTheNew) {
    const TempDir dir;
    const std::string path = dir / "drive.ini";
    ASSERT_TRUE(kiv::WriteFileAtomic(
        path, "; kept\r\n[OLD]\r\nDescript=\"old\"\r\nTypeName=\"Models\"\r\nModels=A\r\n"));
    std::vector<DriverEntry> list;
    ASSERT_TRUE(LoadDriveIni(path, list));
    DriverEntry added;
    added.name = "NEW";
    added.descript = "a driver added in the manager";
    added.typeName = "Models";
    added.types = {"TQ38PX", "TQ38UX"};
    // The list grows from one driver to two, so the old and the new file cannot be mistaken for
    // each other.
    list.push_back(added);
    kiv::test::ExpectWholeOrUntouched({path}, [&] { return SaveDriveIni(path, list); });
}

TEST(DriveIni, DefaultSearch) {
    // First begins its types with an empty item, which must not match an empty device. TYPE-B
    // stands in both of the first two sections and the earlier one wins, index 0. The third name
    // has 62 bytes, more than a driver name may have, so it is not choosable and its type LONG is
    // not found. The device is not trimmed: "type-a " finds nothing.
    auto list = ParseDriveIni("[First]\r\nTypeName=\"Models\"\r\nModels=,TYPE-B\r\n"
                              "[Second]\r\nTypeName=\"Models\"\r\nModels=type-a, TYPE-B\r\n"
                              "[ThisNameIsFarTooLongToFitTheNewDriverFieldOfTheSystemState0123]\r\n"
                              "TypeName=\"M\"\r\nM=LONG\r\n");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FALSE(list[2].Choosable());
    struct Case {
        const char* device;
        int expected;
    };
    for (const Case& c : {Case{"TYPE-A", 1}, Case{"type-b", 0}, Case{"", -1}, Case{"TYPE-C", -1},
                          Case{"LONG", -1}, Case{"type-a ", -1}})
        EXPECT_EQ(FindDriverForDevice(list, c.device), c.expected) << '"' << c.device << '"';
    EXPECT_EQ(list[1].LibraryFileName(), "Second.dll");
    EXPECT_EQ(FindConfiguredDriver(list, "SECOND.DLL"), 1);
    EXPECT_EQ(FindConfiguredDriver(list, ""), -1);
}

TEST(DriveIni, Versions) {
    struct Case {
        const char *a, *b;
        int expected;
    };
    // Parts are compared as numbers, so 1.10 is above 1.9, and missing parts count as zero, so 2
    // equals 2.0. Letters are compared ignoring case. The last pair lies beyond the range of 64
    // bits and must still be ordered correctly.
    for (const Case& c :
         {Case{"1.10", "1.9", 1}, Case{"1.10", "1.20", -1}, Case{"2", "2.0", 0}, Case{"a", "B", -1},
          Case{"1.00.00", "1.0", 0}, Case{"1.0a", "1.0B", -1}, Case{"10", "9", 1}, Case{"1.2", "1.2", 0},
          Case{"", "", 0}, Case{"99999999999999999999", "100000000000000000000", -1}})
        EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(DriveIni, SurvivesDamagedInput) {
    // A fixed start for the random draws, so that a failure repeats. Whatever a damaged file reads as can
    // be saved, or the save is refused; what is saved reads back the same.
    std::mt19937 random(20240611);
    const std::string good =
        "; drivers\r\n[TQ38UX]\r\nDescript=\"TQ38PX \xb7\xc2\xd5\xe6\"\r\nVersion=\"1.2\"\r\n"
        "LibVersion=\"2\"\r\nMemo=\"\"\r\nTypeName=\"Models\"\r\nModels=TQ38PX,Q2\r\n"
        "[XYZ]\r\nDescript=\"\"\r\n";
    const char pieces[] = {'\r', '\n', '[', ']', '=', '"', ';', ',', ' ', '\0', '\x81', '\xfe'};
    for (int round = 0; round < 3000; ++round) {
        std::string text = good;
        // One to five edits a round. The test for an empty text protects the remainder by
        // text.size() below.
        for (int e = 1 + int(random() % 5); e > 0 && !text.empty(); --e) {
            std::size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                text[at] = char(random());
                break;
            case 1:
                text[at] = pieces[random() % sizeof pieces];
                break;
            default:
                text.insert(at, std::string(random() % 20, pieces[random() % sizeof pieces]));
                break;
            }
        }
        std::vector<DriverEntry> list = ParseDriveIni(text);
        std::string saved;
        if (BuildDriveIni(text, list, saved)) {
            std::vector<DriverEntry> again = ParseDriveIni(saved);
            // The sizes must agree before the loop, which reads both lists with one index.
            ASSERT_EQ(again.size(), list.size());
            for (std::size_t i = 0; i < list.size(); ++i)
                EXPECT_EQ(again[i].name, list[i].name);
        }
        // The result does not matter here; the search only has to get through whatever entries the
        // damaged text gave.
        FindDriverForDevice(list, "TQ38PX");
    }
}
