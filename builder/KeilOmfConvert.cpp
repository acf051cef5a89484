/*
 * Turns a linked OMF-51 file into one in-memory debug table whose parts refer to each other by
 * byte offset. A first pass gathers counts, from which LayOutFixedPart reserves the header,
 * address maps and module records; a second pass hands the records to the handlers, which fill
 * these in place. Scopes and symbols have no room reserved, so FinishModule appends them behind
 * the fixed part and stores their offsets in the module record. Type nodes are shared through raw
 * pointers until WriteSymbolSection flattens them. The first failure reason stays in m_lastError,
 * while writes outside the table set m_bWriteFailed.
 */
#include "builder/KeilOmfConvert.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>

#include "builder/debugtable/DebugTableFormat.h"
#include "platform/core/FileLookup.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "shared/KivGroup.h"
#include "shared/PathHelpers.h"
#include "tools/omf51/OmfRecords.h"

using namespace kiv::debugtable;

namespace {

// Resolving a type follows descriptor references; a chain deeper than this
// is not a real program's type and fails the conversion.
constexpr int kMaxTypeDepth = 200;

// Translates the memory code of a pointer descriptor into the numbering that symbol segments use,
// because both end up in the same space field of the table. An unknown code gives 0xFF and does
// not fail the conversion.
std::uint8_t PointerSpace(std::uint8_t code) {
    switch (code) {
    case 1:
        return 3; // IDATA
    case 2:
        return 1; // XDATA
    case 3:
        return 7; // PDATA
    case 4:
        return 2; // DATA
    case 5:
        return 0; // CODE
    default:
        return 0xFF;
    }
}

// "\t\t\t; SOURCE LINE # n" (a carriage return before it is allowed).
bool SourceLineMarker(std::string_view line, std::uint32_t& cLine) {
    static constexpr std::string_view kMarker = "\t\t\t; SOURCE LINE # ";
    if (!line.empty() && line.front() == '\r') line.remove_prefix(1);
    if (line.substr(0, kMarker.size()) != kMarker) return false;
    line.remove_prefix(kMarker.size());
    std::uint32_t v = 0;
    std::size_t digits = 0;
    // At most nine digits are taken, so v stays at or below 999,999,999 and fits 32 bits. Whatever
    // follows the digits is ignored: a marker ending in "42" and a carriage return gives 42.
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9' && digits < 9)
        v = v * 10 + std::uint32_t(line[digits++] - '0');
    if (digits == 0) return false;
    cLine = v;
    return true;
}

} // namespace

// The group is held by pointer and read again while source-name records are handled, so it must
// stay valid until Convert returns.
CKeilOmfConvert::CKeilOmfConvert(const char* omfFile, CKivGroup* group) : m_pGroup(group) {
    SetFilePath(omfFile);
}

CKeilOmfConvert::~CKeilOmfConvert() = default;

// Keeps only the first reason, so the general messages Convert adds at its end do not hide a more
// exact one set deeper down. The result is always false, which lets callers write "return
// Fail(...)".
bool CKeilOmfConvert::Fail(const std::string& why) {
    if (m_lastError.empty()) m_lastError = why;
    return false;
}

// ---------------------------------------------------------------- checked writes

void CKeilOmfConvert::Put8(std::size_t at, std::uint8_t v) {
    // A byte outside the table is dropped and only noted, so callers can make a run of writes and
    // test m_bWriteFailed once afterwards. The wider Put calls come through here byte by byte; one
    // that straddles the end still stores its first bytes.
    if (at >= m_out.size()) {
        m_bWriteFailed = true;
        return;
    }
    m_out[at] = v;
}
// Low byte first: 1234H is stored as 34H, 12H. Put32 and the Append calls keep the same order.
void CKeilOmfConvert::Put16(std::size_t at, std::uint16_t v) {
    Put8(at, std::uint8_t(v));
    Put8(at + 1, std::uint8_t(v >> 8));
}
void CKeilOmfConvert::Put32(std::size_t at, std::uint32_t v) {
    Put16(at, std::uint16_t(v));
    Put16(at + 2, std::uint16_t(v >> 16));
}
// The field must be at least 1 byte long. The text is cut to field - 1 so that a zero follows it,
// and the rest of the field is zeroed.
void CKeilOmfConvert::PutText(std::size_t at, const std::string& text, std::size_t field) {
    const std::string t(kiv::GbkCut(text, field - 1));
    for (std::size_t i = 0; i < field; ++i)
        Put8(at + i, i < t.size() ? std::uint8_t(t[i]) : 0);
}
void CKeilOmfConvert::Append16(std::uint16_t v) {
    Append8(std::uint8_t(v));
    Append8(std::uint8_t(v >> 8));
}
void CKeilOmfConvert::Append32(std::uint32_t v) {
    Append16(std::uint16_t(v));
    Append16(std::uint16_t(v >> 16));
}
void CKeilOmfConvert::AppendText(const std::string& text, std::size_t field) {
    const std::string t(kiv::GbkCut(text, field - 1));
    for (std::size_t i = 0; i < field; ++i)
        Append8(i < t.size() ? std::uint8_t(t[i]) : 0);
}

// ---------------------------------------------------------------- layout

int CKeilOmfConvert::BankOfSegment(std::uint8_t segment) const {
    // Entry 0 is the common code and entry n + 1 is code bank n, so segment 12H gives entry 3 if
    // the program has at least three banks. Segments 1 to 15 and banks beyond the count give -1,
    // which must be tested before the result is used or narrowed to a byte.
    if (segment == 0) return 0;
    if (segment >= 16 && segment - 16 < m_nBankCount) return segment - 16 + 1;
    return -1;
}

// Gives the table offset of an address's map entry. The header lies at offset 0, so 0 is free to
// mean that the address has no entry. In a map that starts at 8000H, address 8002H lies two
// entries in.
std::size_t CKeilOmfConvert::MapAt(int entry, std::uint32_t address) const {
    if (entry < 0 || std::size_t(entry) >= m_banks.size()) return 0;
    const BankSlot& b = m_banks[entry];
    if (!b.map || address < b.low || address > b.high) return 0;
    return b.map + std::size_t(address - b.low) * kMapEntrySize;
}

// Works out all offsets first, allocates the fixed part once, and then writes the directories that
// point into it. The sizes come from the first pass, so the second pass must find the same
// modules, lines and content.
bool CKeilOmfConvert::LayOutFixedPart() {
    const int banks = m_bBanked ? m_nBankCount : 0;
    if (std::size_t(banks) + 1 > kMaxBankEntries)
        return Fail("the program has more code banks than the bank directory holds");
    if (std::size_t(m_nModuleCount) > kMaxModules)
        return Fail("the program has more modules than the table holds");

    m_banks.assign(std::size_t(banks) + 1, BankSlot{});
    std::size_t size = kMapsAt;
    m_banks[0] = {0, std::uint32_t(m_nCodeHigh), size};
    // The highest address is inclusive, hence the + 1: a top address of 1FFFH needs 2000H entries.
    size += kMapEntrySize * (std::size_t(m_nCodeHigh) + 1);
    const bool bankArea = m_nBankLow >= 0 && m_nBankHigh >= m_nBankLow && m_nBankHigh <= 0xFFFF;
    for (int b = 0; b < banks; ++b) {
        // A bank passed over here keeps a slot with map 0. MapAt then finds nothing in it and its
        // directory entry stays zero, but the later banks keep their numbers.
        if (!bankArea || std::size_t(b) >= m_bankUsed.size() || !m_bankUsed[b]) continue;
        m_banks[b + 1] = {std::uint32_t(m_nBankLow), std::uint32_t(m_nBankHigh), size};
        size += kMapEntrySize * (std::size_t(m_nBankHigh - m_nBankLow) + 1);
    }
    m_moduleDirectory = size;
    size += kModuleDirectorySize;
    for (int m = 1; m <= m_nModuleCount; ++m) {
        const ModuleStatistics& s = m_statistics[m];
        size += kModuleRecordSize + std::size_t(s.contentBytes) + 4 * std::size_t(s.lastLine) + 8;
    }

    try {
        m_out.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return Fail("out of memory");
    }

    // Header: blanks with the texts, the date and the format word.
    std::memset(m_out.data(), ' ', kHeaderSize);
    std::memcpy(m_out.data(), kHeaderText, sizeof kHeaderText);
    std::memcpy(m_out.data() + kHeaderVersionAt, kVersionText, sizeof kVersionText);
    char date[16] = {};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(date, sizeof date, "%m/%d/%y", &tm);
    // The terminating zero is copied too, so the date ends there and does not run on into the
    // blanks of the header.
    std::memcpy(m_out.data() + kHeaderDateAt, date, std::strlen(date) + 1);
    Put32(kHeaderOneAt, 1);
    Put32(kBankDirectoryField, kBankDirectoryAt);
    Put32(kModuleDirectoryField, std::uint32_t(m_moduleDirectory));

    Put8(kBankDirectoryAt, std::uint8_t(m_banks.size()));
    for (std::size_t e = 0; e < m_banks.size(); ++e) {
        const BankSlot& b = m_banks[e];
        if (!b.map) continue;
        // The + 1 steps over the count byte at the start of the directory.
        const std::size_t at = kBankDirectoryAt + 1 + e * kBankEntrySize;
        Put32(at, b.low);
        Put32(at + 4, b.high);
        Put32(at + 8, std::uint32_t(b.map));
        // A map entry holds the module number in byte 0, the line less one in bytes 1 to 4 and the
        // scope index in bytes 5 and 6. FFH marks a part as not known; the handlers overwrite only
        // what they learn, so an address can have a module but no line.
        std::memset(m_out.data() + b.map, 0xFF, kMapEntrySize * (std::size_t(b.high - b.low) + 1));
    }

    Put8(m_moduleDirectory, std::uint8_t(m_nModuleCount));
    std::size_t at = m_moduleDirectory + kModuleDirectorySize;
    m_moduleRecords.clear();
    for (int m = 1; m <= m_nModuleCount; ++m) {
        // The statistics are indexed from 1, while m_moduleRecords and the module numbers stored
        // in the table count from 0.
        const ModuleStatistics& s = m_statistics[m];
        m_moduleRecords.push_back(at);
        Put32(m_moduleDirectory + 1 + 4 * std::size_t(m - 1), std::uint32_t(at));
        const std::size_t lines = at + kModuleRecordSize;
        const std::size_t code = lines + 4 + 4 * std::size_t(s.lastLine);
        Put32(at + kModuleLineTableField, std::uint32_t(lines));
        Put32(at + kModuleCodeBlockField, std::uint32_t(code));
        // Both counts are the first pass's values. FinishModule replaces the code count with the
        // records really stored, and the line count where lines come from generated assembler
        // text.
        Put32(lines, std::uint32_t(s.lastLine));
        Put32(code, std::uint32_t(s.contentRecords));
        at = code + 4 + std::size_t(s.contentBytes);
    }
    return !m_bWriteFailed || Fail("the table layout does not fit");
}

// ---------------------------------------------------------------- modules

bool CKeilOmfConvert::BeginModule(int number) {
    // A module beyond the number counted in the first pass has no record reserved in the table.
    if (number < 0 || number >= m_nModuleCount) return Fail("the file changed between the two passes");
    m_module = ModuleWork{};
    m_module.number = number;
    m_module.record = m_moduleRecords[number];
    const ModuleStatistics& s = m_statistics[number + 1];
    // These offsets repeat the arithmetic of LayOutFixedPart, so a change to the module layout
    // must be made in both places.
    m_module.lineTable = m_module.record + kModuleRecordSize;
    m_module.lineCapacity = std::uint32_t(s.lastLine);
    m_module.codeBlock = m_module.lineTable + 4 + 4 * std::size_t(s.lastLine);
    m_module.codeWrite = m_module.codeBlock + 4;
    m_module.codeEnd = m_module.codeWrite + std::size_t(s.contentBytes);
    m_bInModule = true;

    omf51::ScopeDefinition scope;
    // A true result from parse means failure. The name is then left out and its field keeps the
    // zeros from the layout, without failing the module.
    if (!omf51::parse(CurrentRecord(), scope))
        PutText(m_module.record + kModuleNameAt, scope.name, kNameSize);
    return true;
}

// Closes the open module: settles its counts, puts scope indexes into the address maps and appends
// its scopes, public indexes and locals. Without an open module it does nothing, so Convert can
// call it at a module begin, at a module end and once more after the last record.
bool CKeilOmfConvert::FinishModule() {
    if (!m_bInModule) return true;
    m_bInModule = false;
    ModuleWork& m = m_module;
    Put32(m.codeBlock, m.codeCount);
    // For generated text the first pass could only see assembler line numbers, so the count
    // becomes the highest C line met. It is held to the capacity because SetLine stores nothing
    // beyond that.
    if (m.generated && !m.skipLines) Put32(m.lineTable, std::min(m.lastCLine, m.lineCapacity));

    // Scope indexes are 16 bits wide in the map, and FFFFH is kept to mean no scope.
    if (m.scopes.size() >= 0xFFFF) return Fail("a module has more scopes than the table holds");
    // Inner scopes come later in scope order, so their index wins.
    for (std::size_t s = 0; s < m.scopes.size(); ++s) {
        const Scope& sc = m.scopes[s];
        if (!sc.hasCode()) continue;
        for (std::uint32_t a = sc.low; a <= sc.high && a <= 0xFFFF; ++a) {
            const std::size_t at = MapAt(sc.bank, a);
            // A scope's range runs from its lowest to its highest code address and may span code
            // of other modules, so only addresses marked with this module's number are taken. With
            // scope 0 at 100H to 1FFH and scope 1 inside it at 120H to 13FH, those inner addresses
            // end with index 1 and the rest with 0.
            if (at && m_out[at] == std::uint8_t(m.number)) Put16(at + 5, std::uint16_t(s));
        }
    }

    // The offset is taken before the first append, while the end of the table is still the start
    // of the section. The two sections below work the same way.
    Put32(m.record + kModuleScopesField, std::uint32_t(m_out.size()));
    Append32(std::uint32_t(m.scopes.size()));
    for (const Scope& sc : m.scopes) {
        Append8(sc.bank);
        Append16(sc.hasCode() ? std::uint16_t(sc.low) : 0);
        Append16(sc.hasCode() ? std::uint16_t(sc.high) : 0);
        AppendText(sc.name, kNameSize);
        Append8(sc.depth);
        Append16(std::uint16_t(sc.visible.size()));
        for (std::uint16_t v : sc.visible)
            Append16(v);
    }

    // Only indexes are written here. The public symbols themselves are program-wide and go into
    // one section after the last module.
    Put32(m.record + kModulePublicIndexField, std::uint32_t(m_out.size()));
    Append32(std::uint32_t(m.publics.size()));
    for (std::uint16_t p : m.publics)
        Append16(p);

    Put32(m.record + kModuleLocalsField, std::uint32_t(m_out.size()));
    if (!WriteSymbolSection(m.locals)) return false;
    Put8(m.record + kModuleHasSourceAt, m.hasSource ? 1 : 0);
    return !m_bWriteFailed || Fail("a module's data does not fit its room in the table");
}

// ---------------------------------------------------------------- records

bool CKeilOmfConvert::HandleContent() {
    omf51::Content c;
    if (omf51::parse(CurrentRecord(), c)) return Fail("a content record is damaged");
    const int bank = BankOfSegment(c.segment);
    const std::uint16_t count = std::uint16_t(std::min<std::size_t>(c.data.size(), 0xFFFF));
    if (!m_bInModule) {
        if (bank < 0) return true; // passed over outside modules
        // Laid out like a record in a module's code block: bank, offset, count, then the data. The
        // bytes are collected apart because their place in the table comes after the public
        // symbols.
        m_outsideCode.push_back(std::uint8_t(bank));
        m_outsideCode.push_back(std::uint8_t(c.offset));
        m_outsideCode.push_back(std::uint8_t(c.offset >> 8));
        m_outsideCode.push_back(std::uint8_t(count));
        m_outsideCode.push_back(std::uint8_t(count >> 8));
        m_outsideCode.insert(m_outsideCode.end(), c.data.begin(), c.data.begin() + count);
        ++m_outsideCount;
        return true;
    }
    if (bank < 0) return Fail("a content record names a code bank the program does not have");
    ModuleWork& m = m_module;
    // Must come before the copy below, since memcpy writes straight into m_out without the range
    // check of Put8.
    if (m.codeWrite + kCodeRecordHeader + count > m.codeEnd)
        return Fail("a module's code does not fit its code block");
    Put8(m.codeWrite, std::uint8_t(bank));
    Put16(m.codeWrite + 1, c.offset);
    Put16(m.codeWrite + 3, count);
    if (count) std::memcpy(m_out.data() + m.codeWrite + kCodeRecordHeader, c.data.data(), count);
    m.codeWrite += kCodeRecordHeader + count;
    ++m.codeCount;
    if (count == 0) return true;
    // The sum is made in 32 bits and clipped to the 64 KB space: offset FFF0H with 20H bytes would
    // end at 1000FH and is marked only up to FFFFH. The stored record still keeps its full count.
    const std::uint32_t last = std::min<std::uint32_t>(std::uint32_t(c.offset) + count - 1, 0xFFFF);
    for (std::uint32_t a = c.offset; a <= last; ++a)
        if (const std::size_t at = MapAt(bank, a)) Put8(at, std::uint8_t(m.number));
    // Content widens only the innermost open scope. HandleScope passes the range on to the
    // enclosing scope when the inner one closes.
    if (!m.open.empty()) {
        Scope& s = m.scopes[m.open.back()];
        s.low = std::min<std::uint32_t>(s.low, c.offset);
        s.high = std::max(s.high, last);
        s.bank = std::uint8_t(bank);
    }
    return true;
}

bool CKeilOmfConvert::HandleScope() {
    omf51::ScopeDefinition def;
    if (omf51::parse(CurrentRecord(), def)) return Fail("a scope record is damaged");
    if (!m_bInModule) return true;
    ModuleWork& m = m_module;
    const std::uint8_t block = def.blockType;
    // A block type of 16 or more also opens a scope, and the value itself serves as the segment id
    // of its code bank.
    if (block == omf51::kScopeDoBegin || block == omf51::kScopeProcBegin || block >= 16) {
        Scope s;
        s.name = def.name;
        if (!m.open.empty()) {
            const Scope& outer = m.scopes[m.open.back()];
            // The inner scope starts with the symbols visible outside it at this moment; locals
            // added to the outer scope later do not reach it. The copy is finished before
            // push_back below, which may move the scopes in memory. For the same reason m.open
            // holds indexes and not pointers.
            s.visible = outer.visible;
            s.bank = outer.bank;
        }
        if (block >= 16) {
            const int bank = BankOfSegment(block);
            if (bank < 0) return Fail("a scope record names a code bank the program does not have");
            s.bank = std::uint8_t(bank);
        }
        s.depth = std::uint8_t(std::min<std::size_t>(m.open.size() + 1, 0xFF));
        m.scopes.push_back(std::move(s));
        m.open.push_back(int(m.scopes.size() - 1));
    } else if (block == omf51::kScopeDoEnd || block == omf51::kScopeProcEnd) {
        // An end without a matching begin is ignored.
        if (m.open.empty()) return true;
        const Scope closed = m.scopes[m.open.back()];
        m.open.pop_back();
        // Closing merges the range into the enclosing scope: 100H to 10FH outside and 120H to 13FH
        // inside give 100H to 13FH. An inner scope without code must be left out, as its low and
        // high are no real addresses.
        if (!m.open.empty() && closed.hasCode()) {
            Scope& outer = m.scopes[m.open.back()];
            outer.low = std::min(outer.low, closed.low);
            outer.high = std::max(outer.high, closed.high);
        }
    } else if (block != omf51::kScopeModuleEnd) {
        return Fail("a scope record has an unknown block type");
    }
    return true;
}

bool CKeilOmfConvert::HandleDebugItems() {
    if (!m_bInModule) return true;
    ModuleWork& m = m_module;
    omf51::FieldReader f(CurrentRecord().contents);
    // The first byte tells what kind of items fill the rest of the record.
    const std::uint8_t item = f.u8();
    if (!f.ok()) return Fail("a debug-item record is damaged");
    if (item == omf51::kDebugLines) {
        while (!f.atEnd()) {
            const std::uint8_t segment = f.u8();
            const std::uint16_t address = f.u16();
            const std::uint16_t line = f.u16();
            if (!f.ok()) return Fail("a line-number record is damaged");
            const int bank = BankOfSegment(segment);
            // Items of an unknown bank are skipped one by one, without failing the record.
            if (bank < 0 || m.skipLines) continue;
            if (m.generated)
                GeneratedLineItem(line, std::uint8_t(bank), address);
            else
                SetLine(line, std::uint8_t(bank), address);
        }
        return true;
    }
    if (item > omf51::kDebugSegments) return true;
    while (!f.atEnd()) {
        Symbol s;
        const std::uint8_t segment = f.u8();
        s.segment = f.u8();
        s.address = f.u16();
        const std::uint8_t typeIndex = f.u8();
        s.name = f.name();
        if (!f.ok()) return Fail("a symbol record is damaged");
        // Segment symbols are read only to step over them and to notice a damaged record.
        if (item == omf51::kDebugSegments) continue;
        const int bank = BankOfSegment(segment);
        // A symbol whose segment names no code bank gets entry 0; unlike content, this is no
        // error.
        s.bank = std::uint8_t(bank < 0 ? 0 : bank);
        s.module = std::uint8_t(m.number);
        // The type index refers to the type definitions read last, so that record has to come
        // before the symbols that use it. The size is computed right away because
        // WriteSymbolSection only copies it.
        s.type = Resolve(typeIndex, s.segment, 0);
        if (!s.type) return Fail("a symbol's type cannot be resolved");
        ComputeSize(s.type);
        if (item == omf51::kDebugLocals) {
            if (m.locals.size() >= 0xFFFF) return Fail("a module has more symbols than the table holds");
            // The index is fixed before the push_back below, so it is the position this symbol
            // will take in m.locals. Visible lists and the written table both refer to locals by
            // it.
            const std::uint16_t index = std::uint16_t(m.locals.size());
            if (!m.open.empty()) {
                s.kind = kSymbolInScope;
                Scope& scope = m.scopes[m.open.back()];
                // A local of the same name replaces the inherited one.
                auto same = std::find_if(scope.visible.begin(), scope.visible.end(),
                                         [&](std::uint16_t v) { return m.locals[v].name == s.name; });
                if (same != scope.visible.end())
                    *same = index;
                else if (scope.visible.size() < 0xFFFF)
                    scope.visible.push_back(index);
            } else {
                s.kind = kSymbolInModule;
            }
            m.locals.push_back(std::move(s));
        } else {
            if (m_publics.size() >= 0xFFFF)
                return Fail("the program has more public symbols than the table holds");
            s.kind = kSymbolPublic;
            m.publics.push_back(std::uint16_t(m_publics.size()));
            m_publics.push_back(std::move(s));
        }
    }
    return true;
}

bool CKeilOmfConvert::HandleSourceName() {
    if (!m_bInModule) return true;
    omf51::SourceName src;
    if (omf51::parse(CurrentRecord(), src)) return Fail("a source-name record is damaged");
    // The table stores the project's own path for the file and not the name found in the record.
    // Without a group no lookup is possible, and a module with a source name fails the conversion.
    KivItem* item = m_pGroup ? m_pGroup->GetItemNameInGroup(KIV_GROUP_SOURCE, src.name.c_str()) : nullptr;
    if (!item) return Fail("the source file " + src.name + " is not in the project");
    ModuleWork& m = m_module;
    // strnlen bounds the read in case the path fills its array without a terminating zero.
    PutText(m.record + kModuleSourceAt, std::string(item->szPath, strnlen(item->szPath, sizeof item->szPath)),
            kPathSize);
    m.hasSource = true;
    if (item->nFileType == 2 && item->bGenerateSrc) {
        // The C compiler's generated assembler text lies in the project's Debug
        // folder; without it the module's line items cannot be mapped to C
        // lines, and the module keeps no line information.
        m.generated = true;
        std::string folder;
        if (KivProject* p = m_pGroup->GetKivProject()) folder = kiv::misc::MemoryPath(GetProjectDebugPath(p));
        const std::string name = kiv::misc::FileTitle(kiv::misc::MemoryPath(item->szPath)) + ".src";
        std::string text;
        const auto path = folder.empty() ? std::nullopt : kiv::FindFileIgnoringCase(folder, name);
        std::FILE* in = path ? kiv::SysFopen(*path, "rb") : nullptr;
        if (in) {
            char buf[65536];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
                text.append(buf, n);
            // A read error drops the part already read. Half a text would map only some of the
            // lines, so it is treated like a missing file.
            if (std::ferror(in))
                in = (std::fclose(in), nullptr), text.clear();
            else
                std::fclose(in);
        }
        // A missing, unreadable or empty text does not fail the conversion; HandleDebugItems then
        // passes over the module's line items that follow.
        if (text.empty()) m.skipLines = true;
        m.generatedText = std::move(text);
    }
    return true;
}

void CKeilOmfConvert::SetLine(std::uint32_t line, std::uint8_t bank, std::uint16_t address) {
    ModuleWork& m = m_module;
    if (line == 0 || line > m.lineCapacity) return;
    const std::size_t at = m.lineTable + 4 + 4 * std::size_t(line - 1);
    Put8(at, 1);
    Put8(at + 1, bank);
    Put16(at + 2, address);
    if (const std::size_t map = MapAt(bank, address)) {
        // The map gets the module number here as well, so a line's address belongs to the module
        // even before its content record arrives.
        Put8(map, std::uint8_t(m.number));
        Put32(map + 1, line - 1);
    }
}

void CKeilOmfConvert::GeneratedLineItem(std::uint32_t asmLine, std::uint8_t bank, std::uint16_t address) {
    ModuleWork& m = m_module;
    const std::string& text = m.generatedText;
    while (m.textLine < asmLine && m.textPos < text.size()) {
        const std::size_t end = text.find('\n', m.textPos);
        const std::string_view line(text.data() + m.textPos,
                                    (end == std::string::npos ? text.size() : end) - m.textPos);
        std::uint32_t cLine = 0;
        if (SourceLineMarker(line, cLine)) {
            SetLine(cLine, bank, address);
            m.lastCLine = std::max(m.lastCLine, cLine);
        }
        // The last line may lack a newline; moving to the end keeps it from being read twice.
        if (end == std::string::npos) {
            m.textPos = text.size();
            break;
        }
        m.textPos = end + 1;
        ++m.textLine;
    }
}

// ---------------------------------------------------------------- types

CKeilOmfConvert::TypeNode* CKeilOmfConvert::BasicNode(int code, std::uint8_t segment) {
    // Nodes are kept per code and segment, because the segment is written out with the type. The
    // size is known from the table of basic types, so the node is created in the finished state 2.
    // Its address is handed out, so m_nodes must not move its elements when it grows.
    TypeNode*& slot = m_basic[{code, segment}];
    if (!slot) {
        TypeNode& n = m_nodes.emplace_back();
        n.code = std::uint8_t(code);
        n.segment = segment;
        n.size = kBasicTypes[code].size;
        n.space = segment;
        n.sizeState = 2;
        slot = &n;
    }
    return slot;
}

// Turns a type index into a node. Low indexes are basic types; from 32 on they count the
// descriptors of the current type-definition record, so 34 is its third one. A null result means a
// damaged, missing or too deeply nested type, and the caller fails the conversion.
CKeilOmfConvert::TypeNode* CKeilOmfConvert::Resolve(int index, std::uint8_t segment, int depth) {
    if (index < kBasicTypeCount) return BasicNode(index, segment);
    if (index < 32 || m_typeDefinitionSerial == 0 || depth > kMaxTypeDepth) return nullptr;
    // The same index means another type after a new definition record. The serial number keeps the
    // two apart, and nodes of earlier records stay usable for symbols already stored.
    const auto key = std::make_pair(m_typeDefinitionSerial, index);
    if (auto it = m_resolved.find(key); it != m_resolved.end()) return it->second;

    const std::vector<std::uint8_t>& d = m_typeDefinitions;
    // Descriptor lengths, each counted from its tag byte; 0 when it does not fit.
    auto lengthAt = [&](std::size_t p) -> std::size_t {
        auto byte = [&](std::size_t at) -> int { return at < d.size() ? d[at] : -1; };
        std::size_t len = 0;
        switch (byte(p)) {
        // Each member takes 2 bytes of offset, a type index, a name length and the name. Two
        // members named "a" and "bc" give 3 + 5 + 6 = 14 bytes.
        case 0x20: {
            if (byte(p + 2) < 0) return 0;
            const int count = byte(p + 1) | byte(p + 2) << 8;
            len = 3;
            for (int k = 0; k < count; ++k) {
                const int nameLen = byte(p + len + 3);
                if (nameLen < 0) return 0;
                len += 4 + std::size_t(nameLen);
            }
            break;
        }
        case 0x21:
            len = 2;
            break;
        case 0x22:
            // A two-dimensional array takes 3 + 4 = 7 bytes: tag, dimension count, two 16-bit
            // dimensions and the element type.
            len = byte(p + 1) < 0 ? 0 : 3 + 2 * std::size_t(byte(p + 1));
            break;
        case 0x23:
            len = 3;
            break;
        case 0x24:
            len = byte(p + 2) < 0 ? 0 : 3 + std::size_t(byte(p + 2));
            break;
        case 0x25:
            len = 5;
            break;
        case 0x26:
            len = 4;
            break;
        case 0x27:
            len = 4;
            break;
        case 0x28:
            len = 9;
            break;
        default:
            return 0;
        }
        return p + len <= d.size() ? len : 0;
    };
    std::size_t pos = 0;
    // Descriptors have varying lengths and no directory, so all earlier ones must be stepped over.
    // One that is unknown or cut short makes every later index unreachable.
    for (int k = 0; k < index - 32; ++k) {
        const std::size_t len = lengthAt(pos);
        if (!len) return nullptr;
        pos += len;
    }
    // Once the whole descriptor is known to fit, the reads through p below need no checks of their
    // own. A new field read there must lie within the length given by lengthAt.
    if (!lengthAt(pos)) return nullptr;

    TypeNode& node = m_nodes.emplace_back();
    node.basic = false;
    node.segment = segment;
    node.space = segment;
    m_resolved[key] = &node; // before the children: self-references end here
    auto child = [&](int childIndex, std::string name, std::uint16_t offsetOrDim) {
        TypeNode* c = Resolve(childIndex, segment, depth + 1);
        if (!c) return false;
        node.children.push_back({std::move(name), offsetOrDim, c});
        return true;
    };
    const std::uint8_t* p = d.data() + pos;
    bool ok = true;
    switch (p[0]) {
    case 0x20: {
        node.code = kTypeStruct;
        const int count = p[1] | p[2] << 8;
        std::size_t at = 3;
        for (int k = 0; k < count && ok; ++k) {
            const std::uint16_t offset = std::uint16_t(p[at] | p[at + 1] << 8);
            const int type = p[at + 2];
            const std::size_t nameLen = p[at + 3];
            ok = child(type, std::string(reinterpret_cast<const char*>(p + at + 4), nameLen), offset);
            at += 4 + nameLen;
        }
        break;
    }
    case 0x21:
        node.code = kTypeGenericPointer;
        ok = child(p[1], {}, 0);
        break;
    case 0x22: {
        // Each dimension becomes a child of the same element type that carries its own extent.
        // ComputeSize relies on this shape.
        node.code = kTypeArray;
        const int count = p[1];
        const int element = p[2 + 2 * count];
        for (int k = 0; k < count && ok; ++k)
            ok = child(element, {}, std::uint16_t(p[2 + 2 * k] | p[3 + 2 * k] << 8));
        break;
    }
    case 0x23:
        node.code = kTypeTwoTypes;
        ok = child(p[1], {}, 0) && child(p[2], {}, 0);
        break;
    case 0x24:
        node.code = kTypeNamed;
        // The text is kept as the name of a single child of basic type 0, as a node has no name
        // field.
        node.children.push_back(
            {std::string(reinterpret_cast<const char*>(p + 3), p[2]), 0, BasicNode(0, segment)});
        break;
    case 0x25:
        node.code = kTypeFunctionLike;
        ok = child(p[3], {}, 0) && child(p[4], {}, 0);
        break;
    case 0x26:
        node.code = kTypeUnknown;
        break;
    case 0x27:
        node.code = kTypePointer;
        // The size comes from the descriptor, and ComputeSize keeps it for pointers.
        node.size = p[2];
        node.space = PointerSpace(p[3]);
        ok = child(p[1], {}, 0);
        break;
    case 0x28:
        node.code = kTypePointer;
        node.size = p[2];
        node.space = PointerSpace(p[3]);
        ok = child(p[8], {}, 0);
        break;
    }
    return ok ? &node : nullptr;
}

// Fills in the size of a node after those of its children. State 0 is not computed, 1 is in
// progress and 2 is done, so shared nodes are computed once and cyclic types come to an end.
void CKeilOmfConvert::ComputeSize(TypeNode* node) {
    if (!node || node->sizeState != 0) return;
    node->sizeState = 1; // a type that contains itself adds 0
    for (TypeEdge& e : node->children)
        ComputeSize(e.node);
    std::uint64_t size = 0;
    auto childSize = [&](std::size_t k) -> std::uint64_t {
        const TypeNode* c = node->children[k].node;
        return c->sizeState == 2 ? c->size : 0;
    };
    switch (node->code) {
    case kTypeFunctionLike:
        size = node->children.empty() ? 0 : childSize(0);
        break;
    case kTypeGenericPointer:
        size = 3;
        break;
    case kTypeTwoTypes:
        size = 2;
        break;
    case kTypeArray: {
        if (node->children.empty()) break;
        // The children share one element type, so the size is taken once and multiplied by each
        // extent: 2-byte elements with extents 3 and 4 give 2 * 3 * 4 = 24. Clipping at every step
        // keeps the product small.
        size = childSize(0);
        for (const TypeEdge& e : node->children)
            size = std::min<std::uint64_t>(size * e.offsetOrDimension, 0xFFFF);
        break;
    }
    case kTypeStruct:
        for (std::size_t k = 0; k < node->children.size(); ++k)
            size += childSize(k);
        break;
    case kTypePointer:
        size = node->size;
        break;
    default:
        size = 0;
        break;
    }
    node->size = std::uint16_t(std::min<std::uint64_t>(size, 0xFFFF));
    node->sizeState = 2;
}

// Appends four parts: the symbol count, the symbol records, one member list per compound type and
// the type records. All offsets are computed before anything is appended, so the passes below must
// visit the types in the same order and write exactly the sizes assumed here.
bool CKeilOmfConvert::WriteSymbolSection(const std::vector<Symbol>& symbols) {
    // Every non-basic type reachable from the symbols gets one member list;
    // every child of such a type one type record.
    std::vector<const TypeNode*> order;
    std::map<const TypeNode*, std::size_t> listOf;
    std::vector<const TypeNode*> stack;
    // Pushing in reverse makes the stack give the types back in symbol order, and below in member
    // order.
    for (auto it = symbols.rbegin(); it != symbols.rend(); ++it)
        stack.push_back(it->type);
    while (!stack.empty()) {
        const TypeNode* n = stack.back();
        stack.pop_back();
        if (!n || n->basic || listOf.count(n)) continue;
        // The entry marks the type as seen; its real offset follows once the order is complete.
        // Without the mark a structure that points to itself would be walked forever.
        listOf[n] = 0;
        order.push_back(n);
        for (auto c = n->children.rbegin(); c != n->children.rend(); ++c)
            stack.push_back(c->node);
    }
    const std::size_t base = m_out.size();
    std::size_t at = base + 4 + kSymbolRecordSize * symbols.size();
    for (const TypeNode* n : order) {
        listOf[n] = at;
        // A list is its 32-bit count and one 32-bit offset per child, so a type with two members
        // takes 12 bytes.
        at += 4 + 4 * n->children.size();
    }
    std::size_t typeRecords = at;
    // Offsets are 32 bits wide. The check leaves 16 MB for the type records that still follow, and
    // Convert tests the final size again.
    if (at > 0xFFFFFFFFu - 0x1000000u) return Fail("the table grows past 4 GB");

    auto listOffset = [&](const TypeNode* n) -> std::uint32_t {
        return n->basic ? kNoMemberList : std::uint32_t(listOf[n]);
    };
    Append32(std::uint32_t(symbols.size()));
    for (const Symbol& s : symbols) {
        // The fields of this record add up to kNameSize + 14 bytes and must match
        // kSymbolRecordSize, or every member-list offset written here would be wrong.
        AppendText(s.name, kNameSize);
        Append8(s.kind);
        Append8(s.segment);
        Append8(s.bank);
        Append16(s.address);
        Append8(s.type->code);
        Append32(listOffset(s.type));
        Append8(s.module);
        Append16(s.type->size);
        // For a pointer this is the memory it points into; for other types it is the symbol's own
        // segment.
        Append8(s.type->code == kTypePointer ? s.type->space : s.segment);
    }
    std::size_t record = typeRecords;
    for (const TypeNode* n : order) {
        Append32(std::uint32_t(n->children.size()));
        // record runs on across the lists, because the type records follow in the same order. Each
        // child slot has a record of its own, while a type used in several places shares one
        // member list.
        for (std::size_t k = 0; k < n->children.size(); ++k, record += kTypeRecordSize)
            Append32(std::uint32_t(record));
    }
    for (const TypeNode* n : order) {
        for (const TypeEdge& e : n->children) {
            // One record is kNameSize + 11 bytes long and must match kTypeRecordSize, which the
            // offsets in the member lists are stepped by.
            AppendText(e.name, kNameSize);
            Append8(e.node->code);
            Append8(e.node->segment);
            Append16(e.node->size);
            Append16(e.offsetOrDimension);
            Append8(e.node->space);
            Append32(listOffset(e.node));
        }
    }
    return true;
}

// ---------------------------------------------------------------- the conversion

unsigned long CKeilOmfConvert::Convert(unsigned char*& table) {
    // Returns the size of the table and hands over a new array the caller has to release with
    // delete[]. On failure it returns 0 and leaves the table argument unchanged. All state is
    // reset first, so an object can convert again.
    m_lastError.clear();
    m_bWriteFailed = false;
    m_out.clear();
    m_publics.clear();
    m_outsideCode.clear();
    m_outsideCount = 0;
    m_typeDefinitions.clear();
    m_typeDefinitionSerial = 0;
    m_resolved.clear();
    m_basic.clear();
    m_nodes.clear();
    m_bInModule = false;

    if (!Prescan()) {
        // Prescan may have recorded its own reason, which Fail keeps; this choice counts only if
        // it did not.
        Fail(FrameDamaged() ? "the file is damaged"
             : HasRecord()  ? "a record fails its checksum"
                            : "the file cannot be read");
        return 0;
    }
    if (!LayOutFixedPart()) return 0;

    Rewind();
    int next = 0;
    bool ok = true;
    while (ok && NextRecord()) {
        switch (RecordType()) {
        case omf51::kScopeDefinition: {
            const auto& c = CurrentRecord().contents;
            // A module begin also closes the previous module, so a missing module end record loses
            // nothing. Modules are numbered by their order in the file.
            if (!c.empty() && c[0] == omf51::kScopeModuleBegin)
                ok = FinishModule() && BeginModule(next++);
            else
                ok = HandleScope();
            break;
        }
        case omf51::kModuleEnd:
            ok = FinishModule();
            break;
        case omf51::kContent:
            ok = HandleContent();
            break;
        case omf51::kDebugItems:
        case OMF_EXTENDED_DEBUG_ITEMS:
            ok = HandleDebugItems();
            break;
        case OMF_TYPE_DEFINITIONS:
            // Copied because the descriptors are read later, when symbol records have become the
            // current record.
            m_typeDefinitions.assign(CurrentRecord().contents.begin(), CurrentRecord().contents.end());
            ++m_typeDefinitionSerial;
            break;
        case omf51::kSourceName:
            ok = HandleSourceName();
            break;
        default:
            break;
        }
    }
    // Covers a file that ends while a module is still open.
    if (ok) ok = FinishModule();
    // Catches out-of-range writes that no handler has tested; an earlier reason is kept.
    if (!ok || m_bWriteFailed) {
        Fail("a write falls outside the table");
        return 0;
    }

    // The public symbols were collected over all modules, so their section can only be written
    // now. Code found outside modules comes last, behind its record count.
    Put32(kPublicSectionField, std::uint32_t(m_out.size()));
    if (!WriteSymbolSection(m_publics)) return 0;
    Put32(kOutsideCodeField, std::uint32_t(m_out.size()));
    Append32(m_outsideCount);
    m_out.insert(m_out.end(), m_outsideCode.begin(), m_outsideCode.end());
    if (m_bWriteFailed || m_out.size() > 0xFFFFFFFFu) {
        Fail("the table grows past 4 GB");
        return 0;
    }

    // The caller gets a plain array, so the finished table is copied once more and both copies
    // exist for a moment. A failed allocation is reported as an error and does not throw.
    unsigned char* image = new (std::nothrow) unsigned char[m_out.size()];
    if (!image) {
        Fail("out of memory");
        return 0;
    }
    std::memcpy(image, m_out.data(), m_out.size());
    table = image;
    // Must be read before the working buffer is cleared below.
    const unsigned long size = m_out.size();
    m_out.clear();
    m_out.shrink_to_fit();
    return size;
}
