/*
 * Turns decoded requests into reply frames and drives the simulated processor in slices of machine
 * cycles. A request is logged, may be swallowed by a requested fault, is then carried out, and
 * gets its status byte only afterwards, so the status shows the state the command left behind. Run
 * and step commands become a goal, which gets a first slice before the reply and later slices
 * through service(), until it is reached or stopped. The goal doubles as the running flag:
 * clearing it is what ends a run. Power-down, one-time states, running and a waiting message
 * compete for the three state bits in a fixed priority.
 */
#include "emulator/EmulatorTarget.h"

#include "tools/isa51/Isa51.h"

#include <algorithm>
#include <cstdio>

namespace kiv::emu {
namespace {

// Configuration block bytes (offsets within the block at 128).
constexpr size_t kClock = 4, kVoltage = 6, kBreakControl = 7, kCpuKey = 32;
constexpr uint8_t kAddressBreakpointsOn = 0x20;

// Breakpoint cell bits: 0 and 1 address breakpoints, 7 a group breakpoint.
constexpr uint8_t kCellAddress = 0x03, kCellGroup = 0x80;

// Cycles a command may run before its reply, so that short steps answer "stopped".
constexpr uint64_t kCommandSlice = 20000;

// LCALL is 0x12. ACALL carries three address bits at the top of its opcode, so only the low five
// bits identify it: 0x11, 0x31 and so on up to 0xF1.
bool isCall(uint8_t op) {
    return op == 0x12 || (op & 0x1F) == 0x11;
}

// Gives exactly n bytes, zero-filled, and for n above 0 the last one is always zero: "V1.00" in 4
// bytes becomes "V1." and a zero. The test for n == 0 keeps n - 1 from wrapping to a huge count.
std::vector<uint8_t> text(const std::string& s, size_t n) {
    std::vector<uint8_t> out(n, 0);
    std::copy_n(s.begin(), std::min(s.size(), n == 0 ? 0 : n - 1), out.begin());
    return out;
}

} // namespace

// Block bytes not set here stay zero. The key field takes the last 32 bytes of the configuration
// space (128 + 32 + 32 = 192), so a longer field would run past the array.
EmulatorTarget::EmulatorTarget(Identity id) : id_(std::move(id)) {
    std::fill(config_.begin(), config_.begin() + kBlock, 0xFF); // both memory maps empty
    config_[kBlock + kClock] = 0;                               // 12 MHz
    config_[kBlock + kVoltage] = 0x08;                          // 5 V
    config_[kBlock + kBreakControl] = kAddressBreakpointsOn;
    auto key = text(id_.cpuKey, 32);
    std::copy(key.begin(), key.end(), config_.begin() + kBlock + kCpuKey);
}

// The order of the tests is the priority. A pending one-time state hides even a run started after
// it, until a query clears it in handle().
State EmulatorTarget::state() const {
    if (powerDown_) return State::PowerDown;
    if (oneShot_ != State::Stopped) return oneShot_;
    if (running()) return State::Running;
    if (message_) return State::Message;
    return State::Stopped;
}

void EmulatorTarget::postMessage(uint8_t number) {
    message_ = number;
}

void EmulatorTarget::setPowerDown(bool down) {
    if (down) stop();
    powerDown_ = down;
}

// The one-time state is what tells this apart from a reset by command, which uses resetCore()
// alone and reports a plain stop.
void EmulatorTarget::targetReset() {
    resetCore();
    oneShot_ = State::Reset;
}

void EmulatorTarget::resetCore() {
    stop();
    cpu_.reset();
    // Equal marks make the last run time read zero, whatever the cycle counter holds.
    runStartCycles_ = runEndCycles_ = cpu_.cycles;
}

void EmulatorTarget::reinitialised() {
    stop();
    oneShot_ = State::Reinitialised;
}

uint64_t EmulatorTarget::clockHz() const {
    static constexpr uint64_t kHz[4] = {12000000, 24000000, 11059200, 22118400};
    uint8_t clock = config_[kBlock + kClock] & 7;
    return clock < 4 ? kHz[clock] : kHz[0]; // a pod or target clock is taken as 12 MHz
}

// While a goal is active the live counter is used, otherwise the mark left by stop(). At 12 MHz
// one cycle gives 48000000 / 12000000 = 4 units, which is one microsecond; adding hz / 2 rounds to
// the nearest unit for clocks that do not divide evenly.
uint32_t EmulatorTarget::lastRunTime() const {
    uint64_t hz = clockHz();
    uint64_t cycles = (running() ? cpu_.cycles : runEndCycles_) - runStartCycles_;
    // One machine cycle is 12 clocks; the unit is a quarter microsecond.
    return uint32_t((cycles * 48000000 + hz / 2) / hz);
}

// The state fills bits 0 to 2 and the flags lie above it, so a stopped, busy emulator answers
// 0x0A.
uint8_t EmulatorTarget::statusByte(bool busy) const {
    uint8_t s = uint8_t(state());
    if (busy) s |= 0x08;
    if (faults_.earlierProtocol) s |= 0x20;
    if (faults_.suppressed) s |= 0x40;
    return s;
}

// A mask of 0 matches no cell, so the configuration bit switches off group breakpoints too. The
// result is copied into the goal at its start; a later configuration write does not affect a run
// in progress.
uint8_t EmulatorTarget::breakMask(uint8_t mode) const {
    if (!(config_[kBlock + kBreakControl] & kAddressBreakpointsOn)) return 0;
    return mode == 1 ? kCellGroup : uint8_t(kCellAddress | kCellGroup);
}

// Addresses wrap within their space, 256 bytes for internal memory and 64 KB for code and external
// data. Configuration reads past the end give 0xFF, and a code without a case gives zeros.
std::vector<uint8_t> EmulatorTarget::readData(const Request& r, size_t n) {
    std::vector<uint8_t> d(n, 0);
    uint32_t a = r.address;
    for (size_t i = 0; i < n; ++i) {
        switch (r.code) {
        case req::ReadIData:
            d[i] = cpu_.iram(uint8_t(a + i));
            break;
        case req::ReadData:
            d[i] = cpu_.readDirect(uint8_t(a + i));
            break;
        case req::ReadXData:
            d[i] = cpu_.xdata[uint16_t(a + i)];
            break;
        case req::ReadCode:
            d[i] = cpu_.code[uint16_t(a + i)];
            break;
        case req::ReadBit:
            // The bit address is rounded down to its register, and each further byte is the next
            // bit-addressable one, 8 addresses on: 0xD3 with two bytes reads 0xD0 and 0xD8.
            d[i] = cpu_.readDirect(uint8_t((a & 0xF8) + 8 * i) | 0x80);
            break;
        case req::ReadConfig:
            d[i] = a + i < kConfigSize ? config_[a + i] : 0xFF;
            break;
        default:
            break;
        }
    }
    return d;
}

void EmulatorTarget::writeData(const Request& r) {
    uint32_t a = r.address;
    for (size_t i = 0; i < r.payload.size(); ++i) {
        uint8_t v = r.payload[i];
        switch (r.code) {
        case req::WriteIData:
            cpu_.iram(uint8_t(a + i)) = v;
            break;
        case req::WriteData:
            cpu_.writeDirect(uint8_t(a + i), v);
            break;
        case req::WriteXData:
            cpu_.xdata[uint16_t(a + i)] = v;
            break;
        case req::WriteCode:
            cpu_.code[uint16_t(a + i)] = v;
            break;
        case req::WriteConfig:
            // Bytes beyond the configuration space are dropped, not wrapped.
            if (a + i < kConfigSize) config_[a + i] = v;
            break;
        case req::WriteBBP:
            // The request carries a code address while the map holds one bit per address, hence
            // the division by 8: address 0x0100 starts at map byte 0x20. lineStart() reads the
            // same layout.
            if ((a >> 3) + i < lineMap_.size()) lineMap_[(a >> 3) + i] = v;
            break;
        default:
            break;
        }
    }
}

void EmulatorTarget::startGoal(Goal g) {
    goal_ = g;
    started_ = false;
    ++runCount_;
    runStartCycles_ = runEndCycles_ = cpu_.cycles;
    // Running the first slice here lets a short step finish before handle() builds the status
    // byte.
    service(kCommandSlice);
}

void EmulatorTarget::stop() {
    // The end mark is taken only from an active goal, so a second stop leaves the measured run
    // time alone. It must precede the clearing of the goal, which makes running() false.
    if (running()) runEndCycles_ = cpu_.cycles;
    goal_ = Goal{};
}

// Stop addresses and breakpoints are tested before the instruction at PC runs, and skipped for the
// first one; otherwise a goal could never leave the address it starts on.
bool EmulatorTarget::executeOne(bool first) {
    uint16_t pc = cpu_.pc;
    if (!first) {
        bool reached = false;
        switch (goal_.kind) {
        case Goal::Here:
            reached = pc == goal_.address;
            break;
        case Goal::StepOver:
            // The stack pointer must match as well, because a recursive call can reach the same
            // return address at a deeper level.
            reached = pc == goal_.address && cpu_.sp() == goal_.sp;
            break;
        case Goal::UntilLine:
            // Over calls: only a line of this routine or of its caller ends
            // the step. Calls are counted, not read from the stack pointer,
            // which the program may set itself (MOV SP at start-up).
            reached = lineStart(pc) && (!goal_.overCalls || goal_.depth <= 0);
            break;
        default:
            break;
        }
        if (!reached && (breakCells_[pc] & goal_.breakMask) && ++goal_.hits >= goal_.passes) reached = true;
        if (reached) {
            stop();
            return false;
        }
    }
    // The opcode is fetched before the step, which moves PC and may even change code memory state
    // seen afterwards.
    const uint8_t op = cpu_.code[pc];
    cpu_.step();
    if (goal_.overCalls) {
        // An interrupt entry counts like a call because its RETI counts as a return. A line that
        // calls a routine goes to depth 1 and back to 0, so lines inside the routine are passed
        // over; returning from the starting routine gives -1, and the caller's next line ends the
        // step.
        if (cpu_.lastWasInterrupt() || isCall(op))
            ++goal_.depth;
        else if (cpu_.lastWasReturn())
            --goal_.depth;
    }
    switch (goal_.kind) {
    case Goal::StepInstruction:
        stop();
        break;
    case Goal::UntilReturn:
        // A return pops two bytes. Started at SP 0x09, a nested call returns to 0x09 (difference
        // 0) and the run goes on; the routine's own return leaves 0x07 (difference -2) and stops
        // it. The signed 8-bit cast keeps the comparison right when SP wraps.
        if (cpu_.lastWasReturn() && int8_t(cpu_.sp() - goal_.sp) <= -2) stop();
        break;
    default:
        break;
    }
    return true;
}

// The budget is checked between instructions, so a slice can overrun by a few cycles. started_
// outlives the slice, so a resumed goal tests its stop conditions at once.
bool EmulatorTarget::service(uint64_t cycleBudget) {
    uint64_t end = cpu_.cycles + cycleBudget;
    while (running() && cpu_.cycles < end) {
        if (goal_.kind == Goal::Run) {
            // The fast path: the simulator checks the breakpoint cells itself,
            // and always executes the instruction it starts on.
            started_ = true;
            // A hit below the pass count just loops: the next run() executes the instruction at
            // the breakpoint and moves off it. With 3 passes, the first two hits continue and the
            // third stops.
            if (cpu_.run(end - cpu_.cycles, breakCells_.data(), goal_.breakMask) == StopReason::Breakpoint &&
                ++goal_.hits >= goal_.passes)
                stop();
            continue;
        }
        executeOne(!started_);
        started_ = true;
    }
    return running();
}

void EmulatorTarget::releaseLate() {
    for (auto& reply : held_)
        released_.push_back(std::move(reply));
    held_.clear();
}

std::vector<uint8_t> EmulatorTarget::handle(const Request& r) {
    {
        char line[96];
        std::snprintf(line, sizeof line, "code=%02X kind=%02X addr=%08X n=%zu%s", r.code, r.kind, r.address,
                      r.payload.size(), r.payload.empty() ? "" : " data=");
        std::string s = line;
        for (size_t i = 0; i < r.payload.size(); ++i) {
            std::snprintf(line, sizeof line, i ? " %02X" : "%02X", r.payload[i]);
            s += line;
        }
        log_.push_back(std::move(s));
    }
    // A silenced request is logged but has no effect on the target, unlike the reply faults at the
    // end, which apply after the command was carried out.
    if (faults_.silence > 0) {
        --faults_.silence;
        return {};
    }

    // The flag is taken before the count goes down, so with busyPolls at 2 two polls answer busy
    // and the third does not. Other requests report busy without using up the count.
    bool busy = faults_.busyPolls > 0;
    if (busy && r.code == 0 && r.kind == req::KindBusyPoll) --faults_.busyPolls;

    const bool isRead = r.kind == 2;
    // For reads the first payload byte is the wanted length, capped at kMaxData. Identity texts
    // treat 0 as a request for 64 bytes.
    const size_t n = r.payload.empty() ? 0 : std::min<size_t>(r.payload[0], kMaxData);
    const uint8_t p0 = r.payload.empty() ? 0 : r.payload[0];
    const uint8_t p1 = r.payload.size() < 2 ? 0 : r.payload[1];
    std::vector<uint8_t> data;
    bool known = true;
    // Start commands that arrive during a run or a power-down are echoed but start nothing, so the
    // current goal keeps its counts.
    bool commandWhileRunning = (running() || powerDown_) && r.code >= req::CmdRun && r.code <= req::CmdHere;

    switch (r.code) {
    case 0:
        switch (r.kind) {
        case req::KindDevice:
            data = text(id_.device, n ? n : 64);
            break;
        case req::KindSerial:
            data = text(id_.serial, n ? n : 64);
            break;
        case req::KindFirmware:
            data = text(id_.firmware, n ? n : 64);
            break;
        case req::KindLogic:
            data = text(id_.logic, n ? n : 64);
            break;
        case req::KindBusyPoll:
        case req::KindStatus:
        case req::KindVerify:
        case req::KindDetect:
            break;
        default:
            known = false;
            break;
        }
        break;
    case req::ReadIData:
    case req::ReadData:
    case req::ReadXData:
    case req::ReadCode:
    case req::ReadBit:
    case req::ReadConfig:
        data = readData(r, n);
        break;
    case req::ReadPC:
        data = {uint8_t(cpu_.pc), uint8_t(cpu_.pc >> 8)};
        break;
    case req::ReadState:
        data = {0x01};
        break; // target powered
    case req::ReadPerf: {
        uint32_t t = lastRunTime();
        data = {uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16), uint8_t(t >> 24)};
        break;
    }
    case req::ReadMessage:
        data = {message_};
        // Cleared before the status is built, so the reply that delivers the number no longer
        // reports a waiting message.
        message_ = 0;
        break;
    case req::ReadDptr:
        data = {0, 0};
        break; // the 8052 core has one data pointer
    case req::EmulFunction:
        data = {0, 0, 0, 0};
        break;
    case req::HardwareCfg:
        data = {0x01};
        break; // run time readable while running
    case req::WriteIData:
    case req::WriteData:
    case req::WriteXData:
    case req::WriteCode:
    case req::WriteConfig:
    case req::WriteBBP: {
        writeData(r);
        if (r.code == req::WriteConfig || r.code == req::WriteBBP) {
            data = r.payload;
        } else {
            // The answer is a read-back of what the target now holds. The matching read code lies
            // 0x10 below the write code, 0x33 giving 0x23; configuration and line map writes have
            // no such partner and echo their payload.
            Request back = r;
            back.code = uint8_t(r.code - 0x10);
            data = readData(back, r.payload.size());
        }
        break;
    }
    case req::WritePC:
        cpu_.pc = uint16_t(p0 | p1 << 8);
        data = r.payload;
        break;
    case req::WriteBP: {
        // value byte, then a mask of the bits to keep
        uint8_t& cell = breakCells_[uint16_t(r.address)];
        // A cell of 0x80 with value 0x01 and keep mask 0x80 becomes 0x81, so one kind of
        // breakpoint can change without disturbing the other.
        cell = uint8_t((cell & p1) | (p0 & ~p1));
        data = r.payload;
        break;
    }
    case req::ClrBP:
        for (uint8_t& c : breakCells_)
            c = p1 == 0x73 ? uint8_t(c & ~kCellGroup) : 0;
        data = r.payload;
        break;
    case req::SetConfig:
        data = r.payload;
        break;
    case req::CmdRun:
    case req::CmdTrace:
    case req::CmdStep:
    case req::CmdRtn:
    case req::CmdHere: {
        data = r.payload;
        if (commandWhileRunning) break;
        Goal g;
        g.sp = cpu_.sp();
        g.breakMask = breakMask(0);
        // With an empty line map a line step could not find a line to end on, so source steps fall
        // back to instruction steps.
        bool lines = std::any_of(lineMap_.begin(), lineMap_.end(), [](uint8_t b) { return b != 0; });
        switch (r.code) {
        case req::CmdRun:
            g.kind = Goal::Run;
            g.passes = std::max<int>(1, p0);
            g.breakMask = breakMask(p1);
            break;
        case req::CmdTrace:
            g.kind = p0 == 1 && lines ? Goal::UntilLine : Goal::StepInstruction;
            break;
        case req::CmdStep: {
            uint8_t op = cpu_.code[cpu_.pc];
            if (p0 == 1 && lines) {
                g.kind = Goal::UntilLine;
                g.overCalls = true;
            } else if (isCall(op)) {
                g.kind = Goal::StepOver;
                // The return address is the one behind the call: a three-byte LCALL at 0x0100
                // gives 0x0103.
                g.address = uint16_t(cpu_.pc + isa51::byOpcode(op).length);
            } else {
                g.kind = Goal::StepInstruction;
            }
            break;
        }
        case req::CmdRtn:
            g.kind = Goal::UntilReturn;
            break;
        case req::CmdHere:
            g.kind = Goal::Here;
            g.address = uint16_t(r.address);
            break;
        }
        startGoal(g);
        break;
    }
    case req::CmdRst:
        resetCore();
        break;
    case req::CmdMoni:
        stop();
        break;
    // Breakpoints and lines are always cleared, code only when the first payload byte is non-zero.
    // The configuration space is kept.
    case req::CmdInit:
        resetCore();
        std::fill(breakCells_.begin(), breakCells_.end(), 0);
        std::fill(lineMap_.begin(), lineMap_.end(), 0);
        if (p0) std::fill(cpu_.code.begin(), cpu_.code.end(), 0xFF);
        data = r.payload;
        break;
    case req::CmdSetPrg:
        downloading_ = true;
        break;
    case req::CmdClrPrg:
        downloading_ = false;
        break;
    default:
        // Requests this emulator has no use for: reads give zeros, writes are taken.
        if (r.code >= 0x20 && r.code <= 0x5F)
            data = isRead ? std::vector<uint8_t>(n, 0) : r.payload;
        else
            known = false;
        break;
    }

    // An unknown request replaces just the three state bits; the busy and protocol flags stay.
    uint8_t status = known ? statusByte(busy) : uint8_t((statusByte(busy) & ~7) | uint8_t(State::NoAction));
    // A one-time state is over once a status query has seen it. The target-reset
    // state also passes with a detection request: a driver waiting for the
    // emulator to settle sends those and nothing else until it leaves state 5.
    if (r.code == 0 && (r.kind == req::KindStatus || (r.kind == req::KindDetect && oneShot_ == State::Reset)))
        oneShot_ = State::Stopped;
    uint8_t echo = r.checksum;
    if (faults_.wrongEcho > 0) {
        --faults_.wrongEcho;
        echo = uint8_t(echo + 1);
    }
    std::vector<uint8_t> reply = encodeReply(echo, status, r.address, data);
    if (faults_.badChecksum > 0) {
        --faults_.badChecksum;
        // Changed after encoding, so the rest of the frame still matches the original checksum.
        reply.back() = uint8_t(reply.back() + 1);
    }
    if (faults_.shortFrame > 0) {
        --faults_.shortFrame;
        reply.resize(reply.size() - 2);
    }
    if (faults_.late > 0) {
        --faults_.late;
        // The caller gets an empty result, as with silence, but the finished reply waits here for
        // releaseLate().
        held_.push_back(std::move(reply));
        return {};
    }
    return reply;
}

} // namespace kiv::emu
