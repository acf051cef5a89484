// The shared reader of the debug-table image over damaged images: every
// query stays inside the image whatever its offsets and counts say.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "builder/KeilOmfConvert.h"
#include "builder/debugtable/DebugTableReader.h"
#include "builder/tests/OmfFixtures.h"
#include "platform/testing/TestSupport.h"

using keiltest::Bytes;
using keiltest::OmfFile;
using namespace kiv::debugtable;

namespace {

// Runs every query of the reader once over its image.
void Exercise(const DebugTableReader& r) {
    // The loop runs one past the last entry, so an index out of range is asked for as well.
    for (int e = 0; e <= r.BankEntryCount(); ++e) {
        BankEntry b;
        if (!r.GetBankEntry(e, b) || !b.present()) continue;
        // Both ends, the middle and the first address beyond the entry. For 0 to 7 these are 0, 7,
        // 3 and 8.
        for (std::uint32_t a : {b.low, b.high, b.low + (b.high - b.low) / 2, b.high + 1}) {
            MapEntry m;
            // The results of these queries are dropped on purpose: over a damaged image any answer
            // will do, as long as getting it reads nothing outside.
            r.GetMapEntry(e, a, m);
            int module;
            std::uint32_t line;
            r.FindLineOfAddress(e, a, false, module, line);
            r.ScopeAt(e, a, module);
        }
    }
    for (int m = 0; m <= r.ModuleCount(); ++m) {
        ModuleInfo info;
        r.GetModule(m, info);
        // Runs even when GetModule has failed, as it may for the index one past the end.
        r.FindModuleBySource(info.source);
        // A damaged count can claim a huge number of entries. The cap of 64, used for the other
        // lists too, keeps the run time bounded.
        const std::uint32_t lines = std::min<std::uint32_t>(r.LineCount(m), 64);
        for (std::uint32_t l = 0; l <= lines + 1; ++l) {
            std::uint8_t bank;
            std::uint16_t address;
            r.FindAddressOfLine(m, l, bank, address);
        }
        for (int s = 0; s < std::min(r.ScopeCount(m), 64); ++s) {
            ScopeInfo sc;
            // A scope that could not be read has no contents worth following, so the symbol
            // queries are skipped.
            if (!r.GetScope(m, s, sc)) continue;
            for (int k = 0; k < std::min<int>(sc.visibleCount, 64); ++k)
                r.ScopeVisibleSymbol(sc, k);
        }
        for (int i = 0; i < std::min(r.LocalCount(m), 64); ++i) {
            SymbolInfo sym;
            if (!r.GetLocal(m, i, sym)) continue;
            // The member list is found through the symbol just read, so a damaged symbol can send
            // both calls anywhere.
            for (int k = 0; k < std::min(r.MemberCount(sym.members), 64); ++k) {
                TypeInfo t;
                r.GetMember(sym.members, k, t);
            }
        }
        for (int k = 0; k < std::min(r.ModulePublicCount(m), 64); ++k)
            r.ModulePublicIndex(m, k);
    }
    for (int list = 0; list <= r.CodeListCount(); ++list)
        for (int item = 0; item < std::min(r.CodeListItemCount(list), 64); ++item)
            r.CodeListItem(list, item);
    for (int i = 0; i < std::min(r.PublicCount(), 64); ++i) {
        SymbolInfo sym;
        r.GetPublic(i, sym);
    }
}

TEST(DebugTableReader, DamagedImagesAreSafeToQuery) {
    kiv::test::TempDir dir;
    CKivGroup project;
    keiltest::FillProject(project, {dir / "main.asm"});
    const Bytes defs = {0x20, 1, 0, 0, 0, 33, 1, 'n', 0x27, 32, 2, 4};
    const Bytes omf = OmfFile()
                          .header()
                          .code(0x0000, 2)
                          .scope(0, "MAIN")
                          .source("main")
                          .typeDefinitions(defs)
                          .symbols(1, {{"START", omf51::kCode, 0}})
                          .symbols(0, {{"S", omf51::kData, 0x30, 32}})
                          .scope(2, "P")
                          .code(0x0002, 6)
                          .lines({{0, 0x0002, 1}, {0, 0x0005, 3}})
                          .symbols(0, {{"L", omf51::kData, 0x31, 33}})
                          .scope(5, "P")
                          .end()
                          .bytes();
    kiv::test::WriteFile(dir / "p.omf", std::string(omf.begin(), omf.end()));
    CKeilOmfConvert conv((dir / "p.omf").c_str(), &project);
    unsigned char* raw = nullptr;
    const unsigned long size = conv.Convert(raw);
    ASSERT_NE(size, 0u) << conv.GetLastError();
    const std::vector<std::uint8_t> good(raw, raw + size);
    // The caller owns the buffer that Convert returns, so it is copied into a vector and released
    // with delete[] before the tests go on.
    delete[] raw;

    const DebugTableReader intact({good.data(), good.size()});
    // The undamaged image must be valid first; otherwise the damaged ones might all be turned away
    // at once and prove nothing.
    ASSERT_TRUE(intact.valid());
    Exercise(intact);

    // Each image is its own heap block, so a read past it is caught.
    auto run = [](const std::vector<std::uint8_t>& bytes) {
        // Sized to the image because a vector may hold spare capacity, where a read past the end
        // would go unnoticed. An empty image gets a one-byte block, but the reader is still told
        // 0.
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() ? bytes.size() : 1]);
        std::copy(bytes.begin(), bytes.end(), copy.get());
        Exercise(DebugTableReader({copy.get(), bytes.size()}));
    };
    // Seven is odd, so the cuts 0, 7, 14 and 21 fall at every position within a four-byte field.
    for (std::size_t cut = 0; cut < good.size(); cut += 7)
        run(std::vector<std::uint8_t>(good.begin(), good.begin() + cut));
    // Every byte outside the maps set to values that make offsets and counts
    // point anywhere.
    for (std::size_t at = 0; at < good.size(); ++at) {
        if (at >= kMapsAt && at < kMapsAt + 7 * 8) continue; // map bytes hold no offsets
        // As the top byte of a signed number, 0x7F makes it very large and 0xFF makes it negative;
        // 0x00 clears the byte.
        for (std::uint8_t v : {std::uint8_t(0x00), std::uint8_t(0x7F), std::uint8_t(0xFF)}) {
            // A fresh copy each time, so at most one byte differs from the good image.
            std::vector<std::uint8_t> bad = good;
            bad[at] = v;
            run(bad);
        }
    }
}

} // namespace
