// A stand-in emulator driver for the evaluator tests: memory exports over
// plain arrays, named as a driver names them in its memory items, and two
// test-only exports to reach the arrays and to make calls fail.
#include <cstdint>
#include <cstring>

#include "abi/GlobalData.h"

namespace {
std::uint8_t g_memory[5][0x10000]; // code, xdata, data, idata, bit (one byte per bit)
bool g_fail = false;
int g_lastCount = 0;

int Access(int space, _DriverCallBlock* b, bool write) {
    g_lastCount = static_cast<int>(b->nCount);
    if (g_fail || b->nAddress + b->nCount > 0x10000) return 0;
    for (std::uint32_t i = 0; i < b->nCount; ++i) {
        if (write)
            g_memory[space][b->nAddress + i] = b->pData[i];
        else
            b->pData[i] = g_memory[space][b->nAddress + i];
        if (!write) b->pValid[i] = 1; // one flag per byte
    }
    return 1;
}
} // namespace

#define KIV_FAKE extern "C" __attribute__((visibility("default")))
KIV_FAKE int Read_Code(GLOBALDATA*, _DriverCallBlock* b) {
    return Access(0, b, false);
}
KIV_FAKE int Write_Code(GLOBALDATA*, _DriverCallBlock* b) {
    return Access(0, b, true);
}
KIV_FAKE int Read_XData(GLOBALDATA*, _DriverCallBlock* b) {
    return Access(1, b, false);
}
KIV_FAKE int Write_XData(GLOBALDATA*, _DriverCallBlock* b) {
    return Access(1, b, true);
}
KIV_FAKE int Read_Data(GLOBALDATA*, _DriverCallBlock* b) {
    return Access(2, b, false);
}
KIV_FAKE int Write_Data(GLOBALDATA*, _DriverCallBlock* b) {
    return Access(2, b, true);
}
KIV_FAKE int Read_IData(GLOBALDATA*, _DriverCallBlock* b) {
    return Access(3, b, false);
}
KIV_FAKE int Write_IData(GLOBALDATA*, _DriverCallBlock* b) {
    return Access(3, b, true);
}
KIV_FAKE int Read_Bit(GLOBALDATA*, _DriverCallBlock* b) {
    return Access(4, b, false);
}
KIV_FAKE int Write_Bit(GLOBALDATA*, _DriverCallBlock* b) {
    return Access(4, b, true);
}

KIV_FAKE std::uint8_t* FakeTarget_Memory(int space) {
    return space >= 0 && space < 5 ? g_memory[space] : nullptr;
}
KIV_FAKE void FakeTarget_Reset() {
    std::memset(g_memory, 0, sizeof g_memory);
    g_fail = false;
}
KIV_FAKE void FakeTarget_Fail(int fail) {
    g_fail = fail != 0;
}
KIV_FAKE int FakeTarget_LastCount() {
    return g_lastCount;
}
