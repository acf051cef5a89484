/*
 * Tests the reader of driver install files and the copying of the files they name. Sample gives a
 * valid content, BuildInstallFile turns it into signed text, and the tests change either the
 * content before signing or the text after it, depending on whether a format rule or the integrity
 * code is to refuse the file. Resign puts a fitting code on text that was changed by hand. The
 * InstallCopy tests then use a parsed file to copy a kit between temporary folders and to enter a
 * shipped driver into drive.ini.
 */
#include "plugins/drivermanager/DriverInstall.h"
#include "plugins/drivermanager/InstallFile.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Paths.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/stat.h>

using namespace kiv::setupdesk;
namespace fs = std::filesystem;
using kiv::test::ReadFile;
using kiv::test::TempDir;

namespace {

// The type line has stray blanks and a trailing comma on purpose. The file lines show the three
// forms: a file with a detail, a detail without a file, and a file alone.
InstallFileContent Sample() {
    InstallFileContent c;
    c.description = "TQ38PX \xb7\xc2\xd5\xe6\xc6\xf7"; // 仿真器
    c.library = "TQ38UX.DLL";
    c.version = "1.20";
    c.copyright = "(C) Kivora";
    c.libVersion = "2.01";
    c.libReleaseTime = "2024-05-01";
    c.typeLine = "Models:TQ38PX, Q2 ,";
    c.fileLines = {"TQ38UX.LIB,device library", ",just a note", "README.TXT"};
    return c;
}

// Tells a file replaced by rename, which gets another inode, from one rewritten in place, which
// keeps its own.
ino_t Inode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// text with its terminating line replaced by the right one.
std::string Resign(const std::string& text) {
    // The text must have a line starting with '*'; the caller has to make sure of that. star is
    // the CR before that line, so star + 2 keeps the line end, and the code is computed over
    // everything up to and including it.
    std::size_t star = text.rfind("\r\n*");
    return text.substr(0, star + 2) + "*" + IntegrityCode(text.substr(0, star + 2)) + "*\r\n";
}

} // namespace

TEST(InstallFile, ReadsTheSampleAndALowerCaseHeader) {
    InstallFile f;
    std::string why;
    ASSERT_TRUE(ParseInstallFile(BuildInstallFile(Sample()), f, &why)) << why;
    // The entry takes its name from the library, without the extension.
    EXPECT_EQ(f.entry.name, "TQ38UX");
    EXPECT_EQ(f.entry.descript, Sample().description);
    EXPECT_EQ(f.entry.version, "1.20");
    EXPECT_EQ(f.entry.copyright, "(C) Kivora");
    EXPECT_EQ(f.entry.libVersion, "2.01");
    EXPECT_EQ(f.entry.libReleaseTime, "2024-05-01");
    EXPECT_EQ(f.entry.typeName, "Models");
    EXPECT_EQ(f.entry.types, (std::vector<std::string>{"TQ38PX", "Q2"}));
    EXPECT_EQ(f.entry.details, (std::vector<std::string>{"device library", "just a note"}));
    // The driver library comes first although no file line names it, then the files in their
    // written order. The line ",just a note" adds a detail but no file.
    EXPECT_EQ(f.files, (std::vector<std::string>{"TQ38UX.DLL", "TQ38UX.LIB", "README.TXT"}));

    std::string text = BuildInstallFile(Sample());
    // The header line is covered by the code too, so the text must be signed again; otherwise it
    // would be refused for its code and the case of the header would not be tested.
    std::string lower =
        Resign("kivora devicedriver install infomation file" + text.substr(text.find("\r\n")));
    EXPECT_TRUE(ParseInstallFile(lower, f, &why)) << why;

    // Only the eight lines and the terminating line: no details, one file.
    InstallFileContent minimal = Sample();
    minimal.fileLines.clear();
    minimal.typeLine.clear();
    ASSERT_TRUE(ParseInstallFile(BuildInstallFile(minimal), f, &why)) << why;
    EXPECT_TRUE(f.entry.details.empty());
    EXPECT_TRUE(f.entry.types.empty());
    EXPECT_EQ(f.files, (std::vector<std::string>{"TQ38UX.DLL"}));
}

TEST(InstallFile, FormatProblemsAreRefused) {
    const std::string good = BuildInstallFile(Sample());
    const std::size_t lastLine = good.rfind("README.TXT");
    // Changes the content before the code is computed. The code then fits, and a refusal must come
    // from the rule under test.
    auto signedWith = [](auto change) {
        InstallFileContent c = Sample();
        change(c);
        return BuildInstallFile(c);
    };
    std::string lowerCode = good;
    // The text ends with '*', CR and LF, so its last '*' is at size - 3, and a search back from
    // size - 4 finds the one that opens the line. The code must contain a letter, or lower case
    // would change nothing and the case below would test a valid file.
    ASSERT_NE(good.find_first_of("ABCDEF", good.rfind('*', good.size() - 4)), std::string::npos);
    std::size_t star = lowerCode.rfind('*', lowerCode.size() - 4);
    for (std::size_t i = star; i < lowerCode.size(); ++i)
        lowerCode[i] = char(std::tolower(static_cast<unsigned char>(lowerCode[i])));
    std::string changedLast = good;
    // The code is left as it was, so it no longer fits the text.
    changedLast[lastLine + 7] = 'X'; // README.XXT
    std::string bareLf = good;
    bareLf.replace(bareLf.find("\r\n"), 2, "\n");
    std::string headerOnly = good.substr(0, good.find("\r\n") + 2);

    struct Case {
        const char* what;
        std::string text;
    };
    // Names are compared ignoring case, as VERSION, typename, DRIVE.INI and setupdesk.dll show.
    // The last case has 400 lines of 200 bytes, 80,000 bytes and thus more than 65,536, while each
    // line stays under the limit of 255, so the size of the file is what refuses it.
    const Case cases[] = {
        {"empty file", ""},
        {"only the header", headerOnly},
        {"file ends before line 8", good.substr(0, good.find("1.20"))},
        {"wrong header", Resign(std::string(good).replace(0, 6, "Kivara"))},
        {"type line without ':'", signedWith([](InstallFileContent& c) { c.typeLine = "Models TQ38PX"; })},
        {"types without a heading", signedWith([](InstallFileContent& c) { c.typeLine = ":TQ38PX"; })},
        {"code in lower case", lowerCode},
        {"no terminating line", good.substr(0, good.rfind('*', good.size() - 4))},
        {"one byte changed in the last file line", changedLast},
        {"line ended by LF alone", bareLf},
        {"'=' in a detail line", signedWith([](InstallFileContent& c) { c.fileLines = {"A.TXT,a=b"}; })},
        {"detail line starting with ';'",
         signedWith([](InstallFileContent& c) { c.fileLines = {",;note"}; })},
        {"detail line starting with '['",
         signedWith([](InstallFileContent& c) { c.fileLines = {",[note]"}; })},
        {"detail line equal to a named key",
         signedWith([](InstallFileContent& c) { c.fileLines = {",VERSION"}; })},
        {"detail line equal to TypeName",
         signedWith([](InstallFileContent& c) { c.fileLines = {",typename"}; })},
        {"detail line equal to the heading",
         signedWith([](InstallFileContent& c) { c.fileLines = {",models"}; })},
        {"repeated detail line", signedWith([](InstallFileContent& c) {
             // The two details come from different forms of line, one without a file and one with,
             // and differ in case only. They would become the same key in drive.ini.
             c.fileLines = {",memo", "X.TXT,Memo"};
         })},
        {"heading equal to a named key",
         signedWith([](InstallFileContent& c) { c.typeLine = "Copyright:A"; })},
        {"file line ../x", signedWith([](InstallFileContent& c) { c.fileLines = {"../x"}; })},
        {"file line with a folder", signedWith([](InstallFileContent& c) { c.fileLines = {"sub\\x.txt"}; })},
        {"file line qas", signedWith([](InstallFileContent& c) { c.fileLines = {"qas"}; })},
        {"file line QAS.EXE", signedWith([](InstallFileContent& c) { c.fileLines = {"QAS.EXE"}; })},
        {"file line of a shared library",
         signedWith([](InstallFileContent& c) { c.fileLines = {"libKivProject.so"}; })},
        {"file line KivDriver.dll",
         signedWith([](InstallFileContent& c) { c.fileLines = {"KivDriver.dll"}; })},
        {"file line drive.ini", signedWith([](InstallFileContent& c) { c.fileLines = {"DRIVE.INI,list"}; })},
        {"file line of a plug-in",
         signedWith([](InstallFileContent& c) { c.fileLines = {"setupdesk.dll"}; })},
        {"driver library Symparse", signedWith([](InstallFileContent& c) { c.library = "Symparse.dll"; })},
        {"driver library missing", signedWith([](InstallFileContent& c) { c.library = ""; })},
        {"driver library not a .dll", signedWith([](InstallFileContent& c) { c.library = "TQ38UX.LIB"; })},
        {"driver library with a control character",
         signedWith([](InstallFileContent& c) { c.library = "A\tB.DLL"; })},
        {"driver name over 59 bytes",
         signedWith([](InstallFileContent& c) { c.library = std::string(60, 'N') + ".DLL"; })},
        {"line over 255 bytes",
         signedWith([](InstallFileContent& c) { c.copyright = std::string(256, 'c'); })},
        {"file over 64 KB",
         signedWith([](InstallFileContent& c) { c.fileLines.assign(400, std::string(200, 'f')); })},
    };
    for (const Case& c : cases) {
        InstallFile f;
        EXPECT_FALSE(ParseInstallFile(c.text, f)) << c.what;
    }
    // The limits themselves are fine.
    InstallFile f;
    std::string why;
    // The largest accepted values, one below the refused ones above: 255 bytes in a line against
    // 256, and 59 bytes of driver name against 60. The extension does not count towards the name.
    EXPECT_TRUE(ParseInstallFile(signedWith([](InstallFileContent& c) {
                                     c.copyright = std::string(255, 'c');
                                     c.library = std::string(59, 'N') + ".dll";
                                 }),
                                 f, &why))
        << why;
}

TEST(InstallFile, EveryCoveredByteCountsInTheCode) {
    // The file lines end in a partial block: a change anywhere, also there, is caught.
    const std::string good = BuildInstallFile(Sample());
    // The position of the '*' that opens the terminating line, which is also the number of bytes
    // the code covers.
    const std::size_t covered = good.rfind('*', good.size() - 4);
    // Makes sure the sample really ends in a partial block; with a length divisible by 32 the loop
    // would not reach that case.
    ASSERT_NE(covered % 32, 0u);
    for (std::size_t i = 0; i < covered; ++i) {
        std::string bad = good;
        // Flipping the lowest bit gives a different byte whatever the value was, so no round tests
        // an unchanged text.
        bad[i] = char(bad[i] ^ 0x01);
        InstallFile f;
        EXPECT_FALSE(ParseInstallFile(bad, f)) << "byte " << i;
    }
    // Appending an empty line or a byte changes the code too.
    EXPECT_NE(IntegrityCode("abc"), IntegrityCode(std::string_view("abc\0", 4)));
    // 32 bytes fill one block exactly and 33 begin the next, so this compares the two sides of a
    // block border.
    EXPECT_NE(IntegrityCode(std::string(32, 'a')), IntegrityCode(std::string(33, 'a')));
    // The code has 20 characters even for an empty text.
    EXPECT_EQ(IntegrityCode("").size(), 20u);
}

TEST(InstallFile, SurvivesDamagedInput) {
    // A fixed start for the random draws, so that a failure repeats; half the damaged files are signed
    // again so that the reader gets past the code check.
    std::mt19937 random(20240517);
    const std::string good = BuildInstallFile(Sample());
    const char pieces[] = {'\r', '\n', '*', ',', ':', '=', ';', '[', '/', '.', '\0', '\x81', '\xfe', ' '};
    for (int round = 0; round < 4000; ++round) {
        std::string text = good;
        int edits = 1 + int(random() % 6);
        // Erasing can use up the whole text, and random() % 0 is undefined, so the edits stop
        // there.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            std::size_t at = random() % text.size();
            switch (random() % 4) {
            case 0:
                text[at] = char(random());
                break;
            case 1:
                text[at] = pieces[random() % sizeof pieces];
                break;
            case 2:
                text.erase(at, random() % 40);
                break;
            default:
                // Up to 299 bytes are inserted, enough to push a line over the limit of 255.
                text.insert(at, std::string(random() % 300, pieces[random() % sizeof pieces]));
                break;
            }
        }
        // Only odd rounds are signed again, and only if a line starting with '*' is left, because
        // Resign needs one.
        if (round % 2) {
            if (text.rfind("\r\n*") != std::string::npos) text = Resign(text);
        }
        InstallFile f;
        if (ParseInstallFile(text, f)) {
            // An accepted file names at least its driver library.
            ASSERT_FALSE(f.files.empty());
            for (const std::string& name : f.files)
                EXPECT_TRUE(IsInstallableFileName(name)) << name;
            EXPECT_LE(f.entry.name.size(), kMaxDriverName);
            std::string ini;
            // Whatever the install file reader accepts must also be storable in drive.ini. If the
            // two sets of rules drift apart, an install could copy files and then fail to list the
            // driver.
            EXPECT_TRUE(BuildDriveIni({}, {f.entry}, ini));
        }
        // The same damaged bytes also go through the list reader, where getting to the end is all
        // that counts.
        ParseDriveIni(text);
    }
}

TEST(InstallCopy, CopiesIntoTheProgramFolderByRename) {
    const TempDir kit, programCopy, none;
    const std::string& source = kit.path();
    // This folder does not exist yet; the copy has to create it.
    const std::string program = programCopy / "new";
    InstallFile f;
    ASSERT_TRUE(ParseInstallFile(BuildInstallFile(Sample()), f));
    // The install file says TQ38UX.DLL while the kit holds tq38ux.so. The extension is mapped and
    // the file is found ignoring case, then stored in the spelling of the install file, as
    // TQ38UX.so.
    ASSERT_TRUE(kiv::WriteFileAtomic(source + "/tq38ux.so", "driver-1"));
    ASSERT_TRUE(kiv::WriteFileAtomic(source + "/TQ38UX.LIB", "library"));
    // README.TXT is missing: passed over.
    std::string why;
    ASSERT_TRUE(CopyDriverFiles(f, source, program, &why)) << why;
    EXPECT_EQ(ReadFile(program + "/TQ38UX.so"), "driver-1");
    EXPECT_EQ(ReadFile(program + "/TQ38UX.LIB"), "library");
    EXPECT_FALSE(fs::exists(program + "/README.TXT"));

    // A second install replaces the file of another spelling by rename: an
    // open (loaded) copy keeps its contents.
    fs::rename(program + "/TQ38UX.so", program + "/Tq38ux.so");
    ino_t before = Inode(program + "/Tq38ux.so");
    ASSERT_TRUE(kiv::WriteFileAtomic(source + "/tq38ux.so", "driver-2"));
    ASSERT_TRUE(CopyDriverFiles(f, source, program, &why)) << why;
    EXPECT_EQ(ReadFile(program + "/Tq38ux.so"), "driver-2");
    // The new file is written while the old one still exists, so the two cannot share an inode
    // number. Writing into the old file would keep the number and change a copy that is loaded.
    EXPECT_NE(Inode(program + "/Tq38ux.so"), before);
    // The existing spelling is reused, so there are not two files for one library.
    EXPECT_FALSE(fs::exists(program + "/TQ38UX.so"));

    // Installing from the program folder itself copies nothing.
    before = Inode(program + "/Tq38ux.so");
    // Source and target are the same folder here, and the unchanged inode shows that the file was
    // not even replaced by itself.
    ASSERT_TRUE(CopyDriverFiles(f, program, program, &why)) << why;
    EXPECT_EQ(Inode(program + "/Tq38ux.so"), before);
    EXPECT_EQ(ReadFile(program + "/Tq38ux.so"), "driver-2");

    // Without its driver library nothing is copied.
    const std::string& empty = none.path();
    fs::remove(source + "/tq38ux.so");
    // TQ38UX.LIB is still in the kit, so the empty target shows that a missing driver library
    // keeps the other files from being copied too.
    EXPECT_FALSE(CopyDriverFiles(f, source, empty, &why));
    EXPECT_TRUE(fs::is_empty(empty));
}

// The driver the program ships is listed in the program folder's drive.ini:
// added once, after what the list holds, and an entry of that name the user
// already has (or edited) is kept as it is.
TEST(InstallCopy, TheShippedDriverIsListedOnce) {
    const TempDir folder;
    const std::string& program = folder.path();
    const std::string inf = program + "/kit.inf";
    ASSERT_TRUE(kiv::WriteFileAtomic(inf, BuildInstallFile(Sample())));
    std::string why;
    ASSERT_TRUE(ListShippedDriver(inf, program, &why)) << why;
    std::vector<DriverEntry> entries;
    ASSERT_TRUE(LoadDriveIni(DriveIniPath(program), entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "TQ38UX");
    EXPECT_EQ(entries[0].descript, Sample().description);
    EXPECT_EQ(entries[0].types, (std::vector<std::string>{"TQ38PX", "Q2"}));

    DriverEntry other;
    other.name = "OTHER";
    other.descript = "another";
    entries[0].descript = "edited";
    // Put in front, so that the shipped driver moves to index 1 and the check below also covers
    // the order of the list.
    entries.insert(entries.begin(), other);
    ASSERT_TRUE(SaveDriveIni(DriveIniPath(program), entries));
    ASSERT_TRUE(ListShippedDriver(inf, program, &why)) << why;
    ASSERT_TRUE(LoadDriveIni(DriveIniPath(program), entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "OTHER");
    EXPECT_EQ(entries[1].descript, "edited");

    // A damaged install file lists nothing and leaves the list alone.
    const std::string before = ReadFile(DriveIniPath(program));
    // The list must stay the same byte for byte, including the edited description.
    ASSERT_TRUE(kiv::WriteFileAtomic(inf, "not an install file"));
    EXPECT_FALSE(ListShippedDriver(inf, program, &why));
    EXPECT_EQ(ReadFile(DriveIniPath(program)), before);
}
