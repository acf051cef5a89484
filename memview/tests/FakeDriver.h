#pragma once
// The state of the fake driver plug-in the memory-view tests load: memory
// arrays it serves and the calls it counted.
#include <cstdint>

struct FakeDriverState {
    std::uint8_t memory[0x10000];
    std::uint8_t bits[0x100];
    int reads;
    int writes;
    int lineCalls;
    std::uint32_t lastReadAddress;
    std::uint32_t lastReadCount;
    std::uint32_t instructionLength; // of every instruction; 0 counts as 1
    std::uint8_t breakpoints[0x10000];
    int setBreakPointCalls;
    int hereCalls, hereAddress;
    int newPcCalls, newPcAddress;
    int gotoResult;                    // what Goto_XData answers
    int fillStart, fillEnd, fillCalls; // the last Fill_XData, which writes A5H
    int loadFormat, saveFormat;        // the last Load_XData / Save_XData; -1 none
};
extern "C" {
typedef FakeDriverState* (*PFN_FakeDriverState)();
}
