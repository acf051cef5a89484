#include "platform/core/PrivateProfile.h"

#include "platform/core/Gbk.h"

#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <tuple>

using namespace kiv;
using kiv::test::ReadFile;
using kiv::test::TempDir;
using kiv::test::WriteFile;

namespace {

// A file as a Windows user or tool would have written it: CR LF, comments,
// blank lines, mixed-case names, padding, quotes, GBK text ("中文"), a
// section whose name ends in a GBK character with ']' (0x5D) as second byte,
// and a repeated section.
const std::string kHandWritten = "; project settings\r\n"
                                 "[Project]\r\n"
                                 "Name = Demo \r\n"
                                 "  PATH=\"C:\\Work\\P1\"\r\n"
                                 "Alias='single'\r\n"
                                 "Title=\xd6\xd0\xce\xc4\r\n"
                                 "Empty=\r\n"
                                 "OnlyQuote=\"\r\n"
                                 "Inner=a \"b\" c\r\n"
                                 "NoEquals\r\n"
                                 "; a comment = not a key\r\n"
                                 "dup=first\r\n"
                                 "DUP=second\r\n"
                                 "\r\n"
                                 "[ Target ]\r\n"
                                 "Count=12abc\r\n"
                                 "Neg=-5\r\n"
                                 "Spaces=  7\r\n"
                                 "[\x81\x5d]\r\n"
                                 "k=gbk section\r\n"
                                 "[project]\r\n"
                                 "Name=Other\r\n";

} // namespace

TEST(PrivateProfile, HandWrittenWindowsFileReadsAsWindowsReadsIt) {
    TempDir dir;
    const std::string file = dir / "demo.kpf";
    WriteFile(file, kHandWritten);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"project", "name", "Demo"},
        {"PROJECT", "path", "C:\\Work\\P1"},
        {"Project", "ALIAS", "single"},
        {"Project", "Title", "\xd6\xd0\xce\xc4"},
        {"Project", "Empty", ""},
        {"Project", "OnlyQuote", "\""},
        {"Project", "Inner", "a \"b\" c"},
        {"Project", "NoEquals", std::nullopt},
        {"Project", "; a comment", std::nullopt},
        {"Project", "dup", "first"},
        {" project ", " Name ", "Demo"},
        {"target", "count", "12abc"},
        {"\x81\x5d", "K", "gbk section"},
        {"\x81\x7d", "k", std::nullopt}, // same lead byte, second byte differs only in "case"
        {"Missing", "Name", std::nullopt},
        {"Target", "Name", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ReadPrivateProfileValue(c.section, c.key, file), c.value);
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "def  ", file), c.value.value_or("def"));
    }
    EXPECT_EQ(GetPrivateProfileSectionNames(file),
              (std::vector<std::string>{"Project", "Target", "\x81\x5d", "project"}));
    EXPECT_EQ(GetPrivateProfileKeyNames("PROJECT", file),
              (std::vector<std::string>{"Name", "PATH", "Alias", "Title", "Empty", "OnlyQuote", "Inner",
                                        "NoEquals", "dup", "DUP"}));
    EXPECT_TRUE(GetPrivateProfileKeyNames("Missing", file).empty());

    EXPECT_EQ(GetPrivateProfileInt("Target", "Count", 99, file), 12u);
    EXPECT_EQ(int(GetPrivateProfileInt("Target", "Neg", 99, file)), -5);
    EXPECT_EQ(GetPrivateProfileInt("Target", "Spaces", 99, file), 7u);
    EXPECT_EQ(GetPrivateProfileInt("Project", "Name", 99, file), 0u);   // not a number
    EXPECT_EQ(GetPrivateProfileInt("Project", "Empty", 99, file), 99u); // empty value
    EXPECT_EQ(GetPrivateProfileInt("Target", "None", 42, file), 42u);
}

TEST(PrivateProfile, WritesChangeOnlyTheirLine) {
    TempDir dir;
    const std::string file = dir / "demo.kpf";
    WriteFile(file, kHandWritten);

    // An existing key keeps its spelling and place; nothing else moves.
    ASSERT_TRUE(WritePrivateProfileString("PROJECT", "name", "New Name", file));
    std::string expected = kHandWritten;
    expected.replace(expected.find("Name = Demo \r\n"), 14, "Name=New Name\r\n");
    EXPECT_EQ(ReadFile(file), expected);

    // A new key goes after the section's last non-blank line (before the blank).
    ASSERT_TRUE(WritePrivateProfileString("project", "Added", "\"q v\"", file));
    expected.replace(expected.find("DUP=second\r\n\r\n"), 14, "DUP=second\r\nAdded=\"q v\"\r\n\r\n");
    EXPECT_EQ(ReadFile(file), expected);
    EXPECT_EQ(GetPrivateProfileString("Project", "added", "", file), "q v");

    // A new section goes at the end.
    ASSERT_TRUE(WritePrivateProfileString("\xd0\xc2", "\xbc\xfc", "\xd6\xb5", file)); // 新/键/值
    expected += "[\xd0\xc2]\r\n\xbc\xfc=\xd6\xb5\r\n";
    EXPECT_EQ(ReadFile(file), expected);

    // Deleting a key removes its line; deleting a section removes it whole,
    // including its comments and blank lines.
    ASSERT_TRUE(DeletePrivateProfileKey("Project", "alias", file));
    expected.erase(expected.find("Alias='single'\r\n"), 16);
    EXPECT_EQ(ReadFile(file), expected);
    ASSERT_TRUE(DeletePrivateProfileSection("TARGET", file));
    expected.erase(expected.find("[ Target ]"),
                   std::string("[ Target ]\r\nCount=12abc\r\nNeg=-5\r\nSpaces=  7\r\n").size());
    EXPECT_EQ(ReadFile(file), expected);

    // Deleting what is not there succeeds without touching the file.
    struct stat before {
    }, after{};
    stat(file.c_str(), &before);
    EXPECT_TRUE(DeletePrivateProfileKey("Project", "nothing", file));
    EXPECT_TRUE(DeletePrivateProfileSection("nothing", file));
    stat(file.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(PrivateProfile, EngineWrittenFileIsWindowsShaped) {
    TempDir dir;
    const std::string file = dir / "new.ini";
    ASSERT_TRUE(WritePrivateProfileString("Target", "Model", "SMALL", file));
    ASSERT_TRUE(WritePrivateProfileString("Target", "Bank", "0", file));
    ASSERT_TRUE(WritePrivateProfileString("Link", "Misc", "  spaced  ", file));
    ASSERT_TRUE(WritePrivateProfileString("target", "MODEL", "LARGE", file));
    EXPECT_EQ(ReadFile(file), "[Target]\r\nModel=LARGE\r\nBank=0\r\n[Link]\r\nMisc=  spaced  \r\n");
    EXPECT_EQ(GetPrivateProfileString("LINK", "misc", "", file), "spaced");
    EXPECT_EQ(GetPrivateProfileInt("Target", "Bank", 5, file), 0u);

    // A file without a final line end gets one before anything is appended.
    const std::string bare = dir / "bare.ini";
    WriteFile(bare, "[A]\nx=1");
    ASSERT_TRUE(WritePrivateProfileString("A", "y", "2", bare));
    ASSERT_TRUE(WritePrivateProfileString("B", "z", "3", bare));
    EXPECT_EQ(ReadFile(bare), "[A]\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
}

TEST(PrivateProfile, RefusedAndFailedWritesLeaveTheFile) {
    TempDir dir;
    const std::string file = dir / "keep.ini";
    WriteFile(file, "[S]\r\nk=v\r\n");
    std::string error;
    // A line break would add keys or sections of the caller's choosing.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v\r\n[Evil]\r\nx=1", file, &error));
    EXPECT_FALSE(WritePrivateProfileString("S\n", "k", "v", file));
    EXPECT_FALSE(WritePrivateProfileString("S", "k\r", "v", file));
    EXPECT_EQ(ReadFile(file), "[S]\r\nk=v\r\n");
    // So are names whose line would read back as something else: the value
    // would be lost, or later keys would move into another section.
    const char* refused[][3] = {
        {"a]b", "k", "v"},  // header read as "[a]"
        {"\xd6", "k", "v"}, // the lead byte takes the closing bracket
        {"S", "a=b", "v"},  // key read as "a"
        {"S", ";k", "v"},   // a comment
        {"S", "[k", "]"},   // "[k=]" is a header
        {"T", "[k]", "v"},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(WritePrivateProfileString(r[0], r[1], r[2], file)) << r[0] << " " << r[1];
        PrivateProfile doc;
        EXPECT_FALSE(doc.Set(r[0], r[1], r[2])) << r[0] << " " << r[1];
    }
    EXPECT_EQ(ReadFile(file), "[S]\r\nk=v\r\n");

    error.clear();
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", dir / "no/such/folder/x.ini", &error));
    EXPECT_NE(error.find("x.ini"), std::string::npos) << error;

    // A folder where the file should be: reads give defaults, writes fail.
    const std::string folder = dir / "folder.ini";
    ::mkdir(folder.c_str(), 0755);
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", folder), "d");
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", folder, &error));
}

TEST(PrivateProfile, DamagedFilesReadWithoutHarm) {
    TempDir dir;
    const std::string cases[] = {
        std::string("\0\0\0[S]\0k=v", 10),
        "[S\r\nk=v\r\n", // header never closed: no section
        "[",
        "\r",
        "=\r\n[S]\r\n=\r\n==\r\n", // empty key names
        std::string(100000, '['),
        "k=v before any section\r\n[S]\r\n",
        "\xff\xfe[\x00S]",
        "[S]\r\nk=\xd6", // value ends in half a character
    };
    int n = 0;
    for (const auto& text : cases) {
        SCOPED_TRACE(n);
        const std::string file = dir / ("bad" + std::to_string(n++) + ".ini");
        WriteFile(file, text);
        GetPrivateProfileSectionNames(file);
        GetPrivateProfileKeyNames("S", file);
        GetPrivateProfileString("S", "k", "d", file);
        GetPrivateProfileInt("S", "k", 1, file);
        // Writing into a damaged file keeps its bytes and adds the key.
        ASSERT_TRUE(WritePrivateProfileString("New", "key", "v", file));
        EXPECT_EQ(GetPrivateProfileString("New", "key", "", file), "v");
        EXPECT_EQ(ReadFile(file).substr(0, text.size()), text);
    }
    const std::string key = dir / "bad4.ini";
    EXPECT_EQ(GetPrivateProfileString("S", "", "d", key), ""); // the first of two empty names
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", dir / "bad8.ini"), "\xd6");
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", dir / "bad1.ini"), "d");
}

TEST(PrivateProfile, CachedReadsSeeChangesMadeBehindTheirBack) {
    TempDir dir;
    const std::string file = dir / "c.ini";
    WriteFile(file, "[S]\r\nk=1\r\n");
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", file), "1");
    auto first = LoadPrivateProfileCached(file);
    EXPECT_EQ(LoadPrivateProfileCached(file), first); // parsed once
    // Another program replaces the file (same size, new file).
    WriteFile(file + ".new", "[S]\r\nk=2\r\n");
    ASSERT_EQ(::rename((file + ".new").c_str(), file.c_str()), 0);
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", file), "2");
    // ... or rewrites it in place with a different length.
    WriteFile(file, "[S]\r\nk=333\r\n");
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", file), "333");
    ::unlink(file.c_str());
    EXPECT_EQ(GetPrivateProfileString("S", "k", "gone", file), "gone");
}

TEST(PrivateProfile, DocumentEditsInOneWrite) {
    TempDir dir;
    const std::string file = dir / "e.ini";
    ASSERT_TRUE(EditPrivateProfile(file, [](PrivateProfile& doc) {
        doc.Set("A", "x", "1");
        doc.Set("B", "y", "2");
        doc.Set("A", "z", "3");
        // A changed value reads back at once, before the document is saved.
        doc.Set("a", "Z", " '4' ");
        EXPECT_EQ(doc.Get("A", "z"), "4");
        doc.Set("A", "z", "3");
        return true;
    }));
    EXPECT_EQ(ReadFile(file), "[A]\r\nx=1\r\nz=3\r\n[B]\r\ny=2\r\n");
    EXPECT_FALSE(EditPrivateProfile(file, [](PrivateProfile& doc) {
        doc.Set("A", "x", "changed");
        return false;
    }));
    EXPECT_EQ(GetPrivateProfileString("A", "x", "", file), "1");
    auto doc = LoadPrivateProfileCached(file);
    EXPECT_EQ(doc->Entries("a"), (std::vector<std::pair<std::string, std::string>>{{"x", "1"}, {"z", "3"}}));
    EXPECT_TRUE(doc->HasKey("B", "Y"));
}

// Clearing a document for a rewrite in one pass leaves the text that
// deleting its sections one by one leaves, and the rewrite goes on from it.
TEST(PrivateProfile, DeletingAllSectionsAtOnceLeavesWhatDeletingEachLeaves) {
    const char* texts[] = {
        "",
        "; only a comment",
        "[A]\r\nx=1\r\n",
        "; head\r\n\r\n[A]\r\nx=1\r\n[B]\r\ny=2",
        "; head\n[A]\nx=1\n[a]\nx=2\n[B]\n[A]\nz=3\n",
        "key before any section=1\r\n[A]\r\n; comment\r\n\r\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        PrivateProfile each = PrivateProfile::Parse(text), all = PrivateProfile::Parse(text);
        const bool any = !each.Sections().empty();
        for (const std::string& s : each.Sections())
            each.DeleteSection(s);
        EXPECT_EQ(all.DeleteAllSections(), any);
        EXPECT_EQ(all.Serialize(), each.Serialize());
        EXPECT_TRUE(all.Sections().empty());
        EXPECT_FALSE(all.HasSection("A"));
        for (PrivateProfile* doc : {&each, &all})
            ASSERT_TRUE(doc->Set("A", "k", "v"));
        EXPECT_EQ(all.Serialize(), each.Serialize());
        EXPECT_EQ(all.Get("a", "K"), "v");
    }
}

namespace {

std::string_view TrimForTest(std::string_view s) {
    while (!s.empty() && std::string_view(" \t\r\v\f").find(s.front()) != std::string_view::npos)
        s.remove_prefix(1);
    while (!s.empty() && std::string_view(" \t\r\v\f").find(s.back()) != std::string_view::npos)
        s.remove_suffix(1);
    return s;
}

std::string ReadAs(std::string_view v) {
    v = TrimForTest(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// Every (section, key) the document lists, with what it reads.
std::vector<std::tuple<std::string, std::string, std::optional<std::string>>>
Snapshot(const PrivateProfile& doc) {
    std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> out;
    for (const auto& s : doc.Sections())
        for (const auto& k : doc.Keys(s))
            out.emplace_back(s, k, doc.Get(s, k));
    return out;
}

} // namespace

// Random, mostly broken INI text built from the bytes that matter to the
// parser (brackets, '=', ';', quotes, blanks, both line ends, NUL, GBK lead
// bytes and a GBK character whose second byte is ']'), then random edits.
// Run under the sanitizers this finds reads past the end; the checks find
// edits that lose bytes, change other keys or leave the document out of step
// with the text it writes.
TEST(PrivateProfile, RandomDamagedTextAndEditsStayConsistent) {
    std::mt19937 rng(20261217);
    const std::string alphabet =
        std::string("[]=;\"' \t\r\n\r\naAbB\x81\x5d\xd6\xd0\xff%", 21) + std::string(1, '\0');
    const std::string nameBytes = std::string("aAbBcC \t\"'\x81\x5d\xd6\xd0_%[]=;");
    const std::string valueBytes = alphabet.substr(0, 8) + "aAbB\x81\x5d\xd6\xd0";
    auto pick = [&](const std::string& from, std::size_t maxLen) {
        std::string out;
        std::size_t n = std::uniform_int_distribution<std::size_t>(0, maxLen)(rng);
        for (std::size_t i = 0; i < n; ++i)
            out += from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
        return out;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string text = pick(alphabet, 120);
        SCOPED_TRACE(::testing::PrintToString(text));
        PrivateProfile doc = PrivateProfile::Parse(text);
        ASSERT_EQ(doc.Serialize(), text); // parsing alone changes nothing
        for (int step = 0; step < 4; ++step) {
            auto before = Snapshot(doc);
            const std::string serialized = doc.Serialize();
            // Names from the document itself half the time, so existing
            // sections and keys are hit as well as new ones.
            std::string section = pick(nameBytes, 4), key = pick(nameBytes, 4);
            if (!before.empty() && rng() % 2) {
                const auto& e = before[rng() % before.size()];
                section = std::get<0>(e);
                key = std::get<1>(e);
            }
            const std::string value = pick(valueBytes, 6);
            const int op = static_cast<int>(rng() % 4);
            bool changed = false;
            if (op <= 1) {
                changed = doc.Set(section, key, value);
                if (changed) {
                    EXPECT_EQ(doc.Get(section, key), ReadAs(value)) << section << "/" << key;
                }
            } else if (op == 2) {
                changed = doc.DeleteKey(section, key);
            } else {
                changed = doc.DeleteSection(section);
            }
            if (!changed) {
                EXPECT_EQ(doc.Serialize(), serialized);
                continue;
            }
            // The text written reads back exactly as the document does.
            PrivateProfile reread = PrivateProfile::Parse(doc.Serialize());
            ASSERT_EQ(Snapshot(reread), Snapshot(doc)) << "op " << op << " " << section << "/" << key;
            // A set touches no other key.
            if (op <= 1) {
                for (const auto& [s, k, v] : before) {
                    if (GbkLowerAscii(TrimForTest(s)) == GbkLowerAscii(TrimForTest(section)) &&
                        GbkLowerAscii(TrimForTest(k)) == GbkLowerAscii(TrimForTest(key)))
                        continue; // the key just set
                    EXPECT_EQ(doc.Get(s, k), v) << s << "/" << k;
                }
            }
        }
    }
}
