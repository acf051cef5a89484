/*
 * Holds the special function registers and bits of the 8051 and 8052 as constant tables and
 * answers queries from them. NameOf and Info use an enum value directly as a table index, so row
 * order and enumerator order must agree. RegistersOf filters the register table by chip, and
 * IncludeFileText sorts that result by address and prints it as an assembler include file. Nothing
 * here changes after compilation, so the functions share no mutable state and can be called in any
 * order.
 */
#include "tools/sfr51/Sfr51.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace sfr51 {
namespace {

// NameOf indexes this table with the Group value, so a row's position must equal its enumerator.
// Inserting or moving a row without the same change in the enum gives groups the wrong names.
constexpr GroupName kGroups[] = {
    {"CPU", "CPU"},         {"端口", "Ports"}, {"定时器", "Timers"}, {"串行口", "Serial port"},
    {"中断", "Interrupts"},
};

// Indexed by the Chip value in Info, so the rows follow the enum's order. The sizes are in bytes
// and repeat what the descriptions say: 1000H is 4 KB and 80H is 128 bytes for the 8051, 2000H is
// 8 KB and 100H is 256 bytes for the 8052.
constexpr ChipInfo kChips[] = {
    {Chip::C8051, "8051", "AT89C51", "REG51.INC", 0x1000, 0x80, 0x10000, 0x10000, 0,
     "8051内核，4K字节片内程序存储器，128字节内部数据存储器。",
     "8051 core, 4 KB on-chip program memory, 128 bytes of internal data memory."},
    {Chip::C8052, "8052", "AT89S52", "REG52.INC", 0x2000, 0x100, 0x10000, 0x10000, 0,
     "8052内核，8K字节片内程序存储器，256字节内部数据存储器，定时器2。",
     "8052 core, 8 KB on-chip program memory, 256 bytes of internal data memory, timer 2."},
};

// Short names that keep each row of the register table on one line.
constexpr Group kCpu = Group::Cpu, kPorts = Group::Ports, kTimers = Group::Timers, kSerial = Group::Serial,
                kInterrupts = Group::Interrupts;
// In a row these name the first chip that has the register, not the only one: a k51 row also
// belongs to the 8052.
constexpr Chip k51 = Chip::C8051, k52 = Chip::C8052;
// The flag is needed because byte and bit addresses are separate spaces that use the same numbers:
// 8DH is the byte register TH1 and also the bit TF0. A bit's address is its register's byte
// address plus the bit number, so CY, bit 7 of PSW at D0H, is D7H. This works for registers whose
// address is a multiple of 8, the bit-addressable ones.
constexpr bool kByte = false, kBit = true;

// One row per register or bit. Within a group, the order is the SFR pane's.
constexpr Register kRegisters[] = {
    {"ACC", kByte, 0xE0, kCpu, k51, "累加器", "Accumulator"},
    {"B", kByte, 0xF0, kCpu, k51, "B寄存器", "B register"},
    {"PSW", kByte, 0xD0, kCpu, k51, "程序状态字", "Program status word"},
    {"SP", kByte, 0x81, kCpu, k51, "堆栈指针", "Stack pointer"},
    {"DPL", kByte, 0x82, kCpu, k51, "数据指针低字节", "Data pointer low byte"},
    {"DPH", kByte, 0x83, kCpu, k51, "数据指针高字节", "Data pointer high byte"},
    {"PCON", kByte, 0x87, kCpu, k51, "电源控制", "Power control"},
    {"CY", kBit, 0xD7, kCpu, k51, "进位标志", "Carry flag"},
    {"AC", kBit, 0xD6, kCpu, k51, "辅助进位标志", "Auxiliary carry flag"},
    {"F0", kBit, 0xD5, kCpu, k51, "用户标志0", "User flag 0"},
    {"RS1", kBit, 0xD4, kCpu, k51, "寄存器组选择1", "Register bank select 1"},
    {"RS0", kBit, 0xD3, kCpu, k51, "寄存器组选择0", "Register bank select 0"},
    {"OV", kBit, 0xD2, kCpu, k51, "溢出标志", "Overflow flag"},
    {"P", kBit, 0xD0, kCpu, k51, "奇偶标志", "Parity flag"},
    {"P0", kByte, 0x80, kPorts, k51, "端口0", "Port 0"},
    {"P1", kByte, 0x90, kPorts, k51, "端口1", "Port 1"},
    {"P2", kByte, 0xA0, kPorts, k51, "端口2", "Port 2"},
    {"P3", kByte, 0xB0, kPorts, k51, "端口3", "Port 3"},
    {"RD", kBit, 0xB7, kPorts, k51, "外部数据存储器读选通", "External data memory read strobe"},
    {"WR", kBit, 0xB6, kPorts, k51, "外部数据存储器写选通", "External data memory write strobe"},
    {"T1", kBit, 0xB5, kPorts, k51, "定时器1外部输入", "Timer 1 external input"},
    {"T0", kBit, 0xB4, kPorts, k51, "定时器0外部输入", "Timer 0 external input"},
    {"INT1", kBit, 0xB3, kPorts, k51, "外部中断1输入", "External interrupt 1 input"},
    {"INT0", kBit, 0xB2, kPorts, k51, "外部中断0输入", "External interrupt 0 input"},
    {"TXD", kBit, 0xB1, kPorts, k51, "串行口发送数据", "Serial transmit data"},
    {"RXD", kBit, 0xB0, kPorts, k51, "串行口接收数据", "Serial receive data"},
    {"TCON", kByte, 0x88, kTimers, k51, "定时器控制", "Timer control"},
    {"TMOD", kByte, 0x89, kTimers, k51, "定时器方式", "Timer mode"},
    {"TL0", kByte, 0x8A, kTimers, k51, "定时器0低字节", "Timer 0 low byte"},
    {"TL1", kByte, 0x8B, kTimers, k51, "定时器1低字节", "Timer 1 low byte"},
    {"TH0", kByte, 0x8C, kTimers, k51, "定时器0高字节", "Timer 0 high byte"},
    {"TH1", kByte, 0x8D, kTimers, k51, "定时器1高字节", "Timer 1 high byte"},
    {"TF1", kBit, 0x8F, kTimers, k51, "定时器1溢出标志", "Timer 1 overflow flag"},
    {"TR1", kBit, 0x8E, kTimers, k51, "定时器1运行控制", "Timer 1 run control"},
    {"TF0", kBit, 0x8D, kTimers, k51, "定时器0溢出标志", "Timer 0 overflow flag"},
    {"TR0", kBit, 0x8C, kTimers, k51, "定时器0运行控制", "Timer 0 run control"},
    {"IE1", kBit, 0x8B, kTimers, k51, "外部中断1标志", "External interrupt 1 flag"},
    {"IT1", kBit, 0x8A, kTimers, k51, "外部中断1触发方式", "External interrupt 1 type"},
    {"IE0", kBit, 0x89, kTimers, k51, "外部中断0标志", "External interrupt 0 flag"},
    {"IT0", kBit, 0x88, kTimers, k51, "外部中断0触发方式", "External interrupt 0 type"},
    {"T2CON", kByte, 0xC8, kTimers, k52, "定时器2控制", "Timer 2 control"},
    {"RCAP2L", kByte, 0xCA, kTimers, k52, "定时器2捕获低字节", "Timer 2 capture low byte"},
    {"RCAP2H", kByte, 0xCB, kTimers, k52, "定时器2捕获高字节", "Timer 2 capture high byte"},
    {"TL2", kByte, 0xCC, kTimers, k52, "定时器2低字节", "Timer 2 low byte"},
    {"TH2", kByte, 0xCD, kTimers, k52, "定时器2高字节", "Timer 2 high byte"},
    {"TF2", kBit, 0xCF, kTimers, k52, "定时器2溢出标志", "Timer 2 overflow flag"},
    {"EXF2", kBit, 0xCE, kTimers, k52, "定时器2外部标志", "Timer 2 external flag"},
    {"RCLK", kBit, 0xCD, kTimers, k52, "接收时钟选择", "Receive clock select"},
    {"TCLK", kBit, 0xCC, kTimers, k52, "发送时钟选择", "Transmit clock select"},
    {"EXEN2", kBit, 0xCB, kTimers, k52, "定时器2外部允许", "Timer 2 external enable"},
    {"TR2", kBit, 0xCA, kTimers, k52, "定时器2运行控制", "Timer 2 run control"},
    {"C_T2", kBit, 0xC9, kTimers, k52, "定时器2计数方式", "Timer 2 counter select"},
    {"CP_RL2", kBit, 0xC8, kTimers, k52, "捕获/重装选择", "Capture or reload select"},
    {"SCON", kByte, 0x98, kSerial, k51, "串行口控制", "Serial control"},
    {"SBUF", kByte, 0x99, kSerial, k51, "串行口缓冲", "Serial buffer"},
    {"SM0", kBit, 0x9F, kSerial, k51, "串行口方式0", "Serial mode bit 0"},
    {"SM1", kBit, 0x9E, kSerial, k51, "串行口方式1", "Serial mode bit 1"},
    {"SM2", kBit, 0x9D, kSerial, k51, "多机通信控制", "Multiprocessor control"},
    {"REN", kBit, 0x9C, kSerial, k51, "接收允许", "Receive enable"},
    {"TB8", kBit, 0x9B, kSerial, k51, "发送第9位", "Transmit bit 8"},
    {"RB8", kBit, 0x9A, kSerial, k51, "接收第9位", "Receive bit 8"},
    {"TI", kBit, 0x99, kSerial, k51, "发送中断标志", "Transmit interrupt flag"},
    {"RI", kBit, 0x98, kSerial, k51, "接收中断标志", "Receive interrupt flag"},
    {"IE", kByte, 0xA8, kInterrupts, k51, "中断允许", "Interrupt enable"},
    {"IP", kByte, 0xB8, kInterrupts, k51, "中断优先级", "Interrupt priority"},
    {"EA", kBit, 0xAF, kInterrupts, k51, "总中断允许", "Enable all interrupts"},
    {"ET2", kBit, 0xAD, kInterrupts, k52, "定时器2中断允许", "Timer 2 interrupt enable"},
    {"ES", kBit, 0xAC, kInterrupts, k51, "串行口中断允许", "Serial interrupt enable"},
    {"ET1", kBit, 0xAB, kInterrupts, k51, "定时器1中断允许", "Timer 1 interrupt enable"},
    {"EX1", kBit, 0xAA, kInterrupts, k51, "外部中断1允许", "External interrupt 1 enable"},
    {"ET0", kBit, 0xA9, kInterrupts, k51, "定时器0中断允许", "Timer 0 interrupt enable"},
    {"EX0", kBit, 0xA8, kInterrupts, k51, "外部中断0允许", "External interrupt 0 enable"},
    {"PT2", kBit, 0xBD, kInterrupts, k52, "定时器2中断优先级", "Timer 2 interrupt priority"},
    {"PS", kBit, 0xBC, kInterrupts, k51, "串行口中断优先级", "Serial interrupt priority"},
    {"PT1", kBit, 0xBB, kInterrupts, k51, "定时器1中断优先级", "Timer 1 interrupt priority"},
    {"PX1", kBit, 0xBA, kInterrupts, k51, "外部中断1优先级", "External interrupt 1 priority"},
    {"PT0", kBit, 0xB9, kInterrupts, k51, "定时器0中断优先级", "Timer 0 interrupt priority"},
    {"PX0", kBit, 0xB8, kInterrupts, k51, "外部中断0优先级", "External interrupt 0 priority"},
};

// A number as the assembler reads it: hexadecimal with a leading 0 when it
// would otherwise begin with a letter.
std::string HexNumber(std::uint8_t value) {
    // The longest result, such as 0FFH, takes four characters and the terminator, which fits the
    // buffer.
    char text[8];
    // From A0H up the first digit is a letter, and the assembler would take E0H for a symbol, so
    // it becomes 0E0H; 98H stays as it is. %02X keeps two digits for small values, so 5 gives 05H.
    std::snprintf(text, sizeof text, value >= 0xA0 ? "0%02XH" : "%02XH", value);
    return text;
}

} // namespace

// The span refers to a static table, so it stays valid for the whole run and its size follows the
// number of rows.
std::span<const GroupName> Groups() {
    return kGroups;
}

const GroupName& NameOf(Group group) {
    // The index is not checked, so group must be an enumerator that has a row in kGroups.
    return kGroups[static_cast<std::size_t>(group)];
}

std::span<const ChipInfo> Chips() {
    return kChips;
}

const ChipInfo& Info(Chip chip) {
    // As in NameOf, chip must have a row. The reference points into the static table and can be
    // kept.
    return kChips[static_cast<std::size_t>(chip)];
}

// Returns copies in table order, which keeps the pane's order within a group. The caller owns the
// vector and may reorder it, as IncludeFileText does.
std::vector<Register> RegistersOf(Chip chip) {
    std::vector<Register> out;
    // Comparing with <= relies on the Chip enum running from the older chip to the newer. T2CON,
    // marked k52, is left out for the 8051, while the 8052 gets the rows of both.
    std::copy_if(std::begin(kRegisters), std::end(kRegisters), std::back_inserter(out),
                 [chip](const Register& r) { return r.since <= chip; });
    return out;
}

// Builds the text in memory with CRLF line ends: a title, then byte registers, then bits, each
// section in rising address order.
std::string IncludeFileText(Chip chip) {
    std::vector<Register> registers = RegistersOf(chip);
    // The table is ordered by group, so it is sorted again here by address. Two rows share an
    // address only when one is a byte register and the other a bit, such as TCON and IT0 at 88H,
    // and the two passes below put those in different sections.
    std::stable_sort(registers.begin(), registers.end(),
                     [](const Register& a, const Register& b) { return a.address < b.address; });
    std::string text = std::string("; ") + Info(chip).key + " special function registers and bits\r\n";
    // One pass for each kind over the same sorted list; false comes first, so the byte registers
    // lead.
    for (bool bits : {false, true}) {
        text += bits ? "; Bits\r\n" : "; Byte registers\r\n";
        // Each line is name, directive and address with tabs between them. ACC gives DATA with
        // 0E0H, and IT0 gives BIT with 88H. The directive tells the assembler which address space
        // the number belongs to.
        for (const Register& r : registers)
            if (r.bit == bits)
                text += std::string(r.name) + (bits ? "\tBIT\t" : "\tDATA\t") + HexNumber(r.address) + "\r\n";
    }
    return text;
}

} // namespace sfr51
