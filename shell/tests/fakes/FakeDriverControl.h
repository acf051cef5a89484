#pragma once
// What a test can change in the fake driver (reached through its FakeControl export).
struct FakeDriverControl {
    int version;
    long bufferSize;
    int readStates[16]; // results of successive Read_State calls; the last repeats
    int readStateCount;
    int readStateCalls;
    int memoryItems;
    int disasmItems;
    int changeDriverInReadState; // sends UM_DRIVER_CHANGED from inside Read_State once
    int sawDriverCallBlock;
    int downloadResult; // what DownLoadCode answers
    int downloadCalls;
    // Read_Chunk: one entry per call (count, address); bytes at odd addresses are not read.
    int chunkCalls;
    unsigned chunkCount[64];
    unsigned chunkAddress[64];
    int readStateDelayMs; // how long each Read_State takes
};
