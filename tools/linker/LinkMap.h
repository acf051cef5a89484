#pragma once
// The link map (".m51"): head, memory map, unresolved externals, symbol table.
#include "tools/linker/LinkCommand.h"
#include "tools/linker/LinkMessages.h"
#include "tools/linker/LinkTables.h"
#include "tools/linker/Locator.h"

#include <ctime>
#include <string>

namespace qlk {

class LinkMap {
  public:
    LinkMap(const LinkCommand& command, const LinkTables& tables, MessageLog& log, std::string& out)
        : command_(command), tables_(tables), log_(log), out_(out) {}

    // Head: title with the date, invocation, input modules.
    void WriteHead(const std::tm& date, const std::string& commandText);
    // The memory map (only with MAP); overlaps are reported either way.
    void WriteMemoryMap(const Locator& locator, const std::string& outputName, const std::string& moduleName);
    void WriteUnresolved();
    bool SymbolTableOn() const { return command_.symbols || command_.publics || command_.lines; }
    void WriteSymbolTableHead(const std::string& outputName, const std::string& moduleName);

    // Lines of the symbol table, written during pass 2.
    void ScopeLine(uint8_t blockType, const std::string& name);
    // kind: 0 local, 1 public, 2 segment.
    void SymbolLine(int kind, uint8_t type, uint32_t value, const std::string& name);
    void LineNumberLine(uint32_t address, uint32_t line);

  private:
    void Section(const std::vector<PlacedEntry>& list, bool dataSection, int overlapWarning);
    void Row(const PlacedEntry& e, bool overlap);

    const LinkCommand& command_;
    const LinkTables& tables_;
    MessageLog& log_;
    std::string& out_;
};

} // namespace qlk
