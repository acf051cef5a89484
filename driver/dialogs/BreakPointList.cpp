/*
 * Builds the rows of the breakpoint list and carries out the actions on them, without any window.
 * Rows come first from the project's breakpoint entries, then from a scan of the flag bytes in the
 * work buffer. Group changes and removals deal with the code address first and message the host
 * last. BreakPointControl keeps a copy of two configuration bytes and compares against it to write
 * only what differs. Link reads and writes pass their bytes through the work buffer's data area.
 */
#include "driver/dialogs/BreakPointList.h"

#include "abi/MessageRecords.h"
#include "abi/Messages.h"
#include "driver/Breakpoints.h"
#include "driver/HostBlock.h"
#include "driver/LinkPacket.h"
#include "driver/Tq38Driver.h"
#include "platform/core/MessageBus.h"
#include "plugin-common/GlobalAccess.h"
#include "plugin-common/ModuleFunction.h"

#include <cstring>

namespace kiv::driver {

std::vector<BreakPointRow> LoadBreakPointRows(GLOBALDATA* p, const DebugInfoReader& reader) {
    std::vector<BreakPointRow> rows;
    if (!Ready(p)) return rows;
    _SystemState& s = State(p);
    DriverWorkBuffer& w = Work(p);
    std::vector<BreakPointFileEntry> entries;
    ReadProjectBreakPoints(s.hMainWnd, entries);
    FindBreakPointAddresses(reader, p, entries);
    for (const BreakPointFileEntry& entry : entries) {
        const kiv::plugin::BreakPointValue& bp = entry.value;
        BreakPointRow row;
        // A key that yields no line gets 0, not -1, so the row still counts as a source row and
        // TellHost still reports it.
        if (!BreakPointKeyLine(entry.key, row.line)) row.line = 0;
        // Without this check the mask below would turn 12345H into a plausible 2345H. Such an
        // entry keeps its row, but with state -1, and SetRowState refuses it.
        row.addressValid = bp.enabled && bp.second <= 0xFFFF;
        row.address = bp.second & 0xFFFF;
        row.groups = static_cast<std::uint8_t>(bp.third & 0x0F);
        row.path = entry.section;
        if (row.addressValid) row.state = (w.breakpointFlags[row.address] & kBreakDisabled) ? 1 : 0;
        rows.push_back(std::move(row));
    }
    for (std::uint32_t a = 0; a <= 0xFFFF; ++a) {
        std::uint8_t f = w.breakpointFlags[a];
        if (!(f & kBreakSet) || (f & kBreakToggled)) continue;
        BreakPointRow row;
        row.addressValid = true;
        row.address = a;
        row.state = (f & kBreakDisabled) ? 1 : 0;
        // The upper four bits hold the groups: a flag byte of 52H gives 5, which is groups 1 and
        // 3.
        row.groups = static_cast<std::uint8_t>(f >> 4);
        rows.push_back(std::move(row));
    }
    return rows;
}

void TellHost(GLOBALDATA* p, const BreakPointRow& row, int kind) {
    if (!Ready(p) || row.line < 0) return;
    // The record lives on this stack frame, which is enough because SendMessage returns only after
    // the host has handled it.
    _BreakPntItem item;
    std::memset(&item, 0, sizeof item);
    SetText(item.szFile, row.path);
    item.nLine = row.line;
    item.nGroup = row.groups;
    ::SendMessage(State(p).hMainWnd, UM_REMOVE_BREAK_PNT, static_cast<WPARAM>(kind),
                  reinterpret_cast<LPARAM>(&item));
}

void SetRowGroups(GLOBALDATA* p, BreakPointRow& row, std::uint8_t groups) {
    row.groups = groups & 0x0F;
    if (row.addressValid) SetBreakPointGroups(p, row.address, row.groups);
    TellHost(p, row, 2);
}

void ToggleRowGroup(GLOBALDATA* p, BreakPointRow& row, int group) {
    if (group < 0 || group > 3) return;
    // Exclusive or flips one bit: groups 0101b with group 1 become 0111b, and a second click
    // restores 0101b.
    SetRowGroups(p, row, static_cast<std::uint8_t>(row.groups ^ (1u << group)));
}

bool SetRowState(Tq38Driver& driver, GLOBALDATA* p, BreakPointRow& row, bool disable) {
    if (!Ready(p) || !row.addressValid) return false;
    // The switch below flips the state whichever way is wanted, so a row already in that state
    // must not reach it.
    if (row.state == (disable ? 1 : 0)) return true;
    if (SetBreakPoint(driver, p, 0, static_cast<int>(row.address), 2) != 1) return false;
    row.state = IsBreakPointDisabled(p, row.address) ? 1 : 0;
    return true;
}

bool RemoveRow(Tq38Driver& driver, GLOBALDATA* p, const BreakPointRow& row) {
    if (!Ready(p)) return false;
    // Only a breakpoint that is set is switched off; switching one that is
    // not would set it.
    if (row.addressValid && (Work(p).breakpointFlags[row.address] & kBreakSet) &&
        SetBreakPoint(driver, p, 0, static_cast<int>(row.address), 1) != 1)
        return false;
    // The host hears of the removal only after the emulator part succeeded, so a failed switch
    // leaves both sides with the breakpoint.
    TellHost(p, row, 1);
    return true;
}

bool BreakPointControl::Read(Tq38Driver& driver, GLOBALDATA* p) {
    if (!Ready(p)) return false;
    int result = driver.Read(p, "Read_Config", 135, 2);
    if (result == kLinkFailed) return false;
    driver.StoreStatus(p, result);
    std::memcpy(bytes, Work(p).data, 2);
    read = true;
    return true;
}

std::uint8_t BreakPointControl::Write(Tq38Driver& driver, GLOBALDATA* p, int addressEnable,
                                      bool externalEnable, int externalTrigger) {
    if (!Ready(p)) return 0;
    std::uint8_t next[2] = {bytes[0], bytes[1]};
    // Only bits 5 and 7 are replaced: 13H with both enables on becomes B3H, and the other bits go
    // back as they were read.
    next[0] = static_cast<std::uint8_t>((next[0] & ~0xA0) | (addressEnable == 1 ? 0x20 : 0) |
                                        (externalEnable ? 0x80 : 0));
    next[1] = static_cast<std::uint8_t>((next[1] & ~0x80) | (externalTrigger == 1 ? 0x80 : 0));
    std::uint8_t flags = 0;
    for (int i = 0; i < 2; ++i) {
        if (next[i] == bytes[i]) continue;
        Work(p).data[0] = next[i];
        int result = driver.Write(p, "Write_Config", 135 + i, 1);
        if (result == kLinkFailed) break;
        driver.StoreStatus(p, result);
        flags |= i == 0 ? 0x20 : 0x40;
    }
    // Flags name only the bytes that were really written, so a failure on the second byte still
    // announces the first.
    if (flags && State(p).nDriverBusy != 1) {
        Work(p).data[0] = flags;
        driver.StoreStatus(p, driver.Write(p, "SetConfig", 0, 1));
    }
    // Reading back makes the copy follow the emulator, also after a partly failed write.
    Read(driver, p);
    return flags;
}

} // namespace kiv::driver
