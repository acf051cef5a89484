/*
 * Answers queries on a debug-table image by following offsets from the fixed directories to module
 * records, and from there to line tables, code blocks, scopes and symbols. The constructor checks
 * the header and directories once; after that, raw reads test their own bounds, and counts are cut
 * to what the image has room for. Address queries go the other way: a bank entry leads to a map
 * with one entry per code address, which names the module, line and scope. Nothing is cached, so
 * each call reads the image again.
 */
#include "builder/debugtable/DebugTableReader.h"

#include <cstring>

#include "abi/GlobalData.h"
#include "platform/core/FileLookup.h"
#include "platform/core/Paths.h"

namespace kiv::debugtable {

DebugTableReader::DebugTableReader(std::span<const std::uint8_t> image) : image_(image) {
    std::uint32_t bankDir = 0, moduleDir = 0;
    // The size test must come first, because memcmp reads without a bounds check. sizeof includes
    // the closing zero, so the header text has to end exactly there. The bank directory must be at
    // its fixed place, while the module directory may be anywhere it fits whole.
    valid_ = image_.size() >= kMapsAt && std::memcmp(image_.data(), kHeaderText, sizeof kHeaderText) == 0 &&
             U32(kBankDirectoryField, bankDir) && bankDir == kBankDirectoryAt &&
             U32(kModuleDirectoryField, moduleDir) && Fits(moduleDir, kModuleDirectorySize);
}

// The view borrows the buffer that the debug state points to, so that buffer must outlive the
// reader and everything that points into it, such as module records and code list items.
DebugTableReader DebugTableReader::FromGlobalData(const GLOBALDATA* g) {
    if (!g || !g->pDebugState || !g->pDebugState->pDebugTable || g->pDebugState->nDebugTableSize == 0)
        return DebugTableReader();
    return DebugTableReader({g->pDebugState->pDebugTable, g->pDebugState->nDebugTableSize});
}

bool DebugTableReader::U8(std::uint64_t at, std::uint8_t& v) const {
    if (!Fits(at, 1)) return false;
    v = image_[at];
    return true;
}
bool DebugTableReader::U16(std::uint64_t at, std::uint16_t& v) const {
    if (!Fits(at, 2)) return false;
    v = std::uint16_t(image_[at] | image_[at + 1] << 8);
    return true;
}
bool DebugTableReader::U32(std::uint64_t at, std::uint32_t& v) const {
    if (!Fits(at, 4)) return false;
    // Each byte is widened before the shift; a plain int could overflow when a top byte of 80H or
    // more moves up by 24 bits.
    v = std::uint32_t(image_[at]) | std::uint32_t(image_[at + 1]) << 8 | std::uint32_t(image_[at + 2]) << 16 |
        std::uint32_t(image_[at + 3]) << 24;
    return true;
}
std::string DebugTableReader::Text(std::uint64_t at, std::size_t size) const {
    if (!Fits(at, size)) return {};
    const char* p = reinterpret_cast<const char*>(image_.data() + at);
    // A field filled to its end without a zero gives all its bytes, so the read stops at the
    // field's size.
    return std::string(p, strnlen(p, size));
}

// ---------------------------------------------------------------- banks

int DebugTableReader::BankEntryCount() const {
    std::uint8_t n = 0;
    if (!valid_ || !U8(kBankDirectoryAt, n)) return 0;
    // The count byte can say up to 255, but the directory has room for (1024 - 1) / 12 = 85
    // entries.
    return n > kMaxBankEntries ? int(kMaxBankEntries) : n;
}

bool DebugTableReader::GetBankEntry(int entry, BankEntry& out) const {
    if (entry < 0 || entry >= BankEntryCount()) return false;
    // Entries follow the count byte directly, so they are unaligned: entry 1 starts at 256 + 1 +
    // 12 = 269.
    const std::uint64_t at = kBankDirectoryAt + 1 + std::uint64_t(entry) * kBankEntrySize;
    BankEntry e;
    if (!U32(at, e.low) || !U32(at + 4, e.high) || !U32(at + 8, e.mapOffset)) return false;
    // The order matters: high is known to be at least low and at most FFFFH before the length high
    // - low + 1 is computed, so the subtraction cannot wrap. The whole map is checked here, which
    // lets later lookups index it by address alone.
    if (e.present() && (e.high < e.low || e.high > 0xFFFF ||
                        !Fits(e.mapOffset, std::uint64_t(e.high - e.low + 1) * kMapEntrySize)))
        e = BankEntry{}; // a map that does not fit counts as absent
    // An unused or rejected entry still returns true, with mapOffset 0; callers have to ask
    // present() or covers() before they use it.
    out = e;
    return true;
}

bool DebugTableReader::GetMapEntry(int entry, std::uint32_t address, MapEntry& out) const {
    BankEntry b;
    if (!GetBankEntry(entry, b) || !b.covers(address)) return false;
    // The map has one 7-byte entry per address from low on. With low 0100H, address 0105H is 5 x 7
    // = 35 bytes into the map.
    const std::uint64_t at = b.mapOffset + std::uint64_t(address - b.low) * kMapEntrySize;
    return U8(at, out.module) && U32(at + 1, out.lineIndex) && U16(at + 5, out.scope);
}

int DebugTableReader::MapEntryFor(int entry, std::uint32_t address) const {
    BankEntry b;
    // Entry 0 and negative numbers skip this test and go straight to the common code below.
    if (entry > 0 && GetBankEntry(entry, b) && b.covers(address)) return entry;
    if (GetBankEntry(0, b) && b.covers(address)) return 0;
    return -1;
}

// ---------------------------------------------------------------- modules

int DebugTableReader::ModuleCount() const {
    std::uint32_t dir = 0;
    std::uint8_t n = 0;
    if (!valid_ || !U32(kModuleDirectoryField, dir) || !U8(dir, n)) return 0;
    return n;
}

std::span<const std::uint8_t> DebugTableReader::ModuleRecord(int module) const {
    std::uint32_t dir = 0, rec = 0;
    // The directory is a count byte followed by 4-byte record offsets, so module 2 has its offset
    // at dir + 9. The full 1024 bytes must fit, which is why callers may read the record's fixed
    // fields without testing each result.
    if (module < 0 || module >= ModuleCount() || !U32(kModuleDirectoryField, dir) ||
        !U32(dir + 1 + std::uint64_t(module) * 4, rec) || !Fits(rec, kModuleRecordSize))
        return {};
    return image_.subspan(rec, kModuleRecordSize);
}

bool DebugTableReader::GetModule(int module, ModuleInfo& out) const {
    const auto rec = ModuleRecord(module);
    if (rec.empty()) return false;
    // The record is a part of image_, so the pointer difference gives its offset in the image.
    const std::uint32_t at = std::uint32_t(rec.data() - image_.data());
    ModuleInfo m;
    m.record = at;
    m.name = Text(at + kModuleNameAt, kNameSize);
    m.source = Text(at + kModuleSourceAt, kPathSize);
    U32(at + kModuleLineTableField, m.lineTable);
    U32(at + kModuleCodeBlockField, m.codeBlock);
    U32(at + kModuleScopesField, m.scopes);
    U32(at + kModulePublicIndexField, m.publicIndex);
    U32(at + kModuleLocalsField, m.locals);
    m.hasSource = rec[kModuleHasSourceAt] != 0;
    // The result is built aside and moved out last, so a failed call leaves the caller's structure
    // as it was.
    out = std::move(m);
    return true;
}

// Returns 0 both for a missing module and for a section the module does not have; callers treat
// offset 0 as absent, since the header lies there.
std::uint32_t DebugTableReader::SectionField(int module, std::size_t field) const {
    const auto rec = ModuleRecord(module);
    std::uint32_t v = 0;
    if (rec.empty() || !U32(std::uint64_t(rec.data() - image_.data()) + field, v)) return 0;
    return v;
}

int DebugTableReader::FindModuleBySource(std::string_view path) const {
    if (path.empty()) return -1;
    // A table made from a project that names a source in other case than the
    // disk does (written where case did not matter) still finds it, and two
    // sources differing only in case stay two.
    const std::string wanted = kiv::SpelledAsOnDisk(kiv::FromStoredPath(path));
    const int n = ModuleCount();
    for (int m = 0; m < n; ++m) {
        const auto rec = ModuleRecord(m);
        // Modules without source are passed over before any path work, so a name left in their
        // record cannot match.
        if (rec.empty() || !rec[kModuleHasSourceAt]) continue;
        const std::uint64_t at = std::uint64_t(rec.data() - image_.data());
        const std::string source = kiv::FromStoredPath(Text(at + kModuleSourceAt, kPathSize));
        if (!source.empty() && kiv::SamePath(kiv::SpelledAsOnDisk(source), wanted)) return m;
    }
    return -1;
}

// ---------------------------------------------------------------- lines

std::uint32_t DebugTableReader::LineTableOffset(int module) const {
    return SectionField(module, kModuleLineTableField);
}

std::uint32_t DebugTableReader::LineCount(int module) const {
    const std::uint32_t at = LineTableOffset(module);
    std::uint32_t n = 0;
    if (at == 0 || !U32(at, n)) return 0;
    // The subtraction cannot wrap, because the U32 read has just shown that at + 4 lies inside the
    // image. A count of 1000 with 40 bytes left is cut to 10 lines.
    const std::uint64_t room = (image_.size() - at - 4) / kLineEntrySize;
    return n > room ? std::uint32_t(room) : n;
}

bool DebugTableReader::GetLine(int module, std::uint32_t line, LineEntry& out) const {
    if (line == 0 || line > LineCount(module)) return false;
    const std::uint64_t at =
        std::uint64_t(LineTableOffset(module)) + 4 + std::uint64_t(line - 1) * kLineEntrySize;
    std::uint8_t has = 0;
    if (!U8(at, has) || !U8(at + 1, out.bank) || !U16(at + 2, out.address)) return false;
    out.hasCode = has != 0;
    return true;
}

// ---------------------------------------------------------------- code lists

static std::uint32_t CodeBlockOf(const DebugTableReader& r, int list) {
    // The list number equal to ModuleCount() is accepted on purpose: it selects the code outside
    // modules, whose offset is in the fixed part and not in a module record.
    if (list < 0 || list > r.ModuleCount()) return 0;
    if (list == r.ModuleCount()) {
        std::uint32_t v = 0;
        r.U32(kOutsideCodeField, v);
        return v;
    }
    ModuleInfo m;
    return r.GetModule(list, m) ? m.codeBlock : 0;
}

int DebugTableReader::CodeListCount() const {
    return valid_ ? ModuleCount() + 1 : 0;
}

int DebugTableReader::CodeListItemCount(int list) const {
    const std::uint32_t at = CodeBlockOf(*this, list);
    std::uint32_t n = 0;
    if (at == 0 || !U32(at, n)) return 0;
    // Only the 5-byte headers are counted here, so this is an upper limit. Items also carry data,
    // and CodeListItem can still return null for a number below the count.
    const std::uint64_t room = (image_.size() - at - 4) / kCodeRecordHeader;
    return int(n > room ? room : n);
}

const std::uint8_t* DebugTableReader::CodeListItem(int list, int item) const {
    if (item < 0 || item >= CodeListItemCount(list)) return nullptr;
    std::uint64_t at = std::uint64_t(CodeBlockOf(*this, list)) + 4;
    // Items vary in length, so reaching one means walking over those before it. If item 0 has 3
    // data bytes, item 1 starts 5 + 3 = 8 bytes later. Each step checks header and data, so the
    // walk ends at the first item that does not fit.
    for (int k = 0;; ++k) {
        std::uint16_t count = 0;
        if (!U16(at + 3, count) || !Fits(at, kCodeRecordHeader + std::uint64_t(count))) return nullptr;
        if (k == item) return image_.data() + at;
        at += kCodeRecordHeader + count;
    }
}

// ---------------------------------------------------------------- scopes, symbols

int DebugTableReader::SectionCount(std::uint32_t section) const {
    std::uint32_t n = 0;
    if (section == 0 || !U32(section, n)) return 0;
    // Keeps the count from turning negative as an int; callers then cut it down to the room in the
    // image.
    return n > 0x7FFFFFFFu ? 0x7FFFFFFF : int(n);
}

int DebugTableReader::ScopeCount(int module) const {
    const std::uint32_t at = SectionField(module, kModuleScopesField);
    const int n = SectionCount(at);
    const std::uint64_t room = at ? (image_.size() - at - 4) / kScopeRecordSize : 0;
    // If the section offset lies outside the image, room may have wrapped to a huge value, but n
    // is 0 then and the result stays 0.
    return std::uint64_t(n) > room ? int(room) : n;
}

bool DebugTableReader::GetScope(int module, int scope, ScopeInfo& out) const {
    if (scope < 0 || scope >= ScopeCount(module)) return false;
    std::uint64_t at = std::uint64_t(SectionField(module, kModuleScopesField)) + 4;
    for (int k = 0;; ++k) {
        std::uint16_t visible = 0;
        // The visible count sits in the record's last two bytes and sets its full length: 3
        // visible symbols make 40 + 6 = 46 bytes. It is therefore read and checked for each scope
        // passed, not just the wanted one.
        if (!U16(at + 38, visible) || !Fits(at, kScopeRecordSize + 2 * std::uint64_t(visible))) return false;
        if (k == scope) {
            ScopeInfo s;
            s.offset = std::uint32_t(at);
            U8(at, s.bank);
            U16(at + 1, s.low);
            U16(at + 3, s.high);
            s.name = Text(at + 5, kNameSize);
            U8(at + 37, s.depth);
            s.visibleCount = visible;
            out = std::move(s);
            return true;
        }
        at += kScopeRecordSize + 2 * std::uint64_t(visible);
    }
}

// Works from the record offset that GetScope stored, so the scope must come from the same image.
// The index found is not compared with the local symbols; GetLocal rejects one that is too large.
int DebugTableReader::ScopeVisibleSymbol(const ScopeInfo& scope, int k) const {
    std::uint16_t v = 0;
    if (k < 0 || k >= scope.visibleCount ||
        !U16(std::uint64_t(scope.offset) + kScopeRecordSize + 2 * std::uint64_t(k), v))
        return -1;
    return v;
}

bool DebugTableReader::SymbolAt(std::uint32_t section, int index, SymbolInfo& out) const {
    if (index < 0 || index >= SectionCount(section)) return false;
    const std::uint64_t at = std::uint64_t(section) + 4 + std::uint64_t(index) * kSymbolRecordSize;
    // Needed although the index is below the count, because SectionCount does not compare the
    // count with the space left.
    if (!Fits(at, kSymbolRecordSize)) return false;
    SymbolInfo s;
    s.offset = std::uint32_t(at);
    s.name = Text(at, kNameSize);
    U8(at + 32, s.kind);
    U8(at + 33, s.segment);
    U8(at + 34, s.bank);
    U16(at + 35, s.address);
    U8(at + 37, s.type);
    U32(at + 38, s.members);
    U8(at + 42, s.module);
    U16(at + 43, s.size);
    U8(at + 45, s.space);
    out = std::move(s);
    return true;
}

int DebugTableReader::LocalCount(int module) const {
    const std::uint32_t at = SectionField(module, kModuleLocalsField);
    const int n = SectionCount(at);
    const std::uint64_t room = at ? (image_.size() - at - 4) / kSymbolRecordSize : 0;
    return std::uint64_t(n) > room ? int(room) : n;
}

bool DebugTableReader::GetLocal(int module, int index, SymbolInfo& out) const {
    // LocalCount sets the upper limit, and SymbolAt refuses a negative index.
    return index < LocalCount(module) && SymbolAt(SectionField(module, kModuleLocalsField), index, out);
}

int DebugTableReader::PublicCount() const {
    std::uint32_t at = 0;
    if (!valid_ || !U32(kPublicSectionField, at)) return 0;
    const int n = SectionCount(at);
    const std::uint64_t room =
        at && at + 4 <= image_.size() ? (image_.size() - at - 4) / kSymbolRecordSize : 0;
    return std::uint64_t(n) > room ? int(room) : n;
}

bool DebugTableReader::GetPublic(int index, SymbolInfo& out) const {
    std::uint32_t at = 0;
    return index < PublicCount() && U32(kPublicSectionField, at) && SymbolAt(at, index, out);
}

int DebugTableReader::ModulePublicCount(int module) const {
    const std::uint32_t at = SectionField(module, kModulePublicIndexField);
    const int n = SectionCount(at);
    const std::uint64_t room = at ? (image_.size() - at - 4) / 2 : 0;
    return std::uint64_t(n) > room ? int(room) : n;
}

// Gives a position among the public symbols, not a symbol; GetPublic checks it when the caller
// fetches the symbol.
int DebugTableReader::ModulePublicIndex(int module, int k) const {
    std::uint16_t v = 0;
    if (k < 0 || k >= ModulePublicCount(module) ||
        !U16(std::uint64_t(SectionField(module, kModulePublicIndexField)) + 4 + 2 * std::uint64_t(k), v))
        return -1;
    return v;
}

int DebugTableReader::MemberCount(std::uint32_t list) const {
    if (list == kNoMemberList) return 0;
    const int n = SectionCount(list);
    const std::uint64_t room = Fits(list, 4) ? (image_.size() - list - 4) / 4 : 0;
    return std::uint64_t(n) > room ? int(room) : n;
}

bool DebugTableReader::GetMember(std::uint32_t list, int k, TypeInfo& out) const {
    std::uint32_t at = 0;
    // The list holds offsets, not records, so two checks are needed: one for the slot in the list,
    // one for the 43-byte type record it leads to.
    if (k < 0 || k >= MemberCount(list) || !U32(std::uint64_t(list) + 4 + 4 * std::uint64_t(k), at) ||
        !Fits(at, kTypeRecordSize))
        return false;
    TypeInfo t;
    t.offset = at;
    t.name = Text(at, kNameSize);
    U8(at + 32, t.type);
    U8(at + 33, t.segment);
    U16(at + 34, t.size);
    U16(at + 36, t.offsetOrDimension);
    U8(at + 38, t.space);
    U32(at + 39, t.members);
    out = std::move(t);
    return true;
}

// ---------------------------------------------------------------- queries

bool DebugTableReader::FindLineOfAddress(int bankEntry, std::uint32_t address, bool exact, int& module,
                                         std::uint32_t& line) const {
    const int entry = MapEntryFor(bankEntry, address);
    if (entry < 0) return false;
    MapEntry e;
    if (!GetMapEntry(entry, address, e) || !e.hasCode()) return false;
    if (!e.startsLine()) {
        if (exact) return false;
        BankEntry b;
        GetBankEntry(entry, b);
        const std::uint8_t owner = e.module;
        std::uint32_t a = address;
        while (a > b.low) {
            --a;
            if (!GetMapEntry(entry, a, e) || e.module != owner) return false;
            if (e.startsLine()) break;
        }
        if (!e.startsLine()) return false;
    }
    // The module byte comes straight from the map and may exceed the directory's count. The
    // outputs are written only after this test.
    if (e.module >= ModuleCount()) return false;
    module = e.module;
    line = e.lineIndex + 1;
    return true;
}

bool DebugTableReader::FindAddressOfLine(int module, std::uint32_t line, std::uint8_t& bank,
                                         std::uint16_t& address) const {
    LineEntry l;
    if (!GetLine(module, line, l) || !l.hasCode) return false;
    bank = l.bank;
    address = l.address;
    return true;
}

int DebugTableReader::ScopeAt(int bankEntry, std::uint32_t address, int& module) const {
    const int entry = MapEntryFor(bankEntry, address);
    MapEntry e;
    if (entry < 0 || !GetMapEntry(entry, address, e) || !e.hasCode() || e.module >= ModuleCount()) return -1;
    module = e.module;
    // The module is already set here, so a result of -1 can still come with a valid module when
    // just the scope is missing.
    return e.scope < ScopeCount(e.module) ? e.scope : -1;
}

} // namespace kiv::debugtable
