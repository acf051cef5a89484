/*
 * Binds the exports of a debug information module to callable members and uses its variable lists
 * to find the name at an address. FromModule leaves a member empty when the module is null or
 * lacks the export, so callers must test a member before calling it. A name search asks for the
 * count, fetches that many fixed-size records and scans them, first in the private list and then
 * in the public one.
 */
#include "driver/DebugInfoReader.h"

#include "platform/core/ModuleLoader.h"

#include <cstring>
#include <vector>

namespace kiv::driver {

namespace {

// Wraps an export of the reader so that every call marks the module busy.
template <typename R, typename... A> std::function<R(A...)> Bind(HMODULE module, const char* name) {
    using Fn = R (*)(A...);
    // The cast checks nothing, so the template arguments at each use must match the export's real
    // signature.
    Fn fn = kiv::FindExportAs<Fn>(module, name);
    if (!fn) return {};
    return [module, fn](A... args) -> R {
        kiv::ModuleCall call(module);
        // When the module cannot be entered the caller gets R(), which is 0 or a null pointer,
        // just as if the export had returned it.
        if (!call.ok()) return R();
        return fn(args...);
    };
}

// A list count from the reader; a negative or absurd one counts as none.
int SaneCount(int count) {
    // Bounds the buffer allocated from this count: 1048576 is accepted, 1048577 counts as none.
    return count > 0 && count <= (1 << 20) ? count : 0;
}

bool Search(GLOBALDATA* p, const std::function<int(GLOBALDATA*)>& count,
            const std::function<int(GLOBALDATA*, std::uint8_t*, int)>& list, SymbolClass memoryClass,
            std::uint32_t address, std::string& name) {
    if (!count || !list) return false;
    int n = SaneCount(count(p));
    if (n == 0) return false;
    std::vector<std::uint8_t> records(std::size_t(n) * kSymbolRecordSize, 0);
    if (!list(p, records.data(), n)) return false;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* r = records.data() + std::size_t(i) * kSymbolRecordSize;
        // The address is stored low byte first: 34 12 reads as 1234H. Only the low 16 bits of the
        // wanted address are compared with it.
        std::uint32_t at = r[kSymbolAddressOffset] | (r[kSymbolAddressOffset + 1] << 8);
        // The memory class must match too, since the same address can exist in several memory
        // spaces. The first match in list order wins.
        if (r[kSymbolSpaceOffset] != static_cast<std::uint8_t>(memoryClass) || at != (address & 0xFFFF))
            continue;
        const char* text = reinterpret_cast<const char*>(r + kSymbolNameOffset);
        // The name field may fill all 32 bytes without a terminator, so the length is bounded.
        name.assign(text, strnlen(text, 32));
        return true;
    }
    return false;
}

} // namespace

DebugInfoReader DebugInfoReader::FromModule(HMODULE module) {
    DebugInfoReader r;
    if (!module) return r;
    r.GetCodeListCount = Bind<int, GLOBALDATA*>(module, "GetCodeListCount");
    r.GetCodeListItemCount = Bind<int, GLOBALDATA*, int>(module, "GetCodeListItemCount");
    r.GetCodeList = Bind<const std::uint8_t*, GLOBALDATA*, int, int>(module, "GetCodeList");
    auto bankRange = Bind<int, GLOBALDATA*, int, std::int32_t*>(module, "GetBankRange");
    // The wrapper drops the int result. It is made only when the export was found; otherwise the
    // member would test as present and throw when called.
    if (bankRange)
        r.GetBankRange = [bankRange](GLOBALDATA* p, int bank, std::int32_t range[2]) {
            bankRange(p, bank, range);
        };
    auto lineInfo = Bind<int, GLOBALDATA*, int, int, std::uint8_t*>(module, "GetAddrLineBodyInfo");
    if (lineInfo)
        r.GetAddrLineBodyInfo = [lineInfo](GLOBALDATA* p, int bank, int address, std::uint8_t* info) {
            lineInfo(p, bank, address, info);
        };
    r.GetSrcAddr = Bind<int, GLOBALDATA*, const char*, unsigned long, unsigned char*, unsigned long*>(
        module, "GetSrcAddr");
    r.Get_PublicVariableListCount = Bind<int, GLOBALDATA*>(module, "Get_PublicVariableListCount");
    r.Get_PublicVariableList = Bind<int, GLOBALDATA*, std::uint8_t*, int>(module, "Get_PublicVariableList");
    r.Get_PrivateVariableListCount = Bind<int, GLOBALDATA*>(module, "Get_PrivateVariableListCount");
    r.Get_PrivateVariableList = Bind<int, GLOBALDATA*, std::uint8_t*, int>(module, "Get_PrivateVariableList");
    return r;
}

bool FindSymbolName(const DebugInfoReader& reader, GLOBALDATA* p, SymbolClass memoryClass,
                    std::uint32_t address, std::string& name) {
    // The public list is not fetched when the private one has a match, so a private name hides a
    // public one at the same address.
    return Search(p, reader.Get_PrivateVariableListCount, reader.Get_PrivateVariableList, memoryClass,
                  address, name) ||
           Search(p, reader.Get_PublicVariableListCount, reader.Get_PublicVariableList, memoryClass, address,
                  name);
}

int GetVariable(const DebugInfoReader& reader, GLOBALDATA* p, SymbolClass memoryClass, std::uint32_t address,
                char* name) {
    std::string found;
    if (!name || !FindSymbolName(reader, p, memoryClass, address, found)) return 0;
    // A name has at most 32 characters, so the caller's buffer needs 33 bytes with the terminator.
    // It is left untouched when nothing is found.
    std::memcpy(name, found.data(), found.size());
    name[found.size()] = 0;
    return 1;
}

} // namespace kiv::driver
