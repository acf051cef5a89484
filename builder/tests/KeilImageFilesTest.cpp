/*
 * Builds small OMF-51 objects in a temporary folder, runs the HEX and binary writers on them and
 * compares the files they leave with exact expected bytes. Objects come from the OmfFile builder,
 * or from as31 and srec_cat where an independent reference is wanted. Programs with banks yield a
 * main file for the common code plus one numbered file per bank that has content. The failure
 * tests pin the result codes and check that nothing was written or overwritten.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "builder/KeilImageFiles.h"
#include "builder/tests/OmfFixtures.h"
#include "platform/core/IntelHex.h"
#include "platform/testing/TestSupport.h"

using keiltest::Bytes;
using keiltest::OmfFile;
using kiv::test::ReadFile;
using kiv::test::TempDir;
using kiv::test::WriteFile;

namespace {

// The default name lies in a folder that this helper does not create, so a zero result there also
// depends on the writer making it. Bank files land beside the returned main file, where the caller
// can read them.
std::string WriteHex(const TempDir& dir, const OmfFile& omf, const std::string& name = "out/prog.hex") {
    WriteFile(dir / "prog.omf", omf.str());
    CKeilHexFile hex;
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so needs a void
    // function.
    EXPECT_EQ(hex.Write((dir / "prog.omf").c_str(), (dir / name).c_str()), 0);
    return ReadFile(dir / name);
}

TEST(KeilHexFile, SplitsContentIntoSixteenByteLines) {
    TempDir dir;
    // The 20 bytes count up from 0, so a full line takes 0 to 15 at 0x0100 and the remaining four
    // start at 0x0110.
    const std::string text = WriteHex(dir, OmfFile().header().code(0x0100, 20).end());
    const std::string line1 = kiv::IntelHexRecord(
        0x0100, 0, Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}.data(), 16);
    const std::string line2 = kiv::IntelHexRecord(0x0110, 0, Bytes{16, 17, 18, 19}.data(), 4);
    EXPECT_EQ(text, line1 + line2 + ":00000001FF\r\n");
}

// A program assembled by as31 and turned into an absolute object by srec_cat
// gives back the same HEX data and the same filled binary.
TEST(KeilImageFiles, MatchAs31AndSrecord) {
    TempDir dir;
    WriteFile(dir / "p.asm",
              "\t.org 0\nstart:\tmov a, #0x12\n\tljmp main\n\t.org 0x30\nmain:\tmov dptr, #0x1234\n\tmovx "
              "@dptr, a\n"
              "\tinc a\n\tsjmp main\n\t.db 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20\n"
              "\t.org 0x8000\n\t.db 0xAA, 0xBB, 0xCC\n");
    ASSERT_EQ(kiv::test::RunShell("cd " + dir.path() + " && as31 -Fhex p.asm 2>&1").status, 0);
    ASSERT_EQ(
        kiv::test::RunShell("srec_cat " + (dir / "p.hex") + " -intel -o " + (dir / "p.omf") + " -aomf 2>&1")
            .status,
        0);
    // The reference image fills the holes from the lowest to the highest address of the same HEX
    // data, which is what the binary writer must produce with fill 0xFF.
    ASSERT_EQ(kiv::test::RunShell("srec_cat " + (dir / "p.hex") + " -intel -fill 0xFF -over " +
                                  (dir / "p.hex") + " -intel -o " + (dir / "ref.bin") + " -binary 2>&1")
                  .status,
              0);

    CKeilHexFile hex;
    ASSERT_EQ(hex.Write((dir / "p.omf").c_str(), (dir / "ours.hex").c_str()), 0);
    // srec_cmp compares the data by address, so the two HEX files may split their lines
    // differently.
    EXPECT_EQ(
        kiv::test::RunShell("srec_cmp " + (dir / "p.hex") + " -intel " + (dir / "ours.hex") + " -intel 2>&1")
            .status,
        0);
    const std::string ours = ReadFile(dir / "ours.hex");
    // The first LF must directly follow the first CR. Without any line break the check still
    // fails, since npos is not equal to npos + 1.
    EXPECT_EQ(ours.find('\n'), ours.find("\r\n") + 1) << "lines end with CR LF";

    CKeilBinFile bin;
    ASSERT_EQ(bin.Write((dir / "p.omf").c_str(), (dir / "ours.bin").c_str(), 0xFF), 0);
    EXPECT_EQ(ReadFile(dir / "ours.bin"), ReadFile(dir / "ref.bin"));
    EXPECT_EQ(ReadFile(dir / "ours.bin").size(), 0x8003u);
}

// The fill argument 0x1A5 keeps only 0xA5. The upper block comes first in the object, so the image
// must be placed by address: code to 0x00FF, fill from 0x0100 to 0x7FFF, code again from 0x8000,
// 0x8100 bytes in total.
TEST(KeilBinFile, GapIsFilledWithTheLowByteOfFill) {
    TempDir dir;
    WriteFile(dir / "p.omf", OmfFile().header().code(0x8000, 0x100).code(0x0000, 0x100).end().str());
    CKeilBinFile bin;
    ASSERT_EQ(bin.Write((dir / "p.omf").c_str(), (dir / "p.bin").c_str(), 0x1A5), 0);
    const std::string b = ReadFile(dir / "p.bin");
    ASSERT_EQ(b.size(), 0x8100u);
    // The cast matters where char is signed: 0xFF would otherwise compare as -1.
    EXPECT_EQ(std::uint8_t(b[0x00FF]), 0xFF);
    EXPECT_EQ(std::uint8_t(b[0x0100]), 0xA5);
    EXPECT_EQ(std::uint8_t(b[0x7FFF]), 0xA5);
    EXPECT_EQ(std::uint8_t(b[0x8001]), 0x01);
}

// Common code at 0, bank 0 (segment 10H) and bank 1 (segment 11H) in the bank
// area, more common code after the banks' records.
OmfFile BankedProgram() {
    return OmfFile()
        .header()
        .bankInfo(2, 0x8000, 0xFFFF)
        .code(0x0000, 4, 0x10)
        .content(0x10, 0x8000, {0xB0, 0xB1})
        .content(0x11, 0x8000, {0xC0})
        .content(0x20, 0x8010, {0xB2}) // high nibble unused: bank 0 again
        .code(0x0100, 2, 0x20)
        .end();
}

TEST(KeilHexFile, BankFilesStartWithTheCommonCodeBeforeThem) {
    TempDir dir;
    const std::string main = WriteHex(dir, BankedProgram());
    const auto line = [](std::uint16_t a, Bytes d) { return kiv::IntelHexRecord(a, 0, d.data(), d.size()); };
    const std::string common1 = line(0x0000, {0x10, 0x11, 0x12, 0x13});
    const std::string common2 = line(0x0100, {0x20, 0x21});
    const std::string eof = ":00000001FF\r\n";
    EXPECT_EQ(main, common1 + common2 + eof);
    // A bank's file keeps record order: the common record seen before the bank, the bank's own
    // records, then the later common record. The main file gets the common records alone.
    EXPECT_EQ(ReadFile(dir / "out/prog.H00"),
              common1 + line(0x8000, {0xB0, 0xB1}) + line(0x8010, {0xB2}) + common2 + eof);
    EXPECT_EQ(ReadFile(dir / "out/prog.H01"), common1 + line(0x8000, {0xC0}) + common2 + eof);
    EXPECT_FALSE(kiv::test::FileExists(dir / "out/prog.H02"));
}

TEST(KeilBinFile, BanksGoToFilesOfTheirOwn) {
    TempDir dir;
    WriteFile(dir / "p.omf", BankedProgram().str());
    CKeilBinFile bin;
    ASSERT_EQ(bin.Write((dir / "p.omf").c_str(), (dir / "o/p.bin").c_str(), 0), 0);
    EXPECT_EQ(ReadFile(dir / "o/p.bin").size(), 0x102u);
    // A bank image holds no common code and starts at 0x8000, not at 0. Addresses 0x8002 to 0x800F
    // are the 14 fill bytes before 0xB2 at 0x8010.
    EXPECT_EQ(ReadFile(dir / "o/p.B00"), std::string("\xB0\xB1", 2) + std::string(14, '\0') + "\xB2");
    EXPECT_EQ(ReadFile(dir / "o/p.B01"), "\xC0");
}

TEST(KeilBinFile, BanksAboveSevenHaveImagesToo) {
    TempDir dir;
    WriteFile(dir / "p.omf",
              OmfFile().header().content(0x1F, 0x9000, {1, 2}).content(0x18, 0x9000, {3}).end().str());
    CKeilBinFile bin;
    ASSERT_EQ(bin.Write((dir / "p.omf").c_str(), (dir / "p.bin").c_str(), 0), 0);
    EXPECT_EQ(ReadFile(dir / "p.B15"), std::string("\x01\x02", 2));
    EXPECT_EQ(ReadFile(dir / "p.B08"), "\x03");
    EXPECT_FALSE(kiv::test::FileExists(dir / "p.bin"));
}

TEST(KeilBinFile, ContentPastFFFFFailsWithoutWritingAnything) {
    TempDir dir;
    WriteFile(dir / "p.bin", "old image");
    // 0xFFF0 + 0x20 ends at 0x10010, beyond the 64 KB space. The range has to be checked before
    // the output is opened, or the old image would be lost.
    WriteFile(dir / "p.omf", OmfFile().header().code(0x0000, 4).code(0xFFF0, 0x20).end().str());
    CKeilBinFile bin;
    EXPECT_EQ(bin.Write((dir / "p.omf").c_str(), (dir / "p.bin").c_str(), 0xFF), 4);
    EXPECT_EQ(ReadFile(dir / "p.bin"), "old image");
}

TEST(KeilImageFiles, ResultCodesForBadInputAndOutput) {
    TempDir dir;
    WriteFile(dir / "short.omf", "\x02\x01");
    WriteFile(dir / "good.omf", OmfFile().header().code(0, 4).end().str());
    WriteFile(dir / "blocker", "a file where a folder should be");
    // Named strings keep the c_str() pointers stored in the cases valid; a temporary path would be
    // gone before the loop runs.
    const std::string shortOmf = dir / "short.omf", goodOmf = dir / "good.omf";
    struct Case {
        const char* omf;
        std::string out;
        int expected;
    } cases[] = {
        {nullptr, dir / "a.hex", 1},
        {"", dir / "a.hex", 1},
        {"/nonexistent/x.omf", dir / "a.hex", 1},
        {shortOmf.c_str(), dir / "a.hex", 2},
        {goodOmf.c_str(), dir / "blocker/a.hex", 3},
    };
    for (const Case& c : cases) {
        // A std::string must not be built from a null pointer, so null is replaced for the message
        // and passed on as null below.
        std::string omf = c.omf ? c.omf : "";
        CKeilHexFile hex;
        EXPECT_EQ(hex.Write(c.omf ? omf.c_str() : nullptr, c.out.c_str()), c.expected)
            << omf << " -> " << c.out;
        CKeilBinFile bin;
        EXPECT_EQ(bin.Write(c.omf ? omf.c_str() : nullptr, c.out.c_str(), 0xFF), c.expected)
            << omf << " -> " << c.out;
    }
    EXPECT_FALSE(kiv::test::FileExists(dir / "a.hex"));
}

// A record whose length runs past the end ends the walk; what came before is
// written. Checksums are not checked by the image writers.
TEST(KeilImageFiles, DamagedTailEndsTheWalk) {
    TempDir dir;
    Bytes file = OmfFile().header().code(0x0000, 3).code(0x0010, 2).bytes();
    file[file.size() - 1] ^= 0x55; // checksum off
    const Bytes tail = OmfFile().code(0x0020, 8).bytes();
    // Drops the checksum and the last three data bytes, so the length field claims more than the
    // file holds. No end record follows, yet the HEX file still gets its closing line.
    file.insert(file.end(), tail.begin(), tail.end() - 4); // cut short
    WriteFile(dir / "p.omf", std::string(file.begin(), file.end()));
    CKeilHexFile hex;
    ASSERT_EQ(hex.Write((dir / "p.omf").c_str(), (dir / "p.hex").c_str()), 0);
    const auto line = [](std::uint16_t a, Bytes d) { return kiv::IntelHexRecord(a, 0, d.data(), d.size()); };
    EXPECT_EQ(ReadFile(dir / "p.hex"), line(0, {0, 1, 2}) + line(0x10, {0, 1}) + ":00000001FF\r\n");
}

} // namespace
