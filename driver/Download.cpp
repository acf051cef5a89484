#include "driver/Download.h"

#include "abi/Messages.h"
#include "driver/Breakpoints.h"
#include "driver/DebugInfoReader.h"
#include "driver/DebugTexts.h"
#include "driver/Tq38Driver.h"
#include "platform/core/MessageBus.h"
#include "platform/core/MessagePump.h"
#include "plugin-common/GlobalAccess.h"
#include "plugin-common/ModuleFunction.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kiv::driver {

namespace {

constexpr std::uint64_t kSettleLimitMs = 6000;
constexpr std::size_t kLineMapSize = 8192;
constexpr std::size_t kLineMapPiece = 64;

class Downloader {
  public:
    Downloader(Tq38Driver& driver, GLOBALDATA* p, const DebugInfoReader& reader)
        : driver_(driver), p_(p), reader_(reader), s_(*kiv::plugin::GetSystemState(p)),
          w_(*reinterpret_cast<DriverWorkBuffer*>(kiv::plugin::GetDriverBuffer(p))) {}

    int Run();

  private:
    // Reports a line at the current layer, or with level -1 after the stage's text.
    void Report(std::string_view text) { driver_.ReportToBuildPane(p_, text, s_.nMessageLayer); }
    void Finish(bool ok) { driver_.ReportToBuildPane(p_, ok ? kTextStageDone : kTextStageFailed, -1); }
    // Pumps window messages; true (and the request cleared) when the user asked to stop.
    bool StopRequested() {
        std::atomic_ref<std::int32_t> stop(s_.bStopRequest);
        if (kiv::PumpWaitingMessages()) stop.store(1);
        return stop.exchange(0) == 1;
    }
    bool Send(EmulatorRequest command, std::uint32_t address, std::uint32_t length) {
        int result = driver_.Write(p_, command, address, length);
        if (result == kLinkFailed) return false;
        driver_.StoreStatus(p_, result);
        return true;
    }
    bool WaitUntilSettled();

    bool CheckBanks();
    bool Initialise();
    bool SendLineMap();
    bool SendBreakPoints();
    bool SendCode();
    void ResetTarget();

    Tq38Driver& driver_;
    GLOBALDATA* p_;
    const DebugInfoReader& reader_;
    _SystemState& s_;
    DriverWorkBuffer& w_;
};

// Raises the message layer for the life of a stage.
class Layer {
  public:
    explicit Layer(_SystemState& s) : s_(s) { ++s_.nMessageLayer; }
    ~Layer() { --s_.nMessageLayer; }
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

  private:
    _SystemState& s_;
};

int ListCount(const std::function<int(GLOBALDATA*)>& f, GLOBALDATA* p) {
    int n = f ? f(p) : 0;
    return n > 0 ? n : 0;
}

int ItemCount(const DebugInfoReader& r, GLOBALDATA* p, int list) {
    int n = r.GetCodeListItemCount ? r.GetCodeListItemCount(p, list) : 0;
    return n > 0 ? n : 0;
}

struct CodeItem {
    std::uint8_t bank = 0;
    std::uint32_t start = 0, length = 0;
    const std::uint8_t* bytes = nullptr;
};

bool ItemAt(const DebugInfoReader& r, GLOBALDATA* p, int list, int item, CodeItem& out) {
    const std::uint8_t* h = r.GetCodeList ? r.GetCodeList(p, list, item) : nullptr;
    if (!h) return false;
    out.bank = h[0];
    out.start = h[1] | (h[2] << 8);
    out.length = h[3] | (h[4] << 8);
    out.bytes = h + 5;
    return true;
}

std::string Rule(char c) {
    return std::string(52, c) + "\r\n";
}

} // namespace

bool Downloader::WaitUntilSettled() {
    kiv::Clock& clock = *driver_.link().environment().clock;
    std::uint64_t start = clock.NowMs();
    while (!Tq38Driver::IsSettled(s_)) {
        if (kiv::PumpWaitingMessages()) std::atomic_ref<std::int32_t>(s_.bStopRequest).store(1);
        // The request is used up by the wait it ends, so it cannot stop the next command too.
        if (std::atomic_ref<std::int32_t>(s_.bStopRequest).exchange(0)) return false;
        if (clock.NowMs() - start >= kSettleLimitMs) return false;
        if (!Send("CommDetect", 0, 0)) return false;
    }
    return true;
}

bool Downloader::CheckBanks() {
    Layer layer(s_);
    for (int list = 0, lists = ListCount(reader_.GetCodeListCount, p_); list < lists; ++list)
        for (int item = 0, items = ItemCount(reader_, p_, list); item < items; ++item) {
            CodeItem c;
            if (ItemAt(reader_, p_, list, item, c) && c.bank != 0) {
                Report(kTextBankedCode);
                return false;
            }
        }
    return true;
}

bool Downloader::Initialise() {
    if ((LastStatus(s_) & 7) == 6) {
        s_.nMessageLayer = 0;
        Report(kTextRedownload);
        return true;
    }
    Layer layer(s_);
    Report(kTextStageInit);
    bool ok = Send("Cmd_Moni", 0, 0) && WaitUntilSettled();
    if (ok) {
        _DebugOption* option = kiv::plugin::GetDebugOption(p_);
        w_.data[0] = option ? static_cast<std::uint8_t>(option->InitAction) : 0;
        ok = Send("Cmd_Init", 0, 1);
    }
    Finish(ok);
    return ok;
}

bool Downloader::SendLineMap() {
    Layer layer(s_);
    Report(kTextStageLineMap);
    std::vector<std::uint8_t> map(kLineMapSize, 0);
    std::int32_t range[2] = {-1, -1};
    if (reader_.GetBankRange) reader_.GetBankRange(p_, 0, range);
    if (range[0] >= 0 && reader_.GetAddrLineBodyInfo) {
        std::int32_t last = std::min<std::int32_t>(range[1], 0xFFFF);
        for (std::int32_t a = range[0]; a <= last; ++a) {
            std::uint8_t info[kLineInfoSize];
            std::memset(info, 0xFF, sizeof info);
            reader_.GetAddrLineBodyInfo(p_, 0, a, info);
            if (info[0] != 0xFF && info[1] != 0xFF) map[a / 8] |= static_cast<std::uint8_t>(1 << (a % 8));
        }
    }
    bool ok = true;
    for (std::size_t offset = 0; ok && offset < kLineMapSize; offset += kLineMapPiece) {
        auto piece = map.begin() + static_cast<std::ptrdiff_t>(offset);
        if (std::all_of(piece, piece + kLineMapPiece, [](std::uint8_t b) { return b == 0; })) continue;
        std::copy(piece, piece + kLineMapPiece, w_.data);
        ok = Send("Write_BBP", static_cast<std::uint32_t>(offset * 8), kLineMapPiece) && !StopRequested();
    }
    Finish(ok);
    return ok;
}

bool Downloader::SendBreakPoints() {
    Layer layer(s_);
    Report(kTextStageBreakPoints);
    bool ok = true;
    std::vector<BreakPointFileEntry> entries;
    if (ReadProjectBreakPoints(s_.hMainWnd, entries)) {
        std::memset(w_.breakpointFlags, 0, sizeof w_.breakpointFlags);
        FindBreakPointAddresses(reader_, p_, entries);
        for (const BreakPointFileEntry& entry : entries) {
            const kiv::plugin::BreakPointValue& bp = entry.value;
            // Only entries whose code address is known are set.
            if (!bp.enabled || bp.second > 0xFFFF) continue;
            // Set, not toggled: a line listed twice stays set.
            if (!(w_.breakpointFlags[bp.second] & kBreakToggled) &&
                !SwitchBreakPoint(driver_, p_, bp.second, 0)) {
                ok = false;
                break;
            }
            SetBreakPointGroups(p_, bp.second, static_cast<std::uint8_t>(bp.third));
        }
    }
    Finish(ok);
    if (ok && StopRequested()) ok = false;
    return ok;
}

bool Downloader::SendCode() {
    Layer layer(s_);
    Report(kTextStageCode);
    if (!Send("Cmd_SetPrg", 0, 0)) {
        driver_.ReportToBuildPane(p_, kTextLinkError, -1);
        Finish(false);
        return false;
    }
    bool ok = true, sent = false;
    std::uint32_t lowest = 0xFFFF, highest = 0, total = 0;
    for (int list = 0, lists = ListCount(reader_.GetCodeListCount, p_); ok && list < lists; ++list) {
        for (int item = 0, items = ItemCount(reader_, p_, list); ok && item < items; ++item) {
            CodeItem c;
            if (!ItemAt(reader_, p_, list, item, c) || c.length == 0) continue;
            if (c.bank != 0) {
                Report(kTextBankedCode);
                ok = false;
                break;
            }
            if (c.start + c.length > 0x10000) {
                ok = false;
                break;
            }
            lowest = std::min(lowest, c.start);
            highest = std::max(highest, c.start + c.length - 1);
            total += c.length;
            sent = true;
            // Pieces of the data area's size, so an item of any length fits.
            for (std::uint32_t done = 0; ok && done < c.length; done += kCodePieceSize) {
                std::uint32_t n = std::min(kCodePieceSize, c.length - done);
                std::memcpy(w_.data, c.bytes + done, n);
                ok = Send("Write_Code", c.start + done, n) && !StopRequested();
            }
        }
    }
    bool cleared = Send("Cmd_ClrPrg", 0, 0);
    ok = ok && cleared;
    Finish(ok);
    if (!ok) return false;

    if (!sent) lowest = highest = 0;
    char row[128], totalLine[256];
    char memory[] = "CODE   [0000-FFFF]";
    char low[8], high[8], count[8];
    std::snprintf(low, sizeof low, "%04X", lowest);
    std::snprintf(high, sizeof high, "%04X", highest);
    std::snprintf(count, sizeof count, "%5u", total);
    std::snprintf(row, sizeof row, "  %s    %s      %s       %s\r\n", memory, low, high, count);
    char total7[16];
    std::snprintf(total7, sizeof total7, "%7u", total);
    std::snprintf(totalLine, sizeof totalLine, kTextSummaryTotal, total7);
    Report(Rule('='));
    Report(kTextSummaryHead);
    Report(Rule('-'));
    Report(row);
    Report(Rule('-'));
    Report(totalLine);
    Report(Rule('='));
    Report(kTextDownloadDone);
    return true;
}

void Downloader::ResetTarget() {
    if (!Send("Cmd_Moni", 0, 0) || !WaitUntilSettled()) return;
    if (!Send("Cmd_Rst", 0, 0)) return;
    StateChanged(s_) = 1;
    driver_.ResetRunTime(p_);
}

int Downloader::Run() {
    ++s_.bProgramRunning;
    int result = 0;
    {
        driver_.NotifyBusyAnimation(p_, false);
        BusyScope busy(s_);
        Report(kTextDownloadStart);
        if (CheckBanks() && Initialise() && SendLineMap() && SendBreakPoints() && SendCode()) {
            ResetTarget();
            result = 1;
        }
    }
    driver_.NotifyBusyAnimation(p_, true);
    --s_.bProgramRunning;
    return result;
}

int DownLoadCode(Tq38Driver& driver, GLOBALDATA* p, const DebugInfoReader& reader) {
    _SystemState* s = kiv::plugin::GetSystemState(p);
    if (!s || !kiv::plugin::GetDriverBuffer(p)) return 0;
    if (driver.Refused(p, false)) {
        // With no emulator answering the load is reported as failed, as when
        // the link fails half-way; a busy driver refuses without a word.
        if (!std::atomic_ref<std::int32_t>(s->nDriverBusy).load() && Tq38Driver::IsOffline(*s)) {
            driver.ReportToBuildPane(p, kTextDownloadStart, s->nMessageLayer);
            driver.ReportToBuildPane(p, kTextLinkError, s->nMessageLayer + 1);
            driver.ReportToBuildPane(p, kTextStageFailed, -1);
        }
        return 0;
    }
    return Downloader(driver, p, reader).Run();
}

} // namespace kiv::driver
