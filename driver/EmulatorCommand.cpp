#include "driver/EmulatorCommand.h"

#include "platform/core/Gbk.h"

#include <cstring>
#include <iterator>

namespace kiv::driver {

namespace {

constexpr EmulatorCommandRow kTable[] = {
    {"Read_IData", 0x20, 2, 3},   {"Read_Data", 0x21, 2, 3},    {"Read_XData", 0x22, 2, 3},
    {"Read_Code", 0x23, 2, 3},    {"Read_PC", 0x24, 2, 3},      {"Read_BP", 0x25, 2, 3},
    {"Read_Info", 0x26, 2, 3},    {"Read_State", 0x27, 2, 3},   {"Read_Map", 0x28, 2, 3},
    {"Read_Trace", 0x29, 2, 3},   {"Read_Perf", 0x2A, 2, 3},    {"Read_Diag", 0x2B, 2, 3},
    {"Read_Message", 0x2C, 2, 3}, {"Read_BBP1", 0x2D, 2, 3},    {"Write_BWRBP", 0x2E, 0, 3},
    {"Write_BRDBP", 0x2F, 0, 3},  {"Write_IData", 0x30, 0, 3},  {"Write_Data", 0x31, 0, 3},
    {"Write_XData", 0x32, 0, 3},  {"Write_Code", 0x33, 0, 3},   {"Write_PC", 0x34, 0, 3},
    {"Write_BP", 0x35, 0, 3},     {"Write_Info", 0x36, 0, 3},   {"Write_State", 0x37, 0, 3},
    {"Write_Map", 0x38, 0, 3},    {"CLR_BP", 0x39, 0, 3},       {"Write_EPERF", 0x3B, 0, 3},
    {"Read_EPERF", 0x3C, 2, 3},   {"Write_TRCS", 0x3D, 0, 3},   {"Read_TRCS", 0x3E, 2, 3},
    {"Read_TRC", 0x3F, 2, 3},     {"Cmd_Run", 0x40, 0, 1},      {"Cmd_Trace", 0x41, 0, 1},
    {"Cmd_Step", 0x42, 0, 1},     {"Cmd_Rtn", 0x43, 0, 1},      {"Cmd_Inst", 0x44, 0, 3},
    {"Cmd_Here", 0x45, 0, 1},     {"Cmd_Rst", 0x46, 0, 3},      {"Cmd_Moni", 0x47, 0, 3},
    {"Cmd_Init", 0x48, 0, 3},     {"Cmd_Release", 0x49, 0, 3},  {"Cmd_SetPrg", 0x4A, 0, 3},
    {"Cmd_ClrPrg", 0x4B, 0, 3},   {"Read_Dptr", 0x4D, 2, 3},    {"Read_Bit", 0x4E, 2, 3},
    {"Comm_Diag", 0x4F, 0, 3},    {"Read_Config", 0x50, 2, 3},  {"Write_Config", 0x51, 0, 3},
    {"SetConfig", 0x52, 0, 3},    {"EmulFunction", 0x53, 2, 3}, {"Write_BBP", 0x54, 0, 3},
    {"Read_BBP", 0x55, 2, 3},     {"Write_Debug", 0x56, 0, 3},  {"Read_Debug", 0x57, 2, 3},
    {"HardWareCfg", 0x58, 2, 3},  {"Validate", 0x5A, 0, 3},     {"Write_Diag", 0x5B, 0, 3},
    {"Read_Device", 0x00, 4, 3},  {"Read_SN", 0x00, 5, 3},      {"Read_SoftVer", 0x00, 6, 3},
    {"Read_PLDVer", 0x00, 7, 3},  {"Verify", 0x00, 0x20, 3},    {"CommDetect", 0x00, 0x80, 1},
};

} // namespace

std::span<const EmulatorCommandRow> EmulatorCommandTable() {
    return kTable;
}

EmulatorCommand MakeCommand(const EmulatorCommandRow& row) {
    EmulatorCommand c{};
    kiv::GbkCopyToField(c.name, row.name);
    c.code = row.code;
    c.kind = row.kind;
    c.attempts = row.attempts;
    c.timeoutMs = 500;
    return c;
}

bool LookupEmulatorCommand(std::string_view name, std::uint32_t address, std::uint32_t length,
                           EmulatorCommand& command) {
    bool found = false;
    for (const EmulatorCommandRow& row : kTable) {
        if (kiv::GbkEqualNoCase(row.name, name)) {
            command = MakeCommand(row);
            found = true;
            break;
        }
    }
    command.dataSize = 64;
    command.address = address;
    command.length = length;
    return found;
}

EmulatorCommand MakeControlCommand(std::uint8_t kind, std::uint32_t attempts, std::uint32_t timeoutMs) {
    EmulatorCommand c{};
    c.kind = kind;
    c.attempts = attempts;
    c.timeoutMs = timeoutMs;
    c.dataSize = 64;
    return c;
}

} // namespace kiv::driver
