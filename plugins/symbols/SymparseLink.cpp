/*
 * Reads symbols, scopes and bank data from the symbol reader library through functions looked up
 * by name. Each read finds its exports, opens a ModuleCall and goes on only if that is ok, then
 * copies the results into vectors owned by the caller. A missing export, a refused call or an
 * implausible count gives an empty or zero result, so callers cannot tell a failure from a program
 * without such data. ReadSymbols and ReadProgram combine the single reads and rely on module and
 * scope indexes staying in the reader's order.
 */
#include "plugins/symbols/SymparseLink.h"

#include <cstring>

namespace kiv::symscope {

namespace {
constexpr const char* kReaderName = "Symparse.dll";
constexpr int kModuleRecordSize = 1024;
constexpr int kModuleFlagOffset = 308;
} // namespace

// Keeps a bad count from sizing a buffer or driving a loop: -1 and 70000 both become 0, which
// callers treat as no data.
int SaneCount(int count) {
    return count >= 1 && count <= 65535 ? count : 0;
}

SymparseLink::SymparseLink(GLOBALDATA* block) : block_(block) {
    if (!block_) return;
    const _SystemState* state = block_->pSystemState;
    // A reader that is already loaded is shared, after checking that its handle is still valid.
    // Only a copy loaded here sets owned_.
    if (state && state->hSymparse && IsModuleLoaded(state->hSymparse)) {
        module_ = state->hSymparse;
    } else {
        module_ = LoadModule(kReaderName);
        owned_ = module_ != 0;
    }
}

SymparseLink::~SymparseLink() {
    // A shared reader belongs to whoever loaded it and must stay loaded.
    if (owned_) FreeModule(module_);
}

// Gives null both when there is no module and when the name is not found, so one test in the
// caller covers the two cases. Fn must match the export's real signature, as nothing here checks
// it.
template <class Fn> Fn SymparseLink::Export(const char* name) const {
    return module_ ? FindExportAs<Fn>(module_, name) : nullptr;
}

std::vector<SymVariableRecord> SymparseLink::PublicVariables() const {
    auto count = Export<PFN_GetVariableListCount>("GetPublicVariableListCount");
    auto list = Export<PFN_GetVariableList>("GetPublicVariableList");
    if (!count || !list) return {};
    // Stays in scope until the return, so the count and the list are fetched under the same
    // ModuleCall.
    ModuleCall call(module_);
    if (!call.ok()) return {};
    const int n = SaneCount(count(block_));
    if (n == 0) return {};
    std::vector<SymVariableRecord> records(n);
    // Anything the reader leaves unfilled then reads as zero.
    std::memset(records.data(), 0, records.size() * sizeof(SymVariableRecord));
    if (!list(block_, records.data(), n)) return {};
    return records;
}

int SymparseLink::ModuleCount() const {
    auto count = Export<PFN_GetModuleCounts>("GetModuleCounts");
    if (!count) return 0;
    ModuleCall call(module_);
    return call.ok() ? SaneCount(count(block_)) : 0;
}

bool SymparseLink::Module(int module, ModuleInfo& info) const {
    auto get = Export<PFN_GetModuleInfo>("GetModuleInfo");
    if (!get) return false;
    ModuleCall call(module_);
    if (!call.ok()) return false;
    // The size passed to the reader is that of this buffer, so the two must change together. Zero
    // filling makes an unwritten name empty and an unwritten flag false.
    unsigned char record[kModuleRecordSize] = {};
    if (!get(block_, module, record, kModuleRecordSize)) return false;
    // The name field is 32 bytes and may lack a terminating zero. info is changed only once the
    // call has succeeded.
    info.name.assign(reinterpret_cast<const char*>(record),
                     strnlen(reinterpret_cast<const char*>(record), 32));
    info.shown = record[kModuleFlagOffset] != 0;
    return true;
}

std::vector<SymVariableRecord> SymparseLink::ModuleVariables(int module) const {
    auto count = Export<PFN_GetModuleVariableListCount>("GetModulePrivateVariableListCount");
    auto list = Export<PFN_GetModuleVariableList>("GetModulePrivateVariableList");
    if (!count || !list) return {};
    ModuleCall call(module_);
    if (!call.ok()) return {};
    const int n = SaneCount(count(block_, module));
    if (n == 0) return {};
    std::vector<SymVariableRecord> records(n);
    std::memset(records.data(), 0, records.size() * sizeof(SymVariableRecord));
    if (!list(block_, module, records.data(), n)) return {};
    return records;
}

std::vector<SymScopeRecord> SymparseLink::Scopes(int module) const {
    auto count = Export<PFN_GetModuleScopeCount>("GetModuleScopeCount");
    auto list = Export<PFN_GetModuleScopeList>("GetModuleScopeList");
    if (!count || !list) return {};
    ModuleCall call(module_);
    if (!call.ok()) return {};
    const int n = SaneCount(count(block_, module));
    if (n == 0) return {};
    std::vector<SymScopeRecord> records(n);
    std::memset(records.data(), 0, records.size() * sizeof(SymScopeRecord));
    const int written = list(block_, module, records.data(), n);
    // This list call returns how many records it wrote. The vector is cut to that number; one
    // outside 1 to n is treated as no scopes.
    if (written < 1 || written > n) return {};
    records.resize(written);
    return records;
}

// The count comes from the scope's own record, so no count export is called; 0 gives an empty list
// at once.
std::vector<SymVariableRecord> SymparseLink::ScopeVariables(int module, int scope, int count) const {
    auto list = Export<PFN_GetModuleScopeVariableList>("GetModuleScopeVariableList");
    const int n = SaneCount(count);
    if (!list || n == 0) return {};
    ModuleCall call(module_);
    if (!call.ok()) return {};
    std::vector<SymVariableRecord> records(n);
    std::memset(records.data(), 0, records.size() * sizeof(SymVariableRecord));
    if (!list(block_, module, scope, records.data(), n)) return {};
    return records;
}

int SymparseLink::BankCount() const {
    auto count = Export<PFN_GetBankCount>("GetBankCount");
    if (!count) return 0;
    ModuleCall call(module_);
    if (!call.ok()) return 0;
    const int n = count(block_);
    // A tighter limit than SaneCount: a bank number is stored in one byte, so there can be at most
    // 256; 300 would give 0.
    return n >= 0 && n <= 256 ? n : 0;
}

BankRange SymparseLink::Range(int bank) const {
    auto get = Export<PFN_GetBankRange>("GetBankRange");
    if (!get) return {};
    ModuleCall call(module_);
    if (!call.ok()) return {};
    // Starts as "no range", the same value that a failed call returns.
    SymBankRange r{-1, -1};
    if (!get(block_, bank, &r)) return {};
    return {r.nFirst, r.nLast};
}

std::vector<CodeListEntry> SymparseLink::CodeEntries() const {
    auto lists = Export<PFN_GetCodeListCount>("GetCodeListCount");
    auto items = Export<PFN_GetCodeListItemCount>("GetCodeListItemCount");
    auto entry = Export<PFN_GetCodeList>("GetCodeList");
    std::vector<CodeListEntry> out;
    if (!lists || !items || !entry) return out;
    ModuleCall call(module_);
    if (!call.ok()) return out;
    const int n = SaneCount(lists(block_));
    for (int i = 0; i < n; ++i) {
        const int m = SaneCount(items(block_, i));
        for (int j = 0; j < m; ++j) {
            const unsigned char* e = entry(block_, i, j);
            if (!e) continue;
            // Five bytes: the bank, then the first address and the length, low byte first. 01 00
            // 80 20 00 means bank 1, address 8000H, length 32.
            out.push_back({e[0], std::uint16_t(e[1] | (e[2] << 8)), std::uint16_t(e[3] | (e[4] << 8))});
        }
    }
    return out;
}

SymbolLists SymparseLink::ReadSymbols() const {
    SymbolLists lists;
    lists.publics = PublicVariables();
    const int modules = ModuleCount();
    for (int i = 0; i < modules; ++i)
        lists.modules.push_back(ModuleVariables(i));
    return lists;
}

std::vector<ProgramModule> SymparseLink::ReadProgram() const {
    std::vector<ProgramModule> program;
    const int modules = ModuleCount();
    for (int i = 0; i < modules; ++i) {
        ModuleInfo info;
        // Skipped modules leave no gap in the result, so a position in program can differ from the
        // module index; the reader calls below keep using i.
        if (!Module(i, info) || !info.shown) continue;
        ProgramModule m;
        m.name = info.name;
        m.variables = ModuleVariables(i);
        m.scopes = Scopes(i);
        for (std::size_t s = 0; s < m.scopes.size(); ++s) {
            std::uint16_t count;
            // The scope's variable count is the 16-bit value at bytes 38 and 39 of its record.
            std::memcpy(&count, reinterpret_cast<const char*>(&m.scopes[s]) + 38, sizeof count);
            // One list is added per scope, even an empty one, which keeps scopeVariables[s] paired
            // with scopes[s].
            m.scopeVariables.push_back(ScopeVariables(i, int(s), count));
        }
        program.push_back(std::move(m));
    }
    return program;
}

} // namespace kiv::symscope
