// Starting, stepping, stopping and resetting the target.
#include "driver/Tq38Driver.h"

#include "driver/HostBlock.h"
#include "platform/core/MessagePump.h"
#include "plugin-common/GlobalAccess.h"

#include <atomic>
#include <cstring>

namespace kiv::driver {

namespace {

// Until the poll rewrites them, the host's menus offer only reset and stop.
void PrepareRunCommandFlags(GLOBALDATA* p) {
    // The same two commands UpdateCommandFlags leaves for a running target (state 1), so the menus
    // do not change again when the poll first sees it run. Without a flag block there is nothing
    // to do.
    if (_CommandState* flags = kiv::plugin::GetCommandState(p)) {
        std::memset(flags, 0, sizeof *flags);
        flags->bEnabled[CS_RESET] = 1;
        flags->bEnabled[CS_RETURN_MONITOR] = 1;
    }
}

// Stops the busy animation on every path out of the scope.
class AnimationScope {
  public:
    // The flag passed means "stop": false here starts the animation, true in the destructor ends
    // it.
    AnimationScope(Tq38Driver& driver, GLOBALDATA* p) : driver_(driver), p_(p) {
        driver_.NotifyBusyAnimation(p_, false);
    }
    ~AnimationScope() { driver_.NotifyBusyAnimation(p_, true); }

  private:
    Tq38Driver& driver_;
    GLOBALDATA* p_;
};

// How long reset and initialisation wait for the emulator to settle.
constexpr std::uint64_t kSettleLimitMs = 6000;

} // namespace

// Returns 1 once the emulator has taken the command, 0 when it was refused or the link failed. The
// caller must keep n within the work buffer, as no length is checked here; payload is not touched
// when n is 0.
int Tq38Driver::RunCommand(GLOBALDATA* p, EmulatorRequest command, std::uint32_t address,
                           const std::uint8_t* payload, std::size_t n) {
    if (Refused(p, true)) return 0;
    PrepareRunCommandFlags(p);
    _SystemState& s = State(p);
    BusyScope busy(s);
    if (n) std::memcpy(Work(p).data, payload, n);
    int result = Write(p, command, address, static_cast<std::uint32_t>(n));
    if (result == kLinkFailed) return 0;
    // Both marks are set only after the exchange succeeded. bRunInProgress keeps ReadPRRF from
    // adding to the total during the run; StateChanged makes HandleTargetStopped read the PC and
    // tell the host when the run ends.
    s.bRunInProgress = 1;
    StateChanged(s) = 1;
    StoreStatus(p, result);
    return 1;
}

// Builds a byte pair for one address: the second byte has its only zero at the bit the first may
// set (02/FD, 80/7F). Type 0 ignores value. Refused is not asked here, so a caller does that
// first, as BreakPointRun does once for its whole loop.
bool Tq38Driver::WriteBreakPoint(GLOBALDATA* p, std::uint32_t address, int type, int value) {
    std::uint8_t* data = Work(p).data;
    switch (type) {
    case 0:
        data[0] = 0x02, data[1] = 0xFD;
        break;
    case 1:
        data[0] = static_cast<std::uint8_t>(value), data[1] = 0xFE;
        break;
    default:
        // Here value works inverted: 0 sends 80 7F, anything else sends 00 7F. BreakPointRun
        // passes 0.
        data[0] = value ? 0x00 : 0x80, data[1] = 0x7F;
        break;
    }
    BusyScope busy(State(p));
    int result = Write(p, "Write_BP", address, 2);
    if (result == kLinkFailed) return false;
    StoreStatus(p, result);
    return true;
}

int Tq38Driver::BreakPointRun(GLOBALDATA* p, int group) {
    if (group < 1 || group > 4 || Refused(p, true)) return 0;
    PrepareRunCommandFlags(p);
    const std::uint8_t* flags = Work(p).breakpointFlags;
    // Groups 1 to 4 use the high four bits of a flag byte: group 1 gives 0x10, group 4 gives 0x80.
    const std::uint8_t bit = static_cast<std::uint8_t>(1 << (group + 3));
    // Each marked address costs one exchange, an unmarked one none. The first failure gives up
    // before the target is started.
    for (std::uint32_t address = 0; address < 0x10000; ++address)
        if ((flags[address] & bit) && !WriteBreakPoint(p, address, 2, 0)) return 0;
    const std::uint8_t payload[] = {0, 1};
    _SystemState& s = State(p);
    {
        BusyScope busy(s);
        // Copied only now because WriteBreakPoint builds its byte pairs in the same buffer and
        // would have overwritten it.
        std::memcpy(Work(p).data, payload, sizeof payload);
        int result = Write(p, "Cmd_Run", 0, sizeof payload);
        if (result == kLinkFailed) return 0;
        s.bRunInProgress = 1;
        StateChanged(s) = 1;
        StoreStatus(p, result);
    }
    // Tells HandleTargetStopped to send CLR_BP at the next stop; set only once the run has really
    // begun.
    GroupRun(s) = 1;
    return 1;
}

// Only sends the stop. StateChanged stays as the run command left it, so the next poll that finds
// the target stopped does the follow-up work.
int Tq38Driver::Monitor(GLOBALDATA* p) {
    if (Refused(p, false)) return 0;
    PrepareRunCommandFlags(p);
    BusyScope busy(State(p));
    int result = Write(p, "Cmd_Moni", 0, 0);
    if (result == kLinkFailed) return 0;
    StoreStatus(p, result);
    return 1;
}

// Repeats CommDetect, storing each status, until IsSettled holds; an emulator already settled
// costs no exchange. False means a stop request, the time limit or a failed link, and callers then
// drop their command.
bool Tq38Driver::WaitUntilSettled(GLOBALDATA* p) {
    _SystemState& s = State(p);
    kiv::Clock& clock = *link_.environment().clock;
    std::uint64_t start = clock.NowMs();
    while (!IsSettled(s)) {
        if (kiv::PumpWaitingMessages()) std::atomic_ref<std::int32_t>(s.bStopRequest).store(1);
        // The request is used up by the wait it ends, so it cannot stop the next command too.
        if (std::atomic_ref<std::int32_t>(s.bStopRequest).exchange(0)) return false;
        // Checked before each exchange: a wait begun at 1000 ms sends nothing more from 7000 ms
        // on.
        if (clock.NowMs() - start >= kSettleLimitMs) return false;
        int result = Write(p, "CommDetect", 0, 0);
        if (result == kLinkFailed) return false;
        StoreStatus(p, result);
    }
    return true;
}

int Tq38Driver::Reset(GLOBALDATA* p) {
    if (Refused(p, false)) return 0;
    PrepareRunCommandFlags(p);
    _SystemState& s = State(p);
    BusyScope busy(s);
    int result = Write(p, "Cmd_Moni", 0, 0);
    if (result == kLinkFailed) return 0;
    StoreStatus(p, result);
    // The reset command goes out only to an emulator that has stopped and settled. If the wait
    // fails, the stop has already been sent and is not undone.
    if (!WaitUntilSettled(p)) return 0;
    result = Write(p, "Cmd_Rst", 0, 0);
    if (result == kLinkFailed) return 0;
    // Makes the next poll that finds the target stopped read the PC again and notify the host.
    StateChanged(s) = 1;
    StoreStatus(p, result);
    ResetRunTime(p);
    return 1;
}

int Tq38Driver::Init(GLOBALDATA* p) {
    if (Refused(p, false)) return 0;
    BusyScope busy(State(p));
    // Declared after the busy scope and so destroyed before it: the animation ends while the scope
    // is still open.
    AnimationScope animation(*this, p);
    int result = Write(p, "Cmd_Moni", 0, 0);
    if (result == kLinkFailed) return 0;
    StoreStatus(p, result);
    if (!WaitUntilSettled(p)) return 0;
    _DebugOption* option = kiv::plugin::GetDebugOption(p);
    Work(p).data[0] = option ? static_cast<std::uint8_t>(option->InitAction) : 0;
    result = Write(p, "Cmd_Init", 0, 1);
    if (result == kLinkFailed) return 0;
    StoreStatus(p, result);
    return 1;
}

// The result is the reverse of the other commands here: 0 for success, 1 for refused or failed.
int Tq38Driver::NewPC(GLOBALDATA* p, std::uint32_t address) {
    if (Refused(p, true)) return 1;
    _SystemState& s = State(p);
    BusyScope busy(s);
    // Low byte first, and only 16 bits are sent: 0x1234 goes out as 34 12.
    Work(p).data[0] = static_cast<std::uint8_t>(address);
    Work(p).data[1] = static_cast<std::uint8_t>(address >> 8);
    int result = Write(p, "Write_PC", 0, 2);
    if (result == kLinkFailed) return 1;
    StateChanged(s) = 1;
    StoreStatus(p, result);
    return 0;
}

} // namespace kiv::driver
