/*
 * Interprets 8051 machine code: run() executes instructions until a cycle budget is spent or a
 * breakpoint is reached, and step() is a run of one cycle. Each pass of the loop first tries to
 * enter an interrupt, then dispatches on the opcode to its own instantiation of execute(). That
 * moves time forward through tick() before it touches registers, so timers, the serial transmitter
 * and the interrupt samples see the state from before the instruction's writes. tickWork_ lets
 * tick() skip this work when nothing counts and the samples have settled, so code that changes
 * timer or serial control must call refreshTickWork().
 */
#include "emulator/Cpu8051.h"

#include "tools/isa51/Isa51.h"

// The run loop holds every instruction's code inline, its registers in
// locals. The sanitizer build only checks it and compiles it far faster
// without the forced inlining.
#ifdef __SANITIZE_ADDRESS__
#define KIV_HOT
#else
#define KIV_HOT [[gnu::always_inline]]
#endif

namespace kiv::emu {
namespace {

// Entry n is 1 when n has an odd number of one bits. Each macro level covers two more bits, and
// passing n ^ 1 inverts a whole block: P2(0) gives 0, 1, 1, 0 for the values 0 to 3.
constexpr uint8_t kParity[256] = {
#define P2(n) n, n ^ 1, n ^ 1, n
#define P4(n) P2(n), P2(n ^ 1), P2(n ^ 1), P2(n)
#define P6(n) P4(n), P4(n ^ 1), P4(n ^ 1), P4(n)
    P6(0), P6(1), P6(1), P6(0)
#undef P6
#undef P4
#undef P2
};

// The bit of tickWork_ that says a timer runs or a transmission is under way.
constexpr uint8_t kCounting = 0x80;

// SFR slots relative to 0x80.
constexpr int kSP = 0x01, kDPL = 0x02, kDPH = 0x03, kPCON = 0x07, kTCON = 0x08, kTMOD = 0x09, kTL0 = 0x0A,
              kTL1 = 0x0B, kTH0 = 0x0C, kTH1 = 0x0D, kSCON = 0x18, kP2 = 0x20, kIE = 0x28, kIP = 0x38,
              kPSW = 0x50, kACC = 0x60, kB = 0x70, kP3 = 0x30;

// Interrupt sources in polling order: request flag (register slot, bit mask),
// enable bit in IE, priority bit in IP, vector.
struct Source {
    int reg;
    uint8_t flag;
    // The same mask selects the source's priority bit in IP, so the two registers must keep
    // matching bit positions for these sources.
    uint8_t enable;
    uint16_t vector;
    // False for the serial source, whose two flags share one vector: the handler has to read SCON
    // to learn which of them is set, and clears it itself.
    bool clearOnEntry;
};
// The order decides which request wins when several of the same priority are pending.
constexpr Source kSources[5] = {
    {kTCON, 0x02, 0x01, 0x03, true},  // IE0
    {kTCON, 0x20, 0x02, 0x0B, true},  // TF0
    {kTCON, 0x08, 0x04, 0x13, true},  // IE1
    {kTCON, 0x80, 0x08, 0x1B, true},  // TF1
    {kSCON, 0x03, 0x10, 0x23, false}, // RI or TI
};

} // namespace

// Both memories span the full 64K, so a 16-bit address can index them without a bounds check. Code
// bytes that are never loaded read as 0xFF.
Cpu8051::Cpu8051() : code(0x10000, 0xFF), xdata(0x10000, 0) {
    reset();
}

// Restarts the processor state but leaves internal RAM, xdata, code, the cycle count and the
// transmitted text as they were.
void Cpu8051::reset() {
    sfr_.fill(0);
    // Port latches start high. For P3 this also matters to the timers, whose gate inputs are read
    // from its bits 2 and 3.
    sfr_[0x00] = sfr_[0x10] = sfr_[kP2] = sfr_[kP3] = 0xFF;
    // push() increments before storing, so the first byte pushed lands at 0x08.
    sfr_[kSP] = 0x07;
    pc = 0;
    inService_ = 0;
    polled_[0] = polled_[1] = sampled_[0] = sampled_[1] = 0;
    holdInterrupt_ = false;
    lastReturn_ = false;
    txRemaining_ = 0;
    refreshTickWork();
}

// Chooses how much work tick() does. While a timer may run (TR0 or TR1 set, or timer 0 in mode 3)
// or a transmission is pending, it is the full count. Otherwise the value 2 is a countdown of the
// instructions needed for the latest TCON and SCON to pass through sampled_ into polled_, after
// which tick() only adds cycles.
void Cpu8051::refreshTickWork() {
    const bool counting = (sfr_[kTCON] & 0x50) || (sfr_[kTMOD] & 3) == 3 || txRemaining_ != 0;
    tickWork_ = counting ? kCounting : 2;
}

uint8_t Cpu8051::readDirect(uint8_t addr) const {
    if (addr < 0x80) return iram_[addr];
    switch (addr) {
    case sfr::PSW:
        // Parity is derived from ACC at the moment of reading, so instructions that change ACC
        // need not update PSW, and whatever was stored in bit 0 is ignored.
        return uint8_t((sfr_[kPSW] & 0xFE) | kParity[sfr_[kACC]]);
    case sfr::SBUF:
        // SBUF is two registers at one address: reads take the received byte, while writes start a
        // transmission.
        return receiveBuffer;
    default:
        return sfr_[addr & 0x7F];
    }
}

void Cpu8051::writeDirect(uint8_t addr, uint8_t v) {
    if (addr < 0x80) {
        iram_[addr] = v;
        return;
    }
    switch (addr) {
    case sfr::SBUF:
        startTransmit(v);
        return;
    case sfr::IE:
    case sfr::IP:
        // The flag makes the next step skip its interrupt check, so one more instruction runs
        // after a write to IE or IP.
        holdInterrupt_ = true;
        break;
    case sfr::TCON:
    case sfr::TMOD:
    case sfr::SCON:
        // Store first: refreshTickWork() decides from the stored registers.
        sfr_[addr & 0x7F] = v;
        refreshTickWork();
        return;
    default:
        break;
    }
    sfr_[addr & 0x7F] = v;
}

// Bits below 0x80 live in RAM bytes 0x20 to 0x2F, eight to a byte, so bit 0x0F is bit 7 of byte
// 0x21. Higher numbers carry the register address in their upper five bits: 0xD7 is bit 7 of 0xD0,
// the carry in PSW.
bool Cpu8051::readBit(uint8_t b) const {
    uint8_t byte = b < 0x80 ? iram_[0x20 + (b >> 3)] : readDirect(b & 0xF8);
    return (byte >> (b & 7)) & 1;
}

void Cpu8051::writeBit(uint8_t b, bool v) {
    uint8_t mask = uint8_t(1u << (b & 7));
    if (b < 0x80) {
        uint8_t& byte = iram_[0x20 + (b >> 3)];
        byte = v ? byte | mask : byte & ~mask;
        return;
    }
    uint8_t addr = b & 0xF8;
    // Read-modify-write works on the latch, never the receive buffer.
    uint8_t old = addr == sfr::PSW ? readDirect(addr) : sfr_[addr & 0x7F];
    uint8_t nv = uint8_t(v ? old | mask : old & ~mask);
    // This path stores into sfr_ itself, so it has to repeat the side effects of writeDirect().
    // TMOD is missing from the check below because its address, 0x89, is not a multiple of 8 and
    // so has no bit addresses.
    if (addr == sfr::IE || addr == sfr::IP) holdInterrupt_ = true;
    sfr_[addr & 0x7F] = nv;
    if (addr == sfr::TCON || addr == sfr::SCON) refreshTickWork();
}

// The stack lives in iram_ and can grow past 0x7F, where direct addresses would mean registers
// instead. SP is eight bits wide and wraps from 0xFF to 0x00.
void Cpu8051::push(uint8_t v) {
    iram_[++sfr_[kSP]] = v;
}

uint8_t Cpu8051::pop() {
    return iram_[sfr_[kSP]--];
}

// Overflow is set when the carries out of bit 6 and bit 7 differ. For 0x7F + 0x01 there is a carry
// out of bit 6 but none out of bit 7, so OV is set and the result 0x80 has changed sign; AC is set
// too, as 0xF + 1 leaves the low nibble.
KIV_HOT inline void Cpu8051::add(uint8_t v, bool carry) {
    unsigned a = sfr_[kACC], c = carry ? 1 : 0;
    unsigned sum = a + v + c;
    bool ac = ((a & 0x0F) + (v & 0x0F) + c) > 0x0F;
    bool c6 = ((a & 0x7F) + (v & 0x7F) + c) > 0x7F;
    bool cy = sum > 0xFF;
    sfr_[kACC] = uint8_t(sum);
    // The mask 0x3B clears CY, AC and OV and keeps the other bits, among them the register bank
    // selection.
    sfr_[kPSW] = uint8_t((sfr_[kPSW] & 0x3B) | (cy ? 0x80 : 0) | (ac ? 0x40 : 0) | (cy != c6 ? 0x04 : 0));
}

// Works like add() with borrows. For 0x80 - 0x01 with no borrow coming in, bit 7 needs no borrow
// but the low seven bits do, so OV is set and ACC becomes 0x7F.
KIV_HOT inline void Cpu8051::subb(uint8_t v) {
    // The incoming carry is read here, before the local cy on the next line hides the member of
    // that name.
    unsigned a = sfr_[kACC], c = cy() ? 1 : 0;
    bool cy = a < unsigned(v) + c;
    bool ac = (a & 0x0F) < (v & 0x0Fu) + c;
    bool b6 = (a & 0x7F) < (v & 0x7Fu) + c;
    sfr_[kACC] = uint8_t(a - v - c);
    sfr_[kPSW] = uint8_t((sfr_[kPSW] & 0x3B) | (cy ? 0x80 : 0) | (ac ? 0x40 : 0) | (cy != b6 ? 0x04 : 0));
}

// Appends the byte to the output at once; only the transmit flag TI waits. txRemaining_ counts
// oscillator periods in modes 0 and 2, where advance() lowers it, and timer 1 overflows in modes 1
// and 3, where timer1Overflow() does.
void Cpu8051::startTransmit(uint8_t v) {
    transmitted.push_back(char(v));
    uint8_t scon = sfr_[kSCON];
    bool smod = sfr_[kPCON] & 0x80;
    switch (scon >> 6) {
    case 0:
        txRemaining_ = 8 * 12;
        break; // one bit per machine cycle
    case 1:
        // Without SMOD that is 320 overflows. With timer 1 reloading from 0xFD every 3 cycles, the
        // byte takes 960 machine cycles.
        txRemaining_ = 10 * (smod ? 16 : 32);
        break; // start, 8 data, stop
    case 2:
        // Without SMOD that is 704 periods; at 12 per machine cycle TI is set in the 59th.
        txRemaining_ = 11 * (smod ? 32 : 64);
        break; // oscillator / 64 or / 32
    case 3:
        txRemaining_ = 11 * (smod ? 16 : 32);
        break;
    }
    refreshTickWork();
}

// Clocks the serial port in the modes that take their rate from timer 1, and sets TI when the last
// overflow of the frame arrives.
void Cpu8051::timer1Overflow() {
    uint8_t mode = sfr_[kSCON] >> 6;
    if (txRemaining_ > 0 && (mode == 1 || mode == 3) && --txRemaining_ == 0) sfr_[kSCON] |= 0x02;
}

void Cpu8051::tickTimer0(int n) {
    // tcon is a snapshot for testing the run bits. Overflow flags are set in sfr_ itself, where
    // the sampling code reads them.
    uint8_t tmod = sfr_[kTMOD], tcon = sfr_[kTCON];
    // With GATE set, the timer counts only while bit 2 of the P3 latch is high.
    bool gateOpen = !(tmod & 0x08) || (sfr_[kP3] & 0x04);
    // Counting external pulses: there are none. In mode 3 that is TL0 alone;
    // TH0 always counts machine cycles.
    bool counter = tmod & 0x04;
    if (counter && (tmod & 3) != 3) return;
    uint8_t& tl = sfr_[kTL0];
    uint8_t& th = sfr_[kTH0];
    switch (tmod & 3) {
    case 0:
        if (!(tcon & 0x10) || !gateOpen) return;
        for (int i = 0; i < n; ++i) {
            // A 13-bit count: TL supplies the low five bits and keeps its upper three unchanged.
            // From TL = 0xFF the next value is 0xE0 and TH goes up by one.
            tl = uint8_t((tl & 0xE0) | ((tl + 1) & 0x1F));
            if ((tl & 0x1F) == 0 && ++th == 0) sfr_[kTCON] |= 0x20;
        }
        break;
    case 1:
        if (!(tcon & 0x10) || !gateOpen) return;
        for (int i = 0; i < n; ++i)
            if (++tl == 0 && ++th == 0) sfr_[kTCON] |= 0x20;
        break;
    case 2:
        if (!(tcon & 0x10) || !gateOpen) return;
        // TL reloads from TH as it wraps, so TH = 0xFD gives an overflow every 3 cycles: 0xFE,
        // 0xFF, then reload.
        for (int i = 0; i < n; ++i)
            if (++tl == 0) {
                tl = th;
                sfr_[kTCON] |= 0x20;
            }
        break;
    case 3:
        // TL0 is an 8-bit timer under TR0; TH0 one under TR1 that owns TF1.
        if ((tcon & 0x10) && gateOpen && !counter)
            for (int i = 0; i < n; ++i)
                if (++tl == 0) sfr_[kTCON] |= 0x20;
        if (tcon & 0x40)
            for (int i = 0; i < n; ++i)
                if (++th == 0) sfr_[kTCON] |= 0x80;
        break;
    }
}

// Besides setting TF1, each overflow is passed to the serial port, which is why cycles are stepped
// one by one.
void Cpu8051::tickTimer1(int n) {
    uint8_t tmod = sfr_[kTMOD], tcon = sfr_[kTCON];
    if ((tmod & 0x30) == 0x30 || (tmod & 0x40)) return; // mode 3 holds; no external pulses
    // With timer 0 in mode 3, timer 1 runs whenever it is in a running mode but
    // TF1 belongs to TH0.
    bool t0mode3 = (tmod & 3) == 3;
    bool run = t0mode3 || (tcon & 0x40);
    bool gateOpen = !(tmod & 0x80) || (sfr_[kP3] & 0x08);
    if (!run || !gateOpen) return;
    uint8_t& tl = sfr_[kTL1];
    uint8_t& th = sfr_[kTH1];
    for (int i = 0; i < n; ++i) {
        bool overflow = false;
        switch ((tmod >> 4) & 3) {
        case 0:
            tl = uint8_t((tl & 0xE0) | ((tl + 1) & 0x1F));
            overflow = (tl & 0x1F) == 0 && ++th == 0;
            break;
        case 1:
            overflow = ++tl == 0 && ++th == 0;
            break;
        case 2:
            if (++tl == 0) {
                tl = th;
                overflow = true;
            }
            break;
        }
        if (overflow) {
            // In this mode TF1 reports TH0, but the overflow must still reach the serial port, or
            // transmissions in modes 1 and 3 would stall.
            if (!t0mode3) sfr_[kTCON] |= 0x80;
            timer1Overflow();
        }
    }
}

void Cpu8051::advance(int n) {
    // Timer 0 in mode 3 is tested separately because timer 1 then runs without TR1.
    if (sfr_[kTCON] & 0x50 || (sfr_[kTMOD] & 3) == 3) {
        tickTimer0(n);
        tickTimer1(n);
    }
    if (txRemaining_ > 0) {
        uint8_t mode = sfr_[kSCON] >> 6;
        if (mode == 0 || mode == 2) {
            txRemaining_ -= 12 * n;
            // A long instruction can take the count below zero. It is clamped because
            // refreshTickWork() treats any nonzero value as a transmission still under way.
            if (txRemaining_ <= 0) {
                txRemaining_ = 0;
                sfr_[kSCON] |= 0x02;
            }
        }
    }
}

// Interrupt flags are sampled once per machine cycle and the samples are
// polled in the following cycle, so what the end of an instruction acts on is
// the sample of its next-to-last cycle (for a one-cycle instruction, the last
// cycle of the one before). Register writes land after the last sample.
KIV_HOT inline void Cpu8051::tick(Live& r, int n) {
    r.cycles += uint64_t(n);
    if (!tickWork_) return;
    if (tickWork_ & kCounting) {
        tickCounting(n);
        return;
    }
    // Nothing counts: every sample of this instruction is the present state,
    // and two instructions after the last write the samples are all alike.
    --tickWork_;
    // With two or more cycles, the next-to-last one lies inside this instruction and sees the
    // present registers. A one-cycle instruction has to use the sample left by the one before.
    polled_[0] = n >= 2 ? sfr_[kTCON] : sampled_[0];
    polled_[1] = n >= 2 ? sfr_[kSCON] : sampled_[1];
    sampled_[0] = sfr_[kTCON];
    sampled_[1] = sfr_[kSCON];
}

// Splits the instruction at its next-to-last cycle, so that a flag raised in the final cycle
// reaches sampled_ but not yet polled_. That delays its interrupt by one more instruction.
void Cpu8051::tickCounting(int n) {
    if (n >= 2) {
        advance(n - 1);
        polled_[0] = sfr_[kTCON];
        polled_[1] = sfr_[kSCON];
        advance(1);
    } else {
        polled_[0] = sampled_[0];
        polled_[1] = sampled_[1];
        advance(n);
    }
    sampled_[0] = sfr_[kTCON];
    sampled_[1] = sfr_[kSCON];
    // Once no transmission is pending, this drops to the short countdown if the timers are stopped
    // too. The countdown still carries a TI set in the last cycle through to polled_.
    if (txRemaining_ == 0) refreshTickWork();
}

// Takes at most one interrupt and returns whether it did. Requests come from the polled samples,
// while enables and priorities come from the current registers. Bit 1 of inService_ marks a
// running high-priority handler and bit 0 a low-priority one.
bool Cpu8051::enterInterrupt() {
    uint8_t ie = sfr_[kIE];
    if (!(ie & 0x80) || inService_ & 2) return false;
    uint8_t ip = sfr_[kIP];
    for (int level = 1; level >= 0; --level) {
        // A low-priority request waits for any running handler. A high-priority one is held back
        // just by its own level, tested at the top, so it can interrupt a low-priority handler.
        if (level == 0 && inService_) return false;
        for (const Source& s : kSources) {
            if (!(ie & s.enable) || !(polled_[s.reg == kTCON ? 0 : 1] & s.flag)) continue;
            if (((ip & s.enable) != 0) != (level == 1)) continue;
            if (s.clearOnEntry) {
                sfr_[s.reg] &= uint8_t(~s.flag);
                // The cleared flag must also leave the samples, or the same request could be taken
                // again. OR keeps the counting bit if it is set.
                tickWork_ |= 2;
            }
            // Low byte first, so the high byte ends on top, where RET and RETI pop it first. ACALL
            // and LCALL use the same order.
            push(uint8_t(pc));
            push(uint8_t(pc >> 8));
            pc = s.vector;
            inService_ |= uint8_t(1 << level);
            return true;
        }
    }
    return false;
}

// One instruction, its length and cycles taken from the table at compile time
// so that the next PC never waits for a table lookup.
template <int Op> KIV_HOT inline void Cpu8051::execute(Live& r) {
    constexpr uint8_t op = Op;
    constexpr int length = isa51::byOpcode(op).length, cyclesTaken = isa51::byOpcode(op).cycles;
    const uint8_t* c = r.code;
    // Both operand bytes are fetched whatever the length. The cast wraps the address at 64K, so an
    // opcode at 0xFFFF takes its operand from 0x0000.
    const uint8_t b1 = c[uint16_t(r.pc + 1)];
    const uint8_t b2 = c[uint16_t(r.pc + 2)];
    uint16_t next = uint16_t(r.pc + length);
    // Timers count through the instruction's cycles before its writes land, the
    // way the hardware's register writes come at the end of the last cycle.
    tick(r, cyclesTaken);
    uint8_t& acc = sfr_[kACC];
    uint8_t& psw = sfr_[kPSW];
    // Branch offsets are signed and count from the following instruction: at 0x0100 a two-byte
    // jump with offset 0xFE goes to 0x0102 - 2, which is itself.
    auto rel = [&](uint8_t d) { return uint16_t(next + int8_t(d)); };

    // op is a compile-time constant, so each instantiation needs just the one case that matches
    // it.
    switch (op) {
    case 0x00:
        break; // NOP
    case 0x01:
    case 0x21:
    case 0x41:
    case 0x61:
    case 0x81:
    case 0xA1:
    case 0xC1:
    case 0xE1: // AJMP
        // The target keeps the 2K block of the following instruction, and the opcode's top three
        // bits supply address bits 8 to 10. With next = 0x0802, opcode 0x61 and operand 0x34 the
        // jump goes to 0x0B34.
        next = uint16_t((next & 0xF800) | (op >> 5) << 8 | b1);
        break;
    case 0x11:
    case 0x31:
    case 0x51:
    case 0x71:
    case 0x91:
    case 0xB1:
    case 0xD1:
    case 0xF1: // ACALL
        push(uint8_t(next));
        push(uint8_t(next >> 8));
        next = uint16_t((next & 0xF800) | (op >> 5) << 8 | b1);
        break;
    case 0x02:
        next = uint16_t(b1 << 8 | b2);
        break; // LJMP
    case 0x12: // LCALL
        push(uint8_t(next));
        push(uint8_t(next >> 8));
        next = uint16_t(b1 << 8 | b2);
        break;
    case 0x03:
        acc = uint8_t(acc >> 1 | acc << 7);
        break;   // RR
    case 0x13: { // RRC
        bool c0 = acc & 1;
        acc = uint8_t(acc >> 1 | (cy() ? 0x80 : 0));
        setCy(c0);
        break;
    }
    case 0x23:
        acc = uint8_t(acc << 1 | acc >> 7);
        break;   // RL
    case 0x33: { // RLC
        bool c7 = acc & 0x80;
        acc = uint8_t(acc << 1 | (cy() ? 1 : 0));
        setCy(c7);
        break;
    }
    case 0x04:
        ++acc;
        break;
    case 0x05:
        writeDirect(b1, uint8_t(readDirect(b1) + 1));
        break;
    case 0x06:
    case 0x07:
        // Indirect access indexes iram_ directly, so an address of 0x80 or above reaches upper RAM
        // and not the registers that readDirect() and writeDirect() would select.
        ++iram_[R(op & 1)];
        break;
    case 0x08 ... 0x0F:
        ++R(op & 7);
        break;
    case 0x14:
        --acc;
        break;
    case 0x15:
        writeDirect(b1, uint8_t(readDirect(b1) - 1));
        break;
    case 0x16:
    case 0x17:
        --iram_[R(op & 1)];
        break;
    case 0x18 ... 0x1F:
        --R(op & 7);
        break;
    case 0x10: // JBC
        if (readBit(b1)) {
            writeBit(b1, false);
            next = rel(b2);
        }
        break;
    case 0x20:
        if (readBit(b1)) next = rel(b2);
        break; // JB
    case 0x30:
        if (!readBit(b1)) next = rel(b2);
        break; // JNB
    case 0x22: // RET
    case 0x32: // RETI
        // Two statements, because the order of two pop() calls within one expression is not
        // defined and would decide which byte becomes the high one.
        next = uint16_t(pop() << 8);
        next = uint16_t(next | pop());
        if (op == 0x32) {
            // Ends the innermost handler. If a high-priority one interrupted a low-priority one,
            // inService_ goes from 3 to 1 and the lower stays marked as running.
            if (inService_ & 2)
                inService_ &= 1;
            else
                inService_ = 0;
            // One instruction of the interrupted program runs before another interrupt can be
            // entered.
            holdInterrupt_ = true;
        }
        lastReturn_ = true;
        break;
    case 0x24:
        add(b1, false);
        break;
    case 0x25:
        add(readDirect(b1), false);
        break;
    case 0x26:
    case 0x27:
        add(iram_[R(op & 1)], false);
        break;
    case 0x28 ... 0x2F:
        add(R(op & 7), false);
        break;
    case 0x34:
        add(b1, cy());
        break;
    case 0x35:
        add(readDirect(b1), cy());
        break;
    case 0x36:
    case 0x37:
        add(iram_[R(op & 1)], cy());
        break;
    case 0x38 ... 0x3F:
        add(R(op & 7), cy());
        break;
    case 0x40:
        if (cy()) next = rel(b1);
        break;
    case 0x50:
        if (!cy()) next = rel(b1);
        break;
    case 0x60:
        if (acc == 0) next = rel(b1);
        break;
    case 0x70:
        if (acc != 0) next = rel(b1);
        break;
    case 0x80:
        next = rel(b1);
        break;
    // ORL / ANL / XRL on a direct byte read the latch, not a port's pins.
    case 0x42:
        writeDirect(b1, uint8_t(readDirect(b1) | acc));
        break;
    case 0x43:
        writeDirect(b1, uint8_t(readDirect(b1) | b2));
        break;
    case 0x44:
        acc |= b1;
        break;
    case 0x45:
        acc |= readDirect(b1);
        break;
    case 0x46:
    case 0x47:
        acc |= iram_[R(op & 1)];
        break;
    case 0x48 ... 0x4F:
        acc |= R(op & 7);
        break;
    case 0x52:
        writeDirect(b1, uint8_t(readDirect(b1) & acc));
        break;
    case 0x53:
        writeDirect(b1, uint8_t(readDirect(b1) & b2));
        break;
    case 0x54:
        acc &= b1;
        break;
    case 0x55:
        acc &= readDirect(b1);
        break;
    case 0x56:
    case 0x57:
        acc &= iram_[R(op & 1)];
        break;
    case 0x58 ... 0x5F:
        acc &= R(op & 7);
        break;
    case 0x62:
        writeDirect(b1, uint8_t(readDirect(b1) ^ acc));
        break;
    case 0x63:
        writeDirect(b1, uint8_t(readDirect(b1) ^ b2));
        break;
    case 0x64:
        acc ^= b1;
        break;
    case 0x65:
        acc ^= readDirect(b1);
        break;
    case 0x66:
    case 0x67:
        acc ^= iram_[R(op & 1)];
        break;
    case 0x68 ... 0x6F:
        acc ^= R(op & 7);
        break;
    case 0x72:
        setCy(cy() || readBit(b1));
        break;
    case 0x82:
        setCy(cy() && readBit(b1));
        break;
    case 0xA0:
        setCy(cy() || !readBit(b1));
        break;
    case 0xB0:
        setCy(cy() && !readBit(b1));
        break;
    case 0x73:
        next = uint16_t(acc + dptr());
        break; // JMP @A+DPTR
    case 0x74:
        acc = b1;
        break;
    case 0x75:
        writeDirect(b1, b2);
        break;
    case 0x76:
    case 0x77:
        iram_[R(op & 1)] = b1;
        break;
    case 0x78 ... 0x7F:
        R(op & 7) = b1;
        break;
    case 0x83:
        // The base is the address after this one-byte instruction, which next already holds.
        acc = c[uint16_t(next + acc)];
        break; // MOVC A,@A+PC
    case 0x93:
        acc = c[uint16_t(dptr() + acc)];
        break;   // MOVC A,@A+DPTR
    case 0x84: { // DIV AB
        uint8_t b = sfr_[kB];
        // Clears CY and OV. Division by zero then sets OV and leaves ACC and B unchanged.
        psw &= 0x7B;
        if (b == 0) {
            psw |= 0x04;
        } else {
            uint8_t q = uint8_t(acc / b), r = uint8_t(acc % b);
            acc = q;
            sfr_[kB] = r;
        }
        break;
    }
    case 0xA4: { // MUL AB
        // 200 * 2 is 0x190: ACC gets 0x90, B gets 0x01, and OV is set because the product does not
        // fit in one byte. CY is cleared either way.
        unsigned p = unsigned(acc) * sfr_[kB];
        acc = uint8_t(p);
        sfr_[kB] = uint8_t(p >> 8);
        psw = uint8_t((psw & 0x7B) | (p > 0xFF ? 0x04 : 0));
        break;
    }
    case 0x85:
        writeDirect(b2, readDirect(b1));
        break; // source first
    case 0x86:
    case 0x87:
        writeDirect(b1, iram_[R(op & 1)]);
        break;
    case 0x88 ... 0x8F:
        writeDirect(b1, R(op & 7));
        break;
    case 0x90:
        sfr_[kDPH] = b1;
        sfr_[kDPL] = b2;
        break;
    case 0x92:
        writeBit(b1, cy());
        break;
    case 0x94:
        subb(b1);
        break;
    case 0x95:
        subb(readDirect(b1));
        break;
    case 0x96:
    case 0x97:
        subb(iram_[R(op & 1)]);
        break;
    case 0x98 ... 0x9F:
        subb(R(op & 7));
        break;
    case 0xA2:
        setCy(readBit(b1));
        break;
    case 0xA3: {
        uint16_t d = uint16_t(dptr() + 1);
        sfr_[kDPH] = uint8_t(d >> 8);
        sfr_[kDPL] = uint8_t(d);
        break;
    }
    case 0xA5:
        break; // undefined: treated as a one-cycle no-operation
    case 0xA6:
    case 0xA7:
        iram_[R(op & 1)] = readDirect(b1);
        break;
    case 0xA8 ... 0xAF:
        R(op & 7) = readDirect(b1);
        break;
    case 0xB2:
        writeBit(b1, !readBit(b1));
        break;
    case 0xB3:
        setCy(!cy());
        break;
    case 0xB4:
        // The compare-and-jump group sets CY when the first operand is below the second, both
        // unsigned, whether or not the jump is taken.
        setCy(acc < b1);
        if (acc != b1) next = rel(b2);
        break;
    case 0xB5: {
        uint8_t v = readDirect(b1);
        setCy(acc < v);
        if (acc != v) next = rel(b2);
        break;
    }
    case 0xB6:
    case 0xB7: {
        uint8_t v = iram_[R(op & 1)];
        setCy(v < b1);
        if (v != b1) next = rel(b2);
        break;
    }
    case 0xB8 ... 0xBF: {
        uint8_t v = R(op & 7);
        setCy(v < b1);
        if (v != b1) next = rel(b2);
        break;
    }
    case 0xC0: { // PUSH: SP moves first, so PUSH SP stores the new value
        uint8_t s = ++sfr_[kSP];
        iram_[s] = readDirect(b1);
        break;
    }
    case 0xD0: {
        // SP is lowered before the write, so when the target is SP itself the popped value is what
        // remains.
        uint8_t v = pop();
        writeDirect(b1, v);
        break;
    }
    case 0xC2:
        writeBit(b1, false);
        break;
    case 0xC3:
        setCy(false);
        break;
    case 0xD2:
        writeBit(b1, true);
        break;
    case 0xD3:
        setCy(true);
        break;
    case 0xC4:
        acc = uint8_t(acc << 4 | acc >> 4);
        break;
    case 0xC5: {
        uint8_t v = readDirect(b1);
        writeDirect(b1, acc);
        acc = v;
        break;
    }
    case 0xC6:
    case 0xC7: {
        uint8_t& m = iram_[R(op & 1)];
        uint8_t v = m;
        m = acc;
        acc = v;
        break;
    }
    case 0xC8 ... 0xCF: {
        uint8_t& m = R(op & 7);
        uint8_t v = m;
        m = acc;
        acc = v;
        break;
    }
    case 0xD4: { // DA A
        // Adjusts a sum of two packed decimal bytes. 58 + 67 is 0x58 + 0x67 = 0xBF; the low digit
        // is above 9, so adding 6 gives 0xC5, and the high digit is too, so adding 0x60 gives
        // 0x125. ACC becomes 0x25 with CY set, which reads as 125. CY is set when needed but never
        // cleared here.
        unsigned v = acc;
        bool carry = cy();
        if ((v & 0x0F) > 9 || (psw & 0x40)) {
            v += 6;
            if (v > 0xFF) carry = true;
        }
        if (((v >> 4) & 0x1F) > 9 || carry) {
            v += 0x60;
            if (v > 0xFF) carry = true;
        }
        acc = uint8_t(v);
        setCy(carry);
        break;
    }
    case 0xD5: {
        // Decrements before testing, so a counter that starts at 0 wraps to 0xFF and the loop
        // makes 256 passes. The flags are untouched.
        uint8_t v = uint8_t(readDirect(b1) - 1);
        writeDirect(b1, v);
        if (v != 0) next = rel(b2);
        break;
    }
    case 0xD6:
    case 0xD7: {
        uint8_t& m = iram_[R(op & 1)];
        uint8_t v = m;
        // Swaps the low nibbles only: 0x12 in memory and 0x34 in ACC become 0x14 and 0x32.
        m = uint8_t((m & 0xF0) | (acc & 0x0F));
        acc = uint8_t((acc & 0xF0) | (v & 0x0F));
        break;
    }
    case 0xD8 ... 0xDF:
        if (--R(op & 7) != 0) next = rel(b1);
        break;
    case 0xE0:
        acc = xdata[dptr()];
        break;
    case 0xE2:
    case 0xE3:
        // The instruction supplies just eight address bits; the P2 latch provides the upper half.
        acc = xdata[uint16_t(sfr_[kP2] << 8 | R(op & 1))];
        break;
    case 0xF0:
        xdata[dptr()] = acc;
        break;
    case 0xF2:
    case 0xF3:
        xdata[uint16_t(sfr_[kP2] << 8 | R(op & 1))] = acc;
        break;
    case 0xE4:
        acc = 0;
        break;
    case 0xE5:
        acc = readDirect(b1);
        break;
    case 0xE6:
    case 0xE7:
        acc = iram_[R(op & 1)];
        break;
    case 0xE8 ... 0xEF:
        acc = R(op & 7);
        break;
    case 0xF4:
        acc = uint8_t(~acc);
        break;
    case 0xF5:
        writeDirect(b1, acc);
        break;
    case 0xF6:
    case 0xF7:
        iram_[R(op & 1)] = acc;
        break;
    case 0xF8 ... 0xFF:
        R(op & 7) = acc;
        break;
    }
    r.pc = next;
    ++r.instructions;
}

// One instruction or interrupt entry, compiled into each of the run loops.
KIV_HOT inline void Cpu8051::stepInline(Live& r) {
    // IE's master bit is tested here as well, so that programs with interrupts off avoid the call.
    if (!holdInterrupt_ && (sfr_[kIE] & 0x80)) {
        // enterInterrupt() pushes and replaces the member pc, so the loop's local copy is handed
        // over before the call and taken back after it.
        pc = r.pc;
        if (enterInterrupt()) {
            r.pc = pc;
            lastReturn_ = false;
            lastInterrupt_ = true;
            // Entry costs two cycles, during which timers and samples move on. It is a step of its
            // own: the handler's first instruction runs in the next one, and the instruction count
            // stays the same.
            tick(r, 2);
            return;
        }
    }
    // Must be cleared before the instruction runs, because execute() may set it again for the
    // following step.
    holdInterrupt_ = false;
    lastReturn_ = false;
    lastInterrupt_ = false;
    switch (r.code[r.pc]) {
#define KIV_OP(n)                                                                                            \
    case n:                                                                                                  \
        execute<n>(r);                                                                                       \
        return;
#define KIV_OP4(n) KIV_OP(n) KIV_OP(n + 1) KIV_OP(n + 2) KIV_OP(n + 3)
#define KIV_OP16(n) KIV_OP4(n) KIV_OP4(n + 4) KIV_OP4(n + 8) KIV_OP4(n + 12)
#define KIV_OP64(n) KIV_OP16(n) KIV_OP16(n + 16) KIV_OP16(n + 32) KIV_OP16(n + 48)
        KIV_OP64(0x00) KIV_OP64(0x40) KIV_OP64(0x80) KIV_OP64(0xC0)
#undef KIV_OP64
#undef KIV_OP16
#undef KIV_OP4
#undef KIV_OP
    }
    // The cases cover all 256 values of a byte and each returns, so the compiler may leave out a
    // range check. Dropping a block from the list above would make its opcodes undefined
    // behaviour.
    __builtin_unreachable();
}

// A budget of one cycle is used up by whatever runs first, so this performs one instruction or one
// interrupt entry and returns the cycles it took.
int Cpu8051::step() {
    const uint64_t before = cycles;
    run(1);
    return int(cycles - before);
}

// Executes before it checks, so a run that starts on a breakpoint moves off it. The budget may be
// exceeded by the last instruction: with one cycle left, a four-cycle MUL still completes, three
// over. breakCells is indexed by the program counter and needs an entry for each address that can
// be reached.
template <bool Breaks>
KIV_HOT inline StopReason Cpu8051::runLoop(Live& r, uint64_t end, const uint8_t* breakCells,
                                           uint8_t breakMask) {
    for (;;) {
        stepInline(r);
        // Checked after the budget too, so the next run never starts on an unchecked breakpoint.
        if (Breaks && (breakCells[r.pc] & breakMask)) return StopReason::Breakpoint;
        if (r.cycles >= end) return StopReason::Budget;
    }
}

StopReason Cpu8051::run(uint64_t budget, const uint8_t* breakCells, uint8_t breakMask) {
    const uint64_t end = cycles + budget;
    // With a zero budget nothing is executed, whereas the loop would always run one instruction.
    if (cycles >= end) return StopReason::Budget;
    // Restarting the countdown lets the interrupt samples pick up TCON or SCON changes made
    // between runs.
    refreshTickWork();
    Live r = live();
    // Without a table or with an empty mask, the loop compiled without the breakpoint test is
    // used.
    const StopReason why = breakCells && breakMask ? runLoop<true>(r, end, breakCells, breakMask)
                                                   : runLoop<false>(r, end, nullptr, 0);
    // The loop counts in r, so this has to come before the return: step() works out its result
    // from the member cycles.
    store(r);
    return why;
}

} // namespace kiv::emu
