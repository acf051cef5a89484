// The dialogs' logic on the driver rig: memory map, emulator settings,
// breakpoint rows and control bytes, and the result rules of the address
// dialogs. The emulator stand-in's configuration space is checked directly.
#include "driver/Breakpoints.h"
#include "driver/dialogs/AddressDialogs.h"
#include "driver/dialogs/BreakPointList.h"
#include "driver/dialogs/DialogRules.h"
#include "driver/dialogs/EmulatorSettings.h"
#include "driver/dialogs/MemoryMap.h"
#include "driver/tests/DriverRig.h"
#include "driver/tests/SymbolLists.h"
#include "platform/core/MessageBus.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

using namespace kiv::driver;
using namespace kiv::driver::test;

namespace {

// Request codes by which the tests below pick the driver's traffic out of the rig's log of sent
// requests.
constexpr std::uint8_t kWriteConfig = 0x51, kSetConfig = 0x52, kWriteBP = 0x35;

// Builds the 64-byte map table the tests compare against. An entry takes four bytes, start then
// length, both low byte first, so {0x8000, 0x10} becomes 00 80 10 00. At most 16 entries fit, and
// the caller must keep to that.
MapTable Table(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> entries) {
    MapTable t;
    // The bytes after the last entry stay 0xFF, so the next start reads as FFFFH, which is the end
    // marker. Without this fill a short list would have no end.
    t.fill(0xFF);
    int i = 0;
    for (auto [start, length] : entries) {
        t[4 * i] = std::uint8_t(start);
        t[4 * i + 1] = std::uint8_t(start >> 8);
        // The length keeps only 16 bits, so the full space of 0x10000 can only be stored as 0.
        t[4 * i + 2] = std::uint8_t(length);
        t[4 * i + 3] = std::uint8_t(length >> 8);
        ++i;
    }
    return t;
}

} // namespace

// ---- memory map without the emulator

TEST(MemoryMap, TablesBecomeRunsAndRunsBecomeTables) {
    // One table to load, the rows it must give and the table those rows must turn back into. A row
    // holds first address, last address, length and owner, where 0 is the emulator and 255 the
    // target.
    struct Case {
        const char* what;
        MapTable table;
        std::vector<MapRow> rows;
        MapTable written;
    };
    const Case cases[] = {
        {"end marker first", Table({}), {{0, 0xFFFF, 0x10000, 0}}, Table({})},
        {"length 0 runs to the end",
         Table({{0x8000, 0}}),
         {{0, 0x7FFF, 0x8000, 0}, {0x8000, 0xFFFF, 0x8000, 255}},
         Table({{0x8000, 0x8000}})},
        {"whole space in the target", Table({{0, 0}}), {{0, 0xFFFF, 0x10000, 255}}, Table({{0, 0}})},
        {"never beyond FFFFH",
         Table({{0xFFF0, 0x100}}),
         {{0, 0xFFEF, 0xFFF0, 0}, {0xFFF0, 0xFFFF, 0x10, 255}},
         Table({{0xFFF0, 0x10}})},
        {"entries after the marker ignored",
         Table({{0x100, 0x10}, {0xFFFF, 0xFFFF}, {0x200, 0x10}}),
         {{0, 0xFF, 0x100, 0}, {0x100, 0x10F, 0x10, 255}, {0x110, 0xFFFF, 0xFEF0, 0}},
         Table({{0x100, 0x10}})},
    };
    // Loading and writing back is not an identity: the result is a normal form. Start 0x8000 with
    // length 0 comes back with length 0x10000 - 0x8000 = 0x8000, and an overlong entry comes back
    // cut at FFFFH.
    for (const Case& c : cases) {
        MemoryMap map;
        map.LoadTable(c.table);
        EXPECT_EQ(map.rows(), c.rows) << c.what;
        EXPECT_EQ(map.TableFromRows(), c.written) << c.what;
    }
}

// Resetting the whole map to the target must leave out the chip's own ROM. With 0x1000 bytes of it
// the target run starts at 0x1000 and has 0x10000 - 0x1000 = 0xF000 bytes.
TEST(MemoryMap, OnChipRomStaysInTheEmulator) {
    MemoryMap map;
    map.SetChipRom(0x1000);
    ASSERT_TRUE(map.Reset(1));
    EXPECT_EQ(map.rows(), (std::vector<MapRow>{{0, 0x0FFF, 0x1000, 0}, {0x1000, 0xFFFF, 0xF000, 255}}));
    EXPECT_EQ(map.TableFromRows(), Table({{0x1000, 0xF000}}));
    // Toggling the target row gives everything back to the emulator.
    ASSERT_TRUE(map.Toggle(1));
    // The run handed back joins its neighbour of the same owner, so two rows become one.
    EXPECT_EQ(map.rows().size(), 1u);
    // Only row 0 is left, so a row number past the end is refused.
    EXPECT_FALSE(map.Toggle(5));
}

TEST(MemoryMap, SeventeenthRangeIsRefusedAndTheMapKept) {
    MemoryMap map;
    // The ranges lie at 0x10, 0x110 and so on up to 0xF10. The gaps keep them from joining, and
    // starting at 0x10 instead of 0 leaves an emulator run in front as well: 16 target runs and 17
    // emulator runs make 33 rows.
    for (std::uint32_t i = 0; i < 16; ++i)
        ASSERT_TRUE(map.Mark(1, 0x10 + i * 0x100, 0x10)) << i;
    EXPECT_EQ(map.TargetRanges(), 16);
    EXPECT_EQ(map.rows().size(), 33u); // every run is a row
    const auto before = map.rows();
    // The table has room for 16 entries, so a mark that would need one more has to fail without
    // leaving a half-changed map.
    EXPECT_FALSE(map.Mark(1, 0x2000, 0x10));
    EXPECT_EQ(map.rows(), before);
    // Joining two ranges, or widening one, is still allowed.
    EXPECT_TRUE(map.Mark(1, 0x0010, 0x110));
    EXPECT_EQ(map.TargetRanges(), 15);
    EXPECT_TRUE(map.Mark(1, 0x2000, 0x10));
    const MapTable table = map.TableFromRows();
    // Byte 60 is the low byte of the sixteenth start. For 0x2000 it is 0, so a full table has no
    // end marker and a reader must also stop at 64 bytes.
    EXPECT_NE(table[60], 0xFF); // the sixteenth entry fills the table to its end
}

// ---- memory map against the emulator

struct MapRig : DriverRig {
    // Every attempt of a request with this code and address stays unanswered.
    std::uint8_t failCode = 0;
    // No request address is negative, so -1 fails nothing until a test sets both fields. The
    // signed 64-bit type keeps -1 apart from the address 0xFFFFFFFF.
    std::int64_t failAddress = -1;
    void SetUp() override {
        DriverRig::SetUp();
        port->script = [this](const Request& r) -> Bytes {
            if (r.code() == failCode && std::int64_t(r.address()) == failAddress) return Bytes{};
            return emu.Answer(r);
        };
    }
    std::vector<std::uint8_t> Config(std::size_t from, std::size_t n) {
        const auto& c = emu.target.config();
        return std::vector<std::uint8_t>(c.begin() + from, c.begin() + from + n);
    }
};

TEST_F(MapRig, WritesTheMapAndReadsItBack) {
    MemoryMap map;
    // The read gives the map something to compare with, which is how the write that follows can
    // tell that nothing has changed.
    ASSERT_TRUE(map.Read(*driver, p));
    std::size_t before = Sent();
    EXPECT_EQ(map.Write(*driver, p), 1); // unchanged: nothing sent
    EXPECT_EQ(SentWithCode(kWriteConfig, before).size(), 0u);

    ASSERT_TRUE(map.Mark(1, 0x4000, 0x2000));
    // Write answers 2 when it sent the table, 1 when there was nothing to send and 0 when a
    // request failed.
    EXPECT_EQ(map.Write(*driver, p), 2);
    // The 64 bytes go out as eight requests of 8 bytes, although the one range marked fills only
    // the first four bytes. The count starts before the first write, so it also shows again that
    // that one sent nothing.
    EXPECT_EQ(SentWithCode(kWriteConfig, before).size(), 8u);
    const MapTable expected = Table({{0x4000, 0x2000}});
    EXPECT_EQ(Config(0, 64), std::vector<std::uint8_t>(expected.begin(), expected.end()));

    MemoryMap again;
    ASSERT_TRUE(again.Read(*driver, p));
    EXPECT_EQ(again.rows(), map.rows());
}

TEST_F(MapRig, AFailedRequestFailsTheWriteButAllEightAreSent) {
    MemoryMap map;
    map.Mark(1, 0x100, 0x100);
    failCode = kWriteConfig;
    failAddress = 16; // the third request
    std::size_t before = Sent();
    EXPECT_EQ(map.Write(*driver, p), 0);
    // A set, because an unanswered request may be sent more than once and the repeats carry the
    // same address.
    std::set<std::uint32_t> addresses;
    for (const Request& r : SentWithCode(kWriteConfig, before))
        addresses.insert(r.address());
    EXPECT_EQ(addresses, (std::set<std::uint32_t>{0, 8, 16, 24, 32, 40, 48, 56}));
}

// ---- emulator settings

struct SettingsRig : MapRig {
    EmulatorSettings settings;
    LibraryCpu cpu8052;
    void SetUp() override {
        MapRig::SetUp();
        cpu8052.key = "8052";
        cpu8052.name = "AT89S52";
        cpu8052.xram = 0x100;
        ASSERT_TRUE(settings.Read(*driver, p));
    }
    // The choice that matches the block as last read. Applying it unaltered must therefore write
    // nothing.
    SettingsChoice Current() {
        SettingsChoice c = settings.ChoiceFromBlock();
        return c;
    }
};

TEST_F(SettingsRig, ApplyWithoutChangesWritesNothingButReadsAgain) {
    std::size_t before = Sent();
    // The null pointer means that there is no memory map to write along with the settings.
    EXPECT_TRUE(settings.Apply(*driver, p, Current(), nullptr));
    EXPECT_EQ(SentWithCode(kWriteConfig, before).size(), 0u);
    EXPECT_EQ(SentWithCode(kSetConfig, before).size(), 0u);
    EXPECT_EQ(SentWithCode(0x50, before).size(), 1u); // the block read again
    EXPECT_EQ(StateChanged(host.state()), 1);
}

// The settings block starts at configuration address 128, so clock, mode and options are written
// at 128 + 4, 128 + 5 and 128 + 6. Only bytes that differ are sent.
TEST_F(SettingsRig, EachControlWritesItsByteAndFlag) {
    struct Case {
        const char* what;
        void (*change)(SettingsChoice&);
        std::vector<std::uint32_t> addresses;
        std::uint8_t flags;
    };
    // Adding and taking the remainder gives a value that surely differs from the current one and
    // stays in range: clock 4 goes to 0, mode 3 goes to 0.
    const Case cases[] = {
        {"voltage", [](SettingsChoice& c) { c.fiveVolt = !c.fiveVolt; }, {128 + 6}, kChangedOptions},
        {"clock", [](SettingsChoice& c) { c.clock = (c.clock + 1) % 5; }, {128 + 4}, kChangedClock},
        {"clock and mode",
         [](SettingsChoice& c) {
             c.clock = (c.clock + 2) % 5;
             c.mode = (c.mode + 1) % 4;
         },
         {128 + 4, 128 + 5},
         kChangedClock | kChangedMode},
    };
    for (const Case& c : cases) {
        // The cases build on one another. Apply reads the block again, so each case starts from
        // what the one before it left in the emulator.
        SettingsChoice choice = Current();
        c.change(choice);
        std::size_t before = Sent();
        EXPECT_TRUE(settings.Apply(*driver, p, choice, nullptr)) << c.what;
        std::vector<std::uint32_t> written;
        for (const Request& r : SentWithCode(kWriteConfig, before))
            written.push_back(r.address());
        EXPECT_EQ(written, c.addresses) << c.what;
        // However many bytes were written, one closing request carries their flags joined by OR.
        // Clock and mode together give a single payload byte.
        auto set = SentWithCode(kSetConfig, before);
        ASSERT_EQ(set.size(), 1u) << c.what;
        EXPECT_EQ(set[0].payload(), Bytes{c.flags}) << c.what;
        // All 64 bytes are compared, so a write that disturbed a neighbouring byte would show
        // here.
        const ConfigBlock expect = settings.BlockFor(choice);
        EXPECT_EQ(Config(128, 64), std::vector<std::uint8_t>(expect.begin(), expect.end())) << c.what;
    }
}

TEST_F(SettingsRig, RunAfterResetNeedsRespondToReset) {
    SettingsChoice c = Current();
    c.respondReset = false;
    c.runAfterReset = true;
    // The two options share the low two bits of byte 6. Without respondReset both stay 0 even
    // though runAfterReset is ticked; with both ticked the bits read 3.
    EXPECT_EQ(settings.BlockFor(c)[6] & 3, 0);
    c.respondReset = true;
    EXPECT_EQ(settings.BlockFor(c)[6] & 3, 3);
}

TEST_F(SettingsRig, CpuKeyAndXramFromTheRowAndKeptWithoutOne) {
    SettingsChoice c = Current();
    const ConfigBlock asRead = settings.block();
    ConfigBlock without = settings.BlockFor(c);
    // With no CPU chosen, byte 2 and the key in bytes 32 to 63 must be carried over from the block
    // as read, or applying another setting would wipe the CPU.
    EXPECT_EQ(without[2], asRead[2]);
    EXPECT_TRUE(std::equal(without.begin() + 32, without.end(), asRead.begin() + 32));

    LibraryCpu longKey = cpu8052;
    // Exactly as long as the key field, so a reader of the block must not count on a zero after
    // the key.
    longKey.key = std::string(32, 'K');
    longKey.xram = 0x300;
    c.cpu = longKey;
    ConfigBlock with = settings.BlockFor(c);
    EXPECT_EQ(with[2], 0x00);
    EXPECT_EQ(std::string(with.begin() + 32, with.end()), std::string(32, 'K')); // no terminating zero

    c.cpu = cpu8052;
    ASSERT_TRUE(settings.Apply(*driver, p, c, nullptr));
    // After an apply the key can be read from the settings, while the host state gets the CPU's
    // display name.
    EXPECT_EQ(settings.CpuKey(), "8052");
    EXPECT_EQ(std::string(host.state().szCpuName), "AT89S52");
}

TEST_F(SettingsRig, AFailedWriteFailsTheApplyAndSetConfigCarriesWhatWasWritten) {
    SettingsChoice c = Current();
    c.clock = (c.clock + 1) % 5; // byte 4: written
    c.fiveVolt = !c.fiveVolt;    // byte 6: fails
    const std::uint8_t before6 = emu.target.config()[128 + 6];
    failCode = kWriteConfig;
    failAddress = 128 + 6; // the second write
    std::size_t before = Sent();
    MemoryMap map;
    map.Mark(1, 0x100, 0x10);
    // The map's own requests go to addresses 0 to 56 and are answered, so the false result comes
    // from byte 6 alone.
    EXPECT_FALSE(settings.Apply(*driver, p, c, &map));
    auto set = SentWithCode(kSetConfig, before);
    ASSERT_EQ(set.size(), 1u);
    // The options flag is missing because byte 6 never arrived. Announcing it would make the
    // emulator take up a change it does not have.
    EXPECT_EQ(set[0].payload(), Bytes{kChangedClock});
    EXPECT_EQ(emu.target.config()[128 + 6], before6);
    EXPECT_EQ(settings.block()[4], c.clock); // the block read back shows the emulator
}

TEST_F(SettingsRig, AFailedMapWriteFailsTheApply) {
    MemoryMap map;
    map.Mark(1, 0x100, 0x10);
    failCode = kWriteConfig;
    failAddress = 0;
    // The settings themselves are unchanged here, so only the unanswered first map request can
    // make the result false.
    EXPECT_FALSE(settings.Apply(*driver, p, Current(), &map));
}

// Uses the plain rig, in which nothing has read the settings block before the apply.
TEST_F(DriverRig, WithoutABlockReadTheApplyWritesNothing) {
    EmulatorSettings settings;
    SettingsChoice c;
    c.fiveVolt = true;
    std::size_t before = Sent();
    EXPECT_FALSE(settings.Apply(*driver, p, c, nullptr)); // the read before it did not happen
    EXPECT_EQ(SentWithCode(kWriteConfig, before).size(), 0u);
    EXPECT_TRUE(settings.haveBlock()); // read again, so the dialog shows the emulator now
}

// ---- breakpoint rows

struct BreakPointRig : DriverRig {
    kiv::test::TempDir scratch;
    // Initialised from scratch, so it has to be declared after it.
    std::string root = scratch.path(), systemFolder;
    kiv::MessageWindow window;
    // The messages received, in order: the WPARAM and a copy of the item. In the tests below, 1
    // comes with a removal and 2 with a change of groups.
    std::vector<std::pair<WPARAM, _BreakPntItem>> told;
    // Points into the host's work area, one byte for an address. The low four bits hold the
    // breakpoint itself, the high four its groups.
    std::uint8_t* flags = nullptr;
    void SetUp() override {
        DriverRig::SetUp();
        systemFolder = root + "/Blinky/System";
        std::filesystem::create_directories(systemFolder);
        window.Register([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == UM_REMOVE_BREAK_PNT) {
                _BreakPntItem item{};
                // The item is copied because the test looks at it only after the sender has
                // returned. A message without an item is recorded as zeros.
                if (l) std::memcpy(&item, reinterpret_cast<void*>(l), sizeof item);
                told.push_back({w, item});
            }
            if (m != UM_GET_PROJECT_SYS_PATH) return 0;
            std::strncpy(reinterpret_cast<char*>(w), systemFolder.c_str(), 255);
            return 0;
        });
        // The rows ask this window for the project's folder and report to it, so it must be in
        // place before a test loads rows.
        host.state().hMainWnd = window.hwnd();
        flags = host.work().breakpointFlags;
    }
    void WriteBpf(const std::string& text) {
        ASSERT_TRUE(kiv::WriteFileAtomic(systemFolder + "/Blinky.bpf", text));
    }
};

TEST_F(BreakPointRig, RowsFromTheFileAndFromAddresses) {
    WriteBpf("[src\\main.asm]\r\n"
             "LINE 3=TRUE,0,0X10,0001B,\"a\"\r\n"
             "LINE12=F,0,0,3\r\n"
             "LINE 5=TRUE,0,zz,0,\"bad\"\r\n");
    ASSERT_EQ(SetBreakPoint(*driver, p, 0, 0x10, 0), 1);
    ASSERT_EQ(SetBreakPoint(*driver, p, 0, 0x10, 2), 1); // disabled
    ASSERT_EQ(SetBreakPoint(*driver, p, 0, 0x200, 1), 1);
    SetBreakPointGroups(p, 0x200, 0x5);
    auto rows = LoadBreakPointRows(p);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].line, 3);
    EXPECT_TRUE(rows[0].addressValid);
    EXPECT_EQ(rows[0].state, 1);
    EXPECT_EQ(rows[0].path, "src\\main.asm");
    EXPECT_EQ(rows[1].line, 12);
    EXPECT_FALSE(rows[1].addressValid);
    // State is -1 where no breakpoint is set, 0 for an enabled one and 1 for a disabled one.
    EXPECT_EQ(rows[1].state, -1);
    EXPECT_EQ(rows[1].groups, 3);
    // Line -1 marks an address row, one that no source line in the file accounts for. These follow
    // the rows from the file.
    EXPECT_EQ(rows[2].line, -1);
    EXPECT_EQ(rows[2].address, 0x200u);
    EXPECT_EQ(rows[2].groups, 5);
    EXPECT_EQ(rows[2].state, 0);
}

// A row the file gives no address (as the project writes it when it is
// closed) takes its line's address from the loaded program, so the manager
// shows and removes the breakpoint the download set there.
TEST_F(BreakPointRig, RowsWithoutAnAddressTakeTheirLinesFromTheProgram) {
    WriteBpf("[src\\main.asm]\r\n"
             "LINE 12=F,0,0,0000B,\"has code\"\r\n"
             "LINE 13=F,0,0,0000B,\"no code\"\r\n");
    // The reader expects a full path: the file's src\main.asm is taken relative to the folder
    // above System, with forward slashes.
    const std::string file = kiv::FolderOf(systemFolder) + "/src/main.asm";
    DebugInfoReader reader;
    reader.GetSrcAddr = [&](GLOBALDATA*, const char* path, unsigned long line, unsigned char* bank,
                            unsigned long* address) {
        if (path != file || line != 12) return 0;
        *bank = 0;
        *address = 0x0123;
        return 1;
    };
    ASSERT_EQ(SetBreakPoint(*driver, p, 0, 0x0123, 0), 1);
    auto rows = LoadBreakPointRows(p, reader);
    ASSERT_EQ(rows.size(), 2u) << "a source row, not an address row too";
    EXPECT_EQ(rows[0].line, 12);
    EXPECT_TRUE(rows[0].addressValid);
    EXPECT_EQ(rows[0].address, 0x0123u);
    EXPECT_EQ(rows[0].state, 0);
    EXPECT_EQ(rows[1].line, 13);
    EXPECT_FALSE(rows[1].addressValid);
    ASSERT_TRUE(RemoveRow(*driver, p, rows[0]));
    EXPECT_EQ(flags[0x0123] & 1, 0) << "removing the row clears the emulator's breakpoint";
}

TEST_F(BreakPointRig, GroupClickKeepsTheLowBitsAndTellsTheHostForSourceRows) {
    ASSERT_EQ(SetBreakPoint(*driver, p, 0, 0x300, 1), 1);
    ASSERT_EQ(SetBreakPoint(*driver, p, 0, 0x300, 2), 1);
    // These bits say that the breakpoint is set and disabled, and a click on a group must not
    // change that.
    const std::uint8_t low = flags[0x300] & 0x0F;
    auto rows = LoadBreakPointRows(p);
    ASSERT_EQ(rows.size(), 1u);
    ToggleRowGroup(p, rows[0], 2);
    // Group 2 is bit 2 of the group number, which sits four bits higher in the flags byte: 1 << (2
    // + 4) = 0x40.
    EXPECT_EQ(flags[0x300], std::uint8_t(low | 0x40));
    EXPECT_TRUE(told.empty()); // an address row has no line to tell about

    BreakPointRow source;
    source.line = 7;
    source.path = "main.c";
    // This row has a line but no valid address, so no flags byte is touched and the host message
    // is the only effect.
    ToggleRowGroup(p, source, 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, 2u);
    EXPECT_EQ(told[0].second.nLine, 7);
    // The item carries the whole group mask after the click, not the group's index: group 0 gives
    // 1.
    EXPECT_EQ(told[0].second.nGroup, 1);
    EXPECT_STREQ(told[0].second.szFile, "main.c");
}

// A source row can name an address where nothing is set. Removing it must not send a breakpoint
// request, yet the host is still told so that the mark on its line goes.
TEST_F(BreakPointRig, RemoveSwitchesOnlyASetBreakPoint) {
    BreakPointRow notSet;
    notSet.line = 4;
    notSet.path = "main.c";
    notSet.addressValid = true;
    notSet.address = 0x40;
    std::size_t before = Sent();
    EXPECT_TRUE(RemoveRow(*driver, p, notSet));
    EXPECT_EQ(SentWithCode(kWriteBP, before).size(), 0u);
    EXPECT_EQ(flags[0x40], 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, 1u);

    ASSERT_EQ(SetBreakPoint(*driver, p, 0, 0x50, 1), 1);
    auto rows = LoadBreakPointRows(p);
    ASSERT_EQ(rows.size(), 1u);
    before = Sent();
    EXPECT_TRUE(RemoveRow(*driver, p, rows[0]));
    EXPECT_EQ(SentWithCode(kWriteBP, before).size(), 1u);
    EXPECT_EQ(flags[0x50], 0);
    EXPECT_EQ(told.size(), 1u); // an address row tells nothing
}

// The last argument of SetRowState is the wanted state, true for disabled. If the row is already
// there it succeeds without sending anything, and otherwise it updates the row as well.
TEST_F(BreakPointRig, StateSwitchesOnlyTowardTheWantedState) {
    ASSERT_EQ(SetBreakPoint(*driver, p, 0, 0x60, 1), 1);
    auto rows = LoadBreakPointRows(p);
    ASSERT_EQ(rows.size(), 1u);
    std::size_t before = Sent();
    EXPECT_TRUE(SetRowState(*driver, p, rows[0], false)); // already enabled
    EXPECT_EQ(Sent(), before);
    EXPECT_TRUE(SetRowState(*driver, p, rows[0], true));
    EXPECT_EQ(rows[0].state, 1);
    EXPECT_TRUE(IsBreakPointDisabled(p, 0x60));
}

TEST_F(MapRig, BreakPointControlBytesWriteWhatDiffers) {
    BreakPointControl control;
    ASSERT_TRUE(control.Read(*driver, p));
    // The bits of byte 135 other than 0x80 and 0x20, which are the two enables. The write must
    // leave them as they were.
    const std::uint8_t other = emu.target.config()[135] & 0x5F;
    std::size_t before = Sent();
    EXPECT_EQ(control.Write(*driver, p, 1, true, 0), std::uint8_t(0x20));
    EXPECT_EQ(emu.target.config()[135], std::uint8_t(other | 0xA0));
    auto set = SentWithCode(kSetConfig, before);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].payload(), Bytes{0x20});
    EXPECT_EQ(control.addressEnable(), 1);
    EXPECT_TRUE(control.externalEnable());

    before = Sent();
    // Byte 135 already holds the wanted bits, so only byte 136 goes out and the answer is 0x40
    // alone.
    EXPECT_EQ(control.Write(*driver, p, 1, true, 1), std::uint8_t(0x40));
    EXPECT_EQ(emu.target.config()[136] & 0x80, 0x80);
    EXPECT_EQ(SentWithCode(kWriteConfig, before).size(), 1u);
}

// ---- address dialogs' rules

TEST(DialogRules, LimitsMasksAndOrder) {
    // A go-to address is masked and wraps, so 0x123 becomes 0x23. The data range below is clamped
    // to the limit instead: 0x1234 becomes 0xFF, not 0x34.
    EXPECT_EQ(GoToAddress(0x123, 0xFF), 0x23u);
    EXPECT_EQ(GoToAddress(0x1FF, 0xFF), 0xFFu);
    std::uint32_t a = 0, n = 0;
    LimitDataRange(0xF000, 0x2000, 0xFFFF, a, n);
    EXPECT_EQ(a, 0xF000u);
    // The length is cut to what is left up to the limit: 0x10000 - 0xF000 = 0x1000.
    EXPECT_EQ(n, 0x1000u);
    LimitDataRange(0x1234, 0x10, 0xFF, a, n);
    EXPECT_EQ(a, 0xFFu);
    EXPECT_EQ(n, 1u);
    // The whole space is a valid range, so the length needs more than 16 bits.
    LimitDataRange(0, 0x10000, 0xFFFF, a, n);
    EXPECT_EQ(n, 0x10000u);
    // Ends given in the wrong order are swapped, not refused.
    OrderRange(0x20, 0x10, 0xFF, a, n);
    EXPECT_EQ(a, 0x10u);
    EXPECT_EQ(n, 0x20u);
    // The second argument selects the width, 0 for 8 bits, 1 for 16 and 2 for 32, and higher bits
    // are dropped.
    EXPECT_EQ(CutFillValue(0x1FF, 0), 0xFFu);
    EXPECT_EQ(CutFillValue(0x12345, 1), 0x2345u);
    EXPECT_EQ(CutFillValue(0xFFFFFFFF, 2), 0xFFFFFFFFu);
}

TEST(VariableList, PagedDataListsPdataAndStackButNotNumbers) {
    DebugInfoReader reader;
    // The second argument of Symbol decides the range: 7 and 8 are listed for vrPData, 0 for
    // vrCode, and 5 for neither.
    AnswerList(
        reader.Get_PrivateVariableListCount, reader.Get_PrivateVariableList,
        {Symbol("LIMIT", 5, 0x10), Symbol("STK", 7, 0x20), Symbol("BUF", 8, 0x30), Symbol("MAIN", 0, 0x100)});
    AnswerList(reader.Get_PublicVariableListCount, reader.Get_PublicVariableList, {Symbol("START", 0, 0)});
    auto names = [&](TVarRange range) {
        std::vector<std::string> out;
        // The name is read from inside the raw record, up to its terminating zero.
        for (const SymbolRecord& r : LoadSymbols(reader, nullptr, range))
            out.push_back(reinterpret_cast<const char*>(r.data() + kSymbolNameOffset));
        return out;
    };
    EXPECT_EQ(names(vrPData), (std::vector<std::string>{"STK", "BUF"}));
    EXPECT_EQ(names(vrCode), (std::vector<std::string>{"MAIN", "START"}));             // private first
    reader.Get_PublicVariableList = [](GLOBALDATA*, std::uint8_t*, int) { return 0; }; // a failed list call
    // A public list that cannot be fetched costs only its own names; the private ones are still
    // listed.
    EXPECT_EQ(names(vrCode), (std::vector<std::string>{"MAIN"}));
}

TEST(DeviceLibraryCpus, RecordsOfTheDeviceInTableOrder) {
    LibraryContents contents = SampleLibrary();
    contents.devices[0].keys.push_back({1, "8051"});
    for (auto& cpu : contents.cpus)
        if (cpu.key == "8051") {
            cpu.chipRom = 4096, cpu.idata = 128, cpu.code = 65536, cpu.xdata = 1024, cpu.xram = 0;
            cpu.descChn = "  chn  ", cpu.descEng = "eng";
        }
    DeviceLibrary library;
    ASSERT_EQ(DeviceLibrary::Check(BuildLibrary(contents), library), DeviceLibrary::LoadResult::Ok);
    auto cpus = library.CpuRecords("TQ38PX");
    ASSERT_EQ(cpus.size(), 2u); // the kind-0 key is left out
    // Its key was added to the device last, yet the record comes first: the order is that of the
    // library's CPU table, not of the device's keys.
    EXPECT_EQ(cpus[0].key, "8051");
    EXPECT_EQ(cpus[0].chipRom, 4096);
    EXPECT_EQ(cpus[0].idata, 128);
    EXPECT_EQ(cpus[0].xdata, 1024);
    // The blanks around the stored text are trimmed.
    EXPECT_EQ(cpus[0].description[0], "chn");
    EXPECT_EQ(cpus[0].description[1], "eng");
    EXPECT_EQ(cpus[1].name, "AT89S52");
    EXPECT_TRUE(library.CpuRecords("NONE").empty());
}

TEST_F(BreakPointRig, DamagedBreakPointFileGivesOnlyTheRowsThatParse) {
    // Each line breaks one rule: a path of 400 characters, a line number too large for an int, no
    // line number, an address past FFFFH, missing fields and bytes that are not text.
    std::string junk = "[" + std::string(400, 'p') +
                       "]\r\n"
                       "LINE99999999999=TRUE,0,0X10,0001B\r\n"
                       "LINE=TRUE,0,0X11,0001B\r\n"
                       "LINE 8=TRUE,0,0X1FFFF,1111B\r\n"
                       "LINE 9=TRUE,0\r\n"
                       "\x01\x02\xFF\xFE=\r\n";
    const char tail[] = "LINE 3=TRUE,0,0X12,0010B\0garbage\r\n";
    // The length is passed explicitly so that the zero inside the text is kept; building from the
    // pointer alone would stop there. The 1 taken off is the literal's own closing zero.
    junk += std::string(tail, sizeof tail - 1);
    WriteBpf(junk);
    auto rows = LoadBreakPointRows(p);
    // Must stop the test when it fails, since front() below needs at least one row.
    ASSERT_FALSE(rows.empty());
    for (const BreakPointRow& row : rows) {
        // Whatever the file holds, a row from it must stay within these bounds, because the
        // address indexes the flags and the groups have four bits.
        EXPECT_GE(row.line, 0);
        EXPECT_LE(row.address, 0xFFFFu);
        EXPECT_LE(row.groups, 15);
    }
    // An address beyond the code space is no valid address.
    for (const BreakPointRow& row : rows)
        if (row.line == 8) {
            EXPECT_FALSE(row.addressValid);
        }
    // The host gets at most 255 characters of the path and a zero.
    BreakPointRow& first = rows.front();
    // Makes sure the row counts as a source row, since only those are reported to the host.
    first.line = 1;
    ToggleRowGroup(p, first, 0);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(std::strlen(told.back().second.szFile), 255u);
}
