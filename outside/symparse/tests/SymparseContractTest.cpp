// The exports of the debug-information reader as its callers use them: the
// library is opened by path from the program folder and every query is
// looked up by name, over a table made by the build engine's converter.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "builder/tests/OmfFixtures.h"
#include "builder/tests/QasProgram.h"
#include "outside/symparse/tests/DebugTableFromOmf.h"
#include "outside/symparse/Symparse.h"
#include "platform/testing/TestSupport.h"

using keiltest::Bytes;
using keiltest::OmfFile;

namespace {

// Each test gets its own linked file, debug table and parameter block, while the loaded library is
// shared by the suite. SetUp builds the OMF-51 file in memory, writes it to a temporary folder,
// converts it and hangs the table on g_, the block handed to the exports.
class SymparseContract : public ::testing::Test {
  protected:
    // A failed assertion here leaves module_ null, which SetUp checks before it builds anything.
    static void SetUpTestSuite() {
        const std::string path = kiv::test::FindBuiltProgram("Symparse.so");
        ASSERT_FALSE(path.empty()) << "Symparse.so is not in $KIV_BIN_DIR";
        // RTLD_NOW makes an unresolved symbol fail the load here instead of at some later call.
        // RTLD_LOCAL keeps the library's names out of the global scope, so the tests reach them
        // through this handle.
        module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
    }
    static void TearDownTestSuite() {
        if (module_) dlclose(module_);
        module_ = nullptr;
    }
    // F must be the PFN_ type that belongs to name, since the cast checks nothing. A missing
    // export is reported by name, but the test goes on with a null pointer.
    template <class F> static F Export(const char* name) {
        void* p = module_ ? dlsym(module_, name) : nullptr;
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(p);
    }

    void SetUp() override {
        if (!module_) GTEST_SKIP() << "Symparse.so could not be loaded";
        main_ = dir_ / "src/main.asm";
        util_ = dir_ / "src/util.asm";
        // These two paths are the ones the source queries must give back, and the ones they accept
        // as file names.
        keiltest::FillProject(project_, {main_, util_});
        // The two definitions refer to each other: the struct's member next points back to the
        // struct. WatchLookupsFollowTheProgramCounter follows that circle through the handles.
        const Bytes defs = {0x20, 2,  0, 0, 0, 4, 1, 'a', 2, 0, 33, 4, 'n', 'e', 'x', 't', // 32: struct
                            0x27, 32, 2, 4}; // 33: pointer to 32
        // The layout is chosen to tell similar answers apart. OUTER's own code is 0x0000 to
        // 0x0005, and INNER, nested in it, has 0x0006 to 0x0009. Both declare an X, at 0x30 and
        // 0x31, so the address found shows which scope was used. MAIN has the common code; UTIL
        // has three bytes at 0x8000 in a bank, which lets a test ask for the same address with and
        // without the bank.
        const Bytes omf =
            OmfFile()
                .header()
                .bankInfo(1, 0x8000, 0x800F)
                .scope(0, "MAIN")
                .source("main")
                .typeDefinitions(defs)
                .symbols(1, {{"START", omf51::kCode, 0x0000}})
                .symbols(0, {{"COUNT", omf51::kData, 0x40, 3}, {"node", omf51::kData, 0x50, 32}})
                .scope(2, "OUTER")
                .code(0x0000, 6)
                .lines({{0, 0x0000, 3}, {0, 0x0003, 4}})
                .symbols(0, {{"X", omf51::kData, 0x30, 4}})
                .scope(2, "INNER")
                .code(0x0006, 4)
                .lines({{0, 0x0006, 10}})
                .symbols(0, {{"X", omf51::kData, 0x31, 2}, {"Y", omf51::kIData, 0x90, 3}})
                .scope(5, "INNER")
                .scope(5, "OUTER")
                .scope(3, "MAIN")
                .scope(0, "UTIL")
                .source("util")
                .symbols(1, {{"DOUBLE", omf51::kCode, 0x8000}})
                .scope(16, "BANK0")
                .content(0x10, 0x8000, {0x25, 0xE0, 0x22})
                .lines({{0x10, 0x8000, 5}, {0x10, 0x8002, 6}})
                .scope(5, "BANK0")
                .end()
                .bytes();
        // The string is made from a range, not from a pointer, because the file contains zero
        // bytes that would end it early.
        kiv::test::WriteFile(dir_ / "prog.omf", std::string(omf.begin(), omf.end()));
        unsigned long size = 0;
        // A fatal assertion in the helper returns from the helper alone. This wrapper also stops
        // SetUp, which would otherwise publish an empty table.
        ASSERT_NO_FATAL_FAILURE(
            symparsetest::ConvertToDebugTable(dir_ / "prog.omf", project_, &image_, &size));
        std::memset(&debug_, 0, sizeof debug_);
        system_ = std::make_unique<_SystemState>();
        std::memset(system_.get(), 0, sizeof *system_);
        std::memset(&g_, 0, sizeof g_);
        g_.pDebugState = &debug_;
        g_.pSystemState = system_.get();
        // The block borrows the table: image_ owns the bytes and has to stay alive while an export
        // may be called with g_.
        debug_.pDebugTable = image_.get();
        debug_.nDebugTableSize = std::uint32_t(size);
    }

    // The watch queries take no address. They read the program counter from the system state
    // behind g_, so set it before calling them; after SetUp it is bank 0, address 0.
    void SetPc(int bank, int address) {
        system_->nPcBank = bank;
        system_->nPcAddress = address;
    }

    // Static, so one load serves the whole suite; the members below are made anew for each test.
    static inline void* module_ = nullptr;
    kiv::test::TempDir dir_;
    std::string main_, util_;
    CKivGroup project_;
    std::unique_ptr<unsigned char[]> image_;
    _DebugState debug_;
    std::unique_ptr<_SystemState> system_;
    GLOBALDATA g_;
};

// The list holds both spellings of some names, such as Get_PublicVariableList and
// GetPublicVariableList, and each has to resolve by itself.
TEST_F(SymparseContract, EveryQueryIsExportedByName) {
    for (const char* name : {"GetSrcFile",
                             "GetSrcAddr",
                             "GetSrcLine",
                             "GetAddrLineBodyInfo",
                             "GetLineAddrList",
                             "GetCodeListCount",
                             "GetCodeListItemCount",
                             "GetCodeList",
                             "GetBankCount",
                             "GetBankRange",
                             "GetModuleCounts",
                             "GetModuleInfo",
                             "GetModuleScopeCount",
                             "GetModuleScopeList",
                             "Get_PublicVariableListCount",
                             "Get_PublicVariableList",
                             "GetPublicVariableListCount",
                             "GetPublicVariableList",
                             "Get_PrivateVariableListCount",
                             "Get_PrivateVariableList",
                             "GetModulePrivateVariableListCount",
                             "GetModulePrivateVariableList",
                             "GetModuleScopeVariableList",
                             "FindVariable",
                             "GetVariableMemCount",
                             "GetVariableMem",
                             "GetWatchPrivateVariableListCount",
                             "GetWatchPrivateVariableList"}) {
        void* p = dlsym(module_, name);
        ASSERT_NE(p, nullptr) << name;
        Dl_info info{};
        // dlsym on a handle also searches the libraries that this one depends on, so a hit alone
        // does not show where the function lives. dladdr names the file that holds the address.
        ASSERT_NE(dladdr(p, &info), 0);
        EXPECT_NE(std::string(info.dli_fname).find("Symparse.so"), std::string::npos) << name;
    }
    // Only the queries are visible: the reader's own code is not.
    EXPECT_EQ(dlsym(module_, "_ZN3kiv10debugtable16DebugTableReaderC1ESt4spanIKhLm18446744073709551615EE"),
              nullptr);
}

// Pins what the outputs look like on failure as well as the return values: the path buffer becomes
// an empty string, the line number keeps its old value and the bank range is set to -1.
TEST_F(SymparseContract, WithoutATableNothingIsFound) {
    auto srcFile = Export<PFN_GetSrcFile>("GetSrcFile");
    auto codeCount = Export<PFN_GetCodeListCount>("GetCodeListCount");
    auto codeList = Export<PFN_GetCodeList>("GetCodeList");
    auto bankRange = Export<PFN_GetBankRange>("GetBankRange");
    auto modules = Export<PFN_GetModuleCounts>("GetModuleCounts");
    auto find = Export<PFN_FindVariable>("FindVariable");
    GLOBALDATA empty{};
    _DebugState noTable{};
    GLOBALDATA cleared{};
    cleared.pDebugState = &noTable;
    unsigned char garbage[300];
    std::memset(garbage, 0x5A, sizeof garbage);
    _DebugState damaged{};
    damaged.pDebugTable = garbage;
    damaged.nDebugTableSize = sizeof garbage;
    GLOBALDATA bad{};
    bad.pDebugState = &damaged;
    // Four stages of having no table: no block, a block without a debug state, a debug state
    // without a table, and a table of the stated size whose bytes are not a table.
    for (GLOBALDATA* g : {static_cast<GLOBALDATA*>(nullptr), &empty, &cleared, &bad}) {
        char file[256] = "x";
        unsigned long line = 7;
        EXPECT_EQ(srcFile(g, 0, 0, file, sizeof file, &line), 0);
        EXPECT_EQ(file[0], 0);
        EXPECT_EQ(line, 7u);
        EXPECT_EQ(codeCount(g), 0);
        EXPECT_EQ(codeList(g, 0, 0), nullptr);
        // Starts at 5 so that the -1 expected below can only come from the call.
        SymBankRange r{5, 5};
        EXPECT_EQ(bankRange(g, 0, &r), 0);
        EXPECT_EQ(r.nFirst, -1);
        EXPECT_EQ(modules(g), 0);
        _WatchItem w{};
        EXPECT_EQ(find(g, "X", &w), 0);
    }
}

TEST_F(SymparseContract, SourcePositions) {
    auto srcFile = Export<PFN_GetSrcFile>("GetSrcFile");
    auto srcAddr = Export<PFN_GetSrcAddr>("GetSrcAddr");
    auto srcLine = Export<PFN_GetSrcLine>("GetSrcLine");
    auto lineInfo = Export<PFN_GetAddrLineBodyInfo>("GetAddrLineBodyInfo");
    auto lineList = Export<PFN_GetLineAddrList>("GetLineAddrList");

    char file[256];
    unsigned long line = 0;
    // The second argument is a bank entry: 0 is the common code and 1 the first bank.
    ASSERT_EQ(srcFile(&g_, 0, 0x0006, file, sizeof file, &line), 1);
    EXPECT_EQ(file, main_);
    EXPECT_EQ(line, 10u);
    ASSERT_EQ(srcFile(&g_, 0, 0x0008, file, sizeof file, &line), 1); // inside line 10's code
    EXPECT_EQ(line, 10u);
    ASSERT_EQ(srcFile(&g_, 1, 0x8002, file, sizeof file, &line), 1);
    EXPECT_EQ(file, util_);
    EXPECT_EQ(line, 6u);
    EXPECT_EQ(srcFile(&g_, 0, 0x8002, file, sizeof file, &line), 0); // no common code there
    // Cut to 16 bits this address would be 0x0000, which does have a line, so the reader must
    // refuse it before narrowing.
    EXPECT_EQ(srcFile(&g_, 0, 0x10000, file, sizeof file, &line), 0);
    // A buffer too small for the path gets nothing, not a cut path.
    char small[8];
    std::memset(small, 'Q', sizeof small);
    // The stated size is 4 although the array has 8 bytes; small[4] is the first byte the call may
    // not touch.
    EXPECT_EQ(srcFile(&g_, 0, 0x0006, small, 4, &line), 0);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(small[4], 'Q');

    // The odd starting value shows that the bank is really written, since 0 is a valid answer.
    unsigned char bank = 9;
    unsigned long address = 0;
    ASSERT_EQ(srcAddr(&g_, main_.c_str(), 4, &bank, &address), 1);
    EXPECT_EQ(bank, 0);
    EXPECT_EQ(address, 0x0003u);
    ASSERT_EQ(srcAddr(&g_, util_.c_str(), 5, &bank, &address), 1);
    EXPECT_EQ(bank, 1);
    EXPECT_EQ(address, 0x8000u);
    EXPECT_EQ(srcAddr(&g_, main_.c_str(), 5, &bank, &address), 0); // no code on line 5
    EXPECT_EQ(srcAddr(&g_, (dir_ / "src/other.asm").c_str(), 4, &bank, &address), 0);

    ASSERT_EQ(srcLine(&g_, main_.c_str(), 0, 0x0003, &line), 1);
    EXPECT_EQ(line, 4u);
    EXPECT_EQ(srcLine(&g_, util_.c_str(), 0, 0x0003, &line), 0);

    SymLineBodyInfo info{};
    // nLineStart tells whether a line begins exactly at the address. It is set at 0x0006, and is
    // 0xFF at 0x0007, which lies inside the same line's code. With no code at the address the call
    // fails and nModule is 0xFF.
    ASSERT_EQ(lineInfo(&g_, 0, 0x0006, &info), 1);
    EXPECT_NE(info.nModule, 0xFF);
    EXPECT_NE(info.nLineStart, 0xFF);
    EXPECT_EQ(info.nLine, 10u);
    ASSERT_EQ(lineInfo(&g_, 0, 0x0007, &info), 1);
    EXPECT_EQ(info.nLineStart, 0xFF);
    EXPECT_EQ(lineInfo(&g_, 0, 0x0100, &info), 0);
    EXPECT_EQ(info.nModule, 0xFF);

    const unsigned char* table = lineList(&g_, 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0] | table[1] << 8, 10); // N: the largest line number
    const unsigned char* line4 = table + 4 + 4 * 3;
    EXPECT_EQ(line4[0], 1);
    EXPECT_EQ(line4[2] | line4[3] << 8, 0x0003);
    EXPECT_EQ(lineList(&g_, 2), nullptr);
}

TEST_F(SymparseContract, CodeListsAndBanks) {
    auto count = Export<PFN_GetCodeListCount>("GetCodeListCount");
    auto items = Export<PFN_GetCodeListItemCount>("GetCodeListItemCount");
    auto item = Export<PFN_GetCodeList>("GetCodeList");
    auto banks = Export<PFN_GetBankCount>("GetBankCount");
    auto range = Export<PFN_GetBankRange>("GetBankRange");

    ASSERT_EQ(count(&g_), 3); // two modules and the code outside them
    // MAIN's two blocks touch, 0x0000 to 0x0005 and 0x0006 to 0x0009, yet stay separate items. The
    // list for code outside the modules exists even when it is empty, and an index past the lists
    // also counts 0.
    EXPECT_EQ(items(&g_, 0), 2);
    EXPECT_EQ(items(&g_, 1), 1);
    EXPECT_EQ(items(&g_, 2), 0);
    EXPECT_EQ(items(&g_, 3), 0);
    // An item is one bank byte, the address and the length as two bytes each, low byte first, and
    // then the code bytes from offset 5.
    const unsigned char* banked = item(&g_, 1, 0);
    ASSERT_NE(banked, nullptr);
    EXPECT_EQ(banked[0], 1); // bank 0 is bank entry 1
    EXPECT_EQ(banked[1] | banked[2] << 8, 0x8000);
    EXPECT_EQ(banked[3] | banked[4] << 8, 3);
    EXPECT_EQ(banked[5], 0x25);
    EXPECT_EQ(item(&g_, 0, 2), nullptr);
    EXPECT_EQ(item(&g_, -1, 0), nullptr);

    EXPECT_EQ(banks(&g_), 2);
    SymBankRange r{};
    // Entry 0 runs from the first to the last common code byte, 0 to 9. Entry 1 gives the range
    // declared for the bank, 0x8000 to 0x800F, although only three bytes of it are filled.
    ASSERT_EQ(range(&g_, 0, &r), 1);
    EXPECT_EQ(r.nFirst, 0);
    EXPECT_EQ(r.nLast, 9);
    ASSERT_EQ(range(&g_, 1, &r), 1);
    EXPECT_EQ(r.nFirst, 0x8000);
    EXPECT_EQ(r.nLast, 0x800F);
    EXPECT_EQ(range(&g_, 2, &r), 0);
    EXPECT_EQ(r.nFirst, -1);
}

TEST_F(SymparseContract, ModulesAndScopesRespectCapacity) {
    auto modules = Export<PFN_GetModuleCounts>("GetModuleCounts");
    auto info = Export<PFN_GetModuleInfo>("GetModuleInfo");
    auto scopeCount = Export<PFN_GetModuleScopeCount>("GetModuleScopeCount");
    auto scopes = Export<PFN_GetModuleScopeList>("GetModuleScopeList");

    ASSERT_EQ(modules(&g_), 2);
    // The eight bytes past the stated capacity are a guard: 0xEE must still be there after the
    // call.
    std::vector<unsigned char> record(1024 + 8, 0xEE);
    ASSERT_EQ(info(&g_, 1, record.data(), 1024), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(record.data()), "UTIL");
    EXPECT_EQ(record[308], 1);
    EXPECT_EQ(record[1024], 0xEE);
    std::fill(record.begin(), record.end(), 0xEE);
    // A short buffer is not an error here: the record is cut at 32 bytes and the call still
    // returns 1. The variable lists below answer 0 in that case.
    ASSERT_EQ(info(&g_, 0, record.data(), 32), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(record.data()), "MAIN");
    EXPECT_EQ(record[32], 0xEE);
    EXPECT_EQ(info(&g_, 2, record.data(), 1024), 0);

    ASSERT_EQ(scopeCount(&g_, 0), 2);
    SymScopeRecord list[3];
    std::memset(list, 0xEE, sizeof list);
    // The return value is the number of records written, 1 of the 2 that exist, so a caller
    // compares it with GetModuleScopeCount to notice a short list.
    EXPECT_EQ(scopes(&g_, 0, list, 1), 1);
    EXPECT_STREQ(list[0].szName, "OUTER");
    EXPECT_EQ(list[0].nDepth, 1);
    // The unary plus hands EXPECT_EQ a copy of the value; without it the macro would bind a
    // reference to the record's field.
    EXPECT_EQ(+list[0].nLow, 0);
    // OUTER's own code ends at 0x0005; its range reaches 9 because it takes in the nested INNER.
    EXPECT_EQ(+list[0].nHigh, 9);
    EXPECT_EQ(list[1].nDepth, 0xEE);
    ASSERT_EQ(scopes(&g_, 0, list, 3), 2);
    EXPECT_STREQ(list[1].szName, "INNER");
    EXPECT_EQ(list[1].nDepth, 2);
    EXPECT_EQ(+list[1].nVariables, 2);
}

TEST_F(SymparseContract, VariableListsRespectCapacity) {
    auto pubCount = Export<PFN_GetVariableListCount>("Get_PublicVariableListCount");
    auto pubList = Export<PFN_GetVariableList>("Get_PublicVariableList");
    auto pubList2 = Export<PFN_GetVariableList>("GetPublicVariableList");
    auto privCount = Export<PFN_GetVariableListCount>("Get_PrivateVariableListCount");
    auto privList = Export<PFN_GetVariableList>("Get_PrivateVariableList");
    auto modCount = Export<PFN_GetModuleVariableListCount>("GetModulePrivateVariableListCount");
    auto modList = Export<PFN_GetModuleVariableList>("GetModulePrivateVariableList");
    auto scopeList = Export<PFN_GetModuleScopeVariableList>("GetModuleScopeVariableList");

    ASSERT_EQ(pubCount(&g_), 2);
    SymVariableRecord recs[8];
    std::memset(recs, 0xEE, sizeof recs);
    // Here the return value is a flag, not a count: 1 if the whole list fitted, otherwise 0. The
    // records that fit are written even so, and those past the capacity are left alone.
    EXPECT_EQ(pubList(&g_, recs, 1), 0); // does not fit whole
    EXPECT_STREQ(recs[0].szName, "START");
    EXPECT_EQ(recs[1].nKind, 0xEE);
    ASSERT_EQ(pubList2(&g_, recs, 8), 1);
    EXPECT_STREQ(recs[1].szName, "DOUBLE");
    EXPECT_STREQ(recs[1].szModule, "UTIL");
    EXPECT_EQ(recs[1].nKind, 2);
    // DOUBLE is declared in UTIL, outside the BANK0 scope, and its record says bank 0, while
    // GetSrcAddr puts the code at 0x8000 in bank 1. Take the bank of a code address from the line
    // queries.
    EXPECT_EQ(recs[1].nBank, 0);
    EXPECT_EQ(+recs[1].nAddress, 0x8000);

    // COUNT and node from the module itself, X from OUTER, and X and Y from INNER. All five are
    // MAIN's, so UTIL's own count is 0.
    EXPECT_EQ(privCount(&g_), 5);
    ASSERT_EQ(privList(&g_, recs, 8), 1);
    EXPECT_STREQ(recs[0].szName, "COUNT");
    EXPECT_EQ(recs[0].nKind, 1);
    EXPECT_EQ(recs[0].nSpace, 2);
    EXPECT_EQ(recs[0].nType, 3);
    // A plain type has no description to follow, which the handle -1 says; a structure has a
    // positive one.
    EXPECT_EQ(+recs[0].nHandle, -1);
    EXPECT_STREQ(recs[1].szName, "node");
    EXPECT_EQ(recs[1].nType, 32);
    EXPECT_GT(+recs[1].nHandle, 0);
    EXPECT_EQ(modCount(&g_, 1), 0);
    EXPECT_EQ(modCount(&g_, 0), 5);
    // A capacity equal to the count is enough.
    ASSERT_EQ(modList(&g_, 0, recs, 5), 1);
    EXPECT_STREQ(recs[4].szName, "Y");
    EXPECT_EQ(recs[4].nSpace, 3);

    // Scope 1 is INNER, numbered as in GetModuleScopeList. The list has the scope's own variables
    // alone: its X is the one at 0x31, not OUTER's at 0x30.
    ASSERT_EQ(scopeList(&g_, 0, 1, recs, 2), 1);
    EXPECT_STREQ(recs[0].szName, "X");
    EXPECT_EQ(+recs[0].nAddress, 0x31);
    EXPECT_STREQ(recs[1].szName, "Y");
    EXPECT_EQ(scopeList(&g_, 0, 5, recs, 2), 0);
}

TEST_F(SymparseContract, WatchLookupsFollowTheProgramCounter) {
    auto find = Export<PFN_FindVariable>("FindVariable");
    auto memCount = Export<PFN_GetVariableMemCount>("GetVariableMemCount");
    auto mem = Export<PFN_GetVariableMem>("GetVariableMem");
    auto localCount = Export<PFN_GetWatchPrivateVariableListCount>("GetWatchPrivateVariableListCount");
    auto locals = Export<PFN_GetWatchPrivateVariableList>("GetWatchPrivateVariableList");

    struct Case {
        int pc;
        const char* name;
        int found;
        int address;
    } cases[] = {
        {0x0007, "X", 1, 0x31},  {0x0002, "X", 1, 0x30},     {0x0007, "Y", 1, 0x90},
        {0x0002, "Y", 0, 0},     {0x0002, "COUNT", 1, 0x40}, {0x0002, "count", 1, 0x40},
        {0x0002, "START", 1, 0}, {0x0100, "X", 0, 0},        {0x0100, "DOUBLE", 1, 0x8000},
    };
    // The search goes from the innermost scope outwards. At 0x0007 X is INNER's, 0x31; at 0x0002
    // it is OUTER's, 0x30, and Y is unknown. COUNT is found from inside a function, in either
    // letter case. At 0x0100 there is no function, so X is gone, but the public DOUBLE is still
    // found.
    for (const Case& c : cases) {
        SetPc(0, c.pc);
        _WatchItem w{};
        EXPECT_EQ(find(&g_, c.name, &w), c.found) << c.name << " at " << c.pc;
        if (c.found) {
            EXPECT_EQ(w.nAddress, c.address) << c.name << " at " << c.pc;
        }
    }

    // The loop ended at 0x0100, where Y is out of scope, so the program counter goes back into
    // INNER.
    SetPc(0, 0x0007);
    _WatchItem y{};
    ASSERT_EQ(find(&g_, "Y", &y), 1);
    EXPECT_STREQ(y.szName, "Y");
    EXPECT_EQ(y.nType, 3);
    EXPECT_EQ(y.nSpace, 3);
    EXPECT_EQ(y.nSize, 1);
    // 255 and -1 mean that there is no pointer target space and no type description.
    EXPECT_EQ(y.nPointerSpace, 255);
    EXPECT_EQ(y.nTypeDesc, -1);

    // A structure: its members through the handle, a member pointer's target.
    _WatchItem node{};
    ASSERT_EQ(find(&g_, "node", &node), 1);
    EXPECT_EQ(node.nType, 32); // struct, in the callers' type codes
    // The member a takes bytes 0 and 1 and the pointer next bytes 2 and 3, hence size 4 and the
    // member offset 2 below.
    EXPECT_EQ(node.nSize, 4);
    EXPECT_EQ(node.nElements, 2);
    ASSERT_EQ(memCount(&g_, node.nTypeDesc), 2);
    _WatchItem next{};
    ASSERT_EQ(mem(&g_, node.nTypeDesc, 1, &next), 1);
    EXPECT_STREQ(next.szName, "next");
    EXPECT_EQ(next.nType, 35);   // pointer
    EXPECT_EQ(next.nAddress, 2); // member offset
    EXPECT_EQ(next.nPointerSpace, 2);
    _WatchItem target{};
    // Entry 0 of a pointer is the type it points to. The handle that comes back is node's own, so
    // a chain of such structures can be followed to any depth.
    ASSERT_EQ(mem(&g_, next.nTypeDesc, 0, &target), 1);
    EXPECT_EQ(target.nTypeDesc, node.nTypeDesc);
    EXPECT_EQ(mem(&g_, node.nTypeDesc, 2, &next), 0);
    EXPECT_EQ(memCount(&g_, -1), 0);
    // A handle that the reader never gave out has to be refused, not followed.
    EXPECT_EQ(mem(&g_, 12345678, 0, &next), 0);

    // The local variables of the function at the program counter.
    ASSERT_EQ(localCount(&g_), 2);
    std::vector<_LocalVariableItem> items(3);
    std::memset(items.data(), 0xEE, sizeof(_LocalVariableItem) * items.size());
    // The same rule as for the variable lists: 0 for a short buffer, with the first record filled
    // and the next untouched.
    EXPECT_EQ(locals(&g_, items.data(), 1), 0);
    EXPECT_STREQ(items[0].szName, "X");
    EXPECT_EQ(items[1].nType, 0xEE);
    ASSERT_EQ(locals(&g_, items.data(), 3), 1);
    EXPECT_STREQ(items[1].szName, "Y");
    EXPECT_EQ(items[1].nSpace, 3);
    EXPECT_EQ(+items[1].nAddress, 0x90);
    EXPECT_EQ(+items[1].nSize, 1);
    SetPc(0, 0x0100);
    EXPECT_EQ(localCount(&g_), 0);
}

// The system's own tool chain: every source line's address and every
// address's line, answered through the exports.
TEST_F(SymparseContract, QasAndQlkProgram) {
    if (!keiltest::QasToolsPresent()) GTEST_SKIP() << "qas or qlk is not built in $KIV_BIN_DIR";
    const std::string src = dir_ / "qas";
    const std::string linked = keiltest::BuildQasProgram(src);
    ASSERT_FALSE(linked.empty()) << "qas or qlk failed";
    // A project of its own, because project_ names the source files of the hand-made program.
    CKivGroup g;
    const std::string files[] = {src + "/MAIN.ASM", src + "/UTIL.ASM"};
    keiltest::FillProject(g, {files[0], files[1]});
    std::unique_ptr<unsigned char[]> owned;
    unsigned long size = 0;
    ASSERT_NO_FATAL_FAILURE(symparsetest::ConvertToDebugTable(linked, g, &owned, &size));
    // g_ points to debug_, so changing these two fields is enough for the exports to see the new
    // table; they must change together. The bytes belong to owned, which lives until the test
    // ends.
    debug_.pDebugTable = owned.get();
    debug_.nDebugTableSize = std::uint32_t(size);

    auto srcFile = Export<PFN_GetSrcFile>("GetSrcFile");
    auto srcAddr = Export<PFN_GetSrcAddr>("GetSrcAddr");
    // A round trip for each known line: the line must give its address, and that address must give
    // back the same file and line.
    for (const auto& c : keiltest::kQasLines) {
        unsigned char bank = 9;
        unsigned long address = 0;
        ASSERT_EQ(srcAddr(&g_, files[c.module].c_str(), c.line, &bank, &address), 1) << c.line;
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(bank, 0);
        char file[256];
        unsigned long line = 0;
        ASSERT_EQ(srcFile(&g_, 0, c.address, file, sizeof file, &line), 1) << c.address;
        EXPECT_EQ(file, files[c.module]);
        EXPECT_EQ(line, c.line);
    }
}

} // namespace
