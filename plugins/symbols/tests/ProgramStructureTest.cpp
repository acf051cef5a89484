/*
 * Checks the two halves of the program structure view without a form: where PlaceScopes hangs each
 * scope, and the exact text of scope and variable rows. The placing tests feed bare nesting levels
 * and compare parent and depth. The text tests build records by hand and compare padding, address
 * style and shortened names column by column.
 */
#include "platform/core/Gbk.h"
#include "plugins/symbols/ProgramStructure.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kiv::symscope;

namespace {

SymScopeRecord Scope(const char* name, int low, int high) {
    SymScopeRecord s{};
    kiv::CopyWholeToField(s.szName, name);
    s.nLow = std::uint16_t(low);
    s.nHigh = std::uint16_t(high);
    return s;
}

SymVariableRecord Variable(const char* name, int space, int address, int type) {
    SymVariableRecord v{};
    kiv::CopyWholeToField(v.szName, name);
    v.nKind = 1;
    v.nSpace = std::uint8_t(space);
    v.nAddress = std::uint16_t(address);
    v.nType = std::uint8_t(type);
    return v;
}

// Flattens the places into plain pairs, which compare with == and which gtest can print when a
// case fails.
std::vector<std::pair<int, int>> Places(const std::vector<int>& levels) {
    std::vector<std::pair<int, int>> out;
    for (const ScopePlace& p : PlaceScopes(levels))
        out.emplace_back(p.parent, p.depth);
    return out;
}

} // namespace

TEST(ProgramStructure, ScopesGoUnderTheRowOneLevelUp) {
    using P = std::vector<std::pair<int, int>>;
    struct Case {
        const char* what;
        std::vector<int> levels;
        P places; // (parent scope or -1 for the module, depth)
    };
    // A scope goes under the nearest earlier row of a lower level, and its depth is one more than
    // that row's, whatever the level says. For 1, 3, 2 the 3 goes under row 0 at depth 2; the 2
    // cannot go under the 3, so it also lands under row 0.
    const Case cases[] = {
        {"two nested, then a sibling of the first", {1, 2, 1}, P{{-1, 1}, {0, 2}, {-1, 1}}},
        {"back up two levels", {1, 2, 3, 2}, P{{-1, 1}, {0, 2}, {1, 3}, {0, 2}}},
        {"a jump of two levels goes under the previous", {1, 3, 2}, P{{-1, 1}, {0, 2}, {0, 2}}},
        {"level 0 goes under the module", {1, 0, 2}, P{{-1, 1}, {-1, 1}, {1, 2}}},
        {"a first scope of level 3", {3, 4}, P{{-1, 1}, {0, 2}}},
        {"negative and huge levels", {-5, 200, 1}, P{{-1, 1}, {0, 2}, {-1, 1}}},
        {"none", {}, P{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Places(c.levels), c.places) << c.what;
}

TEST(ProgramStructure, RowTexts) {
    // Scope names at depth d are padded to 30 - 2 * (d - 1) columns: 30 here, 28 at depth 2.
    // Variable names get 30 - 2 * d. The last argument picks 0100H or 0x0100.
    EXPECT_EQ(ScopeLineText(Scope("", 0x100, 0x1FF), 1, 0),
              "[ do ]" + std::string(24, ' ') + "range scope (0100H - 01FFH)");
    EXPECT_EQ(ScopeLineText(Scope("  delay ", 0x100, 0x1FF), 2, 1),
              "delay" + std::string(23, ' ') + "range scope (0x0100 - 0x01FF)");
    EXPECT_EQ(VariableLineText(Variable("buf", 1, 0x200, 38), 0, 0),
              "buf" + std::string(27, ' ') + "array[] xdata(0200H)");
    EXPECT_EQ(VariableLineText(Variable("main", 0, 0x100, 37), 1, 1),
              "main" + std::string(24, ' ') + "function() code(0x0100)");
    // Deep rows: no padding, the name kept; codes beyond the tables show nothing.
    EXPECT_EQ(VariableLineText(Variable("x", 99, 0x10, 99), 15, 0), "x (0010H)");
    // Depth 16 leaves 30 - 2 * 15 = 0 columns, so the text follows the name directly.
    EXPECT_EQ(ScopeLineText(Scope("s", 0, 1), 16, 0), "srange scope (0000H - 0001H)");
    // Long names: 17 and "...", never half a two-byte character; a full field without NUL.
    SymVariableRecord v = Variable("", 2, 0, 2);
    std::memset(v.szName, 'N', sizeof v.szName);
    EXPECT_EQ(VariableLineText(v, 1, 0).substr(0, 28), std::string(17, 'N') + "..." + std::string(8, ' '));
    // The 17th byte is the first half of a two-byte character, so the cut moves back to 16. With
    // the dots that makes 19 columns, and 9 spaces fill the 28.
    const std::string gbk = std::string(16, 'a') + "\xd6\xd0xyzuvw";
    EXPECT_EQ(VariableLineText(Variable(gbk.c_str(), 2, 0, 2), 1, 0).substr(0, 28),
              std::string(16, 'a') + "..." + std::string(9, ' '));
    SymScopeRecord full = Scope("", 0, 0);
    std::memset(full.szName, 'S', sizeof full.szName);
    EXPECT_EQ(ScopeLineText(full, 1, 0).substr(0, 31), std::string(30, 'S') + "r");
}
