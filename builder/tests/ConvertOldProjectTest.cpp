/*
 * Builds old-format project files byte by byte in memory, writes them to a temporary directory,
 * feeds them to ConvertProject and checks what lands in the project item. OldFile lays out a
 * header, a run of length-prefixed strings and three record groups; its optional fields override a
 * stored length, count or check, so a test can spoil one value and keep the rest consistent.
 * Accepted files are checked field by field, while rejected ones are judged by comparing text
 * snapshots of the project from before and after. A scripted interaction takes the place of
 * message boxes, so the tests can count what was shown.
 */
#include <gtest/gtest.h>

#include <optional>

#include "builder/ConvertOldProject.h"
#include "builder/KeilProjectFileIni.h"
#include "builder/tests/KeilTestProject.h"
#include "platform/testing/TestSupport.h"
#include "platform/core/ScriptedInteraction.h"

namespace {

using keiltest::Project;
using kiv::test::TempDir;
using kiv::test::WriteFile;

struct Record {
    std::string path;
    std::string controls;                   // field e
    std::optional<std::int32_t> check;      // the right one when not given
    std::optional<std::int32_t> pathLength; // the true length when not given
};

// Writes an old project file the way the old versions stored it.
struct OldFile {
    std::string headerLine = "Kivora project file version 2.00";
    // The header line is 32 characters long, so these are bytes 33 to 36. The closing zero is the
    // 36th byte, which one rejection case overwrites.
    char headerEnd[4] = {'\r', '\n', 0x1A, 0};
    std::string model = "LARGE";
    std::string linker = "RS(256) NOOVERLAY";
    std::optional<std::int32_t> linkerLength;
    std::int32_t ramSize = 256;
    // Two bytes are set, so the import test can tell the low byte (1) from the whole value (257).
    std::int32_t mod51 = 0x101;
    std::vector<Record> groups[3];
    // Replaces only the stored count of group 0; the records that follow are still written as they
    // are.
    std::optional<std::int32_t> sourceCount;

    // Writes four bytes, lowest first, whatever the byte order of the host. The cast to unsigned
    // keeps the shift well defined for negative values: -4 becomes FC FF FF FF.
    static void Number(std::string& out, std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    }
    // An overriding length changes only the prefix. The text is still appended in full, so
    // everything after it is out of step for a reader that believes the prefix.
    static void String(std::string& out, const std::string& s, std::optional<std::int32_t> length = {}) {
        Number(out, length ? *length : static_cast<std::int32_t>(s.size()));
        out += s;
    }
    // The negated sum of the path bytes taken as signed values: "x.c" gives -(120 + 46 + 99) =
    // -265, and an empty path gives 0. The cast to int8_t gives the same result on platforms where
    // char is unsigned.
    static std::int32_t Check(const std::string& path) {
        std::int32_t sum = 0;
        for (char c : path)
            sum += static_cast<std::int8_t>(c);
        return -sum;
    }
    std::string Bytes() const {
        std::string out = headerLine;
        out.append(headerEnd, 4);
        // 36 bytes are in place by now, so this adds 28 filler bytes and the first string starts
        // at offset 64.
        out.resize(64, 'Z'); // the rest of the header is not read
        String(out, "unused");
        String(out, model);
        String(out, linker, linkerLength);
        String(out, "");
        String(out, "unused too");
        Number(out, ramSize);
        Number(out, mod51);
        // The group order is fixed by position alone: the import test finds groups 0, 1 and 2
        // again as 0x11, 0x12 and 0x13.
        for (int g = 0; g < 3; ++g) {
            Number(out, g == 0 && sourceCount ? *sourceCount : static_cast<std::int32_t>(groups[g].size()));
            for (const Record& r : groups[g]) {
                String(out, r.path, r.pathLength);
                Number(out, 7);
                String(out, "c");
                String(out, "d");
                String(out, r.controls);
                // Computed from the current path, so a test that changes only the path still
                // writes a matching check and is not rejected for the wrong reason.
                Number(out, r.check ? *r.check : Check(r.path));
            }
        }
        return out;
    }
};

OldFile Sample() {
    OldFile f;
    f.groups[0] = {{"src\\main.asm", "CTRL1"}, {"util.c", ""}, {"x.c", "CTRL3"}};
    f.groups[1] = {{"defs.c", "ignored"}, {"regs.inc", ""}};
    f.groups[2] = {{"/opt/c51/C51S.LIB", ""}};
    return f;
}

// The counter gives each snapshot its own file name, so one never builds on the text of an earlier
// one. Comparing the saved text covers whatever Save writes, without listing fields here.
std::string Snapshot(TempDir& dir, CKeilProjectItem& item) {
    static int n = 0;
    const std::string file = dir / ("snap" + std::to_string(++n) + ".kpf");
    CKeilProjectFileIni ini;
    ini.Create(file.c_str(), KIV_INI_KEEP);
    ini.Save(&item);
    return kiv::test::ReadFile(file);
}

class ConvertOldProjectVersions : public ::testing::TestWithParam<const char*> {};

TEST_P(ConvertOldProjectVersions, Imports) {
    TempDir dir;
    OldFile f = Sample();
    f.headerLine = GetParam();
    // The old file lies in a subfolder while the new project lies above it. This shows that
    // relative paths are resolved against the folder of the old file.
    WriteFile(dir / "old/demo.prj", f.Bytes());
    Project p(dir / "demo.kpf");
    kiv::ScriptedInteraction ui;
    // Declared after ui, so it is destroyed first and ui outlives its use.
    kiv::ScopedInteraction scope(ui);
    CConvertOldProject convert;
    ASSERT_EQ(convert.ConvertProject((dir / "old/demo.prj").c_str(), &p.item, nullptr), 1);
    EXPECT_TRUE(ui.requests().empty());

    // The model word becomes a number: LARGE gives 2 here, and the next test gets 1 from "compact"
    // and 0 from "SMALL".
    EXPECT_EQ(p.item.m_Target.RamModal, 2);
    EXPECT_EQ(p.item.m_Target.RamSize, 256);
    EXPECT_EQ(p.item.m_Link.Misc, "RS(256) NOOVERLAY");
    EXPECT_EQ(p.item.m_AsmCtrl.bMod51, 1); // the low byte

    ASSERT_EQ(p.Count(0x11), 3);
    const KivItem& main = p.File(0x11, 0);
    EXPECT_STREQ(main.szPath, (dir / "old/src/main.asm").c_str());
    EXPECT_EQ(main.nCode, 0x21);
    EXPECT_EQ(main.nFileType, 1);
    EXPECT_EQ(main.nImage, 5);
    EXPECT_EQ(main.nBuildState, 5);
    EXPECT_EQ(main.bDebug, 1);
    EXPECT_EQ(main.nOptimizeLayer, 10);
    EXPECT_STREQ(main.szMisc, "CTRL1");
    // Each file keeps only its own controls.
    EXPECT_STREQ(p.File(0x11, 1).szMisc, "");
    // The stored records differ only in path, controls and check, so the type within a group comes
    // from the path: main.asm gives 1 and util.c gives 2.
    EXPECT_EQ(p.File(0x11, 1).nFileType, 2);
    EXPECT_STREQ(p.File(0x11, 2).szMisc, "CTRL3");

    ASSERT_EQ(p.Count(0x12), 2);
    EXPECT_EQ(p.File(0x12, 0).nCode, 0x22);
    EXPECT_EQ(p.File(0x12, 0).nFileType, 2); // a C file in the header group
    EXPECT_STREQ(p.File(0x12, 0).szMisc, "");
    EXPECT_EQ(p.File(0x12, 1).nFileType, 1);
    ASSERT_EQ(p.Count(0x13), 1);
    EXPECT_STREQ(p.File(0x13, 0).szPath, "/opt/c51/C51S.LIB");
    EXPECT_EQ(p.File(0x13, 0).nFileType, 3);
}

INSTANTIATE_TEST_SUITE_P(Headers, ConvertOldProjectVersions,
                         ::testing::Values("Kivora project file version 1.00",
                                           "Kivora project file version 2.00"));

TEST(ConvertOldProject, MemoryModelAndPathBytes) {
    TempDir dir;
    OldFile f;
    f.model = "compact";
    // 中文\a.asm: bytes of 80H and above count as negative values.
    const std::string gb = "\xD6\xD0\xCE\xC4\\a.asm";
    // The second record has an empty path, whose check is 0 and therefore matches, so it is
    // imported. The same path with a check of 1 is rejected in the test below.
    f.groups[0] = {{gb, std::string(259, 'm')}, {"", ""}};
    WriteFile(dir / "a.prj", f.Bytes());
    Project p(dir / "demo.kpf");
    CConvertOldProject convert;
    ASSERT_EQ(convert.ConvertProject((dir / "a.prj").c_str(), &p.item, nullptr), 1);
    EXPECT_EQ(p.item.m_Target.RamModal, 1);
    ASSERT_EQ(p.Count(0x11), 2);
    EXPECT_STREQ(p.File(0x11, 0).szPath, (dir / "\xD6\xD0\xCE\xC4/a.asm").c_str());
    EXPECT_EQ(std::strlen(p.File(0x11, 0).szMisc), 255u); // cut to the field
    EXPECT_EQ(p.File(0x11, 1).nFileType, 15);             // an empty path: unknown language

    f.model = "SMALL";
    // All three groups are now empty, so three zero counts must be accepted too. The same
    // converter object is used again for this second file.
    f.groups[0].clear();
    WriteFile(dir / "b.prj", f.Bytes());
    Project q(dir / "demo.kpf");
    ASSERT_EQ(convert.ConvertProject((dir / "b.prj").c_str(), &q.item, nullptr), 1);
    EXPECT_EQ(q.item.m_Target.RamModal, 0);
}

// Every rejection shows 53018 once and leaves the project as it was.
TEST(ConvertOldProject, RejectionsLeaveTheProjectUnchanged) {
    TempDir dir;
    // Differs from OldFile::Check only for bytes of 80H and above. For the path used below it
    // gives -(214 + 208 + 367) = -789, where the signed sum gives -(-42 - 48 + 367) = -277.
    const auto unsignedCheck = [](const std::string& path) {
        std::int32_t sum = 0;
        for (char c : path)
            sum += static_cast<unsigned char>(c);
        return -sum;
    };
    std::vector<std::pair<std::string, std::string>> cases;
    const auto add = [&](const char* name, const OldFile& f) { cases.emplace_back(name, f.Bytes()); };
    {
        OldFile f = Sample();
        f.groups[0][1].check = 5;
        add("bad check", f);
        f = Sample();
        f.groups[0][0].path = "\xD6\xD0.asm";
        f.groups[0][0].check = unsignedCheck(f.groups[0][0].path);
        add("check from unsigned bytes", f);
        f = Sample();
        f.groups[0] = {{"", "", 1}};
        add("empty path with a check", f);
        f = Sample();
        f.headerEnd[3] = ' ';
        add("36th byte not zero", f);
        f = Sample();
        f.headerLine = "Kivora project file version 3.00";
        add("unknown version", f);
        f = Sample();
        f.groups[0][0].path = std::string(260, 'a');
        add("path of 260 bytes", f);
        f = Sample();
        f.groups[2][0].pathLength = -4;
        add("negative length", f);
        f = Sample();
        f.linker = std::string(1024, 'L');
        add("linker controls of 1024 bytes", f);
        f = Sample();
        f.sourceCount = -1;
        add("negative count", f);
        f = Sample();
        // The largest positive count, with only three records behind it: reading must end in a
        // rejection once the data runs out.
        f.sourceCount = 0x7FFFFFFF;
        add("count beyond the file", f);
        f = Sample();
        // In an INI-style project file the text after the break would read as the start of a
        // section, so such a path must not get in.
        f.groups[0][0].path = "a\n[Target].asm";
        add("line break in a path", f);
        f = Sample();
        f.groups[0][0].path = "/" + std::string(250, 'p') + "/" + std::string(8, 'q') + ".asm";
        add("path beyond the record", f);
    }
    // Taken from a fresh sample, so no cut below fails for any reason but its length.
    const std::string good = Sample().Bytes();
    for (std::size_t n = 0; n < good.size(); ++n)
        cases.emplace_back("truncated at " + std::to_string(n), good.substr(0, n));

    // One project serves all the cases, so a partial import by any of them would show in the final
    // snapshot. Its values, 200 and "keep", differ from those of the sample for the same reason.
    Project p(dir / "demo.kpf");
    p.Add(0x11, "/w/keep.asm", 1);
    p.item.m_Target.RamSize = 200;
    p.item.m_Link.Misc = "keep";
    const std::string before = Snapshot(dir, p.item);
    kiv::ScriptedInteraction ui;
    kiv::ScopedInteraction scope(ui);
    for (const auto& [name, bytes] : cases) {
        WriteFile(dir / "x.prj", bytes);
        CConvertOldProject convert;
        EXPECT_EQ(convert.ConvertProject((dir / "x.prj").c_str(), &p.item, nullptr), 0) << name;
        // Take also empties the record, so each case counts only its own message.
        const auto shown = ui.Take();
        ASSERT_EQ(shown.size(), 1u) << name;
        EXPECT_EQ(shown[0].text, "\xCF\xEE\xC4\xBF\xCE\xC4\xBC\xFE\xB7\xC7\xB7\xA8\xA3\xAC\xB4\xF2\xBF\xAA"
                                 "\xCA\xA7\xB0\xDC\xA3\xA1");
        EXPECT_EQ(shown[0].caption, "\xB4\xED\xCE\xF3"); // 错误
    }
    EXPECT_EQ(Snapshot(dir, p.item), before);

    CConvertOldProject convert;
    EXPECT_EQ(convert.ConvertProject((dir / "missing.prj").c_str(), &p.item, nullptr), 0);
    EXPECT_EQ(ui.Take().size(), 1u);
    // A null path is refused silently, unlike a missing file, which shows one message.
    EXPECT_EQ(convert.ConvertProject(nullptr, &p.item, nullptr), 0);
    EXPECT_TRUE(ui.Take().empty());

    // The sample itself imports; trailing bytes are not read.
    WriteFile(dir / "x.prj", good + "tail");
    EXPECT_EQ(convert.ConvertProject((dir / "x.prj").c_str(), &p.item, nullptr), 1);
    EXPECT_TRUE(ui.Take().empty());
}

} // namespace
