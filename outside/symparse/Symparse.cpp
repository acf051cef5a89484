/*
 * Every query here works on the debug table that the caller's parameter block publishes: an export
 * opens a reader for the one call, looks something up, and converts the result into fixed-layout
 * records the caller owns. The symbol lists are first gathered into vectors, then cut to the
 * caller's capacity and copied. The watch lookups start instead from the program counter in the
 * system state, which selects a module and an innermost scope. Nothing is remembered between
 * calls, but a few exports return pointers straight into the table, so those depend on it staying
 * published.
 */
#include "outside/symparse/Symparse.h"
#include "platform/core/ExportGuard.h"
#include "platform/core/Gbk.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "builder/debugtable/DebugTableReader.h"

using namespace kiv::debugtable;

namespace {

// The reader is made anew for each export call, so no export relies on what an earlier call found.
DebugTableReader Table(GLOBALDATA* g) {
    return DebugTableReader::FromGlobalData(g);
}

// Clears the whole field first, so the name is zero-terminated and no old bytes remain behind it.
// At most size - 1 characters are copied: a 40-character name in a 32-byte field keeps 31. size
// must be at least 1, since 0 - 1 would wrap to a huge length.
void CopyName(char* dst, std::size_t size, const std::string& text) {
    std::memset(dst, 0, size);
    std::memcpy(dst, text.data(), std::min(text.size(), size - 1));
}

// A module number the table cannot resolve gives an empty name rather than a failure, so a record
// can still be filled for a symbol outside the modules.
std::string ModuleName(const DebugTableReader& r, int module) {
    ModuleInfo m;
    return r.GetModule(module, m) ? m.name : std::string();
}

// Callers hold handles as signed 32-bit numbers, so an offset that would turn negative, such as
// 80000000H, becomes -1 just like a missing member list. GetVariableMemCount and GetVariableMem
// then refuse it.
std::int32_t Handle(std::uint32_t members) {
    return members == kNoMemberList || members > 0x7FFFFFFFu ? -1 : std::int32_t(members);
}

// Type codes as the callers know them: the basic types 0-12 as they stand,
// the table's descriptor kinds mapped onto 32 struct, 35 pointer, 36 general
// pointer, 37 function, 38 array, 39 list and 40 typedef. Codes the
// converter never writes read as 0 (null).
std::uint8_t CallerType(std::uint8_t code) {
    // The result is meant for output fields only. Count and PointerSpace compare against the
    // table's own codes, so they must be given the unconverted type.
    if (code < kBasicTypeCount) return code;
    switch (code) {
    case kTypeStruct:
        return 32;
    case kTypePointer:
        return 35;
    case kTypeGenericPointer:
        return 36;
    case kTypeFunctionLike:
        return 37;
    case kTypeArray:
        return 38;
    case kTypeTwoTypes:
        return 39;
    case kTypeNamed:
        return 40;
    default:
        return 0;
    }
}

// The record is cleared before it is filled, so the reserved bytes at its end are zero as well.
// Type and handle go through the same conversions as in the watch records, so a handle from a
// variable list can be passed to GetVariableMem.
void FillRecord(const DebugTableReader& r, const SymbolInfo& s, SymVariableRecord& out) {
    std::memset(&out, 0, sizeof out);
    CopyName(out.szModule, sizeof out.szModule, ModuleName(r, s.module));
    CopyName(out.szName, sizeof out.szName, s.name);
    out.nKind = s.kind;
    out.nSpace = s.segment;
    out.nBank = s.bank;
    out.nAddress = s.address;
    out.nType = CallerType(s.type);
    out.nHandle = Handle(s.members);
}

// Memory spaces of the watch records: segment types 0-4 alike; a NUMBER
// symbol is a constant (space 5) whose value is its address field.
constexpr std::uint8_t kSegmentNumber = 5;
std::int32_t WatchSpace(std::uint8_t segment) {
    return segment;
}

// The count of a watch record: for an array the number of its dimensions
// (entries behind the handle, one per dimension, outermost first); for a
// structure, function or list the number of its entries; else 0.
std::int32_t Count(const DebugTableReader& r, std::uint8_t type, std::uint32_t members) {
    // Works on the table's codes, not on CallerType's. A pointer counts 0 here although its handle
    // may lead to a target entry; GetVariableMemCount asks the table directly for the entries
    // behind a handle.
    switch (type) {
    case kTypeArray:
    case kTypeStruct:
    case kTypeFunctionLike:
    case kTypeTwoTypes:
        return r.MemberCount(members);
    default:
        return 0;
    }
}

// The space a pointer points into: the converted space of a spaced pointer;
// a general pointer carries it in its value (255 here).
std::int32_t PointerSpace(std::uint8_t type, std::uint8_t space) {
    // Types that are no pointer at all get 255 too, so the value means something only together
    // with the type code.
    return type == kTypePointer ? space : 255;
}

// The caller's record is not cleared: fields not assigned here keep what they held, and Value is
// written only for constants. For any other symbol the caller has to read the memory itself.
void FillWatch(const DebugTableReader& r, const SymbolInfo& s, _WatchItem& w) {
    CopyName(w.szName, sizeof w.szName, s.name);
    w.nType = CallerType(s.type);
    w.nSpace = WatchSpace(s.segment);
    w.nPointerSpace = PointerSpace(s.type, s.space);
    w.nSize = s.size;
    w.nAddress = s.address;
    w.nTypeDesc = Handle(s.members);
    w.nElements = Count(r, s.type, s.members);
    if (s.segment == kSegmentNumber) {
        // A constant has no memory to read, so its value is delivered in the record, low byte
        // first: 1234H gives 34H, 12H, 0, 0.
        w.Value[0] = std::uint8_t(s.address);
        w.Value[1] = std::uint8_t(s.address >> 8);
        w.Value[2] = w.Value[3] = 0;
    }
}

// A list of symbols copied into the caller's records.
int FillList(const DebugTableReader& r, const std::vector<SymbolInfo>& list, SymVariableRecord* out,
             int capacity) {
    // The negative test must come before the casts to size_t, where -1 would become an enormous
    // capacity. Capacity 0 is allowed and succeeds for an empty list, provided out is not null.
    if (!out || capacity < 0) return 0;
    const std::size_t n = std::min<std::size_t>(list.size(), std::size_t(capacity));
    for (std::size_t i = 0; i < n; ++i)
        FillRecord(r, list[i], out[i]);
    // Ten symbols with room for four leave four valid records and return 0, so 0 does not mean
    // that nothing was written.
    return list.size() <= std::size_t(capacity) ? 1 : 0;
}

// Entries that cannot be read are left out, so the list may be shorter than PublicCount and a
// position in it is not necessarily the table's index. It is never longer, so a buffer sized by
// the count is enough.
std::vector<SymbolInfo> Publics(const DebugTableReader& r) {
    std::vector<SymbolInfo> out;
    const int n = r.PublicCount();
    for (int i = 0; i < n; ++i)
        if (SymbolInfo s; r.GetPublic(i, s)) out.push_back(std::move(s));
    return out;
}

// Returns symbols of both sorts, those inside scopes and those at module level; a caller that
// wants one sort must filter by kind, as FindVariable does. Unreadable entries are left out as in
// Publics.
std::vector<SymbolInfo> Locals(const DebugTableReader& r, int module) {
    std::vector<SymbolInfo> out;
    const int n = r.LocalCount(module);
    for (int i = 0; i < n; ++i)
        if (SymbolInfo s; r.GetLocal(module, i, s)) out.push_back(std::move(s));
    return out;
}

// A scope does not store symbols but refers to the module's locals: its k-th visible entry gives a
// local index, which GetLocal resolves. A bad scope and a scope without symbols both give an empty
// list, so callers that must tell them apart check GetScope first.
std::vector<SymbolInfo> ScopeSymbols(const DebugTableReader& r, int module, int scope) {
    std::vector<SymbolInfo> out;
    ScopeInfo sc;
    if (!r.GetScope(module, scope, sc)) return out;
    for (int k = 0; k < sc.visibleCount; ++k)
        if (SymbolInfo s; r.GetLocal(module, r.ScopeVisibleSymbol(sc, k), s)) out.push_back(std::move(s));
    return out;
}

// The module and innermost scope holding the program counter.
int CurrentScope(GLOBALDATA* g, const DebugTableReader& r, int& module) {
    // Two results matter separately. Module and scope both -1 means no module code at the program
    // counter; a valid module with scope -1 means code outside any scope, where module-level names
    // can still be found.
    module = -1;
    if (!g || !g->pSystemState) return -1;
    // Bank and address are cut to 8 and 16 bits before the lookup, so a program counter of 12345H
    // is looked up as 2345H.
    const int bank = g->pSystemState->nPcBank & 0xFF;
    const std::uint32_t pc = std::uint32_t(g->pSystemState->nPcAddress) & 0xFFFF;
    const int entry = r.MapEntryFor(bank, pc);
    MapEntry e;
    // The order counts: e is read only after GetMapEntry has filled it. The last test turns away
    // code that belongs to no module, whose module number could not be used for the symbol
    // lookups.
    if (entry < 0 || !r.GetMapEntry(entry, pc, e) || !e.hasCode() || e.module >= r.ModuleCount()) return -1;
    module = e.module;
    return r.ScopeAt(bank, pc, module);
}

// b must not be null, as comparing a std::string with a null pointer is undefined; FindVariable
// checks the name beforehand.
bool SameName(const std::string& a, const char* b, bool ignoreCase) {
    if (!ignoreCase) return a == b;
    return kiv::GbkEqualNoCase(a, b);
}

} // namespace

// ---------------------------------------------------------------- source positions

SYMPARSE_API int GetSrcFile(GLOBALDATA* g, unsigned char bank, unsigned long address, char* file,
                            unsigned long fileSize, unsigned long* line) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const DebugTableReader r = Table(g);
        int module = -1;
        std::uint32_t l = 0;
        ModuleInfo m;
        if (!file || fileSize == 0) return 0;
        // Emptied before the lookup, so after a failed search the caller finds an empty text
        // instead of an old file name.
        file[0] = 0;
        // The address is tested at full width first, because where unsigned long has 64 bits the
        // cast would turn 100000010H into 10H. A source name of 12 characters needs fileSize 13,
        // hence >= and not >.
        if (address > 0xFFFF || !r.FindLineOfAddress(bank, std::uint32_t(address), false, module, l) ||
            !r.GetModule(module, m) || !m.hasSource || m.source.size() >= fileSize)
            return 0;
        std::memcpy(file, m.source.c_str(), m.source.size() + 1);
        if (line) *line = l;
        return 1;
    });
}

// The file name selects a module, and the line is looked up in that module alone. Both outputs are
// optional and are written only on success.
SYMPARSE_API int GetSrcAddr(GLOBALDATA* g, const char* file, unsigned long line, unsigned char* bank,
                            unsigned long* address) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const DebugTableReader r = Table(g);
        if (!file) return 0;
        const int module = r.FindModuleBySource(file);
        std::uint8_t b = 0;
        std::uint16_t a = 0;
        if (module < 0 || line > 0xFFFFFFFFul || !r.FindAddressOfLine(module, std::uint32_t(line), b, a))
            return 0;
        if (bank) *bank = b;
        if (address) *address = a;
        return 1;
    });
}

// The address alone determines a module and line; the file name is resolved to a module separately
// and the two numbers must agree. Code of module 5 asked for with the file of module 3 gives 0 and
// leaves line untouched.
SYMPARSE_API int GetSrcLine(GLOBALDATA* g, const char* file, unsigned char bank, unsigned long address,
                            unsigned long* line) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const DebugTableReader r = Table(g);
        if (!file || address > 0xFFFF) return 0;
        const int wanted = r.FindModuleBySource(file);
        int module = -1;
        std::uint32_t l = 0;
        if (wanted < 0 || !r.FindLineOfAddress(bank, std::uint32_t(address), false, module, l) ||
            module != wanted)
            return 0;
        if (line) *line = l;
        return 1;
    });
}

// The record is set to its "no code" values before any check on the address, so the caller can
// read it even after a 0. Unlike CurrentScope, this takes the bank entry as given and does not
// search for the entry that covers the address.
SYMPARSE_API int GetAddrLineBodyInfo(GLOBALDATA* g, int bank, int address, SymLineBodyInfo* info) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const DebugTableReader r = Table(g);
        if (!info) return 0;
        *info = SymLineBodyInfo{0xFF, 0xFF, 0xFFFF, 0};
        MapEntry e;
        if (address < 0 || address > 0xFFFF || !r.GetMapEntry(bank, std::uint32_t(address), e) ||
            !e.hasCode())
            return 0;
        info->nModule = e.module;
        info->nLineStart = e.startsLine() ? 0 : 0xFF;
        info->nScope = e.scope;
        if (e.startsLine()) info->nLine = e.lineIndex + 1;
        return 1;
    });
}

SYMPARSE_API const unsigned char* GetLineAddrList(GLOBALDATA* g, int module) {
    return kiv::GuardedCall(__func__, static_cast<const unsigned char*>(nullptr),
                            [&]() -> const unsigned char* {
                                const DebugTableReader r = Table(g);
                                // Offset 0 stands for no line table. The Fits test covers the
                                // four-byte count at its start, which must lie within the image
                                // before the pointer is given out.
                                const std::uint32_t at = r.LineTableOffset(module);
                                return at && r.Fits(at, 4) ? r.image().data() + at : nullptr;
                            });
}

// ---------------------------------------------------------------- code lists and banks

SYMPARSE_API int GetCodeListCount(GLOBALDATA* g) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Table(g).CodeListCount(); });
}

SYMPARSE_API int GetCodeListItemCount(GLOBALDATA* g, int list) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Table(g).CodeListItemCount(list); });
}

SYMPARSE_API const unsigned char* GetCodeList(GLOBALDATA* g, int list, int item) {
    return kiv::GuardedCall(__func__, static_cast<const unsigned char*>(nullptr),
                            [&]() -> const unsigned char* { return Table(g).CodeListItem(list, item); });
}

SYMPARSE_API int GetBankCount(GLOBALDATA* g) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Table(g).BankEntryCount(); });
}

// The range is set to -1, -1 before the lookup, so an entry that does not exist and one that holds
// no code look alike to the caller: 0 returned and first -1.
SYMPARSE_API int GetBankRange(GLOBALDATA* g, int bank, SymBankRange* range) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        if (!range) return 0;
        *range = {-1, -1};
        BankEntry b;
        if (!Table(g).GetBankEntry(bank, b) || !b.present()) return 0;
        *range = {std::int32_t(b.low), std::int32_t(b.high)};
        return 1;
    });
}

// ---------------------------------------------------------------- modules and scopes

SYMPARSE_API int GetModuleCounts(GLOBALDATA* g) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Table(g).ModuleCount(); });
}

// A record cut short still returns 1, unlike the variable lists. With a small capacity the copied
// name may lack its terminating zero, so callers should not treat the buffer as a string without
// checking.
SYMPARSE_API int GetModuleInfo(GLOBALDATA* g, int module, unsigned char* record, int capacity) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const auto rec = Table(g).ModuleRecord(module);
        if (rec.empty() || !record || capacity <= 0) return 0;
        std::memcpy(record, rec.data(), std::min<std::size_t>(rec.size(), std::size_t(capacity)));
        return 1;
    });
}

SYMPARSE_API int GetModuleScopeCount(GLOBALDATA* g, int module) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Table(g).ScopeCount(module); });
}

SYMPARSE_API int GetModuleScopeList(GLOBALDATA* g, int module, SymScopeRecord* records, int capacity) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const DebugTableReader r = Table(g);
        if (!records || capacity <= 0) return 0;
        // A buffer that is too small is not reported: the caller has to compare the result with
        // GetModuleScopeCount.
        const int n = std::min(r.ScopeCount(module), capacity);
        int written = 0;
        for (int s = 0; s < n; ++s) {
            ScopeInfo sc;
            // Stopping at the first unreadable scope, instead of skipping it, keeps record i equal
            // to scope i, so the position can be passed on to GetModuleScopeVariableList.
            if (!r.GetScope(module, s, sc)) break;
            SymScopeRecord& out = records[written++];
            std::memset(&out, 0, sizeof out);
            out.nBank = sc.bank;
            out.nLow = sc.low;
            out.nHigh = sc.high;
            CopyName(out.szName, sizeof out.szName, sc.name);
            out.nDepth = sc.depth;
            out.nVariables = sc.visibleCount;
        }
        return written;
    });
}

// ---------------------------------------------------------------- variable lists

SYMPARSE_API int Get_PublicVariableListCount(GLOBALDATA* g) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Table(g).PublicCount(); });
}

SYMPARSE_API int Get_PublicVariableList(GLOBALDATA* g, SymVariableRecord* records, int capacity) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const DebugTableReader r = Table(g);
        return FillList(r, Publics(r), records, capacity);
    });
}

// Same query under a second exported name; it forwards, so both names give the same answer.
SYMPARSE_API int GetPublicVariableListCount(GLOBALDATA* g) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Get_PublicVariableListCount(g); });
}

SYMPARSE_API int GetPublicVariableList(GLOBALDATA* g, SymVariableRecord* records, int capacity) {
    return kiv::GuardedCall(__func__, int(0),
                            [&]() -> int { return Get_PublicVariableList(g, records, capacity); });
}

// Adds up the table's local counts of all modules, which is an upper limit for the records
// Get_PrivateVariableList produces.
SYMPARSE_API int Get_PrivateVariableListCount(GLOBALDATA* g) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const DebugTableReader r = Table(g);
        int n = 0;
        for (int m = 0; m < r.ModuleCount(); ++m)
            n += r.LocalCount(m);
        return n;
    });
}

// All modules are collected before anything is copied, so capacity limits the total and not each
// module, and the result tells whether the complete list fitted.
SYMPARSE_API int Get_PrivateVariableList(GLOBALDATA* g, SymVariableRecord* records, int capacity) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const DebugTableReader r = Table(g);
        std::vector<SymbolInfo> all;
        for (int m = 0; m < r.ModuleCount(); ++m) {
            auto locals = Locals(r, m);
            all.insert(all.end(), locals.begin(), locals.end());
        }
        return FillList(r, all, records, capacity);
    });
}

SYMPARSE_API int GetModulePrivateVariableListCount(GLOBALDATA* g, int module) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int { return Table(g).LocalCount(module); });
}

// A module without locals returns 1 with no record written, as an empty list fits into any valid
// buffer.
SYMPARSE_API int GetModulePrivateVariableList(GLOBALDATA* g, int module, SymVariableRecord* records,
                                              int capacity) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const DebugTableReader r = Table(g);
        return FillList(r, Locals(r, module), records, capacity);
    });
}

SYMPARSE_API int GetModuleScopeVariableList(GLOBALDATA* g, int module, int scope, SymVariableRecord* records,
                                            int capacity) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const DebugTableReader r = Table(g);
        ScopeInfo sc;
        // Without this check an unknown scope would give an empty list, which FillList would
        // report as a complete one.
        if (!r.GetScope(module, scope, sc)) return 0;
        return FillList(r, ScopeSymbols(r, module, scope), records, capacity);
    });
}

// ---------------------------------------------------------------- watch lookups

SYMPARSE_API int FindVariable(GLOBALDATA* g, const char* name, _WatchItem* item) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const DebugTableReader r = Table(g);
        if (!name || !*name || !item) return 0;
        int module = -1;
        const int scope = CurrentScope(g, r, module);
        // Search order is the rule here: the first match wins, so a scope's variable hides a
        // module-level one of the same spelling, and that hides a public.
        std::vector<std::vector<SymbolInfo>> tiers;
        if (scope >= 0) tiers.push_back(ScopeSymbols(r, module, scope));
        if (module >= 0) {
            // Locals also returns the variables of other functions' scopes. Those are not visible
            // at the program counter, so only module-level symbols enter this tier.
            std::vector<SymbolInfo> moduleLevel;
            for (SymbolInfo& s : Locals(r, module))
                if (s.kind == kSymbolInModule) moduleLevel.push_back(std::move(s));
            tiers.push_back(std::move(moduleLevel));
        }
        // Publics are searched even when the program counter lies in no known module.
        tiers.push_back(Publics(r));
        // The exact spelling first, then ASCII case ignored (assembler names are
        // kept in upper case).
        for (bool ignoreCase : {false, true}) {
            // All tiers are tried with the exact spelling before case is ignored in any. Looking
            // for "Count" with a local "COUNT" and a public "Count" therefore finds the public.
            for (const auto& tier : tiers) {
                for (const SymbolInfo& s : tier) {
                    if (!SameName(s.name, name, ignoreCase)) continue;
                    FillWatch(r, s, *item);
                    return 1;
                }
            }
        }
        return 0;
    });
}

SYMPARSE_API int GetVariableMemCount(GLOBALDATA* g, int handle) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        // The test comes before the cast, which would turn the -1 of a basic type into FFFFFFFFH.
        // Handle 0 counts as no handle too.
        return handle <= 0 ? 0 : Table(g).MemberCount(std::uint32_t(handle));
    });
}

// Fills the same fields as FillWatch, but from a type entry, and never touches Value. The
// nTypeDesc it returns can be passed in again, which is how a caller descends into a structure
// within a structure.
SYMPARSE_API int GetVariableMem(GLOBALDATA* g, int handle, int index, _WatchItem* item) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const DebugTableReader r = Table(g);
        TypeInfo t;
        if (!item || handle <= 0 || !r.GetMember(std::uint32_t(handle), index, t)) return 0;
        CopyName(item->szName, sizeof item->szName, t.name);
        item->nType = CallerType(t.type);
        item->nSpace = WatchSpace(t.segment);
        item->nPointerSpace = PointerSpace(t.type, t.space);
        item->nSize = t.size;
        // This is no memory address: it holds a member's offset or an array dimension. For an
        // array [3][5], index 0 gives 3 and index 1 gives 5; the caller adds an offset to the
        // address of the enclosing variable.
        item->nAddress = t.offsetOrDimension;
        item->nTypeDesc = Handle(t.members);
        item->nElements = Count(r, t.type, t.members);
        return 1;
    });
}

// Gives the scope's own visible count, so it is enough room for GetWatchPrivateVariableList, which
// leaves out symbols it cannot read.
SYMPARSE_API int GetWatchPrivateVariableListCount(GLOBALDATA* g) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const DebugTableReader r = Table(g);
        int module = -1;
        const int scope = CurrentScope(g, r, module);
        ScopeInfo sc;
        return scope >= 0 && r.GetScope(module, scope, sc) ? sc.visibleCount : 0;
    });
}

SYMPARSE_API int GetWatchPrivateVariableList(GLOBALDATA* g, _LocalVariableItem* items, int capacity) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        const DebugTableReader r = Table(g);
        if (!items || capacity < 0) return 0;
        int module = -1;
        const int scope = CurrentScope(g, r, module);
        // No scope at the program counter returns 0, while a scope without variables goes on and
        // returns 1.
        if (scope < 0) return 0;
        const std::vector<SymbolInfo> list = ScopeSymbols(r, module, scope);
        const std::size_t n = std::min<std::size_t>(list.size(), std::size_t(capacity));
        for (std::size_t i = 0; i < n; ++i) {
            const SymbolInfo& s = list[i];
            _LocalVariableItem& out = items[i];
            std::memset(&out, 0, sizeof out);
            // Despite their names, reserved0 receives the module name and reserved64 the symbol's
            // kind.
            CopyName(reinterpret_cast<char*>(out.reserved0), sizeof out.reserved0, ModuleName(r, s.module));
            CopyName(out.szName, sizeof out.szName, s.name);
            out.reserved64 = s.kind;
            out.nSpace = std::uint8_t(WatchSpace(s.segment));
            out.nAddress = s.address;
            out.nType = CallerType(s.type);
            // The field is unsigned, so the -1 of a type without a description appears as
            // FFFFFFFFH; it has to be converted back to a signed number before it is compared or
            // passed to GetVariableMem.
            out.nTypeDesc = std::uint32_t(Handle(s.members));
            out.nSize = s.size;
            out.nPointerSpace = std::uint8_t(PointerSpace(s.type, s.space));
            out.nElements = std::uint32_t(Count(r, s.type, s.members));
        }
        return list.size() <= std::size_t(capacity) ? 1 : 0;
    });
}
