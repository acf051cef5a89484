/*
 * Exercises the life of the shared slot buffers, from a zeroed allocation through a reset to a
 * release that also takes down what hangs off the slots, and then the lookup tables for message
 * numbers and command ids. Tests that need the buffers build a local GLOBALDATA, allocate it first
 * and release it last, so they leave nothing for one another. The one piece of state outside a
 * test is the module id noted by the unload hook. Several id relations are static_asserts, so a
 * changed number stops the build before a test runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "abi/CommandIds.h"
#include "abi/Messages.h"
#include "abi/SharedBuffers.h"

namespace {

// Reads the buffer byte by byte, so it works for any record type, padding included. A length of 0
// counts as zeroed.
bool AllZero(const void* p, std::size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

TEST(SharedBuffers, AllocateZeroesEverySlotAndFreeNullsThem) {
    GLOBALDATA g{};
    // ASSERT and not EXPECT: if allocation fails, going on with null slots would make the later
    // checks meaningless or crash.
    ASSERT_EQ(kiv::AllocateSharedBuffers(g), 1);
    std::set<void*> distinct;
    for (int n = 0; n < GLOBALDATA_SLOTS; ++n) {
        void* p = g.Slot(n);
        ASSERT_NE(p, nullptr) << "slot " << n;
        EXPECT_TRUE(AllZero(p, kiv::kSlotBufferSize[n])) << "slot " << n;
        // Collecting the addresses in a set shows up two slots that share one buffer, since the
        // set would then end smaller than the slot count.
        distinct.insert(p);
    }
    EXPECT_EQ(distinct.size(), std::size_t(GLOBALDATA_SLOTS));
    // One past the end and -1 are the two nearest numbers outside the range; both must give null
    // and not a neighbouring value.
    EXPECT_EQ(g.Slot(GLOBALDATA_SLOTS), nullptr);
    EXPECT_EQ(g.Slot(-1), nullptr);

    EXPECT_EQ(kiv::FreeSharedBuffers(g), 1);
    for (int n = 0; n < GLOBALDATA_SLOTS; ++n)
        EXPECT_EQ(g.Slot(n), nullptr) << "slot " << n;
    // A second release of an already released block does nothing.
    EXPECT_EQ(kiv::FreeSharedBuffers(g), 1);
}

TEST(SharedBuffers, LifeOrderNamesEverySlotOnce) {
    // The set drops duplicates. As many distinct integers as there are slots, with lowest 0 and
    // highest one below the count, can only be the full run of slot numbers.
    std::set<int> seen(std::begin(kiv::kSlotLifeOrder), std::end(kiv::kSlotLifeOrder));
    EXPECT_EQ(seen.size(), std::size_t(GLOBALDATA_SLOTS));
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), GLOBALDATA_SLOTS - 1);
}

TEST(SharedBuffers, ResetDebugStateSetsTheStartValues) {
    GLOBALDATA g{};
    ASSERT_EQ(kiv::AllocateSharedBuffers(g), 1);
    // Static storage and not a heap block, so the reset must drop this pointer without freeing it.
    static std::uint8_t table[4];
    g.pSystemState->nPcBank = 3;
    g.pSystemState->nPcAddress = 0x1234;
    g.pDebugState->bSourceDebug = 1;
    g.pDebugState->nRefreshMark = 7;
    g.pDebugState->pDebugTable = table;
    g.pDebugState->nDebugTableSize = 4;
    kiv::ResetDebugState(g);
    EXPECT_EQ(g.pSystemState->nPcBank, 0);
    EXPECT_EQ(g.pSystemState->nPcAddress, 0x1234); // untouched
    EXPECT_EQ(g.pDebugState->bSourceDebug, 0);
    EXPECT_EQ(g.pDebugState->nRefreshMark, 0);
    EXPECT_EQ(g.pDebugState->pDebugTable, nullptr);
    // The size keeps its old value after the reset, so a reader has to test the pointer and not
    // the size.
    EXPECT_EQ(g.pDebugState->nDebugTableSize, 4u); // untouched
    EXPECT_EQ(g.pDebugState->nStarted, 1);
    kiv::FreeSharedBuffers(g);
}

// Written by the hook and read by the test; the hook has no other way to hand the id back.
HMODULE g_unloaded = 0;
void RecordUnload(HMODULE h) {
    g_unloaded = h;
}

// The arrays hanging off slots 2, 4, 15 and 16 are released with the block
// (the sanitizer's leak check fails this test otherwise).
TEST(SharedBuffers, FreeReleasesOwnedArraysAndUnloadsBreakpointLibrary) {
    GLOBALDATA g{};
    ASSERT_EQ(kiv::AllocateSharedBuffers(g), 1);
    // From here on the block owns these arrays: the test frees none of them itself.
    g.pSfrTable->pBitSfr = static_cast<_BitSfrItem*>(std::calloc(3, sizeof(_BitSfrItem)));
    g.pSfrTable->pSfr = static_cast<_SfrItem*>(std::calloc(2, sizeof(_SfrItem)));
    g.pSfrTable->pSfrView = static_cast<_SfrViewItem*>(std::calloc(2, sizeof(_SfrViewItem)));
    g.pDebugWindowTable->pMemoryItems = static_cast<_MemoryItem*>(std::calloc(6, sizeof(_MemoryItem)));
    g.pDebugWindowTable->pDisasmItems = static_cast<_DisasmItem*>(std::calloc(1, sizeof(_DisasmItem)));
    g.pBreakPointBuffer->hBreakPointModule = 42;
    g.pBreakPointBuffer->nBufferSize = 24640;
    g.pBreakPointBuffer->pBreakPointMap = static_cast<std::uint8_t*>(std::calloc(1, 24640));
    g.pDriverBuffer->pWorkBuffer = std::calloc(1, 337504);
    // Cleared right before the release, so a 42 afterwards can only come from this call.
    g_unloaded = 0;
    kiv::FreeSharedBuffers(g, RecordUnload);
    EXPECT_EQ(g_unloaded, 42u);
    EXPECT_EQ(g.pSfrTable, nullptr);
}

TEST(Messages, OneNamePerNumberAndTheFiveSecondMeanings) {
    std::set<UINT> numbers;
    std::set<std::string> names;
    int withSecond = 0;
    for (const auto& m : kKivMessages) {
        // insert reports false in its second part when the number is already there, which is how a
        // duplicate is found. First and second names share one set, so a second name may not
        // repeat another message's first name either.
        EXPECT_TRUE(numbers.insert(m.nNumber).second) << m.szName;
        EXPECT_TRUE(names.insert(m.szName).second) << m.szName;
        if (m.szSecondName) {
            ++withSecond;
            EXPECT_TRUE(names.insert(m.szSecondName).second) << m.szSecondName;
        }
    }
    EXPECT_EQ(withSecond, 5);

    struct Case {
        UINT number;
        const char* name;
        const char* second;
    } cases[] = {
        {1233, "UM_GET_GLOBALDATA", nullptr},
        {1276, "UM_TARGET_STOPPED", "UM_REFRESH_WATCH_VALUES"},
        {1430, "UM_INSERT_MESSAGE_LINE", "UM_REFRESH_BUTTON"},
        {1531, "UM_EDIT_ACTIVE_VIEW", "UM_UPDATE_VIEW"},
        {1544, "UM_GOTO_ERROR_LINE", "UM_GOTO_NEXT_MESSAGE"},
        {1549, "UM_ADD_WORD_FROM_LIST_MEMBER", "UM_SEEK_LIST_MEMBER"},
        {1724, "UM_TOOLBAR_FIND_COMBO", nullptr},
    };
    for (const auto& c : cases) {
        const KivMessageInfo* m = FindKivMessage(c.number);
        ASSERT_NE(m, nullptr) << c.number;
        EXPECT_STREQ(m->szName, c.name);
        if (c.second)
            EXPECT_STREQ(m->szSecondName, c.second);
        else
            EXPECT_EQ(m->szSecondName, nullptr);
    }
    EXPECT_EQ(FindKivMessage(1239), nullptr);
    static_assert(UM_GET_GLOBALDATA == 1233 && UM_REFRESH_WATCH_VALUES == UM_TARGET_STOPPED);
    // WM_USER is 1024, so 1024 + 209 = 1233.
    static_assert(WM_USER + 209 == UM_GET_GLOBALDATA);
}

} // namespace

namespace {

// Checks both ends of the id runs and the gaps between them; -1 means the id has no flag. Two ids
// may share a flag, as 32152 and 32154 share index 2.
TEST(CommandState, CommandIdsMapToTheirFlags) {
    struct {
        UINT id;
        int index;
    } cases[] = {{32150, 0},  {32151, 1},  {32152, 2},  {32154, 2},  {32155, 3},  {32157, 3},
                 {32158, 4},  {32159, 5},  {32163, 9},  {32167, 13}, {32168, -1}, {32169, 29},
                 {32172, 32}, {32180, 14}, {32181, 15}, {32190, 16}, {32196, 22}, {32198, 24},
                 {32199, -1}, {32220, 25}, {32221, 26}, {32230, 33}, {32149, -1}, {32800, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CommandStateIndexOf(c.id), c.index) << c.id;
}

// The named ids keep the numbers menus, shortcuts and drivers agree on.
static_assert(ID_FILE_NEW == 57600 && ID_FILE_SAVE == 57603 && ID_FILE_SAVE_ALL == 32000 &&
              ID_DEBUG_STEP == 32155 && ID_PROJECT_BUILD_AND_LOAD == 32808 &&
              ID_VIEW_DEBUG_MESSAGES == 32094);
// These lines compile only while CommandStateIndexOf can be evaluated at compile time, so it has
// to stay constexpr.
static_assert(CommandStateIndexOf(ID_DEBUG_RESET) == CS_RESET &&
              CommandStateIndexOf(ID_DEBUG_STEP_SOURCE) == CS_STEP &&
              CommandStateIndexOf(ID_DEBUG_RUN_BREAK_COUNT) == CS_RUN_BREAK_COUNT &&
              CommandStateIndexOf(ID_DEBUG_GROUP_RUN1) == CS_GROUP_RUN_FIRST &&
              CommandStateIndexOf(ID_DEBUG_GROUP_RUN4) == CS_GROUP_RUN_LAST &&
              CommandStateIndexOf(ID_MEMORY_CONFIG) == CS_MEMORY_CONFIG &&
              CommandStateIndexOf(ID_BREAK_WAVE_RECORDER) == CS_BREAK_LAST &&
              CommandStateIndexOf(ID_SETTINGS_EMULATOR) == CS_EMU_SETTINGS &&
              CommandStateIndexOf(ID_SETTINGS_EMULATOR_INIT) == CS_EMU_INIT &&
              CommandStateIndexOf(ID_SETTINGS_DIAGNOSE) == CS_EMU_DIAGNOSIS);

} // namespace
