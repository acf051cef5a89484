#pragma once
// The emulator's command vocabulary: one descriptor per request the driver
// can send, and the lookup that turns a row into a working copy.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kiv::driver {

// Both the table row and the working copy a request is built from (80 bytes).
struct EmulatorCommand {
    char name[40];           // 0
    std::uint32_t dataSize;  // 40: 64 after a lookup
    std::uint32_t maxReply;  // 44: largest accepted reply length byte (70 per exchange)
    std::uint32_t minReply;  // 48: smallest accepted reply length byte (6 per exchange)
    std::uint32_t code;      // 52: low byte sent
    std::uint32_t kind;      // 56: low byte sent
    std::uint32_t address;   // 60: sent little-endian
    std::uint32_t length;    // 64: transfer length in bytes
    std::uint32_t reserved;  // 68
    std::uint32_t attempts;  // 72: tries in all
    std::uint32_t timeoutMs; // 76: wait for the first reply byte (serial link)
};
static_assert(sizeof(EmulatorCommand) == 80);
static_assert(offsetof(EmulatorCommand, dataSize) == 40);
static_assert(offsetof(EmulatorCommand, code) == 52);
static_assert(offsetof(EmulatorCommand, address) == 60);
static_assert(offsetof(EmulatorCommand, attempts) == 72);
static_assert(offsetof(EmulatorCommand, timeoutMs) == 76);

// Request kinds.
inline constexpr std::uint8_t kKindRead = 2;
inline constexpr std::uint8_t kKindBusyPoll = 0x08;
inline constexpr std::uint8_t kKindStatusQuery = 0x10;
inline constexpr std::uint8_t kKindDetect = 0x80;

// A row of the constant command table; every row waits 500 ms for a reply.
struct EmulatorCommandRow {
    const char* name;
    std::uint32_t code;
    std::uint32_t kind;
    std::uint32_t attempts;
};

// The table in its fixed order.
inline constexpr EmulatorCommandRow kEmulatorCommands[] = {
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

// True when a row of the table has exactly this name.
constexpr bool IsEmulatorCommandName(std::string_view name) {
    for (const EmulatorCommandRow& row : kEmulatorCommands)
        if (name == row.name) return true;
    return false;
}

// Not constexpr on purpose: EmulatorRequest calls it for a name the table
// lacks, which stops the compilation with this function's name in the message.
inline void NotAnEmulatorCommandName() {}

// The name of a request the driver sends, written as it stands in the table.
// Made from a string literal, it is checked when compiled: a name the table
// lacks does not compile.
class EmulatorRequest {
  public:
    consteval EmulatorRequest(const char* name) : name_(name) {
        if (!IsEmulatorCommandName(name)) NotAnEmulatorCommandName();
    }
    const char* name() const { return name_; }

  private:
    const char* name_;
};

// The row as a descriptor (name, code, kind, attempts, time-out 500; the rest 0).
EmulatorCommand MakeCommand(const EmulatorCommandRow& row);

// Copies the row whose name equals name (ASCII case ignored) into command,
// then sets data size 64, address and length. An unknown name changes only
// those three fields and returns false.
bool LookupEmulatorCommand(std::string_view name, std::uint32_t address, std::uint32_t length,
                           EmulatorCommand& command);

// A code-0 request without a table row (status query, busy poll, detection).
EmulatorCommand MakeControlCommand(std::uint8_t kind, std::uint32_t attempts, std::uint32_t timeoutMs);

} // namespace kiv::driver
