#pragma once
// The watch tests' small program on the stand-in driver and debug-information
// reader (platform/testing/FakeTarget.h), so the real evaluator
// (CalcExpressDispatch) answers a watch list. Window-free.
#include <gtest/gtest.h>

#include <cstdint>

#include "abi/GlobalData.h"
#include "platform/testing/FakeTarget.h"

namespace kiv::test {

class WatchTarget {
  public:
    // Loads the stand-ins into g (KIV_TEST_HELPER_DIR holds them) and adds the
    // program: ASSERT_NO_FATAL_FAILURE(Load(g)). The block frees the memory
    // items; the stand-ins are freed with this object, after the block.
    void Load(GLOBALDATA& g) {
        ASSERT_NO_FATAL_FAILURE(
            target.Load(g, KIV_TEST_HELPER_DIR, {"CODE", "XData", "Data", "IData", "bit"}));
        ASSERT_NO_FATAL_FAILURE(symparse.Load(g, KIV_TEST_HELPER_DIR));
        AddProgram();
    }

    // unsigned int counter (data 30H) = 1234H; struct {char a; int b;
    // unsigned char arr[3];} rec (xdata 100H); int tbl[4] (code 200H) =
    // {1000..1003}; float fl (data 70H); unsigned char ch (data 34H) = 41H;
    // int big[3000] (xdata 1000H).
    void AddProgram() {
        symparse.AddVariable(Var("counter", 5, 2, 0x30, 2));
        symparse.AddVariable(Var("rec", 32, 1, 0x100, 6, 10, 3));
        symparse.AddEntry(10, Var("a", 2, 255, 0, 1));
        symparse.AddEntry(10, Var("b", 4, 255, 1, 2));
        symparse.AddEntry(10, Var("arr", 38, 255, 3, 3, 20, 1));
        symparse.AddEntry(20, Var("", 3, 255, 3, 1));
        symparse.AddVariable(Var("tbl", 38, 0, 0x200, 8, 50, 1));
        symparse.AddEntry(50, Var("", 4, 255, 4, 2));
        symparse.AddVariable(Var("fl", 8, 2, 0x70, 4, 0));
        symparse.AddVariable(Var("ch", 2, 2, 0x34, 1, 0));
        symparse.AddVariable(Var("big", 38, 1, 0x1000, 6000, 60, 1));
        symparse.AddEntry(60, Var("", 4, 255, 3000, 2));
        mem[2][0x30] = 0x12;
        mem[2][0x31] = 0x34;
        mem[1][0x100] = 0xFE;
        mem[1][0x101] = 0x01;
        mem[1][0x102] = 0x02;
        mem[1][0x103] = 7;
        mem[1][0x104] = 8;
        mem[1][0x105] = 9;
        for (int i = 0; i < 4; ++i) {
            mem[0][0x200 + 2 * i] = static_cast<std::uint8_t>((1000 + i) >> 8);
            mem[0][0x201 + 2 * i] = static_cast<std::uint8_t>((1000 + i) & 0xFF);
        }
        mem[2][0x34] = 0x41;
        for (int i = 0; i < 3000; ++i) {
            mem[1][0x1000 + 2 * i] = static_cast<std::uint8_t>(i >> 8);
            mem[1][0x1001 + 2 * i] = static_cast<std::uint8_t>(i & 0xFF);
        }
    }

    FakeTarget target;
    FakeSymparse symparse;
    std::uint8_t* (&mem)[5] = target.mem;
};

} // namespace kiv::test
