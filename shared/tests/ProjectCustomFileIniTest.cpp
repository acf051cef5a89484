/*
 * Exercises CProjectCustomFileIni on real files in a temporary directory: what it writes, what it
 * reads back and when it falls back to a default. A test either builds its file through the Write
 * calls or places raw bytes with WriteFileAtomic, and then reads through an object that Create has
 * tied to the path. Create comes before the reads and writes of each object, while GetValItems is
 * static and needs no file. Some checks read the stored bytes directly, because a symmetrical
 * mistake in writing and reading would otherwise cancel out.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/core/AtomicFile.h"
#include "platform/core/FileSystem.h"
#include "platform/testing/TestSupport.h"
#include "shared/ProjectCustomFileIni.h"

namespace {

// googletest builds a new fixture object for each test, so each test has its own dir_ and equal
// file names in two tests cannot collide.
class Ini : public ::testing::Test {
  protected:
    std::string File(const char* name) const { return dir_ / name; }
    kiv::test::TempDir dir_;
};

// What the wrapper writes and a hand-written Windows file read back alike.
TEST_F(Ini, WrittenAndHandWrittenFilesReadAlike) {
    CProjectCustomFileIni written;
    ASSERT_EQ(written.Create(File("written.kpf").c_str(), KIV_INI_CREATE), 1);
    written.WriteString("Project", "Name", "demo board", 1);
    written.WriteBool("Project", "Debug", 1);
    written.WriteInt("Project", "Bank", 3, KIV_RADIX_DEC);
    // Written in hexadecimal here and spelled 1FH in the hand-written text; both have to read back
    // as 31.
    written.WriteLong("Project", "Start", 0x1F, KIV_RADIX_HEX);
    written.WriteStringArry("Files", "List", {"a.asm", "b.c"}, 0);
    written.WriteString("Files", "Path", "src\\main.asm", 0);
    written.WriteKeys("Open", {"main.asm", "util.c"});

    // Differs from the wrapper's output on purpose: a comment line, spaces around one "=", a
    // lower-case true and a blank line. None of these may change what is read.
    const std::string hand = "; saved by an older release\r\n"
                             "[Project]\r\n"
                             "Name = \"demo board\"\r\n"
                             "Debug=true\r\n"
                             "Bank=3\r\n"
                             "Start=1FH\r\n"
                             "\r\n"
                             "[Files]\r\n"
                             "List=a.asm,b.c\r\n"
                             "Path=src\\main.asm\r\n"
                             "[Open]\r\n"
                             "main.asm=\"\"\r\n"
                             "util.c=\"\"\r\n";
    ASSERT_TRUE(kiv::WriteFileAtomic(File("hand.kpf"), hand));
    CProjectCustomFileIni handIni;
    ASSERT_EQ(handIni.Create(File("hand.kpf").c_str(), KIV_INI_KEEP), 1);

    // The first object is still the one that did the writing, so its reads must see its own
    // changes; the second one has only read the file.
    for (CProjectCustomFileIni* ini : {&written, &handIni}) {
        SCOPED_TRACE(ini->GetPath());
        EXPECT_EQ(ini->ReadString("Project", "Name", "", 1), "demo board");
        EXPECT_EQ(ini->ReadBool("Project", "Debug", 0), 1);
        EXPECT_EQ(ini->ReadInt("Project", "Bank", -1), 3);
        EXPECT_EQ(ini->ReadLong("Project", "Start", -1), 0x1F);
        std::vector<std::string> list;
        ini->ReadStringArry("Files", "List", list);
        EXPECT_EQ(list, (std::vector<std::string>{"a.asm", "b.c"}));
        EXPECT_EQ(ini->ReadString("Files", "Path", ""), "src\\main.asm");
        std::vector<std::string> sections, keys;
        EXPECT_EQ(ini->ReadSections(sections), 1);
        EXPECT_EQ(sections, (std::vector<std::string>{"Project", "Files", "Open"}));
        EXPECT_EQ(ini->ReadKeys("Open", keys), 1);
        EXPECT_EQ(keys, (std::vector<std::string>{"main.asm", "util.c"}));
        // The default "x" tells the two cases apart: a key with an empty value gives "", and a
        // missing key would give "x".
        EXPECT_EQ(ini->ReadString("Open", "util.c", "x"), "");
        EXPECT_EQ(ini->IsSectionExists("Files"), 1);
        EXPECT_EQ(ini->IsSectionExists("files"), 0); // exact comparison
        EXPECT_EQ(ini->IsKeyExists("Project", "Bank"), 1);
        EXPECT_EQ(ini->IsKeyExists("Project", "bank"), 0);
    }
    // The object is still alive and nothing has closed it, so the writes must already have reached
    // the file by now. The quotes belong to the stored form; ReadString above returned the name
    // without them.
    EXPECT_NE(kiv::test::ReadFile(File("written.kpf")).find("Name=\"demo board\"\r\n"), std::string::npos);
    EXPECT_NE(kiv::test::ReadFile(File("written.kpf")).find("Debug=TRUE\r\n"), std::string::npos);
}

TEST_F(Ini, DefaultsForMissingOrUnconvertibleValues) {
    // Lines end in a bare line feed here, unlike the CR LF files of the other tests.
    ASSERT_TRUE(kiv::WriteFileAtomic(File("v.ini"), "[S]\nFlag=yes\nNum=12x\nEmpty=\nBig=0FFFFH\n"));
    CProjectCustomFileIni ini;
    ini.Create(File("v.ini").c_str(), KIV_INI_KEEP);
    // 7 is neither of the two boolean results, so getting it back proves that the default was
    // returned and "yes" was not converted.
    EXPECT_EQ(ini.ReadBool("S", "Flag", 7), 7);
    EXPECT_EQ(ini.ReadBool("S", "Missing", 0), 0);
    // The whole value must be a number: "12x" gives the default -2, not the leading 12. An empty
    // value counts as unconvertible too.
    EXPECT_EQ(ini.ReadLong("S", "Num", -2), -2);
    EXPECT_EQ(ini.ReadLong("S", "Empty", -3), -3);
    EXPECT_EQ(ini.ReadLong("S", "Big", 0), 0xFFFF);
    EXPECT_EQ(ini.ReadString("S", "Missing", "dflt"), "dflt");
    // A missing file reads as empty and has no sections.
    CProjectCustomFileIni none;
    none.Create(File("none.ini").c_str(), KIV_INI_KEEP);
    std::vector<std::string> names;
    EXPECT_EQ(none.ReadSections(names), 0);
    EXPECT_EQ(none.ReadInt("A", "B", 9), 9);
}

TEST_F(Ini, ValueItemsSplitAtEveryComma) {
    // A text with n commas gives n + 1 items: "a,,b" has two commas and three items, the middle
    // one empty. Empty text therefore gives one empty item, not an empty list.
    struct {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {{"a,,b", {"a", "", "b"}}, {"a,", {"a", ""}}, {"", {""}}, {"x", {"x"}}};
    for (const auto& c : cases) {
        // The item put in beforehand checks that GetValItems appends. If it cleared the list
        // first, the erase below would remove a real item and the comparison would fail.
        std::vector<std::string> out{"kept"};
        CProjectCustomFileIni::GetValItems(c.text, out);
        out.erase(out.begin());
        EXPECT_EQ(out, c.items) << c.text;
    }
}

TEST_F(Ini, CreateModesClearAndDelete) {
    const std::string path = File("c.ini");
    ASSERT_TRUE(kiv::WriteFileAtomic(path, "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"));
    CProjectCustomFileIni keep;
    ASSERT_EQ(keep.Create(path.c_str(), KIV_INI_KEEP), 1);
    EXPECT_EQ(keep.ReadInt("B", "y", 0), 2);
    EXPECT_EQ(keep.DeleteKey("A", "x"), 1);
    EXPECT_EQ(keep.IsKeyExists("A", "x"), 0);
    // Removing the keys of a section takes the section itself away as well, which the next check
    // relies on.
    EXPECT_EQ(keep.DeleteKeys("B"), 1);
    EXPECT_EQ(keep.IsSectionExists("B"), 0);

    CProjectCustomFileIni fresh;
    // Create mode starts empty even though the path already holds a file, so no section of the
    // earlier content may show up.
    ASSERT_EQ(fresh.Create(path.c_str(), KIV_INI_CREATE), 1);
    std::vector<std::string> names;
    EXPECT_EQ(fresh.ReadSections(names), 0);
    EXPECT_EQ(fresh.Create(nullptr, KIV_INI_KEEP), 0);

    // A value with a line break would change the file's structure: refused.
    EXPECT_EQ(fresh.WriteString("A", "k", "one\r\n[Evil]", 0), 0);
    EXPECT_EQ(fresh.IsSectionExists("Evil"), 0);
}

// GBK text whose second byte is 0x5C ('\\') stays as it is, in the file
// name and in values.
TEST_F(Ini, GbkNamesAndValuesPassThrough) {
    // The literal is split because a \x escape takes in every hexadecimal digit that follows it:
    // joined, the "de" of "demo" would become part of the \x5C escape.
    const std::string name = File("\x95\x5C"
                                  "demo.kpf");
    const std::string value = "\xB1\xED\x95\x5C\xC3\xFB";
    CProjectCustomFileIni ini;
    ASSERT_EQ(ini.Create(name.c_str(), KIV_INI_CREATE), 1);
    EXPECT_EQ(ini.GetPath(), name);
    EXPECT_EQ(ini.WriteString("Project", "Alias", value.c_str(), 1), 1);
    EXPECT_EQ(ini.ReadString("Project", "Alias", ""), value);
    // The file is stored under the system's spelling of the name.
    EXPECT_NE(kiv::test::ReadFile(kiv::SysPath(name)).find(value), std::string::npos);
}

// Damaged input: binary noise, no final line end, keys without "=".
TEST_F(Ini, DamagedFilesReadWithoutHarm) {
    // 7919 is odd, so its multiples modulo 256 go through all 256 byte values before repeating.
    // The 2048 bytes hold that cycle eight times, with zero bytes, line ends, brackets and quotes
    // among them.
    std::string noise;
    for (int i = 0; i < 2048; ++i)
        noise.push_back(static_cast<char>((i * 7919) & 0xFF));
    const std::string cases[] = {noise, "[S", "[S]\nkey", "[S]\nk=\"unterminated", "=v\n[]\n=\n"};
    for (const std::string& text : cases) {
        ASSERT_TRUE(kiv::WriteFileAtomic(File("d.ini"), text));
        CProjectCustomFileIni ini;
        ini.Create(File("d.ini").c_str(), KIV_INI_KEEP);
        std::vector<std::string> names, keys;
        ini.ReadSections(names);
        ini.ReadKeys("S", keys);
        // In the third case "key" does stand in [S], but without "=" it has no number to give, so
        // the default 4 is expected there as in the other cases.
        EXPECT_EQ(ini.ReadInt("S", "key", 4), 4);
        // The result is ignored: what the call returns for damaged text is left open, only that it
        // returns.
        ini.ReadString("S", "k", "");
        // A damaged file must still accept a new value and give it back, whether or not a usable
        // [S] was there before.
        EXPECT_EQ(ini.WriteInt("S", "n", 1, 1), 1);
        EXPECT_EQ(ini.ReadInt("S", "n", 0), 1);
    }
}

} // namespace
