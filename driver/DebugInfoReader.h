#pragma once
// The driver's view of the debug-information reader: the few queries the
// download and the symbol lookup make. The plug-in binds them to the reader
// module the host loaded (hSymparse); tests fill them in directly. A query
// left empty answers as if the program had nothing of that kind.
#include "abi/GlobalData.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kiv::driver {

struct DebugInfoReader {
    std::function<int(GLOBALDATA*)> GetCodeListCount;
    std::function<int(GLOBALDATA*, int list)> GetCodeListItemCount;
    // One code item: u8 bank, u16 start, u16 length (little-endian), then the bytes.
    std::function<const std::uint8_t*(GLOBALDATA*, int list, int item)> GetCodeList;
    // First and last address of a bank's switched range.
    std::function<void(GLOBALDATA*, int bank, std::int32_t range[2])> GetBankRange;
    // The address starts a source line when neither of info's first two bytes is 0xFF.
    std::function<void(GLOBALDATA*, int bank, int address, std::uint8_t* info)> GetAddrLineBodyInfo;
    // The code of a source line (1-based) of the file named by its full path;
    // non-zero with bank and address when the line has code.
    std::function<int(GLOBALDATA*, const char* file, unsigned long line, unsigned char* bank,
                      unsigned long* address)>
        GetSrcAddr;
    // Variable lists of 77-byte symbol records; the list call fills a caller's
    // array of capacity records and answers non-zero when the whole list fitted.
    std::function<int(GLOBALDATA*)> Get_PublicVariableListCount;
    std::function<int(GLOBALDATA*, std::uint8_t*, int capacity)> Get_PublicVariableList;
    std::function<int(GLOBALDATA*)> Get_PrivateVariableListCount;
    std::function<int(GLOBALDATA*, std::uint8_t*, int capacity)> Get_PrivateVariableList;

    // The queries of a loaded reader module; exports it lacks stay empty.
    static DebugInfoReader FromModule(HMODULE module);
};

// Size of a line-information record handed to GetAddrLineBodyInfo.
inline constexpr std::size_t kLineInfoSize = 64;

// Symbol records of the variable lists.
inline constexpr std::size_t kSymbolRecordSize = 77;
inline constexpr std::size_t kSymbolNameOffset = 32;
inline constexpr std::size_t kSymbolSpaceOffset = 65;
inline constexpr std::size_t kSymbolAddressOffset = 67;

// Memory classes of the symbol lookup.
enum class SymbolClass { Code = 0, XData = 1, Data = 2, IData = 3, Bit = 4 };

// The name (at most 32 characters) of the first private, then public,
// symbol of that class at address; false when there is none.
bool FindSymbolName(const DebugInfoReader& reader, GLOBALDATA* p, SymbolClass memoryClass,
                    std::uint32_t address, std::string& name);

// The lookup export: writes the name and a NUL into name (33 bytes); 1 when found.
int GetVariable(const DebugInfoReader& reader, GLOBALDATA* p, SymbolClass memoryClass, std::uint32_t address,
                char* name);

} // namespace kiv::driver
