#include "driver/DeviceLibraryWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/core/Gbk.h"

namespace kiv::driver {

namespace {

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutText(std::vector<std::uint8_t>& b, std::size_t at, const std::string& text, std::size_t width) {
    std::memcpy(b.data() + at, text.data(), std::min(text.size(), width));
}

// Kept out of line: inlined into a buffer of known size, GCC 12 at -O3 takes
// the vector's own reallocation for a write past its end (-Warray-bounds).
[[gnu::noinline]] std::size_t Grow(std::vector<std::uint8_t>& b, std::size_t n) {
    std::size_t at = b.size();
    b.resize(at + n, 0);
    return at;
}

} // namespace

std::vector<std::uint8_t> BuildLibrary(const LibraryContents& contents) {
    std::vector<std::uint8_t> b(lib::kHeaderSize, 0);
    PutText(b, lib::kHeaderText, contents.header, lib::kHeaderTextSize - 1);
    PutText(b, lib::kNameText, contents.name, lib::kNameTextSize - 1);
    PutText(b, lib::kVersionText, contents.version, lib::kVersionTextSize - 1);
    PutText(b, lib::kReleaseText, contents.release, lib::kReleaseTextSize - 1);

    // Device directory and records.
    std::size_t dir = Grow(b, 4 + 4 * contents.devices.size());
    Put32(b, lib::kDeviceDirectory, static_cast<std::uint32_t>(dir));
    Put32(b, dir, static_cast<std::uint32_t>(contents.devices.size()));
    for (std::size_t i = 0; i < contents.devices.size(); ++i) {
        const auto& d = contents.devices[i];
        std::size_t rec = Grow(b, lib::kDeviceRecordSize + 4 + lib::kKeyEntrySize * d.keys.size());
        Put32(b, dir + 4 + 4 * i, static_cast<std::uint32_t>(rec));
        PutText(b, rec, d.name, lib::kDeviceNameSize);
        Put32(b, rec + lib::kDeviceRecordSize, static_cast<std::uint32_t>(d.keys.size()));
        for (std::size_t k = 0; k < d.keys.size(); ++k) {
            std::size_t e = rec + lib::kDeviceRecordSize + 4 + lib::kKeyEntrySize * k;
            b[e] = d.keys[k].first;
            PutText(b, e + 1, d.keys[k].second, 32);
        }
    }
    // CPU table.
    std::size_t cpus = Grow(b, 4 + lib::kCpuRecordSize * contents.cpus.size());
    Put32(b, lib::kCpuTable, static_cast<std::uint32_t>(cpus));
    Put32(b, cpus, static_cast<std::uint32_t>(contents.cpus.size()));
    for (std::size_t i = 0; i < contents.cpus.size(); ++i) {
        std::size_t rec = cpus + 4 + lib::kCpuRecordSize * i;
        b[rec] = contents.cpus[i].kind;
        PutText(b, rec + lib::kCpuKeyOffset, contents.cpus[i].key, 32);
        PutText(b, rec + lib::kCpuNameOffset, contents.cpus[i].name, 16);
        const auto& c = contents.cpus[i];
        Put32(b, rec + lib::kCpuChipRomOffset, static_cast<std::uint32_t>(c.chipRom));
        Put32(b, rec + lib::kCpuIDataOffset, static_cast<std::uint32_t>(c.idata));
        Put32(b, rec + lib::kCpuCodeOffset, static_cast<std::uint32_t>(c.code));
        Put32(b, rec + lib::kCpuXDataOffset, static_cast<std::uint32_t>(c.xdata));
        Put32(b, rec + lib::kCpuXRamOffset, static_cast<std::uint32_t>(c.xram));
        PutText(b, rec + lib::kCpuDescChnOffset, c.descChn, 1024);
        PutText(b, rec + lib::kCpuDescEngOffset, c.descEng, 1024);
    }
    // Group table.
    std::size_t groups = Grow(b, 4 + lib::kGroupRecordSize * contents.groups.size());
    Put32(b, lib::kGroupTable, static_cast<std::uint32_t>(groups));
    Put32(b, groups, static_cast<std::uint32_t>(contents.groups.size()));
    for (std::size_t i = 0; i < contents.groups.size(); ++i)
        PutText(b, groups + 4 + lib::kGroupRecordSize * i, contents.groups[i], lib::kGroupNameSize);
    // Register directory and tables.
    std::size_t regs = Grow(b, 4 + 4 * contents.tables.size());
    Put32(b, lib::kRegisterDirectory, static_cast<std::uint32_t>(regs));
    Put32(b, regs, static_cast<std::uint32_t>(contents.tables.size()));
    for (std::size_t i = 0; i < contents.tables.size(); ++i) {
        const auto& t = contents.tables[i];
        std::size_t header =
            Grow(b, lib::kRegisterHeaderSize + 4 + lib::kRegisterEntrySize * t.registers.size());
        Put32(b, regs + 4 + 4 * i, static_cast<std::uint32_t>(header));
        PutText(b, header, t.cpu, lib::kRegisterCpuNameSize);
        Put32(b, header + lib::kRegisterHeaderSize, static_cast<std::uint32_t>(t.registers.size()));
        for (std::size_t k = 0; k < t.registers.size(); ++k) {
            const LibraryRegister& r = t.registers[k];
            std::size_t e = header + lib::kRegisterHeaderSize + 4 + lib::kRegisterEntrySize * k;
            PutText(b, e, r.name, 16);
            b[e + 16] = r.isBit ? 1 : 0;
            b[e + 17] = r.address;
            PutText(b, e + 22, r.description[0], 255);
            PutText(b, e + 278, r.description[1], 255);
            PutText(b, e + 534, r.group[0], 32);
            PutText(b, e + 566, r.group[1], 32);
        }
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (i != lib::kChecksum) sum += b[i];
    b[lib::kChecksum] = static_cast<std::uint8_t>(sum);
    return b;
}

} // namespace kiv::driver

namespace kiv::driver {

namespace {

struct RegisterRow {
    const char* name;
    bool bit;
    std::uint8_t address;
    int group; // index into kGroups
    const char* chinese;
    const char* english;
};

struct GroupName {
    const char* chinese;
    const char* english;
};

constexpr GroupName kGroups[] = {
    {"CPU", "CPU"},         {"端口", "Ports"}, {"定时器", "Timers"}, {"串行口", "Serial port"},
    {"中断", "Interrupts"},
};

// The 8051 core's special function registers and addressable bits.
constexpr RegisterRow k8051Registers[] = {
    {"ACC", false, 0xE0, 0, "累加器", "Accumulator"},
    {"B", false, 0xF0, 0, "B寄存器", "B register"},
    {"PSW", false, 0xD0, 0, "程序状态字", "Program status word"},
    {"SP", false, 0x81, 0, "堆栈指针", "Stack pointer"},
    {"DPL", false, 0x82, 0, "数据指针低字节", "Data pointer low byte"},
    {"DPH", false, 0x83, 0, "数据指针高字节", "Data pointer high byte"},
    {"PCON", false, 0x87, 0, "电源控制", "Power control"},
    {"CY", true, 0xD7, 0, "进位标志", "Carry flag"},
    {"AC", true, 0xD6, 0, "辅助进位标志", "Auxiliary carry flag"},
    {"F0", true, 0xD5, 0, "用户标志0", "User flag 0"},
    {"RS1", true, 0xD4, 0, "寄存器组选择1", "Register bank select 1"},
    {"RS0", true, 0xD3, 0, "寄存器组选择0", "Register bank select 0"},
    {"OV", true, 0xD2, 0, "溢出标志", "Overflow flag"},
    {"P", true, 0xD0, 0, "奇偶标志", "Parity flag"},
    {"P0", false, 0x80, 1, "端口0", "Port 0"},
    {"P1", false, 0x90, 1, "端口1", "Port 1"},
    {"P2", false, 0xA0, 1, "端口2", "Port 2"},
    {"P3", false, 0xB0, 1, "端口3", "Port 3"},
    {"TCON", false, 0x88, 2, "定时器控制", "Timer control"},
    {"TMOD", false, 0x89, 2, "定时器方式", "Timer mode"},
    {"TL0", false, 0x8A, 2, "定时器0低字节", "Timer 0 low byte"},
    {"TL1", false, 0x8B, 2, "定时器1低字节", "Timer 1 low byte"},
    {"TH0", false, 0x8C, 2, "定时器0高字节", "Timer 0 high byte"},
    {"TH1", false, 0x8D, 2, "定时器1高字节", "Timer 1 high byte"},
    {"TF1", true, 0x8F, 2, "定时器1溢出标志", "Timer 1 overflow flag"},
    {"TR1", true, 0x8E, 2, "定时器1运行控制", "Timer 1 run control"},
    {"TF0", true, 0x8D, 2, "定时器0溢出标志", "Timer 0 overflow flag"},
    {"TR0", true, 0x8C, 2, "定时器0运行控制", "Timer 0 run control"},
    {"IE1", true, 0x8B, 2, "外部中断1标志", "External interrupt 1 flag"},
    {"IT1", true, 0x8A, 2, "外部中断1触发方式", "External interrupt 1 type"},
    {"IE0", true, 0x89, 2, "外部中断0标志", "External interrupt 0 flag"},
    {"IT0", true, 0x88, 2, "外部中断0触发方式", "External interrupt 0 type"},
    {"SCON", false, 0x98, 3, "串行口控制", "Serial control"},
    {"SBUF", false, 0x99, 3, "串行口缓冲", "Serial buffer"},
    {"SM0", true, 0x9F, 3, "串行口方式0", "Serial mode bit 0"},
    {"SM1", true, 0x9E, 3, "串行口方式1", "Serial mode bit 1"},
    {"SM2", true, 0x9D, 3, "多机通信控制", "Multiprocessor control"},
    {"REN", true, 0x9C, 3, "接收允许", "Receive enable"},
    {"TB8", true, 0x9B, 3, "发送第9位", "Transmit bit 8"},
    {"RB8", true, 0x9A, 3, "接收第9位", "Receive bit 8"},
    {"TI", true, 0x99, 3, "发送中断标志", "Transmit interrupt flag"},
    {"RI", true, 0x98, 3, "接收中断标志", "Receive interrupt flag"},
    {"IE", false, 0xA8, 4, "中断允许", "Interrupt enable"},
    {"IP", false, 0xB8, 4, "中断优先级", "Interrupt priority"},
    {"EA", true, 0xAF, 4, "总中断允许", "Enable all interrupts"},
    {"ES", true, 0xAC, 4, "串行口中断允许", "Serial interrupt enable"},
    {"ET1", true, 0xAB, 4, "定时器1中断允许", "Timer 1 interrupt enable"},
    {"EX1", true, 0xAA, 4, "外部中断1允许", "External interrupt 1 enable"},
    {"ET0", true, 0xA9, 4, "定时器0中断允许", "Timer 0 interrupt enable"},
    {"EX0", true, 0xA8, 4, "外部中断0允许", "External interrupt 0 enable"},
    {"PS", true, 0xBC, 4, "串行口中断优先级", "Serial interrupt priority"},
    {"PT1", true, 0xBB, 4, "定时器1中断优先级", "Timer 1 interrupt priority"},
    {"PX1", true, 0xBA, 4, "外部中断1优先级", "External interrupt 1 priority"},
    {"PT0", true, 0xB9, 4, "定时器0中断优先级", "Timer 0 interrupt priority"},
    {"PX0", true, 0xB8, 4, "外部中断0优先级", "External interrupt 0 priority"},
};

// What the 8052 adds: timer 2.
constexpr RegisterRow k8052Registers[] = {
    {"T2CON", false, 0xC8, 2, "定时器2控制", "Timer 2 control"},
    {"RCAP2L", false, 0xCA, 2, "定时器2捕获低字节", "Timer 2 capture low byte"},
    {"RCAP2H", false, 0xCB, 2, "定时器2捕获高字节", "Timer 2 capture high byte"},
    {"TL2", false, 0xCC, 2, "定时器2低字节", "Timer 2 low byte"},
    {"TH2", false, 0xCD, 2, "定时器2高字节", "Timer 2 high byte"},
    {"TF2", true, 0xCF, 2, "定时器2溢出标志", "Timer 2 overflow flag"},
    {"EXF2", true, 0xCE, 2, "定时器2外部标志", "Timer 2 external flag"},
    {"RCLK", true, 0xCD, 2, "接收时钟选择", "Receive clock select"},
    {"TCLK", true, 0xCC, 2, "发送时钟选择", "Transmit clock select"},
    {"EXEN2", true, 0xCB, 2, "定时器2外部允许", "Timer 2 external enable"},
    {"TR2", true, 0xCA, 2, "定时器2运行控制", "Timer 2 run control"},
    {"C_T2", true, 0xC9, 2, "定时器2计数方式", "Timer 2 counter select"},
    {"CP_RL2", true, 0xC8, 2, "捕获/重装选择", "Capture or reload select"},
    {"ET2", true, 0xAD, 4, "定时器2中断允许", "Timer 2 interrupt enable"},
    {"PT2", true, 0xBD, 4, "定时器2中断优先级", "Timer 2 interrupt priority"},
};

LibraryRegister Register(const RegisterRow& row) {
    LibraryRegister r;
    r.name = row.name;
    r.isBit = row.bit;
    r.address = row.address;
    r.description[0] = kiv::Utf8ToGbk(row.chinese);
    r.description[1] = row.english;
    r.group[0] = kiv::Utf8ToGbk(kGroups[row.group].chinese);
    r.group[1] = kGroups[row.group].english;
    return r;
}

} // namespace

LibraryContents StandardLibrary() {
    LibraryContents contents;
    contents.release = "2026-12-17";
    contents.devices = {{"TQ38PX", {{1, "8052"}, {1, "8051"}}}};
    LibraryContents::Cpu c51{1, "8051", "AT89C51"};
    c51.chipRom = 0x1000;
    c51.idata = 0x80;
    c51.code = 0x10000;
    c51.xdata = 0x10000;
    c51.descChn = kiv::Utf8ToGbk("8051内核，4K字节片内程序存储器，128字节内部数据存储器。");
    c51.descEng = "8051 core, 4 KB on-chip program memory, 128 bytes of internal data memory.";
    LibraryContents::Cpu c52{1, "8052", "AT89S52"};
    c52.chipRom = 0x2000;
    c52.idata = 0x100;
    c52.code = 0x10000;
    c52.xdata = 0x10000;
    c52.descChn = kiv::Utf8ToGbk("8052内核，8K字节片内程序存储器，256字节内部数据存储器，定时器2。");
    c52.descEng = "8052 core, 8 KB on-chip program memory, 256 bytes of internal data memory, timer 2.";
    contents.cpus = {c51, c52};
    for (const GroupName& g : kGroups)
        contents.groups.push_back(kiv::Utf8ToGbk(g.chinese));
    LibraryContents::Table t51{"AT89C51", {}};
    for (const RegisterRow& row : k8051Registers)
        t51.registers.push_back(Register(row));
    LibraryContents::Table t52{"AT89S52", t51.registers};
    for (const RegisterRow& row : k8052Registers)
        t52.registers.push_back(Register(row));
    contents.tables = {t51, t52};
    return contents;
}

} // namespace kiv::driver
