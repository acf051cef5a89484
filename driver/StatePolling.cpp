// The 10-ms status poll: status query, identification of a new emulator,
// reactions to the emulator's state, link restart, status texts and the
// command-availability flags.
#include "driver/Tq38Driver.h"

#include "abi/Messages.h"
#include "driver/DeviceLibrary.h"
#include "driver/DriverTexts.h"
#include "driver/HostBlock.h"
#include "platform/core/MessageBus.h"
#include "plugin-common/GlobalAccess.h"
#include "plugin-common/ModuleDefine.h"
#include "plugin-common/ModuleFunction.h"
#include "plugin-common/ModuleWindow.h"

#include <atomic>
#include <cstring>

namespace kiv::driver {

namespace {

template <std::size_t N> std::string_view FieldText(const char (&field)[N]) {
    // The length is bounded by the array, so a field filled to its last byte without a NUL still
    // reads correctly. The view points into the field and changes with it; copy it to keep the old
    // text.
    return std::string_view(field, strnlen(field, N));
}

// A text the emulator sent: at most n bytes, ended at the first NUL.
std::string ReplyText(const std::uint8_t* data, std::size_t n) {
    const char* p = reinterpret_cast<const char*>(data);
    return std::string(p, strnlen(p, n));
}

const char* ClockText(const _SystemState& s, const DriverWorkBuffer& w) {
    // Until an emulator is identified, config may still describe the previous one.
    if (s.bReidentify == 1) return kTextNoStatus;
    // Only the low three bits select the clock; 4 to 7 all mean the target's own.
    switch (w.config[4] & 7) {
    case 0:
        return kTextClock12;
    case 1:
        return kTextClock24;
    case 2:
        return kTextClock11;
    case 3:
        return kTextClock22;
    default:
        return kTextClockTarget;
    }
}

const char* VoltageText(const _SystemState& s, const DriverWorkBuffer& w) {
    // The empty text makes RefreshStatusTexts print kTextUnknown instead.
    if (s.bReidentify == 1) return "";
    return (w.config[6] & 0x08) ? "5V" : "3.3V";
}

// Replaces the first %s only and does not scan the value, so percent signs in a symbol name come
// out unchanged. A pattern without %s is returned as it is.
std::string Format(const char* pattern, std::string_view value) {
    std::string out = pattern;
    std::size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

} // namespace

int Tq38Driver::ResetRunTime(GLOBALDATA* p) {
    _SystemState& s = State(p);
    s.nTotalRunTime = 0;
    s.nLastRunTime = 0;
    return 1;
}

int Tq38Driver::ReadPC(GLOBALDATA* p) {
    if (Refused(p, false)) return 0;
    _SystemState& s = State(p);
    BusyScope busy(s);
    int result = Read(p, "Read_PC", 0, 2);
    if (result == kLinkFailed) return 0;
    StoreStatus(p, result);
    // The low byte comes first: 34 12 gives 0x1234. The upper half of nPcAddress is kept, which is
    // why readers of the 16-bit PC mask it.
    std::uint32_t pc = Work(p).data[0] | (Work(p).data[1] << 8);
    s.nPcAddress = static_cast<std::int32_t>((static_cast<std::uint32_t>(s.nPcAddress) & 0xFFFF0000u) | pc);
    return 1;
}

int Tq38Driver::ReadPRRF(GLOBALDATA* p) {
    if (Refused(p, false)) return 0;
    _SystemState& s = State(p);
    BusyScope busy(s);
    int result = Read(p, "Read_Perf", 0, 4);
    if (result == kLinkFailed) return 0;
    StoreStatus(p, result);
    std::memcpy(&s.nLastRunTime, Work(p).data, 4);
    // The poll calls this again and again during a run, so adding each time would count one run
    // many times over. HandleTargetStopped clears bRunInProgress first, and the finished run is
    // then added once.
    if (s.bRunInProgress == 0) s.nTotalRunTime += s.nLastRunTime;
    return 1;
}

int Tq38Driver::ReadMessage(GLOBALDATA* p) {
    if (Refused(p, false)) return 0;
    std::uint8_t number = 0;
    {
        // The scope ends before the text is reported, so the pane is written to outside it.
        BusyScope busy(State(p));
        int result = Read(p, "Read_Message", 0, 1);
        if (result == kLinkFailed) return 0;
        StoreStatus(p, result);
        number = Work(p).data[0];
    }
    // Other numbers are ignored and still count as success.
    const char* text = number == 1 ? kTextMessage1 : number == 2 ? kTextMessage2 : nullptr;
    if (text) ReportToDebugPane(p, std::string(text) + "\r\n", 1);
    return 1;
}

// Reads everything into locals and fills the host's fields only at the end, so a link that fails
// half-way leaves the old identity in place. False has two meanings: with identifyRejected_ set
// the device is unknown, otherwise an exchange failed and the caller restarts the link.
bool Tq38Driver::IdentifyEmulator(GLOBALDATA* p, std::string& deviceName) {
    _SystemState& s = State(p);
    DriverWorkBuffer& w = Work(p);
    BusyScope busy(s);
    auto fetch = [&](EmulatorRequest command, std::uint32_t address, std::uint32_t length) {
        int result = Read(p, command, address, length);
        if (result == kLinkFailed) return false;
        StoreStatus(p, result);
        return true;
    };
    if (!fetch("Read_Config", 128, 64)) return false;
    // Every fetch lands in the same w.data, so each answer is copied out before the next request.
    std::memcpy(w.config, w.data, sizeof w.config);
    if (!fetch("Read_SN", 0, 64)) return false;
    std::string serial = ReplyText(w.data, 64);
    if (!fetch("Read_PLDVer", 0, 64)) return false;
    std::string logic = ReplyText(w.data, 64);
    if (!fetch("Read_SoftVer", 0, 64)) return false;
    std::string firmware = ReplyText(w.data, 64);
    if (!fetch("Read_Device", 0, 64)) return false;
    deviceName = ReplyText(w.data, 64);

    // Taken from the saved copy, as w.data now holds the device name.
    std::string cpuKey = ReplyText(w.config + 32, 32);
    DeviceLibrary library;
    DeviceLibrary::LoadResult loaded = DeviceLibrary::Load(DeviceLibrary::FindIn(libraryFolder_), library);
    if (loaded == DeviceLibrary::LoadResult::BadChecksum)
        kiv::plugin::ShowInformation(kTextBadLibrary, s.hMainWnd);
    bool haveLibrary = loaded == DeviceLibrary::LoadResult::Ok;
    // An empty CPU name is no reason for rejection; it only means that no registers are published.
    std::string cpuName = haveLibrary ? library.FindCpuName(deviceName, cpuKey) : std::string();
    if (haveLibrary && !cpuName.empty()) PublishCpuRegisters(s.hMainWnd, library, cpuName, s.nLanguage);

    if (FetchEmulatorFunction(p) == 0) return false;
    if (!fetch("HardWareCfg", 0, 1)) return false;
    w.hardwareConfig = w.data[0];

    // Without a usable library every device counts as unknown. bReidentify stays 1, so the next
    // answered poll tries again.
    if (!haveLibrary || !library.IsKnownDevice(deviceName)) {
        SetText(s.szUnknownEmulator, deviceName);
        identifyRejected_ = true;
        return false;
    }
    // A new emulator (another serial number) is treated as re-initialised.
    if (serial != FieldText(s.szDeviceText[0])) LastStatus(s) = 6;
    // Stored only after the comparison above; written earlier, a new serial number would never be
    // noticed.
    SetText(s.szDeviceText[0], serial);
    SetText(s.szDeviceName, deviceName);
    SetText(s.szCpuKey, cpuKey);
    SetText(s.szDeviceText[2], logic);
    SetText(s.szDeviceText[1], firmware);
    SetText(s.szCpuName, cpuName);
    s.bReidentify = 0;
    return true;
}

void Tq38Driver::HandleTargetStopped(GLOBALDATA* p) {
    _SystemState& s = State(p);
    std::int32_t changed = StateChanged(s);
    // StateChanged holds the message's parameter plus one, so that 0 can mean "nothing to report":
    // a run sets 1 and the host receives 0.
    if (changed != 0) {
        StateChanged(s) = 0;
        ReadPC(p);
        if (s.nDriverInitDone == 0 && s.bRunInProgress == 1) {
            // Must come before ReadPRRF, which adds to the total only when no run is in progress.
            s.bRunInProgress = 0;
            ReadPRRF(p);
        }
        // Works once: a stop that follows driver initialisation skips the run-time reading, the
        // next one does not.
        s.nDriverInitDone = 0;
        s.bRunInProgress = 0;
        ClearCache(p);
        ::SendMessage(s.hMainWnd, UM_TARGET_STOPPED, static_cast<WPARAM>(changed - 1), 0);
    }
    // Outside the test above, so the group's breakpoints are cleared even when there is no change
    // to report.
    if (GroupRun(s) == 1) {
        BusyScope busy(s);
        // Clear what the group run set (02 73), keeping the address breakpoints.
        Work(p).data[0] = 0x02;
        Work(p).data[1] = 0x73;
        StoreStatus(p, Write(p, "CLR_BP", 0, 2));
        GroupRun(s) = 0;
    }
}

void Tq38Driver::RestartLink(GLOBALDATA* p) {
    _SystemState& s = State(p);
    // A copy, not a view: the name must survive the closing and reopening of the link to be put
    // back below.
    std::string device(FieldText(s.szDeviceName));
    DriveFree(p);
    const bool opened = DriveInit(p) != 0;
    ResetRunTime(p);
    // State 0 turns the menus off and shows the host no run state; bReidentify makes the next
    // answer go through full identification.
    LastStatus(s) = 0;
    s.bReidentify = 1;
    SetText(s.szDeviceName, device);
    // The clock is read after the reopening, so the time that took does not shorten the interval.
    relinkAtMs_ = link_.environment().clock->NowMs() + kRelinkIntervalMs;
    relinkOpened_ = opened;
}

void Tq38Driver::UpdateCommandFlags(GLOBALDATA* p) {
    _CommandState* flags = kiv::plugin::GetCommandState(p);
    if (!flags) return;
    int state = LastStatus(State(p)) & 7;
    std::memset(flags, 0, sizeof *flags);
    if (state == 1) {
        flags->bEnabled[CS_RESET] = 1;
        flags->bEnabled[CS_RETURN_MONITOR] = 1;
    } else if (state != 0) {
        // Sets every byte to 1, which makes each flag nonzero whatever its width. The exceptions
        // are then cleared one by one.
        std::memset(flags, 1, sizeof *flags);
        for (int word : {14, 15, 23, 24})
            flags->bEnabled[word] = 0;
    }
    // Holds for every state, so it comes after all branches.
    flags->bEnabled[CS_EMU_DIAGNOSIS] = 0;
}

const std::string& Tq38Driver::RunTimeText::For(std::uint32_t quarters) {
    // The made flag is needed for the first call, where a time of 0 could match the stored one
    // with no text made yet. The reference returned lasts until the next call with another time,
    // so total and last time each have their own object.
    if (!made || time != quarters) {
        // For example, 10 quarters become 2 whole units and a rest of 2.
        text = kiv::plugin::FormatRunTime(static_cast<std::int32_t>(quarters / 4), quarters % 4);
        time = quarters;
        made = true;
    }
    return text;
}

// Keeps the last lookup, including an empty result, and repeats it only when the PC or the debug
// table changes.
const std::string& Tq38Driver::CodeSymbol(GLOBALDATA* p, std::uint32_t pc) {
    CodeSymbolAt& c = codeSymbolAt_;
    const _DebugState* debug = kiv::plugin::GetDebugState(p);
    const std::uint8_t* table = debug ? debug->pDebugTable : nullptr;
    const std::size_t size = table ? debug->nDebugTableSize : 0;
    // A table made anew may take the place of the one it replaced: its bytes decide.
    const bool same = c.made && c.pc == pc && c.table == table && c.image.size() == size &&
                      (size == 0 || std::memcmp(c.image.data(), table, size) == 0);
    if (!same) {
        c.name = codeSymbol ? codeSymbol(p, pc) : std::string();
        c.pc = pc;
        c.table = table;
        // Keeps the table's bytes for the next comparison; without a table this is an empty range.
        c.image.assign(table, table + size);
        c.made = true;
    }
    return c.name;
}

void Tq38Driver::RefreshStatusTexts(GLOBALDATA* p) {
    _SystemState& s = State(p);
    DriverWorkBuffer& w = Work(p);
    // In run state 2 the last time is shown only if bit 0 of hardwareConfig is set, otherwise as
    // 0. ReadState updates nRunState after this call, so the value seen here is the previous
    // poll's.
    std::uint32_t last = s.nRunState != 2 ? s.nLastRunTime : ((w.hardwareConfig & 1) ? s.nLastRunTime : 0);
    std::uint32_t pc = static_cast<std::uint32_t>(s.nPcAddress) & 0xFFFF;
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The mask above keeps each index within 0 to 15: 0x1A2F gives 1, A, 2, F. The array has no
    // NUL, so its length is passed along.
    const char pcText[4] = {kHex[pc >> 12], kHex[(pc >> 8) & 15], kHex[(pc >> 4) & 15], kHex[pc & 15]};
    SetText(s.szPcText, std::string_view(pcText, 4));
    const std::string& total = totalText_.For(s.nTotalRunTime);
    const std::string& lastText = lastText_.For(last);
    SetText(s.szTotalRunTime, total);
    SetText(s.szLastRunTime, lastText);

    _GeneralOption* option = kiv::plugin::GetGeneralOption(p);
    StatusInputs in;
    in.pc = pc;
    in.style = option ? option->HexDisplay : 0;
    in.symbol = CodeSymbol(p, pc);
    // When no symbol is found, the last one shown stays.
    if (in.symbol.empty())
        in.symbol = std::string(FieldText(s.szCodeSymbol));
    else
        SetText(s.szCodeSymbol, in.symbol);
    in.total = total;
    in.last = lastText;
    in.clock = ClockText(s, w);
    in.voltage = VoltageText(s, w);
    // The text is put together again only when one of its inputs changed.
    if (statusText_.empty() || !(in == statusInputs_)) {
        const std::string rule(31, '-');
        std::string text;
        auto line = [&](const std::string& t) { text += t + "\r\n"; };
        line(Format(kTextPcLine, kiv::plugin::ValueToText(static_cast<std::int32_t>(pc), 1, in.style, 4)));
        line(Format(kTextSymbolLine, in.symbol));
        line(rule);
        line(Format(kTextTotalTimeLine, total));
        line(Format(kTextLastTimeLine, lastText));
        line(rule);
        line(Format(kTextClockLine, *in.clock ? in.clock : kTextUnknown));
        line(Format(kTextVoltageLine, *in.voltage ? in.voltage : kTextUnknown));
        line(rule);
        statusText_ = std::move(text);
        // Last, because the lines above still read from in.
        statusInputs_ = std::move(in);
    }
    // Written on every call, so the field is right even if something else has overwritten it.
    SetText(s.szEmulatorStatus, statusText_);
}

// One poll: query, identify if needed, react to the state, then refresh what the host shows.
// Returns 1 only for a rejected emulator, 0 in every other case, including a silent link.
int Tq38Driver::ReadState(GLOBALDATA* p) {
    _SystemState* sp = kiv::plugin::GetSystemState(p);
    if (!sp || !kiv::plugin::GetDriverBuffer(p)) return 0;
    _SystemState& s = *sp;
    DriverWorkBuffer& w = Work(p);
    loadMessagesPending_ = false;
    // A busy driver ends the poll here, and the host's texts, states and menu flags stay as they
    // were.
    if (std::atomic_ref<std::int32_t>(s.nDriverBusy).load()) return 0;
    if (StateChanged(s) != 0) {
        ClearCache(p);
        NotifyBusyAnimation(p, true);
    }

    // After a restart the link is tried again only once the interval has
    // passed (every try waits for the emulator, and the window waits with
    // it), unless that restart found the emulator's port.
    const bool waiting = relinkAtMs_ != 0 && link_.environment().clock->NowMs() < relinkAtMs_;
    const bool resting = waiting && !relinkOpened_;
    // Good for one early try. If that stays silent, the following polls rest until the interval is
    // over.
    relinkOpened_ = false;
    std::uint8_t status = 0;
    bool answered = false;
    if (!resting) {
        BusyScope busy(s);
        answered = link_.QueryLinkStatus(w.port.interface, status);
    }
    // Silence during the interval does not restart the link again; only a silent query after it
    // does.
    bool restart = !answered && !waiting;
    if (answered) {
        relinkAtMs_ = 0;
        LastStatus(s) = status;
        // Also catches a run the host did not start itself.
        if ((status & 7) == 1) s.bRunInProgress = 1;
        // Stays set once found, so the advice is not repeated at every poll. The suppressed flag
        // below follows each answer instead.
        if (EarlierProtocol(s) == 0) {
            EarlierProtocol(s) = (status & kStatusEarlierProtocol) ? 1 : 0;
            if (EarlierProtocol(s)) {
                ReportToDebugPane(p, kTextEarlierAdvice3, 1);
                ReportToDebugPane(p, kTextEarlierAdvice2, 1);
                ReportToDebugPane(p, kTextEarlierAdvice1, 1);
                ReportToDebugPane(p, kTextEarlierDevice, 1);
            }
        }
        Suppressed(s) = (status & kStatusSuppressed) ? 1 : 0;
        if ((status & 7) != 4 && w.powerDownWnd) {
            HWND window = w.powerDownWnd;
            // Cleared before the message is sent, since SendMessage returns only after the window
            // has handled it and code run meanwhile must not find the old handle.
            w.powerDownWnd = 0;
            ::SendMessage(window, WM_CLOSE, 0, 0);
        }
        if (s.bReidentify == 1) {
            std::string device;
            // Cleared first, so that an earlier rejection is not taken for the cause of a link
            // failure now.
            identifyRejected_ = false;
            if (!IdentifyEmulator(p, device)) {
                if (identifyRejected_) {
                    // Shows the name of the unknown device and leaves before any reaction to its
                    // state.
                    SetText(s.szDeviceName, device);
                    return 1;
                }
                // The link failed half-way: start again as after a silent query.
                restart = true;
            }
        }
    }
    if (restart) {
        RestartLink(p);
    } else if (answered) {
        // Identification may have changed LastStatus since the query; an answer of exactly 6 is
        // still handled as 6.
        if (status == 6) LastStatus(s) = 6;
        switch (LastStatus(s) & 7) {
        case 1:
            ReadPC(p);
            ReadPRRF(p);
            break;
        case 2:
            HandleTargetStopped(p);
            break;
        case 3:
            ReadMessage(p);
            break;
        case 4:
            // The handle check keeps the window from being opened anew at each poll.
            if (!w.powerDownWnd && showPowerDown) showPowerDown(p);
            break;
        case 5:
            ReadPC(p);
            ResetRunTime(p);
            ::SendMessage(s.hMainWnd, UM_TARGET_STOPPED, 0, 0);
            break;
        case 6: {
            _DebugState* debug = kiv::plugin::GetDebugState(p);
            // With source debugging on, the code is loaded again before the PC is read.
            if (debug && debug->bSourceDebug && downloadCode) downloadCode(p);
            ReadPC(p);
            ResetRunTime(p);
            break;
        }
        default:
            break;
        }
        RefreshStatusTexts(p);
    }

    // Target state.
    SetText(s.szTargetText, ClockText(s, w));
    // Preset, so an offline or failed link reports 0 rather than the last known state.
    s.nTargetState = 0;
    if (!std::atomic_ref<std::int32_t>(s.nDriverBusy).load() && !IsOffline(s)) {
        BusyScope busy(s);
        int result = Read(p, "Read_State", 0, 1);
        if (result != kLinkFailed) {
            StoreStatus(p, result);
            s.nTargetState = w.data[0] & 1;
        }
    }

    // Host run state.
    switch (LastStatus(s) & 7) {
    // Three values for the host: 0 without a state, 2 for running or powered down, 1 for
    // everything else.
    case 1:
    case 4:
        s.nRunState = 2;
        break;
    case 0:
        s.nRunState = 0;
        break;
    default:
        s.nRunState = 1;
        break;
    }

    const std::string_view device = FieldText(s.szDeviceName);
    // The caption is made again only when the interface, the port address or the device name
    // differs from the last one used.
    if (caption_.empty() || captionInterface_ != w.port.interface || captionLpt_ != w.port.lptBase ||
        captionDevice_ != device) {
        captionInterface_ = w.port.interface;
        captionLpt_ = w.port.lptBase;
        captionDevice_.assign(device);
        caption_.assign(kiv::plugin::kLinkKinds[w.port.interface == 0 ? 0 : 1]);
        if (w.port.interface == 0) caption_ += kiv::plugin::GetLptNumberText(w.port.lptBase);
        caption_ += ":" + kiv::plugin::Trim(device);
    }
    SetText(s.szLinkCaption, caption_);

    // Comes last, so the flags follow the final status and replace the short list a run command
    // left.
    UpdateCommandFlags(p);
    return 0;
}

} // namespace kiv::driver
