#pragma once
// Read-only view of a debug-table image (layout in DebugTableFormat.h), shared
// by the build engine's tests, the debug-information reader, the editor and
// the driver. The view never owns the image and never reads outside it:
// every accessor checks the offsets it follows against the image's length
// and reports "not there" (false, 0, -1 or null) for anything that does not
// fit, so a damaged or truncated image is safe to query.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "builder/debugtable/DebugTableFormat.h"

struct GLOBALDATA;

namespace kiv::debugtable {

struct BankEntry {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::uint32_t mapOffset = 0; // 0: the entry is not in use
    bool present() const { return mapOffset != 0; }
    bool covers(std::uint32_t address) const { return present() && address >= low && address <= high; }
};

struct MapEntry {
    std::uint8_t module = kNoModule;
    std::uint32_t lineIndex = 0xFFFFFFFFu; // line number - 1 at the first address of a line
    std::uint16_t scope = 0xFFFF;
    bool hasCode() const { return module != kNoModule; }
    bool startsLine() const { return lineIndex != 0xFFFFFFFFu; }
};

struct ModuleInfo {
    std::string name;
    std::string source;
    bool hasSource = false;
    std::uint32_t record = 0;
    std::uint32_t lineTable = 0;
    std::uint32_t codeBlock = 0;
    std::uint32_t scopes = 0;
    std::uint32_t publicIndex = 0;
    std::uint32_t locals = 0;
};

struct LineEntry {
    bool hasCode = false;
    std::uint8_t bank = 0; // bank entry: 0 common, b + 1 code bank b
    std::uint16_t address = 0;
};

struct ScopeInfo {
    std::uint32_t offset = 0; // of the 40-byte record
    std::uint8_t bank = 0;
    std::uint16_t low = 0;
    std::uint16_t high = 0;
    std::string name;
    std::uint8_t depth = 0;
    std::uint16_t visibleCount = 0;
};

struct SymbolInfo {
    std::uint32_t offset = 0; // of the 46-byte record
    std::string name;
    std::uint8_t kind = 0;
    std::uint8_t segment = 0;
    std::uint8_t bank = 0;
    std::uint16_t address = 0;
    std::uint8_t type = 0;
    std::uint32_t members = kNoMemberList;
    std::uint8_t module = 0;
    std::uint16_t size = 0;
    std::uint8_t space = 0;
};

struct TypeInfo {
    std::uint32_t offset = 0; // of the 43-byte record
    std::string name;
    std::uint8_t type = 0;
    std::uint8_t segment = 0;
    std::uint16_t size = 0;
    std::uint16_t offsetOrDimension = 0;
    std::uint8_t space = 0;
    std::uint32_t members = kNoMemberList;
};

class DebugTableReader {
  public:
    DebugTableReader() = default;
    explicit DebugTableReader(std::span<const std::uint8_t> image);
    // The image published in the parameter block's debug state; an empty view
    // when there is none.
    static DebugTableReader FromGlobalData(const GLOBALDATA* g);

    // True when the image starts with the table's header and holds the fixed
    // directories; every other accessor returns "not there" on an invalid view.
    bool valid() const { return valid_; }
    std::span<const std::uint8_t> image() const { return image_; }

    // ---- banks and code maps. Bank entries: 0 common code, b + 1 code bank b.
    int BankEntryCount() const;
    bool GetBankEntry(int entry, BankEntry& out) const;
    bool GetMapEntry(int entry, std::uint32_t address, MapEntry& out) const;
    // The entry whose map holds the address: the given bank entry when it
    // covers it, else the common code; -1 when neither does.
    int MapEntryFor(int entry, std::uint32_t address) const;

    // ---- modules
    int ModuleCount() const;
    bool GetModule(int module, ModuleInfo& out) const;
    // The 1024-byte module record, or an empty span.
    std::span<const std::uint8_t> ModuleRecord(int module) const;
    // The first module whose source names the file path names; -1. Paths
    // compare as kiv::SamePath does ('\' read as '/'), each spelled as on
    // disk first (kiv::SpelledAsOnDisk).
    int FindModuleBySource(std::string_view path) const;

    // ---- line tables (lines count from 1)
    std::uint32_t LineCount(int module) const;
    bool GetLine(int module, std::uint32_t line, LineEntry& out) const;
    // Offset of a module's line table (u32 count, then 4-byte entries); 0.
    std::uint32_t LineTableOffset(int module) const;

    // ---- code lists: list m < ModuleCount() is module m's code block, the
    // last list the code outside any module. An item is u8 bank, u16 address,
    // u16 count and count bytes.
    int CodeListCount() const;
    int CodeListItemCount(int list) const;
    const std::uint8_t* CodeListItem(int list, int item) const;

    // ---- scopes and symbols
    int ScopeCount(int module) const;
    bool GetScope(int module, int scope, ScopeInfo& out) const;
    // Index (into the module's local symbols) of the k-th visible symbol; -1.
    int ScopeVisibleSymbol(const ScopeInfo& scope, int k) const;

    int LocalCount(int module) const;
    bool GetLocal(int module, int index, SymbolInfo& out) const;
    int PublicCount() const;
    bool GetPublic(int index, SymbolInfo& out) const;
    int ModulePublicCount(int module) const;
    int ModulePublicIndex(int module, int k) const; // into the public symbols; -1

    // A member list (u32 count, u32 offsets of type records).
    int MemberCount(std::uint32_t list) const;
    bool GetMember(std::uint32_t list, int k, TypeInfo& out) const;

    // ---- queries
    // Module and line (from 1) of a code address. exact: only an address that
    // starts a line; otherwise the line whose code covers the address.
    bool FindLineOfAddress(int bankEntry, std::uint32_t address, bool exact, int& module,
                           std::uint32_t& line) const;
    // Bank entry and address of a line that has code.
    bool FindAddressOfLine(int module, std::uint32_t line, std::uint8_t& bank, std::uint16_t& address) const;
    // The innermost scope of the module covering the address (through the
    // code map), -1 when the address lies in no scope.
    int ScopeAt(int bankEntry, std::uint32_t address, int& module) const;

    // Raw little-endian reads; false when the field is not inside the image.
    bool U8(std::uint64_t at, std::uint8_t& v) const;
    bool U16(std::uint64_t at, std::uint16_t& v) const;
    bool U32(std::uint64_t at, std::uint32_t& v) const;
    bool Fits(std::uint64_t at, std::uint64_t size) const {
        return at <= image_.size() && size <= image_.size() - at;
    }
    std::string Text(std::uint64_t at, std::size_t size) const; // up to the first zero

  private:
    std::uint32_t SectionField(int module, std::size_t field) const;
    bool SymbolAt(std::uint32_t section, int index, SymbolInfo& out) const;
    int SectionCount(std::uint32_t section) const;
    std::span<const std::uint8_t> image_;
    bool valid_ = false;
};

} // namespace kiv::debugtable
