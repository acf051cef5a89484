// An 8051 instruction-set simulator: the core, two timers, the interrupt
// system and the transmit side of the serial port. Lengths and machine cycles
// come from the shared instruction table; this class only adds what each
// opcode does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kiv::emu {

// Special function register addresses the simulator gives meaning to.
namespace sfr {
constexpr uint8_t P0 = 0x80, SP = 0x81, DPL = 0x82, DPH = 0x83, PCON = 0x87, TCON = 0x88, TMOD = 0x89,
                  TL0 = 0x8A, TL1 = 0x8B, TH0 = 0x8C, TH1 = 0x8D, P1 = 0x90, SCON = 0x98, SBUF = 0x99,
                  P2 = 0xA0, IE = 0xA8, P3 = 0xB0, IP = 0xB8, PSW = 0xD0, ACC = 0xE0, B = 0xF0;
}

enum class StopReason {
    Budget,     // the cycle budget ran out
    Breakpoint, // the next instruction's breakpoint cell matched
};

class Cpu8051 {
  public:
    Cpu8051();

    // Power-on reset of the core: SFRs take their reset values, PC 0, no
    // interrupt in service. Internal RAM, code and external data are kept.
    void reset();

    // Executes one instruction, or enters one pending interrupt. Returns the
    // machine cycles it took (1, 2 or 4).
    int step();

    // Runs until `budget` machine cycles have passed (checked between
    // instructions) or the instruction at PC has a breakpoint cell with a bit
    // of `breakMask` set. The instruction at the starting PC always runs, so
    // that a run can leave a breakpoint; on a Budget stop the PC is known to
    // have no breakpoint. `breakCells` (65536 cells) may be null.
    StopReason run(uint64_t budget, const uint8_t* breakCells = nullptr, uint8_t breakMask = 0);

    // Memory as the program sees it.
    uint8_t readDirect(uint8_t addr) const; // 00-7F RAM, 80-FF SFRs
    void writeDirect(uint8_t addr, uint8_t v);
    bool readBit(uint8_t bitAddr) const;
    void writeBit(uint8_t bitAddr, bool v);
    uint8_t& iram(uint8_t addr) { return iram_[addr]; } // indirect space, 256 bytes
    uint8_t iram(uint8_t addr) const { return iram_[addr]; }
    // Raw SFR latch, without the read side effects of readDirect.
    uint8_t& sfrLatch(uint8_t addr) { return sfr_[addr & 0x7F]; }

    uint8_t a() const { return sfr_[0x60]; }
    uint8_t psw() const { return readDirect(sfr::PSW); }
    uint8_t reg(int n) const { return iram_[(sfr_[0x50] & 0x18) + n]; }
    uint16_t dptr() const { return uint16_t(sfr_[0x03] << 8 | sfr_[0x02]); }
    uint8_t sp() const { return sfr_[0x01]; }

    std::vector<uint8_t> code;  // 64 KB program memory
    std::vector<uint8_t> xdata; // 64 KB external data
    uint16_t pc = 0;
    uint64_t cycles = 0;       // machine cycles since construction or resetCycles
    uint64_t instructions = 0; // instructions executed
    std::string transmitted;   // every byte written to SBUF, in order
    uint8_t receiveBuffer = 0; // what a read of SBUF returns

    // The last executed instruction was a RET or RETI (for until-return).
    bool lastWasReturn() const { return lastReturn_; }
    // The last step entered an interrupt instead of executing an instruction.
    bool lastWasInterrupt() const { return lastInterrupt_; }

  private:
    uint8_t& A() { return sfr_[0x60]; }
    uint8_t& R(int n) { return iram_[(sfr_[0x50] & 0x18) + n]; }
    bool cy() const { return sfr_[0x50] & 0x80; }
    void setCy(bool c) { sfr_[0x50] = uint8_t((sfr_[0x50] & 0x7F) | (c ? 0x80 : 0)); }
    void push(uint8_t v);
    uint8_t pop();
    void add(uint8_t v, bool carry);
    void subb(uint8_t v);
    // What a run keeps in locals, where the compiler can hold it in registers.
    struct Live {
        uint16_t pc;
        uint64_t cycles;
        uint64_t instructions;
        const uint8_t* code;
    };
    Live live() const { return {pc, cycles, instructions, code.data()}; }
    void store(const Live& r) {
        pc = r.pc;
        cycles = r.cycles;
        instructions = r.instructions;
    }
    void stepInline(Live& r);
    template <bool Breaks>
    StopReason runLoop(Live& r, uint64_t end, const uint8_t* breakCells, uint8_t breakMask);
    template <int Op> void execute(Live& r);
    void tick(Live& r, int n);
    void tickCounting(int n);
    void refreshTickWork();
    void advance(int n);
    void tickTimer0(int n);
    void tickTimer1(int n);
    void timer1Overflow();
    bool enterInterrupt();
    void startTransmit(uint8_t v);

    std::array<uint8_t, 256> iram_{};
    std::array<uint8_t, 128> sfr_{};
    uint8_t polled_[2] = {};     // TCON and SCON as the interrupt poll sees them
    uint8_t sampled_[2] = {};    // their sample in the last cycle so far
    uint8_t inService_ = 0;      // bit 0 low-priority, bit 1 high-priority interrupt in progress
    bool holdInterrupt_ = false; // the last instruction was RETI or wrote IE/IP
    bool lastReturn_ = false;
    bool lastInterrupt_ = false;
    int txRemaining_ = 0; // units until TI: timer-1 overflows (modes 1, 3) or oscillator clocks (0, 2)
    // What a tick has to do besides counting cycles. Bit 7: a timer runs or a
    // transmission is under way. Below it, while nothing counts: the ticks
    // until the interrupt samples catch up with the last write of TCON or
    // SCON; at 0 they equal the registers and need no update. Kept by every
    // write that can change it, and by run() on entry after outside writes.
    uint8_t tickWork_ = 2;
};

} // namespace kiv::emu
