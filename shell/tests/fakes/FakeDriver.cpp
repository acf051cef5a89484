// A fake emulator driver: the session exports, descriptors it publishes from
// DriveInit, a scripted Read_State and a control block the test reaches by
// name. Built twice, as version 1 and version 2.
#include <cstring>
#include <ctime>

#include "abi/GlobalData.h"
#include "abi/Messages.h"
#include "platform/core/MessageBus.h"
#include "shell/tests/fakes/FakeDriverControl.h"
#include "shell/tests/fakes/FakeLog.h"

// C linkage keeps each exported name unmangled, so it can be looked up by its plain text, and
// default visibility keeps it exported even where a build hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// Two levels are needed because # does not expand its argument: FAKE_TEXT expands
// FAKE_DRIVER_VERSION first, so version 2 yields "2" and "init " joined to it reads "init 2". One
// level would give the macro's name instead.
#define FAKE_TEXT2(x) #x
#define FAKE_TEXT(x) FAKE_TEXT2(x)

namespace {
// The values are positional, so a field inserted in the middle of FakeDriverControl shifts those
// after it. By default Read_State has one result, 0, three memory items and one disassembly item
// are published, and DownLoadCode answers 1. readStateDelayMs has no value here and therefore
// starts at zero.
FakeDriverControl control = {FAKE_DRIVER_VERSION, 4096, {0}, 1, 0, 3, 1, 0, 0, 1, 0, 0, {0}, {0}};
// DriveInit hands out the addresses of these arrays, so they have static storage and stay valid
// after it returns, until the library is unloaded.
_MemoryItem memory[32];
_DisasmItem disasm[16];

// The destructor of this static object runs when the library is unloaded or the process exits,
// which leaves an "unload" line distinct from the "free" line of DriveFree.
struct UnloadHook {
    ~UnloadHook() { FakeLog("unload " FAKE_TEXT(FAKE_DRIVER_VERSION)); }
} unloadHook;
} // namespace

FAKE_EXPORT FakeDriverControl* FakeControl() {
    return &control;
}
FAKE_EXPORT int FakeVersion() {
    return control.version;
}
FAKE_EXPORT int DriveBufferSize() {
    return int(control.bufferSize);
}
FAKE_EXPORT int DriveInit(GLOBALDATA* g) {
    FakeLog("init " FAKE_TEXT(FAKE_DRIVER_VERSION));
    // All slots get a name whatever the control block says; only the counts sent below decide how
    // many are published. With the defaults these are Mem0 to Mem2 and Dis0. A test must keep the
    // counts within 32 and 16, the sizes of the arrays.
    for (int i = 0; i < 32; ++i)
        std::snprintf(memory[i].szMenuText, sizeof memory[i].szMenuText, "Mem%d", i);
    for (int i = 0; i < 16; ++i)
        std::snprintf(disasm[i].szMenuText, sizeof disasm[i].szMenuText, "Dis%d", i);
    const HWND frame = g->pSystemState->hMainWnd;
    SendMessage(frame, UM_SET_MEMORY_ITEMS, WPARAM(memory), control.memoryItems);
    SendMessage(frame, UM_SET_DISASM_ITEMS, WPARAM(disasm), control.disasmItems);
    return 1;
}
// The call counter picks the result: with readStateCount 3, successive calls use entries 0, 1, 2,
// 2 and so on. A count of 0 makes the index -1, which the last line turns into the answer 0.
FAKE_EXPORT int Read_State(GLOBALDATA* g) {
    const int i =
        control.readStateCalls < control.readStateCount ? control.readStateCalls : control.readStateCount - 1;
    // Counted after the index is chosen but before the wait and the message, so a Read_State
    // entered from the message's handler takes the next entry.
    ++control.readStateCalls;
    if (control.readStateDelayMs > 0) {
        // The whole delay goes into the nanosecond field, for which nanosleep accepts at most
        // 999,999,999, so the setting has to stay below 1000 ms; 250 becomes 250,000,000.
        const timespec delay{0, long(control.readStateDelayMs) * 1000000L};
        nanosleep(&delay, nullptr);
    }
    if (control.changeDriverInReadState) {
        // Cleared before sending, so that a handler which calls Read_State again does not trigger
        // a second message.
        control.changeDriverInReadState = 0;
        SendMessage(g->pSystemState->hMainWnd, UM_DRIVER_CHANGED, 0, 0);
    }
    return i >= 0 ? control.readStates[i] : 0;
}
FAKE_EXPORT int DriveFree(GLOBALDATA*) {
    FakeLog("free " FAKE_TEXT(FAKE_DRIVER_VERSION));
    return 1;
}
FAKE_EXPORT int ClearMap(GLOBALDATA*) {
    return 1;
}
// A valid flag already set makes the call answer 0 before any data is written. Otherwise three
// bytes come back as 0x40, 0x41, 0x42, all flagged valid, with the result 7, which a test can tell
// from the plain 1 of other exports.
FAKE_EXPORT int Read_Fake(GLOBALDATA*, _DriverCallBlock* b) {
    control.sawDriverCallBlock = 1;
    for (std::uint32_t i = 0; i < b->nCount; ++i)
        if (b->pValid[i]) return 0; // the host cleared the flags first
    for (std::uint32_t i = 0; i < b->nCount; ++i) {
        b->pData[i] = std::uint8_t(0x40 + i);
        b->pValid[i] = 1;
    }
    return 7;
}
FAKE_EXPORT int DownLoadCode(GLOBALDATA*) {
    ++control.downloadCalls;
    return control.downloadResult;
}
// Only the first 64 calls are recorded, but chunkCalls goes on counting, so it can exceed the
// number of usable entries.
FAKE_EXPORT int Read_Chunk(GLOBALDATA*, _DriverCallBlock* b) {
    if (control.chunkCalls < 64) {
        control.chunkCount[control.chunkCalls] = b->nCount;
        control.chunkAddress[control.chunkCalls] = b->nAddress;
    }
    ++control.chunkCalls;
    for (std::uint32_t i = 0; i < b->nCount; ++i) {
        // The data is the low byte of the address, written even where the flag says unread. Two
        // bytes from 0x0FFF give 0xFF with flag 0, then 0x00 with flag 1.
        b->pData[i] = std::uint8_t(b->nAddress + i);
        b->pValid[i] = ((b->nAddress + i) & 1) ? 0 : 1;
    }
    return 1;
}

// Run control, memory, breakpoint and settings exports: each only logs its
// call. Like the real driver it has no Cmd_AlternateTrace, Cmd_Diag or Cmd_Release.
#define FAKE_COMMAND(name)                                                                                   \
    FAKE_EXPORT int name(GLOBALDATA*) {                                                                      \
        FakeLog(#name);                                                                                      \
        return 1;                                                                                            \
    }
// The macro turns its argument into both the function name and the log text, so the two cannot
// drift apart. Cmd_Run and Cmd_BPRun are written out below because they take a second argument
// that belongs in the log.
FAKE_COMMAND(Cmd_Reset)
FAKE_COMMAND(Cmd_Monitor)
FAKE_COMMAND(Cmd_Trace_Disasm)
FAKE_COMMAND(Cmd_Trace_Source)
FAKE_COMMAND(Cmd_Step_Disasm)
FAKE_COMMAND(Cmd_Step_Source)
FAKE_COMMAND(Cmd_UntilRet)
FAKE_COMMAND(Cmd_ExecuteTo)
FAKE_COMMAND(Write_RepeatCount)
FAKE_COMMAND(Memory_Download)
FAKE_COMMAND(Memory_Config)
FAKE_COMMAND(EnableBreakPoint)
FAKE_COMMAND(DisableBreakPoint)
FAKE_COMMAND(ClearBreakPoint)
FAKE_COMMAND(SetAtBreakPoint)
FAKE_COMMAND(BreakPointManager)
FAKE_COMMAND(EmulatorSetting)
FAKE_COMMAND(DriveSettings)
FAKE_COMMAND(Status_Fake)

FAKE_EXPORT int Cmd_Run(GLOBALDATA*, int mode) {
    // The text, an int of up to 11 characters and the closing zero need at most 20 bytes.
    char line[32];
    std::snprintf(line, sizeof line, "Cmd_Run %d", mode);
    FakeLog(line);
    return 1;
}
FAKE_EXPORT int Cmd_BPRun(GLOBALDATA*, int group) {
    char line[32];
    std::snprintf(line, sizeof line, "Cmd_BPRun %d", group);
    FakeLog(line);
    return 1;
}
