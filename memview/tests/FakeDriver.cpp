// A driver plug-in for the memory-view tests: serves a 64 KB memory and 256
// bits, disassembles every address as one instruction of a fixed length and
// keeps breakpoints; counts what it is asked.
#include "abi/DriverExports.h"
#include "memview/tests/FakeDriver.h"

#include <cstdio>
#include <cstring>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// The one state object that all exports below share. It lives as long as the loaded module, and
// FakeDriver_State hands out its address, so a test sets it up and inspects it directly.
FakeDriverState state = {};

// Serves both the memory and the bit array. It stops with 0 at the first address at or past size,
// but bytes before it are already copied and marked valid: reading 4 bytes at 0xFFFE of the 64 KB
// memory delivers two and then fails.
int Read(std::uint8_t* memory, std::uint32_t size, _DriverCallBlock* b) {
    ++state.reads;
    state.lastReadAddress = b->nAddress;
    state.lastReadCount = b->nCount;
    for (std::uint32_t i = 0; i < b->nCount; ++i) {
        // The sum is formed in 64 bits, so an address near the top of the 32-bit range cannot wrap
        // round to the start of the array.
        const std::uint64_t a = std::uint64_t(b->nAddress) + i;
        if (a >= size) return 0;
        b->pData[i] = memory[a];
        if (b->pValid) b->pValid[i] = 1;
    }
    return 1;
}
// Fails like Read, and bytes stored before the failing address stay written.
int Write(std::uint8_t* memory, std::uint32_t size, _DriverCallBlock* b) {
    ++state.writes;
    for (std::uint32_t i = 0; i < b->nCount; ++i) {
        const std::uint64_t a = std::uint64_t(b->nAddress) + i;
        if (a >= size) return 0;
        memory[a] = b->pData[i];
    }
    return 1;
}
} // namespace

FAKE_EXPORT FakeDriverState* FakeDriver_State() {
    return &state;
}
FAKE_EXPORT int Read_XData(GLOBALDATA*, _DriverCallBlock* b) {
    return Read(state.memory, sizeof state.memory, b);
}
FAKE_EXPORT int Write_XData(GLOBALDATA*, _DriverCallBlock* b) {
    return Write(state.memory, sizeof state.memory, b);
}
// Bits are held one to a byte, so nAddress is a bit number from 0 to 255 and nCount a number of
// bits.
FAKE_EXPORT int Read_Bit(GLOBALDATA*, _DriverCallBlock* b) {
    return Read(state.bits, sizeof state.bits, b);
}
FAKE_EXPORT int Write_Bit(GLOBALDATA*, _DriverCallBlock* b) {
    return Write(state.bits, sizeof state.bits, b);
}
FAKE_EXPORT int LineDiassemble(GLOBALDATA*, _DisasmLineRequest* r) {
    ++state.lineCalls;
    r->nLength = state.instructionLength ? state.instructionLength : 1;
    // The byte shown comes from the address modulo 64 KB, while the label keeps the full address:
    // 0x10005 shows memory[5] and NOP_10005.
    std::snprintf(r->pText, kDisasmLineTextSize, "%02X          NOP_%04X", state.memory[r->nAddress & 0xFFFF],
                  static_cast<unsigned>(r->nAddress));
    return 1;
}
FAKE_EXPORT int GetBreakPoint(GLOBALDATA*, int, int address) {
    return address >= 0 && address < 0x10000 && state.breakpoints[address] ? 2 : 0;
}
FAKE_EXPORT int SetBreakPoint(GLOBALDATA*, int, int address, int) {
    ++state.setBreakPointCalls;
    if (address < 0 || address >= 0x10000) return 0;
    // A second call for the same address clears the breakpoint again. Calls refused above are
    // counted too.
    state.breakpoints[address] ^= 1;
    return 1;
}
FAKE_EXPORT int Cmd_Here(GLOBALDATA*, int, int address) {
    ++state.hereCalls;
    state.hereAddress = address;
    return 1;
}
FAKE_EXPORT int Cmd_NewPC(GLOBALDATA*, int, int address) {
    ++state.newPcCalls;
    state.newPcAddress = address;
    return 0;
}
FAKE_EXPORT int GetVariable_XData(GLOBALDATA*, int address, char* out) {
    if (address != 0x10) return 0;
    std::strcpy(out, "counter");
    return 1;
}
FAKE_EXPORT int Goto_XData(GLOBALDATA*, int) {
    return state.gotoResult;
}
FAKE_EXPORT int Goto_Diassemble(GLOBALDATA*, int) {
    return state.gotoResult;
}
FAKE_EXPORT int Fill_XData(GLOBALDATA*, int start, int end) {
    ++state.fillCalls;
    state.fillStart = start;
    state.fillEnd = end;
    // The end address is included, so 0x10 to 0x12 writes three bytes. A negative start writes
    // nothing, and the loop stops at the end of the memory, though the requested range is recorded
    // either way.
    for (int a = start; a <= end && a >= 0 && a < static_cast<int>(sizeof state.memory); ++a)
        state.memory[a] = 0xA5;
    return 1;
}
FAKE_EXPORT int Load_XData(GLOBALDATA*, int format) {
    state.loadFormat = format;
    return 1;
}
FAKE_EXPORT int Save_XData(GLOBALDATA*, int format) {
    state.saveFormat = format;
    return 1;
}
