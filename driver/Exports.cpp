// The plug-in's entry points: thin wrappers over the one driver instance.
#include "driver/DeviceLibrary.h"
#include "abi/DriverExports.h"
#include "platform/core/ExportGuard.h"
#include "driver/PluginInstance.h"
#include "driver/Tq38Driver.h"
#include "platform/core/Paths.h"

#include <cstring>

// C linkage keeps each exported name unmangled, so it can be looked up by its plain name and
// cannot be overloaded. Default visibility keeps the symbol in the dynamic table even when the
// build hides the rest.
#define KIV_EXPORT extern "C" __attribute__((visibility("default")))

using kiv::driver::Tq38Driver;

namespace {

// The driver is built on the first call, not in a fixed place among the global initialisers. That
// matters because an initialiser in ExportsDownload.cpp reaches it through PluginDriver() while
// the library is still being loaded.
Tq38Driver& Driver() {
    static Tq38Driver driver;
    return driver;
}

using Space = Tq38Driver::Space;

} // namespace

// The same instance for the entry points in the other export files.
Tq38Driver& kiv::driver::PluginDriver() {
    // Driver() has internal linkage, so this is the way in for other source files. Both return the
    // one static object, so hooks set through either are seen by every entry point.
    return Driver();
}

KIV_EXPORT int DriveBufferSize() {
    // __func__ stands outside the lambda, here and in the wrappers below, so the guard gets the
    // name of the entry point and not that of the lambda's call operator. The size is a constant
    // and needs no GLOBALDATA, so it can be asked for before a block exists.
    return kiv::GuardedCall(__func__, int(0),
                            [&]() -> int { return static_cast<int>(kiv::driver::kWorkBufferSize); });
}
KIV_EXPORT int DriveInit(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().DriveInit(p); });
}
KIV_EXPORT int DriveFree(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().DriveFree(p); });
}
KIV_EXPORT int ClearMap(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().ClearMap(p); });
}
KIV_EXPORT int Memory_Download(GLOBALDATA*) {
    // Reports success without looking at the block or sending anything; Memory_Config does the
    // same.
    return kiv::GuardedCall(__func__, int(1), [&]() -> int { return 1; });
}
KIV_EXPORT int Memory_Config(GLOBALDATA*) {
    return kiv::GuardedCall(__func__, int(1), [&]() -> int { return 1; });
}
KIV_EXPORT int EmulatorFunction(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().EmulatorFunction(p); });
}

// ---- memory spaces
KIV_EXPORT int Read_IData(GLOBALDATA* p, _DriverCallBlock* b) {
    // The Space value picks the request pair, the cache image and the highest address: 0xFF for
    // IData and Data, 0xFFFF for XData and Code. A block that runs past the end is shortened in
    // place, so the caller must read nCount again afterwards.
    return kiv::GuardedCall(__func__, int(0),
                            [&]() -> int { return Driver().ReadSpace(p, Space::IData, b); });
}
KIV_EXPORT int Write_IData(GLOBALDATA* p, _DriverCallBlock* b) {
    // A write that gets as far as the exchange loop drops the whole memory cache, not just the
    // written range, so the next read of any space asks the emulator again.
    return kiv::GuardedCall(__func__, int(0),
                            [&]() -> int { return Driver().WriteSpace(p, Space::IData, b); });
}
KIV_EXPORT int Read_Data(GLOBALDATA* p, _DriverCallBlock* b) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().ReadSpace(p, Space::Data, b); });
}
KIV_EXPORT int Write_Data(GLOBALDATA* p, _DriverCallBlock* b) {
    return kiv::GuardedCall(__func__, int(0),
                            [&]() -> int { return Driver().WriteSpace(p, Space::Data, b); });
}
KIV_EXPORT int Read_XData(GLOBALDATA* p, _DriverCallBlock* b) {
    return kiv::GuardedCall(__func__, int(0),
                            [&]() -> int { return Driver().ReadSpace(p, Space::XData, b); });
}
KIV_EXPORT int Write_XData(GLOBALDATA* p, _DriverCallBlock* b) {
    return kiv::GuardedCall(__func__, int(0),
                            [&]() -> int { return Driver().WriteSpace(p, Space::XData, b); });
}
KIV_EXPORT int Read_Code(GLOBALDATA* p, _DriverCallBlock* b) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().ReadSpace(p, Space::Code, b); });
}
KIV_EXPORT int Write_Code(GLOBALDATA* p, _DriverCallBlock* b) {
    return kiv::GuardedCall(__func__, int(0),
                            [&]() -> int { return Driver().WriteSpace(p, Space::Code, b); });
}
// The block's address is an offset of 0 to 0xFF inside the XData page that P2 selects: with P2 =
// 0x12, offset 0x34 reaches XData 0x1234. The offset is back in the block when the call returns.
KIV_EXPORT int Read_PData(GLOBALDATA* p, _DriverCallBlock* b) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().ReadPData(p, b); });
}
KIV_EXPORT int Write_PData(GLOBALDATA* p, _DriverCallBlock* b) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().WritePData(p, b); });
}
// Addresses count bits here, and each bit takes a whole byte of pData and of pValid.
KIV_EXPORT int Read_Bit(GLOBALDATA* p, _DriverCallBlock* b) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().ReadBit(p, b); });
}
// Writes one bit, whatever nCount says. The block comes back changed: it then holds the byte's
// address and the full byte that was sent.
KIV_EXPORT int Write_Bit(GLOBALDATA* p, _DriverCallBlock* b) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().WriteBit(p, b); });
}

// ---- registers
#define KIV_RN(n)                                                                                            \
    KIV_EXPORT int Read_R##n(GLOBALDATA* p, _DriverCallBlock* b) {                                           \
        return Driver().ReadRn(p, n, b);                                                                     \
    }                                                                                                        \
    KIV_EXPORT int Write_R##n(GLOBALDATA* p, _DriverCallBlock* b) {                                          \
        return Driver().WriteRn(p, n, b);                                                                    \
    }
// The argument is pasted into the names and also passed as the number, so it has to be a plain
// digit: KIV_RN(3) makes Read_R3 and Write_R3. Which of the four register banks is meant is worked
// out from PSW at the time of each call.
KIV_RN(0)
KIV_RN(1)
KIV_RN(2)
KIV_RN(3)
KIV_RN(4)
KIV_RN(5)
KIV_RN(6)
KIV_RN(7)
#undef KIV_RN

#define KIV_NAMED(name, address)                                                                             \
    KIV_EXPORT int Read_##name(GLOBALDATA* p, _DriverCallBlock* b) {                                         \
        return Driver().ReadNamed(p, address, b);                                                            \
    }                                                                                                        \
    KIV_EXPORT int Write_##name(GLOBALDATA* p, _DriverCallBlock* b) {                                        \
        return Driver().WriteNamed(p, address, b);                                                           \
    }
KIV_NAMED(A, 0xE0)
KIV_NAMED(B, 0xF0)
KIV_NAMED(PSW, 0xD0)
KIV_NAMED(SP, 0x81)
KIV_NAMED(DPL, 0x82)
KIV_NAMED(DPH, 0x83)
KIV_NAMED(DPTR, 0x82)
#undef KIV_NAMED

KIV_EXPORT int Read_DPTRS(GLOBALDATA* p, _DriverCallBlock* b) {
    // The two bytes come from a request of their own and not from the Data cache at 0x82 and 0x83.
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().ReadDptrs(p, b); });
}
KIV_EXPORT int Write_DPTRS(GLOBALDATA*, _DriverCallBlock*) {
    // Writing is not supported: nothing is sent and the result is the failure value 0.
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return 0; });
}

// The bit argument is the position in the PSW byte at 0xD0. With PSW = 0x84, Read_OV (bit 2) gives
// 1 and Read_RS0 (bit 3) gives 0. A write reads the byte, changes the one bit and sends the whole
// byte back.
#define KIV_PSW_BIT(name, bit)                                                                               \
    KIV_EXPORT int Read_##name(GLOBALDATA* p, _DriverCallBlock* b) {                                         \
        return Driver().ReadPswBit(p, bit, b);                                                               \
    }                                                                                                        \
    KIV_EXPORT int Write_##name(GLOBALDATA* p, _DriverCallBlock* b) {                                        \
        return Driver().WritePswBit(p, bit, b);                                                              \
    }
// Writing RS0 or RS1 also changes which bank the Read_Rn and Write_Rn entry points address, since
// those take PSW bits 3 and 4 as the bank number.
KIV_PSW_BIT(P, 0)
KIV_PSW_BIT(F1, 1)
KIV_PSW_BIT(OV, 2)
KIV_PSW_BIT(RS0, 3)
KIV_PSW_BIT(RS1, 4)
KIV_PSW_BIT(F0, 5)
KIV_PSW_BIT(AC, 6)
KIV_PSW_BIT(C, 7)
#undef KIV_PSW_BIT

KIV_EXPORT int Read_SFR(GLOBALDATA* p, _DriverCallBlock* b) {
    // A block with nType 1 names a single bit by its bit address; with any other type nAddress is
    // a byte address.
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().ReadSfr(p, b); });
}
KIV_EXPORT int Write_SFR(GLOBALDATA* p, _DriverCallBlock* b) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().WriteSfr(p, b); });
}

// ---- run control
KIV_EXPORT int Cmd_Run(GLOBALDATA* p, int mode) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        // The mode travels in the second payload byte and only its low 8 bits survive, so 0x101 is
        // sent as 1. The count passed below must match this array.
        const std::uint8_t payload[] = {0, static_cast<std::uint8_t>(mode)};
        return Driver().RunCommand(p, "Cmd_Run", 0, payload, 2);
    });
}
// The second parameter is ignored. The address goes out as the command's address, with no payload.
KIV_EXPORT int Cmd_Here(GLOBALDATA* p, int, int address) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        return Driver().RunCommand(p, "Cmd_Here", static_cast<std::uint32_t>(address), nullptr, 0);
    });
}
KIV_EXPORT int Cmd_UntilRet(GLOBALDATA* p) {
    // The request is called Cmd_Rtn in the command table, unlike the entry point, so a change to
    // the table has to look for that name.
    return kiv::GuardedCall(__func__, int(0),
                            [&]() -> int { return Driver().RunCommand(p, "Cmd_Rtn", 0, nullptr, 0); });
}
KIV_EXPORT int Cmd_Trace_Disasm(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        // The trace entry points share one request and differ in this byte alone: 0 for
        // disassembly, 1 for source. The two step entry points below use the same values with
        // Cmd_Step.
        const std::uint8_t payload[] = {0};
        return Driver().RunCommand(p, "Cmd_Trace", 0, payload, 1);
    });
}
KIV_EXPORT int Cmd_Trace_Source(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const std::uint8_t payload[] = {1};
        return Driver().RunCommand(p, "Cmd_Trace", 0, payload, 1);
    });
}
KIV_EXPORT int Cmd_Step_Disasm(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const std::uint8_t payload[] = {0};
        return Driver().RunCommand(p, "Cmd_Step", 0, payload, 1);
    });
}
KIV_EXPORT int Cmd_Step_Source(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const std::uint8_t payload[] = {1};
        return Driver().RunCommand(p, "Cmd_Step", 0, payload, 1);
    });
}
KIV_EXPORT int Cmd_BPRun(GLOBALDATA* p, int group) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().BreakPointRun(p, group); });
}
KIV_EXPORT int Cmd_Monitor(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().Monitor(p); });
}
KIV_EXPORT int Cmd_Reset(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().Reset(p); });
}
KIV_EXPORT int Cmd_Init(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().Init(p); });
}
KIV_EXPORT int Cmd_NewPC(GLOBALDATA* p, int, int address) {
    // As in Cmd_Here, the middle parameter is ignored and the address is passed on as unsigned.
    return kiv::GuardedCall(__func__, int(0),
                            [&]() -> int { return Driver().NewPC(p, static_cast<std::uint32_t>(address)); });
}

// ---- state polling
KIV_EXPORT int Read_State(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().ReadState(p); });
}
KIV_EXPORT int Read_PC(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().ReadPC(p); });
}
KIV_EXPORT int Read_PRRF(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().ReadPRRF(p); });
}
KIV_EXPORT int Read_Message(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().ReadMessage(p); });
}
KIV_EXPORT int ResetRunTime(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Driver().ResetRunTime(p); });
}

// ---- device library
KIV_EXPORT int GetDriverVerInfo(const char* libraryPath, char* info) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        // Uses neither a GLOBALDATA nor Driver() here, so the caller needs no initialised block to
        // ask for the version text.
        return kiv::driver::FillDriverVersionInfo(libraryPath, kiv::driver::DeviceLibrary::DefaultFolder(),
                                                  info);
    });
}
