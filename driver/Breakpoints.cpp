/*
 * Keeps a flag byte for every 16-bit code address in step with the breakpoints in the emulator,
 * and reads the breakpoints a project has stored. Single switches go through SwitchBreakPoint,
 * which works out the next byte, tells the emulator and only then stores the byte; the exports
 * around it add the readiness, refusal and range checks. The project half only builds a list:
 * ReadProjectBreakPoints fills it from the file, then FindBreakPointAddresses adds addresses from
 * the debug information. Neither of them sets a breakpoint.
 */
#include "driver/Breakpoints.h"

#include "abi/Messages.h"
#include "driver/HostBlock.h"
#include "driver/Tq38Driver.h"
#include "platform/core/MessageBus.h"
#include "platform/core/Paths.h"
#include "platform/core/PrivateProfile.h"
#include "plugin-common/GlobalAccess.h"

#include <cstdlib>
#include <cstring>

namespace kiv::driver {

namespace {

// Points into the driver's work buffer, so the caller does not own the result; null when there is
// no buffer.
std::uint8_t* Flags(GLOBALDATA* p) {
    std::uint8_t* buffer = kiv::plugin::GetDriverBuffer(p);
    return buffer ? reinterpret_cast<DriverWorkBuffer*>(buffer)->breakpointFlags : nullptr;
}

// The parameter disabled names the present state of the breakpoints to switch, not the wanted one:
// true picks the disabled ones and so enables them.
int SwitchAll(Tq38Driver& driver, GLOBALDATA* p, bool disabled) {
    if (!Ready(p) || driver.Refused(p, false)) return 0;
    const std::uint8_t* flags = Flags(p);
    int ok = 1;
    for (std::uint32_t address = 0; address < 0x10000; ++address) {
        std::uint8_t b = flags[address];
        if (!(b & (kBreakToggled | kBreakSet)) || bool(b & kBreakDisabled) != disabled) continue;
        // A failure is remembered but does not stop the walk, so the remaining addresses are still
        // switched.
        if (!SwitchBreakPoint(driver, p, address, 2)) ok = 0;
    }
    return ok;
}

} // namespace

// Here value is what the emulator is told, 1 to set and 0 to clear, while next is the flag byte to
// keep. With send false only the byte changes.
bool SwitchBreakPoint(Tq38Driver& driver, GLOBALDATA* p, std::uint32_t address, int flag) {
    std::uint8_t* flags = Flags(p);
    if (!flags || address > 0xFFFF) return false;
    const std::uint8_t b = flags[address];
    std::uint8_t next = b;
    bool send = true;
    int value = 0;
    switch (flag) {
    case 0:
        // Both branches keep only bit 3 of the old byte, so group membership and the disabled bit
        // are lost: 13H goes to 00H with value 0, and 00H goes to 03H with value 1.
        if (b & kBreakToggled) {
            value = 0;
            next = b & 0x08;
        } else {
            value = 1;
            next = static_cast<std::uint8_t>((b & 0x08) | kBreakToggled | kBreakSet);
        }
        break;
    case 1:
        // Clearing drops the whole byte, groups included.
        if (b & kBreakSet) {
            value = 0;
            next = 0;
        } else {
            value = 1;
            // A byte with bit 0 but not bit 1 changes without an exchange: 01H becomes 03H. The
            // mask 0BH also drops the disabled bit and the groups.
            send = !(b & kBreakToggled);
            next = static_cast<std::uint8_t>((b & 0x0B) | kBreakSet);
        }
        break;
    case 2:
        // An address without a breakpoint counts as success. Otherwise disabling clears the
        // breakpoint in the emulator while the byte remembers it: 33H becomes 37H with value 0,
        // and the next call restores 33H with value 1.
        if (!(b & (kBreakToggled | kBreakSet))) return true;
        if (b & kBreakDisabled) {
            value = 1;
            next = b & ~kBreakDisabled;
        } else {
            value = 0;
            next = b | kBreakDisabled;
        }
        break;
    default:
        return false;
    }
    if (send && !driver.WriteBreakPoint(p, address, 1, value)) return false;
    flags[address] = next;
    return true;
}

int SetBreakPoint(Tq38Driver& driver, GLOBALDATA* p, int, int address, int flag) {
    if (!Ready(p) || driver.Refused(p, true)) return 0;
    // Tested while still signed, so a negative address is refused before the cast could turn it
    // into a large one.
    if (address < 0 || address > 0xFFFF) return 0;
    if (!SwitchBreakPoint(driver, p, static_cast<std::uint32_t>(address), flag)) return 0;
    StateChanged(*kiv::plugin::GetSystemState(p)) = 2;
    return 1;
}

int SetAtBreakPoint(Tq38Driver& driver, GLOBALDATA* p,
                    const std::function<bool(GLOBALDATA*, std::uint32_t&)>& askAddress) {
    if (!Ready(p) || driver.Refused(p, true) || !askAddress) return 0;
    std::uint32_t address = static_cast<std::uint32_t>(kiv::plugin::GetSystemState(p)->nPcAddress) & 0xFFFF;
    if (!askAddress(p, address)) return 0;
    // The picked address is cut to 16 bits, so 12345H sets a breakpoint at 2345H.
    return SetBreakPoint(driver, p, 0, static_cast<int>(address & 0xFFFF), 1);
}

int GetBreakPoint(GLOBALDATA* p, int, int address) {
    const std::uint8_t* flags = Flags(p);
    if (!flags || address < 0 || address > 0xFFFF) return 0;
    std::uint8_t b = flags[address];
    // The disabled bit is tested first because it sits beside the set bits: 07H gives 3, 03H gives
    // 1 and 02H gives 2. Group bits alone give 0.
    if (b & kBreakDisabled) return 3;
    if (b & kBreakToggled) return 1;
    if (b & kBreakSet) return 2;
    return 0;
}

int EnableBreakPoint(Tq38Driver& driver, GLOBALDATA* p) {
    return SwitchAll(driver, p, true);
}

int DisableBreakPoint(Tq38Driver& driver, GLOBALDATA* p) {
    return SwitchAll(driver, p, false);
}

int ClearBreakPoint(Tq38Driver& driver, GLOBALDATA* p) {
    if (!Ready(p) || driver.Refused(p, false)) return 0;
    _SystemState& s = *kiv::plugin::GetSystemState(p);
    auto& work = *reinterpret_cast<DriverWorkBuffer*>(kiv::plugin::GetDriverBuffer(p));
    {
        BusyScope busy(s);
        work.data[0] = 0x02;
        work.data[1] = 0x72;
        int result = driver.Write(p, "CLR_BP", 0, 2);
        // A failed link leaves before the flag bytes are cleared, so they stay as they were. Any
        // other result is stored as the status and the clearing goes on.
        if (result == kLinkFailed) return 0;
        driver.StoreStatus(p, result);
    }
    // Cleared before the host is told, so a query made while it handles the message finds no
    // breakpoints.
    std::memset(work.breakpointFlags, 0, sizeof work.breakpointFlags);
    ::SendMessage(s.hMainWnd, UM_REMOVE_BREAK_PNT, 0, 0);
    return 1;
}

int WriteBP(Tq38Driver& driver, GLOBALDATA* p, int address, int type, int value) {
    if (!Ready(p) || driver.Refused(p, true)) return 0;
    if (address < 0 || address > 0xFFFF) return 0;
    // Talks to the emulator only; unlike SwitchBreakPoint it leaves the flag byte alone.
    return driver.WriteBreakPoint(p, static_cast<std::uint32_t>(address), type, value) ? 1 : 0;
}

void SetBreakPointGroups(GLOBALDATA* p, std::uint32_t address, std::uint8_t groups) {
    std::uint8_t* flags = Flags(p);
    if (!flags || address > 0xFFFF) return;
    // Bits 0-3 of groups move to bits 4-7 and the state bits stay: groups 5 on 03H gives 53H.
    flags[address] = static_cast<std::uint8_t>((flags[address] & 0x0F) | (groups & 0x0F) << 4);
}

bool IsBreakPointDisabled(GLOBALDATA* p, std::uint32_t address) {
    const std::uint8_t* flags = Flags(p);
    return flags && address <= 0xFFFF && (flags[address] & kBreakDisabled);
}

bool ReadProjectBreakPoints(HWND mainWnd, std::vector<BreakPointFileEntry>& entries) {
    entries.clear();
    char folder[256] = {};
    if (::SendMessage(mainWnd, UM_GET_PROJECT_SYS_PATH, reinterpret_cast<WPARAM>(folder), 0) != 0)
        return false;
    // The length is bounded, so a folder name that fills the buffer without a terminator is not
    // read past its end.
    const std::string systemFolder(folder, strnlen(folder, sizeof folder));
    const std::string path = kiv::ProjectSideFilePath(systemFolder, ".bpf");
    kiv::PrivateProfile file;
    if (path.empty() || !kiv::PrivateProfile::Load(path, file)) return true;
    const std::string projectFolder = kiv::FolderOf(kiv::NormalizePath(systemFolder));
    for (const std::string& section : file.Sections()) {
        for (const auto& [key, value] : file.Entries(section)) {
            BreakPointFileEntry entry;
            // An entry whose value does not parse is left out, and the rest are still read.
            if (!kiv::plugin::ParseBreakPointValue(kiv::plugin::Trim(value), entry.value)) continue;
            entry.section = section;
            entry.key = key;
            entry.file = kiv::MakeAbsolute(kiv::FromStoredPath(section), projectFolder);
            entries.push_back(std::move(entry));
        }
    }
    return true;
}

bool BreakPointKeyLine(const std::string& key, int& line) {
    if (key.size() < 5) return false;
    const std::string digits = kiv::plugin::Trim(std::string_view(key).substr(4));
    if (digits.empty() || digits.size() > 9) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    line = std::atoi(digits.c_str());
    return true;
}

void FindBreakPointAddresses(const DebugInfoReader& reader, GLOBALDATA* p,
                             std::vector<BreakPointFileEntry>& entries) {
    if (!reader.GetSrcAddr) return;
    for (BreakPointFileEntry& entry : entries) {
        int line = 0;
        if (entry.value.enabled || !BreakPointKeyLine(entry.key, line)) continue;
        unsigned char bank = 0;
        unsigned long address = 0;
        // The emulator takes no banked code.
        if (!reader.GetSrcAddr(p, entry.file.c_str(), static_cast<unsigned long>(line), &bank, &address) ||
            bank != 0 || address > 0xFFFF)
            continue;
        // Set only after every test has passed, so a failed lookup leaves the entry unchanged.
        entry.value.enabled = 1;
        entry.value.second = std::uint32_t(address);
    }
}

} // namespace kiv::driver
