/*
 * Checks the device library reader on images built in memory, then on files in a scratch folder
 * and in the user's driver folder. BuildLibrary turns a description into bytes, Check loads them
 * into a DeviceLibrary, and the tests query that object or publish its registers to a message
 * window. The damage tests start from a good image: where the checksum has to catch the damage the
 * sum is left wrong, and where the readers must cope with it FixSum makes the sum right again. One
 * test compares the standard library with the register headers of sdcc, if these are installed.
 */
#include "driver/DeviceLibrary.h"
#include "driver/DriverTexts.h"
#include "driver/tests/LibraryWriter.h"

#include "abi/MessageRecords.h"
#include "abi/Messages.h"
#include "platform/testing/TestSupport.h"
#include "platform/core/MessageBus.h"
#include "platform/core/Paths.h"
#include "platform/core/ScriptedInteraction.h"
#include "platform/core/UserStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

using namespace kiv::driver;
using namespace kiv::driver::test;

namespace {

// bytes is taken by value and moved on, so a caller that passes a named vector keeps its own copy
// and can go on damaging it.
DeviceLibrary::LoadResult Check(std::vector<std::uint8_t> bytes, DeviceLibrary& library) {
    return DeviceLibrary::Check(std::move(bytes), library);
}

// The checksum is the sum of all other bytes modulo 256: a total of 1234H is stored as 34H. The
// checksum's own byte is left out, so its old value does not matter.
void FixSum(std::vector<std::uint8_t>& b) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (i != lib::kChecksum) sum += b[i];
    b[lib::kChecksum] = static_cast<std::uint8_t>(sum);
}

} // namespace

TEST(DeviceLibrary, ReadsDevicesCpusAndRegisters) {
    DeviceLibrary library;
    ASSERT_EQ(Check(BuildLibrary(SampleLibrary()), library), DeviceLibrary::LoadResult::Ok);
    // A device name matches in any case and with blanks around it, but only in full: TQ38 alone is
    // not enough.
    EXPECT_TRUE(library.IsKnownDevice(" tq38px "));
    EXPECT_FALSE(library.IsKnownDevice("TQ38"));
    EXPECT_EQ(library.DeviceNames(), (std::vector<std::string>{"TQ38PX", "TQ38LX"}));
    EXPECT_EQ(library.FindCpuName("TQ38PX", "8052"), "AT89S52");
    EXPECT_EQ(library.FindCpuName("TQ38PX", "8051"), "") << "the device does not list that key";
    EXPECT_EQ(library.FindCpuName("TQ38PX", "8051OLD"), "") << "listed with kind 0 only";
    // The same key 8051 that gave nothing for TQ38PX finds a CPU here, so keys belong to a device
    // and not to the library as a whole.
    EXPECT_EQ(library.FindCpuName("TQ38LX", "8051"), "AT89C51");
    std::vector<LibraryRegister> regs;
    ASSERT_TRUE(library.FindRegisters("at89s52", regs));
    EXPECT_EQ(regs.size(), 7u);
    // AT89C51 is a CPU name that FindCpuName can return, yet this library has no registers for it.
    // A caller has to expect false even for a name it got from the library.
    EXPECT_FALSE(library.FindRegisters("AT89C51", regs));
    // The text keeps its leading zero here, while the version record further down shows the same
    // version as 1.02.
    EXPECT_EQ(library.VersionText(), "01.02");
}

TEST(DeviceLibrary, HeaderChecks) {
    DeviceLibrary library;
    LibraryContents contents = SampleLibrary();
    contents.header += "   ";
    EXPECT_EQ(Check(BuildLibrary(contents), library), DeviceLibrary::LoadResult::Ok) << "trailing blanks";
    contents = SampleLibrary();
    // The header line must match in case, unlike the name line tested next; only blanks at its end
    // are forgiven.
    contents.header[0] = 't';
    EXPECT_EQ(Check(BuildLibrary(contents), library), DeviceLibrary::LoadResult::Rejected) << "header case";
    contents = SampleLibrary();
    contents.name = "LIBRARY NAME: tq38ux.lib";
    EXPECT_EQ(Check(BuildLibrary(contents), library), DeviceLibrary::LoadResult::Ok)
        << "name line in any case";
    contents.name = "Library Name: OTHER.LIB";
    EXPECT_EQ(Check(BuildLibrary(contents), library), DeviceLibrary::LoadResult::Rejected);
    EXPECT_EQ(Check({1, 2, 3}, library), DeviceLibrary::LoadResult::Rejected) << "too short";
}

TEST(DeviceLibrary, AnyFlippedByteIsCaughtBySum) {
    std::vector<std::uint8_t> good = BuildLibrary(SampleLibrary());
    DeviceLibrary library;
    // One byte in 97 is tried. Bytes 0 and 97 lie in the texts and are skipped unless one of them
    // is the checksum, so the first data byte damaged is 194.
    for (std::size_t i = 0; i < good.size(); i += 97) {
        if (i < 160 && i != lib::kChecksum) continue; // the texts are checked before the sum
        std::vector<std::uint8_t> bad = good;
        // Flipping the lowest bit changes the byte by exactly one, so the sum modulo 256 cannot
        // come out the same.
        bad[i] ^= 0x01;
        if (i == lib::kChecksum) bad[i] ^= 0x03;
        EXPECT_EQ(Check(bad, library), DeviceLibrary::LoadResult::BadChecksum) << "byte " << i;
    }
}

TEST(DeviceLibrary, CraftedOffsetsAndCountsStayInsideTheFile) {
    const std::vector<std::uint8_t> good = BuildLibrary(SampleLibrary());
    // The first two values wrap past 32 bits once a record size is added, and the third is the
    // largest signed number. The size itself points just behind the file, and size - 2 starts
    // inside it but leaves no room for four bytes. The small ones point back into the header or to
    // unrelated data.
    const std::uint32_t hostile[] = {0xFFFFFFFF,
                                     0xFFFFFFF0,
                                     0x7FFFFFFF,
                                     static_cast<std::uint32_t>(good.size()),
                                     static_cast<std::uint32_t>(good.size() - 2),
                                     0,
                                     3,
                                     200};
    // The checksum made right again, so the damage reaches the readers.
    auto queryAll = [](std::vector<std::uint8_t> bad) {
        FixSum(bad);
        DeviceLibrary library;
        // Loading succeeds despite the bad offset: Check does not refuse it, so each query has to
        // keep its own bounds. What the queries return is not compared, as a damaged table has no
        // right answer; they only have to come back.
        ASSERT_EQ(Check(bad, library), DeviceLibrary::LoadResult::Ok);
        library.IsKnownDevice("TQ38PX");
        library.FindCpuName("TQ38PX", "8052");
        std::vector<LibraryRegister> regs;
        library.FindRegisters("AT89S52", regs);
        library.GroupNames();
    };
    // The fixed seed gives the same rounds in every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (std::size_t slot :
         {lib::kRegisterDirectory, lib::kCpuTable, lib::kDeviceDirectory, lib::kGroupTable}) {
        for (std::uint32_t value : hostile) {
            std::vector<std::uint8_t> bad = good;
            // memcpy is used because a slot in a byte vector need not be aligned for a 32-bit
            // write.
            std::memcpy(&bad[slot], &value, 4);
            // An ASSERT inside queryAll leaves only the lambda; this wrapper stops the test as
            // well.
            ASSERT_NO_FATAL_FAILURE(queryAll(bad));
        }
    }
    // Counts and record offsets inside the tables, overwritten at random.
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> bad = good;
        // The position runs from the end of the header to size - 5, so the four bytes written end
        // at size - 2 at the latest and stay in the vector. The header is never touched, which
        // keeps the load check passing.
        std::size_t at = lib::kHeaderSize + rng() % (bad.size() - lib::kHeaderSize - 4);
        std::uint32_t value = hostile[rng() % std::size(hostile)];
        std::memcpy(&bad[at], &value, 4);
        ASSERT_NO_FATAL_FAILURE(queryAll(bad));
    }
}

TEST(DeviceLibrary, PublishesThreeArrays) {
    struct Sent {
        std::vector<_SfrViewItem> view;
        std::vector<_BitSfrItem> bits;
        std::vector<_SfrItem> bytes;
    } sent;
    // w carries the address of the first record and l the number of records. The handler copies
    // them while the message is being handled, so the checks do not depend on how long the sender
    // keeps its arrays.
    kiv::MessageWindow main([&](UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message == UM_SET_SFR_VIEW_ITEMS) sent.view.assign((_SfrViewItem*)w, (_SfrViewItem*)w + l);
        if (message == UM_SET_BIT_SFR_ITEMS) sent.bits.assign((_BitSfrItem*)w, (_BitSfrItem*)w + l);
        if (message == UM_SET_SFR_ITEMS) sent.bytes.assign((_SfrItem*)w, (_SfrItem*)w + l);
        return 0;
    });
    DeviceLibrary library;
    ASSERT_EQ(Check(BuildLibrary(SampleLibrary()), library), DeviceLibrary::LoadResult::Ok);
    ASSERT_TRUE(PublishCpuRegisters(main.hwnd(), library, "AT89S52", 0));

    // Bits and unknown groups (-1) first, then TIMER, PORT, CPU in table order.
    ASSERT_EQ(sent.view.size(), 7u);
    std::vector<int> groups;
    for (const auto& v : sent.view)
        groups.push_back(v.nGroupIndex);
    EXPECT_EQ(groups, (std::vector<int>{-1, -1, -1, 0, 0, 1, 2}));
    EXPECT_STREQ(sent.view[0].szName, "EA");
    // The 8051 numbers EA as bit AFH. The view splits this into the byte address A8H and bit 7,
    // the low three bits.
    EXPECT_EQ(sent.view[0].nByteAddress, 0xA8u);
    EXPECT_EQ(sent.view[0].nBit, 7u);
    EXPECT_EQ(sent.view[0].nType, 1);
    EXPECT_STREQ(sent.view.back().szName, "ACC");
    EXPECT_STREQ(sent.view.back().szGroup, "CPU");
    EXPECT_STREQ(sent.view.back().szDescription, "ACC register");

    // This array has an order of its own: TR0 comes before EA, though EA is the first row of the
    // view.
    ASSERT_EQ(sent.bits.size(), 2u);
    EXPECT_STREQ(sent.bits[0].szName, "TR0");
    EXPECT_STREQ(sent.bits[1].szName, "EA");
    ASSERT_EQ(sent.bytes.size(), 5u);
    std::vector<std::uint32_t> addresses;
    for (const auto& s : sent.bytes)
        addresses.push_back(s.nAddress);
    // The byte registers arrive in rising address order, not in the group order of the view.
    EXPECT_EQ(addresses, (std::vector<std::uint32_t>{0x8A, 0x8C, 0x90, 0xC8, 0xE0}));
    EXPECT_EQ(sent.bytes[0].nType, 3);

    // The second language's texts.
    ASSERT_TRUE(PublishCpuRegisters(main.hwnd(), library, "AT89S52", 1));
    EXPECT_STREQ(sent.view.back().szGroup, "CPU-2");
    EXPECT_STREQ(sent.view.back().szDescription, "ACC second");

    // Cleared first, so arrays left from the calls above cannot hide that a failed publish sends
    // nothing at all.
    sent = {};
    EXPECT_FALSE(PublishCpuRegisters(main.hwnd(), library, "AT89C51", 0));
    EXPECT_TRUE(sent.view.empty() && sent.bits.empty() && sent.bytes.empty());
}

TEST(DeviceLibrary, VersionInfoRecord) {
    const kiv::test::TempDir scratch;
    const std::string& folder = scratch.path();
    LibraryContents contents = SampleLibrary();
    WriteLibrary(folder, BuildLibrary(contents), "tq38ux.lib"); // found ignoring case
    std::string path = folder + "/TQ38UX.LIB";
    DriverVersionInfo info;
    // The record is filled with 5AH so that a field the call leaves alone shows up. The empty
    // third device name below can only come from the call.
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(FillDriverVersionInfo(path.c_str(), "/nonexistent", reinterpret_cast<char*>(&info)), 1);
    EXPECT_STREQ(info.driverVersion, "1.00.00");
    EXPECT_STREQ(info.libraryVersion, "1.02");
    EXPECT_STREQ(info.libraryRelease, "2026-12-17");
    EXPECT_STREQ(info.devices[0], "TQ38PX");
    EXPECT_STREQ(info.devices[1], "TQ38LX");
    EXPECT_EQ(info.devices[2][0], 0);

    // A damaged library gives the driver version only, and says why.
    std::vector<std::uint8_t> damaged = BuildLibrary(contents);
    // The changed byte lies near the end, far behind the header texts, so it is the checksum that
    // fails.
    damaged[damaged.size() - 3] ^= 0x01;
    WriteLibrary(folder, damaged, "tq38ux.lib");
    {
        // The message about the library goes to script, where it can be counted. The block ends
        // the scripted interaction before the last call.
        kiv::ScriptedInteraction script;
        kiv::ScopedInteraction scope(script);
        std::memset(&info, 0x5A, sizeof info);
        ASSERT_EQ(FillDriverVersionInfo(path.c_str(), "/nonexistent", reinterpret_cast<char*>(&info)), 1);
        EXPECT_STREQ(info.driverVersion, "1.00.00");
        EXPECT_EQ(info.devices[0][0], 0);
        ASSERT_EQ(script.requests().size(), 1u);
        EXPECT_EQ(script.requests()[0].text, kTextBadLibrary);
    }

    std::memset(&info, 0x5A, sizeof info);
    // A library that cannot be found gives 0, whereas the damaged one above still gave 1 together
    // with the driver version.
    EXPECT_EQ(FillDriverVersionInfo("/nonexistent/TQ38UX.LIB", folder, reinterpret_cast<char*>(&info)), 0);
    EXPECT_EQ(info.driverVersion[0], 0) << "zeroed even when nothing is found";
}

// The program folder's library against an outside register map: sdcc's 8051
// and 8052 headers. Every register we list has sdcc's address and kind, and
// every byte register sdcc names is listed; the device and CPU are the ones
// the emulator stand-in reports.
TEST(DeviceLibrary, StandardLibraryMatchesSdccRegisterMaps) {
    DeviceLibrary library;
    ASSERT_EQ(Check(BuildLibrary(StandardLibrary()), library), DeviceLibrary::LoadResult::Ok);
    EXPECT_EQ(library.FindCpuName("TQ38PX", "8052"), "AT89S52");
    EXPECT_EQ(library.FindCpuName("TQ38PX", "8051"), "AT89C51");
    std::vector<LibraryRegister> regs;
    ASSERT_TRUE(library.FindRegisters("AT89S52", regs));

    struct Known {
        std::uint8_t address;
        bool bit;
    };
    std::map<std::string, Known> sdcc;
    // Both headers are read as plain text, so an include in one of them is not followed and each
    // has to be listed.
    for (const char* header : {"8051.h", "8052.h"}) {
        std::ifstream in(std::string("/usr/share/sdcc/include/mcs51/") + header);
        if (!in) GTEST_SKIP() << "sdcc's headers are not installed";
        // Lines of the form "__sfr __at (0x80) P0 ;" and "__sbit __at (0x8F) TF1 ;".
        std::string text;
        while (std::getline(in, text)) {
            char kind[8] = {}, name[32] = {};
            unsigned address = 0;
            // A line counts only when all three parts are read: "__sbit __at (0x8F) TF1 ;" gives
            // sbit, 8FH and TF1. The widths 7 and 31 leave room for the closing NUL in kind and
            // name.
            if (std::sscanf(text.c_str(), " __%7[a-z] __at (%x) %31[A-Za-z0-9_]", kind, &address, name) ==
                    3 &&
                (std::string(kind) == "sfr" || std::string(kind) == "sbit"))
                sdcc[name] = {static_cast<std::uint8_t>(address), std::string(kind) == "sbit"};
        }
    }
    // If the headers were written in another form and few lines matched, the last loop would have
    // next to nothing to check and would pass.
    ASSERT_GT(sdcc.size(), 100u);
    std::set<std::string> ours;
    for (const LibraryRegister& r : regs) {
        SCOPED_TRACE(r.name);
        ours.insert(r.name);
        auto it = sdcc.find(r.name);
        // This has to be an ASSERT, because the lines below read through the iterator.
        ASSERT_NE(it, sdcc.end());
        EXPECT_EQ(r.address, it->second.address);
        EXPECT_EQ(r.isBit, it->second.bit);
        EXPECT_FALSE(r.description[0].empty());
        EXPECT_FALSE(r.group[0].empty());
    }
    for (const auto& [name, known] : sdcc) {
        // Bit names that sdcc knows and the library lacks are accepted; a missing byte register is
        // not.
        EXPECT_TRUE(known.bit || ours.count(name)) << name << " is missing";
    }
}

// A driver installed with its device library for this user reads that one;
// otherwise the program folder's.
TEST(DeviceLibrary, TheUsersInstalledLibraryComesFirst) {
    namespace fs = std::filesystem;
    // This relies on the user's folder holding no device library when the test starts.
    EXPECT_EQ(DeviceLibrary::DefaultFolder(), kiv::ProgramDir());
    ASSERT_TRUE(kiv::MakeInstalledDriversDir());
    WriteLibrary(kiv::InstalledDriversDir(), BuildLibrary(SampleLibrary()), "tq38ux.lib");
    EXPECT_EQ(DeviceLibrary::DefaultFolder(), kiv::InstalledDriversDir());
    // The folder is removed again so that other tests see the program folder. The check that
    // follows also shows that the choice is made anew on each call and not remembered.
    fs::remove_all(kiv::InstalledDriversDir());
    EXPECT_EQ(DeviceLibrary::DefaultFolder(), kiv::ProgramDir());
}
