// Watch expressions over a real program's debug information: a linked
// OMF-51 file with type definitions, converted into the debug table and
// published in the parameter block; the debug-information reader loaded from
// the program folder answers the evaluator, which reads a stand-in target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "abi/SharedBuffers.h"
#include "builder/tests/OmfFixtures.h"
#include "outside/symparse/tests/DebugTableFromOmf.h"
#include "outside/symparse/Symparse.h"
#include "platform/core/ModuleLoader.h"
#include "platform/testing/FakeTarget.h"
#include "platform/testing/TestSupport.h"
#include "project/CalcExpress.h"

using keiltest::Bytes;
using keiltest::OmfFile;

namespace {

std::uint32_t ValueOf(const _WatchItem& w) {
    std::uint32_t v;
    std::memcpy(&v, w.Value, 4);
    return v;
}

// The program, as its compiler describes it:
//   struct rec { char a; int b; unsigned char arr[3]; };
//   struct rec xdata rec;          xdata 0100H
//   struct rec xdata* data p;      data 40H
//   char* gp;                      data 50H, general pointer
//   unsigned char buf[3];          data 30H
//   int m[2][3];                   idata 60H
//   unsigned int counter;          data 38H
//   struct rec xdata recs[2];      xdata 0300H
//   char cube[2][2][2];            data 70H
//   LIMIT EQU 1234H                a number
class SymparseWatch : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(kiv::AllocateSharedBuffers(g_));
        const std::string symparse = kiv::test::FindBuiltProgram("Symparse.so");
        ASSERT_FALSE(symparse.empty()) << "Symparse.so is not in $KIV_BIN_DIR";
        symparse_ = kiv::LoadModuleFromPath(symparse);
        ASSERT_NE(symparse_, 0u);
        g_.pSystemState->hSymparse = symparse_;
        ASSERT_NO_FATAL_FAILURE(
            target_.Load(g_, KIV_SYMPARSE_HELPER_DIR, {"Code", "Xdata", "Data", "Idata", "Bit"}));

        const std::string main = dir_ / "src/main.c";
        keiltest::FillProject(project_, {main});
        const Bytes defs = {
            0x20, 3,  0, 0, 0,  2, 1, 'a', 1, 0, 4, 1, 'b', 3, 0, 33, 3, 'a', 'r', 'r', // 32: struct rec
            0x22, 1,  3, 0, 3,                // 33: unsigned char [3]
            0x22, 2,  2, 0, 3,  0, 4,         // 34: int [2][3]
            0x27, 32, 2, 2,                   // 35: xdata pointer to 32
            0x21, 2,                          // 36: general pointer to char
            0x22, 1,  2, 0, 32,               // 37: struct rec [2]
            0x22, 3,  2, 0, 2,  0, 2, 0,   2, // 38: char [2][2][2]
        };
        const Bytes omf = OmfFile()
                              .header()
                              .scope(0, "MAIN")
                              .source("main")
                              .typeDefinitions(defs)
                              .symbols(0, {{"rec", omf51::kXData, 0x100, 32},
                                           {"p", omf51::kData, 0x40, 35},
                                           {"gp", omf51::kData, 0x50, 36},
                                           {"buf", omf51::kData, 0x30, 33},
                                           {"m", omf51::kIData, 0x60, 34},
                                           {"counter", omf51::kData, 0x38, 5},
                                           {"recs", omf51::kXData, 0x300, 37},
                                           {"cube", omf51::kData, 0x70, 38}})
                              .symbols(1, {{"LIMIT", omf51::kNumber, 0x1234}})
                              .code(0x0000, 16)
                              .lines({{0, 0x0000, 1}})
                              .scope(3, "MAIN")
                              .end()
                              .bytes();
        kiv::test::WriteFile(dir_ / "prog.omf", std::string(omf.begin(), omf.end()));
        unsigned long size = 0;
        ASSERT_NO_FATAL_FAILURE(
            symparsetest::ConvertToDebugTable(dir_ / "prog.omf", project_, &image_, &size));
        g_.pDebugState->pDebugTable = image_.get();
        g_.pDebugState->nDebugTableSize = std::uint32_t(size);
        g_.pSystemState->nPcBank = 0;
        g_.pSystemState->nPcAddress = 0x0004; // inside MAIN: its variables are in scope

        std::uint8_t* x = mem_[1];
        std::uint8_t* d = mem_[2];
        std::uint8_t* i = mem_[3];
        x[0x100] = 0xFE; // rec.a = -2
        x[0x101] = 0x01; // rec.b = 0102H, big-endian
        x[0x102] = 0x02;
        x[0x103] = 7; // rec.arr = {7, 8, 9}
        x[0x104] = 8;
        x[0x105] = 9;
        x[0x200] = 0x55; // a second struct rec at 0200H
        x[0x201] = 0x33;
        x[0x202] = 0x44;
        x[0x204] = 0x66;
        d[0x40] = 0x02; // p = 0200H
        d[0x41] = 0x00;
        d[0x50] = 0x01; // gp = xdata:0103H (rec.arr[0])
        d[0x51] = 0x01;
        d[0x52] = 0x03;
        d[0x30] = 0xA0; // buf = {A0H, A1H, A2H}
        d[0x31] = 0xA1;
        d[0x32] = 0xA2;
        d[0x38] = 0x12; // counter = 1234H
        d[0x39] = 0x34;
        x[0x30A] = 0x77;            // recs[1].arr[1]
        for (int k = 0; k < 8; ++k) // cube
            d[0x70 + k] = std::uint8_t(0xC0 + k);
        for (int k = 0; k < 6; ++k) { // m = {{100, 101, 102}, {103, 104, 105}}
            i[0x60 + 2 * k] = 0;
            i[0x61 + 2 * k] = std::uint8_t(100 + k);
        }
    }
    void TearDown() override {
        g_.pDebugState->pDebugTable = nullptr;
        kiv::FreeSharedBuffers(g_);
        if (symparse_) kiv::FreeModule(symparse_);
    }

    _WatchItem Eval(const char* text) {
        _WatchItem w;
        std::memset(&w, 0xCC, sizeof w);
        last_ = CalcExpressDispatch(&g_, reinterpret_cast<WPARAM>(text), reinterpret_cast<LPARAM>(&w));
        return w;
    }
    template <class F> F Export(const char* name) { return kiv::FindExportAs<F>(symparse_, name); }

    kiv::test::TempDir dir_;
    CKivGroup project_;
    GLOBALDATA g_{};
    kiv::ModuleHandle symparse_ = 0;
    kiv::test::FakeTarget target_;
    std::uint8_t* (&mem_)[5] = target_.mem;
    std::unique_ptr<unsigned char[]> image_;
    LRESULT last_ = 0;
};

// The reader's answers to the questions the evaluator asks.
TEST_F(SymparseWatch, ReaderDescribesStructArrayAndPointer) {
    auto find = Export<PFN_FindVariable>("FindVariable");
    auto count = Export<PFN_GetVariableMemCount>("GetVariableMemCount");
    auto entry = Export<PFN_GetVariableMem>("GetVariableMem");
    ASSERT_TRUE(find && count && entry);

    _WatchItem rec{};
    ASSERT_EQ(find(&g_, "rec", &rec), 1);
    EXPECT_EQ(rec.nType, 32);
    EXPECT_EQ(rec.nSpace, 1);
    EXPECT_EQ(rec.nSize, 6);
    EXPECT_EQ(rec.nAddress, 0x100);
    ASSERT_EQ(count(&g_, rec.nTypeDesc), 3);
    _WatchItem arr{};
    ASSERT_EQ(entry(&g_, rec.nTypeDesc, 2, &arr), 1);
    EXPECT_STREQ(arr.szName, "arr");
    EXPECT_EQ(arr.nType, 38);
    EXPECT_EQ(arr.nAddress, 3);  // offset in the struct
    EXPECT_EQ(arr.nElements, 1); // one dimension
    _WatchItem dim{};
    ASSERT_EQ(entry(&g_, arr.nTypeDesc, 0, &dim), 1);
    EXPECT_EQ(dim.nType, 3);
    EXPECT_EQ(dim.nAddress, 3); // the dimension

    // A two-dimensional array: one entry per dimension, outermost first.
    _WatchItem m{};
    ASSERT_EQ(find(&g_, "m", &m), 1);
    EXPECT_EQ(m.nType, 38);
    EXPECT_EQ(m.nSpace, 3);
    EXPECT_EQ(m.nSize, 12);
    EXPECT_EQ(m.nElements, 2);
    ASSERT_EQ(count(&g_, m.nTypeDesc), 2);
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(entry(&g_, m.nTypeDesc, k, &dim), 1);
        EXPECT_EQ(dim.nType, 4);
        EXPECT_EQ(dim.nSize, 2);
        EXPECT_EQ(dim.nAddress, k == 0 ? 2 : 3);
    }

    // Pointers: a spaced one knows its target space, a general one learns it
    // from its value; entry 0 is the pointed-to type.
    _WatchItem p{};
    ASSERT_EQ(find(&g_, "p", &p), 1);
    EXPECT_EQ(p.nType, 35);
    EXPECT_EQ(p.nPointerSpace, 1);
    EXPECT_EQ(p.nSize, 2);
    _WatchItem target{};
    ASSERT_EQ(entry(&g_, p.nTypeDesc, 0, &target), 1);
    EXPECT_EQ(target.nType, 32);
    EXPECT_EQ(count(&g_, target.nTypeDesc), 3);
    _WatchItem gp{};
    ASSERT_EQ(find(&g_, "gp", &gp), 1);
    EXPECT_EQ(gp.nType, 36);
    EXPECT_EQ(gp.nPointerSpace, 255);
    EXPECT_EQ(gp.nSize, 3);

    // A number is a constant that carries its value.
    _WatchItem limit{};
    ASSERT_EQ(find(&g_, "LIMIT", &limit), 1);
    EXPECT_EQ(limit.nSpace, 5);
    EXPECT_EQ(ValueOf(limit), 0x1234u);

    // The variable lists speak the same type codes.
    auto listCount = Export<PFN_GetModuleVariableListCount>("GetModulePrivateVariableListCount");
    auto list = Export<PFN_GetModuleVariableList>("GetModulePrivateVariableList");
    ASSERT_EQ(listCount(&g_, 0), 8);
    SymVariableRecord recs[8];
    ASSERT_EQ(list(&g_, 0, recs, 8), 1);
    const int types[8] = {32, 35, 36, 38, 38, 5, 38, 38};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(recs[k].nType, types[k]) << recs[k].szName;
}

TEST_F(SymparseWatch, ExpressionsOverTheConvertedProgram) {
    struct Case {
        const char* text;
        int type;
        int space;
        std::uint32_t value;
        int address;
    } cases[] = {
        {"rec.a", 2, 1, 0xFE, 0x100},
        {"rec.b", 4, 1, 0x0102, 0x101},
        {"rec.arr[2]", 3, 1, 9, 0x105},
        {"buf[2]", 3, 2, 0xA2, 0x32},
        {"m[1][2]", 4, 3, 105, 0x6A},
        {"m[0][1] + m[1][0]", 4, 10, 204, -1},
        {"*p", 32, 1, 0x200, 0x200},
        {"p->b", 4, 1, 0x3344, 0x201},
        {"p->arr[1]", 3, 1, 0x66, 0x204},
        {"p[0].a", 2, 1, 0x55, 0x200},
        {"p[1].a", 2, 1, 0, 0x206},
        {"*gp", 2, 1, 7, 0x103},
        {"counter", 5, 2, 0x1234, 0x38},
        {"LIMIT + 1", 3, 10, 0x1235, -1},
        {"recs[1].arr[1]", 3, 1, 0x77, 0x30A},
        {"cube[1][0][1]", 2, 2, 0xC5, 0x75},
        {"*cube[1][1]", 2, 2, 0xC6, 0x76},
        {"&rec.b", 41, 10, 0x101, -1},
        {"SIZEOF rec", 5, 5, 6, -1},
    };
    for (const Case& c : cases) {
        const _WatchItem w = Eval(c.text);
        ASSERT_EQ(last_, 1) << c.text << " error " << w.nError;
        EXPECT_EQ(w.nStatus, 15) << c.text;
        EXPECT_EQ(w.nType, c.type) << c.text;
        if (c.type != 41) {
            EXPECT_EQ(w.nSpace, c.space) << c.text;
        }
        EXPECT_EQ(ValueOf(w), c.value) << c.text;
        if (c.address >= 0) {
            EXPECT_EQ(w.nAddress, c.address) << c.text;
        }
        EXPECT_EQ(w.bReadFailed, 0) << c.text;
    }

    struct Err {
        const char* text;
        int error;
    } errors[] = {
        {"rec.c", 52066},      // no such member
        {"rec.arr[3]", 52060}, // past the dimension
        {"m[2]", 52060},       {"m[1][3]", 52060}, {"buf[0][0]", 52060}, {"cube[0][0][0][0]", 52060},
        {"rec->a", 52060}, // not a pointer
        {"nothing", 52066},
    };
    for (const Err& e : errors) {
        const _WatchItem w = Eval(e.text);
        EXPECT_EQ(last_, 0) << e.text;
        EXPECT_EQ(w.nError, e.error) << e.text;
    }
}

// The watch panes' walk: children of a struct, of a two-dimensional array
// and of one of its rows.
TEST_F(SymparseWatch, ChildrenAsThePanesWalkThem) {
    auto child = [&](_WatchItem w, int n) {
        w.nChildren = n;
        EXPECT_EQ(CalcExpressDispatch(&g_, CALC_GET_CHILD, reinterpret_cast<LPARAM>(&w)), 1);
        CalcExpressDispatch(&g_, CALC_CHILD_COUNT, reinterpret_cast<LPARAM>(&w));
        return w;
    };
    const _WatchItem rec = Eval("rec");
    ASSERT_EQ(last_, 1);
    EXPECT_EQ(rec.nChildren, 3);
    const _WatchItem arr = child(rec, 2);
    EXPECT_STREQ(arr.szName, "arr");
    EXPECT_EQ(arr.nType, 38);
    EXPECT_EQ(arr.nAddress, 0x103);
    EXPECT_EQ(arr.nChildren, 3);
    const _WatchItem last = child(arr, 2);
    EXPECT_STREQ(last.szName, "[02]");
    EXPECT_EQ(ValueOf(last), 9u);

    const _WatchItem m = Eval("m");
    EXPECT_EQ(m.nChildren, 2);
    const _WatchItem row = child(m, 1);
    EXPECT_STREQ(row.szName, "[01]");
    EXPECT_EQ(row.nType, 38);
    EXPECT_EQ(row.nAddress, 0x66);
    EXPECT_EQ(row.nSize, 6);
    EXPECT_EQ(row.nChildren, 3);
    const _WatchItem cell = child(row, 0);
    EXPECT_EQ(cell.nType, 4);
    EXPECT_EQ(cell.nAddress, 0x66);
    EXPECT_EQ(ValueOf(cell), 103u);

    // A dump of the whole array reads its rows' bytes in one piece.
    _WatchItem src = m;
    _WatchItem dst{};
    WatchDumpRequest req{&src, &dst, nullptr, nullptr};
    EXPECT_EQ(CalcExpressDispatch(&g_, CALC_DUMP, reinterpret_cast<LPARAM>(&req)), 1);
    ASSERT_NE(req.pData, nullptr);
    EXPECT_EQ(target_.LastCount(), 12);
    EXPECT_EQ(req.pData[11], 105);
    std::free(req.pData);
    std::free(req.pFlags);
}

} // namespace
