#include "driver/MemoryFiles.h"

#include "driver/DebugTexts.h"
#include "driver/tests/DriverRig.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/IntelHex.h"
#include "platform/testing/PipeWatchdog.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>

using namespace kiv::driver;
using namespace kiv::driver::test;

namespace {} // namespace

// The range 0x7F13 to 0x82FA starts off a 16-byte boundary and crosses 0x8000, so uneven record
// starts and a carry into the high address byte are both covered.
TEST(IntelHex, OutsideReaderAcceptsWhatWeWrite) {
    const kiv::test::TempDir scratch;
    const std::string& folder = scratch.path();
    std::vector<std::uint8_t> bytes(1000);
    // 37 is odd, so the byte values repeat only after 256 steps; data shifted by a few addresses
    // would not compare equal.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 5);
    std::string path = folder + "/out.hex";
    ASSERT_TRUE(kiv::WriteFileAtomic(path, kiv::IntelHexText(bytes.data(), 0x7F13, 1000)));
    EXPECT_EQ(kiv::test::SrecCatHexBytes(path, 0x7F13, 1000), bytes);
}

// The third argument picks the unit: 0 a byte, 1 a word, 2 a double word. The high byte of a unit
// goes first.
TEST(FillPattern, ByteWordAndDoubleWord) {
    std::uint8_t out[10];
    FillPattern(out, 10, 1, 0x1234);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 10),
              (std::vector<std::uint8_t>{0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34}));
    // Six bytes are no multiple of four, so the second copy of the pattern is cut after 11 22.
    FillPattern(out, 6, 2, 0x11223344);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 6),
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44, 0x11, 0x22}));
    // A value wider than the unit loses its upper bits: 0x1FF as a byte is FF.
    FillPattern(out, 3, 0, 0x1FF);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 3), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF}));
}

// ---- the exports against the emulator stand-in

namespace {

// Adds a MemoryFiles with scripted dialogs to the driver rig. Left alone, the range form is
// confirmed with start 0 and length 0 and the file name is empty, so a test sets what its call
// needs first. The fill form has no default answer; a test that fills installs one.
struct MemoryFileRig : DriverRig {
    kiv::test::TempDir scratch;
    // Initialised from scratch, so it must stay declared after it: members are built in
    // declaration order.
    std::string folder = scratch.path();
    std::string fileName;
    RangeRequest askedRange;
    std::uint32_t rangeStart = 0, rangeLength = 0;
    FillRequest askedFill;
    std::vector<std::string> messages;
    std::unique_ptr<MemoryFiles> files;

    void SetUp() override {
        DriverRig::SetUp();
        MemoryFileDialogs d;
        d.askRange = [this](GLOBALDATA*, RangeRequest& r) {
            // Copied before the answer is filled in, so askedRange holds the presets that
            // MemoryFiles offered.
            askedRange = r;
            r.start = rangeStart;
            r.length = rangeLength;
            return true;
        };
        d.askFileName = [this](GLOBALDATA*, bool, std::string_view, std::string_view) { return fileName; };
        d.showMessage = [this](GLOBALDATA*, std::string_view text) { messages.emplace_back(text); };
        files = std::make_unique<MemoryFiles>(*driver, d);
    }
    std::vector<std::uint8_t> Code(std::uint32_t from, std::uint32_t n) {
        auto& c = emu.target.cpu().code;
        return std::vector<std::uint8_t>(c.begin() + from, c.begin() + from + n);
    }
    // Also makes the new file the answer of the next file name dialog, so a Load can follow
    // directly.
    void WriteFile(const std::string& name, const std::string& text) {
        fileName = folder + "/" + name;
        ASSERT_TRUE(kiv::WriteFileAtomic(fileName, text));
    }
    // Code memory is written with request 0x33. Loads into XData and PData go out as 0x32, so
    // their tests call SentWithCode themselves.
    std::vector<Request> Writes(std::size_t from) { return SentWithCode(0x33, from); }
};

} // namespace

// The last argument of Save picks the format, 1 for HEX and 0 for binary. The saved range, 0x0F10
// to 0x115F, lies inside the filled one, 0x0F00 to 0x11FF, so a wrong start address shows up as
// different data.
TEST_F(MemoryFileRig, SaveCodeWritesHexThatMatchesTheEmulator) {
    for (int i = 0; i < 0x300; ++i)
        emu.target.cpu().code[0x0F00 + i] = static_cast<std::uint8_t>(i * 11);
    fileName = folder + "/code.hex";
    rangeStart = 0x0F10;
    rangeLength = 0x250;
    ASSERT_EQ(files->Save(p, MemorySpace::Code, 1), 1);
    EXPECT_EQ(askedRange.title, kTextSaveData);
    EXPECT_EQ(askedRange.maxAddress, 0xFFFFu);
    EXPECT_EQ(askedRange.length, 0x10000u);
    EXPECT_EQ(kiv::test::SrecCatHexBytes(fileName, 0x0F10, 0x250), Code(0x0F10, 0x250));

    // Binary, and a range that runs past the space is cut at its end.
    fileName = folder + "/idata.bin";
    for (int i = 0; i < 256; ++i)
        emu.target.cpu().iram(static_cast<std::uint8_t>(i)) = static_cast<std::uint8_t>(255 - i);
    // 0xF0 plus 0x100 would run to 0x1EF, but IData ends at 0xFF, which leaves 16 bytes. Each cell
    // holds 255 minus its address, so the first saved byte is 255 - 240 = 0x0F and the last is 0.
    rangeStart = 0xF0;
    rangeLength = 0x100;
    ASSERT_EQ(files->Save(p, MemorySpace::IData, 0), 1);
    std::string saved;
    ASSERT_TRUE(kiv::ReadWholeFile(fileName, saved));
    ASSERT_EQ(saved.size(), 16u);
    EXPECT_EQ(std::uint8_t(saved[0]), 0x0F);
    EXPECT_EQ(std::uint8_t(saved[15]), 0x00);
}

// The old file must come through a failed read with its text intact, so a save may not replace it
// before the target has been read.
TEST_F(MemoryFileRig, SaveFailuresLeaveTheOldFileAndReturnZero) {
    fileName = folder + "/keep.hex";
    ASSERT_TRUE(kiv::WriteFileAtomic(fileName, "old"));
    rangeLength = 16;
    port->script = nullptr; // the read fails
    EXPECT_EQ(files->Save(p, MemorySpace::XData, 1), 0);
    std::string kept;
    ASSERT_TRUE(kiv::ReadWholeFile(fileName, kept));
    EXPECT_EQ(kept, "old");
    // Cancel and an empty name touch nothing.
    std::size_t before = Sent();
    // The count was taken after the failed save, so the check below shows that a cancelled range
    // form sends no request.
    files->dialogs().askRange = [](GLOBALDATA*, RangeRequest&) { return false; };
    EXPECT_EQ(files->Save(p, MemorySpace::XData, 1), 0);
    EXPECT_EQ(Sent(), before);
}

// 5000 bytes at 0x2000 go out as a block of 4096 and one of 904, each split into packets of up to
// 64 bytes. A stop request takes effect between blocks, not between packets.
TEST_F(MemoryFileRig, HexLoadGoesInBlocksOfTheDataArea) {
    std::vector<std::uint8_t> bytes(5000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    WriteFile("big.hex", kiv::IntelHexText(bytes.data(), 0x2000, 5000));

    // Esc during the first block: the load ends after it and the request is cleared.
    bool pressed = false;
    port->script = [&](const Request& r) {
        // Raised once, on the first write packet, so the stop falls inside a block. The packet is
        // still answered below: this is a stop and not a dead link.
        if (r.code() == 0x33 && !pressed) {
            pressed = true;
            host.state().bStopRequest = 1;
        }
        return emu.Answer(r);
    };
    const std::uint8_t untouched = emu.target.cpu().code[0x3000];
    std::size_t before = Sent();
    // A load ended by the stop still returns 1; in these tests 0 goes with refusals and errors.
    EXPECT_EQ(files->Load(p, MemorySpace::Code, 1), 1);
    EXPECT_EQ(host.state().bStopRequest, 0);
    EXPECT_EQ(Writes(before).size(), 64u); // 4096 bytes in 64-byte packets
    EXPECT_EQ(Code(0x2000, 4096), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4096));
    EXPECT_EQ(emu.target.cpu().code[0x3000], untouched);
    EXPECT_EQ(StateChanged(host.state()), 1);
    EXPECT_EQ(host.state().nDriverBusy, 0);

    // Without the stop the whole file arrives: 4096 + 904 bytes.
    port->script = [this](const Request& r) { return emu.Answer(r); };
    before = Sent();
    EXPECT_EQ(files->Load(p, MemorySpace::Code, 1), 1);
    auto writes = Writes(before);
    // 904 bytes are 14 full packets and a rest of 8, hence 15 in the second block. Its first
    // packet is writes[64], at 0x2000 + 4096 = 0x3000.
    ASSERT_EQ(writes.size(), 64u + 15u);
    EXPECT_EQ(writes[64].address(), 0x3000u);
    EXPECT_EQ(writes.back().payload().size(), 904u - 14 * 64);
    EXPECT_EQ(Code(0x2000, 5000), bytes);
}

// The records cover 0x30-0x32, 0x33-0x34 and 0x100-0x101. The first two touch and go out as one
// write of 5 bytes; the jump to 0x100 begins another.
TEST_F(MemoryFileRig, HexLoadStartsANewBlockAtAGap) {
    WriteFile("gap.hex", ":0300300002337A1E\r\n:02003300AABB66\r\n:020100001122CA\r\n:00000001FF\r\n");
    std::size_t before = Sent();
    EXPECT_EQ(files->Load(p, MemorySpace::XData, 1), 1);
    auto writes = SentWithCode(0x32, before);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].address(), 0x30u);
    EXPECT_EQ(writes[0].payload().size(), 5u);
    EXPECT_EQ(writes[1].address(), 0x100u);
    EXPECT_EQ(emu.target.cpu().xdata[0x34], 0xBB);
    EXPECT_EQ(emu.target.cpu().xdata[0x101], 0x22);
}

TEST_F(MemoryFileRig, DamagedHexLoadsNothingAndSaysWhy) {
    // The second record's checksum is wrong: not even the first is written.
    WriteFile("bad.hex", ":0300300002337A1E\r\n:02003300AABB67\r\n:00000001FF\r\n");
    // The second record's bytes add up to 0x9A before the checksum, which calls for 66, so 67
    // spoils it. The message names the record by its number, 2.
    std::size_t before = Sent();
    EXPECT_EQ(files->Load(p, MemorySpace::Code, 1), 0);
    EXPECT_TRUE(Writes(before).empty());
    ASSERT_EQ(messages.size(), 1u);
    char expected[256];
    std::snprintf(expected, sizeof expected, kTextHexBadRecord, 2);
    EXPECT_EQ(messages[0], expected);

    // IData ends at FFH.
    WriteFile("beyond.hex", ":0300FE00010203F9\r\n");
    // The checksum is right and the address is what fails: three bytes from 0xFE would need FE, FF
    // and 100.
    EXPECT_EQ(files->Load(p, MemorySpace::IData, 1), 0);
    std::snprintf(expected, sizeof expected, kTextHexBadAddress, 1);
    EXPECT_EQ(messages.back(), expected);

    // An extended-address record: what came before it is loaded, then the message.
    WriteFile("ext.hex", ":0300300002337A1E\r\n:020000040001F9\r\n:0300300009097A41\r\n");
    // The type 04 record sets the upper address to 1, which puts the last record at 0x10030. Were
    // that ignored, its 09 09 7A would overwrite the 02 33 7A at 0x30. The load returns 0 although
    // the first record has been written.
    EXPECT_EQ(files->Load(p, MemorySpace::Code, 1), 0);
    EXPECT_EQ(messages.back(), kTextHexBeyond64K);
    EXPECT_EQ(Code(0x30, 3), (std::vector<std::uint8_t>{0x02, 0x33, 0x7A}));
    EXPECT_EQ(host.state().nDriverBusy, 0);
}

// A named pipe would stall the load for ever and a device give anything:
// both are refused before they are read, and so is a HEX file larger than a
// 64K space can fill.
TEST_F(MemoryFileRig, PipesDevicesAndOversizedHexFilesAreRefusedUnread) {
    // Taken once at the top, so the check at the end covers all the loads of this test.
    const std::size_t before = Sent();
    char expected[1024];
    rangeStart = 0;
    rangeLength = 0x100;
    fileName = folder + "/pipe.hex";
    ASSERT_TRUE(kiv::test::MakePipe(fileName));
    // HEX and binary each get a fresh watchdog. Released() staying false shows that the load came
    // back by itself.
    for (int format : {1, 0}) {
        kiv::test::PipeWatchdog dog(fileName);
        EXPECT_EQ(files->Load(p, MemorySpace::Code, format), 0);
        EXPECT_FALSE(dog.Released()) << format << ": waited for a writer";
        std::snprintf(expected, sizeof expected, kTextHexUnreadable, fileName.c_str());
        EXPECT_EQ(messages.back(), expected);
    }
    fileName = "/dev/zero";
    EXPECT_EQ(files->Load(p, MemorySpace::Code, 0), 0);
    std::snprintf(expected, sizeof expected, kTextHexUnreadable, fileName.c_str());
    EXPECT_EQ(messages.back(), expected);

    WriteFile("huge.hex", "");
    std::filesystem::resize_file(fileName, kMaxHexFileSize + 1); // sparse: no disk
    const std::uint64_t read = kiv::test::BytesReadSoFar();
    EXPECT_EQ(files->Load(p, MemorySpace::Code, 1), 0);
    // Reading the file through would raise the counter far more; the 64K leave room for other
    // reads of the process.
    EXPECT_LT(kiv::test::BytesReadSoFar() - read, 1u << 16);
    std::snprintf(expected, sizeof expected, kTextHexTooLarge, fileName.c_str());
    EXPECT_EQ(messages.back(), expected);
    EXPECT_TRUE(Writes(before).empty());
    EXPECT_EQ(host.state().nDriverBusy, 0);
}

// A HEX file as srec_cat writes it (an extended-address record of 0 first)
// loads into the emulator.
TEST_F(MemoryFileRig, HexFromSrecCatLoads) {
    // Used as it stands where srec_cat is missing. An upper address of 0 stays in the first 64K
    // and is accepted, while an upper address of 1 is refused.
    std::string text = ":020000040000FA\r\n:03010000010203F6\r\n:00000001FF\r\n";
    if (kiv::test::HaveTool("srec_cat")) {
        WriteFile("in.bin", "\x01\x02\x03");
        std::string cmd =
            "srec_cat '" + folder + "/in.bin' -binary -offset 0x100 -o '" + folder + "/tool.hex' -intel";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        text = kiv::test::ReadFile(folder + "/tool.hex");
    }
    // Writing in.bin has pointed fileName at that file; this points it at the HEX file.
    WriteFile("tool.hex", text);
    messages.clear();
    EXPECT_EQ(files->Load(p, MemorySpace::Code, 1), 1) << text;
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Code(0x100, 3), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(MemoryFileRig, BinaryLoadIntoPDataUsesThePageOfP2) {
    // PData addresses are one byte wide and port P2, at direct address 0xA0, supplies the upper
    // byte: 0x12 with start 0x10 gives 0x1210.
    emu.target.cpu().writeDirect(0xA0, 0x12);
    std::string bytes = "\x01\x02\x03\x04\x05";
    WriteFile("page.bin", bytes);
    rangeStart = 0x10;
    rangeLength = 0x100; // more than the file holds
    std::size_t before = Sent();
    EXPECT_EQ(files->Load(p, MemorySpace::PData, 0), 1);
    EXPECT_EQ(askedRange.title, kTextLoadData);
    auto writes = SentWithCode(0x32, before);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address(), 0x1210u);
    EXPECT_EQ(emu.target.cpu().xdata[0x1214], 0x05);

    // A running target refuses.
    LastStatus(host.state()) = 1;
    EXPECT_EQ(files->Load(p, MemorySpace::Code, 0), 0);
}

TEST_F(MemoryFileRig, FillWritesThePatternInBlocks) {
    files->dialogs().askFill = [this](GLOBALDATA*, FillRequest& f) {
        // The copy keeps the presets. The answer asks for words of 0x1234 from 0x0100 up to and
        // including 0x1487, which is 5000 bytes.
        askedFill = f;
        f.type = 1;
        f.value = 0x1234;
        f.start = 0x0100;
        f.end = 0x0100 + 5000 - 1;
        return true;
    };
    std::size_t before = Sent();
    // Equal bounds count as no selection, although they name address 0x40.
    EXPECT_EQ(files->Fill(p, MemorySpace::XData, 0x40, 0x40), 1);
    EXPECT_EQ(askedFill.start, 0u); // no selection: the whole space
    EXPECT_EQ(askedFill.end, 0xFFFFu);
    auto writes = SentWithCode(0x32, before);
    EXPECT_EQ(writes.size(), 64u + 15u);
    const auto& x = emu.target.cpu().xdata;
    EXPECT_EQ(x[0x0100], 0x12);
    EXPECT_EQ(x[0x0101], 0x34);
    // Offset 4998 is even and gets the high byte, so the pattern keeps its phase into the second
    // block. Offset 5000 lies past the inclusive end and stays 0.
    EXPECT_EQ(x[0x0100 + 4998], 0x12);
    EXPECT_EQ(x[0x0100 + 4999], 0x34);
    EXPECT_EQ(x[0x0100 + 5000], 0x00);

    // A selection presets the range; a dead link fails.
    port->script = nullptr;
    EXPECT_EQ(files->Fill(p, MemorySpace::Data, 0x30, 0x3F), 0);
    EXPECT_EQ(askedFill.start, 0x30u);
    EXPECT_EQ(askedFill.end, 0x3Fu);
    // The busy mark has to be cleared on the failing path as well.
    EXPECT_EQ(host.state().nDriverBusy, 0);
}
