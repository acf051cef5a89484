// Timers, interrupts and the serial transmitter, on small hand-assembled
// programs, against the behaviour the 8051 manual gives.
#include "emulator/Cpu8051.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace kiv::emu;

namespace {

void put(Cpu8051& cpu, uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        cpu.code[at++] = b;
}

// Fills code with NOPs and starts the given timer registers running.
Cpu8051 timerCpu(uint8_t tmod, uint8_t tcon, uint8_t tl0, uint8_t th0, uint8_t tl1 = 0, uint8_t th1 = 0) {
    Cpu8051 cpu;
    std::fill(cpu.code.begin(), cpu.code.end(), 0x00);
    cpu.sfrLatch(sfr::TMOD) = tmod;
    cpu.sfrLatch(sfr::TL0) = tl0;
    cpu.sfrLatch(sfr::TH0) = th0;
    cpu.sfrLatch(sfr::TL1) = tl1;
    cpu.sfrLatch(sfr::TH1) = th1;
    cpu.sfrLatch(sfr::TCON) = tcon;
    return cpu;
}

void runCycles(Cpu8051& cpu, int n) {
    for (int i = 0; i < n; ++i)
        cpu.step(); // NOPs: one cycle each
}

} // namespace

TEST(Cpu8051Timers, ModesCountMachineCycles) {
    struct Case {
        const char* what;
        uint8_t tmod, tcon, tl0, th0, tl1, th1;
        int cycles;
        uint8_t wantTl0, wantTh0, wantTl1, wantTh1, wantTconFlags;
    };
    const Case cases[] = {
        // Mode 0: TL0's low five bits divide by 32 in front of TH0.
        {"mode 0 prescaler", 0x00, 0x10, 0x00, 0x00, 0, 0, 100, 0x04, 0x03, 0, 0, 0x00},
        {"mode 0 overflow", 0x00, 0x10, 0x1F, 0xFF, 0, 0, 1, 0x00, 0x00, 0, 0, 0x20},
        {"mode 1 overflow", 0x01, 0x10, 0xFE, 0xFF, 0, 0, 3, 0x01, 0x00, 0, 0, 0x20},
        {"mode 2 reload", 0x02, 0x10, 0xFE, 0xF0, 0, 0, 3, 0xF1, 0xF0, 0, 0, 0x20},
        {"stopped timer", 0x01, 0x00, 0x10, 0x00, 0, 0, 50, 0x10, 0x00, 0, 0, 0x00},
        // Gate set: counts only while INT0 is high; P3 resets to FF so it is.
        {"gate with INT0 high", 0x09, 0x10, 0x00, 0x00, 0, 0, 5, 0x05, 0x00, 0, 0, 0x00},
        // Mode 3: TL0 under TR0 sets TF0, TH0 under TR1 sets TF1; timer 1
        // (mode 0 here) keeps counting but can no longer set TF1 itself.
        {"mode 3 split", 0x03, 0x50, 0xFF, 0xFE, 0, 0, 2, 0x01, 0x00, 0x02, 0, 0xA0},
        // TL0 counting pulses (none come) leaves TH0 a timer under TR1.
        {"mode 3 with TL0 a counter", 0x07, 0x50, 0x10, 0xFE, 0, 0, 2, 0x10, 0x00, 0x02, 0, 0x80},
        // Timer 1 in mode 3 holds its count.
        {"timer 1 mode 3 holds", 0x30, 0x40, 0, 0, 0x12, 0x34, 10, 0, 0, 0x12, 0x34, 0x00},
        // Timer 1 mode 2 overflows set TF1.
        {"timer 1 mode 2", 0x20, 0x40, 0, 0, 0xFD, 0xFD, 3, 0, 0, 0xFD, 0xFD, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cpu8051 cpu = timerCpu(c.tmod, c.tcon, c.tl0, c.th0, c.tl1, c.th1);
        runCycles(cpu, c.cycles);
        EXPECT_EQ(cpu.readDirect(sfr::TL0), c.wantTl0);
        EXPECT_EQ(cpu.readDirect(sfr::TH0), c.wantTh0);
        EXPECT_EQ(cpu.readDirect(sfr::TL1), c.wantTl1);
        EXPECT_EQ(cpu.readDirect(sfr::TH1), c.wantTh1);
        EXPECT_EQ(cpu.readDirect(sfr::TCON) & 0xA0, c.wantTconFlags);
    }
    // Gate set and INT0 low: the timer waits.
    Cpu8051 gated = timerCpu(0x09, 0x10, 0, 0);
    gated.sfrLatch(sfr::P3) = 0xFB;
    runCycles(gated, 5);
    EXPECT_EQ(gated.readDirect(sfr::TL0), 0);
}

// Timer 0 in auto-reload mode interrupts every 10 cycles; the service routine
// counts in 30H. The vector is 000BH, TF0 is cleared on entry, RETI returns.
TEST(Cpu8051Interrupts, TimerZeroInterruptCountsAndVectors) {
    Cpu8051 cpu;
    put(cpu, 0x0000, {0x02, 0x01, 0x00}); // LJMP 0100H
    put(cpu, 0x000B, {0x02, 0x02, 0x00}); // LJMP 0200H
    put(cpu, 0x0100,
        {0x75, 0x89, 0x02, // MOV TMOD,#02H
         0x75, 0x8C, 0xF6, // MOV TH0,#0F6H
         0x75, 0x8A, 0xF6, // MOV TL0,#0F6H
         0xD2, 0xA9,       // SETB ET0
         0xD2, 0xAF,       // SETB EA
         0xD2, 0x8C,       // SETB TR0
         0x80, 0xFE});     // SJMP $
    put(cpu, 0x0200,
        {0x05, 0x30, // INC 30H
         0x32});     // RETI
    cpu.iram(0x30) = 0;

    // Step until the first interrupt is taken.
    int guard = 0;
    while (cpu.pc != 0x000B && ++guard < 100)
        cpu.step();
    ASSERT_EQ(cpu.pc, 0x000B);
    EXPECT_EQ(cpu.readDirect(sfr::TCON) & 0x20, 0) << "TF0 is cleared when the interrupt is taken";
    EXPECT_EQ(cpu.sp(), 0x09);
    EXPECT_EQ(cpu.iram(0x09), 0x01); // return address 010FH (the SJMP), high byte on top
    EXPECT_EQ(cpu.iram(0x08), 0x0F);

    uint64_t start = cpu.cycles;
    cpu.run(2000);
    // One interrupt per 10 cycles: entry 2 + LJMP 2 + INC 1 + RETI 2 leaves
    // room for the SJMP in between, so none is lost.
    uint64_t expected = (cpu.cycles - start) / 10;
    EXPECT_GE(cpu.iram(0x30) + 1u, expected);
    EXPECT_LE(cpu.iram(0x30), expected + 1);
    EXPECT_TRUE(cpu.sp() == 0x07 || cpu.sp() == 0x09) << "every RETI balanced its entry";
}

// A high-priority request interrupts a low-priority routine; a low-priority
// one waits for a high-priority routine; at equal priority IE0 comes before TF0.
TEST(Cpu8051Interrupts, PrioritiesAndPollingOrder) {
    // Each routine appends its marker through R0 (bank 0, starts at 40H).
    auto build = [](uint8_t ip, std::initializer_list<uint8_t> mainCode) {
        Cpu8051 cpu;
        put(cpu, 0x0000, {0x02, 0x01, 0x00});
        put(cpu, 0x0003, {0x02, 0x03, 0x00}); // IE0 -> 0300H
        put(cpu, 0x000B, {0x02, 0x02, 0x00}); // TF0 -> 0200H
        // A flag set by an instruction is polled only after the next two
        // one-cycle instructions, hence the two NOPs.
        // 0300H: @R0 <- 1; INC R0; SETB TF0; NOP; NOP; @R0 <- 3; INC R0; RETI
        put(cpu, 0x0300, {0x76, 0x01, 0x08, 0xD2, 0x8D, 0x00, 0x00, 0x76, 0x03, 0x08, 0x32});
        // 0200H: @R0 <- 2; INC R0; SETB IE0; NOP; NOP; @R0 <- 4; INC R0; RETI
        put(cpu, 0x0200, {0x76, 0x02, 0x08, 0xD2, 0x89, 0x00, 0x00, 0x76, 0x04, 0x08, 0x32});
        put(cpu, 0x0100,
            {0x78, 0x40,         // MOV R0,#40H
             0x75, 0xB8, ip,     // MOV IP,#ip
             0x75, 0xA8, 0x83}); // MOV IE,#83H (EA, ET0, EX0)
        uint16_t at = 0x0108;
        for (uint8_t b : mainCode)
            cpu.code[at++] = b;
        put(cpu, at, {0x80, 0xFE});
        return cpu;
    };
    auto markers = [](Cpu8051& cpu) {
        std::vector<int> m;
        for (uint8_t a = 0x40; a < cpu.reg(0); ++a)
            m.push_back(cpu.iram(a));
        return m;
    };

    // IE0 low, TF0 high: the TF0 request made inside the IE0 routine cuts in.
    Cpu8051 a = build(0x02, {0xD2, 0x89}); // SETB IE0
    a.run(300);
    // IE0 routine: 1, then TF0 preempts: 2, its own SETB IE0 cannot preempt (lower): 4, back: 3,
    // then IE0 again (set by the TF0 routine): 1, 2 (TF0 preempts again) ...
    std::vector<int> ma = markers(a);
    ASSERT_GE(ma.size(), 4u);
    EXPECT_EQ(std::vector<int>(ma.begin(), ma.begin() + 4), (std::vector<int>{1, 2, 4, 3}));

    // Both low priority: the TF0 request inside the IE0 routine waits for its RETI.
    Cpu8051 b = build(0x00, {0xD2, 0x89});
    b.run(300);
    std::vector<int> mb = markers(b);
    ASSERT_GE(mb.size(), 4u);
    EXPECT_EQ(std::vector<int>(mb.begin(), mb.begin() + 4), (std::vector<int>{1, 3, 2, 4}));

    // Both requested at once at the same level: IE0 is polled first.
    Cpu8051 c = build(0x00, {0x43, 0x88, 0x22}); // ORL TCON,#22H (IE0 and TF0)
    for (int i = 0; i < 7; ++i)
        c.step(); // five instructions, the SJMP during which the poll sees them, then the entry
    EXPECT_EQ(c.pc, 0x0003);
}

// Mode 1 at 9600 baud from timer 1 (TH1 = FDH): each byte takes 10 bits of 32
// timer-1 overflows of 3 cycles, 960 machine cycles, before TI rises.
TEST(Cpu8051Serial, TransmitsBytesAtTheTimerOneBaudRate) {
    Cpu8051 cpu;
    put(cpu, 0x0000,
        {0x75, 0x89, 0x20,   // MOV TMOD,#20H
         0x75, 0x8D, 0xFD,   // MOV TH1,#0FDH
         0x75, 0x8B, 0xFD,   // MOV TL1,#0FDH
         0xD2, 0x8E,         // SETB TR1
         0x75, 0x98, 0x50,   // MOV SCON,#50H
         0x90, 0x00, 0x40}); // MOV DPTR,#0040H
    put(cpu, 0x0011,
        {0xE4,             // next: CLR A
         0x93,             // MOVC A,@A+DPTR
         0x60, 0x0C,       // JZ done (0021H)
         0xF5, 0x99,       // MOV SBUF,A
         0x30, 0x99, 0xFD, // wait: JNB TI,wait
         0xC2, 0x99,       // CLR TI
         0xA3,             // INC DPTR
         0x80, 0xF2,       // SJMP next
         0x00, 0x00,       // (unused)
         0x80, 0xFE});     // done: SJMP done (0021H)
    put(cpu, 0x0040, {'H', 'i', '\n', 0});

    // Up to the first write to SBUF.
    while (cpu.transmitted.empty())
        cpu.step();
    uint64_t written = cpu.cycles;
    while (!(cpu.readDirect(sfr::SCON) & 0x02))
        cpu.step();
    uint64_t took = cpu.cycles - written;
    // The first bit starts at the next timer-1 overflow, up to 3 cycles away.
    EXPECT_GE(took, 957u);
    EXPECT_LE(took, 963u);
    EXPECT_EQ(cpu.transmitted, "H");

    cpu.run(5000);
    EXPECT_EQ(cpu.transmitted, "Hi\n");
    EXPECT_EQ(cpu.pc, 0x0021);
}

TEST(Cpu8051Run, StopsOnBreakpointCellsButLeavesTheStartingOne) {
    Cpu8051 cpu;
    std::fill(cpu.code.begin(), cpu.code.end(), 0x00);
    put(cpu, 0x0010, {0x80, 0xEE}); // SJMP 0000H
    std::vector<uint8_t> cells(0x10000, 0);
    cells[0x0005] = 0x01;
    cells[0x0008] = 0x80;
    EXPECT_EQ(cpu.run(1000, cells.data(), 0x01), StopReason::Breakpoint);
    EXPECT_EQ(cpu.pc, 0x0005);
    // Running again from the breakpoint executes it and comes back round.
    EXPECT_EQ(cpu.run(1000, cells.data(), 0x01), StopReason::Breakpoint);
    EXPECT_EQ(cpu.pc, 0x0005);
    EXPECT_EQ(cpu.run(1000, cells.data(), 0x80), StopReason::Breakpoint);
    EXPECT_EQ(cpu.pc, 0x0008);
    uint64_t before = cpu.cycles;
    EXPECT_EQ(cpu.run(50, cells.data(), 0x00), StopReason::Budget);
    EXPECT_GE(cpu.cycles - before, 50u);
    EXPECT_LE(cpu.cycles - before, 51u);
}

TEST(Cpu8051Reset, RestoresRegistersAndKeepsMemory) {
    Cpu8051 cpu;
    cpu.iram(0x50) = 0x99;
    cpu.xdata[0x1234] = 0x42;
    cpu.code[0] = 0x74; // MOV A,#..
    cpu.code[1] = 0x07;
    cpu.step();
    cpu.sfrLatch(sfr::SP) = 0x60;
    cpu.sfrLatch(sfr::P1) = 0x00;
    cpu.reset();
    EXPECT_EQ(cpu.pc, 0);
    EXPECT_EQ(cpu.a(), 0);
    EXPECT_EQ(cpu.sp(), 0x07);
    EXPECT_EQ(cpu.readDirect(sfr::P1), 0xFF);
    EXPECT_EQ(cpu.iram(0x50), 0x99);
    EXPECT_EQ(cpu.xdata[0x1234], 0x42);
    // Parity follows A: after MOV A,#07H (three bits) P is 1.
    cpu.step();
    EXPECT_EQ(cpu.psw() & 1, 1);
}

// Modes 0 and 2 clock bits from the oscillator: mode 0 one bit per machine
// cycle (8 bits), mode 2 one bit per 64 oscillator periods, or 32 with SMOD
// (11 bits).
TEST(Cpu8051Serial, OscillatorClockedModesTakeTheirBitTimes) {
    struct Case {
        const char* what;
        uint8_t scon, pcon;
        int minCycles, maxCycles;
    };
    const Case cases[] = {
        {"mode 0", 0x00, 0x00, 8, 9},
        {"mode 2", 0x80, 0x00, 58, 60},      // 11 * 64 / 12 = 58.7
        {"mode 2 SMOD", 0x80, 0x80, 29, 31}, // 11 * 32 / 12 = 29.3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cpu8051 cpu;
        std::fill(cpu.code.begin(), cpu.code.end(), 0x00);
        cpu.sfrLatch(sfr::SCON) = c.scon;
        cpu.sfrLatch(sfr::PCON) = c.pcon;
        put(cpu, 0x0000, {0x75, 0x99, 0x41}); // MOV SBUF,#41H
        cpu.step();
        uint64_t start = cpu.cycles;
        while (!(cpu.readDirect(sfr::SCON) & 0x02) && cpu.cycles - start < 200)
            cpu.step();
        EXPECT_GE(int(cpu.cycles - start), c.minCycles);
        EXPECT_LE(int(cpu.cycles - start), c.maxCycles);
        EXPECT_EQ(cpu.transmitted, "A");
    }
}

// TI requests the serial interrupt at 0023H and, unlike the timer flags,
// stays set until the routine clears it.
TEST(Cpu8051Serial, TransmitInterruptVectorsTo0023) {
    Cpu8051 cpu;
    std::fill(cpu.code.begin(), cpu.code.end(), 0x00);
    put(cpu, 0x0000,
        {0x75, 0x98, 0x00, // MOV SCON,#00H (mode 0)
         0x75, 0xA8, 0x90, // MOV IE,#90H (EA, ES)
         0x75, 0x99, 0x55, // MOV SBUF,#55H
         0x80, 0xFE});     // SJMP $
    put(cpu, 0x0023,
        {0x05, 0x31, // INC 31H
         0xC2, 0x99, // CLR TI
         0x32});     // RETI
    int guard = 0;
    while (cpu.pc != 0x0023 && ++guard < 100)
        cpu.step();
    ASSERT_EQ(cpu.pc, 0x0023);
    EXPECT_TRUE(cpu.readDirect(sfr::SCON) & 0x02) << "TI is not cleared by the hardware";
    cpu.run(100);
    EXPECT_EQ(cpu.iram(0x31), 1);
    EXPECT_EQ(cpu.readDirect(sfr::SCON) & 0x02, 0);
    EXPECT_EQ(cpu.pc, 0x0009);
}

// With every timer stopped, a flag the program set long before the interrupt
// is enabled: the entry clears TF0 and the routine runs once. A flag set from
// outside between runs (as the link's register writes do) is polled too.
TEST(Cpu8051Interrupts, FlagsSetWhileNothingCountsAreTakenOnce) {
    Cpu8051 cpu;
    std::fill(cpu.code.begin(), cpu.code.end(), 0x00);
    put(cpu, 0x0000, {0x02, 0x01, 0x00}); // LJMP 0100H
    put(cpu, 0x000B,
        {0x05, 0x30, // INC 30H
         0x32});     // RETI
    put(cpu, 0x0100,
        {0xD2, 0x8D,             // SETB TF0
         0x00, 0x00, 0x00, 0x00, // NOP x 4
         0x75, 0xA8, 0x82,       // MOV IE,#82H (EA, ET0)
         0x80, 0xFE});           // SJMP $
    cpu.iram(0x30) = 0;
    cpu.run(200);
    EXPECT_EQ(cpu.iram(0x30), 1);
    EXPECT_EQ(cpu.pc, 0x0109);

    cpu.sfrLatch(sfr::TCON) |= 0x20;
    cpu.run(200);
    EXPECT_EQ(cpu.iram(0x30), 2);
    EXPECT_EQ(cpu.readDirect(sfr::TCON) & 0x20, 0);
}
