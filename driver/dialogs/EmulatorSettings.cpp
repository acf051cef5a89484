/*
 * Reads the emulator's 64-byte configuration block, translates it to and from a SettingsChoice,
 * and writes changes back. Read must succeed before Apply can write, because Apply sends only the
 * bytes that differ from the block last read. Bits that a choice does not cover are carried over
 * from that block.
 */
#include "driver/dialogs/EmulatorSettings.h"

#include "driver/HostBlock.h"
#include "driver/LinkPacket.h"
#include "driver/Tq38Driver.h"
#include "driver/dialogs/MemoryMap.h"
#include "plugin-common/GlobalAccess.h"

#include <algorithm>
#include <cstring>

namespace kiv::driver {

bool EmulatorSettings::Read(Tq38Driver& driver, GLOBALDATA* p) {
    auto* work = reinterpret_cast<DriverWorkBuffer*>(kiv::plugin::GetDriverBuffer(p));
    if (!work || !kiv::plugin::GetSystemState(p)) return false;
    int result = driver.Read(p, "Read_Config", 128, 64);
    if (result == kLinkFailed) return false;
    driver.StoreStatus(p, result);
    std::memcpy(block_.data(), work->data, 64);
    // The work buffer's own configuration copy is renewed together with block_, so the two agree
    // after each successful read.
    std::memcpy(work->config, work->data, 64);
    haveBlock_ = true;
    return true;
}

std::string EmulatorSettings::CpuKey() const {
    std::size_t n = 0;
    // The key ends at the first zero byte, or after 32 bytes when it fills the field and has no
    // terminator.
    while (n < 32 && block_[32 + n])
        ++n;
    return std::string(reinterpret_cast<const char*>(block_.data() + 32), n);
}

SettingsChoice EmulatorSettings::ChoiceFromBlock() const {
    SettingsChoice c;
    c.clock = block_[4] & 7;
    if (c.clock > 4) c.clock = 4; // other values mean the pod's or target's clock
    c.mode = block_[5] & 3;
    c.respondReset = block_[6] & 1;
    c.runAfterReset = block_[6] & 2;
    c.aleInMonitor = block_[6] & 4;
    c.fiveVolt = block_[6] & 8;
    return c;
}

ConfigBlock EmulatorSettings::BlockFor(const SettingsChoice& choice) const {
    ConfigBlock next = block_;
    if (choice.cpu) {
        // Clearing the field first keeps the tail of a longer old key from being appended to a
        // shorter new one. With no CPU chosen, the key and byte 2 stay as read.
        std::memset(next.data() + 32, 0, 32);
        std::memcpy(next.data() + 32, choice.cpu->key.data(),
                    std::min<std::size_t>(choice.cpu->key.size(), 32));
        next[2] = static_cast<std::uint8_t>(choice.cpu->xram);
    }
    next[4] = static_cast<std::uint8_t>(choice.clock);
    next[5] = static_cast<std::uint8_t>(choice.mode);
    std::uint8_t b6 = block_[6] & 0xF0;
    if (choice.respondReset) b6 |= 1;
    // Run after reset counts only together with respond to reset. With an old byte of 5FH, run
    // after reset and ALE chosen but respond to reset off, the result is 54H.
    if (choice.respondReset && choice.runAfterReset) b6 |= 2;
    if (choice.aleInMonitor) b6 |= 4;
    if (choice.fiveVolt) b6 |= 8;
    next[6] = b6;
    return next;
}

bool EmulatorSettings::Apply(Tq38Driver& driver, GLOBALDATA* p, const SettingsChoice& choice,
                             MemoryMap* codeMap) {
    auto* work = reinterpret_cast<DriverWorkBuffer*>(kiv::plugin::GetDriverBuffer(p));
    _SystemState* s = kiv::plugin::GetSystemState(p);
    if (!work || !s) return false;
    changeFlags_ = 0;
    bool ok = haveBlock_;
    if (haveBlock_) {
        // The scope covers the writes and SetConfig and ends before the host is updated and the
        // block is read again.
        BusyScope busy(*s);
        const ConfigBlock next = BlockFor(choice);
        for (int i = 0; i < 64 && ok; ++i) {
            // Unchanged bytes cost no link traffic. Bytes other than 4, 5 and 6, such as the CPU
            // key, are written without raising a change flag.
            if (next[i] == block_[i]) continue;
            work->data[0] = next[i];
            int result = driver.Write(p, "Write_Config", 128 + i, 1);
            if (result == kLinkFailed) {
                ok = false;
                break;
            }
            driver.StoreStatus(p, result);
            if (i == 4) changeFlags_ |= kChangedClock;
            if (i == 5) changeFlags_ |= kChangedMode;
            if (i == 6) changeFlags_ |= kChangedOptions;
        }
        if (ok && codeMap) {
            // A result of 0 is a failure and 2 means the map changed; other results raise no flag.
            int written = codeMap->Write(driver, p);
            if (written == 0) ok = false;
            if (written == 2) changeFlags_ |= kChangedCodeMap;
        }
        // This also runs after a failed write, so changes that did get through are still
        // announced.
        if (changeFlags_) {
            work->data[0] = changeFlags_;
            driver.StoreStatus(p, driver.Write(p, "SetConfig", 0, 1));
        }
    }
    // The CPU name reaches the host even when no block was read; its registers are published only
    // if the library loads.
    if (choice.cpu) {
        SetText(s->szCpuName, choice.cpu->name);
        DeviceLibrary library;
        if (DeviceLibrary::Load(DeviceLibrary::FindIn(driver.libraryFolder()), library) ==
            DeviceLibrary::LoadResult::Ok)
            PublishCpuRegisters(s->hMainWnd, library, choice.cpu->name, s->nLanguage);
    }
    StateChanged(*s) = 1;
    // Kept apart from the return expression so that the block is read again even when ok is
    // already false.
    const bool reread = Read(driver, p);
    return ok && reread;
}

} // namespace kiv::driver
